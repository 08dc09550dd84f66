// The colour tools on an Xvfb of the test's own: the shared swatches and
// their file; the colour selector's layout, number modes, swatch store and
// silent setting; the shared colour panel with its proxies and gestures, and
// with no owner the selection of the front patcher window; the
// "colorselector" box; the "colorwell" box with its popup, panel hand-overs
// and painting; the font panel's recent fonts, undoable font changes, mixed
// flags and files. Pictures are kept in the build folder's
// artefacts/colour_tools.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "corpus_replay.h"
#include "desktop/panels/colour_panel.h"
#include "desktop/panels/colour_selector.h"
#include "desktop/panels/font_panel.h"
#include "desktop/panels/settings_folder.h"
#include "desktop/panels/swatches.h"
#include "displaced_class.h"
#include "editor/boxes/interface_boxes.h"
#include "editor/colours/colour_tools.h"
#include "editor/colours/colour_well.h"
#include "editor/dataview/dataview_cells.h"
#include "editor/fonts/font_panel.h"
#include "event_window.h"
#include "fuzz/swatches_checks.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_panels.h"
#include "qor/qor_windows.h"
#include "test_support.h"
#include "theme_colour.h"

// The application's pump and the desktop chooser reach the font panel
// object through this (the library's answers its own copy).
extern "C" void fontpanel_refresh(void) { qor::editor::fonts::fontpanel_refresh_chooser(); }

namespace {

using namespace qor::editor::colours;
using qor::desktop::ColourSelectorWithSwatches;
using qor::desktop::JColourSelector;
using qor::desktop::JColourComponentSlider;
using qor::desktop::JColourSpaceView;
using namespace qor::test;
using qor::kernel::as_method;
using qor::test::gui_session;
namespace fs = std::filesystem;

// The windows the tests open start at 50 or 60 from the top left corner and are at most 300 by
// 420, so they end by 350 across and 470 down. That fits this 1280 by 800 screen, and pointer
// events sent to a component land on it.
gui_session &session() { return qor::test::shared_gui_session("1280x800x24"); }
// Runs the message loop for ms milliseconds. JUCE delivers change messages, triggered clicks and
// timer ticks from that loop, so a check made straight after the action that causes them would
// still see the old state.
void settle(int ms = 40) { gui_session::dispatch_for(ms); }

// --- The Settings folder: a scratch folder of the test's own -------------------------------------

fs::path &settings_dir() {
    // Made at the first call and kept for the whole run. The process id in the name keeps two runs
    // at the same time out of each other's files. Tests empty the folder through clear_settings
    // and leave the folder itself standing.
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("qor_colour_tools_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}
bool g_no_settings = false;
// Answers 0 when there is no folder to give, which includes a path that path_frompathname cannot
// resolve. It is handed over as a plain function pointer, so whatever it depends on has to be
// global. The name buffer is there for the call's third argument and is not used afterwards.
t_path settings_folder() {
    if (g_no_settings) return 0;
    t_path path = 0;
    char name[512];
    return path_frompathname(settings_dir().c_str(), &path, name) == 0 ? path : 0;
}
// The stream is a temporary that is flushed and closed at the end of the statement, so the text is
// on disk before the caller goes on to load it. An existing file is replaced whole.
void write_text(const std::string &file, const std::string &text) {
    std::ofstream(settings_dir() / file, std::ios::trunc) << text;
}
// A file that is missing or cannot be opened reads as an empty string and not as an error, so a
// test that needs the file to exist has to notice that through what it does with the text.
std::string read_text(const fs::path &p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Uses remove_all because some tests put a folder where a file is expected, to make a write fail,
// and the next test must not find that folder in its way.
void clear_settings() {
    for (const auto &e : fs::directory_iterator(settings_dir())) fs::remove_all(e.path());
}

// A swatches file of n entries: entry i is (i / 100, 0, 0, 1) unless given.
std::string swatches_json(int n, const std::string &first = "") {
    // The red value tells which entry a swatch came from: entry 55 has red 0.55 and entry 2 has
    // 0.02. A non-empty first is pasted in as entry 0 unquoted, so it must be a complete JSON
    // value. With n at 0 the array comes out empty, and first is not used.
    std::string s = "{\"swatches\": [";
    for (int i = 0; i < n; ++i) {
        if (i) s += ", ";
        if (i == 0 && !first.empty())
            s += first;
        else
            s += "{\"color\": [" + std::to_string(i / 100.0) + ", 0, 0, 1]}";
    }
    return s + "]}";
}

// What the colour tools believe about the left mouse button, through the left_button_down service
// set in SetUp. Colours sent straight to the panel involve no real mouse, so a test holds a
// gesture open by setting this to true and lets it end by setting it back to false.
bool left_down = false;

// Brings the process-wide state back to one starting point before each test: services, settings
// folder, swatch table and mouse button. A test that changes another global, such as the symbol
// binding or the active window used further down, has to put it back itself.
class ColourTools : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from this function alone. A derived SetUp that calls this one carries
        // on afterwards, which is why those check IsSkipped before they build anything.
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        qor::test::define_colour("toolbar_background_active", juce::Colour(230, 230, 228));
        qor::test::define_colour("qorwindow_posttext", juce::Colours::black);
        qor::desktop::set_settings_folder_finder(settings_folder);
        services().left_button_down = [] { return left_down; };
        services().dialogs_suppressed = nullptr;
        services().preview_picture = nullptr;
        g_no_settings = false;
        left_down = false;
        // The folder is emptied before the table is reset, so that the next load finds no file and
        // falls back to the default swatches instead of reading what the test before wrote.
        clear_settings();
        qor::desktop::swatches_reset();
        // The program's start-up registered the library's classes: the
        // copy's take their names.
        static const bool own = [] {
            // Runs once per process, from the initialiser of a static, since classes are
            // registered by name and stay registered. The names are freed first and the set-up
            // functions called after, so that looking a name up finds the class this program has
            // just made.
            for (const char *name : {"colorpanel", "colorproxy", "fontpanel"}) qor::test::displace_class("nobox", name);
            for (const char *name : {"colorselector", "colorwell"}) qor::test::displace_class("box", name);
            colorpanel_initclass();
            colorwell_initclass();
            qor::editor::fonts::fontpanel_initclass();
            return true;
        }();
        ASSERT_TRUE(own);
    }
};

// --- Swatches ----------------------------------------------------------------------------------------

t_jrgba swatch(int i) { return qor::desktop::swatches_get(i); }

// Two shut-downs are compared. The first follows a plain load, with nothing stored, and must leave
// no file behind. The second follows one swatches_set and must write the full table, not just the
// swatch that changed.
TEST_F(ColourTools, WithoutAFileTheDefaultTableShowsAndNothingIsWritten) {
    qor::desktop::swatches_ensure_loaded();
    EXPECT_EQ(swatch(0).red, 0);
    EXPECT_EQ(swatch(1).red, 1);
    EXPECT_EQ(swatch(55).red, 0.741176);
    EXPECT_EQ(qor::desktop::swatches_shutdown(), 0);
    EXPECT_FALSE(fs::exists(settings_dir() / "swatches.qorswatches"));
    // A stored swatch is written at shut-down, all 56 with alpha.
    qor::desktop::swatches_set(4, {0.25, 0.5, 0.75, 0.5});
    EXPECT_EQ(qor::desktop::swatches_shutdown(), 0);
    t_dictionary *d = dictionary_fromjson(read_text(settings_dir() / "swatches.qorswatches").c_str());
    ASSERT_NE(d, nullptr);
    long n = 0;
    atom *items = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("swatches"), &n, &items), 0);
    ASSERT_EQ(n, 56);
    long ac = 0;
    atom *av = nullptr;
    // Entry 4 is the swatch set above. Its colour has four values, and the last of them, at av +
    // 3, is the alpha of 0.5. The arrays are not freed here; only the dictionary they were fetched
    // from is, once the last check has read them.
    ASSERT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary *>(atom_getobj(items + 4)), gensym("color"), &ac, &av), 0);
    ASSERT_EQ(ac, 4);
    EXPECT_DOUBLE_EQ(atom_getfloat(av + 3), 0.5);
    object_free(d);
}

TEST_F(ColourTools, TheSwatchesFileIsReadAsFarAsItIsUsable) {
    struct Case {
        const char *name;
        std::string current, older;
        double swatch0_red, swatch1_red, swatch57_check;
    };
    // 60 entries: the first 56 count. An empty array falls back to the older
    // file. A three-value entry keeps its swatch and the rest still load.
    write_text("swatches.qorswatches", swatches_json(60));
    // Sixty entries meet a table of 56, so entry 55 is the last that has a place: 55 / 100 gives
    // the red of 0.55. Entry 1 shows that the file is taken in order from the start.
    qor::desktop::swatches_ensure_loaded();
    EXPECT_DOUBLE_EQ(swatch(55).red, 0.55);
    EXPECT_DOUBLE_EQ(swatch(1).red, 0.01);

    // Each round resets before it loads, so that swatches_ensure_loaded reads the files written
    // for this round and the swatches of the round before cannot pass for them.
    qor::desktop::swatches_reset();
    write_text("swatches.qorswatches", "{\"swatches\": []}");
    // Three entries with reds 0, 0.01 and 0.02. Swatch 2 therefore comes from this file, while
    // swatch 3 has no entry in it and shows the default table's value.
    write_text("swatches.qorpref", swatches_json(3));
    qor::desktop::swatches_ensure_loaded();
    EXPECT_DOUBLE_EQ(swatch(2).red, 0.02) << "the older file";
    EXPECT_DOUBLE_EQ(swatch(3).red, 0.827451) << "beyond the file: the default";

    qor::desktop::swatches_reset();
    // The short entry has red 1, so a reader that took its three values would show 1 in swatch 0.
    // Entry 3, with 3 / 100 = 0.03, shows that reading goes on after the entry that was passed
    // over.
    write_text("swatches.qorswatches", swatches_json(4, "{\"color\": [1, 0, 0]}"));
    qor::desktop::swatches_ensure_loaded();
    EXPECT_EQ(swatch(0).red, 0) << "the short entry leaves swatch 1 black";
    EXPECT_DOUBLE_EQ(swatch(3).red, 0.03);
    EXPECT_FALSE(qor::desktop::swatches_dirty()) << "reading the Settings file changes nothing to write";
}

