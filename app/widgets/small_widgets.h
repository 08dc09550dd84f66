// Small widgets several parts of the interface share: the check box drawn
// in a theme colour, the text caret, the pointer hidden while typing, the
// listener that logs the displays, and the conversions between a patcher
// window frame's bounds and the bounds of the canvas inside it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "qor/qor_types.h"

namespace qor::app {

// A toggle drawn as a square box with a cross, its box, cross and text in
// the theme colour its owner names (none at first: nothing visible).
class CheckBoxToggleButton : public juce::ToggleButton {
public:
    explicit CheckBoxToggleButton(const juce::String &text);
    void paintButton(juce::Graphics &, bool isMouseOver, bool isButtonDown) override;

    juce::Font font;
    symbol *colorName;
};

// The caret of every text field: a one-pixel bar of the caret's height.
// It blinks as the toolkit's caret does, shown while its owner has the
// keyboard focus, but moves once to its place: the toolkit's own placing
// first moved it to a bar of two pixels, a move with its repaint requests
// up through every parent at each key typed.
class QorCaretComponent : public juce::CaretComponent {
public:
    explicit QorCaretComponent(juce::Component *owner) : juce::CaretComponent(owner), owner_(owner), blink_(*this) {}
    void setCaretPosition(const juce::Rectangle<int> &) override;
    void paint(juce::Graphics &) override;

private:
    bool shouldBeShown() const;
    struct Blink : juce::Timer {
        explicit Blink(QorCaretComponent &c) : caret(c) {}
        void timerCallback() override { caret.setVisible(caret.shouldBeShown() && !caret.isVisible()); }
        QorCaretComponent &caret;
    };
    juce::Component *owner_;
    Blink blink_;
};

// Hides the pointer while the user types, until the mouse moves more than
// three pixels, is pressed or dragged.
class MouseHider : public juce::MouseListener, public juce::Timer, public juce::DeletedAtShutdown {
public:
    ~MouseHider() override;
    static MouseHider *getInstance();
    void hideUntilMouseMoves();
    bool isHidden() const { return hidden_; }

    void mouseMove(const juce::MouseEvent &) override;
    void mouseDown(const juce::MouseEvent &) override { unhide(); }
    void mouseDrag(const juce::MouseEvent &) override { unhide(); }
    void timerCallback() override;

private:
    MouseHider() = default;
    void unhideWhenMoved();
    void unhide();

    bool hidden_ = false;
    juce::Point<float> start_;
    static MouseHider *instance_;
};

// Logs the attached displays at start-up and whenever they change, and
// records them in the support information. The toolkit's display list
// announces no changes, so the listener compares it with the layout it last
// logged once a second.
class QorDisplaysChangeListener : public juce::ChangeListener, private juce::Timer {
public:
    QorDisplaysChangeListener() = default;
    ~QorDisplaysChangeListener() override;
    // Starts following the display list and logs the displays.
    void attach();
    void updateDisplayInfo();
    void changeListenerCallback(juce::ChangeBroadcaster *) override;

private:
    void timerCallback() override;
    juce::String layout_;  // the layout last logged
};

// What a patcher window frame holds around its canvas, as the bounds
// conversions read it.
struct frame_layout {
    struct toolbar {
        bool present = false;
        int thickness = 0;  // height of a top or bottom bar, width of a side one
        bool vertical = false;
        bool visible = false;
        bool revealed = false;
    };
    struct container {
        bool present = false;
        bool holds_bar = false;
        bool floating = false;
        int thickness = 0;
    };
    struct panel {
        bool present = false;
        bool visible = false;
        int width = 0;
    };
    int top_bars = 0;   // height of the top bars that take space from the canvas
    int left_bars = 0;  // width of the left bars that do
    container right, bottom;
    toolbar top_toolbar, left_toolbar, right_toolbar, bottom_toolbar;
    panel panels[2];
    bool panels_docked = false;
    int toolbar_mode = 1;  // 0 hidden, 1 shown, 2 dynamic
    bool revealing = false;
    bool reveals_all = false;
    int revealed_edge = -1;  // 0 bottom, 1 top, 2 left, 3 right
};

juce::Rectangle<int> canvas_bounds_for_frame(const frame_layout &, juce::Rectangle<int> frame);
juce::Rectangle<int> frame_bounds_for_canvas(const frame_layout &, juce::Rectangle<int> canvas);

}  // namespace qor::app
