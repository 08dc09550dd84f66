// The menus of the qor program's windows on an Xvfb of the test's own: the
// pop-up windows showing, and an item of a menu bar's menu chosen with the
// mouse as a user would. The test program links X11.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "program_window.h"

namespace qor::test {

struct screen_box {
    int x = 0, y = 0, w = 0, h = 0;
};

// The menus showing on the display: the mapped windows that no window
// manager would place (the toolkit's pop-up windows), front last.
inline std::vector<screen_box> shown_menus(const std::string &display) {
    std::vector<screen_box> out;
    Display *d = XOpenDisplay(display.c_str());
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

class ProgramMenus : public ProgramWindows {
protected:
    std::vector<screen_box> shown_menus() const { return qor::test::shown_menus(display_.name()); }
    // The patcher window's bar, its titles at the middle of their labels.
    static constexpr int bar_y = 12;
    static constexpr int window_title_x = 325;

    // Clicks the title of the window's bar at title_x, then the menu's item
    // `index` (each item is about 26 pixels high, the first centred 14 below
    // the menu's top), with the keys `held` (xdotool's names, "alt") pressed
    // for the click on the item when given. Where the item was clicked, or
    // "no menu".
    std::string choose_from_bar(const std::string &window, int title_x, int index,
                                const std::string &held = "") const {
        on("xdotool windowraise " + window);
        on("xdotool windowfocus --sync " + window);
        on("xdotool mousemove --window " + window + " " + std::to_string(title_x) + " " + std::to_string(bar_y) +
           " click 1");
        screen_box menu;
        if (!eventually([&] {
                const std::vector<screen_box> menus = shown_menus();
                if (menus.empty()) return false;
                menu = menus.back();
                return true;
            }, 30))
            return "no menu";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int x = menu.x + 40, y = menu.y + 14 + 26 * index;
        on("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!held.empty()) {
            on("xdotool keydown " + held);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        on("xdotool click 1");
        if (!held.empty()) {
            // The program acts on the item after the click: the keys stay
            // down until the menu has gone.
            eventually([&] { return shown_menus().empty(); }, 30);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            on("xdotool keyup " + held);
        }
        return std::to_string(x) + "," + std::to_string(y);
    }
};

}  // namespace qor::test
