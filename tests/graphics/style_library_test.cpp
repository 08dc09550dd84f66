// Defining and keeping styles: styles defined from boxes, redefined, named
// uniquely, listed, written to and read from style dictionaries, compared,
// and removed with their library files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corpus_replay.h"
#include "fuzz/style_roundtrip.h"
#include "quiet_core_table.h"
#include "style_fixtures.h"
#include "test_support.h"

using namespace qor::test;
using ::testing::ElementsAre;

namespace {

// Builds styles from boxes or dictionaries and checks what they hold and how they are named,
// compared and removed. The fixture tests store into the table of a fresh patcher, while the file
// test uses a null context, which stands for the user's library. group_value writes a style out
// and picks one attribute from one group, so a test sees what the style stores rather than what a
// box resolves. It copies the atoms to doubles before the dictionary that holds them is freed, and
// gives an empty vector when the group or the attribute is missing.
std::vector<double> group_value(object *style, const char *group, const char *attr) {
    t_dictionary *d = dictionary_new();
    style_appendtodictionary(style, d);
    std::vector<double> out;
    object *g = nullptr;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getdictionary(d, gensym(group), &g) == 0 &&
        dictionary_getatoms(reinterpret_cast<t_dictionary *>(g), gensym(attr), &ac, &av) == 0)
        for (long i = 0; i < ac; ++i) out.push_back(atom_getfloat(av + i));
    object_free(d);
    return out;
}

class StyleLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        install_style_classes();
        patcher = make_patcher();
        box = &style_box(patcher)->b_ob;
    }
    // Boxes and the styles in the patcher's table go with the patcher, so the tests do not free
    // them.
    void TearDown() override { object_free(patcher); }
    object *patcher = nullptr;
    object *box = nullptr;
};

