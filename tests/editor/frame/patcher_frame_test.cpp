// The patcher window frame around a canvas, on an Xvfb of the test's own with
// the test's copy of the toolkit and of the frame: its toolbar modes, the
// layout of canvas, toolbars, bars and drawer, the frame bounds around a
// canvas, kiosk mode, resizing with the drawer, and the animated window
// bounds when a toolbar is pinned (the canvas stays put on the screen).
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/frame/patcher_frame.h"
#include "editor/frame/toolbar/patcher_toolbar.h"
#include "frame_view_standin.h"
#include "theme_colour.h"
#include "gui_session.h"
#include "qor/qor.h"

namespace {

using namespace qor::editor::frame;
using qor::test::frame_view;
using qor::test::gui_session;

// Initialised together with this file's other globals, so the variable is in the environment
// before the first test body runs. The last argument of setenv overwrites a value that is already
// there.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }

// Toolbar definitions of the test: "ft.all" fills all four sides with two
// items each, "ft.bottom" only the bottom one, "ft.plain" is a toolbar.
void define_toolbars() {
    static bool done = false;
    // Every SetUp calls this function, and the names are registered for the whole process, so the
    // calls after the first return here.
    if (done) return;
    done = true;
    atom names[2];
    atom_setsym(names, S("ft_one"));
    atom_setsym(names + 1, S("ft_two"));
    // All five toolbars share the same two items, which is why the layout test can expect two
    // items on each side.
    for (const char *id : {"ft_b", "ft_t", "ft_l", "ft_r", "ft.plain"}) jtoolbar_new(S(id), 2, names);
    // The side arguments come in the order bottom, top, left, right, the same order as the view's
    // pinned values.
    jtoolbargroup_new(S("ft.all"), S("ft_b"), S("ft_t"), S("ft_l"), S("ft_r"));
    // No toolbar is made under the name "ft_none", so the top, left and right sides of this group
    // stay empty and take no room.
    jtoolbargroup_new(S("ft.bottom"), S("ft_b"), S("ft_none"), S("ft_none"), S("ft_none"));
    // The id "patchereditor" gets the dynamic mode, so giving it the same four toolbars lets the
    // pinning tests run with items on every side.
    jtoolbargroup_new(S("patchereditor"), S("ft_b"), S("ft_t"), S("ft_l"), S("ft_r"));
}

// A frame resizing with the command key held exactly when the test says.
struct test_frame : PatcherFrameComponent {
    using PatcherFrameComponent::PatcherFrameComponent;
    bool userResizingWithCommand() const override { return resizingWithCommand; }
    bool resizingWithCommand = false;
};

// Builds a view, a frame on that view and, after show(), a window around the frame. Tests that go
// through several cases call TearDown() themselves after each one and then make() again, so
// TearDown has to cope with being run twice in a row and with a frame that never had a window.
class PatcherFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp at once and the test body does not run. TearDown still runs, and
        // finds nothing to release because nothing has been made yet.
        if (!qor::test::shared_gui_session("1600x1000x24").ready()) GTEST_SKIP() << "no display";
        define_toolbars();
    }
    void TearDown() override {
        // The order matters: the window refers to the frame as its content and the frame was built
        // on the view, so each goes before the thing it refers to.
        window.reset();
        frame.reset();
        if (view) object_free(view);
        // Cleared so that the TearDown gtest runs after a test's own call does not free the view a
        // second time.
        view = nullptr;
    }
    // A frame for a view with this toolbar id around a 400 × 300 canvas at
    // (200, 150); the view's pinned attributes as given first.
    void make(const char *toolbarid, long visible = 1, std::vector<long> pinned = {}) {
        // The rectangle is the canvas, not the frame. The frame works out its own bounds around
        // it, which is what the bounds tests compare.
        view = qor::test::frame_view_new(S(toolbarid), visible, {200, 150, 400, 300});
        // Indexes run bottom, top, left, right; 1 pins a toolbar and 2 unpins it. A shorter list
        // leaves the remaining values as the view came, and entries past the fourth are ignored.
        for (size_t i = 0; i < pinned.size() && i < 4; ++i) view->pinned[i] = pinned[i];
        // Built after the pinned values are written, so that its first layout already follows
        // them.
        frame = std::make_unique<test_frame>(&view->ob);
    }
    // The frame as a window's content, the window on the desktop.
    void show() {
        window = std::make_unique<juce::DocumentWindow>("frame", juce::Colours::white, 0, true);
        window->setUsingNativeTitleBar(false);
        window->setTitleBarHeight(0);
        // Read before the frame becomes the window's content, because that gives it a new parent
        // and a position relative to the window.
        const juce::Rectangle<int> b = frame->getBounds();
        // The window does not own the frame, so the unique_ptr stays its single owner. The second
        // argument makes the window take its size from the frame.
        window->setContentNonOwned(frame.get(), true);
        // The frame's offset inside the window is subtracted, so the frame lands on the screen
        // where it was before. With a frame meant for x = 200 that sits 4 pixels inside the
        // window, the window would go to x = 196.
        window->setTopLeftPosition(b.getX() - frame->getX(), b.getY() - frame->getY());
        window->setVisible(true);
        // Lets the display deliver the events of showing and placing the window before a test
        // measures anything.
        gui_session::dispatch_for(50);
    }
    juce::Component *canvas() const { return view->canvas; }

    // Owned by the fixture although it is a raw pointer: TearDown releases it with object_free,
    // and no destructor does.
    frame_view *view = nullptr;
    std::unique_ptr<test_frame> frame;
    // Declared after the frame, so it is destroyed before the frame even when members go by
    // themselves.
    std::unique_ptr<juce::DocumentWindow> window;
};

// --- Modes ----------------------------------------------------------------------------------------------

TEST_F(PatcherFrameTest, ModeFollowsVisibilityAndToolbarId) {
    struct row { const char *id; long visible; int mode; };
    // The last row has the same id as the first and differs in visibility alone: invisible
    // toolbars give the hidden mode even for an id that is otherwise dynamic.
    for (const row &r : {row{"patchereditor", 1, PatcherFrameComponent::dynamic},
                         row{"tarveditor9", 1, PatcherFrameComponent::dynamic},
                         row{"ft.all", 1, PatcherFrameComponent::fixed},
                         row{"patchereditor", 0, PatcherFrameComponent::hidden}}) {
        make(r.id, r.visible);
        EXPECT_EQ(frame->getToolbarMode(), r.mode) << r.id << " " << r.visible;
        // Releases this row's frame and view, since make() would overwrite the raw view pointer
        // without freeing it.
        TearDown();
    }
}

