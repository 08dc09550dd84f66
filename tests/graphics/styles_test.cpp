// Inherited style attributes: the global defaults, local and inherited
// values, named styles (multi and single), where a style is found from,
// parent chains that loop, the receiver's default-style messages, the style
// attributes a class declares, and fill attributes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "probe_objects.h"
#include "quiet_core_table.h"
#include "style_fixtures.h"
#include "test_support.h"

using namespace qor::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Checks where an object's style attribute gets its value. A read takes the local value if there
// is one, then the style the object names and that style's parents, then the patcher, then the
// global style; a fill is a dictionary that travels the same path. The fixture makes a patcher
// with one box, and its teardown resets the global style because several tests change it. The
// library and factory tables are not part of the patcher, so a test that stores a style there
// takes it out again and frees it. Expected default colours are written as bytes over k255.
constexpr double k255 = 255.0;

// The fill an object's attribute resolves to (owned by its holder).
t_dictionary *fill_of(void *x, const char *name) {
    long ac = 0;
    atom *av = nullptr;
    t_dictionary *d = nullptr;
    // A fill is read as a single atom holding the dictionary; any other answer gives null.
    if (object_attr_getvalueof(x, gensym(name), &ac, &av) == 0 && ac == 1 && atom_gettype(av) == ATOM_OBJ)
        d = reinterpret_cast<t_dictionary *>(atom_getobj(av));
    // The atom array belongs to the caller, the dictionary inside it does not, so d stays usable
    // after this.
    if (av) sysmem_freeptr(av);
    return d;
}

// Looks up the receiver through the symbol qor and sends it a typed message, dropping the result.
// The assertion returns from this helper alone, which is why it returns void, and the calling test
// goes on after a failure.
void send_receiver(const char *selector, std::vector<atom> args) {
    auto *qor = static_cast<object *>(gensym("qor")->binding);
    ASSERT_NE(qor, nullptr);
    object_method_typed(qor, gensym(selector), static_cast<long>(args.size()), args.data(), nullptr);
}

// A new patcher and box are made for the test. The box belongs to the patcher, so freeing the
// patcher is enough.
class Styles : public ::testing::Test {
protected:
    void SetUp() override {
        install_style_classes();
        patcher = make_patcher();
        box = &style_box(patcher)->b_ob;
        ASSERT_NE(box, nullptr);
    }
    void TearDown() override {
        object_free(patcher);
        // The global style outlives the patcher; without the reset a colour sent by one test would
        // show up as the default in the next.
        style_resetdefault();
    }
    // A style entered in the patcher's own table; the table owns it.
    object *patcher_style(object *s) {
        style_store(patcher, style_getname(s), s);
        return s;
    }
    object *patcher = nullptr;
    object *box = nullptr;
};

// --- Inheritance ---------------------------------------------------------------------------------

TEST_F(Styles, ABoxWithoutValuesReadsTheGlobalDefaultsAndAnObjectInNoPatcherReadsNothing) {
    EXPECT_EQ(values_of(box, "bgcolor"), rgba(74 / k255, 79 / k255, 77 / k255));
    // "textcolor" follows the mapped "textcolor_inverse", not the global "textcolor".
    EXPECT_EQ(values_of(box, "textcolor"), rgba(235 / k255, 234 / k255, 238 / k255));
    EXPECT_TRUE(object_attr_getinherited(box, gensym("bgcolor")));

    auto *loner = static_cast<object *>(object_alloc(loner_class()));
    object_style_init(loner);
    EXPECT_TRUE(object_hasstyle(loner));
    long ac = 0;
    atom *av = nullptr;
    // The loner has style support but no patcher to ask, so the getter fails and leaves the count
    // at 0 instead of falling back to the global style.
    EXPECT_EQ(object_style_getter(loner, object_attr_get(loner, gensym("bgcolor")), &ac, &av), -1);
    EXPECT_EQ(ac, 0);
    object_free(loner);
}

TEST_F(Styles, SettingTheInheritedValueKeepsItInheritedAndAnotherValueMakesItLocal) {
    // The new value is compared with the inherited one; as they match, no local value is made.
    set_colour(box, "bgcolor", colour(74 / k255, 79 / k255, 77 / k255));
    EXPECT_TRUE(object_attr_getinherited(box, gensym("bgcolor")));
    set_colour(box, "bgcolor", colour(0.5, 0.25, 0.125));
    EXPECT_FALSE(object_attr_getinherited(box, gensym("bgcolor")));
    EXPECT_EQ(values_of(box, "bgcolor"), rgba(0.5, 0.25, 0.125));
    // Once local, the same value as the patcher's stays local.
    EXPECT_FALSE(object_attr_allinherited(box));
    object_attr_setinherited(box, gensym("bgcolor"), 1, 0);
    EXPECT_EQ(values_of(box, "bgcolor"), rgba(74 / k255, 79 / k255, 77 / k255));
    EXPECT_TRUE(object_attr_allinherited(box));
}