// With one box the values go to the group named default. Defining also puts the box on the new
// style, so its colour turns from local to inherited and still reads the same, now through the
// style.
TEST_F(StyleLibrary, DefiningFromOneBoxTakesItsLocalColourIntoTheDefaultGroup) {
    set_colour(box, "bgcolor", colour(0.2, 0.3, 0.4));
    object *s = style_define(1, &box, gensym("mine"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(style_getmulti(s), 0);
    EXPECT_EQ(group_value(s, "default", "bgcolor"), (std::vector<double>{0.2, 0.3, 0.4, 1}));
    EXPECT_TRUE(object_attr_getinherited(box, gensym("bgcolor")));
    EXPECT_EQ(values_of(box, "bgcolor"), (std::vector<double>{0.2, 0.3, 0.4, 1}));
    EXPECT_EQ(object_attr_getsym(box, gensym("style")), gensym("mine"));
    EXPECT_EQ(style_lookup(box, gensym("mine")), s);
    EXPECT_THAT(names_of(box), ElementsAre("mine"));
}

TEST_F(StyleLibrary, TwoBoxesOfDifferentClassesMakeAMultiStyleWithAGroupPerClass) {
    // The group names come from the classes of the boxes: the fixture's box is an st.swatch, this
    // one an st.other.
    object *other = &style_box(patcher, "st.other")->b_ob;
    set_colour(box, "bgcolor", colour(1, 0, 0));
    set_colour(other, "bgcolor", colour(0, 1, 0));
    object *both[] = {box, other};
    object *s = style_define(2, both, gensym("both"));
    EXPECT_EQ(style_getmulti(s), 1);
    EXPECT_EQ(group_value(s, "st.swatch", "bgcolor"), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(group_value(s, "st.other", "bgcolor"), (std::vector<double>{0, 1, 0, 1}));
    // Green rather than red shows that the second box resolves through the group of its own class.
    EXPECT_EQ(values_of(other, "bgcolor"), (std::vector<double>{0, 1, 0, 1}));
}

TEST_F(StyleLibrary, RedefiningTheStyleInUseKeepsItsParentAndTheValuesNotOverridden) {
    object *base = style_with("base", "color", colour(0.5, 0.5, 0.5));
    style_store(patcher, gensym("base"), base);
    object *first = style_with("look", "bgcolor", colour(0.1, 0.1, 0.1));
    style_setvalueof(first, gensym("textcolor_inverse"), gensym("default"), 4, colour(0.9, 0.9, 0.9).data());
    inheritab_setflag(first, gensym("textcolor_inverse"), 1, 1, 0);
    style_setparentname(first, gensym("base"));
    style_store(patcher, gensym("look"), first);
    object_attr_setsym(box, gensym("style"), gensym("look"));
    // This has to follow the choice of the style, since choosing one makes the style attributes
    // inherited and would drop the colour.
    set_colour(box, "bgcolor", colour(0.7, 0.2, 0.2));

    object *again = style_define(1, &box, gensym("look"));
    EXPECT_EQ(style_getparentname(again), gensym("base"));
    EXPECT_EQ(group_value(again, "default", "bgcolor"), (std::vector<double>{0.7, 0.2, 0.2, 1}));
    EXPECT_EQ(group_value(again, "default", "textcolor_inverse"), (std::vector<double>{0.9, 0.9, 0.9, 1}));
    // textcolor is mapped to textcolor_inverse, so the box shows the value carried over from the
    // first definition.
    EXPECT_EQ(values_of(box, "textcolor"), (std::vector<double>{0.9, 0.9, 0.9, 1}));
    EXPECT_EQ(style_lookup(box, gensym("look")), again);
}

TEST_F(StyleLibrary, UniqueNamesCountFromOneAndSkipNamesInUse) {
    symbol *first = style_makeuniquename(box, 0);
    EXPECT_STREQ(first->name, "st.swatch001");
    // Making a name does not reserve it; the count moves on to 002 once a style is stored as
    // st.swatch001.
    style_store(patcher, first, style_new(first));
    EXPECT_STREQ(style_makeuniquename(box, 0)->name, "st.swatch002");
    // With 1 as second argument the prefix is multi instead of the class name, and the number is
    // still 002 although no multi001 is stored.
    EXPECT_STREQ(style_makeuniquename(box, 1)->name, "multi002");
}

TEST(StyleDictionaries, AMissingNameParentAndMultiTakeTheirDefaults) {
    // The entry without atoms shows that reading gets past it and still yields a style.
    t_dictionary *d = dictionary_fromjson("{\"default\": {\"bgcolor\": [0.1, 0.2, 0.3, 1.0], \"empty\": []}}");
    object *s = style_fromdictionary(d);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(symbol_is_unique(style_getname(s)));
    EXPECT_EQ(style_getparentname(s), gensym(""));
    EXPECT_EQ(style_getmulti(s), 0);
    EXPECT_EQ(values_of(s, "bgcolor"), (std::vector<double>{0.1, 0.2, 0.3, 1}));
    style_free(s);
    object_free(d);
}

TEST(StyleDictionaries, WritingAndReadingBackGivesAnEqualStyle) {
    t_dictionary *d = dictionary_fromjson(
        "{\"name\": \"round\", \"parentstyle\": \"p\", \"multi\": 1,"
        " \"st.swatch\": {\"bgcolor\": [0.1, 0.2, 0.3, 1.0], \"fontsize\": 12.0,"
        "   \"bgfillcolor\": {\"type\": \"gradient\", \"color\": [1.0, 0.0, 0.0, 1.0], \"angle\": 90.0}},"
        " \"st.other\": {\"bgcolor\": [0.5, 0.5, 0.5, 1.0]}}");
    object *s = style_fromdictionary(d);
    t_dictionary *written = dictionary_new();
    style_appendtodictionary(s, written);
    object *back = style_fromdictionary(written);
    EXPECT_TRUE(style_equal(s, back));
    EXPECT_EQ(style_getname(back), gensym("round"));
    EXPECT_EQ(style_getparentname(back), gensym("p"));
    EXPECT_EQ(style_getmulti(back), 1);
    // Values named with "_dictionary" or "style" are never written.
    for (const char *kept : {"bgfillcolor_dictionary", "style"}) {
        std::vector<atom> one = colour(1, 1, 1);
        // The values are stored and flagged like ordinary ones, so it is their names that keep
        // them out of the dictionary.
        style_setvalueof(s, gensym(kept), gensym("st.other"), 4, one.data());
        inheritab_setflag(s, gensym(kept), 1, 1, 0);
    }
    t_dictionary *again = dictionary_new();
    style_appendtodictionary(s, again);
    object *g = nullptr;
    ASSERT_EQ(dictionary_getdictionary(again, gensym("st.other"), &g), 0);
    EXPECT_FALSE(dictionary_hasentry(reinterpret_cast<t_dictionary *>(g), gensym("bgfillcolor_dictionary")));
    EXPECT_FALSE(dictionary_hasentry(reinterpret_cast<t_dictionary *>(g), gensym("style")));
    EXPECT_TRUE(dictionary_hasentry(reinterpret_cast<t_dictionary *>(g), gensym("bgcolor")));
    object_free(again);
    style_free(s);
    style_free(back);
    object_free(written);
    object_free(d);
}

TEST(StyleDictionaries, FillsCompareByColourAndColoursByRoundedBytes) {
    const char *a = "{\"default\": {\"bgfillcolor\": {\"color\": [1.0, 0.0, 0.0, 1.0], \"color2\": [0.0, 0.0, 1.0, 1.0]}}}";
    const char *b = "{\"default\": {\"bgfillcolor\": {\"color\": [1.0, 0.0, 0.0, 1.0], \"color2\": [0.0, 1.0, 0.0, 1.0]}}}";
    const char *c = "{\"default\": {\"bgfillcolor\": {\"color\": [0.0, 0.0, 0.0, 1.0]}}}";
    t_dictionary *da = dictionary_fromjson(a), *db = dictionary_fromjson(b), *dc = dictionary_fromjson(c);
    object *sa = style_fromdictionary(da), *sb = style_fromdictionary(db), *sc = style_fromdictionary(dc);
    // a and b differ in color2 alone, which the comparison of fills passes over; c differs in
    // color and so is unequal.
    EXPECT_TRUE(style_equal(sa, sb));
    EXPECT_FALSE(style_equal(sa, sc));
    // The fills still match here, so the inequality comes from the multi flag.
    style_setmulti(sb, 1);
    EXPECT_FALSE(style_equal(sa, sb));
    for (object *o : {sa, sb, sc}) style_free(o);
    for (t_dictionary *d : {da, db, dc}) object_free(d);

    struct Case {
        double x, y;
        long equal;
    } cases[] = {
        {0.5 / 255, 1.0 / 255, 1},  // half a step rounds away from zero
        {0.49 / 255, 0, 1},
        {2.5 / 255, 3.0 / 255, 1},
        {2.5 / 255, 2.0 / 255, 0},
        {-0.5 / 255, -1.0 / 255, 1},
    };
    // Worked in bytes: 0.5 becomes 1 and equals 1, 0.49 becomes 0, and 2.5 becomes 3, hence equal
    // to 3 and not to 2. On the negative side -0.5 becomes -1.
    for (const Case &k : cases) {
        std::vector<atom> p = colour(k.x, 0, 0), q = colour(k.y, 0, 0);
        EXPECT_EQ(style_color_equal(p.data(), q.data()), k.equal) << k.x * 255 << " " << k.y * 255;
    }
}

TEST(StyleDictionaries, TheFuzzCorpusHolds) { replay_corpus("style", qor::fuzz::style_roundtrip); }

TEST(StyleFiles, RemovingALibraryStyleDeletesItsFileAndRefusesNamesThatLeaveTheFolder) {
    t_path folder = style_getlibrarypath();
    ASSERT_NE(folder, 0);
    char native[4096] = {};
    ASSERT_EQ(path_toabsolutesystempath(folder, "", native), 0);
    const std::filesystem::path dir(native);
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // removal.
    std::ofstream(dir / "gone.qorstyle") << "{}";
    object *s = style_new(gensym("gone"));
    style_store(nullptr, gensym("gone"), s);
    // The 1 asks for the file to go as well as the table entry.
    style_remove(nullptr, gensym("gone"), 1);
    EXPECT_EQ(style_lookup(nullptr, gensym("gone")), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir / "gone.qorstyle"));
    // Removal takes the style out of the table without freeing it.
    style_free(s);

    console heard;
    {
        core_table_scope scope(&heard);
        // A name with no entry in the table still posts a line about the deletion.
        style_remove(nullptr, gensym("never-there"), 1);
    }
    EXPECT_TRUE(heard.heard("deleting style never-there"));

    // A file beside the folder is never reached through a style's name.
    std::ofstream(dir.parent_path() / "outside.qorstyle") << "{}";
    // Joined to the folder, ../outside would name the file made above. Others in the list hold a
    // slash, a backslash or a tab.
    for (const char *bad : {"../outside", "a/b", "a\\b", "", "tab\there"}) {
        EXPECT_EQ(style_name_isfilesafe(gensym(bad)), 0) << bad;
        style_remove(nullptr, gensym(bad), 1);
    }
    EXPECT_TRUE(std::filesystem::exists(dir.parent_path() / "outside.qorstyle"));
    std::filesystem::remove(dir.parent_path() / "outside.qorstyle");
    EXPECT_EQ(style_name_isfilesafe(gensym("fine name")), 1);
}

}  // namespace
