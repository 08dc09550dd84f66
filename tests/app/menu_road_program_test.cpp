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

#include "display_session.h"
#include "program_run.h"
#include "test_support.h"
#include "virtual_display.h"

namespace {

using namespace qor::test;

size_t count_of(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

bool eventually(const std::function<bool()> &done, int tries = 100) {
    for (int i = 0; i < tries; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

class MenuRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (display_.name().empty()) GTEST_SKIP() << "no Xvfb";
        if (command_output("command -v xdotool").empty()) GTEST_SKIP() << "no xdotool";
    }
    std::string on(const std::string &command) const {
        return command_output("DISPLAY=" + display_.name() + " " + command + " 2>/dev/null");
    }
    void key(const std::string &window, const std::string &keys) const {
        on("xdotool windowfocus --sync " + window);
        on("xdotool key --clearmodifiers " + keys);
    }
    std::string title(const std::string &window) const {
        std::string name = on("xdotool getwindowname " + window);
        if (!name.empty() && name.back() == '\n') name.pop_back();
        return name;
    }
    virtual_display display_;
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
    std::string patch = patcher({box("lb", "loadbang"), box("trig", "t b b"), box("print", "print ready")},
                                {line("lb", "trig"), line("trig", "print")});
    patch.insert(patch.find('{', 1) + 1, R"("locked": 0, "rect": [60.0, 80.0, 400.0, 300.0], )");
    qor_run r("menu-road", {"--edit", "road.qorpat"});
    r.set_env("DISPLAY", display_.name());
    r.write("road.qorpat", patch);
    const std::string file = r.folder() + "/road.qorpat";
    r.start();
    ASSERT_TRUE(r.wait_for_output("ready: bang")) << r.both();
    std::string window;
    ASSERT_TRUE(eventually([&] {
        window = on("xdotool search --onlyvisible --name '^road'");
        return !window.empty();
    })) << r.both();
    window = window.substr(0, window.find('\n'));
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

    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

// A box typed into the patcher changes it; SIGTERM's quit road asks whether
// to save, and "Don't Save" (a nested modal loop inside the message that
// took the road) leaves the file as it was and ends the program: the status
// is 0 and the shut-down writes the box history with the typed class name.
TEST_F(MenuRoad, QuittingAChangedPatcherWithoutSavingEndsTheProgram) {
    std::string patch = patcher({box("lb", "loadbang"), box("print", "print ready")}, {line("lb", "print")});
    patch.insert(patch.find('{', 1) + 1, R"("locked": 0, "rect": [60.0, 80.0, 400.0, 300.0], )");
    qor_run r("menu-road-quit", {"--edit", "road.qorpat"});
    r.set_env("DISPLAY", display_.name());
    r.write("road.qorpat", patch);
    const std::string file = r.folder() + "/road.qorpat";
    r.start();
    ASSERT_TRUE(r.wait_for_output("ready: bang")) << r.both();
    std::string window;
    ASSERT_TRUE(eventually([&] {
        window = on("xdotool search --onlyvisible --name '^road'");
        return !window.empty();
    })) << r.both();
    window = window.substr(0, window.find('\n'));

    // A new box on the empty canvas: double-click, type, Return.
    on("xdotool windowfocus --sync " + window);
    on("xdotool mousemove --window " + window + " 250 200 click --repeat 2 --delay 80 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    on("xdotool type --delay 30 '+ 1'");
    key(window, "Return");
    ASSERT_TRUE(eventually([&] { return title(window).rfind("*", 0) == 0; })) << title(window) << "\n" << r.both();

    r.signal(SIGTERM);
    std::string question;
    ASSERT_TRUE(eventually([&] {
        question = on("xdotool search --onlyvisible --name '^Save changes to road.qorpat'");
        return !question.empty();
    })) << r.both();
    question = question.substr(0, question.find('\n'));
    // The buttons stand in a row at the foot of the question: Save, Cancel,
    // Don't Save, the last at about seven tenths of its width.
    const std::string geometry = on("xdotool getwindowgeometry --shell " + question);
    const auto value = [&](const char *name) {
        const size_t at = geometry.find(std::string(name) + "=");
        return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + std::strlen(name) + 1);
    };
    const int w = value("WIDTH"), h = value("HEIGHT");
    ASSERT_GT(w, 0) << geometry;
    on("xdotool mousemove --window " + question + " " + std::to_string(w * 72 / 100) + " " + std::to_string(h - 19) +
       " click 1");

    EXPECT_EQ(r.finish(20000), 0) << r.both();
    EXPECT_EQ(read_file(file), patch);
    const std::string history = read_file(r.home() + "/data/Hollowmere/Qor 9/Settings/userhistory.qorpref");
    EXPECT_NE(history.find(R"("text": "+")"), std::string::npos) << history;
}

}  // namespace