// The file starts as a ramp of reds written by the test. A failed write to another name comes
// first, then a successful write over the ramp, and at the end the new file has to be readable by
// swatches_read.
TEST_F(ColourTools, WritingAnswersTheWritersErrorAndLeavesTheOldFileWhole) {
    write_text("keep.qorswatches", swatches_json(56));
    const std::string before = read_text(settings_dir() / "keep.qorswatches");
    // A folder in place of the file: the writer fails, and says so.
    fs::create_directories(settings_dir() / "blocked.qorswatches");
    EXPECT_NE(qor::desktop::swatches_write("blocked.qorswatches", settings_folder()), 0);
    EXPECT_EQ(qor::desktop::swatches_write("keep.qorswatches", settings_folder()), 0);
    // What is written is the table in memory and not the ramp of reds the file held, so equal text
    // would mean that the write had reported success without replacing anything.
    EXPECT_NE(read_text(settings_dir() / "keep.qorswatches"), before);
    EXPECT_EQ(qor::desktop::swatches_read("keep.qorswatches", settings_folder()), 0);
}

// --- The selector ------------------------------------------------------------------------------------

TEST_F(ColourTools, TheSelectorLaysItsPartsOut) {
    // The first argument is a set of flags: 31 is 1 + 2 + 4 + 8 + 16. It includes flag 1, without
    // which every colour is made opaque. The selector has its 300 by 420 size from its
    // constructor, so the bounds can be checked before it is in any window.
    ColourSelectorWithSwatches s(31, 4, 7);
    ASSERT_EQ(s.getWidth(), 300);
    ASSERT_EQ(s.getHeight(), 420);
    EXPECT_EQ(s.field()->getBounds(), juce::Rectangle<int>(4, 38, 247, 100));
    // The strip starts 4 past the field's right edge (4 + 247 = 251, then 255) and ends at 255 +
    // 41 = 296, which leaves the same 4 to the selector's edge at 300.
    EXPECT_EQ(s.hueStrip()->getBounds(), juce::Rectangle<int>(255, 38, 41, 100));
    // The four sliders are 23 apart: 21 of height and a gap of 2. The last one ends at 207 + 21 =
    // 228, above the buttons at 234.
    const int ys[] = {138, 161, 184, 207};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.slider(i)->getBounds(), juce::Rectangle<int>(60, ys[i], 216, 21)) << i;
    const int xs[] = {8, 58, 98, 142, 192, 242};
    // Button numbers start at 1, hence id - 1 for the table. In the tests below, 1 to 3 choose how
    // the sliders write their numbers and 4 arms the storing of a swatch.
    for (int id = 1; id <= 6; ++id) {
        EXPECT_EQ(s.button(id)->getX(), xs[id - 1]) << id;
        EXPECT_EQ(s.button(id)->getY(), 234) << id;
    }
    EXPECT_EQ(s.display()->getBounds(), juce::Rectangle<int>(8, 8, 284, 22));
    ASSERT_EQ(s.numSwatchComponents(), 56);
    EXPECT_EQ(s.swatch(0)->getBounds(), juce::Rectangle<int>(10, 264, 31, 18));
    // The 56 swatches stand in 7 rows of 8, so swatch 48 opens row 6. Rows are 22 apart, 18 of
    // height and a gap of 4: 264 + 6 * 22 = 396.
    EXPECT_EQ(s.swatch(48)->getY(), 396) << "the last row";

    // By pixels: the last row's swatches show their colours.
    qor::test::event_window window({50, 50, 300, 420});
    window.addAndMakeVisible(s);
    settle();
    const juce::Image picture = window.picture(s);
    qor::test::keep_png(picture, "colour_tools", "selector.png");
    // A swatch is 31 by 18, so 15 across and 9 down is its middle, away from any border or
    // neighbour. The comparison allows a difference of 2 per channel for rounding while painting.
    const juce::Colour last = picture.getPixelAt(s.swatch(55)->getX() + 15, s.swatch(55)->getY() + 9);
    const juce::Colour expected = s.getSwatchColour(55);
    EXPECT_LE(std::abs(last.getRed() - expected.getRed()), 2) << last.toDisplayString(true);
    EXPECT_LE(std::abs(last.getGreen() - expected.getGreen()), 2);
    // The selector belongs to this function and not to the window, so it is taken out of the
    // window before either of them is destroyed.
    window.removeChildComponent(&s);
}

struct change_count final : juce::ChangeListener {
    // Counts deliveries and not changes. A JUCE ChangeBroadcaster sends its messages later and
    // merges those still waiting, so several changes can raise this by one. Tests therefore ask
    // for at least one, or for none after a reset to 0.
    int n = 0;
    void changeListenerCallback(juce::ChangeBroadcaster *) override { ++n; }
};

TEST_F(ColourTools, WithoutFlagOneEveryColourIsOpaque) {
    // The two selectors differ in flag 1 alone, 28 against 29, so the difference in alpha can come
    // from nothing else. Both are given the same half translucent red with alpha 128.
    JColourSelector opaque(4 | 8 | 16, 4, 7), translucent(1 | 4 | 8 | 16, 4, 7);
    const juce::Colour half = juce::Colour(255, 0, 0).withAlpha(static_cast<juce::uint8>(128));
    opaque.setCurrentColour(half);
    translucent.setCurrentColour(half);
    EXPECT_EQ(opaque.currentColour().getAlpha(), 255);
    EXPECT_EQ(translucent.currentColour().getAlpha(), 128);
    EXPECT_EQ(opaque.currentDisplayColour().getAlpha(), 255);
}

// The slider's value runs from 0 to 255 in all three modes; only the text changes. Mode 1 writes
// it as a decimal number, mode 2 as a fraction of 255 with two decimals, mode 3 in hexadecimal.
// Typed text is read by the same mode and clipped to the range.
TEST_F(ColourTools, SlidersShowAndReadTheirNumbersByMode) {
    JColourSelector s(31, 4, 7);
    JColourComponentSlider *red = s.slider(0);
    // For value the slider must show the text in shown, and for the text in typed it must read the
    // number in read. In mode 3, "1FF" is 511 and clips to 255, and small letters count too. In
    // mode 2, 128 / 255 is 0.502 and shows as "0.50", while a typed "2" would be 510 and clips to
    // 255.
    struct Case {
        int mode;
        double value;
        const char *shown;
        const char *typed;
        double read;
    } cases[] = {{3, 255, "FF", "1FF", 255}, {3, 10, "A", "a", 10},  {2, 128, "0.50", "2", 255},
                 {2, 0, "0.00", "-1", 0},    {1, 77, "77", "300", 255}, {1, 5, "5", "-4", 0}};
    for (const Case &c : cases) {
        // triggerClick posts the click to the message loop and returns, so the mode has not
        // changed until the loop has run. That is what the short settle is for.
        s.button(c.mode)->triggerClick();
        settle(10);
        ASSERT_EQ(s.displayMode(), c.mode);
        EXPECT_EQ(red->getTextFromValue(c.value), juce::String(c.shown)) << c.mode << " " << c.value;
        EXPECT_DOUBLE_EQ(red->getValueFromText(c.typed), c.read) << c.mode << " " << c.typed;
    }
    // Clicking the mode button that is on leaves it on.
    s.button(1)->triggerClick();
    settle(10);
    EXPECT_TRUE(s.button(1)->getToggleState());
    EXPECT_EQ(s.displayMode(), 1);
}

// Button 4 arms store mode for a single click: the next swatch clicked takes the current colour
// and the mode goes off. The same kind of click with the mode off picks the swatch's colour
// instead, so the two clicks here must have opposite effects.
TEST_F(ColourTools, StoreThenASwatchStoresWithoutChangingTheColour) {
    ColourSelectorWithSwatches s(31, 4, 7);
    qor::test::event_window window({50, 50, 300, 420});
    window.addAndMakeVisible(s);
    settle();
    const juce::Colour green(0, 200, 0);
    s.setCurrentColour(green, true);
    change_count heard;
    s.addChangeListener(&heard);
    s.button(4)->triggerClick();
    settle(10);
    ASSERT_TRUE(s.storeMode());
    window.click(*s.swatch(4));
    settle();
    EXPECT_FALSE(s.storeMode());
    EXPECT_EQ(s.getSwatchColour(4), green);
    EXPECT_EQ(s.currentColour(), green);
    EXPECT_TRUE(qor::desktop::swatches_dirty());
    // Then a swatch is picked, and told.
    window.click(*s.swatch(0));
    settle();
    // Swatch 0 is still the default table's black, because the store above went to swatch 4.
    EXPECT_EQ(s.currentColour(), juce::Colours::black);
    EXPECT_GE(heard.n, 1);
    // Set from outside to the colour shown: no change message.
    heard.n = 0;
    s.setCurrentColour(juce::Colours::black);
    settle();
    EXPECT_EQ(heard.n, 0);
    // heard is declared after the selector and so is destroyed before it. Removing it here keeps
    // the selector from holding a pointer to a listener that is gone.
    s.removeChangeListener(&heard);
    window.removeChildComponent(&s);
}

// In the field, saturation grows to the right and brightness grows upwards. Each drag starts
// inside and ends far outside one corner: the lower left must give 0 and 0, the upper right 1 and
// 1.
TEST_F(ColourTools, FieldDragsBeyondTheEdgesClip) {
    JColourSelector s(31, 4, 7);
    // The selector is given a size by hand here, because its parts have to be laid out before the
    // pointer can reach the field.
    s.setSize(300, 420);
    qor::test::event_window window({50, 50, 300, 420});
    window.addAndMakeVisible(s);
    settle();
    s.setCurrentColour(juce::Colour(200, 30, 30));
    JColourSpaceView &field = *s.field();
    window.press(field, {10, 10});
    // The button is passed as held during the move, so it arrives as a drag. It began inside the
    // field, so the field goes on receiving it when the pointer is outside.
    window.pointer(field, {-200, 500}, qor::test::event_window::left());
    window.release(field, {-200, 500});
    settle();
    float h, sat, v;
    s.currentColour().getHSB(h, sat, v);
    EXPECT_EQ(sat, 0.0f);
    EXPECT_EQ(v, 0.0f);
    window.press(field, {10, 10});
    window.pointer(field, {1000, -300}, qor::test::event_window::left());
    window.release(field, {1000, -300});
    settle();
    s.currentColour().getHSB(h, sat, v);
    // The colour is kept in 8 bits per channel, so hue, saturation and brightness worked back from
    // it can be slightly off. Near 1 a tolerance is allowed; black gives exact zeros.
    EXPECT_NEAR(sat, 1.0f, 0.01f);
    EXPECT_NEAR(v, 1.0f, 0.01f);
    window.removeChildComponent(&s);
}

// --- The colour panel and its proxies ----------------------------------------------------------------

struct proxy_log {
    // The call types a proxy reported, oldest first. In the tests below 1 begins a gesture, 2 is a
    // further change in it, 3 ends it and 4 says the panel has left the proxy. The first colour of
    // a gesture comes as 1 alone, with no 2 beside it.
    std::vector<long> types;
    static void record(void *data, long type, t_jrgba *) { static_cast<proxy_log *>(data)->types.push_back(type); }
};