TEST_F(Styles, ASetFromAnotherThreadLandsWhenTheMainThreadRuns) {
    std::thread other([&] { set_colour(box, "bgcolor", colour(0.2, 0.4, 0.6)); });
    other.join();
    // The other thread has finished, yet the box is unchanged: the set waits for the main thread.
    EXPECT_TRUE(object_attr_getinherited(box, gensym("bgcolor")));
    // Runs the queue until the colour lands, at most 200 times, so that a lost set fails the test
    // instead of hanging it.
    for (int i = 0; i < 200 && object_attr_getinherited(box, gensym("bgcolor")); ++i) qorapplication_pumps_run(5);
    EXPECT_FALSE(object_attr_getinherited(box, gensym("bgcolor")));
    EXPECT_EQ(values_of(box, "bgcolor"), rgba(0.2, 0.4, 0.6));
}

TEST_F(Styles, TheBoxTakesThePatchersLocalColourBeforeTheGlobalOne) {
    // A colour set on the patcher is the patcher's own; given back, the
    // global one shows again.
    set_colour(patcher, "textcolor_inverse", colour(0.1, 0.2, 0.3));
    EXPECT_EQ(values_of(box, "textcolor"), rgba(0.1, 0.2, 0.3));
    object_attr_setinherited(patcher, gensym("textcolor_inverse"), 1, 0);
    EXPECT_EQ(values_of(box, "textcolor"), rgba(235 / k255, 234 / k255, 238 / k255));
}

// --- Named styles ----------------------------------------------------------------------------------

TEST_F(Styles, ChoosingAStyleMakesTheStyleAttributesInheritedAndReadsThem) {
    patcher_style(style_with("warm", "bgcolor", colour(0.9, 0.5, 0.1)));
    // A local colour is set first so that the choice of the style has something to clear; if it
    // stayed, the box would read 0.1 and not reach the style.
    set_colour(box, "bgcolor", colour(0.1, 0.1, 0.1));
    ASSERT_FALSE(object_attr_getinherited(box, gensym("bgcolor")));
    object_attr_setsym(box, gensym("style"), gensym("warm"));
    EXPECT_EQ(object_attr_getsym(box, gensym("style")), gensym("warm"));
    EXPECT_TRUE(object_attr_getinherited(box, gensym("bgcolor")));
    EXPECT_EQ(values_of(box, "bgcolor"), rgba(0.9, 0.5, 0.1));
    // An attribute the style lacks goes on to the patcher and the global style.
    EXPECT_EQ(values_of(box, "textcolor"), rgba(235 / k255, 234 / k255, 238 / k255));
    EXPECT_EQ(object_attr_getsym(box, gensym("parentstyle")), gensym(""));
}

TEST_F(Styles, AMultiStyleSuppliesOnlyItsClassesAndASingleStyleSuppliesAll) {
    object *other = &style_box(patcher, "st.other")->b_ob;
    patcher_style(style_with("pair", "bgcolor", colour(0.3, 0.3, 0.9), "st.swatch"));
    patcher_style(style_with("single", "bgcolor", colour(0.6, 0.1, 0.1)));
    object_attr_setsym(box, gensym("style"), gensym("pair"));
    object_attr_setsym(other, gensym("style"), gensym("pair"));
    EXPECT_EQ(values_of(box, "bgcolor"), rgba(0.3, 0.3, 0.9));
    // pair holds nothing for st.other, so this box passes it by and reads the global colour.
    EXPECT_EQ(values_of(other, "bgcolor"), rgba(74 / k255, 79 / k255, 77 / k255));
    object_attr_setsym(box, gensym("style"), gensym("single"));
    object_attr_setsym(other, gensym("style"), gensym("single"));
    EXPECT_EQ(values_of(box, "bgcolor"), rgba(0.6, 0.1, 0.1));
    EXPECT_EQ(values_of(other, "bgcolor"), rgba(0.6, 0.1, 0.1));
}

