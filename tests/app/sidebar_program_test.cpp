// The patcher window's sidebar as a new user reaches it: "qor --edit" opens
// the chain example under a window manager (openbox); a click selects a box,
// the right toolbar's Sidebar Inspector button opens the drawer beside the
// canvas with the box's attributes under a row of tabs, the console's button
// switches the drawer to the console, and a second click closes it; the
// Inspector window and the preferences from the keyboard. The screens are
// kept as pictures.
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
    // Clicks the chain's "if 1 then Hello from the chain" box (at 320, 110 in
    // the canvas, 190 x 22); the canvas starts below the menu bar, at the
    // first row of the window's left edge in the canvas's colour.
    void click_hello(const std::string &window) const {
        const area w = window_area(window);
        const screen_image before = screen();
        auto pixel = [&](int x, int y) {
            const unsigned char *p = &before.rgb[(static_cast<size_t>(y) * before.width + x) * 3];
            return (p[0] << 16) | (p[1] << 8) | p[2];
        };
        const int background = pixel(w.x + 4, w.y + 300);
        int top = w.y;
        while (top < w.y + 100 && pixel(w.x + 4, top) != background) ++top;
        click(w.x + 415, top + 121);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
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
    click_hello(window);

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

// How many pixels of an area differ between two pictures of the screen.
int differing(const screen_image &a, const screen_image &b, area r) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            const size_t at = (static_cast<size_t>(y) * a.width + x) * 3;
            n += a.rgb[at] != b.rgb[at] || a.rgb[at + 1] != b.rgb[at + 1] || a.rgb[at + 2] != b.rgb[at + 2] ? 1 : 0;
        }
    return n;
}

// The Inspector window as a new user reaches it from the keyboard: with a
// box selected, Ctrl-I (Window > Inspector) opens it on the box; "fontsize"
// changed in its cell in the Layout view changes the box (the patcher turns
// dirty) and Ctrl-Z in the patcher window takes it back; Ctrl-comma opens
// the preferences window.
TEST_F(SidebarProgram, TheInspectorWindowFromTheKeyboardChangesAFontSizeThatUndoes) {
    qor_run r = on_display("inspector-keys", {"--edit", "chain.qorpat"});
    const std::string window = open_example(r);
    ASSERT_FALSE(window.empty()) << r.both();
    on("xdotool windowactivate --sync " + window);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    click_hello(window);
    key(window, "ctrl+i");
    std::string inspector;
    ASSERT_TRUE(eventually([&] { return !(inspector = on("xdotool search --onlyvisible --name 'inspector$'")).empty(); }, 50))
        << r.both();
    inspector = inspector.substr(0, inspector.find('\n'));
    EXPECT_EQ(title(inspector), "if inspector") << "named after the selected box's object";
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const area iw = window_area(inspector);

    // The row of view tabs: the shown one (Basic, at the left) is blue, the
    // second blue run down the window after its title bar.
    const screen_image first = screen();
    int tabs = -1, runs = 0;
    bool in_run = false;
    for (int y = std::max(0, iw.y - 60); y < iw.y + 80 && tabs < 0; ++y) {
        const unsigned char *p = &first.rgb[(static_cast<size_t>(y) * first.width + iw.x + 30) * 3];
        const bool blue = p[2] > p[0] + 60;
        if (blue && !in_run && ++runs == 2) tabs = y + 8;
        in_run = blue;
    }
    ASSERT_GT(tabs, 0);
    click(iw.x + 190, tabs);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    keep_screen("keys_layout");
    // The Layout view: "fontsize" is the fifth row under the "newobj" header;
    // a double click on its value edits it.
    const area value{iw.x + 215, tabs + 137, 120, 20};
    const screen_image before = screen();
    on("xdotool mousemove --sync " + std::to_string(iw.x + 260) + " " + std::to_string(tabs + 147) +
       " click --repeat 2 --delay 80 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    on("xdotool key ctrl+a");
    on("xdotool type 18");
    on("xdotool key Return");
    EXPECT_TRUE(eventually([&] { return title(window).rfind("*chain", 0) == 0; }, 30)) << title(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keep_screen("keys_fontsize");
    EXPECT_GT(differing(before, screen(), value), 20) << "the cell shows the new size";

    key(window, "ctrl+z");
    EXPECT_TRUE(eventually([&] { return title(window).rfind("chain", 0) == 0; }, 30)) << title(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keep_screen("keys_undone");
    EXPECT_LT(differing(before, screen(), value), 5) << "the cell shows the size before";

    key(window, "ctrl+comma");
    EXPECT_FALSE(window_named("^Preferences$").empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keep_screen("keys_preferences");
    r.signal(SIGTERM);
}

}  // namespace
