// The menu bar of a patcher window of "qor --edit", clicked with xdotool on
// an Xvfb of the test's own as a user would: every menu of the bar opens on
// a click and stays open until Escape, and Window > Console, chosen with
// the mouse, opens the console.
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "program_window.h"
#include "test_support.h"

namespace {

using namespace qor::test;

struct screen_box {
    int x = 0, y = 0, w = 0, h = 0;
};

class MenuBarProgram : public ProgramWindows {
protected:
    // The menus showing: the mapped windows that no window manager would
    // place (the toolkit's pop-up windows), front last.
    std::vector<screen_box> shown_menus() const {
        std::vector<screen_box> out;
        Display *d = XOpenDisplay(display_.name().c_str());
        if (!d) return out;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.override_redirect &&
                    a.width > 20 && a.height > 20)
                    out.push_back({a.x, a.y, a.width, a.height});
            }
            if (children) XFree(children);
        }
        XCloseDisplay(d);
        return out;
    }
    // Whether a menu is still showing after a while (menus that close at
    // once are gone by then).
    bool menu_stays(int settle_ms = 600) const {
        if (!eventually([&] { return !shown_menus().empty(); }, 20)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
        return !shown_menus().empty();
    }
    void click_at(const std::string &window, int x, int y) const {
        on("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    }
    std::string geometry(const std::string &window) const { return on("xdotool getwindowgeometry --shell " + window); }
};

TEST_F(MenuBarProgram, EveryMenuOpensAndStaysOpenAndConsoleOpensFromTheWindowMenu) {
    std::string patch = patcher({box("lb", "loadbang"), box("ready", "print ready")}, {line("lb", "ready")});
    patch.insert(patch.find('{', 1) + 1, R"("rect": [40.0, 60.0, 520.0, 300.0], )");
    qor_run r = on_display("menu-bar", {"--edit", "road.qorpat"});
    // The console stays shut at start-up, so that the menu opens it.
    r.write("road.qorpat", patch);
    r.start();
    ASSERT_TRUE(r.wait_for_output("ready: bang")) << r.both();
    const std::string window = window_named("^road");
    ASSERT_FALSE(window.empty()) << r.both();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const std::string console = on("xdotool search --onlyvisible --name '^Qor Console$'");
    // (The console settles first: a key before its first refresh is lost.)
    for (int tries = 0; !console.empty() && tries < 5; ++tries) {
        key(console.substr(0, console.find('\n')), "ctrl+w");
        if (eventually([&] { return on("xdotool search --onlyvisible --name '^Qor Console$'").empty(); }, 20)) break;
    }
    ASSERT_TRUE(on("xdotool search --onlyvisible --name '^Qor Console$'").empty());
    on("xdotool windowraise " + window);
    on("xdotool windowfocus --sync " + window);

    // The bar's titles from left to right, each at the middle of its label
    // (the bar is the strip at the top of the window).
    struct title_at {
        const char *name;
        int x;
    };
    const title_at titles[] = {{"File", 70}, {"Edit", 120}, {"Format", 181}, {"Window", 256}, {"Help", 322}};
    const int bar_y = 12;
    for (const title_at &t : titles) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(shown_menus().empty());
        click_at(window, t.x, bar_y);
        EXPECT_TRUE(menu_stays()) << r.both();
        on("xdotool key Escape");
        EXPECT_TRUE(eventually([&] { return shown_menus().empty(); }, 30));
    }

    // Window > Console: the menu's first item.
    click_at(window, titles[3].x, bar_y);
    ASSERT_TRUE(menu_stays()) << r.both();
    const screen_box menu = shown_menus().back();
    on("xdotool mousemove " + std::to_string(menu.x + 30) + " " + std::to_string(menu.y + 14));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    on("xdotool click 1");
    EXPECT_FALSE(window_named("^Qor Console$").empty()) << r.both();
    EXPECT_TRUE(eventually([&] { return shown_menus().empty(); }, 30));

    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

}  // namespace
