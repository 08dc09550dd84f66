// Theme files: loading (full, style defaults only, refused and damaged files,
// the size and colour-count limits), saving (sorted colours, what is left
// out, a save failing half way), collecting the files and the colour
// preferences, the shipped interface colour file against the colour names
// the code asks for, and the fuzz corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_replay.h"
#include "file_size_limit.h"
#include "folder_fixture.h"
#include "fuzz/theme_checks.h"
#include "qor/qor.h"
#include "qor/qor_colors.h"
#include "qor/qor_themefiles.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;
namespace fs = std::filesystem;

namespace {

// Gives the on colour as red, green, blue, alpha. An unknown id gives an empty vector, so a
// comparison fails on size instead of passing against zeros.
std::vector<double> colour_of(const char *id) {
    t_jrgba on{}, off{};
    if (jcolor_getcolor(gensym(id), &on, &off) != 0) return {};
    return {on.red, on.green, on.blue, on.alpha};
}

// Creates the colour on first use and changes it afterwards. The colours outlive a single test, so
// a later test usually takes the second branch. The category "Theme Test" keeps the colour among
// those a save writes out.
void set_colour(const char *id, double r, double g, double b) {
    const t_jrgba c{r, g, b, 1};
    if (!jcolor_lookup(gensym(id)))
        jcolor_new(gensym(id), &c, nullptr, JCOLOR_FLAG_NO_OFFCOLOR, nullptr, "Theme Test", nullptr);
    else
        jcolor_setcolor(gensym(id), &c, nullptr);
}

// The global style's default colour of that name.
std::vector<double> style_default(const char *name) {
    // The defaults are read by having them all written into a fresh dictionary. The atoms belong
    // to that dictionary, so they are copied out before it is freed. A name it lacks gives an
    // empty vector.
    t_dictionary *d = dictionary_new();
    style_defaultcolors_appendtodictionary(d);
    long ac = 0;
    atom *av = nullptr;
    std::vector<double> out;
    if (dictionary_getatoms(d, gensym(name), &ac, &av) == 0)
        for (long i = 0; i < ac; ++i) out.push_back(atom_getfloat(av + i));
    object_free(d);
    return out;
}

// Takes three components and always sets alpha to 1, so the stored default has the four atoms that
// style_default later returns.
void set_style_default(const char *name, double r, double g, double b) {
    atom av[4];
    atom_setfloat(av, r);
    atom_setfloat(av + 1, g);
    atom_setfloat(av + 2, b);
    atom_setfloat(av + 3, 1);
    style_setdefaultvalue(gensym(name), 4, av);
}

// The size check ends this helper alone, not the calling test: a mismatch is reported, the loop is
// skipped so that nothing is read past the end, and the test goes on. A failing component is named
// by its index, 0 for red to 3 for alpha.
void expect_near(const std::vector<double> &got, const std::vector<double> &want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
}

// The object bound to the symbol "qor", which carries the theme preferences as attributes. The
// binding can be null, so the tests assert on it before use.
object *receiver() { return static_cast<object *>(gensym("qor")->binding); }

// Puts the shared colour table and style defaults back to known values before each test, since
// both live on in the process. The starting values differ from those in the test files, so a
// colour that was not loaded can be told from one that was.
class ThemeFiles : public folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        jcolor_refreshall();  // no refresh left pending by an earlier test
        set_colour("tf_colour", 0.1, 0.1, 0.1);
        // The editor's string colour is what "syntax_attrargcolor" falls back to in a full load.
        // It is set apart from the 0.9 given to that style default below, so the fallback shows.
        set_colour("jed_js_string", 0.7, 0.25, 0.1);
        set_style_default("bgcolor", 0.2, 0.2, 0.2);
        set_style_default("syntax_attrargcolor", 0.9, 0.9, 0.9);
    }
    // A load queues a redraw that would still be pending when the next test starts; running it
    // here keeps the pending state from leaking out.
    void TearDown() override { jcolor_refreshall(); }
};

// --- Loading ------------------------------------------------------------------------------

