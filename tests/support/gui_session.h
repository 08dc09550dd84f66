// The toolkit on an Xvfb of the test program's own: the display, a client
// that interns the window-manager atoms the toolkit only looks up (a bare
// Xvfb has none, and drops them with its last client), the toolkit's GUI
// start, and a loop that dispatches its messages until a condition holds.
#pragma once

#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "virtual_display.h"

// Xlib's event-type macros would shadow the toolkit's names.
#undef KeyPress
#undef KeyRelease

namespace qor::test {

class gui_session {
public:
    explicit gui_session(const char *screen = "1024x768x24") : display_(screen) {
        if (display_.name().empty()) return;
        setenv("DISPLAY", display_.name().c_str(), 1);
        atoms_ = XOpenDisplay(display_.name().c_str());
        if (!atoms_) return;
        for (const char *a :
             {"KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE",
              "WM_TAKE_FOCUS", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS",
              "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
              "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_COMBO",
              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
              "_NET_WORKAREA", "_WIN_HINTS", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE"})
            XInternAtom(atoms_, a, False);
        XSync(atoms_, False);
        init_ = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    ~gui_session() {
        // Fades still running hold windows the toolkit would free after
        // closing the display.
        if (init_) juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        init_.reset();
        if (atoms_) XCloseDisplay(atoms_);
    }
    gui_session(const gui_session &) = delete;
    gui_session &operator=(const gui_session &) = delete;

    bool ready() const { return atoms_ != nullptr; }
    const std::string &display_name() const { return display_.name(); }

    // Dispatches the toolkit's messages until done() holds or ms pass; done().
    static bool dispatch_until(const std::function<bool()> &done, int ms = 3000) {
        const auto start = std::chrono::steady_clock::now();
        while (!done() && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms))
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        return done();
    }
    // Dispatches for the time given.
    static void dispatch_for(int ms) {
        dispatch_until([] { return false; }, ms);
    }

private:
    virtual_display display_;
    Display *atoms_ = nullptr;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init_;
};

// The program's one session, made on first use and ended with the test
// program's environment (before the kernel's shut-down and static
// destruction, which the toolkit must not outlive).
inline gui_session &shared_gui_session(const char *screen = "1024x768x24") {
    static gui_session *session = nullptr;
    if (!session) {
        session = new gui_session(screen);
        struct ender final : ::testing::Environment {
            explicit ender(gui_session **s) : s_(s) {}
            void TearDown() override {
                delete *s_;
                *s_ = nullptr;
            }
            gui_session **s_;
        };
        ::testing::AddGlobalTestEnvironment(new ender(&session));
    }
    return *session;
}

}  // namespace qor::test
