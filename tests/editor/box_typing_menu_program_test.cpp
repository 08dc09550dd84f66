// The Edit menu chosen with the mouse while a new object box is being typed
// into, in the window of "qor --edit", with xdotool on an Xvfb of the
// test's own under a window manager (openbox), as a user does it: Select
// All, Copy, Cut, Paste, Clear, Undo and Redo act on the text being typed,
// the edit goes on afterwards, and the patcher keeps its boxes. The press on
// the menu's item had taken the keyboard focus from the window, which ended
// the edit before the command ran: the command then went to the patcher
// (every box selected, the new box built and its creation undone...). The
// edit still ends when another window takes the focus. The screens are kept
// as pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "managed_program_windows.h"
#include "program_menus.h"
#include "test_support.h"

namespace {

using namespace qor::test;

class BoxTypingMenus : public ManagedProgramWindows {
protected:
    // The Edit menu's items, each at the middle of its row below the
    // menu's top (rows of 26 pixels, separators of 10).
    enum item { Undo = 12, Redo = 38, Cut = 74, Copy = 100, Paste = 126, Clear = 152, SelectAll = 214 };
    // The Edit menu's title in the window's bar.
    static constexpr int edit_x = 120, bar_y = 12;

    // The program editing a patch of two boxes, unlocked, in a window at
    // (60, 80); its window once the patch has loaded.
    std::string open_road(qor_run &r) const {
        std::string patch = patcher({box("lb", "loadbang"), box("print", "print ready")}, {line("lb", "print")});
        patch.insert(patch.find('{', 1) + 1, R"("locked": 0, "rect": [60.0, 80.0, 400.0, 300.0], )");
        r.write("road.qorpat", patch);
        r.start();
        if (!r.wait_for_output("ready: bang")) return {};
        const std::string window = window_named("^road");
        if (!window.empty() && !eventually([&] { return title(window).find("unlocked") != std::string::npos; }, 50))
            return {};
        if (!window.empty() && !settled(window)) return {};
        return window;
    }
    std::string keep_screen(const std::string &name) const {
        const std::string file = artefact_folder("box_typing_menus") + "/" + name + ".png";
        on("import -window root " + file);
        return file;
    }
    // A double click on the empty canvas and the text typed into the new box.
    void new_box_typing(const std::string &window, const std::string &text) const {
        on("xdotool windowfocus --sync " + window);
        on("xdotool mousemove --window " + window + " 250 200 click --repeat 2 --delay 80 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        type(text);
    }
    void type(const std::string &text) const {
        on("xdotool type --delay 60 '" + text + "'");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    // Keys pressed where the keyboard focus is (the in-box editor's window).
    void press(const std::string &keys) const {
        on("xdotool key --clearmodifiers " + keys);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Edit > the item, with the mouse; false when the menu did not open or
    // did not close. The completion list under the box is a pop-up window
    // too: the menu is the one the click brought.
    bool choose(const std::string &window, item at) const {
        const auto same = [](const screen_box &a, const screen_box &b) {
            return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
        };
        const auto showing = [&](const screen_box &b) {
            for (const screen_box &shown : shown_menus(display_.name()))
                if (same(shown, b)) return true;
            return false;
        };
        const std::vector<screen_box> before = shown_menus(display_.name());
        on("xdotool mousemove --window " + window + " " + std::to_string(edit_x) + " " + std::to_string(bar_y) +
           " click 1");
        screen_box menu;
        const bool opened = eventually(
            [&] {
                for (const screen_box &shown : shown_menus(display_.name())) {
                    bool old = false;
                    for (const screen_box &b : before) old = old || same(shown, b);
                    if (old) continue;
                    menu = shown;
                    return true;
                }
                return false;
            },
            30);
        if (!opened) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        on("xdotool mousemove " + std::to_string(menu.x + 40) + " " + std::to_string(menu.y + static_cast<int>(at)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        on("xdotool click 1");
        const bool closed = eventually([&] { return !showing(menu); }, 30);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return closed;
    }
    // The new box built with Return and the patch saved; the saved text.
    std::string built_and_saved(const std::string &window, const qor_run &r) const {
        press("Return");
        key(window, "ctrl+s");
        const std::string file = r.folder() + "/road.qorpat";
        eventually([&] { return title(window).rfind("*", 0) != 0; }, 50);
        return read_file(file);
    }
};

// Each command chosen from the menu while "typed" is in the box: the keys
// pressed before it, what is typed and pressed after it, and the text the
// box is built with. Without the fix the edit ended first and the command
// went to the patcher, which lost the new box or built it with the text
// typed so far.
struct menu_case {
    const char *name;
    const char *typed;
    const char *keys_before;  // xdotool key names, or empty
    int item;
    const char *typed_after;
    const char *keys_after;
    const char *built;
};

TEST_F(BoxTypingMenus, EditMenuCommandsChosenWithTheMouseActOnTheTextBeingTyped) {
    using M = BoxTypingMenus;
    const menu_case cases[] = {
        // All the text is selected: what is typed next replaces it.
        {"select_all", "abc", "", M::SelectAll, "print sel", "", "print sel"},
        // The selection is copied: pasted at the end it comes twice.
        {"copy", "print one", "ctrl+a", M::Copy, "", "End space ctrl+v", "print one print one"},
        // Cut leaves the box empty, and the text cut is pasted back.
        {"cut", "print two", "ctrl+a", M::Cut, "print ", "ctrl+v", "print print two"},
        // The text copied with the keys is pasted at the caret.
        {"paste", "print three", "ctrl+a ctrl+c End space", M::Paste, "", "", "print three print three"},
        // The selected word goes; the edit goes on.
        {"clear", "print five", "shift+ctrl+Left", M::Clear, "six", "", "print six"},
    };
    for (const menu_case &c : cases) {
        SCOPED_TRACE(c.name);
        qor_run r = on_display(std::string("box-menu-") + c.name, {"--edit", "road.qorpat"});
        const std::string window = open_road(r);
        ASSERT_FALSE(window.empty()) << r.both();
        new_box_typing(window, c.typed);
        if (*c.keys_before) press(c.keys_before);
        ASSERT_TRUE(choose(window, static_cast<item>(c.item))) << r.both();
        keep_screen(std::string(c.name) + "_chosen");
        if (*c.typed_after) type(c.typed_after);
        if (*c.keys_after) press(c.keys_after);
        keep_screen(std::string(c.name) + "_typed_after");
        const std::string saved = built_and_saved(window, r);
        EXPECT_NE(saved.find(std::string(R"("text": ")") + c.built + "\""), std::string::npos) << saved;
        // The two boxes of the patch and the new one; no box copied in, cut
        // or cleared away.
        EXPECT_EQ(count_of(saved, "\"box\":"), 3u) << saved;
        EXPECT_NE(saved.find(R"("text": "print ready")"), std::string::npos) << saved;
        r.signal(SIGTERM);
        EXPECT_EQ(r.finish(20000), 0) << r.both();
    }
}

// Undo and Redo while typing take back and bring back what was typed, not
// the patcher's last edit (which, once the box was built, was the box), and
// the edit goes on. The text is typed in two strokes apart, each its own
// step of the text's undo history. The box is built with the text as the
// command left it (it had kept the text from before the command).
TEST_F(BoxTypingMenus, UndoAndRedoChosenWithTheMouseActOnTheTextBeingTyped) {
    const struct {
        const char *name;
        bool redo;
        const char *typed_after;
        const char *built;
    } cases[] = {{"undo", false, "", "print"}, {"redo", true, " five", "print four five"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qor_run r = on_display(std::string("box-menu-") + c.name, {"--edit", "road.qorpat"});
        const std::string window = open_road(r);
        ASSERT_FALSE(window.empty()) << r.both();
        new_box_typing(window, "print");
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        type(" four");
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        ASSERT_TRUE(choose(window, Undo)) << r.both();
        if (c.redo) {
            ASSERT_TRUE(choose(window, Redo)) << r.both();
        }
        keep_screen(std::string(c.name) + "_chosen");
        if (*c.typed_after) type(c.typed_after);
        const std::string saved = built_and_saved(window, r);
        EXPECT_NE(saved.find(std::string(R"("text": ")") + c.built + "\""), std::string::npos) << saved;
        EXPECT_EQ(count_of(saved, "\"box\":"), 3u) << saved;
        r.signal(SIGTERM);
        EXPECT_EQ(r.finish(20000), 0) << r.both();
    }
}

// Another program's window taking the focus still ends the edit: the box is
// built with the text typed so far, and what is typed once the window is
// back goes to the canvas, not into the box.
TEST_F(BoxTypingMenus, TheEditEndsWhenAnotherWindowTakesTheFocus) {
    qor_run r = on_display("box-menu-other-window", {"--edit", "road.qorpat"});
    const std::string window = open_road(r);
    ASSERT_FALSE(window.empty()) << r.both();
    new_box_typing(window, "print seven");
    const Window other = map_another_program(display, 600, 420, 240, 160, 0xffffff);
    ASSERT_FALSE(window_named("^another program$").empty());
    EXPECT_TRUE(activate(std::to_string(other)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keep_screen("other_window_focused");
    activate(window);
    type("x");
    key(window, "ctrl+s");
    const std::string file = r.folder() + "/road.qorpat";
    EXPECT_TRUE(eventually([&] { return read_file(file).find(R"("text": "print seven")") != std::string::npos; }))
        << read_file(file);
    EXPECT_EQ(count_of(read_file(file), "\"box\":"), 3u) << read_file(file);
    XDestroyWindow(display, other);
    XFlush(display);
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(20000), 0) << r.both();
}

}  // namespace
