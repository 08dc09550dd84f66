// Popup holders: a borderless desktop window that shows a patcher view as a
// rounded panel, optionally with an arrow at the toolbar button that opened
// it, placed next to that button and kept on screen; it follows its owner's
// window as that moves (WindowFollower), is a transient of that window (kept
// above it), can be dragged by its background and can hide itself when the
// user clicks elsewhere.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

#include "qor/qor_types.h"

namespace qor::desktop {

// Arrow sides.
enum { arrow_top = 0, arrow_left = 1, arrow_bottom = 2, arrow_right = 3 };
// Toolbars.
enum { toolbar_top = 0, toolbar_bottom = 1, toolbar_left = 2, toolbar_right = 3 };

struct holder_place {
    juce::Rectangle<int> bounds;
    juce::Point<int> tip;  // the arrow's tip, on the screen
    int side = arrow_top;
};

struct holder_geometry {
    int width = 0, height = 0;  // the holder's size as it is
    bool drawArrow = false;
    int arrowSize = 16;
    int offset = 0;  // the toolbar offset
    bool insideToolbar = false;
};

// Next to the button of a toolbar (both on the screen, the button's edges
// already whole); view is the owner view's rectangle.
holder_place place_near_button(const holder_geometry &g, juce::Rectangle<int> button, int toolbar,
                               juce::Rectangle<int> view);

// The bounds moved back into the user area unless their inner part (20 in
// from each side) still meets it, then off the button (5 beside it) when
// they cover it. The size never changes.
juce::Rectangle<int> keep_on_screen(juce::Rectangle<int> bounds, juce::Rectangle<int> area,
                                    juce::Rectangle<int> button);

// Keeps one component at its offset from chosen edges of another top-level
// component, brings it forward and shows or hides it with that one.
class WindowFollower : public juce::ComponentListener {
public:
    enum { left = 1, right = 2, top = 4, bottom = 8 };

    WindowFollower(juce::Component &follower, juce::Component &followed, int edges);
    ~WindowFollower() override;

    juce::Component *followed() const { return followed_.getComponent(); }
    juce::Point<int> offset() const { return offset_; }
    void setEdges(int edges) { edges_ = edges; }

    void componentMovedOrResized(juce::Component &, bool wasMoved, bool wasResized) override;
    void componentBroughtToFront(juce::Component &) override;
    void componentVisibilityChanged(juce::Component &) override;
    void componentBeingDeleted(juce::Component &) override;

private:
    juce::Component::SafePointer<juce::Component> follower_, followed_;
    int edges_;
    juce::Point<int> offset_;
};

// A holder's 1-unit strip at one edge of its bounds (0 left, 1 top, 2 right,
// 3 bottom): where it grows from when it animates in and shrinks to when it
// animates out.
juce::Rectangle<int> growth_strip(juce::Rectangle<int> bounds, int edge);

class JPopupHolderComponent : public juce::Component, public juce::ChangeListener {
public:
    // view: the patcher view shown (may be null in tests of the window).
    explicit JPopupHolderComponent(object *view = nullptr);
    ~JPopupHolderComponent() override;

    // Attributes. The owner view and the animation listener are watched:
    // once freed they read as null.
    void setOwnerView(object *view);
    object *ownerView() const;
    symbol *toolbarcmd = nullptr;
    bool drawarrow = false;
    bool followownerview = false;
    bool ignorekeypresses = false;
    bool positioninsidetoolbar = false;
    bool candragbackground = false;
    juce::Colour bordercolor{0xff555555};
    float bordercornersize = 10.0f;
    int animationgrowpos = 0;
    // Told "animationstarted", "animationended".
    void setAnimationListener(object *listener);
    object *animationListener() const;

    float borderThickness() const { return borderthickness_; }
    // Grows the holder outward by the change (whole units), lays out again.
    void setBorderThickness(float thickness);
    // Keeps the whole part.
    void setToolbarOffset(float offset);
    float toolbarOffset() const { return static_cast<float>(toolbaroffset_); }
    int followEdges() const { return followedges_; }
    void setFollowEdges(int edges);
    // Milliseconds (the whole part); 0: no animation.
    void setAnimationTime(float ms) { animationtime_ = static_cast<int>(ms); }
    int animationTime() const { return animationtime_; }
    // The click screen is made the first time this is set; later it only
    // changes whether the screen takes the clicks over the content.
    void setClickScreenBlocksMouse(bool block);
    bool clickScreenBlocksMouse() const { return clickscreenshouldblockmouse_; }
    juce::Component *clickScreen() const { return clickScreen_.get(); }

    // The component shown inside (not owned): the holder's bounds become its
    // bounds grown by the insets.
    void setContent(juce::Component *content);
    juce::Component *content() const { return content_.getComponent(); }
    // The view's content component (not owned): a press on it starts a
    // background drag like one on the holder.
    void setContentSurface(juce::Component *surface);
    // The content's bounds inside the holder; the holder's bounds for a
    // content rectangle.
    juce::Rectangle<int> contentRect() const;
    void setRect(double x, double y, double width, double height);
    juce::BorderSize<int> insets() const;

    // Next to the owner view's toolbar button of toolbarcmd.
    void positionNearToolbarButton();
    // Shows on the desktop; with autodismiss, modal, and outside input hides.
    void show(bool autodismiss);
    void hide();
    void addWindowFollower();
    void removeWindowFollower();
    WindowFollower *windowFollower() const { return follower_.get(); }

    int arrowSide() const { return arrowSide_; }
    juce::Point<int> arrowTip() const { return arrowTip_; }
    int arrowSize() const { return arrowSize_; }
    juce::Rectangle<int> buttonBounds() const { return button_; }

    void paint(juce::Graphics &) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent &) override;
    void mouseDrag(const juce::MouseEvent &) override;
    void inputAttemptWhenModal() override;
    void changeListenerCallback(juce::ChangeBroadcaster *) override;

private:
    void borderPath(juce::Path &path) const;
    juce::Colour background() const;
    void stopListeningToAnimator();

    object *view_;
    // Weak pointers (object_free'd) to the owner view and the listener.
    object *ownerWatch_ = nullptr, *listenerWatch_ = nullptr;
    juce::Component::SafePointer<juce::Component> content_, contentSurface_;
    std::unique_ptr<juce::Component> clickScreen_;
    std::unique_ptr<WindowFollower> follower_;
    bool dismissOnOutsideInput_ = false;
    bool inDismiss_ = false;
    juce::Point<int> dragStart_;
    juce::Point<int> arrowTip_;
    int arrowSide_ = arrow_top;
    int arrowSize_ = 16;
    float borderthickness_ = 3.0f;
    int toolbaroffset_ = 0;
    int followedges_ = WindowFollower::left | WindowFollower::top;
    int animationtime_ = 0;
    bool clickscreenshouldblockmouse_ = false;
    bool listeningToAnimator_ = false;
    // The bounds before an animation out, which leaves the holder at its
    // 1-unit strip; the next show starts from them.
    std::optional<juce::Rectangle<int>> boundsBeforeHide_;
    juce::Rectangle<int> button_;
};

// The "jpopupholder" class, made once (jpopupholder_initclass registers it),
// and one of its holders: for the view (the first atom) with the attributes
// of a dictionary (the second, optional); null without a view or a toolkit.
qorclass *jpopupholder_class();
object *jpopupholder_new(long argc, atom *argv);

}  // namespace qor::desktop
