// "jglbox": a box's native window inside a patcher view, for boxes that draw
// with GPU code of their own. For each view that shows the box, the owner
// asks its jglbox for a GLBoxComponent: a component of the view that hosts an
// X11 child window of the view's window, kept at the component's bounds.
// The window selects no input, so clicks and right clicks fall through to
// the toolkit, and the component hands them on to the owner's box component.
// The owner gets "patcherview_vis" and "patcherview_invis" when the view's
// component is shown or hidden, and "boxscreenrectchanged" (when its class
// has it) when the view's component moves. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "qor/qor.h"

namespace qor::desktop {

struct t_jglbox;

class GLBoxComponent final : public juce::Component, public juce::ComponentMovementWatcher {
public:
    // The component property that says its clicks are the box's: a box does
    // not hand presses on to it, since they would only come back.
    static constexpr const char *kHandsClicksToBox = "handsClicksToBox";

    // Watches the view's component; mouse events go on to the box component.
    GLBoxComponent(t_jglbox *box, object *view, juce::Component *view_component, juce::Component *box_component);
    ~GLBoxComponent() override;

    // The hosted X11 window (0 without a display). The window is made with
    // the component; it is a child of the view's window while the component
    // is on one. When the view's window is made again the hosted window goes
    // with the old one and a new one is made: ask for it again.
    unsigned long native_window() const { return window_; }

    // The jglbox no longer knows this component: it tells no owner anything.
    void forget_box() { box_ = nullptr; }

    void paint(juce::Graphics &g) override;
    void moved() override { place_window(); }
    void resized() override { place_window(); }
    void visibilityChanged() override { place_window(); }
    void parentHierarchyChanged() override { place_window(); }

    void mouseMove(const juce::MouseEvent &e) override { pass_on(e, &juce::Component::mouseMove); }
    void mouseEnter(const juce::MouseEvent &e) override { pass_on(e, &juce::Component::mouseEnter); }
    void mouseExit(const juce::MouseEvent &e) override { pass_on(e, &juce::Component::mouseExit); }
    void mouseDown(const juce::MouseEvent &e) override { pass_on(e, &juce::Component::mouseDown); }
    void mouseDrag(const juce::MouseEvent &e) override { pass_on(e, &juce::Component::mouseDrag); }
    void mouseUp(const juce::MouseEvent &e) override { pass_on(e, &juce::Component::mouseUp); }
    void mouseDoubleClick(const juce::MouseEvent &e) override { pass_on(e, &juce::Component::mouseDoubleClick); }

private:
    // ComponentMovementWatcher, for the view's component.
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized(bool moved, bool resized) override;
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;

    void pass_on(const juce::MouseEvent &e, void (juce::Component::*handler)(const juce::MouseEvent &));
    // Puts the hosted window in the window the component is on, at the
    // component's bounds, shown while the component is showing.
    void place_window();
    void tell_owner(const char *message);

    t_jglbox *box_;
    object *view_;
    juce::Component::SafePointer<juce::Component> box_component_;
    unsigned long window_ = 0;
    unsigned long parent_ = 0;  // the window the hosted one is in; 0: the root
    bool mapped_ = false;
};

// The jglbox of an owner box (null without one), as "jglbox" makes it.
void *jglbox_new(object *owner);

}  // namespace qor::desktop
