// A fixture for tests of the toolkit on an X display, for programs that carry
// their own copy of the toolkit: a client of the test's own that interns the
// window-manager atoms the toolkit only looks up, and keeps them for the life
// of the suite (a bare X server has none, and drops them with its last
// client); the toolkit's user interface; its message loop run until a
// condition holds.
#pragma once

#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "virtual_display.h"

namespace qor::test {

// One Xvfb for the whole program; the toolkit opens it once.
inline virtual_display &program_display() {
    static virtual_display d;
    return d;
}

inline int run(const std::string &command) { return std::system(command.c_str()); }

// An xdotool command line, its output discarded.
inline std::string xdotool(const std::string &args) { return "xdotool " + args + " >/dev/null 2>&1"; }

class toolkit_display_test : public ::testing::Test {
protected:
    // On the display named (null: $DISPLAY); nothing when it cannot be opened.
    static void start_toolkit(const char *display_name) {
        atoms_ = XOpenDisplay(display_name);
        if (!atoms_) return;
        for (const char *a :
             {"KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE",
              "WM_TAKE_FOCUS", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS",
              "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
              "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_COMBO",
              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA", "_WIN_HINTS", "CLIPBOARD", "TARGETS", "UTF8_STRING"})
            XInternAtom(atoms_, a, False);
        init_ = new juce::ScopedJuceInitialiser_GUI();
    }
    // The toolkit on the program's own Xvfb; false (and nothing started)
    // when there is none.
    static bool start_on_program_display() {
        if (program_display().name().empty()) return false;
        setenv("DISPLAY", program_display().name().c_str(), 1);
        start_toolkit(nullptr);
        return atoms_ != nullptr;
    }
    static void TearDownTestSuite() {
        delete init_;
        init_ = nullptr;
        if (atoms_) XCloseDisplay(atoms_);
        atoms_ = nullptr;
    }
    void SetUp() override {
        if (!atoms_) GTEST_SKIP() << "no Xvfb";
        mm_ = juce::MessageManager::getInstance();
    }
    // Runs the message loop until done() holds (true) or ms have passed.
    bool dispatch_until(const std::function<bool()> &done, int ms = 3000) {
        const auto start = std::chrono::steady_clock::now();
        while (!done()) {
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms)) return false;
            mm_->runDispatchLoopUntil(10);
        }
        return true;
    }
    // A left click at a point of a component, fed to its window's peer as
    // the X server's press and release would be.
    static void press_and_release(juce::Component &c, juce::Point<float> at) {
        auto *peer = c.getPeer();
        ASSERT_NE(peer, nullptr);
        const auto pos = peer->getComponent().getLocalPoint(&c, at);
        const auto t = juce::Time::currentTimeMillis();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, pos,
                               juce::ModifierKeys().withFlags(juce::ModifierKeys::leftButtonModifier),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, pos, juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               t + 20);
    }
    static std::string window_id(juce::Component &c) {
        return std::to_string(reinterpret_cast<unsigned long>(c.getPeer()->getNativeHandle()));
    }

    juce::MessageManager *mm_ = nullptr;
    static inline Display *atoms_ = nullptr;
    static inline juce::ScopedJuceInitialiser_GUI *init_ = nullptr;
};

}  // namespace qor::test