// --- Layout and bounds ----------------------------------------------------------------------------------

TEST_F(PatcherFrameTest, FrameGrowsAroundTheCanvasByTheToolbarsThatTakeSpace) {
    struct row {
        const char *id;
        long visible;
        std::vector<long> pinned;  // bottom, top, left, right: 2 unpins
        juce::Rectangle<int> frame;
    };
    const int t = PatcherToolbarComponent::thickness;
    // Each toolbar that takes space adds t on its own side. With all four, the left and top ones
    // also move the origin to (200 - t, 150 - t), because the canvas has to stay at (200, 150).
    const std::vector<row> rows{
        {"ft.bottom", 1, {}, {200, 150, 400, 300 + t}},
        {"ft.plain", 1, {}, {200, 150, 400, 300 + t}},
        {"ft.all", 1, {}, {200 - t, 150 - t, 400 + 2 * t, 300 + 2 * t}},
        {"ft.all", 0, {}, {200, 150, 400, 300}},
        // Dynamic: unpinned toolbars lie over the canvas.
        {"patchereditor", 1, {1, 2, 2, 2}, {200, 150, 400, 300 + t}},
        {"patchereditor", 1, {2, 2, 2, 1}, {200, 150, 400 + t, 300}},
    };
    for (const row &r : rows) {
        make(r.id, r.visible, r.pinned);
        EXPECT_EQ(frame->getBounds(), r.frame) << r.id;
        // The frame has no window here, so its own position counts as a screen position, and the
        // canvas's offset inside it must bring the sum back to (200, 150).
        EXPECT_EQ(canvas()->getScreenBounds(), juce::Rectangle<int>(200, 150, 400, 300)) << r.id;
        // With no drawer open, the canvas and its bars fill the whole frame.
        EXPECT_EQ(frame->getBoundsForPatcherAndVisibleBars(), frame->getLocalBounds()) << r.id;
        TearDown();
    }
}

TEST_F(PatcherFrameTest, ToolbarsSpanTheCentreColumnAndTheDrawerTheFullHeight) {
    make("ft.all");
    const int t = PatcherToolbarComponent::thickness;
    frame->openDrawer(120);
    // Takes the drawer to its final state, so that the layout below does not depend on how far an
    // animation has come.
    frame->cancelCurrentWindowAnimation();
    // There is no window to grow in this test, so the frame gets the width by hand: canvas, two
    // side toolbars, 3 for the divider and 120 for the drawer.
    frame->setSize(400 + 2 * t + 3 + 120, 300 + 2 * t);
    EXPECT_EQ(canvas()->getBounds(), juce::Rectangle<int>(t, t, 400, 300));
    // The bottom and top toolbars run across the corners, from x = 0 over 400 + 2 * t; the side
    // toolbars fit between them and get just the canvas's 300 pixels of height.
    EXPECT_EQ(frame->bottomToolbar->getBounds(), juce::Rectangle<int>(0, t + 300, 400 + 2 * t, t));
    EXPECT_EQ(frame->topToolbar->getBounds(), juce::Rectangle<int>(0, 0, 400 + 2 * t, t));
    EXPECT_EQ(frame->leftToolbar->getBounds(), juce::Rectangle<int>(0, t, t, 300));
    EXPECT_EQ(frame->rightToolbar->getBounds(), juce::Rectangle<int>(t + 400, t, t, 300));
    EXPECT_EQ(frame->drawerDivider->getBounds(), juce::Rectangle<int>(400 + 2 * t, 0, 3, 300 + 2 * t));
    EXPECT_EQ(frame->drawer->getBounds(), juce::Rectangle<int>(400 + 2 * t + 3, 0, 120, 300 + 2 * t));
    // The frame bounds for a canvas count the open drawer and its divider.
    EXPECT_EQ(frame->getBoundsForPatcherComponentBounds({10, 20, 100, 50}),
              juce::Rectangle<int>(10 - t, 20 - t, 100 + 2 * t + 3 + 120, 50 + 2 * t));
    // Each toolbar lays its items out along its length less 16: the side
    // toolbars' items show one below the other, 8 pixels from the top.
    for (int p = 0; p < 4; ++p) {
        // Indexes 0 and 1 are the horizontal toolbars, 2 and 3 the vertical ones at the sides.
        auto *bar = frame->toolbar(p);
        SCOPED_TRACE(p);
        // The 16 is 8 pixels at either end. The left toolbar is 300 high, so it has 284 for its
        // items.
        EXPECT_EQ(bar->getLength(), (p >= 2 ? bar->getHeight() : bar->getWidth()) - 16);
        // An assertion and not an expectation, because the items are dereferenced right after it.
        ASSERT_EQ(bar->getNumItems(), 2);
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(bar->getItemComponent(i)->isVisible()) << i;
        const auto first = bar->getItemComponent(0)->getBounds(), second = bar->getItemComponent(1)->getBounds();
        if (p >= 2) {
            EXPECT_EQ(first.getY(), 8);
            EXPECT_EQ(second.getY(), first.getBottom());
        } else {
            EXPECT_EQ(first.getX(), 8);
            EXPECT_EQ(second.getX(), first.getRight());
        }
    }
}

TEST_F(PatcherFrameTest, TopBarsOverAnUnpinnedTopToolbarLieOverTheCanvas) {
    struct row { const char *bar; bool unpinnedTop; bool takesSpace; };
    // The find and format bars give up their space when the top toolbar is unpinned, while the
    // message and transport bars take 25 pixels from the canvas even then.
    for (const row &r : {row{"find", true, false}, row{"format", true, false}, row{"message", true, true},
                         row{"transport", true, true}, row{"find", false, true}, row{"format", false, true}}) {
        // The other three toolbars are pinned in every row, so a change of the canvas's height can
        // come from the bar alone.
        make("patchereditor", 1, {1, r.unpinnedTop ? 2 : 1, 1, 1});
        const int before = canvas()->getHeight();
        auto *container = std::string(r.bar) == "find"     ? frame->findContainer.get()
                          : std::string(r.bar) == "format" ? frame->formatPaletteContainer.get()
                          : std::string(r.bar) == "message" ? frame->messageContainer.get()
                                                             : frame->transportContainer.get();
        juce::Component bar;
        bar.setSize(10, 25);
        // Without a duration the bar is in place when the call returns, which is why the canvas
        // can be measured on the next line.
        frame->setBarVisible(container, &bar, true);
        EXPECT_EQ(before - canvas()->getHeight(), r.takesSpace ? 25 : 0) << r.bar << " " << r.unpinnedTop;
        EXPECT_EQ(frame->getHeightOfTopBarsThatCurrentlyConsumePatcherSpace(), r.takesSpace ? 25 : 0);
        frame->setBarVisible(container, nullptr, false);
        // Hiding a bar leaves it in its container, so the container has to let go of this local
        // component before the two are destroyed.
        container->setBar(nullptr);
        TearDown();
    }
}

