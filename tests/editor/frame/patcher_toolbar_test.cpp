// The toolbars of a patcher window frame, on an Xvfb of the test's own with
// the test's copy of the toolkit and of the frame: item ids from a toolbar
// definition, item sizes, the pinned state a patcher starts with, pins, the
// progress strip, the mouse rules of an unpinned toolbar, icon recolouring,
// the glow of "on" commands, captions and the toolbar's edit menu.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "editor/frame/frame_services.h"
#include "editor/frame/patcher_frame.h"
#include "editor/frame/toolbar/patcher_toolbar.h"
#include "frame_view_standin.h"
#include "gui_session.h"
#include "message_recorder.h"
#include "qor/qor.h"
#include "qor/qor_drag.h"
#include "qor/qor_popupmenu.h"
#include "theme_colour.h"
#include "test_support.h"
#include "toolkit_display.h"

namespace {

using namespace qor::editor::frame;
using qor::test::frame_view;
using qor::test::gui_session;

// The initialiser runs while this file's statics are set up, before main starts the tests, so code
// that reads the variable during a test finds it set.
const int kEditorTarget = [] {
    // The last argument lets the value replace one inherited from the shell that started the
    // tests.
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

// gensym interns its text: the same characters give the same pointer, which is why ids can be
// compared with == further down, as in topics_for.
symbol *S(const char *s) { return gensym(s); }

// The colours are opaque and differ from one another, so one pixel compared exactly tells which
// colour a paint used. The disabled colour stands for both the active and the inactive window.
const juce::Colour kBackActive{0xff102030}, kBackInactive{0xff203040}, kOn{0xffe0a000}, kOff{0xff30c0f0},
    kDisabled{0xff808080};

// Commands, menus and toolbars are registered by name for the whole process, while SetUp runs
// before each test; the static flag keeps a second test from registering the same names again.
void define() {
    static bool done = false;
    if (done) return;
    done = true;
    // Turns names into symbol atoms in the order given. That order matters: an entry's place in
    // the list decides its item id and its index on the toolbar.
    auto list = [](std::vector<const char *> names) {
        std::vector<atom> a(names.size());
        for (size_t i = 0; i < names.size(); ++i) atom_setsym(&a[i], S(names[i]));
        return a;
    };
    // Has a caption for each toggle state, "Tidy the patcher" while off and "Untidy it" while on.
    // It names no icon, so an item made from it paints its label until a test assigns a drawable.
    jcommand_new(S("tt_cmd"), S("Tidy"), S("owner"), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr,
                 nullptr, S("Tidy the patcher"), S("Untidy it"), nullptr, nullptr, nullptr, 0, nullptr);
    // Without caption texts the item falls back on the label "Glow" as its caption. The flag 0x80
    // sets it apart from tt_cmd, and the glow test takes its item for that reason.
    jcommand_new(S("tt_glow"), S("Glow"), S("owner"), nullptr, nullptr, nullptr, nullptr, nullptr, 0x80, 0, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    // Differs from tt_cmd in the flag 0x400, and the drag test puts both on one toolbar to show
    // that this one can be dragged out and the other cannot.
    jcommand_new(S("tt_drag"), S("Drag"), S("owner"), nullptr, nullptr, nullptr, nullptr, nullptr, 0x400, 0, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    auto dragged = list({"tt_drag", "tt_cmd"});
    jtoolbar_new(S("tt.drag"), static_cast<long>(dragged.size()), dragged.data());
    // An item's id is its place counted from 1, separators included, so "a", "b" and "c" become 1,
    // 3 and 5. The two separators have fixed ids, -1 for "-" and -100 for ":".
    auto entries = list({"a", "-", "b", ":", "c"});
    jtoolbar_new(S("tt.entries"), static_cast<long>(entries.size()), entries.data());
    auto two = list({"tt_cmd", "tt_glow"});
    // The four toolbars carry the same two commands, so on any of them index 0 is Tidy and index 1
    // is Glow.
    for (const char *id : {"tt_b", "tt_t", "tt_l", "tt_r"}) jtoolbar_new(S(id), 2, two.data());
    // The order bottom, top, left, right is the order of the positions 0 to 3 that the frame's
    // toolbar() takes.
    jtoolbargroup_new(S("patchereditor"), S("tt_b"), S("tt_t"), S("tt_l"), S("tt_r"));
    auto one = list({"tt_cmd"});
    jtoolbar_new(S("tt.plain"), 1, one.data());
    // The toolbar finds its colours under these names, so defining them here makes the pixel tests
    // independent of whatever theme is loaded.
    qor::test::define_colour("toolbar_background_active", kBackActive);
    qor::test::define_colour("toolbar_background_inactive", kBackInactive);
    qor::test::define_colour("toolbar_enabled_on", kOn);
    qor::test::define_colour("toolbar_enabled_off", kOff);
    qor::test::define_colour("toolbar_disabled_active", kDisabled);
    qor::test::define_colour("toolbar_disabled_inactive", kDisabled);
}

// A black square on white, 16 × 16.
std::unique_ptr<juce::Drawable> square() {
    // Recolouring maps the dark part to the foreground colour and the light part to the
    // background. The picture has both, so one probe in the middle and one near a corner check the
    // two halves of the mapping.
    auto xml = juce::parseXML(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
        "<rect width=\"16\" height=\"16\" fill=\"#ffffff\"/><rect x=\"4\" y=\"4\" width=\"8\" height=\"8\" "
        "fill=\"#000000\"/></svg>");
    return juce::Drawable::createFromSVG(*xml);
}

class PatcherToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping leaves SetUp here and the test body is not run, but the framework still calls
        // TearDown, which therefore has to cope with nothing having been made.
        if (!qor::test::shared_gui_session("1600x1000x24").ready()) GTEST_SKIP() << "no display";
        define();
    }
    void TearDown() override {
        // The window goes first because it still points at the frame as its content, then the
        // frame, which was built on the view's object.
        window.reset();
        frame.reset();
        if (view) object_free(view);
        // Clearing the pointer lets TearDown run twice: the pinned state test calls it by hand
        // after each row, and the framework calls it once more at the end.
        view = nullptr;
    }
    // The frame as a window's content, the window on the desktop there.
    juce::DocumentWindow &show(juce::Point<int> at) {
        // The last argument puts the window on the desktop at once, which gives it the peer that
        // the pointer tests feed with events.
        window = std::make_unique<juce::DocumentWindow>("toolbars", juce::Colours::white, 0, true);
        window->setUsingNativeTitleBar(false);
        // With the toolkit's own title bar at height 0, no strip lies between the top of the
        // window and the frame.
        window->setTitleBarHeight(0);
        // The frame stays owned by the fixture, and the true makes the window take the frame's
        // size instead of resizing the frame.
        window->setContentNonOwned(frame.get(), true);
        window->setTopLeftPosition(at);
        window->setVisible(true);
        return *window;
    }
    // The id names either one toolbar or a toolbar group. Up to four pinned values are copied by
    // position, and positions not given keep what the new view holds. For example {2} sets the
    // bottom toolbar and leaves the other three.
    void make(const char *id, std::vector<long> pinned = {}, long lastSave = 0) {
        view = qor::test::frame_view_new(S(id), 1, {100, 100, 400, 300});
        for (size_t i = 0; i < pinned.size() && i < 4; ++i) view->pinned[i] = pinned[i];
        view->unpinned_last_save = lastSave;
        // Built last, since the toolbars take their starting pinned state from the view fields
        // filled in just above.
        frame = std::make_unique<PatcherFrameComponent>(&view->ob);
    }
    // The index counts from 0 over the items on the toolbar, unlike item ids, which start at 1. A
    // component of another type gives null, so tests that depend on an item can assert on the
    // result.
    PatcherToolbarItemComponent *item(int position, int index) {
        return dynamic_cast<PatcherToolbarItemComponent *>(frame->toolbar(position)->getItemComponent(index));
    }
    // The item painted at 34 × 34: the colour at a point.
    juce::Colour paintedAt(PatcherToolbarItemComponent *i, int x, int y) {
        // The image starts fully transparent, so a pixel the item does not paint keeps alpha 0.
        // The glow test relies on this to tell a painted surround from an untouched one.
        juce::Image image(juce::Image::ARGB, 34, 34, true);
        juce::Graphics g(image);
        // The two false arguments are pointer over and pointer down, which keeps hover and press
        // effects out of the colours.
        i->paintButtonArea(g, 34, 34, false, false);
        return image.getPixelAt(x, y);
    }

    // Owned by the fixture as a raw object and released with object_free in TearDown, not by a
    // destructor.
    frame_view *view = nullptr;
    std::unique_ptr<PatcherFrameComponent> frame;
    std::unique_ptr<juce::DocumentWindow> window;
};

TEST_F(PatcherToolbarTest, EntriesGiveIdsBySeparatorsAndIndices) {
    make("tt.entries");
    juce::Array<int> ids;
    frame->bottomToolbar->factory->getDefaultItemSet(ids);
    // Traced from "a", "-", "b", ":", "c": positions 1, 3 and 5 give the commands' ids, while the
    // separators in between use up positions 2 and 4 without using those numbers.
    EXPECT_EQ(ids, juce::Array<int>({1, -1, 3, -100, 5}));
    juce::Array<int> all;
    frame->bottomToolbar->factory->getAllToolbarItemIds(all);
    // The list of available ids has another order: the commands first, then the two separator
    // kinds once each.
    EXPECT_EQ(all, juce::Array<int>({1, 3, 5, -1, -100}));
}

TEST_F(PatcherToolbarTest, APlainToolbarIdFillsOnlyTheBottomToolbar) {
    make("tt.plain");
    EXPECT_TRUE(frame->bottomToolbar->hasItems());
    EXPECT_TRUE(frame->bottomToolbar->isVisible());
    for (int p = 1; p < 4; ++p) {
        EXPECT_FALSE(frame->toolbar(p)->hasItems()) << p;
        EXPECT_FALSE(frame->toolbar(p)->isVisible()) << p;
        // A toolbar without items has no pin component at all, so code that handles pins must
        // expect null here.
        EXPECT_EQ(frame->toolbar(p)->pin, nullptr) << p;
    }
}

TEST_F(PatcherToolbarTest, ItemSizesAndThickness) {
    make("patchereditor");
    for (int p = 0; p < 4; ++p) {
        auto *t = frame->toolbar(p);
        // Thickness is measured across the toolbar, so it is the width on the vertical ones and
        // the height on the horizontal ones.
        EXPECT_EQ(t->isVertical() ? t->getWidth() : t->getHeight(), 34) << p;
    }
    int pref = 0, mn = 0, mx = 0;
    ASSERT_TRUE(item(0, 0)->getToolbarItemSizes(34, false, pref, mn, mx));
    // At a thickness of 34 both items may shrink to 27 or grow to 37; they differ in the preferred
    // size, 34 here and 29 for the second.
    EXPECT_EQ(std::vector<int>({pref, mn, mx}), std::vector<int>({34, 27, 37}));
    ASSERT_TRUE(item(0, 1)->getToolbarItemSizes(34, false, pref, mn, mx));
    EXPECT_EQ(std::vector<int>({pref, mn, mx}), std::vector<int>({29, 27, 37}));
    // The items lie from x 8 along the width less 16.
    frame->bottomToolbar->setSize(300, 34);
    EXPECT_EQ(item(0, 0)->getBounds(), juce::Rectangle<int>(8, 0, 34, 34));
    // The second item starts where the first ends, 8 + 34 = 42, at its preferred width of 29. The
    // pair ends at 71, well inside the 284 available, so neither is squeezed.
    EXPECT_EQ(item(0, 1)->getBounds(), juce::Rectangle<int>(42, 0, 29, 34));
}

TEST_F(PatcherToolbarTest, PinnedStateComesFromThePatcher) {
    // One case: the view's own pinned values, the unpinned mask of the last save, and whether the
    // bottom toolbar should start pinned.
    struct row { std::vector<long> pinned; long lastSave; bool bottomPinned; };
    // In the mask 8 is the bottom toolbar's bit: 8 unpins it and 7, the three lower bits, does
    // not. A value in the view goes before the mask: 2 unpins although the mask is 0, and 1 keeps
    // the toolbar pinned although the mask is 8.
    for (const row &r : {row{{}, 0, true}, row{{}, 8, false}, row{{}, 7, true}, row{{2}, 0, false},
                         row{{1}, 8, true}}) {
        make("patchereditor", r.pinned, r.lastSave);
        EXPECT_EQ(frame->bottomToolbar->pinned, r.bottomPinned) << r.lastSave;
        // At the start shown follows pinned, so an unpinned toolbar begins hidden.
        EXPECT_EQ(frame->bottomToolbar->shown, r.bottomPinned) << r.lastSave;
        // make overwrites the view pointer without freeing the old object, so each row has to
        // clean up before the next begins.
        TearDown();
    }
    // A toolbar without items keeps its pinned state and never arms.
    make("tt.plain", {2, 2, 2, 2});
    EXPECT_FALSE(frame->bottomToolbar->pinned);
    // The view asked for 2, unpinned, at all four positions. The bottom toolbar has an item and
    // obeys, while the empty top one stays pinned.
    EXPECT_TRUE(frame->topToolbar->pinned);
    frame->topToolbar->setPinned(false);
    EXPECT_TRUE(frame->topToolbar->pinned);
    // The frame's top left corner lies right on the top edge, the place where a toolbar at the top
    // would most plausibly answer yes.
    EXPECT_FALSE(frame->topToolbar->isScreenPositionInActivationArea(frame->getScreenBounds().getTopLeft()));
}

TEST_F(PatcherToolbarTest, AltClickOnAPinChangesAllFourAPlainClickOne) {
    make("patchereditor");
    // Builds a press by hand and gives it straight to the pin's mouseDown. No window, peer or real
    // pointer takes part, so the test works on a frame that was never shown.
    auto click = [](juce::Component *pin, bool alt) {
        const auto mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier |
                                             (alt ? juce::ModifierKeys::altModifier : 0));
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), {2, 2}, mods, 0, 0, 0, 0, 0,
                                 pin, pin, juce::Time::getCurrentTime(), {2, 2}, juce::Time::getCurrentTime(), 1,
                                 false);
        pin->mouseDown(e);
    };
    click(frame->bottomToolbar->pin.get(), false);
    frame->cancelCurrentWindowAnimation();
    EXPECT_FALSE(frame->bottomToolbar->pinned);
    EXPECT_TRUE(frame->topToolbar->pinned);
    click(frame->topToolbar->pin.get(), true);
    frame->cancelCurrentWindowAnimation();
    // Before this click the bottom toolbar was unpinned and the top one pinned. If the alt-click
    // toggled each toolbar by itself, the bottom one would now be pinned again; instead all four
    // take the new state of the pin that was clicked.
    for (int p = 0; p < 4; ++p) EXPECT_FALSE(frame->toolbar(p)->pinned) << p;
    click(frame->leftToolbar->pin.get(), true);
    frame->cancelCurrentWindowAnimation();
    // The left toolbar was unpinned, so its new state, pinned, spreads to the others in the same
    // way.
    for (int p = 0; p < 4; ++p) EXPECT_TRUE(frame->toolbar(p)->pinned) << p;
}

