// Companions of a box's component. Two canvas items follow it in the
// canvas's tools layer: the badge beside an outlet that counts the outlet
// calls the message debugger holds back there (its close circle discards
// them), and the overlay that shows which box a box is connected to as a
// parameter, with a label above the target and a connector from the source.
// The movement watcher tells an object that asks when its box moves on the
// screen or is shown or hidden.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/canvas/zoom_controller.h"
#include "qor/qor.h"

namespace qor::editor {

class BoxComponent;
class PatcherComponent;

class PendingOutletCallsComponent final : public ZoomableComponent, private juce::ComponentListener {
public:
    PendingOutletCallsComponent(BoxComponent *box, int outletIndex);
    ~PendingOutletCallsComponent() override;

    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;
    using ZoomableComponent::paint;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
    void mouseEnter(const juce::MouseEvent &) override { repaint(); }
    void mouseExit(const juce::MouseEvent &) override { repaint(); }
    void mouseDown(const juce::MouseEvent &) override;
    void mouseDrag(const juce::MouseEvent &) override;
    void mouseUp(const juce::MouseEvent &) override;

    int getOutletIndex() const { return outletIndex_; }
    int getBadgeHeight() const { return badgeHeight_; }
    bool isPressed() const { return pressed_; }
    // The close circle's square in component pixels.
    juce::Rectangle<float> closeCircle() const;
    long paints() const { return paints_; }

private:
    void componentMovedOrResized(juce::Component &, bool, bool) override { updateComponentBounds(); }
    void componentBeingDeleted(juce::Component &c) override;

    BoxComponent *box_;
    bool pressed_ = false;
    juce::Font font_;
    int outletIndex_;
    int badgeHeight_;
    long paints_ = 0;
};

class ParamConnectionComponent final : public ZoomableComponent, private juce::ComponentListener {
public:
    ParamConnectionComponent(PatcherComponent *canvas, BoxComponent *box, object *target, symbol *label);
    ~ParamConnectionComponent() override;

    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;
    using ZoomableComponent::paint;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;

    // Makes the outline and label paths for a source rectangle (empty
    // without a source) and a target rectangle, in canvas units.
    void createPath(juce::Rectangle<double> source, juce::Rectangle<double> target) const;

    BoxComponent *getSourceBox() const { return box_; }
    object *getTarget() const { return target_; }
    symbol *getLabel() const { return label_; }
    const juce::Path &getOutlinePath() const { return outlinePath_; }
    const juce::Path &getLabelPath() const { return labelPath_; }
    juce::Point<double> getPathOrigin() const { return pathOrigin_; }
    float currentAlpha() const { return box_ ? 0.8f : 0.68f; }

private:
    void componentMovedOrResized(juce::Component &, bool, bool) override { updateComponentBounds(); }
    void componentBeingDeleted(juce::Component &c) override;

    PatcherComponent *canvas_;
    BoxComponent *box_;
    mutable juce::Path outlinePath_, labelPath_;
    object *target_;
    symbol *label_;
    juce::Font font_;
    mutable juce::Point<double> pathOrigin_;
};

// Made by a box component whose object has "boxscreenrectchanged" or
// "boxvisibilitychanged": the first hears (object, view) whenever the box
// moves or is resized on the screen (its window moving or changing
// included), the second (object, view, 1 or 0) whenever the box starts or
// stops showing.
class MyComponentMovementWatcher final : public juce::ComponentMovementWatcher {
public:
    explicit MyComponentMovementWatcher(BoxComponent &box);
    // Whether the box's object asks for either message.
    static bool wanted(t_jbox *box);

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized(bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override { componentMovedOrResized(true, true); }
    void componentVisibilityChanged() override;

private:
    BoxComponent &boxComponent;
};

}  // namespace qor::editor
