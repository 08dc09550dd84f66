// The qor program's windows on an Xvfb of the test's own, driven with
// xdotool as a user would: keys to a window, its title, a window found by
// its name. The fixture skips its tests when Xvfb or xdotool is missing.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "display_session.h"
#include "program_run.h"
#include "virtual_display.h"

namespace qor::test {

// How often the text holds the part.
inline size_t count_of(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Asks every 100 ms until done() holds, at most `tries` times; done().
inline bool eventually(const std::function<bool()> &done, int tries = 150) {
    for (int i = 0; i < tries; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

class ProgramWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (display_.name().empty()) GTEST_SKIP() << "no Xvfb";
        if (command_output("command -v xdotool").empty()) GTEST_SKIP() << "no xdotool";
    }
    // The output of an X tool's command line on the display.
    std::string on(const std::string &command) const {
        return command_output("DISPLAY=" + display_.name() + " " + command + " 2>/dev/null");
    }
    void key(const std::string &window, const std::string &keys) const {
        on("xdotool windowfocus --sync " + window);
        on("xdotool key --clearmodifiers " + keys);
    }
    // The window made the active one; whether the window manager says it is.
    bool activate(const std::string &window) const {
        on("xdotool windowactivate --sync " + window);
        return eventually([&] { return on("xdotool getactivewindow").find(window) == 0; }, 30);
    }
    std::string title(const std::string &window) const {
        std::string name = on("xdotool getwindowname " + window);
        if (!name.empty() && name.back() == '\n') name.pop_back();
        return name;
    }
    // The first visible window whose name matches the pattern, once there is
    // one (empty when none comes).
    std::string window_named(const std::string &pattern) const {
        std::string window;
        eventually([&] {
            window = on("xdotool search --onlyvisible --name '" + pattern + "'");
            return !window.empty();
        });
        return window.substr(0, window.find('\n'));
    }
    // One number of the window's geometry ("X", "Y", "WIDTH", "HEIGHT"), 0
    // when xdotool gives none.
    int geometry(const std::string &window, const char *name) const {
        const std::string shell = on("xdotool getwindowgeometry --shell " + window);
        const size_t at = shell.find(std::string(name) + "=");
        return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + std::strlen(name) + 1);
    }
    // A run of the program on the display.
    qor_run on_display(const std::string &name, const std::vector<std::string> &args) const {
        qor_run r(name, args);
        r.set_env("DISPLAY", display_.name());
        return r;
    }
    virtual_display display_;
};

}  // namespace qor::test