TEST_F(ThemeFiles, AFullLoadAppliesColoursAndStyleDefaultsAndFillsInTheSyntaxColours) {
    write("full.qortheme", R"({"colors": [{"id": "tf_colour", "oncolor": [0.5, 0.6, 0.7, 1.0]}],
        "styledefaults": {"bgcolor": [0.3, 0.4, 0.5, 1.0]}})");
    // With flag 2 the load applies both parts of the file: the colours and the style defaults.
    ASSERT_EQ(jcolor_loadtheme("full.qortheme", folder_, 2), 0);
    expect_near(colour_of("tf_colour"), {0.5, 0.6, 0.7, 1.0});
    expect_near(style_default("bgcolor"), {0.3, 0.4, 0.5, 1.0});
    // No "syntax_attrargcolor" in the file: the string colour of the editor.
    expect_near(style_default("syntax_attrargcolor"), {0.7, 0.25, 0.1, 1.0});
}

// The same file is loaded twice with different flags. It names one colour and one style default,
// so each load shows which half it touched and which it left at the fixture's value.
TEST_F(ThemeFiles, FlagsDecideWhatALoadTouches) {
    write("both.qortheme", R"({"colors": [{"id": "tf_colour", "oncolor": [0.5, 0.5, 0.5, 1.0]}],
        "styledefaults": {"bgcolor": [0.6, 0.6, 0.6, 1.0]}})");
    // Colours only.
    ASSERT_EQ(jcolor_loadtheme("both.qortheme", folder_, 0), 0);
    expect_near(colour_of("tf_colour"), {0.5, 0.5, 0.5, 1.0});
    expect_near(style_default("bgcolor"), {0.2, 0.2, 0.2, 1.0});
    // Style defaults only.
    set_colour("tf_colour", 0.1, 0.1, 0.1);
    // Adding 8 to the 2 of a full load leaves the colours out. The colour was put back to 0.1 just
    // before, so the 0.5 of the first load cannot hide a change here.
    ASSERT_EQ(jcolor_loadtheme("both.qortheme", folder_, 2 | 8), 0);
    expect_near(colour_of("tf_colour"), {0.1, 0.1, 0.1, 1.0});
    expect_near(style_default("bgcolor"), {0.6, 0.6, 0.6, 1.0});
}

TEST_F(ThemeFiles, AFileThatCannotBeReadPostsAnErrorAndChangesNothing) {
    struct Case {
        const char *name, *bytes;  // bytes null: no file at all
    };
    // Four ways to fail: no file, JSON cut off inside an array, valid JSON whose top level is an
    // array and not a dictionary, and a file of no bytes.
    const Case cases[] = {
        {"missing.qortheme", nullptr},
        {"broken.qortheme", R"({"colors": [{"id": "tf_colour", "oncolor": [0.9, )"},
        {"array.qortheme", R"([{"id": "tf_colour", "oncolor": [0.9, 0.9, 0.9, 1]}])"},
        {"empty.qortheme", ""},
    };
    for (const Case &c : cases) {
        if (c.bytes) write(c.name, c.bytes);
        // A new console for each case, so that a message posted for one file cannot satisfy the
        // check for the next.
        console heard;
        core_table_scope scope(&heard);
        EXPECT_NE(jcolor_loadtheme(c.name, folder_, 2), 0) << c.name;
        EXPECT_TRUE(heard.heard(std::string("error reading theme ") + c.name)) << c.name;
        expect_near(colour_of("tf_colour"), {0.1, 0.1, 0.1, 1.0});
        expect_near(style_default("bgcolor"), {0.2, 0.2, 0.2, 1.0});
    }
}

