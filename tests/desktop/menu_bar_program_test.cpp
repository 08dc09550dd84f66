// The menu bar of a patcher window of "qor --edit", clicked with xdotool on
// an Xvfb of the test's own as a user would: every menu of the bar opens on
// a click and stays open until Escape, Window > Console, chosen with the
// mouse, opens the console, moving along the bar with a menu open opens the
// next title's menu, and under a window manager (openbox) the first click on
// the bar of a window without focus keeps its menu open.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "program_menus.h"
#include "test_support.h"
#include "window_manager.h"

namespace {

using namespace qor::test;

class MenuBarProgram : public ProgramMenus {
protected:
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

    // The bar's titles from left to right, each at the middle of its label
    // (the bar is the strip at the top of the window).
    struct title_at {
        const char *name;
        int x;
    };
    static constexpr title_at titles[] = {
        {"File", 70}, {"Edit", 120}, {"Format", 181}, {"Debug", 251}, {"Window", window_title_x}, {"Help", 391}};

    // The program editing a small patch in a window of 520 by 300 at (40, 60).
    qor_run started(const std::string &name) const {
        std::string patch = patcher({box("lb", "loadbang"), box("ready", "print ready")}, {line("lb", "ready")});
        patch.insert(patch.find('{', 1) + 1, R"("rect": [40.0, 60.0, 520.0, 300.0], )");
        qor_run r = on_display(name, {"--edit", "road.qorpat"});
        r.write("road.qorpat", patch);
        // The console stays shut at start-up (a fresh home would open it).
        const std::string settings = r.home() + "/data/Hollowmere/Qor 9/Settings";
        std::filesystem::create_directories(settings);
        std::ofstream(settings + "/qorpreferences.qorpref") << R"({"preferences": {"qoratstartup": 0}})";
        r.start();
        return r;
    }
    // The menus showing, by the left edge of the front one (-1 for none).
    int front_menu_x() const {
        const auto menus = shown_menus();
        return menus.empty() ? -1 : menus.back().x;
    }
    // Moves the pointer along the window in small steps, as a hand does.
    void glide(const std::string &window, int from_x, int to_x, int y) const {
        const int step = from_x < to_x ? 6 : -6;
        for (int x = from_x; (step > 0) ? x < to_x : x > to_x; x += step) {
            on("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        on("xdotool mousemove --window " + window + " " + std::to_string(to_x) + " " + std::to_string(y));
    }
    // Keeps the screen as a picture (PPM) for people to look at.
    void keep_screen(const std::string &name) const {
        Display *d = XOpenDisplay(display_.name().c_str());
        if (!d) return;
        const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
        if (XImage *image = XGetImage(d, DefaultRootWindow(d), 0, 0, w, h, AllPlanes, ZPixmap)) {
            std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const unsigned long p = XGetPixel(image, x, y);
                    out += static_cast<char>((p >> 16) & 0xff);
                    out += static_cast<char>((p >> 8) & 0xff);
                    out += static_cast<char>(p & 0xff);
                }
            XDestroyImage(image);
            std::ofstream(artefact_folder("menu_bar") + "/" + name + ".ppm", std::ios::binary) << out;
        }
        XCloseDisplay(d);
    }
    // With a menu of the bar open, the pointer moved along the bar onto each
    // next title opens that title's menu, which stays open.
    void walk_along_the_bar(const std::string &window, const qor_run &r, const char *shown) const {
        click_at(window, titles[0].x, bar_y);
        ASSERT_TRUE(menu_stays()) << r.both();
        int last_x = front_menu_x();
        for (size_t i = 1; i < std::size(titles); ++i) {
            SCOPED_TRACE(titles[i].name);
            glide(window, titles[i - 1].x, titles[i].x, bar_y);
            EXPECT_TRUE(eventually([&] { return front_menu_x() > last_x; }, 30)) << r.both();
            EXPECT_TRUE(menu_stays()) << r.both();
            EXPECT_EQ(shown_menus().size(), 1u);
            keep_screen(std::string(shown) + "_along_to_" + titles[i].name);
            last_x = front_menu_x();
        }
        on("xdotool key Escape");
        EXPECT_TRUE(eventually([&] { return shown_menus().empty(); }, 30));
    }
};

TEST_F(MenuBarProgram, EveryMenuOpensAndStaysOpenAndConsoleOpensFromTheWindowMenu) {
    // The console stays shut at start-up, so that the menu opens it.
    qor_run r = started("menu-bar");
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
    // The pointer starts in the middle of the screen, over the window's
    // toolbar: its tooltip would count as a menu.
    on("xdotool mousemove 1000 740");
    ASSERT_TRUE(eventually([&] { return shown_menus().empty(); }, 40));

    for (const title_at &t : titles) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(shown_menus().empty()) << [&] {
            std::string shown;
            for (const screen_box &b : shown_menus())
                shown += std::to_string(b.w) + "x" + std::to_string(b.h) + "+" + std::to_string(b.x) + "+" +
                         std::to_string(b.y) + " ";
            return "shown before the click: " + shown;
        }();
        click_at(window, t.x, bar_y);
        EXPECT_TRUE(menu_stays()) << r.both();
        on("xdotool key Escape");
        EXPECT_TRUE(eventually([&] { return shown_menus().empty(); }, 30));
    }

