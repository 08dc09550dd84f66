// The program's windows under a window manager (openbox) on the test's own
// Xvfb, with an X connection of the test's own for reading the screen; the
// tests skip when openbox is missing or never takes the screen.
#pragma once

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <memory>
#include <thread>

#include "program_window.h"
#include "window_manager.h"

namespace qor::test {

class ManagedProgramWindows : public ProgramWindows {
protected:
    void SetUp() override {
        ProgramWindows::SetUp();
        if (IsSkipped()) return;
        if (command_output("command -v openbox").empty()) GTEST_SKIP() << "no openbox";
        ::setenv("DISPLAY", display_.name().c_str(), 1);
        wm_ = std::make_unique<window_manager>();
        display = XOpenDisplay(display_.name().c_str());
        ASSERT_NE(display, nullptr);
        if (!eventually([&] { return wm_->running(display); }, 100)) GTEST_SKIP() << "openbox did not start";
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
        display = nullptr;
        wm_.reset();
    }

    // The chain example opened with these switches (and a copy under
    // another name when asked); its window once shown.
    std::string open_example(qor_run &r, const char *copy = nullptr) {
        std::ifstream in(std::string(QOR_TEST_SOURCE_DIR) + "/../examples/chain.qorpat");
        std::stringstream text;
        text << in.rdbuf();
        r.write("chain.qorpat", text.str());
        // A second window of the same patcher, further right and down.
        if (copy) {
            std::string moved = text.str();
            const std::string rect = "[100.0, 100.0, 560.0, 400.0]";
            if (moved.find(rect) != std::string::npos) moved.replace(moved.find(rect), rect.size(), "[640.0, 320.0, 560.0, 400.0]");
            r.write(copy, moved);
        }
        r.start();
        EXPECT_TRUE(r.wait_for_output("greeting:")) << r.both();
        const std::string window = window_named("^chain");
        EXPECT_FALSE(window.empty()) << r.both();
        EXPECT_TRUE(window.empty() || settled(window));
        return window;
    }

    // Whether the window stays where it is on the screen for a while: the
    // window manager frames and places a new window some time after it shows
    // (late on a loaded machine), and a window that moves between the two
    // presses of a double click has the second one land elsewhere on it.
    bool settled(const std::string &window) const {
        for (int i = 0; i < 20; ++i) {
            const int x = geometry(window, "X"), y = geometry(window, "Y");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (geometry(window, "X") == x && geometry(window, "Y") == y) return true;
        }
        return false;
    }

    Display *display = nullptr;
    std::unique_ptr<window_manager> wm_;
};

}  // namespace qor::test