TEST_F(ThemeFiles, EntriesOfTheWrongKindArePassedOverWhileTheGoodOnesApply) {
    // A style default passed over is left as the same file without it leaves
    // it (a full load naming no syntax colour set first takes back the current
    // theme's own style defaults).
    write("plain.qortheme", R"({"colors": [], "styledefaults": {"accentcolor": [0.25, 0.5, 0.75]}})");
    ASSERT_EQ(jcolor_loadtheme("plain.qortheme", folder_, 2), 0);
    // The baseline is read after a load and not assumed to be the fixture's 0.2, because the load
    // itself may bring back the current theme's style defaults.
    const std::vector<double> untouched = style_default("bgcolor");
    jcolor_refreshall();  // the redraw that load queued has run
    // The second load must start from the same state as the first, or the two results for
    // "bgcolor" could not be compared.
    set_style_default("bgcolor", 0.2, 0.2, 0.2);

    // The bad colour entries are a number, a string, an array, an "oncolor" that is text, one with
    // a single number, an id that is a number, and a bad "offcolor". The good entry comes last, so
    // it applies only if the loader carries on past all of them.
    write("mixed.qortheme", R"({"colors": [1, "tf_colour", [0.9, 0.9, 0.9],
            {"id": "tf_colour", "oncolor": "grey"},
            {"id": "tf_colour", "oncolor": [0.9]},
            {"id": 5, "oncolor": [0.9, 0.9, 0.9, 1.0]},
            {"id": "tf_fresh", "oncolor": [0.9, 0.8, 0.7, 1.0], "offcolor": [1, "x", 2]},
            {"id": "tf_good", "oncolor": [0.4, 0.5, 0.6, 1.0]}],
        "styledefaults": {"bgcolor": "grey", "color": [0.1, 0.2], "textcolor": [1, 2, 3, 4, 5],
            "accentcolor": [0.25, 0.5, 0.75]}})");
    ASSERT_EQ(jcolor_loadtheme("mixed.qortheme", folder_, 2), 0);
    expect_near(colour_of("tf_colour"), {0.1, 0.1, 0.1, 1.0});
    // The "oncolor" of this entry is good, but text inside its "offcolor" rejects the entry as a
    // whole, so the colour is not even created.
    EXPECT_EQ(jcolor_lookup(gensym("tf_fresh")), nullptr);
    expect_near(colour_of("tf_good"), {0.4, 0.5, 0.6, 1.0});
    // "grey" once set the colour to black.
    expect_near(style_default("bgcolor"), untouched);
    EXPECT_NE(style_default("bgcolor"), (std::vector<double>{0, 0, 0, 1}));
    // Three numbers are enough for a style default; the missing alpha becomes 1.
    expect_near(style_default("accentcolor"), {0.25, 0.5, 0.75, 1.0});
    // Runs the queued redraw so that the next load starts with none pending, as the first two did.
    jcolor_refreshall();

    // "colors" that is not an array: the colours stay, the style defaults apply.
    write("notarray.qortheme", R"({"colors": {"id": "tf_colour", "oncolor": [0.9, 0.9, 0.9, 1.0]},
        "styledefaults": {"bgcolor": [0.35, 0.35, 0.35, 1.0]}})");
    ASSERT_EQ(jcolor_loadtheme("notarray.qortheme", folder_, 2), 0);
    expect_near(colour_of("tf_colour"), {0.1, 0.1, 0.1, 1.0});
    expect_near(style_default("bgcolor"), {0.35, 0.35, 0.35, 1.0});
}

// A colour of more than four numbers keeps the first four, in a theme file
// and in the interface colour file alike.
TEST_F(ThemeFiles, NumbersAfterTheFourthOfAColourAreIgnored) {
    // Each row is an entry and the on colour it must give. In the second row the numbers are on a
    // scale of 255: 255 gives 1, 51 gives 51 / 255 = 0.2, and the 7 and 8 are dropped. In the
    // third, text is harmless because it stands after the fourth number. The last row has three
    // numbers, so alpha is 1.
    struct row {
        const char *entry;
        std::vector<double> on;
    } rows[] = {
        {R"({"id": "tf_long", "oncolor": [0.5, 0.6, 0.7, 0.8, 0.9]})", {0.5, 0.6, 0.7, 0.8}},
        {R"({"id": "tf_long", "oncolor": [255, 0, 51, 255, 7, 8]})", {1, 0, 0.2, 1}},
        {R"({"id": "tf_long", "oncolor": [0.25, 0.5, 0.75, 1.0, "x"]})", {0.25, 0.5, 0.75, 1}},
        {R"({"id": "tf_long", "oncolor": [0.3, 0.3, 0.3], "offcolor": [0.4, 0.5, 0.6, 0.7, 0.8]})", {0.3, 0.3, 0.3, 1}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.entry);
        // Theme files first, then the interface colour file. This order matters after the loop,
        // where the off colour left by the last pass is checked.
        for (bool interface : {false, true}) {
            // Put back before each pass, or the second reader could pass on the value the first
            // one left.
            set_colour("tf_long", 0.1, 0.1, 0.1);
            write("long.qortheme", std::string(R"({"colors": [)") + r.entry + "]}");
            ASSERT_EQ(interface ? jcolor_interface_fromfile("long.qortheme", folder_)
                                : jcolor_loadtheme("long.qortheme", folder_, 0),
                      0);
            expect_near(colour_of("tf_long"), r.on);
        }
    }
    // The last entry, read from the interface colour file, gave its off colour.
    t_jrgba on{}, off{};
    // set_colour gives no off colour, so the one read here has to come from the file. Its fifth
    // number, 0.8, is dropped just as for an on colour.
    ASSERT_EQ(jcolor_getcolor(gensym("tf_long"), &on, &off), 0);
    expect_near({off.red, off.green, off.blue, off.alpha}, {0.4, 0.5, 0.6, 0.7});
}

