// Native windows inside other windows, on an Xvfb of the test's own.
// Device views inside a host program's window: the host is a plain X11
// window of the test; the holder window is its child, follows the view's
// moves relative to the host, goes away when the view is hidden, and hands
// the input focus to the host.
// The GL box's window inside a patcher view (a stand-in): a child of the
// view's window at the component's bounds, as the X server reports them;
// real clicks on it reach the box's component; the test draws into it from
// its own X connection, as a renderer would, and finds its colour on screen.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "desktop/embedding/child_window.h"
#include "desktop/embedding/gl_box.h"
#include "patcher_view_standin.h"
#include "probe_objects.h"
#include "qor/qor_embedding.h"
#include "test_support.h"
#include "toolkit_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using qor::desktop::AddAsChildWindow;
using qor::desktop::MakeParentKeyWindow;
using qor::desktop::TarvDeviceCompHolder;

class HostChildWindows : public qor::test::toolkit_display_test {
protected:
    static void SetUpTestSuite() {
        if (qor::test::program_display().name().empty()) return;
        setenv("DISPLAY", qor::test::program_display().name().c_str(), 1);
        start_toolkit(nullptr);
    }
    void SetUp() override {
        toolkit_display_test::SetUp();
        if (IsSkipped()) return;
        x_ = XOpenDisplay(nullptr);
        ASSERT_NE(x_, nullptr);
        host_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 50, 60, 600, 400, 0, 0, 0);
        XMapWindow(x_, host_);
        XSync(x_, False);
        view_ = std::make_unique<juce::Component>();
        view_->setBounds(0, 0, 200, 100);
        view_->setVisible(true);
    }
    void TearDown() override {
        view_.reset();
        if (x_) {
            XDestroyWindow(x_, host_);
            XCloseDisplay(x_);
        }
    }
    // The host's child windows.
    std::vector<Window> children() {
        XSync(x_, False);
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        std::vector<Window> out;
        if (XQueryTree(x_, host_, &root, &parent, &kids, &n)) out.assign(kids, kids + n);
        if (kids) XFree(kids);
        return out;
    }
    // A window's position in its parent.
    juce::Point<int> position(Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(x_, w, &a);
        return {a.x, a.y};
    }

    Display *x_ = nullptr;
    Window host_ = 0;
    std::unique_ptr<juce::Component> view_;
};

TEST_F(HostChildWindows, TheHolderIsAChildOfTheHostAndFollowsTheViewRelativeToIt) {
    TarvDeviceCompHolder *holder = AddAsChildWindow(view_.get(), host_);
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(holder->isOnDesktop());
    const auto own = static_cast<Window>(reinterpret_cast<unsigned long>(holder->getPeer()->getNativeHandle()));
    ASSERT_TRUE(dispatch_until([&] {
        const auto kids = children();
        return std::find(kids.begin(), kids.end(), own) != kids.end();
    }));
    EXPECT_EQ(qor::desktop::x11_parent_window(own), host_);
    ASSERT_TRUE(dispatch_until([&] { return position(own) == juce::Point<int>(0, 0); }));
    view_->setTopLeftPosition(view_->getX() + 10, view_->getY());
    EXPECT_EQ(view_->getPosition(), juce::Point<int>(0, 0));
    EXPECT_EQ(holder->placement(), juce::Rectangle<int>(10, 0, 200, 100));
    EXPECT_TRUE(dispatch_until([&] { return position(own) == juce::Point<int>(10, 0); })) << position(own).toString();
    // Hiding the view takes the holder off the host and deletes it; the view stays.
    view_->setVisible(false);
    EXPECT_TRUE(dispatch_until([&] { return children().empty(); }));
    EXPECT_EQ(view_->getParentComponent(), nullptr);
}

TEST_F(HostChildWindows, TheHostGetsTheFocusOnlyFromAViewOnTheDesktop) {
    Window before = 0;
    int revert = 0;
    XGetInputFocus(x_, &before, &revert);
    // Not on the desktop: nothing happens.
    MakeParentKeyWindow(view_.get());
    Window now = 0;
    XGetInputFocus(x_, &now, &revert);
    EXPECT_EQ(now, before);
    TarvDeviceCompHolder *holder = AddAsChildWindow(view_.get(), host_);
    ASSERT_TRUE(dispatch_until([&] { return !children().empty(); }));
    MakeParentKeyWindow(holder);
    EXPECT_TRUE(dispatch_until([&] {
        Window f = 0;
        int r = 0;
        XGetInputFocus(x_, &f, &r);
        return f == host_;
    }));
    view_->setVisible(false);
}