TEST_F(Styles, APlainColourMappedOntoAFillReadsTheFillsColour) {
    // Starts from a full gradient and sets its color entry, the one a plain colour reads.
    t_dictionary *fill = fill_defaultgradient();
    std::vector<atom> c = colour(0.25, 0.5, 0.75);
    dictionary_appendatoms(fill, gensym("color"), 4, c.data());
    atom a;
    atom_setobj(&a, fill);
    object *s = style_new(gensym("filled"));
    style_setvalueof(s, gensym("bgfillcolor"), gensym("default"), 1, &a);
    inheritab_setflag(s, gensym("bgfillcolor"), 1, 1, 0);
    // The style must hold its own copy, since the fill is freed here and read through the style
    // below.
    object_free(fill);
    patcher_style(s);
    object_attr_setsym(box, gensym("style"), gensym("filled"));
    EXPECT_EQ(values_of(box, "tint"), rgba(0.25, 0.5, 0.75));
    // The fill attribute itself reads the whole fill.
    EXPECT_EQ(entry_of(fill_of(box, "bgfillcolor"), "color"), rgba(0.25, 0.5, 0.75));
}

TEST_F(Styles, AStyleWithoutParentReadsNoValueItLacks) {
    object *s = style_with("bare", "color", colour(1, 1, 1));
    EXPECT_EQ(values_of(s, "color"), rgba(1, 1, 1));
    // Asked directly, a style does not go on to the global one, so a missing value comes back
    // empty.
    EXPECT_TRUE(values_of(s, "bgcolor").empty());
    style_free(s);
}

// A null context searches the library and the factory table; a patcher or a box searches the
// patcher's table and the factory table. A library style therefore has to be copied into the
// patcher before a box there can find it by name.
TEST_F(Styles, LibraryStylesAreFoundWithoutAContextOnlyAndFactoryStylesFromEverywhere) {
    object *lib = style_with("st-lib", "bgcolor", colour(0, 1, 0));
    style_store(nullptr, gensym("st-lib"), lib);
    EXPECT_EQ(style_lookup(nullptr, gensym("st-lib")), lib);
    EXPECT_EQ(style_lookup(patcher, gensym("st-lib")), nullptr);
    EXPECT_EQ(style_lookup(box, gensym("st-lib")), nullptr);

    object *own = patcher_style(style_with("st-own", "bgcolor", colour(0, 0, 1)));
    EXPECT_EQ(style_lookup(box, gensym("st-own")), own);
    EXPECT_EQ(style_lookup(nullptr, gensym("st-own")), nullptr);

    object *factory = style_with("st-factory", "bgcolor", colour(1, 0, 1));
    hashtab_store(style_getfactorytab(0), gensym("st-factory"), factory);
    EXPECT_EQ(style_lookup(box, gensym("st-factory")), factory);
    EXPECT_EQ(style_lookup(nullptr, gensym("st-factory")), factory);

    // The 0 leaves files alone. Neither this nor the chuckkey below frees a style, hence the two
    // style_free calls; own stays with the patcher.
    style_remove(nullptr, gensym("st-lib"), 0);
    hashtab_chuckkey(style_getfactorytab(0), gensym("st-factory"));
    EXPECT_EQ(style_lookup(nullptr, gensym("st-lib")), nullptr);
    style_free(lib);
    style_free(factory);
}

// Neither style has a bgcolor, so the walk goes from loop-a to loop-b and back to loop-a, where it
// has to stop. It then fails with -1 and does not go on to the global colour, as it does for a
// style that merely lacks the attribute.
TEST_F(Styles, StylesThatAreEachOthersParentEndTheWalkWithoutAValue) {
    // Factory styles: found from the box and from each other.
    object *a = style_with("loop-a", "color", colour(1, 0, 0));
    object *b = style_with("loop-b", "color", colour(0, 1, 0));
    hashtab_store(style_getfactorytab(0), gensym("loop-a"), a);
    hashtab_store(style_getfactorytab(0), gensym("loop-b"), b);
    // Parents are held by name, so the two styles can point at each other; both are in the table,
    // where the walk finds them.
    style_setparentname(a, gensym("loop-b"));
    style_setparentname(b, gensym("loop-a"));
    object_attr_setsym(box, gensym("style"), gensym("loop-a"));
    long ac = 0;
    atom *av = nullptr;
    EXPECT_EQ(object_style_getter(box, object_attr_get(box, gensym("bgcolor")), &ac, &av), -1);
    // Copying follows the parents once each.
    object *copy = style_new(gensym("copy"));
    style_copy(patcher, a, copy);
    // Both styles have a color; the nearer one, red from loop-a, wins over the green of loop-b.
    EXPECT_EQ(values_of(copy, "color"), rgba(1, 0, 0));
    style_free(copy);
    // A style asked directly is cut the same way.
    EXPECT_TRUE(values_of(a, "bgcolor").empty());
    // Taken out of the table before being freed, so that no entry points at a dead style.
    hashtab_chuckkey(style_getfactorytab(0), gensym("loop-a"));
    hashtab_chuckkey(style_getfactorytab(0), gensym("loop-b"));
    style_free(a);
    style_free(b);
}