// Keeps the proxies a test makes and frees them afterwards. The panel is shared by the whole
// process, so a proxy left attached would still be its client in the next test.
class ColourPanel : public ColourTools {
protected:
    void TearDown() override {
        // The logs were the test body's: the proxies go silently.
        for (t_colorproxy *p : proxies_) {
            // Freeing an attached proxy reports types 3 and 4, as one of the tests checks. The
            // logs are locals of the test body and no longer exist at this point, so the callback
            // has to be cleared before the free and not after.
            p->callback = nullptr;
            object_free(p);
        }
    }
    // A proxy made here is freed by TearDown. A test that frees its proxy itself must call
    // colorproxy_new directly, or the proxy would be freed twice. The log is kept by address and
    // has to outlive every report.
    t_colorproxy *proxy(proxy_log &log) {
        t_colorproxy *p = colorproxy_new(proxy_log::record, &log);
        proxies_.push_back(p);
        return p;
    }
    // Sends the panel object the message it gets for a chosen colour, with no window and no mouse.
    // Whether this begins a gesture or continues one depends on what went before, and when the
    // gesture ends depends on left_down.
    void pick(double red) {
        t_jrgba c{red, 0, 0, 1};
        object_method(colorpanel_instance(), gensym("colorchanged"), &c);
    }
    std::vector<t_colorproxy *> proxies_;
};

const t_jrgba kGrey{0.5, 0.5, 0.5, 1};

// The end of a gesture is found by a timer that watches the mouse button, not by the picks. Four
// picks with the button held give one begin and three changes, and the end arrives once the button
// is up.
TEST_F(ColourPanel, AGestureIsReportedAsBeginChangesAndEndAfterTheRelease) {
    proxy_log a;
    colorpanel_enable(proxy(a), &kGrey, 0);
    left_down = true;
    pick(0.1);
    pick(0.2);
    pick(0.3);
    pick(0.4);
    // Longer than the 150 milliseconds within which the end must follow a release, so an end that
    // was sent while the button is held would have shown up by now.
    settle(250);
    EXPECT_EQ(a.types, (std::vector<long>{1, 2, 2, 2})) << "no end while the button is held";
    left_down = false;
    const auto released = juce::Time::getMillisecondCounter();
    ASSERT_TRUE(gui_session::dispatch_until([&] { return a.types.size() == 5; }, 1000));
    EXPECT_LE(juce::Time::getMillisecondCounter() - released, 150u);
    EXPECT_EQ(a.types.back(), 3);
    EXPECT_TRUE(colorpanel_tracking()) << "the timer keeps ticking, unarmed, until tracking stops";
    pick(0.5);
    EXPECT_EQ(a.types.back(), 1) << "the next pick starts again";
}

// Follows the panel through four kinds of leaving: in the middle of a gesture, with no gesture at
// all, after a gesture that has ended, and from a proxy that is not attached. An end is reported
// just when a gesture is still open, and always before the leaving.
TEST_F(ColourPanel, HandOversEndTheOldGestureAndReportTheLeaving) {
    proxy_log a, b;
    t_colorproxy *pa = proxy(a), *pb = proxy(b);
    colorpanel_enable(pa, &kGrey, 0);
    left_down = true;
    pick(0.1);
    pick(0.2);
    colorpanel_enable(pb, &kGrey, 0);
    // Two picks gave 1 and 2. Handing the panel to the other proxy closes the open gesture with 3
    // and then reports the leaving with 4, both before enable returns, since no message loop runs
    // in between.
    EXPECT_EQ(a.types, (std::vector<long>{1, 2, 3, 4}));
    pick(0.3);
    EXPECT_EQ(b.types, (std::vector<long>{1}));
    // The attached proxy again: only the colour.
    const t_jrgba blue{0, 0, 1, 1};
    colorpanel_enable(pb, &blue, 0);
    EXPECT_EQ(b.types, (std::vector<long>{1}));
    EXPECT_EQ(colorpanel_colour().blue, 1);
    left_down = false;
    // Idle and ended proxies report the leaving alone.
    proxy_log idle;
    t_colorproxy *pi = proxy(idle);
    colorpanel_enable(pi, &kGrey, 0);
    colorpanel_enable(pi, nullptr, 0);
    EXPECT_EQ(idle.types, (std::vector<long>{4}));
    proxy_log ended;
    t_colorproxy *pe = proxy(ended);
    colorpanel_enable(pe, &kGrey, 0);
    pick(0.6);
    // The button is up, so the timer ends this gesture soon after the pick, giving 1 and 3.
    // Waiting for the second report makes sure the leaving that follows finds no open gesture;
    // otherwise the end could still come from the leaving itself.
    ASSERT_TRUE(gui_session::dispatch_until([&] { return ended.types.size() == 2; }, 1000));
    colorpanel_enable(pe, nullptr, 0);
    EXPECT_EQ(ended.types, (std::vector<long>{1, 3, 4}));
    // Taking the panel from a proxy that does not hold it leaves it alone.
    colorpanel_enable(pa, nullptr, 0);
    EXPECT_EQ(a.types.size(), 4u);
}

// This proxy is made without the fixture's helper because the test frees it itself. One pick gives
// 1, and the free must add 3 and 4 while the callback can still be called, then leave the panel
// with no client.
TEST_F(ColourPanel, FreeingTheAttachedProxyEndsItsGestureFirst) {
    proxy_log a;
    t_colorproxy *p = colorproxy_new(proxy_log::record, &a);
    colorpanel_enable(p, &kGrey, 0);
    left_down = true;
    pick(0.2);
    object_free(p);
    EXPECT_EQ(a.types, (std::vector<long>{1, 3, 4}));
    EXPECT_EQ(colorpanel_attached(), nullptr);
    left_down = false;
}

// With no owner: the front patcher window's selected boxes and cords, in
// one undo step; a second pick joins it.
struct t_frontwindow {
    // A window object of the test's own, cut down to the one attribute needed. The object header
    // must come first, because the kernel's functions are given the address of the whole struct as
    // an object. The target is where the panel's search goes on from the window to the view.
    object ob;
    object *target;
};
// A view of the test's own that answers its patcher and its selection. The lists are held by
// pointer because object_alloc reserves plain memory and runs no C++ constructor. They belong to
// the test body and must outlive the view.
struct t_selectionview {
    object ob;
    object *patcher;
    std::vector<object *> *boxes, *lines;
};
// The getter behind both selection attributes. At least one atom is allocated even for an empty
// selection, so the caller gets an array it can free. The count is set to the list's real size at
// the end, because the allocation counts that extra atom too.
t_qor_err list_get(const std::vector<object *> &list, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc_array(static_cast<long>(std::max<size_t>(list.size(), 1)), ac, av, &alloc) != 0) return -1;
    for (size_t i = 0; i < list.size(); ++i) atom_setobj(*av + i, list[i]);
    *ac = static_cast<long>(list.size());
    return 0;
}

// Builds the chain that is followed when the panel has no client: the application's active window,
// its command target, and that view's patcher and selection. One pick must then colour two boxes,
// a cord and a comment in a single undo step.
TEST_F(ColourPanel, WithoutAnOwnerAPickColoursTheFrontSelectionAsOneStep) {
    install_patcher_standins();
    object *patcher = make_patcher();
    ASSERT_NE(patcher, nullptr);
    t_jbox *a = make_newobj(patcher, "pt.pass 1", 0, 0), *b = make_newobj(patcher, "pt.pass 2", 0, 100);
    ASSERT_TRUE(a && b);
    t_jpatchline *cord = connect(patcher, a, 0, b, 0);
    ASSERT_NE(cord, nullptr);
    // The classes found under the names now come back at the end.
    qorclass *program_window = class_findbyname(gensym("nobox"), gensym("jwind"), nullptr);
    qorclass *program_view = class_findbyname(gensym("nobox"), gensym("patcherview"), nullptr);
    // Made once and kept, since classes live as long as the process. They are not registered here:
    // take_names does that when the test needs them found under the program's names.
    static qorclass *wc = nullptr, *vc = nullptr;
    if (!wc) {
        wc = class_new("jwind", nullptr, nullptr, sizeof(t_frontwindow), nullptr, 0, 0);
        class_addattr(wc, attr_offset_new("commandtarget", gensym("object"), 0, nullptr, nullptr,
                                          offsetof(t_frontwindow, target)));
        vc = class_new("patcherview", nullptr, nullptr, sizeof(t_selectionview), nullptr, 0, 0);
        class_addattr(vc, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr,
                                          offsetof(t_selectionview, patcher)));
        // There is a getter and no setter, so the selection can be read but not set through the
        // attribute. The list is looked up at each read, through the pointer in the view.
        class_addattr(vc, attribute_new("selectedboxes", gensym("object"), 0,
                                        as_method(+[](t_selectionview *v, object *, long *ac, atom **av) {
                                            return list_get(*v->boxes, ac, av);
                                        }),
                                        nullptr));
        class_addattr(vc, attribute_new("selectedlines", gensym("object"), 0,
                                        as_method(+[](t_selectionview *v, object *, long *ac, atom **av) {
                                            return list_get(*v->lines, ac, av);
                                        }),
                                        nullptr));
    }
    // Used twice: first to put the test's classes under the two names, at the end to put back the
    // classes that were there. The names are cleared before anything is registered, and a null
    // class is skipped, for a name that had no class to begin with.
    auto take_names = [](qorclass *window_class, qorclass *view_class) {
        qor::test::displace_class("nobox", "jwind");
        qor::test::displace_class("nobox", "patcherview");
        if (window_class) class_register(gensym("nobox"), window_class);
        if (view_class) class_register(gensym("nobox"), view_class);
    };
    // A comment shows its text's colour, and takes the pick there.
    object *note = newobject_sprintf(patcher, "@qorclass comment @patching_rect 0 200 100 20 @text note");
    ASSERT_NE(note, nullptr);
    take_names(wc, vc);
    std::vector<object *> boxes{&a->b_ob, &b->b_ob, note}, lines{reinterpret_cast<object *>(cord)};
    auto *view = static_cast<t_selectionview *>(object_alloc(vc));
    view->patcher = patcher;
    view->boxes = &boxes;
    view->lines = &lines;
    auto *window = static_cast<t_frontwindow *>(object_alloc(wc));
    window->target = &view->ob;
    object *qor = static_cast<object *>(gensym("qor")->binding);
    ASSERT_NE(qor, nullptr);
    object_attr_setobj(qor, gensym("activenonfloatingwindow"), &window->ob);
    ASSERT_EQ(interface_gettopnonfloatingwindow(), &window->ob);
    object *controller = jpatcher_get_controller(patcher);
    // Taking the panel away without naming a proxy leaves it with no client, and in that state a
    // pick goes to the front selection. Without this the pick could go to a client that was still
    // attached.
    colorpanel_enable(nullptr, nullptr, 0);
    pick(1);
    ASSERT_EQ(jpatchercontroller_canundo(controller), 1);
    t_jrgba ca{}, cb{}, cc{};
    jbox_get_color(a, &ca);
    jbox_get_color(b, &cb);
    jpatchline_get_color(cord, &cc);
    EXPECT_EQ(ca.red, 1);
    EXPECT_EQ(cb.red, 1);
    EXPECT_EQ(cc.red, 1);
    t_jrgba text{};
    object_attr_getjrgba(note, gensym("textcolor"), &text);
    EXPECT_EQ(text.red, 1) << "the comment's text";
    // Opened on the selection, the panel shows its colour: the cord's
    // (it showed the colour it last had).
    t_jrgba cord_colour{0.25, 0.5, 0.75, 1};
    const t_jrgba white{1, 1, 1, 1};
    jpatchline_set_color(cord, &cord_colour);
    // The colour passed in is white, with blue 1, while the selected cord has blue 0.75. Finding
    // 0.75 in the panel shows that the selection's colour wins over the one handed in.
    colorpanel_show_unowned(&white);
    EXPECT_EQ(colorpanel_colour().blue, 0.75);
    qor::desktop::colour_panel_close();
    pick(0.5);
    jpatchercontroller_undo(controller);
    // Two picks, of 1 and 0.5, and one undo. If the second had opened a step of its own, something
    // would be left to undo, and the box would be back at 1 instead of at the colour it had before
    // both.
    EXPECT_EQ(jpatchercontroller_canundo(controller), 0) << "the second pick joined the first step";
    jbox_get_color(a, &ca);
    EXPECT_NE(ca.red, 0.5);
    EXPECT_NE(ca.red, 1);
    // The application is told to forget the window before the window is freed, or it would keep
    // pointing at it. The program's classes get their names back last, after the objects made from
    // the test's classes are gone.
    object_attr_setobj(qor, gensym("activenonfloatingwindow"), nullptr);
    object_free(window);
    object_free(view);
    object_free(patcher);
    take_names(program_window, program_view);
}

