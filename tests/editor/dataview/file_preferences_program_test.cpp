// The File Preferences window of "qor --edit", on an Xvfb of the test's own:
// the patch's "filepreferences" to the receiver opens it with a row for each
// search-path slot in its viewer box, and its toolbar's Add Path, clicked as
// a user would, adds a slot that the search-path file keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "program_window.h"
#include "test_support.h"

namespace {

using namespace qor::test;

class FilePreferencesProgram : public ProgramWindows {};

TEST_F(FilePreferencesProgram, TheWindowShowsTheSlotsAndItsAddButtonAddsOneTheFileKeeps) {
    const std::string patch = patcher({box("lb", "loadbang"), box("show", "if 1 then send qor filepreferences"),
                                       box("ready", "print ready")},
                                      {line("lb", "show"), line("lb", "ready")});
    qor_run r = on_display("file-preferences-window", {"--edit", "fp.qorpat"});
    r.write("fp.qorpat", patch);
    r.start();
    ASSERT_TRUE(r.wait_for_output("ready")) << r.both();
    const std::string window = window_named("^File Preferences$");
    ASSERT_FALSE(window.empty()) << r.both();
    EXPECT_EQ(r.both().find("fpviewer"), std::string::npos) << "the viewer box is made\n" << r.both();
    on("xdotool windowraise " + window);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // The toolbar sits at the window's bottom; Add Path is its first button.
    const int height = geometry(window, "HEIGHT");
    ASSERT_GT(height, 40);
    const std::string file = r.home() + "/data/Hollowmere/Qor 9/Settings/qorsearchpaths.txt";
    std::string saved;
    const bool added = eventually([&] {
        on("xdotool mousemove --window " + window + " 25 " + std::to_string(height - 18) + " click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        saved = read_file(file);
        return saved.find("userpath_5") != std::string::npos;
    }, 20);
    // Past the built-in slots, empty ones included, in the first slot the
    // file keeps.
    EXPECT_TRUE(added) << "search-path file:\n" << saved << "\n" << r.both();
    EXPECT_NE(saved.find("setsearchpath 5"), std::string::npos) << saved;

    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

}  // namespace
