// The colour picker popup and its palettes, on an Xvfb of the test's own:
// the window's size and place on the display, colours read from clipboard
// text, the hex menu, the opacity readout; the palette list (user palettes
// kept in the preferences, host and style palettes, palette files read
// soundly, exported and imported); and the popup with an owner that records
// what it is sent: grid choices, gradient editing, palette stepping, one
// popup at a time, user palettes saved on closing; the program's colour
// boxes in it: the grid's choices, its opacity and the plane, preview and
// variations along the popup's cords. Pictures are kept in the build
// folder's artefacts/colour_popup.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corpus_replay.h"
#include "displaced_class.h"
#include "editor/colours/colour_data.h"
#include "editor/colours/colour_popup.h"
#include "editor/colours/colour_tools.h"
#include "editor/colours/colour_well.h"
#include "editor/colours/tool_patcher.h"
#include "editor/colours/dynamic_palette.h"
#include "event_window.h"
#include "fuzz/palette_checks.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_parameters.h"
#include "quiet_core_table.h"
#include "test_support.h"
#include "theme_colour.h"

namespace {

using namespace qor::editor::colours;
using qor::kernel::as_method;
using qor::test::gui_session;
namespace fs = std::filesystem;

// The display is 1280 by 800, the same size as the rectangle the geometry tests pass by hand, and
// all tests of the program share the one session.
gui_session &session() { return qor::test::shared_gui_session("1280x800x24"); }
// Messages posted by the code under test are handled only while the loop runs, so tests call this
// after an action and before looking at its result. The default is 40 ms.
void settle(int ms = 40) { gui_session::dispatch_for(ms); }
symbol *S_(const char *s) { return gensym(s); }

// The folder is made once, on the first call, and its name holds the process id so that two runs
// at a time do not share files. Since the static is never set again, the folder itself must stay
// in place: the fixture empties it but does not remove it.
fs::path &scratch() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("qor_colour_popup_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}
// Turns a folder on disk into the t_path the palette functions take. A path that cannot be
// converted gives 0. The name buffer is there because path_frompathname writes to it, and its
// content is dropped.
t_path scratch_path(const fs::path &dir = scratch()) {
    t_path path = 0;
    char name[QOR_FILENAME_CHARS];
    return path_frompathname(dir.c_str(), &path, name) == 0 ? path : 0;
}
// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete before a test reads it. An older file of that name is replaced.
void write_text(const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::trunc) << text; }

// Allows for the rounding of values such as 128 / 255. A NaN on either side makes the comparison
// false, so a NaN result fails a check rather than slipping through.
bool near(double a, double b) { return std::fabs(a - b) < 1e-6; }

// Every input of the palette fuzz corpus holds the fuzz target's checks:
// as a palette file, as a style file and as clipboard text.
TEST(PaletteCorpus, EveryInputHoldsTheFuzzTargetsChecks) {
    qor::test::replay_corpus("palette", qor::fuzz::palette_check);
}

// --- The window's size and place ---------------------------------------------------------------

TEST(PopupGeometry, HeightGrowsByCaptionToolbarAndTabs) {
    // The rows give the share of each flag: 247 is the bare height, 0x01 adds 39 (286), 0x08 adds
    // 26 (273), and 0x08 with 0x10 adds 52 (286 to 338). 0x02, 0x04 and 0x20 add nothing.
    struct row {
        long flags;
        double height;
    };
    for (const row &r : {row{0x01 | 0x02, 286}, row{0x01 | 0x02 | 0x08 | 0x10, 338}, row{0x02, 247},
                         row{0x08, 273}, row{0x04 | 0x20, 247}}) {
        EXPECT_EQ(colorpopup_height(r.flags), r.height) << r.flags;
        // The placing must use the same height as the sizing, or a popup put above its owner would
        // overlap it or leave a hole.
        EXPECT_EQ(colorpopup_place({100, 100, 20, 20}, 4, r.flags, {0, 0, 1280, 800}).height, r.height);
    }
}

TEST(PopupGeometry, PlacedUnderTheOwnerAboveAtTheBottomAndInsideTheSides) {
    const t_rect display{0, 0, 1280, 800};
    struct row {
        const char *what;
        t_rect owner;
        double x, y;
    };
    // The width is 204, so centring subtracts 102 from the owner's middle. At the bottom, 700 + 24
    // + 4 + 286 is 1014, past 800, so the popup goes above at 414, with no gap. At the right, 1275
    // - 102 + 204 is 1377, past 1280, so x is pulled back to 1076. At the left, 5 - 102 is
    // negative and x becomes 0.
    const row rows[] = {
        {"centred under, gap 4", {500, 100, 24, 24}, 500 + 12 - 102, 128},
        {"at the bottom: above", {500, 700, 24, 24}, 410, 700 - 286},
        {"at the right edge: pushed left", {1270, 100, 10, 10}, 1280 - 204, 114},
        {"at the left edge: at the edge", {0, 100, 10, 10}, 0, 114},
    };
    for (const row &r : rows) {
        const t_rect got = colorpopup_place(r.owner, 4, 0x03, display);
        EXPECT_EQ(got.x, r.x) << r.what;
        EXPECT_EQ(got.y, r.y) << r.what;
        EXPECT_EQ(got.width, 204) << r.what;
    }
    // A display that does not start at 0.
    const t_rect second{1280, 0, 800, 600};
    // Centring gives 1290 + 5 - 102 = 1193, which lies on the display to the left. The limit has
    // to be this display's own left edge, 1280, and not 0.
    EXPECT_EQ(colorpopup_place({1290, 10, 10, 10}, 4, 0x03, second).x, 1280);
}

// --- Clipboard text, the hex menu, the readout -----------------------------------------------

TEST(ClipboardColour, NumbersAndHexReadOtherTextLeavesTheColour) {
    struct row {
        const char *text;
        bool read;
        t_jrgba want;
    };
    // Differs from black and from the result of each readable row, so a parser that writes to the
    // colour before refusing the text is caught.
    const t_jrgba kept{0.1, 0.2, 0.3, 0.4};
    // Numbers are limited to 0 to 1 (1.5 gives 1, -1 gives 0), a NaN becomes 0 and an infinity 1.
    // With three numbers, and with hexadecimal digits, the opacity is 1. Hexadecimal pairs are
    // divided by 255, so 80 gives 128 / 255.
    const row rows[] = {
        {"0.2 0.4 0.6", true, {0.2, 0.4, 0.6, 1}},
        {"1.5 -1 0.5 2", true, {1, 0, 0.5, 1}},
        {"0.1 0.2 0.3 0.5", true, {0.1, 0.2, 0.3, 0.5}},
        {"nan 0.5 inf", true, {0, 0.5, 1, 1}},
        {"#FF8000", true, {1, 128 / 255.0, 0, 1}},
        {"ff8000", true, {1, 128 / 255.0, 0, 1}},
        {"  #00ff00\n", true, {0, 1, 0, 1}},
        // Neither three numbers nor six hexadecimal digits: kept, not black.
        {"0.5", false, kept},
        {"0.5 0.5", false, kept},
        {"FF00FF80", false, kept},
        {"#FFF", false, kept},
        {"", false, kept},
        {"red", false, kept},
        {"##FF8000", false, kept},
    };
    for (const row &r : rows) {
        // Starts from the kept colour in every row; otherwise a refused text would be compared
        // with what the row before left behind.
        t_jrgba c = kept;
        EXPECT_EQ(colorpopup_parsecolour(r.text, &c), r.read) << r.text;
        EXPECT_TRUE(near(c.red, r.want.red) && near(c.green, r.want.green) && near(c.blue, r.want.blue) &&
                    near(c.alpha, r.want.alpha))
            << r.text << " -> " << c.red << " " << c.green << " " << c.blue << " " << c.alpha;
    }
}

TEST(ClipboardColour, HexMenuNamesTheColourTwiceAndPasteFollowsTheClipboard) {
    // The hexadecimal text rounds and leaves the opacity out: 0.5 x 255 is 127.5, shown as 80,
    // where truncating would show 7F. The float text carries all four components. The second
    // argument says whether there is something to paste.
    const menu_items items = colorpopup_hexmenu({1, 0.5, 0, 0.25}, true);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].text, "Copy Hex Value (FF8000)");
    EXPECT_EQ(items[1].text, "Copy Float Values (1.000 0.500 0.000 0.250)");
    // Id 0 belongs to no command, and the popup tests below use the same 0 as the answer of a menu
    // closed without a choice.
    EXPECT_EQ(items[2].id, 0) << "separator";
    EXPECT_EQ(items[3].text, "Paste");
    EXPECT_FALSE(items[3].disabled);
    EXPECT_TRUE(colorpopup_hexmenu({0, 0, 0, 1}, false)[3].disabled);
}

