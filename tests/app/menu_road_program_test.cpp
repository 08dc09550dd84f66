// The Edit and File menus' keys in the window of "qor --edit", driven with
// xdotool on an Xvfb of the test's own: Ctrl-A selects every box, Delete
// clears them with their cords, Ctrl-S writes the file and the title loses
// its "*", Ctrl-Z brings every box and cord back, Shift-Ctrl-Z takes them
// away again, and Ctrl-D duplicates the selection. Quitting with a changed
// patcher asks, and "Don't Save" ends the program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "program_window.h"
#include "test_support.h"

namespace {

using namespace qor::test;

class MenuRoad : public ProgramWindows {
protected:
    // The patcher of the boxes and cords, unlocked in a window of its own.
    static std::string road(const std::vector<std::string> &boxes, const std::vector<std::string> &lines) {
        std::string patch = patcher(boxes, lines);
        patch.insert(patch.find('{', 1) + 1, R"("locked": 0, "rect": [60.0, 80.0, 400.0, 300.0], )");
        return patch;
    }
    // Starts the run on the patcher as "road.qorpat"; its window once the
    // patcher printed "ready: bang" (empty when it did not, or no window came).
    std::string open_road(qor_run &r, const std::string &patch) const {
        r.write("road.qorpat", patch);
        r.start();
        if (!r.wait_for_output("ready: bang")) return {};
        return window_named("^road");
    }
    // Double-clicks the empty canvas for a new box and types its text.
    void type_new_box(const std::string &window, const std::string &text) {
        on("xdotool windowfocus --sync " + window);
        on("xdotool mousemove --window " + window + " 250 200 click --repeat 2 --delay 80 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        on("xdotool type --delay 30 '" + text + "'");
    }
};

// The four numbers of the patcher's saved "rect".
std::vector<double> saved_rect(const std::string &text) {
    std::vector<double> out;
    const size_t at = text.find("\"rect\": [");
    if (at == std::string::npos) return out;
    const char *p = text.c_str() + at + 9;
    for (int i = 0; i < 4; ++i) {
        char *end = nullptr;
        out.push_back(std::strtod(p, &end));
        p = end;
        while (*p == ',' || *p == ' ') ++p;
    }
    return out;
}

TEST_F(MenuRoad, SelectAllDeleteSaveUndoRedoByKeys) {
    qor_run r = on_display("menu-road", {"--edit", "road.qorpat"});
    const std::string file = r.folder() + "/road.qorpat";
    const std::string window =
        open_road(r, road({box("lb", "loadbang"), box("trig", "t b b"), box("print", "print ready")},
                          {line("lb", "trig"), line("trig", "print")}));
    ASSERT_FALSE(window.empty()) << r.both();
    EXPECT_EQ(title(window).rfind("*", 0), std::string::npos) << title(window);

    // Select everything and clear it: the window says it is changed; saving
    // writes a patcher without boxes or cords.
    key(window, "ctrl+a");
    key(window, "Delete");
    EXPECT_TRUE(eventually([&] { return title(window).rfind("*", 0) == 0; })) << title(window) << "\n" << r.both();
    key(window, "ctrl+s");
    EXPECT_TRUE(eventually([&] { return count_of(read_file(file), "\"box\": {") == 0; })) << read_file(file);
    EXPECT_EQ(count_of(read_file(file), "\"patchline\""), 0u);
    EXPECT_TRUE(eventually([&] { return title(window).rfind("*", 0) == std::string::npos; })) << title(window);
    // The window's rectangle is saved with it, as it was opened.
    EXPECT_EQ(saved_rect(read_file(file)), (std::vector<double>{60, 80, 400, 300})) << read_file(file);

    // Undo brings every box and cord back; saved, the file has them again.
    key(window, "ctrl+z");
    key(window, "ctrl+s");
    EXPECT_TRUE(eventually([&] { return count_of(read_file(file), "\"box\": {") == 3; })) << read_file(file);
    EXPECT_EQ(count_of(read_file(file), "\"patchline\""), 2u);

    // Redo takes them away once more.
    key(window, "shift+ctrl+z");
    key(window, "ctrl+s");
    EXPECT_TRUE(eventually([&] { return count_of(read_file(file), "\"box\": {") == 0; })) << read_file(file);

    // Back again, everything selected and duplicated (Ctrl-D): the copies
    // come with the cords between them.
    key(window, "ctrl+z");
    key(window, "ctrl+a");
    key(window, "ctrl+d");
    key(window, "ctrl+s");
    EXPECT_TRUE(eventually([&] { return count_of(read_file(file), "\"box\": {") == 6; })) << read_file(file);
    EXPECT_EQ(count_of(read_file(file), "\"patchline\""), 4u);

    // File > New Patcher (Ctrl-N) opens an untitled patcher in a window of
    // its own.
    key(window, "ctrl+n");
    EXPECT_FALSE(window_named("^Untitled").empty()) << r.both();

    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

// A patcher saved locked opens locked in the editor; Edit > Unlock (Ctrl-E)
// unlocks it for editing, and the same key, now Lock, locks it again.
TEST_F(MenuRoad, CtrlETogglesTheLock) {
    std::string patch = patcher({box("lb", "loadbang"), box("print", "print ready")}, {line("lb", "print")});
    patch.insert(patch.find('{', 1) + 1, R"("rect": [60.0, 80.0, 400.0, 300.0], )");
    qor_run r = on_display("menu-road-lock", {"--edit", "road.qorpat"});
    const std::string window = open_road(r, patch);
    ASSERT_FALSE(window.empty()) << r.both();
    EXPECT_EQ(title(window).find("unlocked"), std::string::npos) << title(window);
    key(window, "ctrl+e");
    EXPECT_TRUE(eventually([&] { return title(window).find("unlocked") != std::string::npos; })) << title(window);
    key(window, "ctrl+e");
    EXPECT_TRUE(eventually([&] { return title(window).find("unlocked") == std::string::npos; })) << title(window);
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

// A box typed into the patcher changes it; SIGTERM's quit road asks whether
// to save, and "Don't Save" (a nested modal loop inside the message that
// took the road) leaves the file as it was and ends the program: the status
// is 0 and the shut-down writes the box history with the typed class name.
TEST_F(MenuRoad, QuittingAChangedPatcherWithoutSavingEndsTheProgram) {
    const std::string patch = road({box("lb", "loadbang"), box("print", "print ready")}, {line("lb", "print")});
    qor_run r = on_display("menu-road-quit", {"--edit", "road.qorpat"});
    const std::string file = r.folder() + "/road.qorpat";
    const std::string window = open_road(r, patch);
    ASSERT_FALSE(window.empty()) << r.both();

    // A new box on the empty canvas: double-click, type, Return.
    type_new_box(window, "+ 1");
    key(window, "Return");
    ASSERT_TRUE(eventually([&] { return title(window).rfind("*", 0) == 0; })) << title(window) << "\n" << r.both();

    r.signal(SIGTERM);
    const std::string question = window_named("^Save changes to road.qorpat");
    ASSERT_FALSE(question.empty()) << r.both();
    // The buttons stand in a row at the foot of the question: Save, Cancel,
    // Don't Save, the last at about seven tenths of its width.
    const int w = geometry(question, "WIDTH"), h = geometry(question, "HEIGHT");
    ASSERT_GT(w, 0) << on("xdotool getwindowgeometry --shell " + question);
    on("xdotool mousemove --window " + question + " " + std::to_string(w * 72 / 100) + " " + std::to_string(h - 19) +
       " click 1");

    EXPECT_EQ(r.finish(20000), 0) << r.both();
    EXPECT_EQ(read_file(file), patch);
    const std::string history = read_file(r.home() + "/data/Hollowmere/Qor 9/Settings/userhistory.qorpref");
    EXPECT_NE(history.find(R"("text": "+")"), std::string::npos) << history;
}

// Saving while a box is being typed into (Ctrl-S before Return) ends the
// edit first: the file holds the typed box, and the title loses its "*".
TEST_F(MenuRoad, SavingWhileTypingIntoABoxWritesTheTypedText) {
    const std::string patch = road({box("lb", "loadbang"), box("print", "print ready")}, {line("lb", "print")});
    qor_run r = on_display("menu-road-typing", {"--edit", "road.qorpat"});
    const std::string file = r.folder() + "/road.qorpat";
    const std::string window = open_road(r, patch);
    ASSERT_FALSE(window.empty()) << r.both();

    type_new_box(window, "+ 17");
    key(window, "ctrl+s");
    EXPECT_TRUE(eventually([&] { return count_of(read_file(file), "\"box\": {") == 3; })) << read_file(file);
    EXPECT_NE(read_file(file).find(R"("text": "+ 17")"), std::string::npos) << read_file(file);
    EXPECT_TRUE(eventually([&] { return title(window).rfind("*", 0) == std::string::npos; })) << title(window);
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(20000), 0) << r.both();
}

}  // namespace