TEST_F(ThemeFiles, AFileOverSixteenMegabytesIsRefusedBeforeItIsRead) {
    const std::string head = R"({"colors": [{"id": "tf_colour", "oncolor": [0.5, 0.5, 0.5, 1.0]}]})";
    // 16 x 1024 x 1024 = 16777216 bytes. JSON allows spaces after the value, so the two files
    // differ in length alone and the refusal can have no other cause.
    const std::size_t limit = 16u * 1024u * 1024u;
    // Valid JSON padded with spaces to the limit, and one byte over it.
    write("limit.qortheme", head + std::string(limit - head.size(), ' '));
    write("over.qortheme", head + std::string(limit - head.size() + 1, ' '));
    {
        // The console listens inside this block only; the load at the limit further down runs
        // without it.
        console heard;
        core_table_scope scope(&heard);
        EXPECT_NE(jcolor_loadtheme("over.qortheme", folder_, 2), 0);
        EXPECT_TRUE(heard.heard("error reading theme over.qortheme"));
    }
    // Checked before the second load, because both files carry the same 0.5 colour.
    expect_near(colour_of("tf_colour"), {0.1, 0.1, 0.1, 1.0});
    // A file of exactly the limit is still accepted.
    EXPECT_EQ(jcolor_loadtheme("limit.qortheme", folder_, 2), 0);
    expect_near(colour_of("tf_colour"), {0.5, 0.5, 0.5, 1.0});
}

TEST_F(ThemeFiles, AFileWithMoreThan65536ColoursIsRefused) {
    // One real entry and 65536 zeros make 65537, one over the limit. Zeros alone would just be
    // passed over as entries of the wrong kind, and the text is only about 130 KB, so it is the
    // count that refuses the file. The real entry stands first to show that nothing is applied
    // before the refusal.
    std::string text = R"({"colors": [{"id": "tf_colour", "oncolor": [0.5, 0.5, 0.5, 1.0]})";
    for (int i = 1; i < 65537; ++i) text += ",0";
    write("crowd.qortheme", text + "]}");
    console heard;
    core_table_scope scope(&heard);
    EXPECT_NE(jcolor_loadtheme("crowd.qortheme", folder_, 2), 0);
    EXPECT_TRUE(heard.heard("error reading theme crowd.qortheme"));
    expect_near(colour_of("tf_colour"), {0.1, 0.1, 0.1, 1.0});
}

// --- Saving -------------------------------------------------------------------------------