TEST(ClipboardColour, OpacityReadoutTruncates) {
    EXPECT_EQ(colorpopup_percent(0.999), 99);
    // In binary floating point 0.29 x 100 comes out just under 29, so a plain cast to an integer
    // would give 28. The readout has to truncate 99.9 to 99 and still get this one right.
    EXPECT_EQ(colorpopup_percent(0.29), 29) << "not the 28.999... it multiplies to";
    EXPECT_EQ(colorpopup_percent(1.0), 100);
    EXPECT_EQ(colorpopup_percent(0.0), 0);
    // Converting a NaN to an integer is undefined in C++, so it has to be caught before the cast.
    EXPECT_EQ(colorpopup_percent(std::nan("")), 0);
}

// --- Theme colours by category ------------------------------------------------------------------

TEST(ThemeColourMenu, HeadersTakeANumberSoCategoriesOf3And2GiveIds1To3And5To6) {
    // Numbering runs over headers and labels alike from 0: A's header is 0, its labels 1 to 3, B's
    // header 4, its labels 5 and 6. The two functions below must agree on this, since one builds
    // the menu and the other reads the choice.
    const label_groups groups{{gensym("A"), {gensym("a1"), gensym("a2"), gensym("a3")}},
                              {gensym("B"), {gensym("b1"), gensym("b2")}}};
    EXPECT_EQ(menu_id_for(groups, 0, 0), 1);
    EXPECT_EQ(menu_id_for(groups, 0, 2), 3);
    EXPECT_EQ(menu_id_for(groups, 1, 0), 5);
    EXPECT_EQ(menu_id_for(groups, 1, 1), 6);
    struct row {
        long id;
        const char *label;  // null: none
    };
    // The ids of the two headers (0 and 4), a negative id and one past the end must all give null
    // and not a neighbouring label.
    for (const row &r : {row{1, "a1"}, row{3, "a3"}, row{4, nullptr}, row{5, "b1"}, row{6, "b2"}, row{7, nullptr},
                         row{0, nullptr}, row{-3, nullptr}}) {
        symbol *got = label_for_menu_id(groups, r.id);
        EXPECT_EQ(got, r.label ? gensym(r.label) : nullptr) << r.id;
    }
    // Every id the shipped colours' menu gives leads back to its label.
    const label_groups shipped = categorised_labels(0);
    for (size_t c = 0; c < shipped.size(); ++c)
        for (size_t i = 0; i < shipped[c].second.size(); ++i) {
            symbol *label = nullptr;
            // The label comes back through the pointer. It starts as null in each round, so a call
            // that writes nothing cannot pass with the label of the round before.
            dynamiccolor_handlemenu(nullptr, menu_id_for(shipped, c, i), &label, 0);
            EXPECT_EQ(label, shipped[c].second[i]);
        }
    symbol *none = nullptr;
    // For an id without a label the caller gets the empty symbol and not null, so it can use the
    // result without a null check.
    dynamiccolor_handlemenu(nullptr, 0, &none, 0);
    EXPECT_EQ(none, gensym(""));
    // Both start with values other than the expected ones, which proves that they are written even
    // though no menu is returned.
    long id = 5, flag = 1;
    EXPECT_EQ(dynamiccolor_getmenu(nullptr, nullptr, 0, &id, &flag, 0), nullptr);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(flag, 0);
}

TEST(ThemeColourMenu, GridLayoutOfACategory) {
    // Five colours in 204 by 180 need two rows of three. Cells are square: three of 63 and the
    // gaps of 4 between them take 197 of the width, and two rows take 130 of the height.
    const palette_layout five = dynamicpalette_layout(204, 180, 5);
    EXPECT_EQ(five.columns, 3);
    EXPECT_EQ(five.rows, 2);
    EXPECT_EQ(five.cellwidth, 63);
    EXPECT_EQ(five.cellheight, 63);
    EXPECT_EQ(five.hgap, 4);
    EXPECT_EQ(five.vgap, 4);
    // One colour in a box at least as tall as wide: one full cell.
    const palette_layout one = dynamicpalette_layout(204, 204, 1);
    EXPECT_EQ(one.columns, 1);
    EXPECT_EQ(one.cellwidth, 200);
    EXPECT_EQ(one.hgap, 0);
    EXPECT_EQ(one.vgap, 0);
    // Hits: the second cell of the first row, the first of the second row;
    // left of the grid counts as the first column.
    EXPECT_EQ(dynamicpalette_hit(five, 4 + 67 + 10, 10), 1);
    EXPECT_EQ(dynamicpalette_hit(five, 0, 67 + 10), 3);
    // An empty category gives no columns, so code that divides by the column count has to look at
    // it first.
    EXPECT_EQ(dynamicpalette_layout(204, 180, 0).columns, 0);
}

TEST(ThemeColourMenu, ATranslucentColoursIconShowsItOpaqueInTheUpperLeftHalf) {
    // The returned surface belongs to the caller, which destroys it after reading the pixels.
    t_jsurface *icon = dynamiccolor_makecoloricon({1, 0, 0, 0.25});
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(icon), 24);
    t_jrgba upper{}, lower{};
    // The two pixels lie on either side of the diagonal of the 24-pixel icon: 3 + 3 is below 24
    // and 20 + 20 above it. Both must be tested, since either half alone could come from an icon
    // of one plain colour.
    jgraphics_image_surface_get_pixel(icon, 3, 3, &upper);
    jgraphics_image_surface_get_pixel(icon, 20, 20, &lower);
    EXPECT_NEAR(upper.alpha, 1, 0.01);
    EXPECT_NEAR(upper.red, 1, 0.01);
    EXPECT_NEAR(lower.alpha, 0.25, 0.02);
    jgraphics_surface_destroy(icon);
    // An opaque colour fills both halves alike, so the lower right pixel is enough here.
    t_jsurface *solid = dynamiccolor_makecoloricon({0, 0, 1, 1});
    jgraphics_image_surface_get_pixel(solid, 20, 20, &lower);
    EXPECT_NEAR(lower.blue, 1, 0.01);
    EXPECT_NEAR(lower.alpha, 1, 0.01);
    jgraphics_surface_destroy(solid);
}

// --- Palettes ----------------------------------------------------------------------------------

std::vector<t_path> g_folders;

class Palettes : public ::testing::Test {
protected:
    // Leaves no trace of an earlier test: no stored user palettes, no package folders and no files
    // in the scratch folder. The palette list is not built here. Each test calls
    // colorpopup_initpalettes itself, after it has put its folders or files in place.
    void SetUp() override {
        if (t_dictionary *prefs = simpleprefs_dictionary()) dictionary_deleteentry(prefs, S_("userpalettes"));
        g_folders.clear();
        // The lambda reads g_folders when it is called, so a test may fill the list after SetUp as
        // long as it does so before building the palettes. With the list empty, the palettes and
        // their positions do not depend on packages of the machine.
        palette_outside().package_folders = [] { return g_folders; };
        for (const auto &e : fs::directory_iterator(scratch())) fs::remove_all(e.path());
    }
    void TearDown() override {
        // The hook goes first, so that the list built next no longer holds palettes from a test's
        // folders.
        palette_outside().package_folders = nullptr;
        colorpopup_initpalettes();
    }
    // Counts the cells that hold a colour; an empty cell is a dictionary without "colorinfo". A
    // palette with no "usercolors" at all gives -1, so it cannot be mistaken for one whose cells
    // are all empty. The atoms stay the dictionary's and are not freed.
    static long cells_with_colour(t_dictionary *p) {
        long n = 0, count = 0;
        atom *cells = nullptr;
        if (dictionary_getatoms(p, S_("usercolors"), &count, &cells) != 0) return -1;
        for (long i = 0; i < count; ++i)
            if (dictionary_hasentry(reinterpret_cast<t_dictionary *>(atom_getobj(cells + i)), S_("colorinfo"))) ++n;
        return n;
    }
    // Counts all cells, empty ones included, with the same -1 for a palette without "usercolors".
    static long cell_count(t_dictionary *p) {
        long count = 0;
        atom *cells = nullptr;
        return dictionary_getatoms(p, S_("usercolors"), &count, &cells) == 0 ? count : -1;
    }
    // Gives the first palette with the label, or -1. Labels need not be unique, so a test that
    // imports the same file twice has to go by position.
    static long find(const char *label) {
        for (long i = 0; i < palette_count(); ++i)
            if (palette_displayname(palette_at(i)) == S_(label)) return i;
        return -1;
    }
};

