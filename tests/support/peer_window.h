// A plain window of a test's own on its display, and the pointer and keys
// given to its peer as the X event loop gives them (xdotool where the
// pointer itself must move or the server's keyboard focus is needed).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>

#include "gui_session.h"
#include "test_support.h"
#include "toolkit_display.h"

namespace qor::test {

inline juce::ModifierKeys left_button() { return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier); }

class peer_window : public juce::Component {
public:
    explicit peer_window(juce::Rectangle<int> bounds) {
        setOpaque(true);
        setBounds(bounds);
        addToDesktop(0);
        setVisible(true);
        gui_session::dispatch_until([this] { return isShowing() && getPeer() != nullptr; });
    }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }

    // The pointer at a point of a component inside the window.
    void pointer(juce::Component &c, juce::Point<int> at, juce::ModifierKeys mods) {
        const juce::Point<float> p = getLocalPoint(&c, at).toFloat();
        getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis(), {}, 0);
    }
    void press(juce::Component &c, juce::Point<int> at) {
        pointer(c, at, {});
        pointer(c, at, left_button());
    }
    void release(juce::Component &c, juce::Point<int> at) { pointer(c, at, {}); }
    void click(juce::Component &c, juce::Point<int> at) {
        press(c, at);
        release(c, at);
        // Away, so that the next click at the same place is no double click
        // (the component may be gone with its answer).
        pointer(*this, {-1000, -1000}, {});
    }
    void click(juce::Component &c) { click(c, c.getLocalBounds().getCentre()); }
    void key(const juce::KeyPress &k) { getPeer()->handleKeyPress(k); }
    void type(const juce::String &text) {
        for (juce::juce_wchar ch : text) key(juce::KeyPress(static_cast<int>(ch), {}, ch));
    }
    // The X server's keyboard focus on the window, which a component's
    // grabbing the focus needs.
    bool focus() {
        const auto id = reinterpret_cast<std::uintptr_t>(getPeer()->getNativeHandle());
        run(xdotool("windowfocus --sync " + std::to_string(id)));
        return gui_session::dispatch_until([this] { return getPeer()->isFocused(); });
    }
    // The pointer itself (xdotool) at a point of a component, then the
    // action ("click 1", "mousedown 1", "mouseup 1").
    static void x_pointer(juce::Component &c, juce::Point<int> at, const std::string &action) {
        const juce::Point<int> screen = c.localPointToGlobal(at);
        // Without --sync, which waits for a motion that a pointer already
        // there never makes; the server takes the requests in order.
        run(xdotool("mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) + " " + action));
    }
    juce::Image picture(juce::Component &c) { return createComponentSnapshot(getLocalArea(&c, c.getLocalBounds())); }
};

}  // namespace qor::test