TEST_F(ColourPanel, ASelectionChangeMovesOnlyAnOpenUnownedPanel) {
    const t_jrgba red{1, 0, 0, 1};
    proxy_log a;
    colorpanel_enable(proxy(a), &kGrey, 0);
    colorpanel_notify_selection_changed(&red);
    EXPECT_EQ(colorpanel_colour().red, 0.5) << "owned";
    colorpanel_enable(proxies_.back(), nullptr, 0);
    // The panel's window is shared by the whole process, so the closed case is checked just when
    // the panel really is closed at this point.
    if (!colorpanel_shown()) {
        colorpanel_notify_selection_changed(&red);
        EXPECT_EQ(colorpanel_colour().red, 0.5) << "closed";
    }
}

// Format > Show Colors: the panel opens for no client even when a well had
// it, so that the picks go to the selection; the window reports to the
// panel object.
TEST_F(ColourPanel, ShowColorsOpensThePanelForTheSelection) {
    // Starts with a client attached, which is the case that matters: opening has to detach it
    // first and tell it so with type 4. Only then can the panel follow a selection.
    proxy_log a;
    colorpanel_enable(proxy(a), &kGrey, 0);
    ASSERT_EQ(colorpanel_attached(), proxies_.back());
    // As the program files it at start-up.
    gensym("colorpanel_show_unowned")->binding = reinterpret_cast<void *>(&colorpanel_show_unowned);
    // Opening the window finds the function through the binding of the symbol of that name, so the
    // binding must be set before this call. It is cleared straight after, so that later openings
    // do not go down this path.
    qor::desktop::colour_panel_open();
    gensym("colorpanel_show_unowned")->binding = nullptr;
    EXPECT_EQ(colorpanel_attached(), nullptr);
    EXPECT_TRUE(colorpanel_shown());
    ASSERT_FALSE(a.types.empty());
    EXPECT_EQ(a.types.back(), 4) << "the well heard it leave";
    ASSERT_NE(qor::desktop::colour_panel_window(), nullptr);
    EXPECT_TRUE(qor::desktop::colour_panel_window()->isVisible());
    // Open and unowned, it follows the selection.
    const t_jrgba red{1, 0, 0, 1};
    colorpanel_notify_selection_changed(&red);
    EXPECT_EQ(colorpanel_colour().red, 1);
    // A user's change in the window reaches the panel object (and so a
    // client that takes the panel afterwards).
    proxy_log b;
    colorpanel_enable(proxy(b), &kGrey, 0);
    qor::desktop::colour_panel_selector()->setCurrentColour(juce::Colours::blue);
    // Delivers the waiting change message at once instead of from the message loop, so the
    // client's log can be checked on the next line without a settle.
    qor::desktop::colour_panel_selector()->dispatchPendingMessages();
    EXPECT_FALSE(b.types.empty());
    qor::desktop::colour_panel_close();
}

// --- The colour selector box -------------------------------------------------------------------------

struct panel_record {
    object ob;
};
// Filled by a method of the test's panel class. Methods are registered as plain function pointers,
// which can carry no captured state, so the record has to be global. The fixture empties it before
// each test.
std::vector<t_jrgba> g_panel_colours;

// Gives each test a fresh patcher holding one selector box. The box belongs to the patcher and
// goes with it, so TearDown frees the patcher alone, and nothing when SetUp was skipped.
class SelectorBox : public ColourTools {
protected:
    void SetUp() override {
        ColourTools::SetUp();
        if (IsSkipped()) return;
        patcher_ = make_patcher();
        box_ = newobject_sprintf(patcher_, "@qorclass colorselector @patching_rect 0 0 300 420");
        ASSERT_NE(box_, nullptr);
        g_panel_colours.clear();
    }
    void TearDown() override {
        if (patcher_) object_free(patcher_);
    }
    // Reads the colour by attribute name, as a client would. The result starts as all zeros, so a
    // read that fails shows as transparent black.
    t_jrgba colour() {
        t_jrgba c{};
        object_attr_getjrgba(box_, gensym("color"), &c);
        return c;
    }
    object *patcher_ = nullptr;
    object *box_ = nullptr;
};

// The box starts with all four values at 0. After the list of three, red and alpha must both still
// be 0, so the list was refused as a whole and not applied in part. The list of four is 1, 0, 0,
// 0.5.
TEST_F(SelectorBox, AListOfFourSetsTheColourAndFewerChangeNothing) {
    atom three[3], four[4];
    atom_setfloat(three, 1), atom_setfloat(three + 1, 0), atom_setfloat(three + 2, 0);
    object_method_typed(box_, gensym("list"), 3, three, nullptr);
    EXPECT_EQ(colour().red, 0);
    EXPECT_EQ(colour().alpha, 0);
    for (int i = 0; i < 4; ++i) atom_setfloat(four + i, i == 0 ? 1 : i == 3 ? 0.5 : 0);
    object_method_typed(box_, gensym("list"), 4, four, nullptr);
    EXPECT_EQ(colour().red, 1);
    EXPECT_EQ(colour().alpha, 0.5);
}

// A view that takes the box's component; a panel that records colours.
juce::Component *g_contained = nullptr;
struct t_takingview {
    object ob;
};
struct t_recpanel {
    object ob;
};

// The colour can travel two ways, from the attribute to the selector and from the selector back to
// the attribute. The test checks that neither direction echoes: one change from either side
// reaches the panel exactly once.
TEST_F(SelectorBox, OutsideColoursReachThePanelOnceAndUserChoicesFollow) {
    static qorclass *vc = nullptr, *pc = nullptr;
    if (!vc) {
        vc = class_new("colorselector_test_view", nullptr, nullptr, sizeof(t_takingview), nullptr, 0, 0);
        class_addmethod(vc, as_method(+[](t_takingview *, object *, juce::Component *c) { g_contained = c; }),
                        "setcontainedcomponent", ARG_DIRECT, 0);
        class_register(gensym("nobox"), vc);
        pc = class_new("colorselector_test_panel", nullptr, nullptr, sizeof(t_recpanel), nullptr, 0, 0);
        class_addmethod(pc, as_method(+[](t_recpanel *, t_jrgba *c) { g_panel_colours.push_back(*c); }),
                        "colorchanged", ARG_DIRECT, 0);
        class_register(gensym("nobox"), pc);
    }
    auto *view = static_cast<object *>(object_alloc(vc));
    auto *panel = static_cast<object *>(object_alloc(pc));
    g_contained = nullptr;
    // On this message the box makes its component and hands it to the view through
    // "setcontainedcomponent", where the test's view class just notes the pointer. The checks
    // below work on that component directly.
    object_method(box_, gensym("newpatcherview"), view);
    ASSERT_NE(g_contained, nullptr);
    auto *selector = dynamic_cast<ColourSelectorWithSwatches *>(g_contained);
    ASSERT_NE(selector, nullptr);
    // Without a panel, only the box's colour changes.
    selector->setCurrentColour(juce::Colour(0, 0, 255));
    ASSERT_TRUE(gui_session::dispatch_until([&] { return colour().blue == 1; }));
    EXPECT_TRUE(g_panel_colours.empty());

    object_method(box_, gensym("setpanel"), panel);
    atom half[4];
    for (int i = 0; i < 4; ++i) atom_setfloat(half + i, i == 0 ? 1 : i == 3 ? 0.5 : 0);
    object_attr_setvalueof(box_, gensym("color"), 4, half);
    // Long enough for the selector's own change message to come round. If the box passed that on
    // as a new choice, a second colour would be recorded and the count of 1 would fail.
    settle(80);
    ASSERT_EQ(g_panel_colours.size(), 1u) << "once, through the attribute's change alone";
    EXPECT_EQ(g_panel_colours[0].red, 1);
    // Alpha 0.5 is 127.5 out of 255 and rounds up to 128. A selector without its alpha slider
    // would give 255.
    EXPECT_EQ(selector->currentColour().getAlpha(), 128) << "the box shows its alpha slider";
    // A user's choice in the selector comes back as the box's colour.
    g_panel_colours.clear();
    selector->setCurrentColour(juce::Colour(0, 255, 0));
    ASSERT_TRUE(gui_session::dispatch_until([&] { return colour().green == 1; }));
    EXPECT_EQ(g_panel_colours.size(), 1u);
    // The box is told that the view is going before the component is deleted, so it can let go of
    // it first. The test deletes the component because the test's view merely records the pointer
    // and frees nothing.
    object_method(box_, gensym("freepatcherview"), view);
    delete g_contained;
    object_free(view);
    object_free(panel);
}

// --- The font panel ----------------------------------------------------------------------------------