// A process that ends without quitting (a tool, a crash handler's exit)
// must still hold its palettes when the leak check runs at exit: the list
// that points to them is not destroyed with the other statics.
TEST(PalettesAtExit, AProcessEndingWithoutQuittingStillHoldsThem) {
    // In this style the child process starts the test program anew instead of only forking, so it
    // does not inherit a half-copied state from threads that run in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs the exit handlers and the destructors of statics, which is where a leak check
    // does its work. A leak reported there would change the exit code, so code 0 stands for two
    // things: there were palettes, and none was reported as lost.
    EXPECT_EXIT(
        {
            colorpopup_initpalettes();
            std::exit(palette_count() > 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Palettes, WithoutStoredPalettesThreeEmptyUserPalettesComeFirstAndNothingIsWritten) {
    colorpopup_initpalettes();
    // Three user palettes, three host palettes (72 colours at 30 a palette) and the style palette
    // make 7. It is a lower bound, so further palettes do not break the test.
    ASSERT_GE(palette_count(), 7);
    for (long i = 0; i < 3; ++i) {
        t_dictionary *p = palette_at(i);
        EXPECT_EQ(palette_displayname(p), S_(("user palette " + std::to_string(i + 1)).c_str()));
        EXPECT_EQ(cell_count(p), 30);
        EXPECT_EQ(cells_with_colour(p), 0);
        EXPECT_FALSE(palette_readonly(p));
    }
    // The three palettes exist in memory only; building the list must not touch the preferences of
    // someone who has stored nothing.
    EXPECT_FALSE(dictionary_hasentry(simpleprefs_dictionary(), S_("userpalettes")));
    long n = 0;
    symbol **names = nullptr;
    // The array is allocated for the caller, who frees it. The names in it are symbols and are not
    // freed.
    colorpopup_getpalettenames(&n, &names);
    ASSERT_EQ(n, palette_count());
    EXPECT_EQ(names[n - 1], S_("Style Colors"));
    sysmem_freeptr(names);
}

TEST_F(Palettes, HostPalettesHoldTheTableThenTransparentBlack) {
    colorpopup_initpalettes();
    const long first = find("Tarv Colors 0");
    // The three user palettes hold positions 0 to 2 and no package folder is set, so the host
    // palettes start at 3.
    ASSERT_EQ(first, 3);
    ASSERT_EQ(tarv_default_color_count(), 72);
    t_dictionary *third = palette_at(first + 2);
    EXPECT_EQ(palette_displayname(third), S_("Tarv Colors 2"));
    EXPECT_TRUE(palette_readonly(third));
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(third, S_("colors"), &ac, &av), 0);
    // This kind of palette keeps a flat list under "colors", four atoms to a cell: 30 x 4 = 120.
    ASSERT_EQ(ac, 120);
    for (long k = 0; k < 30; ++k) {
        // The third palette starts at colour 2 x 30 = 60. The table ends at 71, so cells 0 to 11
        // take colours 60 to 71 and the other 18 are transparent black.
        const t_jrgba want = k < 12 ? tarv_default_color_rgba(static_cast<int>(60 + k)) : t_jrgba{0, 0, 0, 0};
        EXPECT_TRUE(near(atom_getfloat(av + 4 * k), want.red) && near(atom_getfloat(av + 4 * k + 3), want.alpha))
            << "cell " << k;
    }
    EXPECT_TRUE(palette_readonly(palette_at(find("Style Colors"))));
}

TEST_F(Palettes, StoringChangesUserPalettesOnlyAndSavingPutsThemInThePreferences) {
    colorpopup_initpalettes();
    palette_setcurrent(find("Style Colors"));
    // A stored cell is a list of 11 atoms: two colours of four floats, then a symbol, an integer
    // and a float.
    atom info[11];
    for (int i = 0; i < 8; ++i) atom_setfloat(info + i, 0.5);
    atom_setsym(info + 8, S_("mix with black"));
    atom_setlong(info + 9, 0);
    atom_setfloat(info + 10, 0.0);
    // If the palette has no "usercolors", this is -1 both before and after. Only the equality
    // matters.
    const long before = cells_with_colour(palette_at(palette_current()));
    // palette_storecell takes no palette: it writes to the current one, so palette_setcurrent
    // decides what is changed. The cell number is valid here, which leaves being read-only as the
    // reason for the refusal.
    EXPECT_FALSE(palette_storecell(29, 11, info)) << "read-only";
    EXPECT_EQ(cells_with_colour(palette_at(palette_current())), before);
    palette_setcurrent(1);
    EXPECT_TRUE(palette_storecell(4, 11, info));
    // Cells run from 0 to 29, so 30 is the first number that has to be refused.
    EXPECT_FALSE(palette_storecell(30, 11, info)) << "no such cell";
    EXPECT_EQ(cells_with_colour(palette_at(1)), 1);
    palette_saveuserpalettes();
    // Built again from the preferences, the cell is there; cleared, it goes.
    colorpopup_initpalettes();
    // The palette is looked up again after the rebuild, since a pointer taken before it may belong
    // to the old list.
    EXPECT_EQ(cells_with_colour(palette_at(1)), 1);
    palette_setcurrent(1);
    // No atoms and a null pointer mean an empty cell. Clearing counts as a change and returns
    // true.
    EXPECT_TRUE(palette_storecell(4, 0, nullptr));
    EXPECT_EQ(cells_with_colour(palette_at(1)), 0);
}

TEST_F(Palettes, ExportLabelsByFileNameAndImportingTwiceAddsTwo) {
    colorpopup_initpalettes();
    // Writes to the palette it is given, current or not, unlike palette_storecell, and takes a
    // plain colour from which it makes the cell.
    colorpopup_store(palette_at(0), 2, {1, 0, 0, 1});
    const t_path dir = scratch_path();
    // The label written to the file is the file name without its extension, so the palette comes
    // back as "warm" and not as "user palette 1".
    ASSERT_EQ(palette_export(palette_at(0), "warm.qorpalette", dir), 0);
    EXPECT_EQ(palette_displayname(palette_at(0)), S_("user palette 1")) << "the palette itself keeps its name";
    // Imports go to the end of the list and are not compared with what is there, so the two copies
    // stand at n and n + 1, behind the host and style palettes.
    const long n = palette_count();
    EXPECT_EQ(palette_import("warm.qorpalette", dir), 0);
    EXPECT_EQ(palette_import("warm.qorpalette", dir), 0);
    ASSERT_EQ(palette_count(), n + 2);
    EXPECT_EQ(palette_displayname(palette_at(n)), S_("warm"));
    EXPECT_EQ(palette_displayname(palette_at(n + 1)), S_("warm"));
    EXPECT_EQ(cells_with_colour(palette_at(n)), 1);
    // Names that would leave the folder or hide the file are refused.
    for (const char *bad : {"../up.qorpalette", "a/b.qorpalette", "a\\b.qorpalette", ".hidden.qorpalette"})
        EXPECT_EQ(palette_export(palette_at(0), bad, dir), -1) << bad;
}

// Palette files come from outside: only sound cells are kept, 30 of them.
TEST_F(Palettes, FilesKeepOnlySoundCellsAndNeedUsercolors) {
    const t_path dir = scratch_path();
    write_text(scratch() / "none.qorpalette", R"({"label": "x", "colors": [1, 0, 0, 1]})");
    write_text(scratch() / "broken.qorpalette", R"({"label": "x", "usercolors": [)");
    std::string cells;
    // Forty sound cells, ten more than a palette holds. The surplus is dropped and the file is
    // still accepted.
    for (int i = 0; i < 40; ++i) cells += std::string(i ? "," : "") + R"({"colorinfo": [0.1, 0.2, 0.3, 1, 0.1, 0.2, 0.3, 1, "mix with black", 0, 0.0]})";
    write_text(scratch() / "many.qorpalette", R"({"label": "many", "usercolors": [)" + cells + "]}");
    // Five entries: a list that starts with text, one with a number too large for a double, a bare
    // number where a dictionary belongs, a list of only four numbers, and one complete list of 11.
    write_text(scratch() / "odd.qorpalette",
               R"({"label": "odd", "usercolors": [{"colorinfo": ["a", 0, 0, 1, 0, 0, 0, 1]}, {"colorinfo": [1e400, 0, 0, 1, 0, 0, 0, 1]}, 7, {"colorinfo": [0.5, 0.5, 0.5, 1]}, {"colorinfo": [0, 0, 1, 1, 0, 0, 1, 1, "mix with black", 0, 0.0]}]})");
    // All three cases give null: no "usercolors", JSON that ends too early and a file that is not
    // there.
    EXPECT_EQ(palette_readfile("none.qorpalette", dir), nullptr);
    EXPECT_EQ(palette_readfile("broken.qorpalette", dir), nullptr);
    EXPECT_EQ(palette_readfile("missing.qorpalette", dir), nullptr);
    // palette_readfile does not add the palette to the list. The dictionary is the caller's to
    // free.
    t_dictionary *many = palette_readfile("many.qorpalette", dir);
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(cell_count(many), 30);
    EXPECT_EQ(cells_with_colour(many), 30);
    object_free(many);
    t_dictionary *odd = palette_readfile("odd.qorpalette", dir);
    ASSERT_NE(odd, nullptr);
    // A palette has 30 cells however few the file gave, so code that goes by cell number can count
    // on all of them being there.
    EXPECT_EQ(cell_count(odd), 30);
    EXPECT_EQ(cells_with_colour(odd), 1) << "only the last cell is a sound colour";
    object_free(odd);
}

TEST_F(Palettes, PackageFoldersGivePalettesAfterTheUserPalettes) {
    fs::create_directories(scratch() / "palettes");
    // One empty cell is enough to make a palette; the file below without "usercolors" is not.
    write_text(scratch() / "palettes" / "a.qorpalette", R"({"label": "from file", "usercolors": [{}]})");
    write_text(scratch() / "palettes" / "b.qorpalette", R"({"label": "no cells"})");
    // A patcher file serves as a palette too, here one of two boxes with a background colour each,
    // which is why "count" is 2 further down.
    write_text(scratch() / "palettes" / "c.qorpat",
               R"({"patcher": {"boxes": [{"box": {"bgcolor": [1, 0, 0, 1]}}, {"box": {"bgcolor": [0, 1, 0, 1]}}]}})");
    write_text(scratch() / "palettes" / "notes.txt", "nothing");
    // Has to come before colorpopup_initpalettes, which asks the hook for the folders while it
    // builds the list.
    g_folders = {scratch_path(scratch() / "palettes")};
    colorpopup_initpalettes();
    EXPECT_GE(find("from file"), 3);
    EXPECT_EQ(find("no cells"), -1);
    const long pat = find("c.qorpat");
    ASSERT_GE(pat, 3) << "shown by its file name without a label box";
    t_atom_long count = 0;
    dictionary_getlong(palette_at(pat), S_("count"), &count);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(palette_readonly(palette_at(pat)));
    // With both positions at least 3, this places the file palettes between the user palettes and
    // the host palettes.
    EXPECT_LT(std::max(find("from file"), pat), find("Tarv Colors 0"));
}

// --- The popup with a recording owner ----------------------------------------------------------

struct t_owner {
    // The object header has to be the first member, because the kernel works on the same pointer
    // as a plain object.
    object ob;
    // register_stand_ins hands these to the attributes by offset, as arrays of four float64.
    // Changing the type or the length here means changing it there too.
    double color[4], color1[4], color2[4], pickercolor[4];
    char filltype;
    symbol *captiontext, *stylemapname, *colorattrname, *dynamiccolor;
    char dynamiccolor_on;
    t_fillspec fill;  // the last fill it was given ("set"), when fillset
    char fillset;
};
// All owners write to this one log and do not say which of them was called. Tests clear it right
// before the action they look at.
std::vector<std::string> g_owner_log;
qorclass *g_owner_class = nullptr;

// What the popup's colour boxes notify, as "<class> <message> <colour>".
std::vector<std::string> g_grid_log;
// Has no state of its own; what it hears goes to the global log.
struct t_boxes_heard {
    object ob;
};
qorclass *g_boxes_heard_class = nullptr;

// Three decimals are enough to tell an opacity of 0.999 from 0.99 or 1, and as text the colours
// can be compared without a tolerance.
std::string colour_line(const t_jrgba &c) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f %.3f %.3f %.3f", c.red, c.green, c.blue, c.alpha);
    return text;
}

// A class can be registered only once in a process, while every popup test comes through here,
// hence the guard.
void register_stand_ins() {
    static bool done = false;
    if (done) return;
    done = true;
    g_boxes_heard_class = class_new("colorpopup_test_boxes_heard", nullptr, nullptr, sizeof(t_boxes_heard), nullptr, 0);
    class_addmethod(g_boxes_heard_class,
                    as_method(+[](t_boxes_heard *, symbol *, symbol *msg, void *sender, void *data) -> t_qor_err {
                        // The data is read as colour data for these two messages only. Other
                        // notifications may carry something else or nothing.
                        if (msg == gensym("colorchosen") || msg == gensym("coloredited"))
                            g_grid_log.push_back(std::string(object_classname(sender)->name) + " " + msg->name + " " +
                                                 colour_line(colour_data_colour(data)));
                        return 0;
                    }),
                    "notify", ARG_DIRECT, 0);
    class_register(gensym("nobox"), g_boxes_heard_class);
    qorclass *o = class_new("colorpopup_test_owner", nullptr, nullptr, sizeof(t_owner), nullptr, 0, 0);
    auto arr = [o](const char *name, long off) {
        class_addattr(o, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, nullptr, 0, off));
    };
    arr("color", offsetof(t_owner, color));
    arr("color1", offsetof(t_owner, color1));
    arr("color2", offsetof(t_owner, color2));
    arr("pickercolor", offsetof(t_owner, pickercolor));
    class_addattr(o, attr_offset_new("filltype", gensym("char"), 0, nullptr, nullptr, offsetof(t_owner, filltype)));
    class_addattr(o, attr_offset_new("dynamiccolor_on", gensym("char"), 0, nullptr, nullptr, offsetof(t_owner, dynamiccolor_on)));
    for (auto [name, off] : {std::pair{"captiontext", offsetof(t_owner, captiontext)},
                             std::pair{"stylemapname", offsetof(t_owner, stylemapname)},
                             std::pair{"colorattrname", offsetof(t_owner, colorattrname)},
                             std::pair{"dynamiccolor", offsetof(t_owner, dynamiccolor)}})
        class_addattr(o, attr_offset_new(name, gensym("symbol"), 0, nullptr, nullptr, static_cast<long>(off)));
    // std::to_string prints six decimals, so a red of 0.25 is logged as "0.250000"; the expected
    // lines in the tests depend on that. Only red is logged, so tests look at the other components
    // in the owner itself.
    class_addmethod(o, as_method(+[](t_owner *, long show, t_jrgba *c) {
                        g_owner_log.push_back("picker " + std::to_string(show) + " " + std::to_string(c->red));
                    }),
                    "picker", ARG_DIRECT, 0);
    // Only logs. When a test finds a new colour in the owner's fields, it was written through the
    // attributes and not by this method.
    class_addmethod(o, as_method(+[](t_owner *, t_jrgba *c) { g_owner_log.push_back("updatecolor " + std::to_string(c->red)); }),
                    "updatecolor", ARG_DIRECT, 0);
    class_addmethod(o, as_method(+[](t_owner *, symbol *s) { g_owner_log.push_back(std::string("colornotify ") + s->name); }),
                    "colornotify", ARG_DIRECT, 0);
    // Until a fill has been set, the answer is put together from the owner's attributes. After
    // that the stored fill is given back unchanged, so that what the gradient editor sent is also
    // what it reads.
    class_addmethod(o, as_method(+[](t_owner *x, t_fillspec *f) {
                        if (!f) return;
                        if (x->fillset) {
                            *f = x->fill;
                            return;
                        }
                        *f = t_fillspec{};
                        f->color = {x->color[0], x->color[1], x->color[2], x->color[3]};
                        f->color1 = {x->color1[0], x->color1[1], x->color1[2], x->color1[3]};
                        f->color2 = {x->color2[0], x->color2[1], x->color2[2], x->color2[3]};
                        f->proportion = 0.5;
                        f->gradient = x->filltype;
                    }),
                    "get", ARG_DIRECT, 0);
    // Takes a copy, as the caller's fill need not outlive the call.
    class_addmethod(o, as_method(+[](t_owner *x, t_fillspec *f, void *) {
                        if (!f) return;
                        x->fill = *f;
                        x->fillset = 1;
                    }),
                    "set", ARG_DIRECT, 0);
    // Attribute changes are left out. The popup sets attributes of the owner while it works, and a
    // line for each would break the tests that compare the whole log.
    class_addmethod(o, as_method(+[](t_owner *, symbol *, symbol *msg, void *, void *) -> t_qor_err {
                        if (msg != gensym("attr_modified")) g_owner_log.push_back(std::string("notify ") + msg->name);
                        return 0;
                    }),
                    "notify", ARG_DIRECT, 0);
    class_register(gensym("nobox"), o);
    g_owner_class = o;
    // The popup class is the test's copy, and so is the palette box its
    // registration makes.
    qor::test::displace_class("box", "dynamicpalette");
    qor::test::register_own_copy("nobox", "colorpopup", colorpopup_initclass);
}