TEST_F(PatcherToolbarTest, ProgressStripIsClampedAndSpansItsWidth) {
    make("patchereditor");
    frame->bottomToolbar->setSize(300, 34);
    auto *strip = frame->bottomToolbar->progressBar.get();
    ASSERT_NE(strip, nullptr);
    // The strip keeps 34 pixels free at both ends, so a toolbar of 300 leaves 232 for it, at a
    // height of 3.
    EXPECT_EQ(strip->getBounds(), juce::Rectangle<int>(34, 0, 300 - 68, 3));
    EXPECT_EQ(frame->topToolbar->progressBar, nullptr);
    // Values below 0 become 0 and values above 1 become 1. The results are exactly representable
    // as floats, which is why they can be compared without a tolerance.
    for (auto [in, out] : std::vector<std::pair<double, float>>{{-1, 0}, {0.5, 0.5f}, {7, 1}, {0, 0}}) {
        strip->setProgress(in);
        EXPECT_EQ(strip->progress, out) << in;
    }
    // Past the end shows a full bar; the same value again changes nothing.
    EXPECT_TRUE(strip->setProgress(1.5));
    EXPECT_EQ(strip->progress, 1.0f);
    // The comparison is made after clamping: 1.5 was stored as 1, so 1.0 is no change and the call
    // answers false. The earlier call answered true because the loop had left the strip at 0.
    EXPECT_FALSE(strip->setProgress(1.0));
    EXPECT_TRUE(strip->setColourName(S("toolbar_enabled_on")));
    // The colour name follows the same rule: the return value tells whether anything changed.
    EXPECT_FALSE(strip->setColourName(S("toolbar_enabled_on")));
    juce::Image image(juce::Image::ARGB, strip->getWidth(), 3, true);
    juce::Graphics g(image);
    strip->paint(g);
    EXPECT_EQ(image.getPixelAt(0, 1), kOn);
    // At full progress the first and the last column must both have the bar's colour, which would
    // show a bar ending one pixel short.
    EXPECT_EQ(image.getPixelAt(strip->getWidth() - 1, 1), kOn);
}