// --- the GL box ------------------------------------------------------------------------------

using qor::desktop::GLBoxComponent;
using qor::test::glbox_owner_standin;
using qor::test::patcher_view_standin;

symbol *S(const char *s) { return gensym(s); }

// Where the view's window lies on the screen; its component fills it, so
// bounds in the view are positions in its window.
const juce::Rectangle<int> kViewWindow(120, 90, 400, 300);
const juce::Rectangle<int> kBoxBounds(10, 20, 30, 40);

class GLBoxes : public qor::test::toolkit_display_test {
protected:
    static void SetUpTestSuite() { start_on_program_display(); }
    void SetUp() override {
        toolkit_display_test::SetUp();
        if (IsSkipped()) return;
        x_ = XOpenDisplay(nullptr);
        ASSERT_NE(x_, nullptr);
        owner_ = qor::test::glbox_owner_standin_new();
        box_ = static_cast<object *>(qor::desktop::jglbox_new(&owner_->ob));
        ASSERT_NE(box_, nullptr);
        view_ = qor::test::patcher_view_standin_new(&owner_->ob, kViewWindow, kBoxBounds);
        ASSERT_TRUE(dispatch_until([&] { return view_->window->isShowing() && mapped(view_window()); }));
    }
    void TearDown() override {
        if (box_) object_free(box_);
        if (view_) object_free(view_);
        if (owner_) object_free(owner_);
        if (x_) XCloseDisplay(x_);
    }

    // The box's component in the view, made, placed and shown as the owner
    // does; its window.
    Window show_in_view(t_rect r = {10.7, 20.2, 30.9, 40.5}) {
        object_method(box_, S("newpatcherview"), view_);
        object_method(box_, S("setrect"), &r);
        object_method(box_, S("setvisible"), reinterpret_cast<void *>(1));
        return native_window();
    }
    Window native_window() {
        void *w = nullptr;
        object_method(box_, S("nativewindow"), &w);
        return static_cast<Window>(reinterpret_cast<unsigned long>(w));
    }
    GLBoxComponent *component() { return dynamic_cast<GLBoxComponent *>(view_->contained); }
    Window view_window() {
        auto *peer = view_->window->getPeer();
        return peer ? static_cast<Window>(reinterpret_cast<unsigned long>(peer->getNativeHandle())) : 0;
    }

    Window parent_of(Window w) {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(x_, w, &root, &parent, &kids, &n)) return 0;
        if (kids) XFree(kids);
        return parent;
    }
    // The window's bounds in its parent, as the X server reports them.
    juce::Rectangle<int> bounds_of(Window w) {
        XSync(x_, False);
        XWindowAttributes a{};
        if (!XGetWindowAttributes(x_, w, &a)) return {};
        return {a.x, a.y, a.width, a.height};
    }
    // Shown on the screen (false too for a window that is gone).
    bool mapped(Window w) {
        XSync(x_, False);
        auto *old = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        XWindowAttributes a{};
        const bool viewable = w && XGetWindowAttributes(x_, w, &a) && a.map_state == IsViewable;
        XSync(x_, False);
        XSetErrorHandler(old);
        return viewable;
    }
    // The window's top-left corner on the screen.
    juce::Point<int> on_screen(Window w) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
        return {x, y};
    }
    // Clicks with a button at a point of the screen, as the user would.
    void click(juce::Point<int> at, int button) {
        ASSERT_EQ(qor::test::run(qor::test::xdotool("mousemove --sync " + std::to_string(at.x) + " " +
                                                    std::to_string(at.y) + " click " + std::to_string(button))),
                  0);
    }
    std::vector<std::string> &owner_log() { return *owner_->log; }
    // The screen's top-left 640 x 480 pixels, as the X server has them.
    juce::Image screenshot() {
        juce::Image picture(juce::Image::RGB, 640, 480, true);
        XImage *shot = XGetImage(x_, DefaultRootWindow(x_), 0, 0, 640, 480, AllPlanes, ZPixmap);
        if (!shot) return picture;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const unsigned long p = XGetPixel(shot, x, y);
                picture.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>(p >> 16), static_cast<juce::uint8>(p >> 8),
                                                      static_cast<juce::uint8>(p)));
            }
        XDestroyImage(shot);
        return picture;
    }

    Display *x_ = nullptr;
    glbox_owner_standin *owner_ = nullptr;
    object *box_ = nullptr;
    patcher_view_standin *view_ = nullptr;
};