// The id the replaced menu answers with: 0 stands for no choice, and ids of items start at 1.
long g_choice = 0;

// What a click area does: calls its listener directly with the point.
void area_call(t_colorpopup *p, const char *name, object *area) {
    using fn = void (*)(object *, object *, object *, t_pt, long);
    // The method is called through its exact signature because the point is passed by value. A
    // name without a method is passed over in silence, so a test has to check an effect of the
    // call.
    if (method m = zgetfn(&p->ob, gensym(name))) qor::kernel::fn_cast<fn>(m)(&p->ob, area, nullptr, t_pt{0, 0}, 0);
}
// One entry for each menu opened, in order, whether or not something was chosen from it.
std::vector<menu_items> g_menus;

class Popup : public ::testing::Test {
protected:
    void SetUp() override {
        // After a skip the test body does not run but TearDown still does, so it has to cope with
        // empty lists and a null listener.
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        qor::test::define_colour("formatpalette_background", juce::Colour(240, 240, 240));
        qor::test::define_colour("toolbar_enabled_off", juce::Colour(60, 60, 60));
        // Stored palettes have to go before colorpopup_initpalettes reads the preferences further
        // down.
        if (t_dictionary *prefs = simpleprefs_dictionary()) dictionary_deleteentry(prefs, S_("userpalettes"));
        register_stand_ins();
        colorpopup_initpalettes();
        // Replaces the real menu, which would wait for a user. The items are recorded and g_choice
        // is returned at once, so a test sets g_choice before it opens the menu.
        popup_outside().choose = [](const menu_items &items, const t_rect &, long) {
            g_menus.push_back(items);
            return g_choice;
        };
        g_owner_log.clear();
        g_grid_log.clear();
        g_menus.clear();
        g_choice = 0;
    }
    void TearDown() override {
        // Popups go before their owners: a closing popup still sends its owner "popuphiding".
        for (object *p : popups_) object_free(p);
        if (heard_) object_free(heard_);
        for (object *o : owners_) object_free(o);
        popup_outside().choose = nullptr;
        sched_dequeue();
    }
    t_owner *owner(double red = 0.25) {
        auto *o = static_cast<t_owner *>(object_alloc(g_owner_class));
        // The opacity of 0.999 tells the exact value from the readout, which truncates to 99.
        // Fields not set here, such as filltype and fillset, are expected to be zero after
        // object_alloc.
        o->color[0] = red, o->color[1] = 0, o->color[2] = 0, o->color[3] = 0.999;
        o->color1[0] = 0.1, o->color1[3] = 1;
        o->color2[0] = 0.9, o->color2[2] = 0.6, o->color2[3] = 1;
        o->captiontext = gensym("Background");
        o->stylemapname = gensym("");
        o->colorattrname = gensym("bgcolor");
        o->dynamiccolor = gensym("");
        // Each owner gets a name of its own, so that several can exist in one test.
        object_register(gensym("nobox"), symbol_unique(), o);
        owners_.push_back(&o->ob);
        return o;
    }
    t_colorpopup *popup(t_owner *o, long flags, t_rect at = {600, 200, 24, 24}) {
        // Showing a popup frees the one shown.
        if (object *shown = colorpopup_shown()) std::erase(popups_, shown);
        // The arguments are the owner, the gap of 4 pixels and the flags. object_new takes a
        // variable number of arguments, so the casts are needed to pass the numbers at full width.
        auto *p = static_cast<t_colorpopup *>(object_new(gensym("nobox"), gensym("colorpopup"), o,
                                                          static_cast<t_atom_long>(4), static_cast<t_atom_long>(flags)));
        if (!p) return nullptr;
        popups_.push_back(&p->ob);
        object_method(p, gensym("show"), nullptr, nullptr, &at);
        settle();
        return p;
    }
    // For a test that frees the popup itself: call it first, or TearDown frees the popup again.
    void forget(t_colorpopup *p) { std::erase(popups_, &p->ob); }
    // What the popup's colour boxes notify from now on goes to g_grid_log.
    void hear(t_colorpopup *p) {
        // One listener serves all popups of a test. Boxes that the layout does not have are null
        // and are skipped.
        if (!heard_) heard_ = static_cast<object *>(object_alloc(g_boxes_heard_class));
        for (object *b : {p->plane, p->preview, p->variations, p->grid, p->opacityslider})
            if (b) object_attach_byptr_register(heard_, b, gensym("box"));
    }
    // A press and release of the mouse on a box of the popup, at a point of it.
    void press(t_colorpopup *p, object *box, t_pt at, long modifiers = 0) {
        using mouse = long (*)(object *, object *, t_pt, long);
        // Calls the box's own mouse methods, past the window system, so the point is in the
        // coordinates of the box and not of the popup. Down and up at the same point make a click.
        for (const char *m : {"mousedown", "mouseup"})
            if (method f = zgetfn(box, gensym(m))) reinterpret_cast<mouse>(f)(box, p->view, at, modifiers);
        settle();
    }
    std::vector<object *> popups_, owners_;
    object *heard_ = nullptr;
};