// --- The global style --------------------------------------------------------------------------------

TEST_F(Styles, TheReceiverChangesAndResetsTheGlobalDefaults) {
    t_jrgba theme{};
    const bool has_theme = jcolor_getcolor(gensym("theme_bgcolor"), &theme, nullptr) == 0;
    // The receiver also changes the matching theme colour, so one is made when the program has not
    // defined it.
    if (!has_theme) {
        const t_jrgba start{0, 0, 0, 1};
        jcolor_new(gensym("theme_bgcolor"), &start, &start, 1, "Object Background Color", "Qor Theme Colors",
                   "essential");
    }
    std::vector<atom> args = {};
    atom n;
    atom_setsym(&n, gensym("bgcolor"));
    args.push_back(n);
    for (const atom &a : colour(0.1, 0.2, 0.3)) args.push_back(a);
    send_receiver("setdefaultstylecolor", args);
    EXPECT_EQ(values_of(box, "bgcolor"), rgba(0.1, 0.2, 0.3));
    ASSERT_EQ(jcolor_getcolor(gensym("theme_bgcolor"), &theme, nullptr), 0);
    EXPECT_DOUBLE_EQ(theme.red, 0.1);
    EXPECT_DOUBLE_EQ(theme.blue, 0.3);

    // No value, or a colour that is not numbers, is refused with an error:
    // the global colour and its theme colour stay.
    {
        console heard;
        core_table_scope scope(&heard);
        atom red;
        atom_setsym(&red, gensym("red"));
        std::vector<atom> named = {n, red, colour(0, 0, 0)[0], colour(0, 0, 0)[0]};
        // Three messages with 0, 1 and 4 atoms, the last with a symbol where a number belongs.
        // They are stopped at different checks, so the console holds three lines in this order.
        for (const std::vector<atom> &bad : {std::vector<atom>{}, std::vector<atom>{n}, named}) {
            send_receiver("setdefaultstylecolor", bad);
            EXPECT_EQ(values_of(box, "bgcolor"), rgba(0.1, 0.2, 0.3)) << bad.size();
        }
        EXPECT_THAT(heard.lines(), ElementsAre(HasSubstr("needs an attribute name"), HasSubstr("bgcolor: no value"),
                                               HasSubstr("bgcolor: a colour is numbers")));
    }
    ASSERT_EQ(jcolor_getcolor(gensym("theme_bgcolor"), &theme, nullptr), 0);
    EXPECT_DOUBLE_EQ(theme.red, 0.1);

    // A gradient of more than 8 atoms stores a fill with the default angle and proportion.
    std::vector<atom> grad(10);
    atom_setsym(&grad[0], gensym("bgfillcolor"));
    atom_setsym(&grad[1], gensym("gradient"));
    // The eight numbers are two colours: atoms 2 to 5 are the first, all 1.0, and 6 to 9 the
    // second, all 0.5.
    for (int i = 2; i < 10; ++i) atom_setfloat(&grad[static_cast<size_t>(i)], i < 6 ? 1.0 : 0.5);
    send_receiver("setdefaultstylecolor", grad);
    t_dictionary *fill = fill_of(box, "bgfillcolor");
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(entry_of(fill, "angle"), std::vector<double>{270});
    EXPECT_EQ(entry_of(fill, "proportion"), std::vector<double>{0.39});
    // The color entry follows the second colour of the gradient, alpha included.
    EXPECT_EQ(entry_of(fill, "color"), rgba(0.5, 0.5, 0.5, 0.5));

    send_receiver("resetdefaultstyle", {});
    EXPECT_EQ(values_of(box, "bgcolor"), rgba(74 / k255, 79 / k255, 77 / k255));
    EXPECT_EQ(entry_of(fill_of(box, "bgfillcolor"), "angle"), std::vector<double>{270});
}

