// A plain window on the test's display whose peer is given mouse and key
// events as the X event loop gives them, for tests of single components:
// pointer moves, presses, releases and clicks at a point of a component
// inside it, key presses and typing, the keyboard focus, the real pointer
// through xdotool, and pictures of a component kept as PNG files.
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>

#include "gui_session.h"
#include "test_support.h"
#include "toolkit_display.h"

namespace qor::test {

class event_window : public juce::Component {
public:
    using Type = juce::MouseInputSource::InputSourceType;
    static juce::ModifierKeys left() { return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier); }

    explicit event_window(juce::Rectangle<int> bounds) {
        setOpaque(true);
        setBounds(bounds);
        addToDesktop(0);
        setVisible(true);
        gui_session::dispatch_until([this] { return isShowing() && getPeer() != nullptr; });
    }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }

    // The pointer at a point of a component inside the window.
    void pointer(juce::Component &c, juce::Point<int> at, juce::ModifierKeys mods) {
        pointer_at(getLocalPoint(&c, at).toFloat(), mods);
    }
    // The pointer at a point of the window itself.
    void pointer_at(juce::Point<float> p, juce::ModifierKeys mods) {
        getPeer()->handleMouseEvent(Type::mouse, p, mods, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis(), {},
                                    0);
    }
    void press(juce::Component &c, juce::Point<int> at) {
        pointer(c, at, {});
        pointer(c, at, left());
    }
    void release(juce::Component &c, juce::Point<int> at) { pointer(c, at, {}); }
    // The place is taken before the press: the component may be gone with
    // its answer to it.
    void click(juce::Component &c, juce::Point<int> at) {
        const juce::Point<float> p = getLocalPoint(&c, at).toFloat();
        pointer_at(p, {});
        pointer_at(p, left());
        pointer_at(p, {});
        // Away, so that the next click at the same place is no double click.
        pointer_at({-1000, -1000}, {});
        juce::Thread::sleep(1);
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
    // ... and then on a component of the window.
    bool focus(juce::Component &c) {
        focus();
        c.grabKeyboardFocus();
        return gui_session::dispatch_until([&c] { return c.hasKeyboardFocus(true); });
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

// Keeps a picture in the build folder's artefacts/<folder>/<name>.
inline void keep_png(const juce::Image &image, const std::string &folder, const std::string &name) {
    juce::File file(juce::String(artefact_folder(folder)) + "/" + name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    ASSERT_TRUE(out.openedOk() && png.writeImageToStream(image, out)) << name;
}

}  // namespace qor::test