    // Window > Console: the menu's first item.
    click_at(window, titles[4].x, bar_y);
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

TEST_F(MenuBarProgram, MovingAlongTheBarOpensEachNextMenu) {
    qor_run r = started("menu-bar-walk");
    ASSERT_TRUE(r.wait_for_output("ready: bang")) << r.both();
    const std::string window = window_named("^road");
    ASSERT_FALSE(window.empty()) << r.both();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    on("xdotool windowraise " + window);
    on("xdotool windowfocus --sync " + window);
    walk_along_the_bar(window, r, "no_manager");
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

// The same program under openbox, a window manager that raises and focuses
// a window on the click that reaches it.
class MenuBarUnderWindowManager : public MenuBarProgram {
protected:
    void SetUp() override {
        MenuBarProgram::SetUp();
        if (IsSkipped()) return;
        if (command_output("command -v openbox").empty()) GTEST_SKIP() << "no openbox";
        ::setenv("DISPLAY", display_.name().c_str(), 1);
        wm_ = std::make_unique<window_manager>();
        Display *d = XOpenDisplay(display_.name().c_str());
        const bool up = eventually([&] { return wm_->running(d); }, 100);
        if (d) XCloseDisplay(d);
        if (!up) GTEST_SKIP() << "openbox did not start";
    }
    void TearDown() override {
        if (other_display_) XCloseDisplay(other_display_);
        wm_.reset();
    }
    // A window of another program (the test's own), away from the patcher
    // window, takes the focus.
    void focus_elsewhere() {
        if (!other_display_) {
            other_display_ = XOpenDisplay(display_.name().c_str());
            ASSERT_NE(other_display_, nullptr);
            other_ = map_another_program(other_display_, 600, 420, 240, 160, 0xffffff);
            ASSERT_FALSE(window_named("^another program$").empty());
        }
        activate(std::to_string(other_));
    }
    Display *other_display_ = nullptr;
    Window other_ = 0;
    std::unique_ptr<window_manager> wm_;
};

TEST_F(MenuBarUnderWindowManager, FirstClickOnTheBarOfAWindowWithoutFocusKeepsItsMenuOpen) {
    qor_run r = started("menu-bar-wm");
    ASSERT_TRUE(r.wait_for_output("ready: bang")) << r.both();
    const std::string window = window_named("^road");
    ASSERT_FALSE(window.empty()) << r.both();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    for (const title_at &t : titles) {
        SCOPED_TRACE(t.name);
        focus_elsewhere();
        ASSERT_TRUE(shown_menus().empty());
        click_at(window, t.x, bar_y);
        EXPECT_TRUE(menu_stays()) << r.both();
        keep_screen(std::string("openbox_first_click_") + t.name);
        on("xdotool key Escape");
        EXPECT_TRUE(eventually([&] { return shown_menus().empty(); }, 30));
    }
    // And along the bar, from a first click on the window without focus.
    focus_elsewhere();
    walk_along_the_bar(window, r, "openbox");
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

}  // namespace