TEST_F(PatcherFrameTest, KioskModeTakesTheToolbarsAndDrawerAwayUntilItEnds) {
    make("ft.all");
    // Kiosk mode works on a component that is on the desktop, so this test needs the window.
    show();
    frame->openDrawer(100);
    frame->cancelCurrentWindowAnimation();
    ASSERT_TRUE(frame->drawer->isVisible());
    juce::Desktop::getInstance().setKioskModeComponent(window.get(), false);
    // The change of the window's size reaches the frame through events, which need time to arrive.
    gui_session::dispatch_for(100);
    frame->layout(0);
    // The drawer is hidden but not closed; nothing below opens it again.
    EXPECT_FALSE(frame->drawer->isVisible());
    EXPECT_FALSE(frame->drawerDivider->isVisible());
    EXPECT_EQ(canvas()->getBounds(), frame->getLocalBounds());
    juce::Desktop::getInstance().setKioskModeComponent(nullptr, false);
    gui_session::dispatch_for(100);
    frame->layout(0);
    // No second openDrawer was needed: the open state lasted through kiosk mode, and the layout
    // after it brings the drawer back.
    EXPECT_TRUE(frame->drawer->isVisible());
    EXPECT_EQ(canvas()->getPosition(), juce::Point<int>(PatcherToolbarComponent::thickness, PatcherToolbarComponent::thickness));
}

TEST_F(PatcherFrameTest, ResizingWithCommandSizesTheDrawerUnlessItWouldFallTo49) {
    struct row { bool command; int grow; int drawer; int canvas; bool stored; };
    // The frame starts as 400 canvas, 3 divider and 100 drawer. With the command key, -50 leaves a
    // drawer of 50, which is still accepted. With -51 it would be 49, so the drawer stays at 100
    // and the canvas takes the whole loss, 400 - 51 = 349.
    for (const row &r : {row{true, 40, 140, 400, true}, row{false, 40, 100, 440, false},
                         row{true, -50, 50, 400, true}, row{true, -51, 100, 349, true}}) {
        make("ft.bottom");
        frame->openDrawer(100);
        frame->cancelCurrentWindowAnimation();
        frame->setSize(403 + 100, 334);
        // Fixes the starting point the row's numbers count from.
        ASSERT_EQ(canvas()->getWidth(), 400);
        // Set after the first setSize, which has to be an ordinary resize and leave the drawer at
        // 100.
        frame->resizingWithCommand = r.command;
        frame->setSize(frame->getWidth() + r.grow, frame->getHeight());
        EXPECT_EQ(frame->drawer->getWidth(), r.drawer) << r.command << " " << r.grow;
        EXPECT_EQ(canvas()->getWidth(), r.canvas) << r.command << " " << r.grow;
        // A resize with the command key stores the drawer's width in the view even when the drawer
        // refused to shrink, as 100 in the last row. Opening the drawer and resizing without the
        // key leave the stored value at 0.
        EXPECT_EQ(view->drawerwidth, r.stored ? r.drawer : 0) << r.command << " " << r.grow;
        TearDown();
    }
}

// Another view put into a drawer that is open already (a click on another
// tab) leaves the window, the canvas and the drawer as they are; the window
// grew once, when the drawer opened.
TEST_F(PatcherFrameTest, AnotherViewInTheOpenDrawerKeepsTheWindowTheCanvasAndTheDrawer) {
    make("ft.bottom");
    show();
    frame->openDrawer(120);
    frame->cancelCurrentWindowAnimation();
    // Measured after the opening has finished, so later differences can come from the repeated
    // calls alone.
    const juce::Rectangle<int> window_before = window->getBounds(), canvas_before = canvas()->getBounds();
    ASSERT_EQ(frame->drawer->getWidth(), 120);
    // A wider width, 0 and the current width: none of them may change a drawer that is already
    // open.
    for (int width : {300, 0, 120}) {
        frame->openDrawer(width);
        frame->cancelCurrentWindowAnimation();
        // Time for a window change that was started by mistake to show in the bounds.
        gui_session::dispatch_for(20);
        EXPECT_EQ(window->getBounds(), window_before) << width;
        EXPECT_EQ(canvas()->getBounds(), canvas_before) << width;
        EXPECT_EQ(frame->drawer->getWidth(), 120) << width;
    }
}

// The frame of a view shown in another frame's drawer lays out inside the
// place the drawer gives it: pinning its toolbar or opening a drawer of its
// own leaves the host window as it is.
TEST_F(PatcherFrameTest, AFrameInADrawerLeavesTheHostWindowAlone) {
    make("ft.bottom");
    show();
    frame->openDrawer(260);
    frame->cancelCurrentWindowAnimation();
    // This second view belongs to the test and not to the fixture, so it is freed by hand at the
    // end.
    frame_view *innerView = qor::test::frame_view_new(S("patchereditor"), 1, {0, 0, 200, 150});
    // All four start unpinned, so pinning the top toolbar below is a real change.
    for (long &p : innerView->pinned) p = 2;
    auto inner = std::make_unique<test_frame>(&innerView->ob);
    // The inner frame has to be inside the drawer first: isInDrawer() depends on it, and with it
    // the behaviour checked below.
    frame->drawer->addAndMakeVisible(*inner);
    inner->setBounds(frame->drawer->contentBounds());
    ASSERT_TRUE(inner->isInDrawer());
    EXPECT_FALSE(frame->isInDrawer());
    const juce::Rectangle<int> window_before = window->getBounds(), inner_before = inner->getBounds();

    // In a frame that is a window's content this call starts an animation of the window. Here the
    // new toolbar takes its room from the inner canvas instead.
    inner->topToolbar->setPinned(true);
    EXPECT_FALSE(inner->windowAnimating);
    inner->openDrawer(100);
    // The request is dropped as a whole: the open flag stays false and no drawer component is
    // made.
    EXPECT_FALSE(inner->drawerOpen);
    EXPECT_EQ(inner->drawer, nullptr);
    // Longer than the checks above need, so that a delayed change of the host window would also be
    // caught.
    gui_session::dispatch_for(300);
    EXPECT_EQ(window->getBounds(), window_before);
    EXPECT_EQ(inner->getBounds(), inner_before);
    EXPECT_TRUE(inner->getLocalBounds().contains(innerView->canvas->getBoundsInParent()))
        << "the canvas stays inside the frame";
    EXPECT_EQ(innerView->canvas->getY(), PatcherToolbarComponent::thickness) << "below the pinned top toolbar";
    // The inner frame goes while the outer drawer and its own view still exist; the view is freed
    // after it.
    inner.reset();
    object_free(innerView);
}