TEST_F(ThemeFiles, SavingWritesSortedColoursWithoutTheQorThemeColours) {
    // Two colours for the two rules: "tf_b_pair" has an off colour that must be written, and
    // "tf_a_own" belongs to the category "Qor Theme Colors", which a save leaves out.
    const t_jrgba on{0.1, 0.2, 0.3, 1}, off{0.3, 0.2, 0.1, 1};
    jcolor_new(gensym("tf_b_pair"), &on, &off, 0, "Pair", "Theme Test", nullptr);
    jcolor_new(gensym("tf_a_own"), &on, nullptr, JCOLOR_FLAG_NO_OFFCOLOR, nullptr, "Qor Theme Colors", nullptr);
    ASSERT_EQ(jcolor_savetheme("saved.qortheme", folder_, 6), 0);
    t_dictionary *d = nullptr;
    ASSERT_EQ(dictionary_read("saved.qortheme", folder_, &d), 0);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("colors"), &ac, &av), 0);
    std::vector<std::string> ids;
    // Both start as the opposite of what is expected, so a colour missing from the file fails the
    // checks below instead of slipping through.
    bool pair_has_off = false, single_has_off = true;
    for (long i = 0; i < ac; ++i) {
        auto *entry = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
        symbol *id = nullptr;
        ASSERT_EQ(dictionary_getsym(entry, gensym("id"), &id), 0);
        ids.emplace_back(id->name);
        const bool off_written = dictionary_hasentry(entry, gensym("offcolor"));
        if (ids.back() == "tf_b_pair") pair_has_off = off_written;
        if (ids.back() == "tf_colour") single_has_off = off_written;
    }
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_NE(std::find(ids.begin(), ids.end(), "tf_b_pair"), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "tf_a_own"), ids.end());
    EXPECT_TRUE(pair_has_off);
    EXPECT_FALSE(single_has_off);
    EXPECT_TRUE(dictionary_hasentry(d, gensym("styledefaults")));
    // Whether a syntax set is chosen depends on the tests that ran before, so the file is compared
    // with the current state and not with a fixed answer.
    const bool set_current = jcolor_getcurrentsyntaxcolorset() != nullptr;
    EXPECT_EQ(dictionary_hasentry(d, gensym("defaultsyntaxcolorset")) != 0, set_current);
    object_free(d);

    // What was saved loads back.
    set_colour("tf_colour", 0.9, 0.9, 0.9);
    ASSERT_EQ(jcolor_loadtheme("saved.qortheme", folder_, 2), 0);
    expect_near(colour_of("tf_colour"), {0.1, 0.1, 0.1, 1.0});
}

TEST_F(ThemeFiles, ASaveThatFailsHalfWayKeepsTheOldFile) {
    const std::string old = R"({"colors": []})";
    write("keep.qortheme", old);
    write("keep.qorstx", old);
    {
        // The limit makes both writes fail. It ends with this block, so the file checks and the
        // second save below run without it.
        file_size_limit small(64);
        // If the limit could not be set, the saves would succeed and overwrite the files, and the
        // checks below would fail for the wrong reason.
        ASSERT_TRUE(small.ok());
        EXPECT_NE(jcolor_savetheme("keep.qortheme", folder_, 6), 0);
        EXPECT_NE(jcolor_savesyntaxcolorset("keep.qorstx", folder_, 0), 0);
    }
    EXPECT_EQ(read_file(path("keep.qortheme")), old);
    EXPECT_EQ(read_file(path("keep.qorstx")), old);
    // Nothing is left beside them.
    int items = 0;
    // A partly written file left in the folder would raise the count to three.
    for (const auto &e : fs::directory_iterator(root_)) items += e.is_regular_file();
    EXPECT_EQ(items, 2);
    // Without the limit both are written.
    EXPECT_EQ(jcolor_savesyntaxcolorset("keep.qorstx", folder_, 0), 0);
    t_dictionary *d = nullptr;
    ASSERT_EQ(dictionary_read("keep.qorstx", folder_, &d), 0);
    object *defaults = nullptr;
    // A syntax colour set keeps its colours under "styledefaults", as a theme does. The inner
    // dictionary belongs to d and is freed with it.
    ASSERT_EQ(dictionary_getdictionary(d, gensym("styledefaults"), &defaults), 0);
    long ac = 0;
    atom *av = nullptr;
    EXPECT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary *>(defaults), gensym("syntax_attrargcolor"), &ac, &av),
              0);
    EXPECT_EQ(ac, 4);
    object_free(d);
}

// --- Collecting and the preferences ----------------------------------------------------------