TEST_F(PatcherToolbarTest, TheStripAlongAnUnpinnedToolbarArmsAShowAndLeavingAHide) {
    // Only the bottom toolbar is unpinned (2), so it starts hidden while the three others are
    // pinned.
    make("patchereditor", {2, 1, 1, 1});
    frame->layout(0);
    auto *t = frame->bottomToolbar.get();
    // The listener's arm is called directly with a screen position and a button state, so the real
    // pointer does not matter and the test can look at the timer before it fires.
    auto &listener = *t->patcherMouseListener;
    // Two pixels above the frame's bottom edge, inside the strip that brings the hidden toolbar
    // back; the other point, at y 100, is far from it.
    const auto edge = frame->localPointToGlobal(juce::Point<int>(200, frame->getHeight() - 2));
    const auto middle = frame->localPointToGlobal(juce::Point<int>(200, 100));
    ASSERT_FALSE(t->shown);
    EXPECT_TRUE(t->isScreenPositionInActivationArea(edge));
    EXPECT_FALSE(t->isScreenPositionInActivationArea(middle));
    // With the left button held nothing is armed.
    listener.arm(edge, true);
    EXPECT_FALSE(listener.isTimerRunning());
    listener.arm(edge, false);
    EXPECT_TRUE(listener.isTimerRunning());
    EXPECT_TRUE(listener.showPending);
    // The show waits 150 ms and the hide 400 ms. One timer serves both, and showPending says which
    // of the two it stands for.
    EXPECT_EQ(listener.getTimerInterval(), 150);
    listener.stopTimer();
    // Shown: leaving arms a hide after 400 ms; coming back cancels it.
    t->shown = true;
    listener.arm(middle, false);
    EXPECT_FALSE(listener.showPending);
    EXPECT_EQ(listener.getTimerInterval(), 400);
    listener.arm(edge, false);
    EXPECT_FALSE(listener.isTimerRunning());
    // A pinned toolbar never arms.
    t->pinned = true;
    listener.arm(edge, false);
    EXPECT_FALSE(listener.isTimerRunning());
}

TEST_F(PatcherToolbarTest, IconsAreRecolouredOnlyWhenTheColoursChange) {
    make("patchereditor");
    auto *i = item(0, 0);
    // The command names no icon, so the test gives the item one directly.
    i->icon = square();
    i->setEnabled(true);
    // The counter belongs to the class and counts for all items in the process, so the test
    // compares against its value now and not against 0.
    const long before = PatcherToolbarItemComponent::recolourings();
    EXPECT_EQ(paintedAt(i, 17, 17), kOff);
    // This point lies in the icon's white margin, which takes the background colour. It is the
    // inactive one because the frame is in no active window.
    EXPECT_EQ(paintedAt(i, 10, 10), kBackInactive);
    // Two paints have happened so far but one recolouring: the second paint found the same colours
    // and reused the picture.
    EXPECT_EQ(PatcherToolbarItemComponent::recolourings(), before + 1);
    paintedAt(i, 17, 17);
    EXPECT_EQ(PatcherToolbarItemComponent::recolourings(), before + 1);
    i->setEnabled(false);
    EXPECT_EQ(paintedAt(i, 17, 17), kDisabled);
    // Disabling changes the foreground, so the cached picture no longer fits and is made once
    // more, although the background stayed the same.
    EXPECT_EQ(PatcherToolbarItemComponent::recolourings(), before + 2);
}

TEST_F(PatcherToolbarTest, AnOnCommandWithADownIconPaintsItOffAndWithoutGlow) {
    make("patchereditor");
    auto *i = item(0, 1);  // flag 0x80
    i->icon = square();
    i->setEnabled(true);
    // Sets the state without telling listeners, so only the painting is affected.
    i->setToggleState(true, juce::dontSendNotification);
    // Glowing: the glow reaches past the icon square.
    EXPECT_EQ(paintedAt(i, 17, 17), kOn);
    // The point lies left of the icon, where the image stays transparent unless the glow reaches
    // it.
    EXPECT_GT(paintedAt(i, 7, 17).getAlpha(), 0);
    i->downIcon = square();
    // With a second picture the on state is shown by the picture and not by the colour. Both
    // pictures are the same square here, so the change from the on colour to the off colour and
    // the missing glow are the whole difference.
    EXPECT_EQ(paintedAt(i, 17, 17), kOff);
    EXPECT_EQ(paintedAt(i, 7, 17).getAlpha(), 0);
}

TEST_F(PatcherToolbarTest, CaptionsFollowTheToggleState) {
    make("patchereditor");
    auto *i = item(0, 0);
    EXPECT_EQ(i->getCaption(), "Tidy the patcher");
    i->setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(i->getCaption(), "Untidy it");
    EXPECT_EQ(item(0, 1)->getCaption(), "Glow");
}

