// The watchpoints window of "qor --edit", driven with xdotool on an Xvfb of
// the test's own as a user would: the patch's "showwatchpoints" to the
// receiver opens it with one row for each of the patch's two watched cords,
// their number discs in the colours of their actions (a screenshot is kept
// for people to look at); the column widths it was left with last time
// come back; Ctrl-W hides it and writes its column widths to
// "tapwindow.qorpref", and Window > Watchpoints, chosen from the patcher
// window's menu bar with the mouse, shows it again.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>

#include "program_menus.h"
#include "test_support.h"

namespace {

using namespace qor::test;

std::string watched_line(const char *from, const char *to, int id, int flags) {
    return std::string(R"({"patchline": {"source": [")") + from + R"(", 0], "destination": [")" + to +
           R"(", 0], "watchpoint_id": )" + std::to_string(id) + R"(, "watchpoint_flags": )" + std::to_string(flags) +
           "}}";
}

class WatchpointsWindowProgram : public ProgramMenus {
protected:
    int geometry_value(const std::string &g, const char *name) const {
        const size_t at = g.find(std::string(name) + "=");
        return at == std::string::npos ? 0 : std::atoi(g.c_str() + at + std::strlen(name) + 1);
    }
    // The window's pixels as they are on the screen, written as a PPM file;
    // the number of pixels within 12 of each of the two colours.
    std::pair<int, int> shoot(const std::string &window, const std::string &file, const int a[3],
                              const int b[3]) const {
        const std::string g = on("xdotool getwindowgeometry --shell " + window);
        Display *d = XOpenDisplay(display_.name().c_str());
        if (!d) return {-1, -1};
        XWindowAttributes root;
        XGetWindowAttributes(d, DefaultRootWindow(d), &root);
        const int x0 = std::max(0, geometry_value(g, "X")), y0 = std::max(0, geometry_value(g, "Y"));
        const int x1 = std::min(root.width, geometry_value(g, "X") + geometry_value(g, "WIDTH"));
        const int y1 = std::min(root.height, geometry_value(g, "Y") + geometry_value(g, "HEIGHT"));
        std::pair<int, int> counts{0, 0};
        if (x1 > x0 && y1 > y0) {
            XImage *img = XGetImage(d, DefaultRootWindow(d), x0, y0, static_cast<unsigned>(x1 - x0),
                                    static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
            std::ofstream out(file, std::ios::binary);
            out << "P6\n" << (x1 - x0) << " " << (y1 - y0) << "\n255\n";
            const auto near = [](const int c[3], int r, int gr, int bl) {
                return std::abs(c[0] - r) <= 12 && std::abs(c[1] - gr) <= 12 && std::abs(c[2] - bl) <= 12;
            };
            for (int y = 0; img && y < y1 - y0; ++y)
                for (int x = 0; x < x1 - x0; ++x) {
                    const unsigned long p = XGetPixel(img, x, y);
                    const int r = static_cast<int>((p >> 16) & 255), gr = static_cast<int>((p >> 8) & 255),
                              bl = static_cast<int>(p & 255);
                    out.put(static_cast<char>(r)).put(static_cast<char>(gr)).put(static_cast<char>(bl));
                    counts.first += near(a, r, gr, bl);
                    counts.second += near(b, r, gr, bl);
                }
            if (img) XDestroyImage(img);
        }
        XCloseDisplay(d);
        return counts;
    }
    bool shown(const char *pattern) const {
        return !on(std::string("xdotool search --onlyvisible --name '") + pattern + "'").empty();
    }
};

TEST_F(WatchpointsWindowProgram, TheWindowMenuOpensTheWindowWithARowForEachWatchedCord) {
    std::string patch = patcher({box("lb", "loadbang"), box("five", "int 5"), box("add", "+ 3"),
                                 box("print", "print out"), box("one", "int 1"),
                                 box("show", "if $i1 then send qor showwatchpoints")},
                                {line("lb", "five"), line("lb", "one"), line("one", "show"),
                                 watched_line("five", "add", 1, 1),
                                 watched_line("add", "print", 2, 5)});
    patch.insert(patch.find('{', 1) + 1, R"("rect": [40.0, 60.0, 520.0, 300.0], )");
    qor_run r = on_display("watchpoints-window", {"--edit", "road.qorpat"});
    r.write("road.qorpat", patch);
    // The widths the window was left with last time: the Value column wider
    // than it comes (and a column the window does not have, which it does not
    // write back).
    const std::string settings = r.home() + "/data/Hollowmere/Qor 9/Settings";
    std::filesystem::create_directories(settings);
    std::ofstream(settings + "/tapwindow.qorpref") << R"({"number": 22, "action": 50, "classname": 75, )"
                                                   << R"("patchername": 75, "value": 140, "count": 60, "history": 100, "gone": 99})";
    r.start();
    ASSERT_TRUE(r.wait_for_output("out: 8")) << r.both();
    const std::string road = window_named("^road");
    ASSERT_FALSE(road.empty()) << r.both();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // The console, open at start-up, is moved out of the way.
    const std::string console = on("xdotool search --onlyvisible --name '^Qor Console$'");
    for (int tries = 0; !console.empty() && tries < 5; ++tries) {
        key(console.substr(0, console.find('\n')), "ctrl+w");
        if (eventually([&] { return !shown("^Qor Console$"); }, 20)) break;
    }
    // Had Ctrl-W closed the patcher window in its place (the patcher window
    // raised while the console kept the focus), the watched cords would be
    // gone, and their rows with them.
    ASSERT_TRUE(shown("^road")) << "Ctrl-W closed the patcher window, not the console" << r.both();
    // The patch asked for the window at load time.
    const std::string window = window_named("^Watchpoints$");
    ASSERT_FALSE(window.empty()) << r.both();
    // The window opens over the patcher window, and may be stacked under it
    // as the two are mapped: moved clear of it, its pixels are its own
    // whatever the stacking.
    on("xdotool windowmove " + window + " 620 300");
    EXPECT_TRUE(eventually([&] {
        const std::string g = on("xdotool getwindowgeometry --shell " + window);
        return geometry_value(g, "X") >= 600;
    }, 30)) << on("xdotool getwindowgeometry --shell " + window);
    on("xdotool windowraise " + window);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    // Watch (1) is drawn orange, print (5) blue; each disc is 16 pixels wide.
    const int monitor[3] = {235, 161, 88}, post[3] = {95, 173, 210};
    const std::string folder = artefact_folder("watchpoints_window");
    int orange = 0, blue = 0;
    eventually([&] {
        std::tie(orange, blue) = shoot(window, folder + "/two_watchpoints.ppm", monitor, post);
        return orange > 60 && blue > 60;
    }, 50);

    EXPECT_GT(orange, 60) << "the watch disc";
    EXPECT_GT(blue, 60) << "the print disc";

    // Hidden: the widths the table shows are written, the number column's
    // fixed 22 among them and the Value column's 140 read back at the start.
    key(window, "ctrl+w");
    EXPECT_TRUE(eventually([&] { return !shown("^Watchpoints$"); }));
    const std::string file = settings + "/tapwindow.qorpref";
    std::string widths;
    eventually([&] {
        widths = read_file(file);
        return !widths.empty() && widths.find("\"gone\"") == std::string::npos;
    }, 30);
    EXPECT_EQ(widths.find("\"gone\""), std::string::npos) << "written on hiding\n" << widths;
    for (const char *column : {"number", "action", "classname", "patchername", "value", "count", "history"})
        EXPECT_NE(widths.find(std::string("\"") + column + "\""), std::string::npos) << column << "\n" << widths;
    const size_t number = widths.find("\"number\"");
    ASSERT_NE(number, std::string::npos);
    EXPECT_EQ(std::atoi(widths.c_str() + widths.find(':', number) + 1), 22) << widths;
    const size_t value = widths.find("\"value\"");
    ASSERT_NE(value, std::string::npos);
    EXPECT_EQ(std::atoi(widths.c_str() + widths.find(':', value) + 1), 140) << widths;

    // Window > Watchpoints: the menu's third item, under Console and Inspector.
    const std::string menu = choose_from_bar(road, window_title_x, 2);
    EXPECT_FALSE(window_named("^Watchpoints$").empty()) << "shown again from the menu at " << menu << r.both();

    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

}  // namespace