TEST_F(PatcherFrameTest, DividerKeepsTheDrawerNarrowerThanTheFrameAndClosesItWhenSmall) {
    make("ft.bottom");
    show();
    frame->openDrawer(100);
    frame->cancelCurrentWindowAnimation();
    // The wanted width is far beyond the frame, so the drawer is held to the frame's width less
    // the 3 pixels of the divider.
    frame->dividerBarDragged(frame->drawerDivider.get(), 100000, frame->getHeight());
    EXPECT_LE(frame->drawer->getWidth(), frame->getWidth() - 3);
    // 80 is large enough to keep, so the end of the drag leaves the drawer open and stores 80 in
    // the view.
    frame->dividerBarDragged(frame->drawerDivider.get(), 80, frame->getHeight());
    frame->dividerBarDragStop(frame->drawerDivider.get(), {0, 0, 100, 10});
    EXPECT_TRUE(frame->drawerOpen);
    EXPECT_EQ(view->drawerwidth, 80);
    // 49 is the same limit as for resizing with the command key, but here the drawer closes when
    // the drag ends instead of going back to its old width.
    frame->dividerBarDragged(frame->drawerDivider.get(), 49, frame->getHeight());
    frame->dividerBarDragStop(frame->drawerDivider.get(), {0, 0, 80, 10});
    EXPECT_FALSE(frame->drawerOpen);
    // The open flag is cleared when the drag ends, but the component's visibility is checked after
    // the closing animation has been brought to its end.
    frame->cancelCurrentWindowAnimation();
    EXPECT_FALSE(frame->drawer->isVisible());
}

// --- Window-bounds changes ------------------------------------------------------------------------------

TEST_F(PatcherFrameTest, PinningAToolbarGrowsTheWindowAroundAStillCanvas) {
    // Just the bottom toolbar is pinned, so the top one lies over the canvas and pinning it needs
    // t more pixels above.
    make("patchereditor", 1, {1, 2, 2, 2});
    show();
    const juce::Rectangle<int> canvasOnScreen = canvas()->getScreenBounds();
    const juce::Rectangle<int> before = window->getBounds();
    frame->topToolbar->setPinned(true);
    EXPECT_TRUE(frame->windowAnimating);
    const auto start = juce::Time::getMillisecondCounter();
    int frames = 0;
    // The limit of 2000 ms turns an animation that never ends into a failure below instead of a
    // test that hangs.
    while (frame->windowAnimating && juce::Time::getMillisecondCounter() - start < 2000) {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        const auto now = canvas()->getScreenBounds();
        // During the animation the canvas may be off by one pixel of rounding; the check after the
        // loop wants the exact position.
        EXPECT_LE(std::abs(now.getX() - canvasOnScreen.getX()), 1);
        EXPECT_LE(std::abs(now.getY() - canvasOnScreen.getY()), 1);
        ++frames;
    }
    const auto took = juce::Time::getMillisecondCounter() - start;
    EXPECT_FALSE(frame->windowAnimating);
    // The bounds are wide on purpose of timing: the animation must take visible time, yet a slow
    // machine may stretch it well past 150 ms.
    EXPECT_GE(took, 150u);
    EXPECT_LT(took, 1000u);
    EXPECT_GT(frames, 2);
    // withTop keeps the bottom edge, so the window's top rises by the toolbar's thickness and its
    // height grows by the same amount.
    EXPECT_EQ(window->getBounds(), before.withTop(before.getY() - PatcherToolbarComponent::thickness));
    EXPECT_EQ(canvas()->getScreenBounds(), canvasOnScreen);
}

TEST_F(PatcherFrameTest, InAFullScreenWindowAModeChangeLaysOutAtOnceInTheSameWindow) {
    make("patchereditor", 1, {1, 1, 1, 1});
    show();
    window->setFullScreen(true);
    gui_session::dispatch_for(100);
    // The checks below mean nothing unless the display really made the window full screen, so the
    // test stops here if it did not.
    ASSERT_TRUE(window->getPeer() && window->getPeer()->isFullScreen());
    const juce::Rectangle<int> screen = window->getBounds();
    const int t = PatcherToolbarComponent::thickness;
    // Toolbars hidden: no animation, the window stays, the canvas takes it all.
    frame->setToolbarMode(PatcherFrameComponent::hidden, true);
    EXPECT_FALSE(frame->windowAnimating);
    EXPECT_EQ(window->getBounds(), screen);
    EXPECT_EQ(canvas()->getBounds(), frame->getLocalBounds());
    // And back: the pinned toolbars take their room from the canvas.
    frame->setToolbarMode(PatcherFrameComponent::dynamic, true);
    EXPECT_FALSE(frame->windowAnimating);
    EXPECT_EQ(window->getBounds(), screen);
    // All four toolbars are pinned, so the canvas loses t on every side.
    EXPECT_EQ(canvas()->getBounds(), frame->getLocalBounds().reduced(t));
    window->setFullScreen(false);
}