// Every icon the shipped interface definition and the toolbar controls name
// is shipped and draws something.
TEST_F(PatcherToolbarTest, EveryIconTheProgramNamesIsShippedAndDraws) {
    const std::string definition = qor::test::shipped_interface_definition();
    ASSERT_FALSE(definition.empty());
    // These are named by the toolbar controls themselves and would not be found in the definition.
    // The set drops repeats, so an icon used by several commands is tried once.
    std::set<std::string> names = {"audiopower.svg", "velk_status_working.svg", "velk_status_warning.svg",
                                   "velk_status_error.svg"};
    // Matches a key "icon" or "downicon" with a quoted value, and group 1 is the file name. An
    // empty value does not match, because at least one character is required.
    const std::regex icon("\"(?:icon|downicon)\"\\s*:\\s*\"([^\"]+)\"");
    for (std::sregex_iterator it(definition.begin(), definition.end(), icon), end; it != end; ++it)
        names.insert((*it)[1].str());
    // Four names were put in by hand, so more than ten means the pattern found at least seven in
    // the definition; a pattern that matched nothing cannot pass unnoticed.
    ASSERT_GT(names.size(), 10u);
    for (const std::string &name : names) {
        std::unique_ptr<juce::Drawable> d = createDrawableForIcon(S(name.c_str()));
        ASSERT_NE(d, nullptr) << name;
        juce::Image image(juce::Image::ARGB, 16, 16, true);
        {
            // The graphics context has a scope of its own, so drawing has ended before the pixels
            // are read.
            juce::Graphics g(image);
            d->drawWithin(g, {0.f, 0.f, 16.f, 16.f}, juce::RectanglePlacement::centred, 1.f);
        }
        int dark = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) dark += image.getPixelAt(x, y).getBrightness() < 0.5f;
        EXPECT_GT(dark, 10) << name << " draws next to nothing";
    }
}

TEST_F(PatcherToolbarTest, AMissingIconIsLoggedAndTheCommandPaintedByName) {
    make("patchereditor");
    // An unknown name gives a null drawable, not an empty one, so the item can tell that it has no
    // icon and falls back on its label.
    EXPECT_EQ(createDrawableForIcon(S("tt_no_such_icon.svg")), nullptr);
    auto *i = item(0, 0);
    ASSERT_EQ(i->icon, nullptr);
    i->setEnabled(true);
    // The first letters of "Tidy" in the foreground colour somewhere.
    juce::Image image(juce::Image::ARGB, 34, 34, true);
    // Paints by hand instead of through paintedAt, since where the letters fall is not known and
    // the whole image has to be searched.
    juce::Graphics g(image);
    i->paintButtonArea(g, 34, 34, false, false);
    bool found = false;
    // The edges of letters are blended with what lies behind them, so the search looks for a
    // single pixel fully in the text colour and stops at the first.
    for (int y = 0; y < 34 && !found; ++y)
        for (int x = 0; x < 34 && !found; ++x) found = image.getPixelAt(x, y) == kOff;
    EXPECT_TRUE(found);
}

// --- Captions with the pointer ---------------------------------------------------------------------------

TEST_F(PatcherToolbarTest, CaptionsWaitHalfASecondFollowOnAtOnceAndGoWhenThePointerLeaves) {
    make("patchereditor");
    juce::DocumentWindow &window = show({200, 200});
    window.toFront(true);
    // Activation arrives through the event loop and depends on the display, so the test waits for
    // it for up to two seconds and skips if it does not come.
    if (!gui_session::dispatch_until([&] { return frame->bottomToolbar->isWindowActive(); }, 2000))
        GTEST_SKIP() << "the window did not become active";
    // The items were disabled while the window was inactive; the update enables them now that it
    // is active.
    frame->bottomToolbar->factory->updateToolbar();
    auto *first = item(0, 0), *second = item(0, 1);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->isEnabled());
    // The pointer moves on the display, and the window's peer gets the move.
    auto *peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    auto move_to = [&](juce::Point<int> screen) {
        // Both steps are needed: the real pointer has to be there because a caption polls its
        // position, and the peer gets the event by hand so that the move is certain to reach the
        // toolbar.
        juce::Desktop::setMousePosition(screen);
        gui_session::dispatch_for(50);  // what the display makes of the move arrives first
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                               peer->getComponent().getLocalPoint(nullptr, screen).toFloat(), {},
                               juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    };
    auto point_at = [&](juce::Component *c) { move_to(c->getScreenBounds().getCentre()); };
    const juce::Point<int> away = frame->getScreenBounds().getCentre();  // over the canvas
    move_to(away);
    gui_session::dispatch_for(100);
    // The pointer goes onto the item; its caption waits when no item was
    // left lately. On a busy machine the toolkit may see the item left and
    // entered again while the window's activation settles (the toolbar
    // disables its items while the window is inactive), and then the caption
    // shows at once, as it should; the test tries again then, up to five
    // times, and a caption shown at once with no item left is a failure.
    bool waitedItsTime = false;
    for (int attempt = 0; attempt < 5 && !waitedItsTime; ++attempt) {
        juce::Desktop::setMousePosition(first->getScreenBounds().getCentre());
        gui_session::dispatch_for(50);
        first->hideCaption();
        // The real pointer move above may already have entered the item. Hiding the caption and
        // setting the exit time to 0, which stands for no item left, starts the wait afresh just
        // before it is timed.
        frame->bottomToolbar->lastItemExitTime = 0;
        const double start = juce::Time::getMillisecondCounterHiRes();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                               peer->getComponent().getLocalPoint(first, first->getLocalBounds().getCentre()).toFloat(),
                               {}, juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
        ASSERT_TRUE(gui_session::dispatch_until([&] { return first->captionShowing(); }, 2000));
        const double waited = juce::Time::getMillisecondCounterHiRes() - start;
        // A timer may fire a little early against this clock, so 20 ms are allowed.
        waitedItsTime = waited >= PatcherToolbarItemComponent::kCaptionDelayMs - 20;
        if (!waitedItsTime) {
            // An early caption is acceptable only if an item was left after the reset, and a
            // non-zero exit time is the proof of that.
            EXPECT_NE(frame->bottomToolbar->lastItemExitTime, 0) << "shown after " << waited << " ms, no item left";
            // Leaves the item, so that the next attempt enters it again.
            move_to(away);
            gui_session::dispatch_for(100);
        }
    }
    EXPECT_TRUE(waitedItsTime);
    EXPECT_EQ(first->captionText(), "Tidy the patcher");

    // The next item's caption at once: the pointer left the first just now.
    point_at(second);
    // The move dispatched events for just 50 ms, far below the half second, so a caption showing
    // now cannot have waited.
    EXPECT_TRUE(second->captionShowing());
    EXPECT_FALSE(first->captionShowing());

    // A caption shown while the pointer is elsewhere goes at the next poll.
    move_to(away);
    gui_session::dispatch_for(50);
    // Shown by hand, with no pointer over the item, so the poll is the only thing that can take it
    // away.
    first->showCaption();
    ASSERT_TRUE(first->captionShowing());
    EXPECT_TRUE(gui_session::dispatch_until([&] { return !first->captionShowing(); }, 1500));
}

// --- Dragging a command out ----------------------------------------------------------------------------

