// The left browser bar of a patcher window, on the test's Xvfb with a
// controller of the test's own: the width the bar opens with and keeps
// (dragged widths, a width the controller asks for, never below 100), the
// slide, the left toolbar's state, and what the controller hears.
#include "frame_window_fixture.h"
#include "editor/frame/toolbar/patcher_toolbar.h"
#include "kernel/model/object_model.h"

namespace {

using namespace qor::test;
using qor::kernel::as_method;

// Notes the widths offered at each opening and the closings; raises the
// width to `raise` when asked.
struct bar_controller {
    // The handlers are static functions with no link to a test object, so what they note lives in
    // function statics. These outlast a single test, and the fixture resets them.
    static std::vector<int> &offered() {
        static std::vector<int> v;
        return v;
    }
    static int &raise() {
        static int r = 0;
        return r;
    }
    static int &closed() {
        static int n = 0;
        return n;
    }
    static void *make(symbol *, long, atom *) { return object_alloc(cls()); }
    // The width is read and written through the pointer. It is noted before any raise, so with 300
    // offered and a raise of 500 the list holds 300 while the caller gets 500 back.
    static void opened(object *, object *, int *width) {
        offered().push_back(*width);
        if (raise() > *width) *width = raise();
    }
    static void closedbar(object *, object *) { ++closed(); }
    static symbol *active(object *, long) { return gensym("browser_bartest"); }
    // The class is built on the first call and kept in a static, so later calls return it without
    // registering it again.
    static qorclass *cls() {
        static qorclass *c = [] {
            qor::test::displace_class("nobox", "patcherbrowsercontroller");
            qorclass *k = class_new("patcherbrowsercontroller", as_method(make), nullptr, sizeof(object), nullptr,
                                    ARG_ATOMS, 0);
            class_addmethod(k, as_method(opened), "browserbaropened", ARG_DIRECT, 0);
            class_addmethod(k, as_method(closedbar), "browserbarclosed", ARG_DIRECT, 0);
            class_addmethod(k, as_method(active), "getactivecommand", ARG_DIRECT, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        return c;
    }
};

class BrowserBarFrame : public FrameWindow {
protected:
    void SetUp() override {
        FrameWindow::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked again
        // here before a window is loaded.
        if (IsSkipped()) return;
        bar_controller::cls();
        bar_controller::offered().clear();
        bar_controller::raise() = 0;
        bar_controller::closed() = 0;
        load({});
        show();
    }
    void open() {
        frame->setBrowserBarVisible(true);
        // 300 ms outlasts the 250 ms slide, so widths read afterwards are settled ones.
        gui_session::dispatch_for(300);  // the slide
    }
    // With no bar the result is -1, which matches no width a test expects.
    int width() const { return frame->browserBar ? frame->browserBar->getWidth() : -1; }
    void drag_divider(int dx) {
        // A failed assertion leaves only this helper; the calling test runs on to its own width
        // check.
        ASSERT_NE(frame->browserDivider, nullptr);
        juce::Component &d = *frame->browserDivider;
        // The points are local to the divider. Starting from its centre, a positive dx widens the
        // bar: 300 + 120 gives 420.
        const auto at = d.getLocalBounds().getCentre().toFloat();
        press_drag_release(d, at, {at.translated(static_cast<float>(dx), 0)});
    }
};

TEST_F(BrowserBarFrame, OpensAt300AndKeepsTheDraggedWidthWhileClosed) {
    open();
    EXPECT_EQ(bar_controller::offered(), (std::vector<int>{300}));
    EXPECT_EQ(width(), 300);
    EXPECT_EQ(frame->browserBar->getName(), "browser");
    EXPECT_EQ(frame->lastBrowserBarSlideMs, 250);
    EXPECT_TRUE(frame->browserContainer->showsBar());
    EXPECT_EQ(frame->getWidthOfLeftBarsThatCurrentlyConsumePatcherSpace(),
              300 + frame->browserDivider->getWidth()) << "the bar takes room from the canvas";
    ASSERT_NE(frame->leftToolbar, nullptr);
    EXPECT_TRUE(frame->leftToolbar->barOpen);
    EXPECT_FALSE(frame->browserDivider->getWantsKeyboardFocus());
    snapshot("browser_bar_open.png");

    drag_divider(120);
    EXPECT_EQ(width(), 420);
    frame->setBrowserBarVisible(false);
    gui_session::dispatch_for(50);
    EXPECT_EQ(frame->browserBar, nullptr);
    EXPECT_EQ(bar_controller::closed(), 1);
    EXPECT_FALSE(frame->leftToolbar->barOpen);
    EXPECT_FALSE(frame->browserContainer->showsBar());
    EXPECT_EQ(frame->getWidthOfLeftBarsThatCurrentlyConsumePatcherSpace(), 0);
    open();
    // The second offer is the dragged 420, so the kept width goes to the controller in place of
    // the initial 300.
    EXPECT_EQ(bar_controller::offered(), (std::vector<int>{300, 420}));
    EXPECT_EQ(width(), 420);
}

TEST_F(BrowserBarFrame, TheControllerMayWidenTheBar) {
    bar_controller::raise() = 500;
    open();
    EXPECT_EQ(width(), 500);
    frame->setBrowserBarVisible(false);
    // With the raise cleared, a second offer of 500 can come only from the width the frame kept.
    bar_controller::raise() = 0;
    open();
    EXPECT_EQ(bar_controller::offered().back(), 500) << "the width it opened at is kept";
}

TEST_F(BrowserBarFrame, NeverNarrowerThan100) {
    open();
    // 300 - 280 would leave 20, so the lower limit decides the result. The direct setter below is
    // held to the same limit.
    drag_divider(-280);
    EXPECT_EQ(width(), 100);
    frame->setBrowserBarWidth(20);
    EXPECT_EQ(width(), 100);
    EXPECT_EQ(frame->getActiveBrowserCommand(), gensym("browser_bartest"));
}

TEST_F(BrowserBarFrame, ClosingAClosedBarTellsNobody) {
    frame->setBrowserBarVisible(false);
    EXPECT_EQ(bar_controller::closed(), 0);
    // The controller's handler returns a symbol on every call, so null shows that the answer did
    // not come from it.
    EXPECT_EQ(frame->getActiveBrowserCommand(), nullptr);
}

}  // namespace