class FontPanel : public ColourTools {
protected:
    // Makes two sets of targets that share no box: three boxes one below the other, and a single
    // one to their right. Several tests depend on switching between them, since a change of
    // targets decides whether a recent font is added or replaced.
    void SetUp() override {
        ColourTools::SetUp();
        if (IsSkipped()) return;
        install_patcher_standins();
        qor::editor::fonts::fontpanel_reset();
        patcher_ = make_patcher();
        for (int i = 0; i < 3; ++i) boxes_.push_back(make_newobj(patcher_, "pt.pass " + std::to_string(i), 0, 40.0 * i));
        others_.push_back(make_newobj(patcher_, "pt.pass 9", 200, 0));
    }
    // The panel is reset before the patcher is freed, because its targets are boxes of that
    // patcher and it would otherwise be left pointing at them.
    void TearDown() override {
        qor::editor::fonts::fontpanel_reset();
        if (patcher_) object_free(patcher_);
    }
    // Sends the panel its targets as a count and an array of atoms. The count goes in an argument
    // of pointer size, hence the cast. An empty list is allowed and leaves the panel without
    // targets.
    static void set_targets(const std::vector<t_jbox *> &boxes) {
        std::vector<atom> av(boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) atom_setobj(&av[i], &boxes[i]->b_ob);
        object_method(qor::editor::fonts::fontpanel_getinstance(), gensym("set"),
                      reinterpret_cast<void *>(static_cast<long>(av.size())), av.data(), nullptr);
    }
    // Gives the keys in the order they were added, which the tests on recent and favourite fonts
    // depend on. The array of keys is freed here; the dictionary stays with the caller.
    static std::vector<std::string> names(t_dictionary *d) {
        long n = 0;
        symbol **keys = nullptr;
        dictionary_getkeys_ordered(d, &n, &keys);
        std::vector<std::string> out;
        for (long i = 0; i < n; ++i) out.emplace_back(keys[i]->name);
        if (keys) dictionary_freekeys(d, n, keys);
        return out;
    }
    std::vector<std::string> recent() { return names(qor::editor::fonts::fontpanel_getrecent(0)); }
    object *patcher_ = nullptr;
    std::vector<t_jbox *> boxes_, others_;
};

// Five fonts tried on one set of targets count as one choice, so each replaces the one before and
// just the fifth stays. New targets start a new entry. The oldest entry is at the front.
TEST_F(FontPanel, TryingFontsOnTheSameTargetsKeepsOneRecentEntry) {
    using qor::editor::fonts::fontpanel_addrecent;
    set_targets(boxes_);
    for (const char *f : {"Aa", "Bb", "Cc", "Dd", "Ee"}) fontpanel_addrecent(gensym(f));
    EXPECT_EQ(recent(), (std::vector<std::string>{"Ee"}));
    set_targets(others_);
    fontpanel_addrecent(gensym("Ff"));
    EXPECT_EQ(recent(), (std::vector<std::string>{"Ee", "Ff"}));
    // A font already listed keeps its place, even for new targets.
    set_targets(boxes_);
    fontpanel_addrecent(gensym("Ee"));
    EXPECT_EQ(recent(), (std::vector<std::string>{"Ee", "Ff"}));
    // The 21st distinct font drops the oldest.
    for (int i = 0; i < 19; ++i) {
        // The targets change at every turn, so each font gets an entry of its own. The turn at 0
        // uses others_, because boxes_ was set last. Two entries and 19 more make 21; the list
        // holds 20, so "Ee" goes and "Ff" is the front.
        set_targets(i % 2 ? boxes_ : others_);
        fontpanel_addrecent(gensym(("Font" + std::to_string(i)).c_str()));
    }
    ASSERT_EQ(recent().size(), 20u);
    EXPECT_EQ(recent().front(), "Ff");
    EXPECT_EQ(recent().back(), "Font18");
}

TEST_F(FontPanel, AFontChangeOfBoxesIsOneUndoStepOfTheBoxesThatDiffer) {
    using qor::editor::fonts::fontpanel_setattr;
    object *controller = jpatcher_get_controller(patcher_);
    for (t_jbox *b : boxes_) object_attr_setfloat(b, gensym("fontsize"), 12);
    // The third box starts at 14, the size chosen later. It does not differ then and is not part
    // of the change, which shows after the undo: the first box goes back to 12 and this one stays
    // at 14.
    object_attr_setfloat(boxes_[2], gensym("fontsize"), 14);
    set_targets(boxes_);
    atom twelve, fourteen;
    atom_setfloat(&twelve, 12);
    atom_setfloat(&fourteen, 14);
    set_targets(std::vector<t_jbox *>{boxes_[0], boxes_[1]});
    EXPECT_FALSE(fontpanel_setattr(gensym("fontsize"), 1, &twelve)) << "the size they have";
    EXPECT_EQ(jpatchercontroller_canundo(controller), 0);
    set_targets(boxes_);
    EXPECT_TRUE(fontpanel_setattr(gensym("fontsize"), 1, &fourteen));
    for (t_jbox *b : boxes_) EXPECT_EQ(object_attr_getfloat(b, gensym("fontsize")), 14);
    ASSERT_EQ(jpatchercontroller_canundo(controller), 1);
    // Named as a localised "changefont" transaction is.
    object *reference = make_patcher();
    // The expected undo name depends on the language, so it is not written out. The same
    // transaction is made in a second patcher, and the two names are compared while both patchers
    // still exist.
    object *rc = jpatcher_get_controller(reference);
    t_jbox *rb = make_newobj(reference, "pt.pass 5");
    jpatchercontroller_begintransaction_localized(rc, gensym("changefont"));
    object *one[] = {&rb->b_ob};
    jpatchercontroller_setattr(rc, 1, one, gensym("fontsize"), 0, 1, &fourteen);
    jpatchercontroller_endtransaction(rc);
    EXPECT_STREQ(jpatchercontroller_topundoname(controller), jpatchercontroller_topundoname(rc));
    object_free(reference);
    jpatchercontroller_undo(controller);
    EXPECT_EQ(jpatchercontroller_canundo(controller), 0) << "one step";
    EXPECT_EQ(object_attr_getfloat(boxes_[0], gensym("fontsize")), 12);
    EXPECT_EQ(object_attr_getfloat(boxes_[2], gensym("fontsize")), 14);
}

// The flags add up: 1 stands for a different name and 4 for a different size, so both together
// give 5. The face is set to the same value in both boxes and adds nothing. The name answered is
// that of the first target.
TEST_F(FontPanel, MixedFlagsTellWhichPartsOfTheFontDiffer) {
    qor::editor::fonts::target_font_info info;
    object_attr_setsym(boxes_[0], gensym("fontname"), gensym("Lato"));
    object_attr_setsym(boxes_[1], gensym("fontname"), gensym("DejaVu Sans"));
    for (t_jbox *b : {boxes_[0], boxes_[1]}) {
        object_attr_setfloat(b, gensym("fontsize"), 12);
        object_attr_setlong(b, gensym("fontface"), 0);
    }
    set_targets(std::vector<t_jbox *>{boxes_[0], boxes_[1]});
    ASSERT_TRUE(qor::editor::fonts::fontpanel_gettargetfontinfo(&info));
    EXPECT_EQ(info.mixed, 1);
    EXPECT_STREQ(info.name->name, "Lato");
    object_attr_setfloat(boxes_[1], gensym("fontsize"), 20);
    qor::editor::fonts::fontpanel_gettargetfontinfo(&info);
    EXPECT_EQ(info.mixed, 5);
    set_targets(std::vector<t_jbox *>{});
    EXPECT_FALSE(qor::editor::fonts::fontpanel_gettargetfontinfo(&info));
    EXPECT_EQ(info.mixed, 0);
}

// A font that is already fixed-width must come back as it is, so that the call can be applied to
// any choice without changing one that was acceptable.
TEST_F(FontPanel, AProportionalFontIsReplacedByTheDefaultFixedWidthOne) {
    const char *fixed = jfont_get_default_fixedwidth_name();
    ASSERT_NE(fixed, nullptr);
    EXPECT_STREQ(qor::editor::fonts::fontpanel_enforce_fixedwidth(gensym("DejaVu Sans"))->name, fixed);
    EXPECT_STREQ(qor::editor::fonts::fontpanel_enforce_fixedwidth(gensym(fixed))->name, fixed);
}

// The font menus of data-view cells (the inspector's font rows) list the
// panel's recent and favourite fonts, sorted, and add favourites to it.
TEST_F(FontPanel, TheDataViewsFontMenusListThePanelsFonts) {
    // The data view reaches the font panel through these three functions and not by calling it
    // directly, so they must have been installed before any menu is built.
    const font_menu_source &menus = dataview_font_menu_source();
    ASSERT_TRUE(menus.recent && menus.favorites && menus.addfavorite) << "the panel's set-up installs them";
    auto texts = [](const std::vector<symbol *> &v) {
        std::vector<std::string> out;
        for (symbol *s : v) out.emplace_back(s->name);
        return out;
    };
    set_targets(boxes_);
    qor::editor::fonts::fontpanel_addrecent(gensym("Zeta"));
    // The targets are changed between the two fonts because on the same targets "Alpha" would take
    // the place of "Zeta". Added in this order, they also show that the menu sorts.
    set_targets(others_);
    qor::editor::fonts::fontpanel_addrecent(gensym("Alpha"));
    EXPECT_EQ(texts(menus.recent(false)), (std::vector<std::string>{"Alpha", "Zeta"}));
    EXPECT_TRUE(menus.favorites().empty());
    menus.addfavorite(gensym("Lato"));
    menus.addfavorite(gensym("Arimo"));
    EXPECT_EQ(texts(menus.favorites()), (std::vector<std::string>{"Arimo", "Lato"}));
    EXPECT_EQ(names(fontpanel_getfavorites()), (std::vector<std::string>{"Lato", "Arimo"})) << "kept in their order";
}

