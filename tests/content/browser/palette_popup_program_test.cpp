// The palette popup of "qor --edit" on an Xvfb of the test's own: a locked
// patcher holds a "dict" with a palette of three categories and a
// "palettepopup" box that takes it; a double click on the box opens the
// palette, which the test keeps as a picture of the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "program_window.h"
#include "test_support.h"

namespace {

using namespace qor::test;

class PalettePopupProgram : public ProgramWindows {};

TEST_F(PalettePopupProgram, ADoubleClickOnTheBoxOpensItsPaletteOfThreeCategories) {
    const std::string palette =
        R"({"categories": [{"name": "Control", "primary_classes": ["button", "toggle", "number", "slider"]},)"
        R"( {"name": "Timing", "primary_classes": ["metro", "delay", "pipe", "line", "counter", "timer", "speedlim",)"
        R"( "clocker", "qlim"]}, {"name": "Data", "primary_classes": ["int", "float", "pack"]}]})";
    const std::string patch =
        std::string(R"({"patcher": {"fileversion": 1, "rect": [20.0, 40.0, 420.0, 360.0], "locked": 1, "boxes": [)") +
        R"({"box": {"id": "pal", "qorclass": "newobj", "text": "dict browsingpalette @embed 1",)"
        R"( "patching_rect": [10, 10, 200, 22], "data": )" + palette + R"(}},)"
        R"( {"box": {"id": "pop", "qorclass": "palettepopup", "palette": "browsingpalette",)"
        R"( "patching_rect": [40, 60, 300, 240]}},)"
        R"( {"box": {"id": "lb", "qorclass": "newobj", "text": "loadbang", "patching_rect": [10, 310, 60, 22]}},)"
        R"( {"box": {"id": "ready", "qorclass": "newobj", "text": "print ready", "patching_rect": [80, 310, 80, 22]}}],)"
        R"( "lines": [{"patchline": {"source": ["lb", 0], "destination": ["ready", 0]}}]}})";
    qor_run r = on_display("palette-popup", {"--edit", "palette.qorpat"});
    r.write("palette.qorpat", patch);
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

}  // namespace