// While the window widens for the opening drawer, the drawer never lies
// over the canvas (it comes in from the right); closing and opening it again
// gives the window the width it had with the drawer open the first time.
TEST_F(PatcherFrameTest, TheOpeningDrawerStaysRightOfTheCanvasAndReopensToTheSameWidth) {
    make("patchereditor", 1, {1, 1, 1, 1});
    show();
    const int closed = window->getWidth();
    // Runs an opening or closing to its end in at most 40 steps of 10 ms and checks the drawer's
    // place before each step. The loop also ends early once both animation flags are clear.
    auto settle = [&] {
        for (int i = 0; i < 40 && (frame->windowAnimating || frame->canvasAnimating); ++i) {
            EXPECT_GE(frame->drawer->getX(), canvas()->getRight()) << "step " << i;
            gui_session::dispatch_for(10);
        }
        // Lets the last change of the window's size arrive before the width is read.
        gui_session::dispatch_for(50);
    };
    frame->openDrawer(120);
    ASSERT_TRUE(frame->drawer->isVisible());
    // Checked before any event is dispatched, since the first layout with a visible drawer could
    // already put it over the canvas.
    EXPECT_GE(frame->drawer->getX(), canvas()->getRight()) << "as the drawer shows";
    settle();
    const int open = window->getWidth();
    EXPECT_EQ(open, closed + 3 + 120);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        frame->closeDrawer();
        settle();
        EXPECT_EQ(window->getWidth(), closed);
        // A width of 0 asks for the width the drawer had before, so the window comes back to
        // closed + 3 + 120.
        frame->openDrawer(0);
        EXPECT_GE(frame->drawer->getX(), canvas()->getRight()) << "as the drawer shows";
        settle();
        EXPECT_EQ(window->getWidth(), open);
        // The window alone pays for the drawer: the canvas is back at 400 each round, so no pixels
        // are lost from one round to the next.
        EXPECT_EQ(canvas()->getWidth(), 400);
    }
}

TEST_F(PatcherFrameTest, CancellingEndsAtTheFinalBoundsWithTheFlagsClear) {
    make("patchereditor", 1, {2, 1, 1, 1});
    show();
    const juce::Rectangle<int> canvasOnScreen = canvas()->getScreenBounds();
    const juce::Rectangle<int> before = window->getBounds();
    frame->bottomToolbar->setPinned(true);
    ASSERT_TRUE(frame->windowAnimating);
    // Cancelling does not go back to the start. It jumps to the end, so the bounds below are those
    // of the finished animation.
    frame->cancelCurrentWindowAnimation();
    EXPECT_FALSE(frame->windowAnimating);
    EXPECT_FALSE(frame->canvasAnimating);
    EXPECT_EQ(frame->changingComponent, nullptr);
    // A toolbar at the bottom makes the window taller without moving its top, unlike the top
    // toolbar, which moves the top edge upward.
    EXPECT_EQ(window->getBounds(), before.withHeight(before.getHeight() + PatcherToolbarComponent::thickness));
    EXPECT_EQ(canvas()->getScreenBounds(), canvasOnScreen);
    EXPECT_EQ(frame->bottomToolbar->getY(), canvas()->getBottom());
}

TEST_F(PatcherFrameTest, AFixedAspectKeepsTheWindowAndNarrowsTheCanvas) {
    make("ft.bottom");
    // Set before the drawer opens, because the aspect decides whether the window or the canvas
    // makes room for it.
    view->aspectcmd = S("aspect_square");
    show();
    const juce::Rectangle<int> before = window->getBounds();
    frame->openDrawer(100);
    // The two flags tell the two ways apart: here the canvas is animated and the window is left
    // alone.
    EXPECT_FALSE(frame->windowAnimating);
    EXPECT_TRUE(frame->canvasAnimating);
    frame->cancelCurrentWindowAnimation();
    EXPECT_EQ(window->getBounds(), before);
    // The window keeps its width, so the room for the drawer comes out of the canvas, which goes
    // from 400 to 300.
    EXPECT_EQ(canvas()->getWidth(), 300);
}

TEST_F(PatcherFrameTest, ADrawerBesideTheMonitorEdgeNarrowsOrStaysInside) {
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    struct row { int room; bool windowGrows; int drawer; };
    // The first number is the free space between the frame and the right edge of the monitor's
    // usable area. With 300 the asked 400 is cut to 290, and the window grows by 3 + 290 = 293.
    // With 600 the drawer gets its full 400. With 289 the window stays and the canvas narrows; the
    // -1 is not compared there.
    for (const row &r : {row{289, false, -1}, row{300, true, 290}, row{600, true, 400}}) {
        make("ft.bottom");
        show();
        // The distance from the window's left edge to the frame's right edge is taken off too, so
        // it is the frame's right edge, not the window's, that ends r.room pixels from the area's
        // edge.
        window->setTopLeftPosition(area.getRight() - r.room - frame->getScreenBounds().getRight() + window->getX(), 100);
        gui_session::dispatch_for(30);
        const juce::Rectangle<int> before = window->getBounds();
        frame->openDrawer(400);
        frame->cancelCurrentWindowAnimation();
        if (r.windowGrows) {
            // The growth goes to the right alone, so the left edge must not move.
            EXPECT_EQ(window->getX(), before.getX()) << r.room;
            EXPECT_EQ(frame->drawer->getWidth(), r.drawer) << r.room;
            EXPECT_EQ(window->getWidth(), before.getWidth() + 3 + r.drawer) << r.room;
        } else {
            EXPECT_EQ(window->getBounds(), before) << r.room;
            EXPECT_LT(canvas()->getWidth(), 400) << r.room;
        }
        TearDown();
    }
}

TEST_F(PatcherFrameTest, BoundsLeavingTheMonitorAreMovedBack) {
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    make("patchereditor", 1, {2, 1, 1, 1});
    show();
    // The window's bottom edge touches the end of the usable area, so there is no room below for
    // one more toolbar.
    window->setTopLeftPosition(100, area.getBottom() - window->getHeight());
    gui_session::dispatch_for(30);
    frame->bottomToolbar->setPinned(true);
    frame->cancelCurrentWindowAnimation();
    // Growing downward would pass the edge by the toolbar's thickness, so the whole window moves
    // up until the frame's bottom edge is back on it.
    EXPECT_EQ(frame->getScreenBounds().getBottom(), area.getBottom());
    EXPECT_EQ(canvas()->getY(), PatcherToolbarComponent::thickness);
}

// --- Bars, their cover and the click screen ----------------------------------------------------------------

