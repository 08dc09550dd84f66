// Typing a new object box in the window of "qor --edit" as a new user does,
// with xdotool on an Xvfb of the test's own: "pri" opens the list of names
// under the box with "print" filled in and selected, Down and Up move
// through the list filling each name in, Tab accepts it, Return builds the
// box, Undo takes it away and Redo brings it back (each saved); the box
// history written when the program ends holds the name, and in a second
// run "p" alone fills in "print", the name the history put on top. The
// screens are kept as pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <string>
#include <thread>

#include "program_window.h"
#include "test_support.h"

namespace {

using namespace qor::test;

class BoxTypingProgram : public ProgramWindows {
protected:
    static std::string road() {
        std::string patch = patcher({box("lb", "loadbang"), box("print", "print ready")}, {line("lb", "print")});
        patch.insert(patch.find('{', 1) + 1, R"("locked": 0, "rect": [60.0, 80.0, 400.0, 300.0], )");
        return patch;
    }
    std::string open_road(qor_run &r) const {
        r.start();
        if (!r.wait_for_output("ready: bang")) return {};
        return window_named("^road");
    }
    // The screen kept as a picture; its file.
    std::string keep_screen(const std::string &name) const {
        const std::string file = artefact_folder("box_typing") + "/" + name + ".png";
        on("import -window root " + file);
        return file;
    }
    // How many pixels of the picture have exactly the colour.
    long pixels_of(const std::string &file, const std::string &colour) const {
        const std::string n = command_output("convert " + file + " -alpha off -fill black +opaque '" + colour +
                                             "' -fill white -opaque '" + colour + "' -format '%[fx:mean*w*h]' info:");
        return std::atol(n.c_str());
    }
    // A double click on the empty canvas and the keys typed into the new box.
    void new_box_typing(const std::string &window, int x, int y, const std::string &text) const {
        on("xdotool windowfocus --sync " + window);
        on("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
           " click --repeat 2 --delay 80 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        on("xdotool type --delay 60 '" + text + "'");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    static std::string history_of(const qor_run &r) {
        return read_file(r.home() + "/data/Hollowmere/Qor 9/Settings/userhistory.qorpref");
    }
};

TEST_F(BoxTypingProgram, ATypedNameIsCompletedBuiltSavedAndKeptInTheHistoryAcrossARestart) {
    qor_run first = on_display("box-typing-first", {"--edit", "road.qorpat"});
    first.write("road.qorpat", road());
    const std::string file = first.folder() + "/road.qorpat";
    const std::string window = open_road(first);
    ASSERT_FALSE(window.empty()) << first.both();

    new_box_typing(window, 250, 200, "pri");
    // "print" is filled in and its row selected, painted in the theme's
    // colour for selected rows ("inspector_selectedrow": 0.549, 0.706, 0.902),
    // once the list has painted (late on a busy machine).
    std::string shown;
    EXPECT_TRUE(eventually(
        [&] {
            shown = keep_screen("pri_list_open");
            return pixels_of(shown, "rgb(140,179,230)") > 250 * 16;
        },
        30))
        << shown;
    // Down fills the next name in, Up the first again; Tab accepts it.
    key(window, "Down");
    key(window, "Up");
    key(window, "Tab");
    key(window, "Return");
    ASSERT_TRUE(eventually([&] { return title(window).rfind("*", 0) == 0; })) << title(window) << "\n" << first.both();
    // Saved with the box; Undo takes it away, Redo brings it back, each saved.
    const auto saved_has_print = [&] { return read_file(file).find(R"("text": "print")") != std::string::npos; };
    key(window, "ctrl+s");
    ASSERT_TRUE(eventually(saved_has_print)) << read_file(file);
    // The box typed into a new box goes with one undo: the two boxes the
    // file had are left, not an empty box where it was.
    const auto boxes_saved = [&] {
        const std::string text = read_file(file);
        long n = 0;
        for (std::size_t at = text.find("\"box\":"); at != std::string::npos; at = text.find("\"box\":", at + 1)) ++n;
        return n;
    };
    key(window, "ctrl+z");
    key(window, "ctrl+s");
    EXPECT_TRUE(eventually([&] {
        return read_file(file).find("loadbang") != std::string::npos && !saved_has_print() && boxes_saved() == 2;
    })) << read_file(file);
    key(window, "shift+ctrl+z");
    key(window, "ctrl+s");
    EXPECT_TRUE(eventually(saved_has_print)) << read_file(file);
    ASSERT_TRUE(eventually([&] { return title(window).rfind("*", 0) != 0; })) << title(window);
    keep_screen("print_built");
    first.signal(SIGTERM);
    ASSERT_EQ(first.finish(20000), 0) << first.both();
    EXPECT_NE(history_of(first).find(R"("text": "print")"), std::string::npos) << history_of(first);

    // The second run reads the history as it starts and writes it as it ends.
    qor_run second = on_display("box-typing-second", {"--edit", file});
    second.set_env("HOME", first.home());
    second.set_env("XDG_DATA_HOME", first.home() + "/data");
    const std::string again = open_road(second);
    ASSERT_FALSE(again.empty()) << second.both();
    // The title tells the lock once the window has settled; only a window
    // that stays locked is unlocked by its key (pressing it while the title
    // still catches up would lock an unlocked one).
    if (!eventually([&] { return title(again).find("unlocked") != std::string::npos; }, 50)) {
        key(again, "ctrl+e");
        EXPECT_TRUE(eventually([&] { return title(again).find("unlocked") != std::string::npos; })) << title(again);
    }
    new_box_typing(again, 250, 250, "pr");
    keep_screen("pr_after_restart");
    // The history read at the start puts "print" on top: "pr" fills it in
    // (the names beginning with it list "preset" first).
    key(again, "Tab");
    key(again, "Return");
    ASSERT_TRUE(eventually([&] { return title(again).rfind("*", 0) == 0; })) << title(again);
    key(again, "ctrl+s");
    ASSERT_TRUE(eventually([&] { return title(again).rfind("*", 0) != 0; })) << title(again);
    EXPECT_EQ(count_of(read_file(file), R"("text": "print")"), 2u) << read_file(file);
    second.signal(SIGTERM);
    ASSERT_EQ(second.finish(20000), 0) << second.both();
    EXPECT_NE(history_of(first).find(R"("text": "print")"), std::string::npos) << history_of(first);
}

// A French keyboard types "é" with a key of its own: the key's text must
// reach the box whatever the locale the environment gives the program (the
// program chooses UTF-8 for itself; the toolkit read the key in the
// environment's, and in the C locale dropped every character beyond ASCII).
TEST_F(BoxTypingProgram, ALetterOfTheKeyboardsLayoutBeyondAsciiIsTyped) {
    on("setxkbmap fr");
    qor_run r = on_display("box-typing-accent", {"--edit", "road.qorpat"});
    r.write("road.qorpat", road());
    const std::string file = r.folder() + "/road.qorpat";
    const std::string window = open_road(r);
    ASSERT_FALSE(window.empty()) << r.both();
    new_box_typing(window, 250, 200, "print caf");
    key(window, "eacute");
    key(window, "Return");
    key(window, "ctrl+s");
    const bool typed =
        eventually([&] { return read_file(file).find("\"text\": \"print caf\u00e9\"") != std::string::npos; });
    on("setxkbmap us");
    EXPECT_TRUE(typed) << read_file(file);
    r.signal(SIGTERM);
    ASSERT_EQ(r.finish(20000), 0) << r.both();
}

// The text window's font is fixed-width and resolved when the window first
// paints. Opened after the Fonts panel has asked every installed family
// about itself, the toolkit's cache of faces had recycled its slots and
// answered the name with the face a slot had held for another family: the
// text was drawn proportionally, with the caret where fixed-width letters
// would have put it. Twenty "i"s typed must take twenty fixed-width cells.
TEST_F(BoxTypingProgram, TheTextWindowKeepsItsFixedWidthFaceAfterTheFontsPanelListedTheFonts) {
    const std::string then_text = R"({"patchline": {"source": ["t", 0], "destination": ["one", 0]}})";
    const std::string then_fonts = R"({"patchline": {"source": ["t", 1], "destination": ["two", 0]}})";
    qor_run r = on_display("text-after-fonts", {"--edit", "fonts.qorpat"});
    std::string patch =
        patcher({box("lb", "loadbang"), box("t", "t b b"), box("one", "int 1"), box("two", "int 1"),
                 box("text", "if $i1 then send qor newtext"), box("fonts", "if $i1 then send qor showfontpanel")},
                {line("lb", "t"), then_text, then_fonts, line("one", "text"), line("two", "fonts")});
    // The patcher's window out of the text window's way.
    patch.insert(patch.find('{', 1) + 1, R"("rect": [760.0, 500.0, 200.0, 150.0], )");
    r.write("fonts.qorpat", patch);
    r.start();
    const std::string window = window_named("^Untitled");
    ASSERT_FALSE(window.empty()) << r.both();
    ASSERT_FALSE(window_named("^Fonts").empty()) << r.both();
    on("xdotool mousemove --window " + window + " 200 120 click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    on("xdotool type --delay 20 'iiiiiiiiiiiiiiiiiiii'");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string shot = keep_screen("text_after_fonts");
    // The first line of text: right of the line numbers, under the menu bar.
    const int x = geometry(window, "X"), y = geometry(window, "Y");
    const std::string crop = std::to_string(360) + "x" + std::to_string(16) + "+" + std::to_string(x + 36) + "+" +
                             std::to_string(y + 26);
    const int inked = std::atoi(command_output("convert " + shot + " -crop " + crop +
                                               " +repage -threshold 60% -negate -trim -format '%w' info:")
                                    .c_str());
    EXPECT_GT(inked, 110) << "20 letters in " << inked << " pixels: not a fixed-width face";
    // The typed text is unsaved: the first signal asks whether to save it,
    // the second ends the program.
    r.signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    r.signal(SIGTERM);
    r.finish(20000);
}

}  // namespace
