// Device views shown inside a host program's window: the view's component is
// put into a borderless window of its own that is an X11 child window of the
// host's window, so it moves, stacks and hides with the host. Placement is
// relative to the host window's top-left corner. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor::desktop {

// The borderless window holding one device view. It owns itself from
// AddAsChildWindow on, and deletes itself when the view is hidden; the view
// itself is never deleted (its device window owns it).
class TarvDeviceCompHolder final : public juce::Component, private juce::ComponentListener {
public:
    explicit TarvDeviceCompHolder(juce::Component &held);
    ~TarvDeviceCompHolder() override;

    // Places the holder for the parent window (an X11 window id; 0 for none).
    void preReposition(unsigned long parent);
    // Places it again, against the window it now lies in.
    void reposition();

    // The held view's offset from the parent's top-left, and its size.
    juce::Rectangle<int> placement() const { return {x_, y_, width_, height_}; }

private:
    void componentMovedOrResized(juce::Component &, bool, bool) override;
    void componentVisibilityChanged(juce::Component &) override;

    int x_, y_, width_, height_;
    bool busy_ = false;
    unsigned long parent_ = 0;
    juce::Component::SafePointer<juce::Component> held_;
};

// Wraps the component in a new holder and puts the holder on the desktop as
// a child window of the parent (an X11 window id). Returns the holder.
TarvDeviceCompHolder *AddAsChildWindow(juce::Component *component, unsigned long parent);

// Gives the input focus to the parent window of the component's window, when
// the component is on the desktop and its window has a parent other than the
// root; otherwise does nothing.
void MakeParentKeyWindow(juce::Component *component);

// The parent window of an X11 window (0 for the root or on failure).
unsigned long x11_parent_window(unsigned long window);

// Where the toolkit's screen coordinates of a child window's components
// (which it counts from the parent window's corner) lie on the screen: the
// parent's top-left on the screen; (0, 0) for a top-level window.
juce::Point<int> x11_child_window_offset(unsigned long window);

}  // namespace qor::desktop