TEST_F(FontPanel, TheFontListsAreReadAtTheStartAndWrittenAtShutDown) {
    write_text("recentfonts.qorfonts", R"({"Old One": "", "Old Two": ""})");
    write_text("favoritefonts.qorfonts", "not json");
    // Resetting makes the panel read its lists again, so the two files have to be written before
    // this. The reset in SetUp ran while the folder was still empty.
    qor::editor::fonts::fontpanel_reset();
    EXPECT_EQ(recent(), (std::vector<std::string>{"Old One", "Old Two"}));
    EXPECT_TRUE(names(fontpanel_getfavorites()).empty()) << "unreadable: empty";
    EXPECT_EQ(qor::editor::fonts::fontpanel_write_lists(), 0);
    // The favourites could not be read and were not changed, so writing leaves the file alone. Had
    // the empty list been written out, the user's unreadable file would have been lost.
    EXPECT_EQ(read_text(settings_dir() / "favoritefonts.qorfonts"), "not json") << "unchanged: left as it is";
    fontpanel_addfavorite(gensym("Lato"));
    set_targets(boxes_);
    qor::editor::fonts::fontpanel_addrecent(gensym("New"));
    EXPECT_EQ(qor::editor::fonts::fontpanel_write_lists(), 0);
    t_dictionary *d = dictionary_fromjson(read_text(settings_dir() / "recentfonts.qorfonts").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(names(d), (std::vector<std::string>{"Old One", "Old Two", "New"}));
    object_free(d);
    d = dictionary_fromjson(read_text(settings_dir() / "favoritefonts.qorfonts").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(names(d), (std::vector<std::string>{"Lato"}));
    object_free(d);
    // Unchanged lists are not written again; a failed write is answered.
    qor::editor::fonts::fontpanel_addrecent(gensym("Newer"));
    fs::remove(settings_dir() / "recentfonts.qorfonts");
    fs::create_directories(settings_dir() / "recentfonts.qorfonts");
    EXPECT_NE(qor::editor::fonts::fontpanel_write_lists(), 0);
}

TEST_F(FontPanel, ShowingWithTheNativePreferenceOffOpensTheToolkitPanel) {
    // This program's copy of the window class, whose windows its toolkit shows.
    ASSERT_TRUE(qor::test::register_own_copy("nobox", "jwind", jwind_initclass));
    preferences_setlong("nativefontpanel", 0);
    ASSERT_EQ(preferences_getlong("nativefontpanel"), 0);
    set_targets(boxes_);
    object_method(qor::editor::fonts::fontpanel_getinstance(), gensym("show"));
    // The window comes up from the message loop, so the test waits for it, for at most two
    // seconds, instead of checking at once.
    EXPECT_TRUE(gui_session::dispatch_until([] { return jucefontpanel_isvisible() != 0; }, 2000));
    object_method(qor::editor::fonts::fontpanel_getinstance(), gensym("hide"));
    settle();
    EXPECT_FALSE(jucefontpanel_isvisible());
    qor::desktop::font_panel_free();
}

// A box that counts the "fontinfochanged" it is sent.
struct t_fontbox {
    // Must stay the first member: the box functions are given the address of the whole struct and
    // treat it as a t_jbox.
    t_jbox box;
    long infochanged;
};

// Registers the class at the first call and answers the same one afterwards. It has to be called
// before a box is made by this name, and the constructor relies on that too, as it looks the class
// up by name.
qorclass *font_box_class() {
    static qorclass *c = [] {
        qorclass *k = class_new(
            "colortools.fontbox", as_method(+[](symbol *, long argc, atom *argv) -> void * {
                t_dictionary *d = object_dictionaryarg(argc, argv);
                qorclass *own = class_findbyname(gensym("box"), gensym("colortools.fontbox"), nullptr);
                if (!d || !own) return nullptr;
                auto *x = static_cast<t_fontbox *>(object_alloc(own));
                // The order matters. The box part is set up first, with a partly made box freed if
                // that fails. The attributes from the dictionary are applied to it next, and
                // jbox_ready comes last, when the box has its final state.
                if (jbox_new(&x->box, JBOX_FONTATTR, argc, argv) != 0) {
                    object_free(x);
                    return nullptr;
                }
                x->box.b_firstin = &x->box.b_ob;
                x->infochanged = 0;
                attr_dictionary_process(x, d);
                jbox_ready(&x->box);
                return x;
            }),
            as_method(+[](t_fontbox *x) { jbox_free(&x->box); }), sizeof(t_fontbox), nullptr, ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, JBOX_FONTATTR);
        class_addmethod(k, as_method(+[](t_fontbox *x) { ++x->infochanged; }), "fontinfochanged", 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

// The chooser's size reaches the boxes through the application's
// "fontpanelfontsize": the size they all have changes nothing and tells
// nobody; another size is one undo step and every target hears of it.
TEST_F(FontPanel, TheChoosersSizeTellsTheBoxesOnlyWhenItChangesOne) {
    // Two boxes start at 12 and the third at 14. Sending 12 to the first two changes nothing and
    // is silent. Sending 14 to all three changes two of them, but the third is told as well, since
    // one change among the targets is news for all.
    ASSERT_NE(font_box_class(), nullptr);
    object *app = static_cast<object *>(gensym("qor")->binding);
    ASSERT_NE(app, nullptr);
    ASSERT_NE(object_attr_get(app, gensym("fontpanelfontsize")), nullptr);
    std::vector<t_fontbox *> b;
    for (int i = 0; i < 3; ++i) {
        object *made = newobject_sprintf(patcher_, "@qorclass colortools.fontbox @patching_rect %d 100 60 20", 60 * i);
        ASSERT_NE(made, nullptr);
        b.push_back(reinterpret_cast<t_fontbox *>(made));
        object_attr_setfloat(made, gensym("fontsize"), i == 2 ? 14 : 12);
    }
    object *controller = jpatcher_get_controller(patcher_);
    set_targets({&b[0]->box, &b[1]->box});
    // Setting the attribute on the application object is the way the chooser's size arrives, so
    // this checks the whole path and not just the panel's own function.
    object_attr_setfloat(app, gensym("fontpanelfontsize"), 12);
    EXPECT_EQ(jpatchercontroller_canundo(controller), 0) << "the size they have";
    EXPECT_EQ(b[0]->infochanged + b[1]->infochanged, 0);
    set_targets({&b[0]->box, &b[1]->box, &b[2]->box});
    object_attr_setfloat(app, gensym("fontpanelfontsize"), 14);
    for (t_fontbox *x : b) {
        EXPECT_EQ(object_attr_getfloat(x, gensym("fontsize")), 14);
        EXPECT_EQ(x->infochanged, 1);
    }
    EXPECT_EQ(jpatchercontroller_canundo(controller), 1);
    jpatchercontroller_undo(controller);
    EXPECT_EQ(jpatchercontroller_canundo(controller), 0) << "one step";
    EXPECT_EQ(object_attr_getfloat(b[0], gensym("fontsize")), 12);
}

// A font client window: a window class of its own with the font
// attributes, made a client by the font panel's class set-up.
struct t_fontwindow {
    object ob;
    symbol *fontname;
    char fontface;
    double fontsize;
    char isfixedwidth;
};

// The fields are reached through attributes by offset. The client set-up then adds what the class
// does not define itself and the test below uses: "fontpanel_isclientwindow", "fonttarget",
// "showfontpanel" and "hidefontpanel".
qorclass *font_window_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("colortools_test_fontwindow", nullptr, nullptr, sizeof(t_fontwindow), nullptr, 0);
        class_addattr(k, attr_offset_new("fontname", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_fontwindow, fontname)));
        class_addattr(k, attr_offset_new("fontface", gensym("char"), 0, nullptr, nullptr, offsetof(t_fontwindow, fontface)));
        class_addattr(k, attr_offset_new("fontsize", gensym("float64"), 0, nullptr, nullptr, offsetof(t_fontwindow, fontsize)));
        class_addattr(k, attr_offset_new("fontpanel_isfixedwidth", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(t_fontwindow, isfixedwidth)));
        qor::editor::fonts::fontpanel_clientwindow_initclass(k);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The window's "showfontpanel" gives the panel the window as its target:
// the toolkit panel lists only fixed-width families for a window that takes
// only those, and every family for one that takes any.
TEST_F(FontPanel, AClientWindowThatTakesOnlyFixedWidthFontsPassesTheFlag) {
    ASSERT_TRUE(qor::test::register_own_copy("nobox", "jwind", jwind_initclass));
    preferences_setlong("nativefontpanel", 0);
    const char *fixed = jfont_get_default_fixedwidth_name();
    ASSERT_NE(fixed, nullptr);
    // The class has no constructor, so the window comes straight from object_alloc, and the test
    // fills in the font fields before the panel can read them.
    auto *w = static_cast<t_fontwindow *>(object_alloc(font_window_class()));
    ASSERT_NE(w, nullptr);
    w->fontname = gensym(fixed);
    w->fontsize = 12;
    EXPECT_EQ(object_attr_getlong(w, gensym("fontpanel_isclientwindow")), 1);
    EXPECT_EQ(object_attr_getobj(w, gensym("fonttarget")), &w->ob) << "the window is its own target";
    // Shows the panel for the window with the given flag and answers the families it lists, or an
    // empty list when there is no panel component. The flag is set before the message is sent,
    // because it is read when the window hands itself to the panel.
    auto families = [&](char fixedonly) {
        w->isfixedwidth = fixedonly;
        atom rv;
        atom_setlong(&rv, 0);
        object_method_typed(w, gensym("showfontpanel"), 0, nullptr, &rv);
        EXPECT_TRUE(gui_session::dispatch_until([] { return jucefontpanel_isvisible() != 0; }, 2000));
        // Shown now: the window's font goes to the panel again.
        object_method_typed(w, gensym("showfontpanel"), 0, nullptr, &rv);
        settle();
        qor::desktop::FontPanelComponent *c = qor::desktop::font_panel_component();
        return c ? c->familyModel().items() : juce::StringArray();
    };
    const juce::StringArray only = families(1);
    ASSERT_FALSE(only.isEmpty());
    for (const juce::String &f : only) EXPECT_TRUE(jfont_isfixedwidth(f.toRawUTF8())) << f;
    EXPECT_EQ(qor::editor::fonts::fontpanel_targets(), (std::vector<object *>{&w->ob}));
    const juce::StringArray all = families(0);
    EXPECT_GT(all.size(), only.size()) << "every family for a window that takes any";
    atom rv;
    object_method_typed(w, gensym("hidefontpanel"), 0, nullptr, &rv);
    settle();
    EXPECT_FALSE(jucefontpanel_isvisible());
    // The window is the panel's target at this point, so the panel is made to forget it before it
    // is freed.
    qor::editor::fonts::fontpanel_reset();
    object_free(w);
    qor::desktop::font_panel_free();
}

// --- The colour well ---------------------------------------------------------------------------------

struct t_recpopup {
    object ob;
};
// Written by the methods of the test's popup, listener and caption classes, which are plain
// function pointers and need globals to record into. ColourWell's SetUp empties all three, so a
// test sees its own entries.
std::vector<std::string> g_popup_log;
std::vector<std::string> g_well_log;
std::vector<std::string> g_caption_log;

struct t_reccaption {
    object ob;
};

// A well's preview picture "cp_strip.svg": black but for a white strip down
// its left quarter. Made by this program's toolkit (the SVG cache belongs to
// the library's); the test that makes it owns it.
std::unique_ptr<juce::Drawable> make_strip_picture() {
    // The view box is 24 units wide and the white strip 6, a quarter. Drawn in a 24 pixel square
    // that starts at 3, one unit is one pixel, so the strip covers x from 3 up to 9.
    const char *svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
                      R"(<rect x="6" y="0" width="18" height="24" fill="#000000"/>)"
                      R"(<rect x="0" y="0" width="6" height="24" fill="#ffffff"/></svg>)";
    std::unique_ptr<juce::XmlElement> xml = juce::parseXML(juce::String(svg));
    return xml ? juce::Drawable::createFromSVG(*xml) : nullptr;
}
// Borrowed from the test that made the picture. It is set back to null before the end of that
// test, when the owner destroys the drawing.
juce::Drawable *g_strip_picture = nullptr;
// The well asks for "cp_strip.svg" when its preview attribute is "strip", so the prefix and the
// ending are added on the well's side. Any other name gets null, and the well then paints its
// disc.
void *strip_picture(symbol *name) {
    return std::string(name->name) == "cp_strip.svg" ? g_strip_picture : nullptr;
}

struct t_welllistener {
    object ob;
};

// A well's component, 30 x 30, in a window of its own.
struct shown_well {
    // Declared before the component, so the component is destroyed first. The destructor also
    // takes it out of the window by hand. Copying is ruled out because the window holds the
    // address of this very component.
    qor::test::event_window window{{60, 60, 40, 40}};
    ColorWellComponent c;
    explicit shown_well(t_colorwell *w) : c(w) {
        c.setBounds(0, 0, 30, 30);
        window.addAndMakeVisible(c);
        settle();
    }
    ~shown_well() { window.removeChildComponent(&c); }
    shown_well(const shown_well &) = delete;
    shown_well &operator=(const shown_well &) = delete;
};

// Replaces the popup and caption classes by ones that record what the well asks of them, and
// attaches a listener to each well. A test can then compare whole sequences of messages, in order,
// without any real popup on the screen.
class ColourWell : public ColourTools {
protected:
    void SetUp() override {
        ColourTools::SetUp();
        if (IsSkipped()) return;
        install_patcher_standins();
        // Static so that the lambdas below can use them without capturing, which they need to
        // remain plain function pointers. Each is read when an object is made, and by then
        // class_new has long filled it in.
        static qorclass *pc = nullptr, *lc = nullptr, *cc = nullptr;
        if (!pc) {
            // The caption the well makes: what it is shown with.
            cc = class_new("caption",
                           as_method(+[](symbol *, long, atom *) -> void * { return object_alloc(cc); }), nullptr,
                           sizeof(t_reccaption), nullptr, ARG_ATOMS, 0);
            // Called as the program's caption is: the rectangle as numbers.
            constexpr qor::editor::caption_show_fn show =
                [](object *, object *, double, double, double w, double h, const char *text, const t_jrgba *ink,
                   const t_jrgba *bg, long side, long edges, long dimmed) {
                    // Cuts a number down to its whole part so that the log can be compared as
                    // text: a width of 24.0 becomes "24". The position is left out of the entry on
                    // purpose of this format; just the size, side, edges, colours given and
                    // dimming are recorded.
                    auto n = [](auto v) { return std::to_string(static_cast<long>(v)); };
                    g_caption_log.push_back(std::string("show ") + (text ? text : "") + " " + n(w) + "x" + n(h) +
                                            " side " + n(side) + " edges " + n(edges) + (ink ? " ink" : "") +
                                            (bg ? " background" : "") + " dimmed " + n(dimmed));
                };
            class_addmethod(cc, as_method(show), "show", ARG_DIRECT, 0);
            class_addmethod(cc, as_method(+[](t_reccaption *) { g_caption_log.push_back("hide"); }), "hide", 0);
            qor::test::displace_class("nobox", "caption");
            class_register(gensym("nobox"), cc);
            pc = class_new("colorpopup",
                           as_method(+[](object *well, t_atom_long offset, t_atom_long flags) -> void * {
                               g_popup_log.push_back("new " + std::to_string(offset) + " " + std::to_string(flags));
                               auto *p = static_cast<t_recpopup *>(object_alloc(pc));
                               // Makes the well a listener of its popup, so the well hears when
                               // the popup goes. That is how its popup pointer can return to null
                               // when the popup is freed.
                               object_attach_byptr_register(well, p, gensym("nobox"));
                               return p;
                           }),
                           as_method(+[](t_recpopup *) { g_popup_log.push_back("free"); }), sizeof(t_recpopup),
                           nullptr, ARG_OBJ, ARG_LONG, ARG_LONG, 0);
            class_addmethod(pc, as_method(+[](t_recpopup *, object *, object *, t_rect *) {
                                g_popup_log.push_back("show");
                            }),
                            "show", ARG_DIRECT, 0);
            class_addmethod(pc, as_method(+[](t_recpopup *, t_rect *r) {
                                g_popup_log.push_back("updateviewrect " + std::to_string(static_cast<int>(r->x)));
                            }),
                            "updateviewrect", ARG_DIRECT, 0);
            qor::test::displace_class("nobox", "colorpopup");
            class_register(gensym("nobox"), pc);
            lc = class_new("colorwell_test_listener", nullptr, nullptr, sizeof(t_welllistener), nullptr, 0, 0);
            class_addmethod(lc,
                            as_method(+[](t_welllistener *, symbol *, symbol *msg, void *, void *) -> t_qor_err {
                                // Attribute changes are left out, since almost anything done to a
                                // well causes some. What remains are the messages meant for a
                                // well's clients.
                                if (msg != gensym("attr_modified")) g_well_log.push_back(msg->name);
                                return 0;
                            }),
                            "notify", ARG_DIRECT, 0);
            class_register(gensym("nobox"), lc);
        }
        listener_class_ = lc;
        g_popup_log.clear();
        g_well_log.clear();
        g_caption_log.clear();
        patcher_ = make_patcher();
    }
    void TearDown() override {
        // The listeners go while the wells they are attached to still exist. The patcher then
        // takes the wells with it, and the queue is run last, so that proxies waiting there to be
        // freed do not spill into the next test.
        for (object *l : listeners_) object_free(l);
        if (patcher_) object_free(patcher_);
        sched_dequeue();
    }
    // Makes a well of 24 by 24 with any further attributes given as text. The listener is attached
    // after the well is made, so messages from its creation are not in the log. Answers null if
    // the box could not be made.
    t_colorwell *well(const char *extra = "") {
        object *b = newobject_sprintf(patcher_, "@qorclass colorwell @patching_rect 0 0 24 24 %s", extra);
        if (!b) return nullptr;
        auto *l = static_cast<object *>(object_alloc(listener_class_));
        object_attach_byptr_register(l, b, gensym("box"));
        listeners_.push_back(l);
        return reinterpret_cast<t_colorwell *>(b);
    }
    qorclass *listener_class_ = nullptr;
    object *patcher_ = nullptr;
    std::vector<object *> listeners_;
};

// The same message opens and closes, depending on whether a popup is there. Opening creates the
// popup, shows it and tells the clients. Closing frees it and tells them nothing further, so the
// second log stays as it was.
TEST_F(ColourWell, ShowpopupOpensThenCloses) {
    t_colorwell *w = well("@isfillattr 1");
    ASSERT_NE(w, nullptr);
    object_method(w, gensym("showpopup"));
    EXPECT_EQ(g_popup_log, (std::vector<std::string>{"new 4 11", "show"}));
    EXPECT_EQ(g_well_log, (std::vector<std::string>{"popupshowing"}));
    EXPECT_NE(w->popup, nullptr);
    object_method(w, gensym("showpopup"));
    EXPECT_EQ(g_popup_log.back(), "free");
    EXPECT_EQ(w->popup, nullptr);
    EXPECT_EQ(g_well_log, (std::vector<std::string>{"popupshowing"}));
}

// The first well has a gesture open when the second takes the panel. Its client must hear the end
// of the transaction and then the stop, the same order as types 3 and 4 of a proxy. Both wells'
// listeners write to the one log.
TEST_F(ColourWell, UpdatecolorTakesThePanelFromAnotherWell) {
    t_colorwell *a = well(), *b = well();
    const t_jrgba red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    object_method(a, gensym("updatecolor"), &red);
    ASSERT_NE(a->proxy, nullptr);
    EXPECT_EQ(colorpanel_attached(), a->proxy);
    left_down = true;
    t_jrgba c{0.5, 0, 0, 1};
    object_method(colorpanel_instance(), gensym("colorchanged"), &c);
    g_well_log.clear();
    object_method(b, gensym("updatecolor"), &blue);
    EXPECT_EQ(g_well_log, (std::vector<std::string>{"colorchange", "colorwell_endtransaction", "colorwell_stop"}));
    EXPECT_EQ(a->proxy, nullptr) << "forgotten";
    EXPECT_EQ(colorpanel_attached(), b->proxy);
    left_down = false;
    sched_dequeue();  // the forgotten proxy goes now
}

// Even turns give the panel to one well and odd turns to the other, so each turn after the first
// leaves a proxy behind. The queue is run at every tenth turn, so up to ten of them wait together
// before they are freed.
TEST_F(ColourWell, AHundredPanelHandOversFreeEveryForgottenProxy) {
    t_colorwell *a = well(), *b = well();
    const t_jrgba red{1, 0, 0, 1};
    for (int i = 0; i < 100; ++i) {
        object_method(i % 2 ? a : b, gensym("updatecolor"), &red);
        if (i % 10 == 0) sched_dequeue();
    }
    sched_dequeue();
    EXPECT_TRUE(a->proxy || b->proxy);
    EXPECT_EQ(colorpanel_attached(), a->proxy ? a->proxy : b->proxy);
}

// Only a changed x of the box in a view moves the open popup.
TEST_F(ColourWell, AVerticalMoveDoesNotMoveTheOpenPopup) {
    t_colorwell *w = well();
    object *view = make_view(patcher_);
    ASSERT_NE(view, nullptr);
    object_method(w, gensym("showpopup"));
    ASSERT_NE(w->popup, nullptr);
    object *rect_attr = object_attr_get(view, gensym("rect"));
    ASSERT_NE(rect_attr, nullptr);
    // Moves the box and then sends the well the notice it gets when a view's rectangle changes.
    // The popup follows x alone: the moves go from 0 to 10, then down with x still 10, then to 30,
    // which makes two updates for three notices.
    auto moved = [&](double x, double y) {
        t_rect r{x, y, 24, 24};
        jbox_set_rect_for_sym(&w->box.b_ob, gensym("patching_rect"), &r);
        object_method(w, gensym("notify"), gensym("nobox"), gensym("attr_modified"), view, rect_attr);
    };
    g_popup_log.clear();
    moved(10, 10);
    moved(10, 60);
    moved(30, 60);
    EXPECT_EQ(g_popup_log, (std::vector<std::string>{"updateviewrect 10", "updateviewrect 30"}));
    object_method(w, gensym("showpopup"));
    object_free(view);
}

// Closing the popup lets go of the panel: the well's client hears the end
// of an open gesture and the leaving, and the proxy goes once.
TEST_F(ColourWell, ClosingThePopupReleasesThePanel) {
    // The picker message attaches the well's proxy to the panel, and a pick with the button held
    // opens a gesture. The popup then reports that it is hiding, and the well has to undo all of
    // this by itself, in the order the log shows.
    t_colorwell *w = well();
    const t_jrgba red{1, 0, 0, 1};
    object_method(w, gensym("showpopup"));
    object_method(w, gensym("picker"), reinterpret_cast<void *>(0), &red);
    ASSERT_NE(w->proxy, nullptr);
    left_down = true;
    t_jrgba c{0.5, 0, 0, 1};
    object_method(colorpanel_instance(), gensym("colorchanged"), &c);
    g_well_log.clear();
    object *popup = w->popup;
    object_method(w, gensym("notify"), gensym("nobox"), gensym("popuphiding"), popup, nullptr);
    // The gesture ends, and the well's clients hear the popup close.
    EXPECT_EQ(g_well_log, (std::vector<std::string>{"colorwell_endtransaction", "colorwell_stop", "popuphiding"}));
    EXPECT_EQ(w->proxy, nullptr);
    EXPECT_EQ(colorpanel_attached(), nullptr);
    // The well notes when its popup closed. A release that comes too soon after that moment does
    // not open the popup again.
    EXPECT_GT(w->popupclosetime, 0);
    EXPECT_EQ(w->popup, nullptr);
    object_free(popup);  // a popup that hides goes by itself
    left_down = false;
    sched_dequeue();
}

TEST_F(ColourWell, SetWithoutStoreChangesOnlyThePicture) {
    t_colorwell *w = well("@color 0. 1. 0. 1.");
    t_fillspec f{};
    f.color = {1, 0, 0, 1};
    // Red is given to a well whose stored colour is green. Its clients hear "colorchanged", but
    // reading the well afterwards must still give green.
    object_method(w, gensym("set"), &f, reinterpret_cast<void *>(0), reinterpret_cast<void *>(1));
    EXPECT_EQ(g_well_log, (std::vector<std::string>{"colorchanged"}));
    t_fillspec got{};
    object_method(w, gensym("get"), &got);
    EXPECT_EQ(got.color.green, 1);
    EXPECT_EQ(got.color.red, 0);
}

// Hovering shows the caption, dimmed when the well is disabled; a press or
// leaving hides it; a well without caption text shows none.
TEST_F(ColourWell, TheCaptionShowsOnHoverDimmedWhenDisabledAndNeverWithoutText) {
    // The pointer is moved onto the component and then far off the screen, with a settle after
    // each so the enter and leave events arrive. The entry's 24 is the box's width from its
    // patching rectangle, not the component's 30.
    t_colorwell *w = well("@captiontext Fill");
    ASSERT_NE(w, nullptr);
    shown_well shown(w);
    qor::test::event_window &window = shown.window;
    ColorWellComponent &c = shown.c;
    window.pointer(c, {10, 10}, {});
    settle();
    window.pointer_at({-1000, -1000}, {});
    settle();
    // The well's text and width, below it with edge lines, on the palette's background.
    EXPECT_EQ(g_caption_log, (std::vector<std::string>{"show Fill 24x0 side 1 edges 1 background dimmed 0", "hide"}));
    g_caption_log.clear();
    w->disabled = 1;
    window.pointer(c, {10, 10}, {});
    settle();
    EXPECT_EQ(g_caption_log, (std::vector<std::string>{"show Fill 24x0 side 1 edges 1 background dimmed 1"}));
    window.pointer_at({-1000, -1000}, {});
    settle();
    g_caption_log.clear();
    t_colorwell *plain = well();
    object_method(plain, gensym("showcaption"));
    // Hiding is passed on even when nothing was shown, so the log holds a single "hide" and no
    // "show" before it.
    object_method(plain, gensym("hidecaption"));
    EXPECT_EQ(g_caption_log, (std::vector<std::string>{"hide"})) << "no text: never shown";
}

// A preview picture: its black parts in the well's colour, its white parts
// in the background's contrasting colour; a translucent colour as the colour
// over black in the upper half and over white in the lower one.
TEST_F(ColourWell, APreviewPictureIsRecolouredAndATranslucentColourSplits) {
    // The picture must live as long as a well may paint it, so this test owns it and clears both
    // the service and the global pointer before it returns.
    const std::unique_ptr<juce::Drawable> strip_owner = make_strip_picture();
    ASSERT_NE(strip_owner, nullptr);
    g_strip_picture = strip_owner.get();
    services().preview_picture = strip_picture;
    auto near = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getRed() - b.getRed()) <= 2 && std::abs(a.getGreen() - b.getGreen()) <= 2 &&
               std::abs(a.getBlue() - b.getBlue()) <= 2;
    };
    const juce::Colour strip = juce::Colours::white.contrasting(0.6f);
    struct paint_case {
        const char *colour;
        juce::Colour top, bottom;
    };
    // Half red over black is a dark red, near (128, 0, 0), and over white a pink, near (255, 127,
    // 127). The opaque case expects plain red in both halves, so the split must appear for
    // translucent colours alone.
    const juce::Colour half_red = juce::Colour::fromFloatRGBA(1, 0, 0, 0.5f);
    const paint_case cases[] = {
        {"1. 0. 0. 1.", juce::Colours::red, juce::Colours::red},
        {"1. 0. 0. 0.5", juce::Colours::black.overlaidWith(half_red), juce::Colours::white.overlaidWith(half_red)},
    };
    for (const paint_case &pc : cases) {
        t_colorwell *w = well((std::string("@preview strip @bgcolor 1. 1. 1. 1. @color ") + pc.colour).c_str());
        ASSERT_NE(w, nullptr);
        shown_well shown(w);
        ASSERT_TRUE(shown.c.hasPreview());
        const juce::Image picture = shown.window.picture(shown.c);
        qor::test::keep_png(picture, "colour_tools", std::string("well_preview_") + (pc.top == pc.bottom ? "opaque" : "split") + ".png");
        // The picture fills (3, 3, 24, 24); its strip is x 3 to 9.
        EXPECT_TRUE(near(picture.getPixelAt(20, 6), pc.top)) << pc.colour << ": " << picture.getPixelAt(20, 6).toString();
        EXPECT_TRUE(near(picture.getPixelAt(20, 24), pc.bottom)) << pc.colour << ": " << picture.getPixelAt(20, 24).toString();
        EXPECT_TRUE(near(picture.getPixelAt(5, 15), strip)) << pc.colour << ": " << picture.getPixelAt(5, 15).toString();
        EXPECT_EQ(picture.getPixelAt(1, 1), juce::Colours::white) << "outside the picture";
    }
    // A well without a picture of that name paints its disc.
    t_colorwell *w = well("@preview none");
    {
        // In a scope of its own, so that the component is gone before the fixture frees the well
        // it points to.
        ColorWellComponent c(w);
        EXPECT_FALSE(c.hasPreview());
    }
    services().preview_picture = nullptr;
    g_strip_picture = nullptr;
}

// The component: a disc inset by 3, darkened while pressed in its left
// part; a translucent colour over black and white halves in a picture.
TEST_F(ColourWell, TheComponentPaintsADiscDarkenedByAPressOnTheLeft) {
    t_colorwell *w = well("@color 1. 0. 0. 1. @bgcolor 1. 1. 1. 1.");
    ASSERT_NE(w, nullptr);
    shown_well shown(w);
    qor::test::event_window &window = shown.window;
    ColorWellComponent &c = shown.c;
    juce::Image picture = window.picture(c);
    qor::test::keep_png(picture, "colour_tools", "well.png");
    EXPECT_EQ(picture.getPixelAt(15, 15).getRed(), 255);
    EXPECT_EQ(picture.getPixelAt(1, 1), juce::Colours::white) << "outside the disc";
    // The component is 30 wide and its right third starts at 20. A press at x 5 darkens the disc
    // and one at x 28 does not. The darkening lasts until the release, so the picture is taken in
    // between.
    window.press(c, {5, 15});
    settle();
    EXPECT_TRUE(c.pressDarkens());
    EXPECT_LT(window.picture(c).getPixelAt(15, 15).getRed(), 200);
    window.release(c, {5, 15});
    settle();
    EXPECT_FALSE(c.pressDarkens());
    window.press(c, {28, 15});
    EXPECT_FALSE(c.pressDarkens()) << "the right third";
    window.release(c, {28, 15});
    settle();
    // A release can open the popup. If one is open now, the same message closes it, so none is
    // left when the patcher is freed.
    if (w->popup) object_method(w, gensym("showpopup"));
}

// The time the popup closed is written into the well directly, so the test need not wait. Closed
// just now, a click opens nothing; closed 600 earlier, the same click opens the popup. The limit
// therefore lies somewhere between the two.
TEST_F(ColourWell, AReleaseSoonAfterThePopupClosedDoesNotReopenIt) {
    t_colorwell *w = well();
    shown_well shown(w);
    qor::test::event_window &window = shown.window;
    ColorWellComponent &c = shown.c;
    w->popupclosetime = systimer_gettime();
    window.click(c, {5, 5});
    settle();
    EXPECT_EQ(w->popup, nullptr);
    w->popupclosetime = systimer_gettime() - 600;
    window.click(c, {5, 5});
    settle();
    EXPECT_NE(w->popup, nullptr);
    object_method(w, gensym("showpopup"));
    // Disabled: no popup.
    w->disabled = 1;
    // Puts the closing time far in the past, so that being disabled is the one reason left for the
    // click to open nothing.
    w->popupclosetime = 0;
    window.click(c, {5, 5});
    settle();
    EXPECT_EQ(w->popup, nullptr);
}

TEST_F(ColourWell, AWellThatIsNotDraggableStartsNoDrag) {
    t_colorwell *w = well();
    // An empty description means there is nothing to drag. The component reads the well's flag at
    // each call, so the same component changes its answer as soon as the flag is set.
    ColorWellComponent c(w);
    EXPECT_TRUE(c.getDragSourceDescription().isEmpty());
    w->draggable = 1;
    EXPECT_FALSE(c.getDragSourceDescription().isEmpty());
}

}  // namespace

// Every input of the swatches fuzz corpus holds the fuzz target's checks.
TEST(SwatchesCorpus, EveryInputHolds) {
    // A plain test without the fixture, so it also runs where there is no display. The inputs are
    // run through the same check function as in fuzzing, and the reset afterwards keeps their
    // swatches out of later tests.
    qor::test::replay_corpus("swatches", qor::fuzz::swatches_check);
    qor::desktop::swatches_reset();
}
