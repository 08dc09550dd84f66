// The patcher window's sidebar as a new user reaches it: "qor --edit" opens
// the chain example under a window manager (openbox); a click selects a box,
// the right toolbar's Sidebar Inspector button opens the drawer beside the
// canvas with the box's attributes under a row of tabs, the console's button
// switches the drawer to the console, and a second click closes it. The
// screens are kept as pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "managed_program_windows.h"
#include "screen_image.h"
#include "test_support.h"

namespace {

using namespace qor::test;

using area = screen_area;

// The icons of a side toolbar, from the top, down a strip of the screen.
std::vector<area> runs_down(const screen_image &img, area strip) { return runs_in(img, strip, false, 4, toolbar_ink); }

class SidebarProgram : public ManagedProgramWindows {
protected:
    area window_area(const std::string &window) const {
        return {geometry(window, "X"), geometry(window, "Y"), geometry(window, "WIDTH"), geometry(window, "HEIGHT")};
    }
    screen_image screen() const { return capture_screen(display_.name()); }
    void keep_screen(const std::string &name) const {
        on("import -window root " + artefact_folder("sidebar") + "/" + name + ".png");
    }
    void click(int x, int y) const {
        on("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    }
    // The right toolbar's icons from the top, the toolbar lying `drawer`
    // pixels (and the divider) left of the window's right edge.
    std::vector<area> right_icons(const std::string &window, int drawer) const {
        const area a = window_area(window);
        const int right = a.x + a.w - (drawer > 0 ? drawer + 3 : 0);
        return runs_down(screen(), {right - 22, a.y + 30, 10, a.h - 80});
    }
};

TEST_F(SidebarProgram, TheSidebarInspectorOpensOnTheSelectedBoxAndTheConsoleButtonSwitchesAndCloses) {
    qor_run r = on_display("sidebar-edit", {"--edit", "chain.qorpat"});
    const std::string window = open_example(r);
    ASSERT_FALSE(window.empty()) << r.both();
    on("xdotool windowactivate --sync " + window);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const area closed = window_area(window);

    // The canvas starts below the menu bar: the first row of the left edge
    // in the canvas's colour.
    const screen_image before = screen();
    auto pixel = [&](int x, int y) {
        const unsigned char *p = &before.rgb[(static_cast<size_t>(y) * before.width + x) * 3];
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    const int background = pixel(closed.x + 4, closed.y + 300);
    int top = closed.y;
    while (top < closed.y + 100 && pixel(closed.x + 4, top) != background) ++top;
    // "if 1 then Hello from the chain" at 320, 110 (190 x 22).
    click(closed.x + 415, top + 121);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    std::vector<area> icons;
    ASSERT_TRUE(eventually([&] { return (icons = right_icons(window, 0)).size() >= 4; }, 30))
        << icons.size() << " icons\n" << r.both();
    keep_screen("selected");
    click(icons[1].cx(), icons[1].cy());
    ASSERT_TRUE(eventually([&] { return window_area(window).w > closed.w + 300; }, 50))
        << "the drawer opens beside the canvas: " << window_area(window).w << "\n" << r.both();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const area open = window_area(window);
    const int drawer = open.w - closed.w - 3;
    keep_screen("sidebar_inspector");
    const screen_image shown = screen();
    const int drawerX = open.x + open.w - drawer;
    // The row of tabs and, below it, the inspector's rows of names and values.
    EXPECT_GT(shown.count(drawerX, open.y, drawerX + drawer, open.y + 44, toolbar_ink), 200);
    EXPECT_GT(shown.count(drawerX, open.y + 60, drawerX + drawer, open.y + 300, toolbar_ink), 1000);

    icons = right_icons(window, drawer);
    ASSERT_GE(icons.size(), 4u);
    click(icons[2].cx(), icons[2].cy());
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    keep_screen("sidebar_console");
    EXPECT_EQ(window_area(window).w, open.w) << "the drawer stays open on the console";
    // The console's rows took the inspector's place below the tabs.
    const screen_image console = screen();
    int changed = 0;
    for (int y = open.y + 60; y < open.y + 300; ++y)
        for (int x = drawerX; x < std::min(drawerX + drawer, shown.width); ++x) {
            const size_t at = (static_cast<size_t>(y) * shown.width + x) * 3;
            changed += shown.rgb[at] != console.rgb[at] || shown.rgb[at + 1] != console.rgb[at + 1] ? 1 : 0;
        }
    EXPECT_GT(changed, 2000);

    click(icons[2].cx(), icons[2].cy());
    EXPECT_TRUE(eventually([&] { return window_area(window).w == closed.w; }, 50))
        << "a second click closes the drawer: " << window_area(window).w;
    keep_screen("closed_again");
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

}  // namespace
