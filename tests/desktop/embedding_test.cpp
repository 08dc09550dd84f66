// Device views inside a host program's window, on an Xvfb of the test's own:
// the host is a plain X11 window of the test; the holder window is its child,
// follows the view's moves relative to the host, goes away when the view is
// hidden, and hands the input focus to the host.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "desktop/embedding/child_window.h"
#include "toolkit_display.h"

#include <X11/Xlib.h>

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

}  // namespace