TEST_F(ThemeFiles, CollectingListsThemesAndSyntaxSetsAndDefinesThePreferences) {
    // A folder with a theme's extension: collecting must list files, not folders. Each stream
    // below is a temporary that closes at the end of its statement, so the files are complete
    // before they are collected.
    fs::create_directories(path("themes/folder.qortheme"));
    std::ofstream(path("themes/night.qortheme")) << R"({"colors": []})";
    std::ofstream(path("themes/night.qortheme.bak")) << R"({"colors": []})";
    std::ofstream(path("themes/ink.qorstx")) << R"({"styledefaults": {}})";
    std::ofstream(path("themes/notes.txt")) << "notes";
    std::ofstream(path("themes/default.qortheme"))
        << R"({"colors": [], "styledefaults": {"bgcolor": [0.45, 0.45, 0.45, 1.0]}})";
    jcolor_initthemes(folder_);
    char *text = nullptr;
    jcolor_theme_getenumstring(&text);
    ASSERT_NE(text, nullptr);
    // The enum string is allocated for the caller. It is copied and freed here, and the same
    // pointer then receives the syntax sets.
    const std::string themes = text;
    sysmem_freeptr(text);
    // Names are separated by spaces. Spaces around both the list and the name make it match as a
    // whole word, even at either end; a bare "night" would also be found inside "night.qortheme".
    for (const char *listed : {" night ", " night.qortheme "})
        EXPECT_NE((" " + themes + " ").find(listed), std::string::npos) << themes;
    EXPECT_EQ(themes.find("notes"), std::string::npos) << themes;
    EXPECT_EQ(themes.find("folder"), std::string::npos) << themes;
    jcolor_syntaxcolorset_getenumstring(&text);
    ASSERT_NE(text, nullptr);
    // A search with rfind from position 0 tests the start of the string: "Theme Default" must come
    // first, in quotes because it holds a space.
    EXPECT_EQ(std::string(text).rfind("\"Theme Default\" ", 0), 0u) << text;
    EXPECT_NE(std::string(text).find("ink"), std::string::npos) << text;
    sysmem_freeptr(text);
    // Collecting also makes the theme named "default" current and queues one redraw, which stays
    // pending until the refresh runs.
    EXPECT_EQ(jcolor_getcurrenttheme(), gensym("default"));
    EXPECT_EQ(jcolor_refreshpending(), 1);
    jcolor_refreshall();
    EXPECT_EQ(jcolor_refreshpending(), 0);

    object *qor = receiver();
    ASSERT_NE(qor, nullptr);
    for (const char *name : {"colortheme", "syntaxcolorset", "followtarvtheme"}) {
        object *attr = object_attr_get(qor, gensym(name));
        ASSERT_NE(attr, nullptr) << name;
        EXPECT_EQ(object_attr_getsym(attr, gensym("category")), gensym("\"Color and Theme\"")) << name;
    }
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_attr_attr_getvalueof(qor, gensym("followtarvtheme"), gensym("enumvals"), &ac, &av), 0);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(atom_getsym(av + 2), gensym("Persist"));
    sysmem_freeptr(av);
    // With no syntax set chosen, the attribute reads as "Theme Default" and not as an empty name.
    EXPECT_EQ(object_attr_getsym(qor, gensym("syntaxcolorset")), gensym("Theme Default"));
}

