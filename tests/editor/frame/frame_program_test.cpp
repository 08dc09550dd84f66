// The patcher window's frame as a new user meets it: "qor --edit" opens the
// chain example under a window manager (openbox) with a toolbar of icons
// along the bottom of the canvas, painted in the theme's active toolbar
// colour while the window has the focus and in the inactive one while
// another of the program's windows has it; plain "qor" shows the same
// patcher without a toolbar. The screens are kept as pictures.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "managed_program_windows.h"
#include "test_support.h"

namespace {

using namespace qor::test;

// The shipped theme's toolbar backgrounds (resources/interfaces/qorcolors.json).
constexpr unsigned kActive[3] = {230, 230, 227};    // 0.9, 0.9, 0.89
constexpr unsigned kInactive[3] = {240, 240, 237};  // 0.94, 0.94, 0.93

struct rgb {
    unsigned r = 0, g = 0, b = 0;
    bool near(const unsigned (&c)[3]) const {
        auto d = [](unsigned a, unsigned b) { return a > b ? a - b : b - a; };
        return d(r, c[0]) <= 2 && d(g, c[1]) <= 2 && d(b, c[2]) <= 2;
    }
    bool operator<(const rgb &o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
    bool operator==(const rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream &operator<<(std::ostream &o, const rgb &c) { return o << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

class FrameProgram : public ManagedProgramWindows {
protected:

    // The window's area on the screen (its own X window, inside the frame
    // that the manager adds).
    XWindowAttributes geometry(const std::string &window) const {
        XWindowAttributes a{};
        const Window w = std::stoul(window);
        XGetWindowAttributes(display, w, &a);
        Window child = 0;
        XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &a.x, &a.y, &child);
        return a;
    }

    // The commonest colour of a screen rectangle.
    rgb commonest(int x, int y, int w, int h) const {
        std::map<rgb, int> counts;
        XImage *image = XGetImage(display, DefaultRootWindow(display), x, y, w, h, AllPlanes, ZPixmap);
        if (!image) return {};
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const unsigned long p = XGetPixel(image, i, j);
                ++counts[{static_cast<unsigned>((p >> 16) & 0xff), static_cast<unsigned>((p >> 8) & 0xff),
                          static_cast<unsigned>(p & 0xff)}];
            }
        XDestroyImage(image);
        rgb best;
        int most = -1;
        for (const auto &[c, n] : counts)
            if (n > most) best = c, most = n;
        return best;
    }

    // The strip along the bottom of the window where its bottom toolbar
    // lies (the toolbar is 34 pixels thick; its icons sit in the middle),
    // its left 300 pixels, clear of the second window.
    rgb bottom_strip(const std::string &window) const {
        const XWindowAttributes a = geometry(window);
        return commonest(a.x + 8, a.y + a.height - 30, std::min(300, a.width - 16), 26);
    }
    rgb whole(const std::string &window) const {
        const XWindowAttributes a = geometry(window);
        return commonest(a.x, a.y, a.width, a.height);
    }

    void keep_screen(const std::string &name) const {
        on("import -window root " + artefact_folder("patcher_frame") + "/" + name + ".png");
    }

    // Another program's window takes the focus.
    void focus_elsewhere() {
        other_ = map_another_program(display, 640, 60, 300, 200, 0x8090a0);
        ASSERT_FALSE(window_named("^another program$").empty());
        activate(std::to_string(other_));
    }

    Window other_ = 0;
};

// A window counts as active while it is the program's active window or its
// active non-floating one: another program taking the focus leaves it
// active; another patcher window of the program taking it makes it
// inactive.
TEST_F(FrameProgram, TheEditorShowsABottomToolbarInTheActiveAndInactiveColours) {
    qor_run r = on_display("frame-edit", {"--edit", "chain.qorpat", "second.qorpat"});
    const std::string window = open_example(r, "second.qorpat");
    ASSERT_FALSE(window.empty());
    on("xdotool windowactivate --sync " + window);
    eventually([&] { return bottom_strip(window).near(kActive); }, 30);
    keep_screen("edit_active");
    EXPECT_TRUE(bottom_strip(window).near(kActive)) << bottom_strip(window);
    EXPECT_FALSE(whole(window) == bottom_strip(window)) << "the toolbar is not the canvas";

    focus_elsewhere();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keep_screen("edit_other_program_focused");
    EXPECT_TRUE(bottom_strip(window).near(kActive)) << "still the program's active window " << bottom_strip(window);

    const std::string second = window_named("^second");
    ASSERT_FALSE(second.empty()) << r.both();
    on("xdotool windowactivate --sync " + second);
    eventually([&] { return bottom_strip(window).near(kInactive); }, 30);
    keep_screen("edit_inactive");
    EXPECT_TRUE(bottom_strip(window).near(kInactive)) << bottom_strip(window) << "\n" << r.both();

    // Back again: the toolbar follows the window's activity both ways.
    on("xdotool windowactivate --sync " + window);
    EXPECT_TRUE(eventually([&] { return bottom_strip(window).near(kActive); }, 30)) << bottom_strip(window);
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

// The find bar as the user opens it in a window 560 pixels wide: Find's key
// slides it in at the top, typing searches, and the result texts keep clear
// of the buttons (the picture shows them).
TEST_F(FrameProgram, TheFindBarOpensByItsKeyAndSearchesAsTheUserTypes) {
    qor_run r = on_display("frame-find", {"--edit", "found.qorpat"});
    std::string boxes, inner;
    for (int i = 0; i < 12; ++i)
        boxes += R"({"box": {"id": "obj-)" + std::to_string(i + 1) + R"(", "qorclass": "newobj", "text": "+ 1", )" +
                 R"("patching_rect": [20.0, )" + std::to_string(20 + 28 * i) + R"(.0, 50.0, 22.0]}},)";
    for (int s = 0; s < 3; ++s)
        boxes += std::string(s ? "," : "") + R"({"box": {"id": "obj-)" + std::to_string(20 + s) +
                 R"(", "qorclass": "newobj", "text": "p sub", "patching_rect": [200.0, )" +
                 std::to_string(20 + 40 * s) +
                 R"(.0, 60.0, 22.0], "patcher": {"boxes": [{"box": {"id": "obj-1", "qorclass": "newobj", )" +
                 R"("text": "+ 2", "patching_rect": [20.0, 20.0, 50.0, 22.0]}}], "lines": []}}})";
    r.write("found.qorpat", R"({"patcher": {"fileversion": 1, "rect": [100.0, 100.0, 560.0, 400.0], "locked": 0, )"
                            R"("boxes": [)" + boxes + R"(], "lines": []}})");
    r.start();
    const std::string window = window_named("^found");
    ASSERT_FALSE(window.empty()) << r.both();
    on("xdotool windowactivate --sync " + window);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const XWindowAttributes a = geometry(window);
    // Under the menu bar, at the left: where the bar's search field comes.
    auto field = [&] { return commonest(a.x + 20, a.y + 31, 60, 8); };
    constexpr unsigned kWhite[3] = {255, 255, 255};
    const rgb before = field();
    EXPECT_FALSE(before.near(kWhite)) << before;
    key(window, "ctrl+f");
    EXPECT_TRUE(eventually([&] { return field().near(kWhite); }, 30)) << field() << "\n" << r.both();
    on("xdotool type --delay 50 '+'");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    keep_screen("find_560");
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

// The toolbar's edit buttons follow the commands as the menu does: Cut and
// Copy come on with a selection, Undo with the first edit, Redo with an
// undo. Their icons are painted dark when enabled and grey when not.
TEST_F(FrameProgram, TheEditButtonsFollowTheSelectionAndTheUndoSteps) {
    qor_run r = on_display("frame-buttons", {"--edit", "edits.qorpat"});
    r.write("edits.qorpat", R"({"patcher": {"fileversion": 1, "rect": [100.0, 100.0, 560.0, 400.0], "locked": 0, )"
                            R"("boxes": [{"box": {"id": "obj-1", "qorclass": "newobj", "text": "+ 1", )"
                            R"("patching_rect": [40.0, 40.0, 50.0, 22.0]}}], "lines": []}})");
    r.start();
    const std::string window = window_named("^edits");
    ASSERT_FALSE(window.empty()) << r.both();
    on("xdotool windowactivate --sync " + window);
    // Until the toolbar has painted, its place reads black.
    ASSERT_TRUE(eventually([&] { return bottom_strip(window).near(kActive); }, 30)) << bottom_strip(window);
    const XWindowAttributes a = geometry(window);
    // The buttons from the left of the bottom toolbar: Undo, Redo, a
    // separator, Cut; each icon's darkest grey.
    auto icon = [&](int centre) {
        XImage *image = XGetImage(display, DefaultRootWindow(display), a.x + centre - 10, a.y + a.height - 27, 20, 20,
                                  AllPlanes, ZPixmap);
        unsigned darkest = 255;
        for (int j = 0; image && j < 20; ++j)
            for (int i = 0; i < 20; ++i) {
                const unsigned long p = XGetPixel(image, i, j);
                const unsigned grey = static_cast<unsigned>(((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff)) / 3;
                darkest = std::min(darkest, grey);
            }
        if (image) XDestroyImage(image);
        return darkest;
    };
    constexpr int kUndo = 24, kRedo = 54, kCut = 88;
    constexpr unsigned kEnabledBelow = 100;
    EXPECT_TRUE(eventually([&] { return icon(kCut) > kEnabledBelow; }, 30)) << icon(kCut) << ": nothing selected";
    EXPECT_TRUE(eventually([&] { return icon(kUndo) > kEnabledBelow; }, 30)) << icon(kUndo) << ": nothing done";
    key(window, "ctrl+a");
    EXPECT_TRUE(eventually([&] { return icon(kCut) < kEnabledBelow; }, 30)) << icon(kCut) << "\n" << r.both();
    key(window, "ctrl+d");
    EXPECT_TRUE(eventually([&] { return icon(kUndo) < kEnabledBelow; }, 30)) << icon(kUndo);
    EXPECT_GT(icon(kRedo), kEnabledBelow);
    key(window, "ctrl+z");
    EXPECT_TRUE(eventually([&] { return icon(kRedo) < kEnabledBelow; }, 30)) << icon(kRedo);
    keep_screen("edit_buttons_after_undo");
    // An edit that changes no selection: the box selected again, then
    // nudged with an arrow key. Undo comes on and Redo goes off all the same.
    key(window, "ctrl+a");
    ASSERT_TRUE(eventually([&] { return icon(kCut) < kEnabledBelow; }, 30)) << icon(kCut);
    ASSERT_GT(icon(kUndo), kEnabledBelow) << "the undo emptied the undo list";
    key(window, "Right");
    EXPECT_TRUE(eventually([&] { return icon(kUndo) < kEnabledBelow; }, 30)) << icon(kUndo) << "\n" << r.both();
    EXPECT_TRUE(eventually([&] { return icon(kRedo) > kEnabledBelow; }, 30)) << icon(kRedo);
    // Back to the document as opened, so that quitting asks nothing.
    key(window, "ctrl+z");
    EXPECT_TRUE(eventually([&] { return icon(kRedo) < kEnabledBelow; }, 30)) << icon(kRedo);
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

TEST_F(FrameProgram, TheRuntimeShowsNoToolbar) {
    qor_run r = on_display("frame-run", {"chain.qorpat"});
    const std::string window = open_example(r);
    ASSERT_FALSE(window.empty());
    on("xdotool windowactivate --sync " + window);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    keep_screen("runtime");
    const rgb strip = bottom_strip(window);
    EXPECT_FALSE(strip.near(kActive)) << strip;
    EXPECT_FALSE(strip.near(kInactive)) << strip;
    EXPECT_EQ(strip, whole(window)) << "the canvas's background reaches the bottom edge";
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

}  // namespace