// One press and release of the left button at a point of the component,
// through its window's peer as the display's events arrive.
void click(juce::Component *c, juce::Point<int> at) {
    // The events go in at the peer and not at the component, so JUCE's own search for the
    // component under the mouse decides who gets the click. The click screen test depends on this.
    auto *peer = c->getPeer();
    ASSERT_NE(peer, nullptr);
    // The peer expects coordinates relative to its own top component.
    const juce::Point<float> p = peer->getComponent().getLocalPoint(c, at).toFloat();
    const auto now = juce::Time::currentTimeMillis();
    // Three events: the pointer arrives with no button, then the left button is down, then it is
    // up again. JUCE takes the press and the release from the change of the buttons, and the times
    // must not run backward.
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, {},
                           juce::MouseInputSource::defaultPressure, 0.0f, now);
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p,
                           juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                           juce::MouseInputSource::defaultPressure, 0.0f, now + 1);
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, {},
                           juce::MouseInputSource::defaultPressure, 0.0f, now + 40);
    gui_session::dispatch_for(10);
}

// The canvas's top and height at each step of a slide, until it ends; the
// slide's time in milliseconds.
struct slide_steps {
    // One entry in each for every step, taken at the same moment, so equal indexes belong
    // together.
    std::vector<int> tops, heights;
    double ms = 0;
};
// The check runs after each dispatch, so its last run can come when the slide is already over and
// the container hidden. A container that is not sliding gives empty lists, and steps_between is
// then false.
slide_steps follow_slide(PatcherFrameBarContainerComponent *c, juce::Component *canvas,
                         const std::function<void()> &check = {}) {
    slide_steps s;
    const double start = juce::Time::getMillisecondCounterHiRes();
    // A slide that never ends is left after 3 seconds, and the caller's checks of the final layout
    // then fail.
    while (c->isSliding() && juce::Time::getMillisecondCounterHiRes() - start < 3000) {
        gui_session::dispatch_for(5);
        s.tops.push_back(canvas->getY());
        s.heights.push_back(canvas->getHeight());
        if (check) check();
    }
    s.ms = juce::Time::getMillisecondCounterHiRes() - start;
    return s;
}

bool steps_between(const std::vector<int> &v, int a, int b) {
    // Both ends are excluded, so a jump straight to the end does not count. With a = 30 and b =
    // 55, the list {30, 55} gives false and {30, 42, 55} gives true.
    return std::any_of(v.begin(), v.end(), [&](int x) { return x > std::min(a, b) && x < std::max(a, b); });
}

TEST_F(PatcherFrameTest, TopBarsSlideBehindTheToolbarAndTheCanvasFollowsStepByStep) {
    struct row { const char *bar; int ms; };
    for (const row &r : {row{"find", 150}, row{"message", PatcherFrameComponent::barSlideMs},
                         row{"transport", PatcherFrameComponent::barSlideMs}}) {
        SCOPED_TRACE(r.bar);
        make("ft.all");
        show();
        auto *container = std::string(r.bar) == "find"      ? frame->findContainer.get()
                          : std::string(r.bar) == "message" ? frame->messageContainer.get()
                                                            : frame->transportContainer.get();
        const int top = canvas()->getY(), height = canvas()->getHeight();
        juce::Component bar;
        bar.setSize(10, 25);
        // With a duration, the call starts a slide and returns while it is still running.
        frame->setBarVisible(container, &bar, true, r.ms);
        EXPECT_TRUE(container->isSliding());
        // The sliding bar comes out from behind the top toolbar: never above
        // its bottom edge in sight, always right above the canvas.
        const slide_steps in = follow_slide(container, canvas(), [&] {
            EXPECT_EQ(container->getBottom(), canvas()->getY());
            EXPECT_LE(container->getY(), frame->topToolbar->getBottom());
        });
        // The 10 ms allow for timers and for the start being measured just after the call.
        EXPECT_GE(in.ms, r.ms - 10);
        EXPECT_TRUE(steps_between(in.tops, top, top + 25)) << "the canvas moved in steps";
        // On the way in the canvas's top may rest but never step back.
        EXPECT_TRUE(std::is_sorted(in.tops.begin(), in.tops.end()));
        EXPECT_EQ(canvas()->getY(), top + 25);
        EXPECT_EQ(canvas()->getHeight(), height - 25);
        EXPECT_TRUE(container->showsBar());

        // No bar has to be named for hiding; the container still holds the one it showed.
        frame->setBarVisible(container, nullptr, false, r.ms);
        const slide_steps out = follow_slide(container, canvas());
        EXPECT_GE(out.ms, r.ms - 10);
        EXPECT_TRUE(steps_between(out.heights, height - 25, height)) << "the canvas grew in steps";
        EXPECT_EQ(canvas()->getY(), top);
        EXPECT_EQ(canvas()->getHeight(), height);
        EXPECT_FALSE(container->isVisible());
        EXPECT_EQ(container->getBar(), &bar) << "a hidden bar stays in its container";
        // The local bar is released before it and the frame are destroyed.
        container->setBar(nullptr);
        TearDown();
    }
}

// The format palette's bar slides in and out in the frame's bar time; going,
// it slides out as a picture with the palette already closed.
TEST_F(PatcherFrameTest, TheFormatPaletteBarSlidesInAndOut) {
    make("ft.all");
    show();
    auto *container = frame->formatPaletteContainer.get();
    // This call has no duration argument; the frame uses its own bar time, which the next checks
    // measure.
    frame->setFormatPaletteVisible(true);
    EXPECT_TRUE(container->isSliding());
    const slide_steps in = follow_slide(container, canvas());
    EXPECT_GE(in.ms, PatcherFrameComponent::barSlideMs - 10);
    EXPECT_TRUE(frame->formatPaletteShown());
    frame->setFormatPaletteVisible(false);
    EXPECT_FALSE(frame->formatPaletteShown()) << "gone for the frame at once";
    EXPECT_TRUE(container->isSliding());
    const slide_steps out = follow_slide(container, canvas());
    EXPECT_GE(out.ms, PatcherFrameComponent::barSlideMs - 10);
    EXPECT_FALSE(container->isVisible());
}