TEST_F(Styles, DefaultColoursFromADictionaryMakeThemeColoursAndTheFlatFill) {
    // accentcolor is given in bytes and darkcolor in the range 0 to 1; the fill comes as flat
    // entries without angle or proportion.
    t_dictionary *d = dictionary_fromjson(
        "{\"accentcolor\": [255, 0, 0, 255], \"darkcolor\": [0.5, 0.5, 0.5, 1.0],"
        " \"bgfillcolor_type\": \"gradient\", \"bgfillcolor_color1\": [0.1, 0.1, 0.1, 1.0],"
        " \"bgfillcolor_color2\": [0.2, 0.2, 0.2, 1.0]}");
    ASSERT_NE(d, nullptr);
    style_defaultcolors_fromdictionary(d);
    object_free(d);
    t_jcolor *made = jcolor_lookup(gensym("theme_accentcolor"));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->category, "Qor Theme Colors");
    EXPECT_STREQ(made->visibility, "essential");
    EXPECT_STREQ(made->label, "Object Accent Color");
    EXPECT_EQ(made->flags, 1);
    // Reading a colour does not by itself make a theme colour: darkcolor gets none.
    EXPECT_EQ(jcolor_lookup(gensym("theme_darkcolor")), nullptr);
    EXPECT_EQ(values_of(style_getglobal(), "accentcolor"), rgba(1, 0, 0));
    t_dictionary *fill = fill_of(box, "bgfillcolor");
    // color is taken from color2, and the two missing entries are filled in as 270 and 0.39.
    EXPECT_EQ(entry_of(fill, "color"), rgba(0.2, 0.2, 0.2));
    EXPECT_EQ(entry_of(fill, "angle"), std::vector<double>{270});
    EXPECT_EQ(entry_of(fill, "proportion"), std::vector<double>{0.39});

    // Written back flat.
    t_dictionary *out = dictionary_new();
    style_defaultcolors_appendtodictionary(out);
    EXPECT_EQ(entry_of(out, "accentcolor"), rgba(1, 0, 0));
    EXPECT_EQ(entry_of(out, "bgfillcolor_color1"), rgba(0.1, 0.1, 0.1));
    EXPECT_TRUE(dictionary_hasentry(out, gensym("syntax_objargcolor")));
    object_free(out);
}

// --- Style attributes on classes ---------------------------------------------------------------------

TEST_F(Styles, AStyleAttributeKeepsItsCustomAccessorsAndTheClassGetsTheStyleMembers) {
    qorclass *c = object_class(box);
    object *accent = class_attr_get(c, gensym("accentcolor"));
    ASSERT_NE(accent, nullptr);
    EXPECT_NE(object_attr_get(accent, gensym("get")), nullptr);
    EXPECT_NE(object_attr_get(accent, gensym("set")), nullptr);
    EXPECT_EQ(object_attr_getlong(accent, gensym("paint")), 1);
    EXPECT_EQ(object_attr_getlong(accent, gensym("save")), 1);
    // A plain offset attribute keeps no accessor of its own.
    EXPECT_EQ(object_attr_get(class_attr_get(c, gensym("bgcolor")), gensym("get")), nullptr);
    for (const char *name : {"style", "parentstyle"}) EXPECT_NE(class_attr_get(c, gensym(name)), nullptr) << name;
    for (const char *m : {"dumpstyle", "dumpcolors", "style_getparent", "style_attrlookup"})
        EXPECT_NE(class_method(c, gensym(m)), nullptr) << m;
    EXPECT_TRUE(attribute_isstyleattr(class_attr_get(c, gensym("bgcolor"))));
    EXPECT_FALSE(object_attr_isstyleattr(box, gensym("style")));
    EXPECT_EQ(object_attr_stylemapname(box, gensym("textcolor")), gensym("textcolor_inverse"));
    EXPECT_EQ(object_attr_attrname_forstylemap(box, gensym("textcolor_inverse")), gensym("textcolor"));

    // The custom setter is the one that stores the local value.
    set_colour(box, "accentcolor", colour(0.3, 0.3, 0.3));
    // One set must reach the custom setter exactly once; a set that wrote the value directly would
    // leave the counter at 0.
    EXPECT_EQ(reinterpret_cast<style_swatch *>(box)->accent_sets, 1);
    EXPECT_EQ(values_of(box, "accentcolor"), rgba(0.3, 0.3, 0.3));
}