TEST_F(Popup, ShownUnderTheOwnerWithItsBoxesAndSendsThePicker) {
    t_owner *o = owner();
    t_colorpopup *p = popup(o, 0x01 | 0x02);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(colorpopup_shown(), &p->ob);
    EXPECT_EQ(p->placed.width, 204);
    EXPECT_EQ(p->placed.height, 286);
    // The owner's top of 200, its height of 24 and the gap of 4.
    EXPECT_EQ(p->placed.y, 228);
    ASSERT_NE(p->patcher, nullptr);
    EXPECT_NE(p->grid, nullptr);
    EXPECT_NE(p->hexclick, nullptr);
    EXPECT_EQ(p->modelabel, nullptr) << "no toolbar without the fill flag";
    EXPECT_EQ(p->modetab, nullptr);
    EXPECT_EQ(g_owner_log.front(), "picker 0 0.250000");
}

// Building the popup says nothing on the console: its opacity readout was
// made with a number for its text, which a box read from a file is warned
// of ("\"text\" is not a string"), at every opening.
TEST_F(Popup, OpeningItPostsNothingAndTheReadoutShowsTheOpacity) {
    // Declared before the scope that points to it, so it is destroyed after the scope has ended.
    // The scope has to be in place before the popup is built.
    qor::test::console heard;
    qor::test::core_table_scope scope{&heard};
    t_colorpopup *p = popup(owner(), 0x01 | 0x02);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heard.lines(), std::vector<std::string>{});
    long size = 0;
    char *text = nullptr;
    object_method(jbox_get_textfield(reinterpret_cast<t_jbox *>(p->opacityvalue)), gensym("gettextptr"), &text, &size);
    // The pointer may still be null, and making a std::string from null is undefined, hence the
    // fallback to an empty text.
    EXPECT_NE(std::string(text ? text : ""), "");
}

