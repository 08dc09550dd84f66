// The palette popup of "qor --edit" on an Xvfb of the test's own: a locked
// patcher holds a "dict" with a palette of three categories and a
// "palettepopup" box that takes it; a double click on the box opens the
// palette, which the test keeps as a picture of the screen. Pointing at an
// icon shows the object's name under the icons, with the key that inserts
// it when there is one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "program_window.h"
#include "screen_image.h"
#include "test_support.h"

namespace {

using namespace qor::test;

class PalettePopupProgram : public ProgramWindows {
protected:
    // A locked patcher whose palette box takes the palette dictionary given.
    static std::string patch_with(const std::string &palette) {
        return std::string(R"({"patcher": {"fileversion": 1, "rect": [20.0, 40.0, 420.0, 360.0], "locked": 1, "boxes": [)") +
               R"({"box": {"id": "pal", "qorclass": "newobj", "text": "dict browsingpalette @embed 1",)"
               R"( "patching_rect": [10, 10, 200, 22], "data": )" + palette + R"(}},)"
               R"( {"box": {"id": "pop", "qorclass": "palettepopup", "palette": "browsingpalette",)"
               R"( "patching_rect": [40, 60, 300, 240]}},)"
               R"( {"box": {"id": "lb", "qorclass": "newobj", "text": "loadbang", "patching_rect": [10, 310, 60, 22]}},)"
               R"( {"box": {"id": "ready", "qorclass": "newobj", "text": "print ready", "patching_rect": [80, 310, 80, 22]}}],)"
               R"( "lines": [{"patchline": {"source": ["lb", 0], "destination": ["ready", 0]}}]}})";
    }
    // Opens the palette of the patcher's box with a double click; the
    // palette's window, or empty.
    std::string open_palette(qor_run &r, const std::string &palette) {
        r.write("palette.qorpat", patch_with(palette));
        r.start();
        if (!r.wait_for_output("ready: bang")) return {};
        const std::string window = window_named("^palette");
        if (window.empty()) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        on("xdotool windowraise " + window);
        // The middle of the box, below whatever toolbar the window has.
        on("xdotool mousemove --window " + window + " 190 230");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        on("xdotool click --repeat 2 --delay 80 1");
        // The palette's window is titled "Palette", as the patcher's may be.
        std::string popup;
        eventually([&] {
            const std::string all = on("xdotool search --onlyvisible --name '^Palette$'");
            for (size_t at = 0, end; at < all.size(); at = end + 1) {
                end = all.find('\n', at);
                if (end == std::string::npos) end = all.size();
                if (all.compare(at, end - at, window) != 0 && end > at) popup = all.substr(at, end - at);
            }
            return !popup.empty();
        });
        return popup;
    }
};

TEST_F(PalettePopupProgram, ADoubleClickOnTheBoxOpensItsPaletteOfThreeCategories) {
    const std::string palette =
        R"({"categories": [{"name": "Control", "primary_classes": ["button", "toggle", "number", "slider"]},)"
        R"( {"name": "Timing", "primary_classes": ["metro", "delay", "pipe", "line", "counter", "timer", "speedlim",)"
        R"( "clocker", "qlim"]}, {"name": "Data", "primary_classes": ["int", "float", "pack"]}]})";
    qor_run r = on_display("palette-popup", {"--edit", "palette.qorpat"});
    r.write("palette.qorpat", patch_with(palette));
    r.start();
    ASSERT_TRUE(r.wait_for_output("ready: bang")) << r.both();
    const std::string window = window_named("^palette");
    ASSERT_FALSE(window.empty()) << r.both();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const std::string before = on("xdotool search --onlyvisible --name '.'");
    on("xdotool windowraise " + window);
    // The middle of the box, below whatever toolbar the window has.
    on("xdotool mousemove --window " + window + " 190 230");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    on("xdotool click --repeat 2 --delay 80 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string picture = artefact_folder("palette_popup") + "/palettepopup_three_categories.png";
    on("import -window root " + picture);
    const std::string after = on("xdotool search --onlyvisible --name '.'");
    EXPECT_GT(count_of(after, "\n"), count_of(before, "\n")) << "no popup window came\n" << r.both();
    r.signal(SIGTERM);
    r.finish();
}

// The name line of the palette (under the icons' rule, left of where the
// description starts) while the pointer rests on icon k of the first of
// three categories: its runs of ink, joined over the gaps of a word.
TEST_F(PalettePopupProgram, PointingAtAnIconShowsItsNameAndTheKeyThatInsertsItInParentheses) {
    // "comment" is inserted by the key "c"; "commenx" by none.
    qor_run r = on_display("palette-popup-key", {"--edit", "palette.qorpat"});
    const std::string popup = open_palette(
        r, R"({"categories": [{"name": "Boxes", "primary_classes": ["comment", "commenx", "toggle"]},)"
           R"( {"name": "More", "primary_classes": ["int"]}, {"name": "Other", "primary_classes": ["float"]}]})");
    ASSERT_FALSE(popup.empty()) << r.both();
    // Three categories: 240 by 114, the icons in a row from (12, 45), the
    // rule at 82. The canvas fills the window below its menu bar.
    const int width = geometry(popup, "WIDTH"), height = geometry(popup, "HEIGHT");
    ASSERT_EQ(width, 240) << r.both();
    const int left = geometry(popup, "X"), top = geometry(popup, "Y") + height - 114;
    const auto name_line = [&](int k, const std::string &picture) {
        on("xdotool mousemove " + std::to_string(left + 12 + 32 * k + 12) + " " + std::to_string(top + 45 + 12));
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        screen_image shown;
        std::vector<screen_area> runs;
        // Looked at again until the line has painted.
        eventually([&] {
            shown = capture_screen(display_.name());
            runs = runs_in(shown, {left + 4, top + 84, 200, 28}, true, 5, toolbar_ink);
            return !runs.empty();
        }, 30);
        shown.write_ppm(artefact_folder("palette_popup") + "/" + picture);
        return runs;
    };
    const std::vector<screen_area> keyed = name_line(0, "palettepopup_key_shown.ppm");
    // On one line: a name too wide for its box would wrap at a thin space.
    const screen_image shown = capture_screen(display_.name());
    const std::vector<screen_area> lines = runs_in(shown, {left + 4, top + 84, 200, 28}, false, 3, toolbar_ink);
    EXPECT_EQ(lines.size(), 1u);
    const std::vector<screen_area> plain = name_line(1, "palettepopup_no_key.ppm");
    ASSERT_FALSE(keyed.empty()) << r.both();
    ASSERT_FALSE(plain.empty()) << r.both();
    // The same seven letters, then two blanks and "( c )" after them: the
    // keyed line runs on well past the plain one, its last part apart from
    // the name.
    EXPECT_EQ(plain.size(), 1u);
    ASSERT_GE(keyed.size(), 2u);
    const int keyed_end = keyed.back().x + keyed.back().w, plain_end = plain.back().x + plain.back().w;
    EXPECT_EQ(keyed.front().x, plain.front().x);
    EXPECT_GE(keyed_end - plain_end, 18) << r.both();
    EXPECT_GE(keyed[1].x - (keyed[0].x + keyed[0].w), 5);
    // Off the icons the line is empty again.
    on("xdotool mousemove " + std::to_string(left + 200) + " " + std::to_string(top + 100));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const screen_image away = capture_screen(display_.name());
    EXPECT_TRUE(runs_in(away, {left + 4, top + 84, 200, 28}, true, 5, toolbar_ink).empty());
    r.signal(SIGTERM);
    r.finish();
}

}  // namespace
