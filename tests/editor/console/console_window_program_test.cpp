// The console window of "qor --edit", driven with xdotool on an Xvfb of the
// test's own as a user would: it opens at start-up (a new user's preference)
// titled "Qor Console" with the patch's posts, errors on their red mark; a
// line typed into its command line is posted and run; Ctrl-W closes it, and
// Ctrl-M from the patcher window opens it once more, where clicking a row,
// Ctrl-A and Ctrl-C put every row's text with its post name on the clipboard;
// quitting with it open leaves it to open at the next start. Window > Console
// chosen with Option (Alt) held brings the console, gone off the display,
// back onto it; chosen without, it only comes forward where it is. With
// "Follow the Newest Message" clicked off in its toolbar the list stays
// where it was wheeled while rows come; clicked on, it goes to the last row.
// "testdialog" typed three times, each prompt confirmed, posts each text and
// leaves it to the prompt: nothing is freed twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <string>
#include <thread>

#include "program_menus.h"
#include "screen_image.h"
#include "test_support.h"

namespace {

using namespace qor::test;

class ConsoleProgram : public ProgramMenus {
protected:
    // The desktop's clipboard as text ("" when it holds none).
    std::string clipboard() const { return on("timeout 3 xclip -o -selection clipboard"); }
    // Selects every row of the console window and copies them.
    std::string copy_all_rows(const std::string &window) const {
        on("xdotool windowraise " + window);
        on("xdotool windowfocus --sync " + window);
        // A click on the first row gives the list the keys.
        on("xdotool mousemove --window " + window + " 60 33 click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        key(window, "ctrl+a");
        key(window, "ctrl+c");
        std::string text;
        eventually([&] {
            text = clipboard();
            return !text.empty();
        }, 30);
        return text;
    }
    // How many pixels of the window's area (as far as it is on the screen)
    // are the error mark's red.
    int red_pixels(const std::string &window) const {
        const screen_image screen = capture_screen(display_.name());
        if (screen.empty()) return -1;
        const int x = geometry(window, "X"), y = geometry(window, "Y");
        return screen.count(x, y, x + geometry(window, "WIDTH"), y + geometry(window, "HEIGHT"),
                            [](int r, int g, int b) { return r > 200 && g < 70 && b < 70; });
    }
    // Types the text into the command line at the foot of the window (after
    // the shortcut the field holds) and runs it with Return.
    void run_line(const std::string &console, const std::string &text) const {
        on("xdotool mousemove --window " + console + " 149 " + std::to_string(geometry(console, "HEIGHT") - 80));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        on("xdotool click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        on("xdotool type --delay 20 '" + text + "'");
        key(console, "Return");
    }
    // The program editing the patch in a small window at (20, 40), clear of
    // the console's place.
    qor_run started(const std::string &name, std::string patch) const {
        patch.insert(patch.find('{', 1) + 1, R"("rect": [20.0, 40.0, 300.0, 200.0], )");
        qor_run r = on_display(name, {"--edit", "road.qorpat"});
        r.write("road.qorpat", patch);
        r.start();
        return r;
    }
};

TEST_F(ConsoleProgram, TheConsoleShowsThePostsAndKeepsThemAcrossClosing) {
    qor_run r = started("console-window", patcher({box("lb", "loadbang"), box("ready", "print ready"),
                                                   box("bad", "nosuchthing")},
                                                  {line("lb", "ready")}));
    ASSERT_TRUE(r.wait_for_output("ready: bang")) << r.both();
    const std::string console = window_named("^Qor Console$");
    ASSERT_FALSE(console.empty()) << r.both();
    EXPECT_EQ(count_of(on("xdotool search --onlyvisible --name '^Qor Console$'"), "\n"), 1u);
    // A line typed into the command line at the foot of the window, after
    // its "qor" shortcut: Return posts and runs it, and the field has the
    // shortcut again for the next line.
    // (The window settles first: its toolbar comes with the first refresh.)
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const std::string size = on("xdotool getwindowgeometry --shell " + console);
    on("xdotool windowraise " + console);
    on("xdotool windowfocus --sync " + console);
    run_line(console, "nosuchword");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    on("xdotool type --delay 20 'again'");
    key(console, "Return");
    ASSERT_TRUE(r.wait_for_output(">: qor again")) << size << r.both();
    // The terminal still has the rows.
    ASSERT_TRUE(r.wait_for_output("nosuchword", true)) << r.both();

    EXPECT_GT(red_pixels(console), 500) << "the error rows' mark";

    // Closed, and opened again from the patcher window with Ctrl-M: one
    // window, with every row.
    key(console, "ctrl+w");
    EXPECT_TRUE(eventually([&] { return on("xdotool search --onlyvisible --name '^Qor Console$'").empty(); }));
    const std::string road = window_named("^road");
    ASSERT_FALSE(road.empty());
    key(road, "ctrl+m");
    const std::string again = window_named("^Qor Console$");
    ASSERT_FALSE(again.empty()) << on("xdotool search --onlyvisible --name '.' getwindowname %@") << r.both();
    EXPECT_EQ(count_of(on("xdotool search --onlyvisible --name '^Qor Console$'"), "\n"), 1u);

    const std::string rows = copy_all_rows(again);
    EXPECT_NE(rows.find("nosuchthing: No such object"), std::string::npos) << rows;
    EXPECT_NE(rows.find("ready: bang\n"), std::string::npos) << rows;
    EXPECT_NE(rows.find(">: qor nosuchword\n"), std::string::npos) << rows << "\n" << r.both();
    EXPECT_NE(rows.find("qor: doesn't understand \"again\""), std::string::npos) << rows;

    // Quitting with the console open leaves it to open at the next start.
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
    const std::string prefs = read_file(r.home() + "/data/Hollowmere/Qor 9/Settings/qorpreferences.qorpref");
    EXPECT_NE(prefs.find("\"qoratstartup\": 1"), std::string::npos) << prefs;
}

// The text a confirmed prompt returns stays the prompt's own until the next
// one: the "testdialog" command posts it and leaves it alone, so a second
// confirmed prompt frees nothing twice.
TEST_F(ConsoleProgram, TestdialogLeavesThePromptsTextToThePrompt) {
    qor_run r = started("console-testdialog", patcher({box("lb", "loadbang"), box("ready", "print ready")},
                                                      {line("lb", "ready")}));
    ASSERT_TRUE(r.wait_for_output("ready: bang")) << r.both();
    const std::string console = window_named("^Qor Console$");
    ASSERT_FALSE(console.empty()) << r.both();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    for (const char *word : {"first", "second", "third"}) {
        SCOPED_TRACE(word);
        // The prompt of the round before has gone.
        EXPECT_TRUE(eventually([&] { return on("xdotool search --onlyvisible --name '^Name\\?$'").empty(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        on("xdotool windowraise " + console);
        on("xdotool windowfocus --sync " + console);
        // The whole line, whether or not the field still holds its shortcut.
        on("xdotool mousemove --window " + console + " 149 " + std::to_string(geometry(console, "HEIGHT") - 80));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        on("xdotool click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        key(console, "ctrl+a");
        key(console, "BackSpace");
        on(std::string("xdotool type --delay 20 'qor testdialog Name? ") + word + "'");
        key(console, "Return");
        const std::string prompt = window_named("^Name\\?$");
        ASSERT_FALSE(prompt.empty()) << on("xdotool search --onlyvisible --name '.' getwindowname %@") << r.both();
        key(prompt, "Return");
        ASSERT_TRUE(r.wait_for_output(std::string("and text is ") + word)) << r.both();
    }
    EXPECT_EQ(r.log().find("trying to free bad ptr"), std::string::npos) << r.log();
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

TEST_F(ConsoleProgram, ConsoleChosenWithOptionHeldComesBackToTheMainDisplay) {
    qor_run r = started("console-option",
                        patcher({box("lb", "loadbang"), box("ready", "print ready")}, {line("lb", "ready")}));
    ASSERT_TRUE(r.wait_for_output("ready: bang")) << r.both();
    const std::string console = window_named("^Qor Console$");
    ASSERT_FALSE(console.empty()) << r.both();
    const std::string road = window_named("^road");
    ASSERT_FALSE(road.empty()) << r.both();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Moved so that most of it hangs past the right edge of the display
    // (1024 wide): its title bar can still be reached, so showing it keeps it
    // there; Option brings the whole window back.
    on("xdotool windowmove " + console + " 900 150");
    ASSERT_TRUE(eventually([&] { return geometry(console, "X") >= 880; }, 30))
        << on("xdotool getwindowgeometry " + console);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const std::string plain = choose_from_bar(road, window_title_x, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_GE(geometry(console, "X"), 880) << "chosen at " << plain << " without Option";
    EXPECT_EQ(count_of(on("xdotool search --onlyvisible --name '^Qor Console$'"), "\n"), 1u);

    const std::string held = choose_from_bar(road, window_title_x, 0, "alt");
    EXPECT_TRUE(eventually([&] { return geometry(console, "X") < 880; }, 30))
        << "chosen at " << held << " with Option: " << on("xdotool getwindowgeometry " + console) << r.both();
    // Its top left corner 100 pixels into the display, its size kept.
    EXPECT_EQ(geometry(console, "X"), 100);
    EXPECT_EQ(geometry(console, "Y"), 100);
    EXPECT_EQ(count_of(on("xdotool search --onlyvisible --name '^Qor Console$'"), "\n"), 1u);

    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

// A line from an outlet to an inlet, each counted from 0.
std::string line_at(const char *from, int outlet, const char *to, int inlet) {
    return std::string(R"({"patchline": {"source": [")") + from + R"(", )" + std::to_string(outlet) +
           R"(], "destination": [")" + to + R"(", )" + std::to_string(inlet) + "]}}";
}

TEST_F(ConsoleProgram, FollowingTheNewestMessageScrollsToTheEnd) {
    // 150 rows counted out at load, then an error, the last row.
    qor_run r = started(
        "console-now",
        patcher({box("lb", "loadbang"), box("zero", "int 0"), box("add", "+ 1"), box("trig", "t i i"),
                 box("row", "print row"), box("cond", "if $i1 < 150 then $i1 else out2 oops"), box("bad", "int")},
                {line("lb", "zero"), line("zero", "add"), line("add", "trig"), line_at("trig", 1, "row", 0),
                 line("trig", "cond"), line("cond", "add"), line_at("cond", 1, "bad", 0)}));
    ASSERT_TRUE(r.wait_for_output("oops", true)) << r.both();
    const std::string console = window_named("^Qor Console$");
    ASSERT_FALSE(console.empty()) << r.both();
    // The console clear of the patcher window, its list following the
    // newest row (as it does when it opens): the error shows.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    on("xdotool windowmove " + console + " 400 100");
    on("xdotool windowraise " + console);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(eventually([&] { return red_pixels(console) > 500; }, 30)) << "the error, last, in sight";

    // "Follow the Newest Message", the bottom toolbar's fourth button,
    // clicked off; the list wheeled to its top hides the error.
    const int height = geometry(console, "HEIGHT");
    const std::string follow = " 88 " + std::to_string(height - 17);
    const auto click_follow = [&] {
        on("xdotool windowfocus --sync " + console);
        on("xdotool mousemove --window " + console + follow);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        on("xdotool click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Away from the button (its tooltip), over the rows.
        on("xdotool mousemove --window " + console + " 200 200");
    };
    click_follow();
    on("xdotool click --repeat 120 --delay 5 4");
    EXPECT_TRUE(eventually([&] { return red_pixels(console) == 0; }, 30)) << "wheeled up to the first rows";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(red_pixels(console), 0) << "not following, the list stays where it was wheeled";
    // A line run from the command line posts itself and an error: the list
    // stays where it is.
    run_line(console, "nosuchword");
    ASSERT_TRUE(r.wait_for_output("nosuchword", true)) << r.both();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(red_pixels(console), 0) << "not following, new rows leave the list where it was";
    capture_screen(display_.name()).write_ppm(artefact_folder("console_window") + "/not_following.ppm");

    // Clicked on again: the list goes to its end, the error in sight.
    click_follow();
    EXPECT_TRUE(eventually([&] { return red_pixels(console) > 500; }, 30)) << "following, at the last row";
    capture_screen(display_.name()).write_ppm(artefact_folder("console_window") + "/following.ppm");

    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

}  // namespace