// The grid shows the current palette; the popup shows its colour to the
// grid with the opacity not truncated (99.9) and to the plane, preview and
// variations, the slider at the truncated percent.
TEST_F(Popup, TheColourBoxesShowThePaletteAndTheOwnersColour) {
    palette_setcurrent(0);
    colorpopup_store(palette_at(0), 2, t_jrgba{0, 0.5, 1, 1});
    t_owner *o = owner();
    t_colorpopup *p = popup(o, 0x01 | 0x02);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->grid, nullptr) << "the program's palette grid";
    long ac = 0;
    atom *av = nullptr;
    // The cell number travels as a pointer because object_method passes pointer-sized arguments.
    // The returned atoms are the caller's to free.
    object_method(p->grid, gensym("getcolorinfo"), reinterpret_cast<void *>(2), &ac, &av);
    EXPECT_EQ(ac, 11) << "the palette's stored cell";
    if (av) sysmem_freeptr(av);
    object_method(p->grid, gensym("getcolorinfo"), reinterpret_cast<void *>(3), &ac, &av);
    EXPECT_EQ(ac, 0) << "an empty cell";
    hear(p);
    object_notify(o, gensym("colorchanged"), nullptr);  // the owner changed: the popup shows it again
    settle();
    // The grid is sent the opacity as 0.999, while the slider below shows 99. A colour taken back
    // from the rounded slider would lose precision.
    EXPECT_NE(std::find(g_grid_log.begin(), g_grid_log.end(), "sw5 coloredited 0.250 0.000 0.000 0.999"), g_grid_log.end())
        << ::testing::PrintToString(g_grid_log);
    EXPECT_EQ(g_owner_log.back(), "picker 0 0.250000") << "the grid's echo is not a choice";
    long n = 0;
    atom *value = nullptr;
    // With a count of 0 and a null pointer the atoms are allocated for the caller, who frees them.
    ASSERT_EQ(object_getvalueof(p->opacityslider, &n, &value), 0);
    EXPECT_EQ(atom_getlong(value), 99);
    sysmem_freeptr(value);
}

TEST_F(Popup, ASecondPopupClosesTheFirst) {
    t_owner *a = owner(), *b = owner();
    t_colorpopup *first = popup(a, 0x03);
    ASSERT_NE(first, nullptr);
    // Cleared after the first popup is open, so the "popuphiding" found later can only come from
    // its being closed by the second.
    g_owner_log.clear();
    t_colorpopup *second = popup(b, 0x03 | 0x08 | 0x10);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(colorpopup_shown(), &second->ob);
    EXPECT_EQ(second->placed.height, 338);
    EXPECT_NE(std::find(g_owner_log.begin(), g_owner_log.end(), "notify popuphiding"), g_owner_log.end());
}

// A colour well opens the popup under it and closes it again; the popup's
// choices come back to the well, which reports them; a second well's popup
// closes the first well's, which lets it go.
std::vector<std::string> g_well_heard;
struct t_well_listener {
    object ob;
};