TEST_F(PatcherToolbarTest, ACommandThatMayBeDraggedLeavesAsADragOfTheCommand) {
    make("tt.drag");
    juce::DocumentWindow &window = show({100, 100});
    gui_session::dispatch_for(50);
    auto *peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    auto *bar = frame->bottomToolbar.get();
    // Feeds the peer one event at a point relative to the component. The button is down when the
    // modifier says so, and the caller gives the times, so the gesture looks the same on a slow
    // machine.
    auto mouse = [&](juce::Component *c, juce::Point<int> at, bool down, juce::int64 t) {
        const auto p = peer->getComponent().getLocalPoint(c, at).toFloat();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p,
                               down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, 0.0f, t);
    };
    struct row { int index; const char *command; bool drags; };
    for (const row &r : {row{0, "tt_drag", true}, row{1, "tt_cmd", false}}) {
        SCOPED_TRACE(r.command);
        auto *i = item(0, r.index);
        ASSERT_NE(i, nullptr);
        i->setEnabled(true);
        const juce::Point<int> centre = i->getLocalBounds().getCentre();
        const auto t = juce::Time::currentTimeMillis();
        mouse(i, centre, false, t);
        mouse(i, centre, true, t + 10);
        // Four moves of 12 pixels each, upward. From the centre of a 34 high item the first stays
        // inside it and the second is already above it, so the command really leaves the toolbar.
        for (int step = 1; step <= 4; ++step) mouse(i, centre.translated(0, -12 * step), true, t + 10 + 20 * step);
        EXPECT_EQ(bar->isDragAndDropActive(), r.drags);
        if (r.drags) {
            // The toolkit's drag carries text, so the drag object is looked up from that text, as
            // a receiver of the drop would do it.
            t_jdrag *drag = jdrag_fromstring(bar->getCurrentDragDescription().toString().toRawUTF8());
            ASSERT_NE(drag, nullptr) << "the toolkit carries the drag's text";
            ASSERT_EQ(jdrag_itemcount(drag), 1);
            // Compared as pointers: the drag must hold the item's own command object.
            EXPECT_EQ(jdrag_getobject(drag, 0), &i->command->ob);
            // The picture: the item on the dark square, not quite opaque.
            const juce::Image picture = i->dragImage();
            EXPECT_EQ(picture.getWidth(), 24);
            // 229 of 255 is an opacity of about 0.9. The tolerance of 1 covers rounding when the
            // picture is composed and read back.
            EXPECT_NEAR(picture.getPixelAt(1, 1).getAlpha(), 229, 1);
            EXPECT_NEAR(picture.getPixelAt(1, 1).getRed(), 83, 1);
        }
        // Released away from the icon: the drop's, not a click of the item.
        mouse(i, centre.translated(0, -48), false, t + 200);
        // The release also puts the button up again, and the drag has to be over before the next
        // row presses on the other item.
        EXPECT_TRUE(gui_session::dispatch_until([&] { return !bar->isDragAndDropActive(); }, 2000));
    }
}

// --- The edit menu ----------------------------------------------------------------------------------------

// The menu the toolbar pops up: its entries ("id text"), where and how it
// opened, and the entry the test picks.
struct edit_menu_record {
    std::vector<std::string> entries;
    // Empty as long as no menu was opened, which is how tests check that nothing popped up.
    std::string how;
    // Menus opened above or below fill the rectangle, and a menu opened to the left fills the
    // point instead; the one not used stays zero.
    t_rect rect{};
    t_pt point{};
    int answer = 0;
} g_menu;

// Reads the entries at the moment the menu would open. Submenus are not entered, and without a
// toolkit menu the list stays empty.
void note_menu(t_jpopupmenu *menu) {
    g_menu.entries.clear();
    auto *m = static_cast<juce::PopupMenu *>(jpopupmenu_getjucemenu(menu));
    if (!m) return;
    for (juce::PopupMenu::MenuItemIterator it(*m); it.next();) {
        const auto &i = it.getItem();
        // A header has the id 0, so it appears as "0 Documentation Topics", while an ordinary
        // entry looks like "1 Add Glow".
        g_menu.entries.push_back(i.isSeparator ? "-" : std::to_string(i.itemID) + " " + i.text.toStdString());
    }
}

// Which items the view leaves off its toolbar, and what the patcher (the
// stand-in view is its own patcher) is told.
std::set<std::string> g_left_off;
// Says no only when the patcher's own changes are to be applied. Asked without them it reports the
// item as visible, so the toolbar can tell an item taken off from one that was never there, and
// offer to add it back.
long view_toolbarcommandvisible(frame_view *, symbol *id, long applyMods) {
    return applyMods && g_left_off.count(id->name) ? 0 : 1;
}
// A method is not told which message called it, so each message gets an instantiation of its own
// and N picks the name to record. The order of the names must match the numbers used where the
// methods are added.
template <int N>
void view_heard(frame_view *x, symbol *id) {
    static const char *names[] = {"excludetoolbaritem", "includetoolbaritem", "removetoolbaraddition",
                                  "removetoolbarexclusion"};
    x->heard->push_back(std::string(names[N]) + " " + id->name);
}

class ToolbarEditMenu : public PatcherToolbarTest {
protected:
    void SetUp() override {
        PatcherToolbarTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before going on.
        if (IsSkipped()) return;
        // The class outlives a single test, so the methods are added once per process. They stay
        // for later tests of the plain fixture too, where the emptied set of left-off items makes
        // every item visible.
        static const bool added = [] {
            qorclass *c = qor::test::frame_view_class();
            class_addmethod(c, qor::kernel::as_method(view_toolbarcommandvisible), "toolbarcommandvisible", ARG_DIRECT, 0);
            class_addmethod(c, qor::kernel::as_method(view_heard<0>), "excludetoolbaritem", ARG_DIRECT, 0);
            class_addmethod(c, qor::kernel::as_method(view_heard<1>), "includetoolbaritem", ARG_DIRECT, 0);
            class_addmethod(c, qor::kernel::as_method(view_heard<2>), "removetoolbaraddition", ARG_DIRECT, 0);
            class_addmethod(c, qor::kernel::as_method(view_heard<3>), "removetoolbarexclusion", ARG_DIRECT, 0);
            return true;
        }();
        (void)added;
        // The table of calls is shared by the process, so the present functions are kept and given
        // back in TearDown.
        saved_ = frame_calls();
        frame_calls().popup_above = [](t_jpopupmenu *m, t_rect r, int) {
            note_menu(m);
            g_menu.how = "above";
            g_menu.rect = r;
            return g_menu.answer;
        };
        frame_calls().popup_below = [](t_jpopupmenu *m, t_rect r, int) {
            note_menu(m);
            g_menu.how = "below";
            g_menu.rect = r;
            return g_menu.answer;
        };
        frame_calls().popup_leftof = [](t_jpopupmenu *m, t_pt at, int) {
            note_menu(m);
            g_menu.how = "left of";
            g_menu.point = at;
            return g_menu.answer;
        };
        g_menu = {};
        // One item is off the toolbar from the start, so the menu has something to offer for
        // adding.
        g_left_off = {"tt_glow"};
    }
    void TearDown() override {
        frame_calls() = saved_;
        g_left_off.clear();
        PatcherToolbarTest::TearDown();
    }
    frame_services saved_{};
};