TEST_F(ThemeFiles, ChoosingThemeDefaultReloadsOnlyTheThemesStyleDefaultsAndRedrawsOnce) {
    object *qor = receiver();
    ASSERT_NE(qor, nullptr);
    // The preference attributes exist once the themes have been initialised. Run on its own, this
    // test has no earlier one that did so.
    if (!object_attr_get(qor, gensym("syntaxcolorset"))) jcolor_initthemes(0);
    symbol *theme = jcolor_getcurrenttheme();
    ASSERT_NE(theme, nullptr);
    symbol *filename = nullptr;
    // The result is the theme's place in the list, so 0 is a valid answer and a negative one means
    // it is not listed.
    ASSERT_GE(jcolor_getnamedtheme(theme, &filename), 0) << "the current theme is listed";

    object_attr_setsym(qor, gensym("syntaxcolorset"), gensym("ink"));
    EXPECT_EQ(jcolor_getcurrentsyntaxcolorset(), gensym("ink"));
    EXPECT_EQ(jcolor_refreshpending(), 0);
    // Saved while a set is chosen, the theme names it.
    ASSERT_EQ(jcolor_savetheme("named.qortheme", folder_, 6), 0);
    t_dictionary *d = nullptr;
    ASSERT_EQ(dictionary_read("named.qortheme", folder_, &d), 0);
    symbol *named = nullptr;
    EXPECT_EQ(dictionary_getsym(d, gensym("defaultsyntaxcolorset"), &named), 0);
    EXPECT_EQ(named, gensym("ink"));
    object_free(d);

    set_colour("tf_colour", 0.3, 0.3, 0.3);
    // Taken while "ink" is chosen, to show that going back to "Theme Default" really replaces the
    // style default.
    const std::vector<double> before = style_default("bgcolor");
    object_attr_setsym(qor, gensym("syntaxcolorset"), gensym("Theme Default"));
    // "Theme Default" is stored as no set at all, which is why a save made now would name none.
    EXPECT_EQ(jcolor_getcurrentsyntaxcolorset(), nullptr);
    // The theme's style defaults came back; colours it does not name stayed.
    EXPECT_NE(style_default("bgcolor"), before);
    expect_near(colour_of("tf_colour"), {0.3, 0.3, 0.3, 1.0});
    EXPECT_EQ(jcolor_refreshpending(), 1);
    // Asked again before the redraw ran: still the one redraw.
    object_attr_setsym(qor, gensym("syntaxcolorset"), gensym("Theme Default"));
    EXPECT_EQ(jcolor_refreshpending(), 1);
    jcolor_refreshall();
    EXPECT_EQ(jcolor_refreshpending(), 0);
}

TEST_F(ThemeFiles, AFullLoadNamingNoSyntaxSetKeepsItsOwnStyleDefaults) {
    object *qor = receiver();
    ASSERT_NE(qor, nullptr);
    if (!object_attr_get(qor, gensym("syntaxcolorset"))) jcolor_initthemes(0);
    // Choosing "Theme Default" on the way in queues a redraw; that must not
    // keep this file's style defaults out.
    write("own.qortheme", R"({"colors": [], "styledefaults": {"bgcolor": [0.15, 0.25, 0.35, 1.0]}})");
    // The file names no syntax set, so the load chooses "Theme Default", which by itself brings
    // back the current theme's style defaults. The file's own "bgcolor" must be what remains at
    // the end.
    ASSERT_EQ(jcolor_loadtheme("own.qortheme", folder_, 2), 0);
    expect_near(style_default("bgcolor"), {0.15, 0.25, 0.35, 1.0});
}

// Runs the stored "theme" inputs through the fuzz check as an ordinary test.
TEST(ThemeFuzzCorpus, EveryInputHolds) { replay_corpus("theme", qor::fuzz::theme_check); }

// --- The shipped interface colour file ----------------------------------------------------------