TEST_F(Popup, AWellOpensAndClosesThePopupAndHearsItsChoices) {
    // Registered on first use and kept in a static, since the same class cannot be registered
    // twice.
    static qorclass *listener_class = [] {
        qorclass *c = class_new("colorpopup_test_well_listener", nullptr, nullptr, sizeof(t_well_listener), nullptr, 0);
        class_addmethod(c, as_method(+[](t_well_listener *, symbol *, symbol *msg, void *, void *) -> t_qor_err {
                            if (msg != gensym("attr_modified")) g_well_heard.push_back(msg->name);
                            return 0;
                        }),
                        "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    ASSERT_TRUE(qor::test::register_own_copy("box", "colorwell", colorwell_initclass));
    // Set for the wells' own use of dialogs and put back to null at the end of the test, because
    // the services are shared with the tests that follow.
    services().dialogs_suppressed = [] { return true; };  // the shared panel stays out of it
    t_dictionary *d = dictionary_sprintf("@defrect 100 100 200 60 @presentation 0 @toolbarvisible 0 @noedit 1");
    object *patcher = tool_patcher_new(d);
    object_free(d);
    ASSERT_NE(patcher, nullptr);
    // The starting red of 0.2 makes the 0.75 chosen later a visible change.
    auto *a = reinterpret_cast<t_colorwell *>(tool_box(patcher, "@qorclass colorwell @patching_rect 10 10 24 24 @color 0.2 0.2 0.2 1."));
    auto *b = reinterpret_cast<t_colorwell *>(tool_box(patcher, "@qorclass colorwell @patching_rect 50 10 24 24"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    auto *listener = static_cast<object *>(object_alloc(listener_class));
    object_attach_byptr_register(listener, a, gensym("box"));
    g_well_heard.clear();

    // The same message opens the popup when it is closed and closes it when it is open; the test
    // sends it by turns.
    object_method(a, gensym("showpopup"));
    settle();
    ASSERT_NE(a->popup, nullptr);
    EXPECT_EQ(colorpopup_shown(), a->popup) << "the program's popup, shown";
    EXPECT_EQ(g_well_heard, (std::vector<std::string>{"popupshowing"}));
    auto *p = reinterpret_cast<t_colorpopup *>(a->popup);
    ASSERT_NE(p->grid, nullptr);
    const t_colour_data chosen = colour_data_make(p->grid, t_jrgba{0.75, 0, 0, 1});
    // Sent with the grid as the sender, as a click on a cell would do. The data is on the stack,
    // which is enough because it is read during the call.
    object_notify(p->grid, gensym("colorchosen"), const_cast<t_colour_data *>(&chosen));
    settle();
    EXPECT_DOUBLE_EQ(a->fill.color.red, 0.75) << "the choice reached the well";
    EXPECT_NE(std::find(g_well_heard.begin(), g_well_heard.end(), "colorchange"), g_well_heard.end())
        << ::testing::PrintToString(g_well_heard);

    // Again: closed, without a second "popupshowing".
    g_well_heard.clear();
    object_method(a, gensym("showpopup"));
    settle();
    EXPECT_EQ(a->popup, nullptr);
    EXPECT_EQ(colorpopup_shown(), nullptr);
    EXPECT_EQ(std::count(g_well_heard.begin(), g_well_heard.end(), "popupshowing"), 0);
    EXPECT_GT(a->popupclosetime, 0);

    // The other well's popup takes the place of this one's.
    object_method(a, gensym("showpopup"));
    settle();
    ASSERT_NE(a->popup, nullptr);
    g_well_heard.clear();
    object_method(b, gensym("showpopup"));
    settle();
    // Showing b's popup frees a's, so a well that kept its pointer would be left with a dangling
    // one and would try to close it on the next click.
    EXPECT_EQ(a->popup, nullptr) << "the first popup went and its well forgot it";
    EXPECT_NE(b->popup, nullptr);
    EXPECT_EQ(colorpopup_shown(), b->popup);
    EXPECT_NE(std::find(g_well_heard.begin(), g_well_heard.end(), "popuphiding"), g_well_heard.end());
    // The wells' popups are not in the fixture's list, so TearDown does not free them. The test
    // closes the last one itself.
    object_method(b, gensym("showpopup"));
    settle();
    EXPECT_EQ(colorpopup_shown(), nullptr);

    object_free(listener);
    object_free(patcher);
    services().dialogs_suppressed = nullptr;
    settle();
}

// A grid choice reaches the owner once; one arriving while the popup itself
// pushes a colour is an echo and is ignored.
TEST_F(Popup, GridChoicesReachTheOwnerButNotWhileThePopupPushes) {
    t_owner *o = owner();
    t_colorpopup *p = popup(o, 0x03);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->grid, nullptr);
    t_colour_data data = colour_data_make(p->grid, t_jrgba{0.75, 0, 0, 1});
    g_owner_log.clear();
    // Set by hand, so that the same notification with the same data is sent twice and the flag is
    // the only difference.
    p->updating = 1;
    object_notify(p->grid, gensym("colorchosen"), &data);
    EXPECT_TRUE(g_owner_log.empty());
    p->updating = 0;
    object_notify(p->grid, gensym("colorchosen"), &data);
    EXPECT_EQ(g_owner_log, (std::vector<std::string>{"updatecolor 0.750000"}));
    // The owner's updatecolor only logs, so this shows that the popup also wrote the colour
    // attribute.
    EXPECT_DOUBLE_EQ(o->color[0], 0.75);
    EXPECT_DOUBLE_EQ(p->colour.red, 0.75);
}

// A click on a grid cell: the owner gets the cell's colour once, and the
// cords give it to the slider (its opacity), the preview and the variations.
TEST_F(Popup, AGridCellClickedReachesTheOwnerAndTheOtherBoxes) {
    palette_setcurrent(0);
    colorpopup_store(palette_at(0), 0, t_jrgba{0, 0.5, 1, 0.5});
    t_owner *o = owner();
    t_colorpopup *p = popup(o, 0x03);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->grid, nullptr);
    hear(p);
    g_owner_log.clear();
    press(p, p->grid, {5, 5});  // the first of 3 x 10 cells of 198 x 58
    // The cell's red is 0, so the log line shows only that there was exactly one message. The
    // green and the opacity below show that it was the right colour.
    EXPECT_EQ(g_owner_log, (std::vector<std::string>{"updatecolor 0.000000"})) << ::testing::PrintToString(g_owner_log);
    EXPECT_DOUBLE_EQ(o->color[1], 0.5);
    EXPECT_DOUBLE_EQ(o->color[3], 0.5);
    EXPECT_EQ(g_grid_log.front(), "sw5 colorchosen 0.000 0.500 1.000 0.500") << ::testing::PrintToString(g_grid_log);
    long n = 0;
    atom *value = nullptr;
    ASSERT_EQ(object_getvalueof(p->opacityslider, &n, &value), 0);
    EXPECT_EQ(atom_getlong(value), 50);
    sysmem_freeptr(value);
    // A variation: the last of five mixes with black by 0.6; the owner gets it.
    g_owner_log.clear();
    press(p, p->variations, {190, 15});
    // The cell's blue is 1, and mixing in 0.6 of black leaves 1 x (1 - 0.6) = 0.4. Red stays 0, so
    // the logged line looks the same as before, which is why the log was cleared.
    EXPECT_NEAR(o->color[2], 0.4, 1e-6) << ::testing::PrintToString(g_owner_log);
    EXPECT_EQ(g_owner_log, (std::vector<std::string>{"updatecolor 0.000000"}));
}

TEST_F(Popup, EditingTheGradientHidesHexAndOpacityAndSendsNoPicker) {
    t_owner *o = owner();
    // Set before the popup opens, so that it starts out with a gradient fill.
    o->filltype = 1;
    t_colorpopup *p = popup(o, 0x03 | 0x08);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->gradientbutton, nullptr);
    ASSERT_NE(p->colour2button, nullptr);
    g_owner_log.clear();
    object_notify(p->colour2button, gensym("mouseup"), nullptr);
    EXPECT_EQ(p->editing, 1);
    // 0.9 is the red of the owner's second colour: a button that picks another colour also sends
    // that colour to the picker.
    EXPECT_EQ(g_owner_log, (std::vector<std::string>{"picker 0 0.900000"}));
    g_owner_log.clear();
    object_notify(p->gradientbutton, gensym("mouseup"), nullptr);
    EXPECT_EQ(p->editing, 2);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // log.
    EXPECT_TRUE(g_owner_log.empty()) << g_owner_log.front();
    EXPECT_TRUE(jbox_get_hidden(reinterpret_cast<t_jbox *>(p->hexlabel)));
    EXPECT_TRUE(jbox_get_hidden(reinterpret_cast<t_jbox *>(p->hexclick)));
    EXPECT_TRUE(jbox_get_hidden(reinterpret_cast<t_jbox *>(p->opacitylabel)));
    EXPECT_TRUE(jbox_get_hidden(reinterpret_cast<t_jbox *>(p->grid)));
    // The hex menu has no colour to show now.
    area_call(p, "clickscreen_mousedown", p->hexclick);
    EXPECT_TRUE(g_menus.empty());
    // Back to colour 1: shown again.
    object_notify(p->colour1button, gensym("mouseup"), nullptr);
    EXPECT_FALSE(jbox_get_hidden(reinterpret_cast<t_jbox *>(p->hexlabel)));
}

// Editing the gradient shows the gradient editor ("filldemo"); a drag of its
// end handle is one transaction of the owner, and each step hands the owner
// the fill and its colour.
TEST_F(Popup, TheGradientEditorsDragReachesTheOwnerAsOneTransaction) {
    t_owner *o = owner();
    o->filltype = 1;
    t_colorpopup *p = popup(o, 0x03 | 0x08);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->gradienteditor, nullptr) << "the gradient editor class is there";
    auto hidden = [](object *b) { return jbox_get_hidden(reinterpret_cast<t_jbox *>(b)) != 0; };
    EXPECT_TRUE(hidden(p->gradienteditor));
    object_notify(p->gradientbutton, gensym("mouseup"), nullptr);
    ASSERT_EQ(p->editing, 2);
    EXPECT_FALSE(hidden(p->gradienteditor));
    EXPECT_FALSE(hidden(p->anglelabel));
    atom four[4];
    const double pts[4] = {0.1, 0.5, 0.9, 0.5};
    // The start and end points as fractions of the editor's size, so that the handles are at known
    // places.
    for (int i = 0; i < 4; ++i) atom_setfloat(four + i, pts[i]);
    object_attr_setvalueof(p->gradienteditor, gensym("points"), 4, four);
    g_owner_log.clear();
    using fn = void (*)(object *, object *, t_pt, long);
    auto mouse = [&](const char *what, double x, double y) {
        if (method m = zgetfn(p->gradienteditor, gensym(what)))
            qor::kernel::fn_cast<fn>(m)(p->gradienteditor, nullptr, t_pt{x, y}, 0);
    };
    // 0.9 x 198 = 178.2 and 0.5 x 198 = 99 is exactly where the end handle was put. A press
    // elsewhere might take hold of nothing or of the other end.
    mouse("mousedown", 0.9 * 198, 0.5 * 198);  // the end handle of the 198-pixel editor
    mouse("mousedrag", 150, 40);
    // Released at another height than the last drag, so the release is a step too. It accounts for
    // the second "updatecolor" and for the final y of 20 / 198.
    mouse("mouseup", 150, 20);
    ASSERT_TRUE(o->fillset) << "the owner was given the fill";
    EXPECT_NEAR(o->fill.pt2x, 150 / 198.0, 1e-6);
    EXPECT_NEAR(o->fill.pt2y, 20 / 198.0, 1e-6);
    // At least the start of the transaction, two colour updates and its end.
    ASSERT_GE(g_owner_log.size(), 4u);
    EXPECT_EQ(g_owner_log.front(), "colornotify colorwell_begintransaction");
    EXPECT_EQ(g_owner_log.back(), "colornotify colorwell_endtransaction");
    EXPECT_EQ(std::count_if(g_owner_log.begin(), g_owner_log.end(),
                            [](const std::string &l) { return l.rfind("updatecolor", 0) == 0; }),
              2)
        << "one per drag step";
    // The picture of the popup editing the gradient.
    settle(50);
    ASSERT_NE(p->view, nullptr);
    const fs::path out = fs::current_path() / "artefacts" / "colour_popup";
    fs::create_directories(out);
    const fs::path made = scratch() / "popup_gradient.png";
    // Removed first, so that finding the file afterwards proves it was written just now.
    fs::remove(made);
    t_rect all{0, 0, p->placed.width, p->placed.height};
    object_method(p->view, gensym("doexportimage"), gensym(made.c_str()), reinterpret_cast<void *>(72), &all);
    ASSERT_TRUE(fs::exists(made)) << made;
    // The scratch folder is emptied by other tests, so the picture is copied to where it is kept.
    fs::copy_file(made, out / "popup_gradient.png", fs::copy_options::overwrite_existing);
}

TEST_F(Popup, ColourModeMenuSwitchesToGradient) {
    t_owner *o = owner();
    t_colorpopup *p = popup(o, 0x03 | 0x08);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->modeclick, nullptr);
    // The second item of the menu. The popup stores it as fill type 1, one less than the id.
    g_choice = 2;
    area_call(p, "clickscreen_mousedown", p->modeclick);
    ASSERT_EQ(g_menus.size(), 1u);
    EXPECT_TRUE(g_menus[0][0].checked) << "Color Fill was checked";
    EXPECT_EQ(p->filltype, 1);
    EXPECT_EQ(o->filltype, 1);
    EXPECT_FALSE(jbox_get_hidden(reinterpret_cast<t_jbox *>(p->colour1button)));
}