TEST_F(ToolbarEditMenu, OffersRemovingTheItemAddingTheHiddenOnesSavingAndResetting) {
    make("patchereditor");
    auto *bar = frame->bottomToolbar.get();
    bar->setBounds(0, 300, 400, 34);
    // The answer is still 0 here, so this first call only collects the entries and changes
    // nothing.
    bar->showEditMenu({120, 310}, item(0, 0));
    EXPECT_EQ(g_menu.entries, (std::vector<std::string>{"5000 Remove Tidy from Toolbar", "-", "1 Add Glow", "-",
                                                        "10000 Save Toolbar as Default",
                                                        "10001 Reset Toolbar to Factory Default"}));
    EXPECT_EQ(g_menu.how, "above");

    struct row { int answer; std::vector<std::string> heard; bool rebuilt; };
    // Each row picks an entry by its id and lists the messages the patcher must hear, in order. On
    // a reset the visible tt_cmd is taken off both lists and the hidden tt_glow off the
    // exclusions.
    for (const row &r : {row{5000, {"excludetoolbaritem tt_cmd"}, true}, row{1, {"includetoolbaritem tt_glow"}, true},
                         row{10001,
                             {"removetoolbaraddition tt_cmd", "removetoolbarexclusion tt_cmd",
                              "removetoolbarexclusion tt_glow"},
                             true},
                         row{0, {}, false}}) {
        SCOPED_TRACE(r.answer);
        view->heard->clear();
        g_menu.answer = r.answer;
        // A safe pointer turns null when its component is deleted. Comparing plain addresses could
        // mislead, since a new item may be allocated where the old one was. For the same reason
        // the item is fetched again for every row.
        juce::Component::SafePointer<juce::Component> before(item(0, 0));
        bar->showEditMenu({120, 310}, item(0, 0));
        EXPECT_EQ(*view->heard, r.heard);
        EXPECT_EQ(before.getComponent() == nullptr, r.rebuilt) << "a chosen entry rebuilds the toolbar's items";
    }
}

TEST_F(ToolbarEditMenu, OpensOffTheInnerEdgeOfEachToolbar) {
    make("patchereditor");
    g_left_off.clear();
    // Where the menu opens, from the toolbar's screen bounds and the click.
    struct row { int position; juce::Rectangle<int> bounds; const char *how; };
    // The bounds fit together as in a frame 400 wide and 334 high: the sides begin under the top
    // toolbar at 34 and end at 300, where the bottom one starts.
    const row rows[] = {{0, {0, 300, 400, 34}, "above"},
                        {1, {0, 0, 400, 34}, "below"},
                        {2, {0, 34, 34, 266}, "below"},
                        {3, {366, 34, 34, 266}, "left of"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.position);
        auto *bar = frame->toolbar(r.position);
        bar->setBounds(r.bounds);
        const auto sb = bar->getScreenBounds();
        const juce::Point<int> click = sb.getCentre();
        juce::Rectangle<double> rect;
        juce::Point<double> point;
        // With positions taken relative to the frame, the bottom toolbar gives x 200 and y 300,
        // its top edge. The left one gives x 34 and y 167 with a width of 50, and the right one
        // the point 364, 167, two pixels outside its left edge.
        switch (r.position) {
            case 0: rect = {double(click.x), double(sb.getY()), 1, 1}; break;
            case 1: rect = {double(click.x), double(sb.getBottom()), 1, 1}; break;
            case 2: rect = {double(sb.getRight()), double(click.y), 50, 1}; break;
            default: point = {double(sb.getX() - 2), double(click.y)}; break;
        }
        // Emptied for each row, so whichever of the rectangle and the point the popup does not
        // fill stays zero and equals the untouched expected one.
        g_menu = {};
        bar->showEditMenu(click, nullptr);
        EXPECT_EQ(g_menu.how, r.how);
        EXPECT_EQ(juce::Rectangle<double>(g_menu.rect.x, g_menu.rect.y, g_menu.rect.width, g_menu.rect.height), rect);
        EXPECT_EQ(juce::Point<double>(g_menu.point.x, g_menu.point.y), point);
        // No item under the click: nothing to remove, nothing hidden to add.
        EXPECT_EQ(g_menu.entries, (std::vector<std::string>{"10000 Save Toolbar as Default",
                                                            "10001 Reset Toolbar to Factory Default"}));
    }
}

TEST_F(ToolbarEditMenu, AViewOwnedByAnotherWindowOpensNoMenu) {
    make("patchereditor");
    view->owner = &view->ob;  // not the host sequencer's owner
    frame->bottomToolbar->showEditMenu({120, 310}, item(0, 0));
    EXPECT_TRUE(g_menu.how.empty());
    // Put back before TearDown frees the view, which until here named itself as its owner.
    view->owner = nullptr;
}

// --- Caption owners and caption menus ------------------------------------------------------------------