// The colour list written over an older, longer file leaves none of it
// behind, and a file that cannot be made is said.
TEST_F(Styles, DumpcolorsWritesTheListInPlaceOfWhatTheFileHeld) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qor_dumpcolors";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "colours.txt").string();
    {
        // The old file holds more than four thousand characters, so that a shorter list written
        // without truncating would leave STALE behind. The block closes the stream before the
        // dump.
        std::ofstream old(file);
        old << std::string(4096, 'x') << "\nSTALE\n";
    }
    style_dumpcolors(box, gensym(file.c_str()));
    const std::string written = read_file(file);
    EXPECT_THAT(written, HasSubstr("st.swatch,bgcolor\n"));
    EXPECT_EQ(written.find("STALE"), std::string::npos);
    EXPECT_EQ(written.find("xxxx"), std::string::npos);
    EXPECT_EQ(written.back(), '\n');

    const std::string missing = (folder / "no such folder" / "colours.txt").string();
    EXPECT_THAT(posts_of([&] { style_dumpcolors(box, gensym(missing.c_str())); }), HasSubstr("creating file"));
    std::filesystem::remove_all(folder);
}

TEST_F(Styles, ALocalColourEqualToTheInheritedOneCountsAsDefault) {
    EXPECT_TRUE(object_attr_style_isdefault(box, gensym("bgcolor")));
    set_colour(box, "bgcolor", colour(0.5, 0.5, 0.5));
    EXPECT_FALSE(object_attr_style_isdefault(box, gensym("bgcolor")));
    // Made local with the value the global style has.
    std::vector<atom> same = colour(74 / k255, 79 / k255, 77 / k255);
    // set_colour would leave a matching value inherited, so the setter is invoked directly to
    // store it as local.
    object_attr_invoke_setter(box, object_attr_get(box, gensym("bgcolor")), 4, same.data(), 1);
    EXPECT_FALSE(object_attr_getinherited(box, gensym("bgcolor")));
    EXPECT_TRUE(object_attr_style_isdefault(box, gensym("bgcolor")));
    // Asking for the default does not change the flag: the colour is still local.
    EXPECT_FALSE(object_attr_getinherited(box, gensym("bgcolor")));
}

// What counts is which attributes are local, not what they hold: 0.5 on one box and 0.1 on the
// other still make them identical. With a count of 1 there is nothing to differ from.
TEST_F(Styles, ObjectsAreIdenticalWhenTheySetTheSameAttributesLocally) {
    object *second = &style_box(patcher)->b_ob;
    object *both[] = {box, second};
    EXPECT_TRUE(object_style_identical(2, both));
    set_colour(box, "bgcolor", colour(0.5, 0.5, 0.5));
    EXPECT_FALSE(object_style_identical(2, both));
    EXPECT_TRUE(object_style_identical(1, both));
    set_colour(second, "bgcolor", colour(0.1, 0.1, 0.1));
    EXPECT_TRUE(object_style_identical(2, both));
}

TEST_F(Styles, ALegacyAliasSetsOnlyWhileAnOlderDocumentLoads) {
    // No document is loading here, so the set through the alias is dropped, while a read through
    // it gives the value of bgcolor.
    set_colour(box, "oldbg", colour(0.7, 0.7, 0.7));
    EXPECT_TRUE(object_attr_getinherited(box, gensym("bgcolor")));
    EXPECT_EQ(values_of(box, "oldbg"), rgba(74 / k255, 79 / k255, 77 / k255));
}

// --- Fills ---------------------------------------------------------------------------------------------