TEST_F(PatcherFrameTest, TheBarsBelowASlidingBarFollowIt) {
    make("ft.all");
    show();
    juce::Component find, message;
    find.setSize(10, 26);
    message.setSize(10, 20);
    // Both bars go in without a slide, so the positions below are the settled starting point.
    frame->setBarVisible(frame->findContainer.get(), &find, true);
    frame->setBarVisible(frame->messageContainer.get(), &message, true);
    const int top = canvas()->getY();
    EXPECT_EQ(frame->messageContainer->getY(), frame->findContainer->getBottom());
    frame->setBarVisible(frame->findContainer.get(), nullptr, false, 150);
    follow_slide(frame->findContainer.get(), canvas(), [&] {
        EXPECT_EQ(frame->messageContainer->getBottom(), canvas()->getY());
        // In the last run of the check the find bar may be hidden already, and its container's
        // position then says nothing about the message bar.
        if (frame->findContainer->isVisible()) {
            EXPECT_EQ(frame->messageContainer->getY(), frame->findContainer->getBottom());
        }
    });
    // The message bar ends in the place the find bar had, and the canvas moves up by exactly the
    // find bar's 26 pixels.
    EXPECT_EQ(frame->messageContainer->getY(), frame->topToolbar->getBottom());
    EXPECT_EQ(canvas()->getY(), top - 26);
    frame->findContainer->setBar(nullptr);
    frame->messageContainer->setBar(nullptr);
}

TEST_F(PatcherFrameTest, HidingTheClueBarDeletesItAndSlidesOutItsPicture) {
    // Gives the clue bar a known colour, so the picture of it can be recognised by one pixel
    // below.
    qor::test::define_colour("browser_background", juce::Colour(0xff405060));
    make("ft.all");
    show();
    const int height = canvas()->getHeight();
    frame->setClueBarVisible(true);
    EXPECT_FALSE(frame->isClueBarVisible()) << "not until it has slid in";
    follow_slide(frame->clueContainer.get(), canvas());
    ASSERT_TRUE(frame->isClueBarVisible());
    EXPECT_EQ(frame->clueBar->getName(), "clue");
    EXPECT_EQ(canvas()->getHeight(), height - 30);
    // From the canvas down, the order is canvas, clue bar, bottom toolbar, with no gap between
    // them.
    EXPECT_EQ(frame->clueContainer->getY(), canvas()->getBottom());
    EXPECT_EQ(frame->bottomToolbar->getY(), frame->clueContainer->getBottom());

    // A SafePointer turns null when its component is deleted, so the deletion can be checked
    // without touching freed memory.
    juce::Component::SafePointer<juce::Component> bar(frame->clueBar.get());
    frame->setClueBarVisible(false);
    EXPECT_EQ(bar.getComponent(), nullptr) << "the clue bar is deleted at once";
    EXPECT_FALSE(frame->isClueBarVisible());
    EXPECT_TRUE(frame->clueContainer->hasSnapshot());
    // The empty container shows the picture: the bar's colour, not nothing.
    const juce::Image seen = frame->clueContainer->createComponentSnapshot(frame->clueContainer->getLocalBounds());
    EXPECT_EQ(seen.getPixelAt(seen.getWidth() / 2, 2), juce::Colour(0xff405060));
    const slide_steps out = follow_slide(frame->clueContainer.get(), canvas());
    EXPECT_TRUE(steps_between(out.heights, height - 30, height));
    EXPECT_EQ(canvas()->getHeight(), height);
    // The picture is dropped when the slide is over and does not stay in the hidden container.
    EXPECT_FALSE(frame->clueContainer->hasSnapshot());
    // Hiding it again changes nothing; showing it makes a new bar.
    frame->setClueBarVisible(false);
    frame->setClueBarVisible(true);
    // Ends the slide at once, because the bar counts as visible only after it has come in.
    frame->clueContainer->finishSlide();
    EXPECT_TRUE(frame->isClueBarVisible());
}

TEST_F(PatcherFrameTest, ADisabledBarHasOneCoverOfItsSizeThatTakesItsClicks) {
    qor::test::define_colour("browser_background", juce::Colour(0xff405060));
    BarComponent bar("browser");
    // getComponentAt passes over invisible components, and a new component starts invisible.
    bar.setVisible(true);
    juce::TextButton inside;
    bar.addAndMakeVisible(inside);
    bar.setSize(200, 300);
    inside.setBounds(10, 10, 100, 30);
    // Counts the covers among the bar's children by their type, so a second cover would be seen
    // even if getScreen() returned just one.
    auto covers = [&] {
        return std::count_if(bar.getChildren().begin(), bar.getChildren().end(),
                             [](juce::Component *c) { return dynamic_cast<BarComponentScreen *>(c) != nullptr; });
    };
    // Disabling twice must not stack a second cover, which would darken the bar further and
    // survive one enabling.
    bar.disable(true);
    bar.disable(true);
    EXPECT_EQ(covers(), 1);
    ASSERT_NE(bar.getScreen(), nullptr);
    EXPECT_EQ(bar.getScreen()->getBounds(), bar.getLocalBounds());
    EXPECT_EQ(bar.getComponentAt(20, 20), bar.getScreen()) << "the cover takes the clicks";
    bar.setSize(260, 180);
    EXPECT_EQ(bar.getScreen()->getBounds(), bar.getLocalBounds()) << "and follows the bar's size";
    // Translucent: the cover alone is the background at 80 %.
    const juce::Colour cover = bar.getScreen()->createComponentSnapshot({0, 0, 4, 4}).getPixelAt(1, 1);
    // 80 % of 255 is 204. The colours get a tolerance of 2, since converting them to and from
    // premultiplied pixels rounds.
    EXPECT_NEAR(cover.getAlpha(), 204, 1);
    EXPECT_NEAR(cover.getRed(), 0x40, 2);
    EXPECT_NEAR(cover.getGreen(), 0x50, 2);
    EXPECT_NEAR(cover.getBlue(), 0x60, 2);
    bar.disable(false);
    EXPECT_EQ(covers(), 0);
    // With the cover gone, the same point reaches the button again.
    EXPECT_EQ(bar.getComponentAt(20, 20), &inside);
}

// The object header comes first, so a pointer to it is also a pointer to the whole structure. That
// lets &owner->ob stand for the owner and lets the handler read clicks.
struct screen_owner {
    object ob;
    int clicks;
};