// A view's caption owner: answers "caption" for the item ids it knows.
struct caption_owner {
    // The object header comes first, so that a pointer to the struct is also a valid object
    // pointer.
    object ob;
};
// Null stands for an owner that has nothing to say about the item.
const char *g_owner_answer = nullptr;
std::vector<std::string> g_owner_asked;
void caption_owner_caption(caption_owner *, symbol *id, void *on, const char **text) {
    // The second argument is a number travelling in a pointer-sized slot, so it is converted and
    // printed, not followed. An item that is off is logged as "tt_cmd 0".
    g_owner_asked.push_back(std::string(id->name) + " " + std::to_string(reinterpret_cast<t_ptr_int>(on)));
    // Without an answer the caller's text is left untouched, which is the sign for the item to use
    // its own caption.
    if (g_owner_answer) *text = g_owner_answer;
}
qorclass *caption_owner_class() {
    // Made and registered at the first call and kept afterwards, since a class is registered by
    // name for the whole process.
    static qorclass *c = [] {
        qorclass *k = class_new("tt.captionowner", nullptr, nullptr, sizeof(caption_owner), nullptr, 0, 0);
        class_addmethod(k, qor::kernel::as_method(caption_owner_caption), "caption", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// The documentation layer's topics, as it would answer them: the command
// "tt_cmd" has two links, nothing else has any.
std::vector<std::string> g_opened;
// The 1 is a mark and not an address: the caller may test the result against null but must not
// follow it.
void *topics_for(symbol *id) { return id == S("tt_cmd") ? reinterpret_cast<void *>(1) : nullptr; }
// Hands back a newly allocated array of links at each call, while the two dictionaries behind them
// are made once and reused. For a command without topics neither output is written, so the caller
// has to set them beforehand.
void topics_enumerate(symbol *id, long *count, atom **links) {
    static t_dictionary *made[2] = {};
    if (id != S("tt_cmd")) return;
    const char *titles[] = {"Patching Basics", "Tidy Patchers"};
    *count = 2;
    *links = reinterpret_cast<atom *>(sysmem_newptr(2 * sizeof(atom)));
    for (int i = 0; i < 2; ++i) {
        if (!made[i]) {
            made[i] = dictionary_new();
            dictionary_appendsym(made[i], S("title"), S(titles[i]));
        }
        atom_setobj(*links + i, made[i]);
    }
}
// The index counts from 0, while the menu's ids count from 1 because 0 is the header.
void topics_chosen(symbol *id, long index) { g_opened.push_back(std::string(id->name) + " " + std::to_string(index)); }

class CaptionMenus : public ToolbarEditMenu {
protected:
    void SetUp() override {
        ToolbarEditMenu::SetUp();
        if (IsSkipped()) return;
        // The toolbar finds the documentation layer through functions bound to these symbols, so
        // binding them is enough to make the layer appear present.
        for (auto &[name, fn] : {std::pair<const char *, void *>{"topics_forcommand", reinterpret_cast<void *>(&topics_for)},
                                 {"topics_enumerate_forcommand", reinterpret_cast<void *>(&topics_enumerate)},
                                 {"topics_itemchosen_forcommand", reinterpret_cast<void *>(&topics_chosen)}})
            S(name)->binding = fn;
        g_menu = {};
        g_opened.clear();
    }
    void TearDown() override {
        // Symbols live as long as the process. A binding left behind would give tt_cmd a caption
        // menu in tests that expect a plain caption.
        for (const char *name : {"topics_forcommand", "topics_enumerate_forcommand", "topics_itemchosen_forcommand"})
            S(name)->binding = nullptr;
        ToolbarEditMenu::TearDown();
    }
};

TEST_F(CaptionMenus, ACaptionOwnerAnswersForTheItemAndNoAnswerLeavesTheItemsOwnText) {
    make("patchereditor");
    show({200, 200});
    gui_session::dispatch_for(50);
    auto *i = item(0, 0);
    ASSERT_NE(i, nullptr);
    object *owner = static_cast<object *>(object_alloc(caption_owner_class()));
    // The view refers to the owner without owning it, so the test has to clear the field before it
    // frees the object.
    view->captionowner = owner;
    g_owner_answer = "Told by the owner";
    i->showCaption();
    ASSERT_TRUE(i->captionShowing());
    EXPECT_EQ(i->captionText(), "Told by the owner");
    ASSERT_FALSE(g_owner_asked.empty());
    // The owner may be asked more than once while a caption is shown, so the last question is the
    // one checked.
    EXPECT_EQ(g_owner_asked.back(), "tt_cmd 0");
    // The owner's next answer shows at the toolbar's next update, the
    // caption widening about its centre over a bottom toolbar.
    const int centre = i->captionComponent()->getBounds().getCentreX();
    const int width = i->captionComponent()->getWidth();
    g_owner_answer = "Told again by the owner, at greater length";
    frame->bottomToolbar->factory->updateToolbar();
    EXPECT_EQ(i->captionText(), "Told again by the owner, at greater length");
    EXPECT_GT(i->captionComponent()->getWidth(), width);
    // A change of width can move the centre by half a pixel, and whole-number bounds round that,
    // hence the tolerance of 1.
    EXPECT_NEAR(i->captionComponent()->getBounds().getCentreX(), centre, 1);
    // No answer: the command's own caption.
    g_owner_answer = nullptr;
    frame->bottomToolbar->factory->updateToolbar();
    EXPECT_EQ(i->captionText(), "Tidy the patcher");
    i->hideCaption();
    view->captionowner = nullptr;
    object_free(owner);
}

TEST_F(CaptionMenus, TopicsOfACommandMakeItsCaptionAMenuThatOpensTheChosenTopic) {
    make("patchereditor");
    juce::DocumentWindow &window = show({200, 200});
    window.toFront(true);
    gui_session::dispatch_for(50);
    auto *with = item(0, 0), *without = item(0, 1);
    ASSERT_TRUE(with && without);
    EXPECT_TRUE(with->hasCaptionMenu());
    EXPECT_FALSE(without->hasCaptionMenu());

    // Under the pointer the caption's text turns orange and underlined.
    with->showCaption();
    ASSERT_TRUE(with->captionShowing());
    // The caption is a desktop component with its own peer, so events for it go to that peer and
    // not to the window's.
    juce::Component *bubble = with->captionComponent();
    ASSERT_NE(bubble->getPeer(), nullptr);
    // Takes a picture of the caption and counts pixels of exactly this orange. Blended edges of
    // the letters do not count, so the number is lower than what the eye would call orange.
    auto orange_pixels = [&] {
        const juce::Image picture = bubble->createComponentSnapshot(bubble->getLocalBounds());
        int n = 0;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x) n += picture.getPixelAt(x, y) == juce::Colour(255, 165, 0);
        return n;
    };
    EXPECT_EQ(orange_pixels(), 0);
    const juce::Point<float> inside = bubble->getLocalBounds().getCentre().toFloat();
    // The real pointer has to be over the caption as well, or the next poll would find it
    // elsewhere and take the caption away.
    juce::Desktop::setMousePosition(bubble->localPointToGlobal(inside).roundToInt());
    bubble->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, inside, {},
                                        juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    ASSERT_TRUE(gui_session::dispatch_until([&] { return with->captionHovered(); }, 1000));
    EXPECT_GT(orange_pixels(), 20);

    // A press on it opens the topics under their header; the choice opens
    // the topic by its index from 0.
    g_menu.answer = 2;
    bubble->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, inside,
                                        juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                                        juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    EXPECT_EQ(g_menu.how, "above");
    EXPECT_EQ(g_menu.entries,
              (std::vector<std::string>{"0 Documentation Topics", "1 Patching Basics", "2 Tidy Patchers"}));
    EXPECT_EQ(g_opened, std::vector<std::string>{"tt_cmd 1"});
    with->hideCaption();

    // Without topics or entries the caption takes no clicks and opens nothing.
    g_menu = {};
    without->showCaption();
    ASSERT_TRUE(without->captionShowing());
    // Both start as true, so a false afterwards must have come from the caption.
    bool clicks = true, children = true;
    without->captionComponent()->getInterceptsMouseClicks(clicks, children);
    EXPECT_FALSE(clicks);
    // Called directly, past the click handling, to show that the method itself opens nothing when
    // there are no entries.
    without->showCaptionMenu();
    EXPECT_TRUE(g_menu.how.empty());
    without->hideCaption();
}

// --- Menu items ----------------------------------------------------------------------------------------

// Two menus on a toolbar: one that a click runs and a held press opens
// (flag 4), one that any press opens. Their commands go to a recorder bound
// by name; the menus open on the desktop as the program opens them.
class ToolbarMenuItems : public PatcherToolbarTest {
protected:
    void SetUp() override {
        PatcherToolbarTest::SetUp();
        if (IsSkipped()) return;
        static const bool defined = [] {
            for (auto [message, label] : {std::pair{"tm_default", "Default"}, {"tm_one", "One"}, {"tm_two", "Two"}})
                jcommand_new(S(message), S(label), S("tt.menurec"), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
            atom entries[2];
            atom_setsym(entries, S("tm_one"));
            atom_setsym(entries + 1, S("tm_two"));
            // Both menus have the same entries and the same default command and differ in the flag
            // 4, so a different reaction to a press comes from that flag.
            jmenu_new(S("tm_held"), S("Held"), S(""), nullptr, nullptr, S("Hold for more"), nullptr,
                      S("tm_default"), 0, 4, 2, entries);
            jmenu_new(S("tm_plain"), S("Plain"), S(""), nullptr, nullptr, nullptr, nullptr, S("tm_default"),
                      0, 0, 2, entries);
            atom items[2];
            atom_setsym(items, S("tm_held"));
            atom_setsym(items + 1, S("tm_plain"));
            jtoolbar_new(S("tt.menus"), 2, items);
            return true;
        }();
        (void)defined;
        recorder_ = static_cast<qor::test::message_recorder *>(object_alloc(qor::test::message_recorder_class()));
        // The recorder writes into the fixture's own list, so it must be freed before the fixture
        // goes.
        recorder_->log = &heard;
        recorder_->tag = nullptr;
        // The commands name "tt.menurec" as their owner, and binding the symbol makes the recorder
        // the object they are sent to.
        S("tt.menurec")->binding = recorder_;
        make("tt.menus");
        juce::DocumentWindow &w = show({200, 200});
        w.toFront(true);
        if (!gui_session::dispatch_until([&] { return frame->bottomToolbar->isWindowActive(); }, 2000))
            GTEST_SKIP() << "the window did not become active";
        frame->bottomToolbar->factory->updateToolbar();
    }
    void TearDown() override {
        // Open menus are dismissed first. Then the name is unbound and after that the recorder
        // freed, so no command can still reach it through the binding.
        juce::PopupMenu::dismissAllActiveMenus();
        S("tt.menurec")->binding = nullptr;
        if (recorder_) object_free(recorder_);
        PatcherToolbarTest::TearDown();
    }
    // The display's pointer at the item's centre, pressed (down), released
    // or only moved there (xdotool).
    enum class button { press, release, none };
    void mouse(juce::Component *c, button b) {
        const juce::Point<int> at = c->localPointToGlobal(c->getLocalBounds().getCentre());
        const char *action = b == button::press ? " mousedown 1" : b == button::release ? " mouseup 1" : "";
        // The press comes through the display server like a user's, and the toolkit sees the same
        // pointer position and button state wherever it asks for them.
        qor::test::run(qor::test::xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + action));
    }
    // The selectors the recorder heard (each came with the id of the item
    // or command that sent it).
    std::vector<std::string> ran() const {
        std::vector<std::string> out;
        // A log entry is cut at the first bar. One without a bar is kept whole, since substr then
        // runs to the end.
        for (const std::string &h : heard) out.push_back(h.substr(0, h.find('|')));
        return out;
    }

    // What a menu that opens is met with: the time it opened (ms after the
    // press), where it is, whether the item showed pressed, and the key
    // presses that answer it (the last a return or escape).
    struct opened_menu final : juce::Timer {
        PatcherToolbarItemComponent *item;
        std::vector<int> keys;
        // The clock starts when the object is constructed, so tests that measure the delay make it
        // right before the press. A negative value in after means no menu has been seen yet.
        double pressed = juce::Time::getMillisecondCounterHiRes(), after = -1;
        juce::Rectangle<int> bounds;
        bool itemShowedOn = false;
        opened_menu(PatcherToolbarItemComponent *i, std::vector<int> k) : item(i), keys(std::move(k)) {
            // A timer is served by whichever message loop is running, so the keys reach the menu
            // even if the call that opened it has not returned.
            startTimer(10);
        }
        // The timer is stopped while the object is still whole, so no callback meets destroyed
        // members.
        ~opened_menu() override { stopTimer(); }
        void timerCallback() override {
            // An open popup menu is the modal component, which is how it is found without a
            // pointer to it.
            juce::Component *menu = juce::Component::getCurrentlyModalComponent();
            if (!menu || !menu->isShowing()) return;
            if (after < 0) {
                after = juce::Time::getMillisecondCounterHiRes() - pressed;
                bounds = menu->getScreenBounds();
                itemShowedOn = item->getToggleState();
                return;  // the keys at the next tick, once it has settled
            }
            for (int k : keys) menu->keyPressed(juce::KeyPress(k));
            // A stopped timer tells the test that the keys have been given; the tests wait for
            // this together with after being set.
            stopTimer();
        }
    };

    std::vector<std::string> heard;
    qor::test::message_recorder *recorder_ = nullptr;
};

TEST_F(ToolbarMenuItems, AClickRunsTheDefaultCommandAndAHeldPressOpensTheMenu) {
    auto *held = item(0, 0);
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(held->isEnabled());
    ASSERT_EQ(held->toolbarItem->menu, jmenu_lookup(S("tm_held")));

    // A click shorter than the hold runs the menu's default command and
    // opens nothing.
    {
        // Even though no menu should open, one that did would be closed by the escape key and not
        // hang the test.
        opened_menu seen(held, {juce::KeyPress::escapeKey});
        mouse(held, button::none);
        gui_session::dispatch_for(50);
        mouse(held, button::press);
        gui_session::dispatch_for(150);
        mouse(held, button::release);
        // Waits well past the half second of a hold, so a hold timer still running after the
        // release would show itself here.
        gui_session::dispatch_for(700);
        EXPECT_LT(seen.after, 0) << "a short click opened the menu";
        EXPECT_EQ(ran(), std::vector<std::string>{"tm_default"});
    }

    // Held: the menu opens after half a second, above the item on a bottom
    // toolbar, the item showing pressed meanwhile; the entry chosen runs,
    // and the release that follows runs nothing more. The pointer comes onto
    // the item just before the press, while the item's caption still waits.
    struct row { const char *what; std::vector<int> keys; std::vector<std::string> runs; };
    // No entry is selected when the menu opens, so the first down key goes to One and the second
    // to Two, which return then runs.
    const row rows[] = {
        {"the second entry chosen",
         {juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::returnKey},
         {"tm_two"}},
        {"dismissed", {juce::KeyPress::escapeKey}, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        heard.clear();
        mouse(view->canvas, button::none);
        // One poll interval and a little more gives a caption from the previous round time to
        // notice that the pointer left, so each row starts alike.
        gui_session::dispatch_for(PatcherToolbarItemComponent::kCaptionPollMs + 150);
        mouse(held, button::none);
        gui_session::dispatch_for(50);
        opened_menu seen(held, r.keys);
        mouse(held, button::press);
        ASSERT_TRUE(gui_session::dispatch_until([&] { return seen.after >= 0 && !seen.isTimerRunning(); }, 3000))
            << "the held press opened no menu";
        gui_session::dispatch_until([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 2000);
        // Half a second less 20 ms for timer inaccuracy; the upper bound is generous for a busy
        // machine.
        EXPECT_GE(seen.after, 480);
        EXPECT_LT(seen.after, 1500);
        EXPECT_LE(seen.bounds.getBottom(), held->getScreenBounds().getY() + 1) << "it opens above the item";
        EXPECT_TRUE(seen.itemShowedOn);
        mouse(held, button::release);
        gui_session::dispatch_for(100);
        // An extra tm_default here would mean the release after the menu had been taken for a
        // click.
        EXPECT_EQ(ran(), r.runs);
        EXPECT_FALSE(held->getToggleState()) << "the item shows released again";
        EXPECT_FALSE(held->menuShowing);
    }

    // The next click is a click again, and hovering opens nothing.
    heard.clear();
    opened_menu seen(held, {juce::KeyPress::escapeKey});
    mouse(held, button::press);
    gui_session::dispatch_for(100);
    mouse(held, button::release);
    // The pointer rests on the item all this time with the button up, so a menu opening now would
    // come from hovering alone.
    gui_session::dispatch_for(900);
    EXPECT_LT(seen.after, 0);
    EXPECT_EQ(ran(), std::vector<std::string>{"tm_default"});
}

TEST_F(ToolbarMenuItems, AnyPressOnAnotherMenuItemOpensItsMenuAtOnce) {
    auto *plain = item(0, 1);
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(plain->isEnabled());
    // One down key selects the first entry, so tm_one must run.
    opened_menu seen(plain, {juce::KeyPress::downKey, juce::KeyPress::returnKey});
    mouse(plain, button::none);
    gui_session::dispatch_for(50);
    mouse(plain, button::press);
    ASSERT_TRUE(gui_session::dispatch_until([&] { return seen.after >= 0 && !seen.isTimerRunning(); }, 3000));
    gui_session::dispatch_until([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 2000);
    mouse(plain, button::release);
    gui_session::dispatch_for(100);
    EXPECT_LT(seen.after, 400) << "the menu waited for a hold";
    // The menu has a default command too, and its absence from the list shows that the press
    // opened the menu and ran nothing else.
    EXPECT_EQ(ran(), std::vector<std::string>{"tm_one"});
}

}  // namespace
