// The console window of "qor --edit", driven with xdotool on an Xvfb of the
// test's own as a user would: it opens at start-up (a new user's preference)
// titled "Qor Console" with the patch's posts, errors on their red mark; a
// line typed into its command line is posted and run; Ctrl-W closes it, and
// Ctrl-M from the patcher window opens it once more, where clicking a row,
// Ctrl-A and Ctrl-C put every row's text with its post name on the clipboard;
// quitting with it open leaves it to open at the next start.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <string>
#include <thread>

#include "program_window.h"
#include "test_support.h"

namespace {

using namespace qor::test;

class ConsoleProgram : public ProgramWindows {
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
        const std::string g = on("xdotool getwindowgeometry --shell " + window);
        const auto value = [&](const char *name) {
            const size_t at = g.find(std::string(name) + "=");
            return at == std::string::npos ? 0 : std::atoi(g.c_str() + at + std::strlen(name) + 1);
        };
        Display *d = XOpenDisplay(display_.name().c_str());
        if (!d) return -1;
        XWindowAttributes root;
        XGetWindowAttributes(d, DefaultRootWindow(d), &root);
        const int x0 = std::max(0, value("X")), y0 = std::max(0, value("Y"));
        const int x1 = std::min(root.width, value("X") + value("WIDTH"));
        const int y1 = std::min(root.height, value("Y") + value("HEIGHT"));
        int count = 0;
        if (x1 > x0 && y1 > y0) {
            XImage *img = XGetImage(d, DefaultRootWindow(d), x0, y0, static_cast<unsigned>(x1 - x0),
                                    static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
            for (int y = 0; img && y < y1 - y0; ++y)
                for (int x = 0; x < x1 - x0; ++x) {
                    const unsigned long p = XGetPixel(img, x, y);
                    const int r = static_cast<int>((p >> 16) & 255), gr = static_cast<int>((p >> 8) & 255),
                              b = static_cast<int>(p & 255);
                    if (r > 200 && gr < 70 && b < 70) ++count;
                }
            if (img) XDestroyImage(img);
        }
        XCloseDisplay(d);
        return count;
    }
};

TEST_F(ConsoleProgram, TheConsoleShowsThePostsAndKeepsThemAcrossClosing) {
    // A small patcher window, clear of the console's place.
    std::string patch =
        patcher({box("lb", "loadbang"), box("ready", "print ready"), box("bad", "nosuchthing")}, {line("lb", "ready")});
    patch.insert(patch.find('{', 1) + 1, R"("rect": [20.0, 40.0, 300.0, 200.0], )");
    qor_run r = on_display("console-window", {"--edit", "road.qorpat"});
    r.write("road.qorpat", patch);
    r.start();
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
    const int height = std::atoi(size.c_str() + size.find("HEIGHT=") + 7);
    on("xdotool windowraise " + console);
    on("xdotool windowfocus --sync " + console);
    on("xdotool mousemove --window " + console + " 149 " + std::to_string(height - 80));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    on("xdotool click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    on("xdotool type --delay 20 'nosuchword'");
    key(console, "Return");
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

}  // namespace
