// The Edit and File menus' keys in the window of "qor --edit", driven with
// xdotool on an Xvfb of the test's own: Ctrl-A selects every box, Delete
// clears them with their cords, Ctrl-S writes the file and the title loses
// its "*", Ctrl-Z brings every box and cord back, Shift-Ctrl-Z takes them
// away again, and Ctrl-D duplicates the selection.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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

}  // namespace