TEST_F(GLBoxes, NoOwnerNoObjectAndNothingHappensBeforeAView) {
    EXPECT_EQ(qor::desktop::jglbox_new(nullptr), nullptr);
    // The program's own class, registered at start-up.
    EXPECT_NE(class_findbyname(S("nobox"), S("jglbox"), nullptr), nullptr);
    EXPECT_EQ(object_new(S("nobox"), S("jglbox"), nullptr), nullptr);

    void *out = reinterpret_cast<void *>(0x1234);
    object_method(box_, S("nativewindow"), &out);
    EXPECT_EQ(out, reinterpret_cast<void *>(0x1234));
    object_method(box_, S("nativewindow"), nullptr);
    t_rect r{1, 2, 3, 4};
    object_method(box_, S("setrect"), &r);
    object_method(box_, S("setvisible"), reinterpret_cast<void *>(1));
    EXPECT_EQ(view_->contained, nullptr);
}

TEST_F(GLBoxes, TheWindowIsAChildOfTheViewsWindowAtTheComponentsBounds) {
    object_method(box_, S("newpatcherview"), view_);
    GLBoxComponent *c = component();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(view_->contained_owner, &owner_->ob);
    EXPECT_FALSE(c->isVisible());
    const Window w = native_window();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(parent_of(w), view_window());
    EXPECT_FALSE(mapped(w));

    t_rect r{10.7, 20.2, 30.9, 40.5};
    object_method(box_, S("setrect"), &r);
    object_method(box_, S("setvisible"), reinterpret_cast<void *>(1));
    EXPECT_EQ(c->getBounds(), juce::Rectangle<int>(10, 20, 30, 40));
    EXPECT_EQ(bounds_of(w), juce::Rectangle<int>(10, 20, 30, 40));
    EXPECT_TRUE(mapped(w));

    // It follows the component: a move, a resize, both.
    const struct {
        t_rect rect;
        juce::Rectangle<int> expected;
    } moves[] = {
        {{50, 20, 30, 40}, {50, 20, 30, 40}},
        {{50, 20, 120.99, 80}, {50, 20, 120, 80}},
        {{0.5, 200.4, 64, 32}, {0, 200, 64, 32}},
    };
    for (const auto &m : moves) {
        object_method(box_, S("setrect"), const_cast<t_rect *>(&m.rect));
        EXPECT_EQ(bounds_of(w), m.expected) << m.expected.toString();
    }
    // The view's component moving in its window takes the window along, and
    // the owner hears of it.
    owner_log().clear();
    view_->content->setBounds(5, 7, 380, 280);
    EXPECT_EQ(bounds_of(w), juce::Rectangle<int>(5, 207, 64, 32));
    EXPECT_EQ(owner_log(), std::vector<std::string>{"boxscreenrectchanged"});
    EXPECT_EQ(owner_->last_view, &view_->ob);

    // Values no int holds put it off the view, with no width: not shown.
    t_rect wild{std::nan(""), 1e300, -5, 40};
    object_method(box_, S("setrect"), &wild);
    EXPECT_EQ(c->getBounds(), juce::Rectangle<int>(INT_MIN, INT_MIN, 0, 40));
    EXPECT_FALSE(mapped(w));
    object_method(box_, S("setrect"), &r);
    EXPECT_TRUE(mapped(w));

    object_method(box_, S("setvisible"), reinterpret_cast<void *>(0));
    EXPECT_FALSE(c->isVisible());
    EXPECT_FALSE(mapped(w));
}

TEST_F(GLBoxes, TheViewsVisibilityReachesTheOwnerAndTheWindow) {
    const Window w = show_in_view();
    ASSERT_TRUE(mapped(w));
    owner_log().clear();
    view_->content->setVisible(false);
    EXPECT_EQ(owner_log(), std::vector<std::string>{"patcherview_invis"});
    EXPECT_EQ(owner_->last_view, &view_->ob);
    EXPECT_FALSE(mapped(w));
    view_->content->setVisible(true);
    EXPECT_EQ(owner_log(), (std::vector<std::string>{"patcherview_invis", "patcherview_vis"}));
    EXPECT_TRUE(mapped(w));
}

TEST_F(GLBoxes, AViewWhoseWindowIsMadeAgainGetsANewNativeWindowInIt) {
    const Window first = show_in_view();
    ASSERT_TRUE(mapped(first));
    view_->window->removeFromDesktop();
    view_->window->addToDesktop(0);
    ASSERT_TRUE(dispatch_until([&] { return mapped(view_window()); }));
    const Window again = native_window();
    EXPECT_NE(again, first);
    EXPECT_EQ(parent_of(again), view_window());
    EXPECT_EQ(bounds_of(again), juce::Rectangle<int>(10, 20, 30, 40));
    EXPECT_TRUE(mapped(again));
}