// The theme colour names the program's code asks for, by the ways it asks.
std::set<std::string> colour_names_in_code(const fs::path &root) {
    // Finds a literal name passed straight through gensym. The match is not anchored, so
    // "getcolor" also catches jcolor_getcolor: jcolor_getcolor(gensym("clue_text"), ...) gives
    // clue_text.
    static const std::regex call(R"re((?:getcolor|jcolor_lookup|jcolor_getjucecolors?)\(gensym\("(\w+)"\))re");
    // Rows of a table pairing a syntax style name with a theme colour; the second string is the
    // one kept.
    static const std::regex syntax_row(R"re(\{"syntax_\w+", "(\w+)"\})re");
    static const std::regex literal(R"re("(\w+)")re");
    std::set<std::string> names;
    for (const char *layer : {"kernel", "formats", "files", "patcher", "objects", "app", "desktop", "graphics",
                              "editor", "content", "platform"}) {
        if (!fs::is_directory(root / layer)) continue;
        for (const auto &e : fs::recursive_directory_iterator(root / layer)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string text = read_file(e.path().string());
            // Neither pattern spans a line, so only the lines that hold their
            // fixed part are matched (the whole text takes seconds).
            for (std::size_t at = 0; at < text.size();) {
                std::size_t end = text.find('\n', at);
                // The last line may have no newline; it then ends with the text, and the step to
                // end + 1 stops the loop.
                if (end == std::string::npos) end = text.size();
                const auto first = text.begin() + static_cast<std::ptrdiff_t>(at);
                const auto last = text.begin() + static_cast<std::ptrdiff_t>(end);
                // The view lets the fixed part be searched for without copying the line, while the
                // regex iterators need iterators of the string itself. Both cover the same range.
                const std::string_view line(text.data() + at, end - at);
                if (line.find("(gensym(\"") != std::string_view::npos)
                    for (std::sregex_iterator m(first, last, call), stop; m != stop; ++m) names.insert((*m)[1]);
                if (line.find("{\"syntax_") != std::string_view::npos)
                    for (std::sregex_iterator m(first, last, syntax_row), stop; m != stop; ++m) names.insert((*m)[1]);
                at = end + 1;
            }
            // theme_colour(...) and the lists' themecolour(...): every literal
            // inside the call (a choice of two names, say).
            for (const std::string call_head : {"theme_colour(", "themecolour("})
                for (std::size_t at = text.find(call_head); at != std::string::npos;
                     at = text.find(call_head, at + 1)) {
                    // Just past the opening bracket, which is why the depth below starts at 1.
                    const std::size_t open = at + call_head.size();
                    std::size_t end = open;
                    // Follows nested brackets to the one that closes the call, across lines if
                    // need be. For theme_colour(f(x) ? "a" : "b") the depth goes 1, 2, 1, 0, and
                    // both "a" and "b" are collected. An unclosed call stops at the end of the
                    // text.
                    for (int depth = 1; end < text.size() && depth > 0; ++end)
                        depth += text[end] == '(' ? 1 : text[end] == ')' ? -1 : 0;
                    const std::string inside = text.substr(open, end - open);
                    for (std::sregex_iterator m(inside.begin(), inside.end(), literal), stop; m != stop; ++m)
                        names.insert((*m)[1]);
                }
        }
    }
    return names;
}

// Compares three sets of names: those the code asks for must be in the shipped file, and those in
// the file must be known to the running program. A colour newly named in the code therefore needs
// an entry in qorcolors.json.
TEST(InterfaceColours, TheShippedFileHoldsEveryColourTheCodeNames) {
    const fs::path root = fs::path(QOR_TEST_SOURCE_DIR).parent_path();
    const std::set<std::string> wanted = colour_names_in_code(root);
    // The look-and-feel, menus, toolbars, the console and the clue window at least.
    for (const char *sure : {"menu_background", "toolbar_enabled_on", "qorwindow_posttext", "clue_text",
                             "jed_js_string", "patcherbrowser_results_lightrowbg"})
        EXPECT_TRUE(wanted.count(sure)) << sure << " was not found in the code: the scan is broken";
    t_dictionary *d = dictionary_fromjson(read_file((root / "resources/interfaces/qorcolors.json").string()).c_str());
    ASSERT_NE(d, nullptr);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("colors"), &ac, &av), 0);
    std::set<std::string> shipped;
    for (long i = 0; i < ac; ++i) {
        auto *entry = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
        ASSERT_NE(entry, nullptr);
        symbol *id = nullptr;
        ASSERT_EQ(dictionary_getsym(entry, gensym("id"), &id), 0);
        long n = 0;
        atom *on = nullptr;
        ASSERT_EQ(dictionary_getatoms(entry, gensym("oncolor"), &n, &on), 0) << id->name;
        EXPECT_EQ(n, 4) << id->name;
        // A JSON number without a decimal point is read as an integer atom, so a component written
        // as 1 fails here although its value is right.
        for (long k = 0; k < n; ++k) EXPECT_EQ(atom_gettype(on + k), ATOM_FLOAT) << id->name << " (write 1.0, not 1)";
        shipped.insert(id->name);
    }
    object_free(d);
    for (const std::string &name : wanted) EXPECT_TRUE(shipped.count(name)) << name << " is missing from qorcolors.json";
    // The program read it at start-up.
    for (const std::string &name : shipped) EXPECT_NE(jcolor_lookup(gensym(name.c_str())), nullptr) << name;
}

}  // namespace