TEST(FillRecords, AnglesAndPointsComeFromTheDictionary) {
    // Without points, they are derived from the angle as the centre 0.5 plus or minus 0.45: 270
    // degrees runs from y 0.05 down to 0.95, and 90 the other way. With points, the angle comes
    // from them: (0, 0) to (1, 1) goes right and down, which with y growing downwards is 315.
    struct Case {
        const char *json;
        double angle, pt1x, pt1y, pt2x, pt2y;
        char points, gradient;
        double proportion;
    } cases[] = {
        {"{\"type\": \"gradient\", \"color1\": [1, 0, 0, 1], \"color2\": [0, 0, 1, 1]}", 270, 0.5, 0.05, 0.5, 0.95, 0,
         1, 0.5},
        {"{\"type\": \"gradient\", \"pt1\": [0.0, 0.0], \"pt2\": [1.0, 1.0]}", 315, 0, 0, 1, 1, 1, 1, 0.5},
        {"{\"type\": \"color\", \"angle\": 90.0, \"proportion\": 0.25}", 90, 0.5, 0.95, 0.5, 0.05, 0, 0, 0.25},
        {"{\"type\": 3}", 270, 0.5, 0.05, 0.5, 0.95, 0, 0, 0.5},
    };
    // The last case has a number as its type, which reads as no gradient rather than as an error.
    for (const Case &c : cases) {
        t_dictionary *d = dictionary_fromjson(c.json);
        ASSERT_NE(d, nullptr) << c.json;
        // Starts zeroed, so the 270 degrees, the proportion of 0.5 and the alpha of 1 for entries
        // the JSON lacks come from the reader.
        t_fillspec f{};
        fillspec_fromdictionary(d, &f);
        EXPECT_NEAR(f.angle, c.angle, 1e-9) << c.json;
        EXPECT_NEAR(f.pt1x, c.pt1x, 1e-9) << c.json;
        EXPECT_NEAR(f.pt1y, c.pt1y, 1e-9) << c.json;
        EXPECT_NEAR(f.pt2x, c.pt2x, 1e-9) << c.json;
        EXPECT_NEAR(f.pt2y, c.pt2y, 1e-9) << c.json;
        EXPECT_EQ(f.haspoints, c.points) << c.json;
        EXPECT_EQ(f.gradient, c.gradient) << c.json;
        EXPECT_DOUBLE_EQ(f.proportion, c.proportion) << c.json;
        EXPECT_DOUBLE_EQ(f.color.alpha, 1.0) << c.json;
        // And back.
        t_dictionary *back = dictionary_new();
        fillspec_setdictionary(&f, back);
        t_fillspec again{};
        fillspec_fromdictionary(back, &again);
        EXPECT_NEAR(again.angle, f.angle, 1e-9) << c.json;
        object_free(back);
        object_free(d);
    }
}

TEST(FillRecords, TheLegacyDefaultAllowsAProportionWithinOneHundredth) {
    const std::string base =
        "{\"bgfillcolor_type\": \"gradient\", \"bgfillcolor_color1\": [0.376471, 0.384314, 0.4, 1.0],"
        " \"bgfillcolor_color2\": [0.290196, 0.309804, 0.301961, 1.0], \"bgfillcolor_angle\": 270.0, "
        "\"bgfillcolor_proportion\": ";
    for (auto [p, want] : {std::pair{"0.39}", 1L}, {"0.399}", 1L}, {"0.381}", 1L}, {"0.411}", 0L}, {"0.5}", 0L}}) {
        t_dictionary *d = dictionary_fromjson((base + p).c_str());
        ASSERT_NE(d, nullptr);
        // Measured from 0.39: 0.399 and 0.381 are 0.009 away and still count as the default, 0.411
        // is 0.021 away and does not.
        EXPECT_EQ(fill_isqor7default(d), want) << p;
        object_free(d);
    }
}

TEST_F(Styles, AColourGivenToAFillMakesAnOwnPlainFillKeepingTheGradientColours) {
    std::vector<atom> red = colour(1, 0, 0);
    red.resize(3);
    set_colour(box, "bgfillcolor", red);
    EXPECT_FALSE(object_attr_getinherited(box, gensym("bgfillcolor")));
    t_dictionary *fill = fill_of(box, "bgfillcolor");
    ASSERT_NE(fill, nullptr);
    symbol *type = nullptr;
    dictionary_getsym(fill, gensym("type"), &type);
    EXPECT_EQ(type, gensym("color"));
    EXPECT_EQ(entry_of(fill, "color"), rgba(1, 0, 0));
    // The own fill keeps both gradient colours of the inherited one, although its type is now a
    // plain colour.
    EXPECT_EQ(entry_of(fill, "color1"), rgba(96 / k255, 98 / k255, 102 / k255));
    EXPECT_EQ(entry_of(fill, "color2"), rgba(74 / k255, 79 / k255, 77 / k255));
    // Components are clamped to 0..1.
    set_colour(box, "bgfillcolor", colour(2, -1, 0.5, 7));
    // 2 becomes 1, -1 becomes 0, 0.5 stays, and the alpha of 7 becomes 1.
    EXPECT_EQ(entry_of(fill_of(box, "bgfillcolor"), "color"), rgba(1, 0, 0.5, 1));
}

TEST_F(Styles, ACompanionOnAnInheritingBoxGivesItItsOwnCopy) {
    atom ninety;
    atom_setfloat(&ninety, 90);
    // The inherited fill belongs to the global style, so the box needs its own copy before the
    // angle is written; otherwise other boxes that inherit it would turn with it.
    object_attr_setvalueof(box, gensym("bgfillcolor_angle"), 1, &ninety);
    EXPECT_FALSE(object_attr_getinherited(box, gensym("bgfillcolor")));
    EXPECT_EQ(values_of(box, "bgfillcolor_angle"), std::vector<double>{90});
    EXPECT_EQ(entry_of(fill_of(style_getglobal(), "bgfillcolor"), "angle"), std::vector<double>{270});
    t_fillspec f{};
    ASSERT_EQ(object_attr_getfillspec(box, gensym("bgfillcolor"), &f), 0);
    EXPECT_DOUBLE_EQ(f.angle, 90);
}