// The class is made and registered on the first call and kept in a static, so later calls just
// allocate another object of it.
screen_owner *new_screen_owner() {
    static qorclass *k = [] {
        qorclass *c = class_new("pf.screenowner", nullptr, nullptr, sizeof(screen_owner), nullptr, 0);
        // The plus sign turns the lambda into a plain function pointer, which is then cast in two
        // steps to the type the class wants. The handler counts one for each message the click
        // screen sends.
        class_addmethod(c, reinterpret_cast<method>(reinterpret_cast<void (*)()>(+[](screen_owner *x) { ++x->clicks; })),
                        "clickinscreen", 0);
        class_register(S("nobox"), c);
        return c;
    }();
    auto *x = static_cast<screen_owner *>(object_alloc(k));
    x->clicks = 0;
    return x;
}

TEST_F(PatcherFrameTest, AClickScreenSendsClicksToItsOwnerButLeavesItsBorderAndTheShownBars) {
    make("ft.all");
    show();
    juce::Component message;
    message.setSize(10, 20);
    frame->setBarVisible(frame->messageContainer.get(), &message, true);
    screen_owner *owner = new_screen_owner();
    // In this array index 1 is the left side, while in the view's pinned values index 1 is the
    // top.
    const long border[4] = {0, 1, 0, 0};  // the left toolbar stays free
    frame->addClickScreen(&owner->ob, border);
    ASSERT_NE(frame->clickScreen, nullptr);
    struct row { const char *where; juce::Component *c; int clicks; };
    const juce::Rectangle<int> canvasArea = canvas()->getBounds();
    // The left toolbar is left free by the border and the message bar because it is shown; the
    // other three lie under the screen, so a click on each one reaches the owner once.
    for (const row &r : {row{"left toolbar", frame->leftToolbar.get(), 0}, row{"canvas", canvas(), 1},
                         row{"message bar", frame->messageContainer.get(), 0},
                         row{"top toolbar", frame->topToolbar.get(), 1}, row{"right toolbar", frame->rightToolbar.get(), 1}}) {
        const int before = owner->clicks;
        click(r.c, r.c->getLocalBounds().getCentre());
        EXPECT_EQ(owner->clicks - before, r.clicks) << r.where;
    }
    EXPECT_EQ(canvas()->getBounds(), canvasArea) << "the screen lays nothing out";
    // Resizing keeps it over the frame; a new screen replaces the old one.
    window->setSize(window->getWidth() + 40, window->getHeight());
    // The window became 40 pixels wider, so a screen that kept its old size would end short of the
    // frame's right edge.
    EXPECT_EQ(frame->clickScreen->getRight(), frame->getWidth());
    juce::Component::SafePointer<juce::Component> first(frame->clickScreen.get());
    frame->addClickScreen(&owner->ob, border);
    EXPECT_EQ(first.getComponent(), nullptr);
    frame->removeClickScreen();
    const int before = owner->clicks;
    click(canvas(), canvas()->getLocalBounds().getCentre());
    // The canvas gets its clicks itself again, and the owner's count stands still.
    EXPECT_EQ(owner->clicks, before);
    frame->messageContainer->setBar(nullptr);
    // Freed after the click screen is gone, so no click can be sent to an owner that no longer
    // exists.
    object_free(&owner->ob);
}

TEST_F(PatcherFrameTest, ClosingADrawerOpenedInsideTheWindowScrollsBackUnlessTheUserScrolled) {
    for (bool userScrolls : {false, true}) {
        SCOPED_TRACE(userScrolls);
        make("ft.bottom");
        // With this aspect the window keeps its size, so the drawer opens inside it and takes its
        // room from the canvas.
        view->aspectcmd = S("aspect_square");
        show();
        juce::Viewport viewport;
        juce::Component content;
        content.setSize(3000, 3000);
        // The second argument leaves the content to the test, as it is a local variable.
        viewport.setViewedComponent(&content, false);
        viewport.setBounds(canvas()->getLocalBounds());
        canvas()->addAndMakeVisible(viewport);
        viewport.setViewPosition(100, 100);
        frame->openDrawer(100);
        frame->cancelCurrentWindowAnimation();
        // Opening the drawer remembers where the view was, for the way back on closing.
        EXPECT_EQ(frame->savedViewPosition, juce::Point<int>(100, 100));
        // Where the canvas scrolled to show its selection beside the drawer.
        viewport.setViewPosition(240, 100);
        // Closing compares the present position with this one. At (240, 100) they agree, so the
        // view returns to the saved (100, 100); at (500, 500) they differ, so the user's position
        // stays.
        frame->scrolledViewPosition = viewport.getViewPosition();
        if (userScrolls) viewport.setViewPosition(500, 500);
        frame->closeDrawer();
        frame->cancelCurrentWindowAnimation();
        EXPECT_EQ(viewport.getViewPosition(), userScrolls ? juce::Point<int>(500, 500) : juce::Point<int>(100, 100));
        // The viewport is a local variable, so it leaves the canvas before TearDown destroys the
        // frame and view.
        canvas()->removeChildComponent(&viewport);
        TearDown();
    }
}

// --- Reliability -----------------------------------------------------------------------------------------

TEST_F(PatcherFrameTest, FreeingTheFrameDuringAnimationsAndCaptionsIsSafe) {
    // The two rounds delete the frame as the content of a living window and after its window has
    // gone.
    for (bool windowFirst : {false, true}) {
        make("patchereditor", 1, {2, 2, 2, 2});
        show();
        auto *bottom = frame->bottomToolbar.get();
        // Set by hand, so that hiding an unpinned toolbar has something to animate without moving
        // the mouse over it.
        bottom->shown = true;
        bottom->hideDynamicToolbar();
        EXPECT_TRUE(bottom->isAnimating());
        if (auto *item = dynamic_cast<PatcherToolbarItemComponent *>(bottom->getItemComponent(0))) item->showCaption();
        frame->topToolbar->setPinned(true);
        EXPECT_TRUE(frame->windowAnimating);
        // And a bar in the middle of its slide.
        frame->setClueBarVisible(true);
        EXPECT_TRUE(frame->clueContainer->isSliding());
        if (windowFirst) {
            window.reset();
            // Lets timers run while the animations are still under way and the frame has no window
            // any more.
            gui_session::dispatch_for(50);
        }
        frame.reset();
        window.reset();
        // Time for the timers and messages of the deleted frame to come due; one that still
        // reached for it would do so in here.
        gui_session::dispatch_for(300);
        TearDown();
    }
}

}  // namespace