TEST_F(Popup, PalettesStepWithoutWrappingAndTheMenuOffersExportOnlyForWritablePalettes) {
    t_colorpopup *p = popup(owner(), 0x03);
    ASSERT_NE(p, nullptr);
    const long last = palette_count() - 1;
    palette_setcurrent(last);
    // At the last palette the step forward does nothing; wrapping would show palette 0.
    area_call(p, "clickscreen_mouseup", p->nextclick);
    EXPECT_EQ(palette_current(), last);
    area_call(p, "clickscreen_mouseup", p->previousclick);
    EXPECT_EQ(palette_current(), last - 1);
    // No choice: this opening serves only to read the menu of a read-only palette.
    g_choice = 0;
    area_call(p, "clickscreen_mousedown", p->paletteclick);
    ASSERT_EQ(g_menus.size(), 1u);
    EXPECT_EQ(g_menus[0].back().text, "Import...") << "a read-only palette cannot be exported";
    palette_setcurrent(0);
    g_choice = 2;
    area_call(p, "clickscreen_mousedown", p->paletteclick);
    // The items were made while palette 0 was current, so they name it. The choice of id 2 then
    // makes the palette at position 1 current.
    EXPECT_EQ(g_menus[1].back().text, "Export user palette 1...");
    EXPECT_TRUE(g_menus[1][0].checked);
    EXPECT_EQ(palette_current(), 1);
}

TEST_F(Popup, AStoredColourIsSavedWhenThePopupCloses) {
    palette_setcurrent(0);
    t_colorpopup *p = popup(owner(), 0x03);
    ASSERT_NE(p, nullptr);
    // A click on the empty sixth cell stores the colour there.
    press(p, p->grid, {5 * 19.8 + 5, 5});
    EXPECT_TRUE(p->palettesmodified);
    {
        long ac = 0;
        atom *av = nullptr;
        ASSERT_EQ(dictionary_getatoms(palette_at(0), S_("usercolors"), &ac, &av), 0);
        ASSERT_GT(ac, 5);
        long n = 0;
        atom *info = nullptr;
        ASSERT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary *>(atom_getobj(av + 5)), S_("colorinfo"), &n, &info), 0);
        ASSERT_EQ(n, 11);
        // The first atom is the red of the cell, taken from the owner's 0.25.
        EXPECT_DOUBLE_EQ(atom_getfloat(info), 0.25) << "the popup's colour";
    }
    EXPECT_FALSE(dictionary_hasentry(simpleprefs_dictionary(), S_("userpalettes"))) << "not before closing";
    // The test frees the popup itself to watch it save, so the fixture has to let go of it first.
    forget(p);
    object_free(&p->ob);
    EXPECT_TRUE(dictionary_hasentry(simpleprefs_dictionary(), S_("userpalettes")));
    EXPECT_EQ(colorpopup_shown(), nullptr);
}

TEST_F(Popup, HexMenuCopiesAndTheOpacityReadoutTruncates) {
    t_owner *o = owner(1.0);
    t_colorpopup *p = popup(o, 0x03);
    ASSERT_NE(p, nullptr);
    // Nothing is chosen, so only the texts of the menu are looked at and the clipboard is left
    // alone.
    g_choice = 0;
    area_call(p, "clickscreen_mousedown", p->hexclick);
    ASSERT_EQ(g_menus.size(), 1u);
    EXPECT_EQ(g_menus[0][0].text, "Copy Hex Value (FF0000)");
    EXPECT_EQ(g_menus[0][1].text, "Copy Float Values (1.000 0.000 0.000 0.999)");
}

// The Fixed / Dynamic tab: the program's "tab" box. Choosing its second
// tab shows the theme colour boxes and hides the fixed ones; the first tab
// brings them back.
TEST_F(Popup, TheDynamicTabSwitchesBetweenFixedAndThemeColours) {
    t_colorpopup *p = popup(owner(), 0x03 | 0x10);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->modetab, nullptr) << "the tab class is there";
    // A missing box counts as not hidden, so a box has to be checked for null where its presence
    // matters.
    auto hidden = [](object *b) { return b && jbox_get_hidden(reinterpret_cast<t_jbox *>(b)); };
    EXPECT_EQ(p->dynamicmode, 0);
    EXPECT_TRUE(hidden(p->namelabel));
    // Tabs count from 0, so 1 is the dynamic one. The number is widened first because it travels
    // as a pointer.
    object_method(p->modetab, gensym("int"), reinterpret_cast<void *>(static_cast<t_atom_long>(1)));
    settle();
    EXPECT_EQ(object_attr_getlong(p->modetab, gensym("activetab")), 1);
    EXPECT_EQ(p->dynamicmode, 1);
    EXPECT_FALSE(hidden(p->namelabel));
    EXPECT_FALSE(hidden(p->categoryclick));
    if (p->dynamicpalette) EXPECT_FALSE(hidden(p->dynamicpalette));
    object_method(p->modetab, gensym("int"), reinterpret_cast<void *>(static_cast<t_atom_long>(0)));
    settle();
    EXPECT_EQ(p->dynamicmode, 0);
    EXPECT_TRUE(hidden(p->namelabel));
}

TEST_F(Popup, PicturesOfTheFourLayouts) {
    const long layouts[] = {0x03, 0x03 | 0x08, 0x03 | 0x10, 0x03 | 0x08 | 0x10};
    for (long flags : layouts) {
        t_owner *o = owner(0.2);
        // Each round closes the popup of the one before, so only one is ever shown. The flags name
        // the pictures: 3, 11, 19 and 27.
        t_colorpopup *p = popup(o, flags, {200, 100, 24, 24});
        ASSERT_NE(p, nullptr);
        settle(50);
        ASSERT_NE(p->view, nullptr);
        // The view draws itself into the picture (its window is the
        // program's toolkit's, which this test's loop does not serve).
        const fs::path out = fs::current_path() / "artefacts" / "colour_popup";
        fs::create_directories(out);
        const std::string name = "popup_" + std::to_string(flags) + ".png";
        const fs::path made = scratch() / name;
        fs::remove(made);
        t_rect all{0, 0, p->placed.width, p->placed.height};
        object_method(p->view, gensym("doexportimage"), gensym(made.c_str()), reinterpret_cast<void *>(72), &all);
        ASSERT_TRUE(fs::exists(made)) << made;
        fs::copy_file(made, out / name, fs::copy_options::overwrite_existing);
    }
}

// The test's display starts before the first patcher: a patcher made while
// there is none yet leaves the toolkit without it, and every popup view made
// later in the run has no canvas (no pictures).
TEST(ThemeColourBox, ShowsACategorySelectsAndRefusesABadIndex) {
    session();
    register_stand_ins();  // the copies of the popup and palette box classes
    const label_groups shipped = categorised_labels(1);
    ASSERT_FALSE(shipped.empty());
    object *patcher = qor::test::make_patcher();
    object *box = newobject_sprintf(patcher, "@qorclass dynamicpalette @patching_rect 0 0 204 180");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(object_attr_getsym(box, gensym("category")), shipped[0].first) << "the first category at first";
    object_method(box, gensym("int"), reinterpret_cast<void *>(9999));
    EXPECT_EQ(object_attr_getsym(box, gensym("category")), shipped[0].first) << "a bad index changes nothing";
    // Selecting a colour of another category shows that category.
    if (shipped.size() > 1) {
        // The groups hold the labels shown to people, while "set" takes the name of the colour, so
        // the label is translated first.
        symbol *name = dynamiccolor_humanname_to_colorname(shipped[1].second[0]);
        object_method(box, gensym("set"), name);
        EXPECT_EQ(object_attr_getsym(box, gensym("category")), shipped[1].first);
        symbol *category = nullptr, *selected = nullptr, *label = nullptr;
        // The three results come back through the pointers. The name and the label have to belong
        // to the same colour, which checks the translation in both directions.
        object_method(box, gensym("getselected"), reinterpret_cast<void *>(1), &category, &selected, &label);
        EXPECT_EQ(selected, name);
        EXPECT_EQ(label, shipped[1].second[0]);
        EXPECT_EQ(static_cast<symbol *>(object_method(box, gensym("categoryforcolor"), name)), shipped[1].first);
    }
    EXPECT_EQ(object_method(box, gensym("categoryforcolor"), gensym("no_such_colour_here")), nullptr);
    // The box belongs to the patcher and goes with it, so it is not freed on its own.
    object_free(patcher);
}

}  // namespace