TEST_F(GLBoxes, ASecondViewWithoutFreeingTheFirstIsAnError) {
    show_in_view();
    GLBoxComponent *first = component();
    const std::string posted = qor::test::posts_of([&] { object_method(box_, S("newpatcherview"), view_); });
    EXPECT_NE(posted.find("ERROR GLBoxComponent should be NULL"), std::string::npos) << posted;
    GLBoxComponent *second = component();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The first one is the view's still, and tells the owner nothing more.
    owner_log().clear();
    view_->content->setVisible(false);
    EXPECT_EQ(owner_log(), std::vector<std::string>{"patcherview_invis"});
    // After "freepatcherview" the jglbox asks nothing of its old component.
    object_method(box_, S("freepatcherview"), view_);
    void *out = nullptr;
    object_method(box_, S("nativewindow"), &out);
    EXPECT_EQ(out, nullptr);
    view_->content->setVisible(true);
    EXPECT_EQ(owner_log(), std::vector<std::string>{"patcherview_invis"});
}

TEST_F(GLBoxes, ClicksOnTheWindowReachTheBoxComponent) {
    const Window w = show_in_view();
    ASSERT_TRUE(dispatch_until([&] { return mapped(w); }));
    // Each at a point of its own: the pointer moves to it first.
    const struct {
        int button;
        juce::Point<int> at;
        const char *down, *up;
    } clicks[] = {{1, {5, 6}, "down left at 5, 6", "up at 5, 6"}, {3, {7, 9}, "down right at 7, 9", "up at 7, 9"}};
    for (const auto &k : clicks) {
        view_->box_component->events.clear();
        click(on_screen(w) + k.at, k.button);
        EXPECT_TRUE(dispatch_until([&] { return view_->box_component->contains(k.up); })) << k.up;
        EXPECT_TRUE(view_->box_component->contains(k.down)) << k.down;
    }
}

TEST_F(GLBoxes, ARendererDrawsIntoTheWindowFromItsOwnConnection) {
    const Window w = show_in_view({40, 30, 80, 60});
    const juce::Point<int> origin = on_screen(w);
    EXPECT_EQ(origin, kViewWindow.getPosition() + juce::Point<int>(40, 30));
    // The view has painted its window.
    ASSERT_TRUE(dispatch_until([&] { return screenshot().getPixelAt(origin.x - 1, origin.y - 1) == qor::test::kViewColour; }));
    XGCValues v{};
    v.foreground = 0xff0000;  // red, on the 24-bit TrueColor screen of the test
    GC gc = XCreateGC(x_, w, GCForeground, &v);
    XFillRectangle(x_, w, gc, 0, 0, 80, 60);
    XFreeGC(x_, gc);
    XSync(x_, False);

    const juce::Image picture = screenshot();
    juce::File out(juce::String(qor::test::artefact_folder("embedding")) + "/gl_box_drawn.png");
    out.deleteFile();
    if (auto stream = out.createOutputStream()) juce::PNGImageFormat().writeImageToStream(picture, *stream);
    const juce::Colour red(0xffff0000);
    for (const juce::Point<int> p : {origin, origin + juce::Point<int>(79, 59), origin + juce::Point<int>(40, 30)})
        EXPECT_EQ(picture.getPixelAt(p.x, p.y), red) << p.toString();
    // Just outside it is the view's.
    for (const juce::Point<int> p : {origin - juce::Point<int>(1, 1), origin + juce::Point<int>(80, 60)})
        EXPECT_EQ(picture.getPixelAt(p.x, p.y), qor::test::kViewColour) << p.toString();
}

TEST_F(GLBoxes, EitherSideMayGoFirst) {
    // The jglbox freed while its view keeps the component: the component
    // tells no one anything after.
    show_in_view();
    object_free(box_);
    box_ = nullptr;
    owner_log().clear();
    view_->content->setVisible(false);
    EXPECT_TRUE(owner_log().empty());
    // The view freeing the component before "freepatcherview" leaves the
    // jglbox with none.
    box_ = static_cast<object *>(qor::desktop::jglbox_new(&owner_->ob));
    view_->content->setVisible(true);
    const Window w = show_in_view();
    delete component();
    view_->contained = nullptr;
    void *out = nullptr;
    object_method(box_, S("nativewindow"), &out);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(mapped(w));
}

}  // namespace
