// The file browser docked in the bar of a "qor --edit" window on an Xvfb of
// the test's own: the Images category is chosen from the Window menu with
// the mouse, and the bar's divider is dragged as a user would. The browser's
// boxes follow the bar's new width: the search field reaches to the bar's
// right edge when the bar is widened, and moves under the title when the bar
// is too narrow for both on one line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "program_menus.h"
#include "screen_image.h"
#include "test_support.h"

namespace {

using namespace qor::test;

// The search field's white, apart from the light greys around it.
bool field_white(int r, int g, int b) { return r > 250 && g > 250 && b > 250; }

class BrowserBarProgram : public ProgramMenus {
protected:
    // An unlocked patcher whose loadbang docks every category in the bar.
    static std::string patch() {
        return R"({"patcher": {"fileversion": 1, "rect": [20.0, 40.0, 820.0, 540.0], "locked": 0, "boxes": [)"
               R"({"box": {"id": "lb", "qorclass": "newobj", "text": "loadbang", "patching_rect": [560, 300, 70, 22]}},)"
               R"( {"box": {"id": "dock", "qorclass": "newobj", "text": "if 1 then send qor popupbrowserbar 0",)"
               R"( "patching_rect": [560, 340, 230, 22]}},)"
               R"( {"box": {"id": "ready", "qorclass": "newobj", "text": "print ready", "patching_rect": [560, 380, 80, 22]}}],)"
               R"( "lines": [{"patchline": {"source": ["lb", 0], "destination": ["dock", 0]}},)"
               R"( {"patchline": {"source": ["lb", 0], "destination": ["ready", 0]}}]}})";
    }
    // The search field: the white across the browser's header rows (window
    // x 0 to 780, y 20 to 85), in the window's coordinates; empty unless
    // there is one such run.
    screen_area field(const std::string &window, const std::string &picture) {
        const int left = geometry(window, "X"), top = geometry(window, "Y");
        screen_image shown;
        std::vector<screen_area> across, down;
        eventually([&] {
            shown = capture_screen(display_.name());
            across = runs_in(shown, {left, top + 20, 780, 65}, true, 3, field_white);
            return !across.empty();
        }, 30);
        shown.write_ppm(artefact_folder("browser_bar") + "/" + picture);
        if (across.size() != 1) return {};
        down = runs_in(shown, {across[0].cx(), top + 20, 1, 65}, false, 3, field_white);
        if (down.size() != 1) return {};
        return {across[0].x - left, down[0].y - top, across[0].w, down[0].h};
    }
    // Drags the bar's divider from window x `from` to `to`, in steps.
    void drag_divider(const std::string &window, int from, int to) {
        on("xdotool mousemove --window " + window + " " + std::to_string(from) + " 300");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        on("xdotool mousedown 1");
        for (int i = 1; i <= 8; ++i) {
            on("xdotool mousemove --window " + window + " " + std::to_string(from + (to - from) * i / 8) + " 300");
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        on("xdotool mouseup 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }
};

TEST_F(BrowserBarProgram, TheBrowsersBoxesFollowTheBarWhenItsDividerIsDragged) {
    qor_run r = on_display("browser-bar-divider", {"--edit", "bar.qorpat"});
    r.write("bar.qorpat", patch());
    r.start();
    ASSERT_TRUE(r.wait_for_output("ready: bang")) << r.both();
    const std::string window = window_named("^bar");
    ASSERT_FALSE(window.empty()) << r.both();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // Window > Images: the fourteenth item, below two separators.
    on("xdotool windowraise " + window);
    on("xdotool windowfocus --sync " + window);
    on("xdotool mousemove --window " + window + " " + std::to_string(window_title_x) + " " +
       std::to_string(bar_y) + " click 1");
    screen_box menu;
    ASSERT_TRUE(eventually([&] {
        const std::vector<screen_box> menus = shown_menus();
        if (menus.empty()) return false;
        menu = menus.back();
        return true;
    }, 30)) << r.both();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    on("xdotool mousemove " + std::to_string(menu.x + 40) + " " + std::to_string(menu.y + 14 + 26 * 13 + 18));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    on("xdotool click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // Docked at 300 pixels: the field from 97 to 297 on the title's line.
    const screen_area docked = field(window, "browser_bar_300.ppm");
    ASSERT_GT(docked.w, 0) << r.both();
    EXPECT_NEAR(docked.x, 97, 3);
    EXPECT_NEAR(docked.x + docked.w, 297, 4);

    drag_divider(window, 301, 501);
    const screen_area wide = field(window, "browser_bar_500.ppm");
    ASSERT_GT(wide.w, 0) << r.both();
    EXPECT_NEAR(wide.x, 97, 3);
    EXPECT_NEAR(wide.x + wide.w, 497, 6) << "the field reaches the widened bar's edge";
    EXPECT_EQ(wide.y, docked.y);

    // Too narrow for the title and the field on one line: the field goes
    // under the title, across the bar.
    drag_divider(window, 501, 131);
    const screen_area narrow = field(window, "browser_bar_130.ppm");
    ASSERT_GT(narrow.w, 0) << r.both();
    EXPECT_NEAR(narrow.x, 5, 3) << "the field moved under the title";
    EXPECT_NEAR(narrow.x + narrow.w, 125, 6);
    EXPECT_NEAR(narrow.y, docked.y + 27, 3);
    r.signal(SIGTERM);
    r.finish();
}

}  // namespace