TEST_F(Styles, AFillAtItsDefaultSavesNoFlatEntriesAndAnotherIsSavedFlat) {
    t_dictionary *d = dictionary_new();
    // The fill is inherited here, so no flat type entry goes into d, and the same dictionary can
    // serve for the second save.
    fill_jsave(box, d);
    EXPECT_FALSE(dictionary_hasentry(d, gensym("bgfillcolor_type")));
    set_colour(box, "bgfillcolor", colour(0, 0, 1));
    fill_jsave(box, d);
    EXPECT_EQ(entry_of(d, "bgfillcolor_color"), rgba(0, 0, 1));
    symbol *type = nullptr;
    dictionary_getsym(d, gensym("bgfillcolor_type"), &type);
    EXPECT_EQ(type, gensym("color"));
    // The angle was not set on the box; it comes from the inherited fill that its own one was made
    // from.
    EXPECT_EQ(entry_of(d, "bgfillcolor_angle"), std::vector<double>{270});
    object_free(d);
}

TEST_F(Styles, ATemplatesLegacyGradientLeavesTheFillInherited) {
    const std::string legacy =
        "\"bgfillcolor_type\": \"gradient\", \"bgfillcolor_color1\": [0.376471, 0.384314, 0.4, 1.0],"
        " \"bgfillcolor_color2\": [0.290196, 0.309804, 0.301961, 1.0], \"bgfillcolor_angle\": 270.0, "
        "\"bgfillcolor_proportion\": 0.39";
    t_dictionary *d = dictionary_fromjson(("{\"subpatcher_template\": \"tmpl\", " + legacy + "}").c_str());
    // The dictionary names a template and its fill matches the legacy default, so the fill is
    // taken as unset rather than as a choice.
    fill_fromdictionary(box, gensym("bgfillcolor"), d, 1);
    EXPECT_TRUE(object_attr_getinherited(box, gensym("bgfillcolor")));
    object_free(d);
    d = dictionary_fromjson(("{" + legacy + "}").c_str());
    // The same values without the template entry are taken as the box's own.
    fill_fromdictionary(box, gensym("bgfillcolor"), d, 1);
    EXPECT_FALSE(object_attr_getinherited(box, gensym("bgfillcolor")));
    EXPECT_EQ(entry_of(fill_of(box, "bgfillcolor"), "color1"), rgba(0.376471, 0.384314, 0.4));
    object_free(d);
}

TEST_F(Styles, ANamedFillThatIsNeitherDictionaryNorArrayChangesNothing) {
    console heard;
    {
        core_table_scope scope(&heard);
        // A fill can be given as the word dictionary and a name; nothing is registered under this
        // one, so the set posts an error and leaves the box inheriting.
        atom args[2];
        atom_setsym(args, gensym("dictionary"));
        atom_setsym(args + 1, gensym("st-no-such-fill"));
        object_attr_setvalueof(box, gensym("bgfillcolor"), 2, args);
    }
    EXPECT_TRUE(heard.heard("set fill: no dictionary or array associated with st-no-such-fill"));
    EXPECT_TRUE(object_attr_getinherited(box, gensym("bgfillcolor")));

    // A registered dictionary is taken as a copy.
    t_dictionary *named = dictionary_fromjson("{\"type\": \"color\", \"color\": [0.0, 0.5, 0.0, 1.0]}");
    symbol *name = gensym("st-named-fill");
    t_dictionary *registered = dictobj_register(named, &name);
    atom args[2];
    atom_setsym(args, gensym("dictionary"));
    atom_setsym(args + 1, name);
    object_attr_setvalueof(box, gensym("bgfillcolor"), 2, args);
    EXPECT_FALSE(object_attr_getinherited(box, gensym("bgfillcolor")));
    EXPECT_EQ(entry_of(fill_of(box, "bgfillcolor"), "color"), rgba(0, 0.5, 0));
    EXPECT_NE(fill_of(box, "bgfillcolor"), registered);
    // The box has its own copy, so the registered dictionary can be unregistered and freed while
    // the box lives on.
    dictobj_unregister(registered);
    object_free(registered);
}

}  // namespace
