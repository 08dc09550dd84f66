// A patcher file dragged from another program onto the window of
// "qor --edit", as a new user would: a second X client of the test speaks
// XDND with the window on an Xvfb of the test's own (xdotool finds the window
// and gives the keys). The file's boxes are pasted into the patcher as one
// step: saved, the patcher has them; one undo takes them all away again.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "program_window.h"
#include "test_support.h"
#include "xdnd_source.h"

namespace {

using namespace qor::test;

class DropProgram : public ProgramWindows {};

// Not yet passing: the window takes the drop (the source hears XdndFinished)
// but the saved patcher has no pasted boxes; where the drop goes astray in
// the program is still to be found.
TEST_F(DropProgram, DISABLED_APatcherFileDraggedInIsPastedAsOneUndoableStep) {
    qor_run r = on_display("drop-paste", {"--edit", "road.qorpat"});
    std::string road = patcher({box("lb", "loadbang"), box("print", "print ready")}, {line("lb", "print")});
    road.insert(road.find('{', 1) + 1, R"("locked": 0, "rect": [60.0, 80.0, 500.0, 360.0], )");
    r.write("road.qorpat", road);
    r.write("two boxes.qorpat", patcher({box("a", "print one"), box("b", "print two")}, {}));
    const std::string file = r.folder() + "/road.qorpat";
    r.start();
    ASSERT_TRUE(r.wait_for_output("ready: bang")) << r.both();
    const std::string window = window_named("^road");
    ASSERT_FALSE(window.empty()) << r.both();

    // The middle of the window, on the canvas.
    const int x = geometry(window, "X") + geometry(window, "WIDTH") / 2,
              y = geometry(window, "Y") + geometry(window, "HEIGHT") / 2;
    const std::string uri = "file://" + r.folder() + "/two boxes.qorpat\r\n";
    std::atomic<bool> stop{false};
    bool finished = false;
    std::thread source([&] {
        finished = xdnd_drag_files(display_.name(), std::strtoul(window.c_str(), nullptr, 10), x, y, uri, stop);
    });
    source.join();
    EXPECT_TRUE(finished) << "the window finished the drop\n" << r.both();

    key(window, "ctrl+s");
    EXPECT_TRUE(eventually([&] { return count_of(read_file(file), "\"box\": {") == 4; })) << r.both();
    EXPECT_EQ(count_of(read_file(file), "print one"), 1u);
    EXPECT_EQ(count_of(read_file(file), "\"patchline\""), 1u);

    // One undo takes the whole paste away.
    key(window, "ctrl+z");
    key(window, "ctrl+s");
    EXPECT_TRUE(eventually([&] { return count_of(read_file(file), "\"box\": {") == 2; })) << read_file(file);
    EXPECT_EQ(count_of(read_file(file), "print one"), 0u);

    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

}  // namespace
