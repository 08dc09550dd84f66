// The mapping from canvas units (the patcher's own coordinates) to the
// pixels of a canvas's content: a scale by the zoom factor, then a whole-pixel
// world offset. Canvas items derive from ZoomableComponent, state their
// rectangle in canvas units and are placed by the controller.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor::editor {

class ZoomController {
public:
    // owner: the canvas; content: the component that the items lie in.
    ZoomController(juce::Component *owner, juce::Component *content);

    double getZoomFactor() const { return zoom_; }
    const juce::AffineTransform &getTransform() const { return forward_; }
    const juce::AffineTransform &getInverseTransform() const { return inverse_; }
    juce::Point<int> getWorldOffset() const { return offset_; }

    // Sets the factor and both transforms (the offset stays) and places
    // every zoomable component under the owner again.
    void ZoomTo(double factor);
    // Replaces the offset (nothing when equal); with update, places every
    // zoomable component again.
    void setWorldOffset(juce::Point<int> offset, bool update);
    void updateAllComponents();

    // Canvas point to content pixels and back, in doubles.
    juce::Point<double> canvasToContent(juce::Point<double> p) const;
    juce::Point<double> contentToCanvas(juce::Point<double> q) const;

    juce::Component *getOwner() const { return owner_; }
    juce::Component *getContent() const { return content_; }

private:
    juce::Component *owner_;
    juce::Component *content_;
    double zoom_ = 1.0;
    juce::AffineTransform forward_, inverse_;
    juce::Point<int> offset_;
};

// A canvas item: its rectangle in canvas units, placed in its parent's pixels
// by the controller (top-left rounded down, bottom-right rounded up).
class ZoomableComponent : public juce::Component {
public:
    explicit ZoomableComponent(ZoomController &controller) : controller_(controller) {}

    virtual juce::Rectangle<double> getTargetBoundsCanvasRelative() const = 0;
    void updateComponentBounds();
    juce::Rectangle<float> getBoundsFractional() const { return fractional_; }
    // Whether the item has painted at least once (only those fade out).
    bool hasBeenPainted() const { return painted_; }

protected:
    // Each item's paint marks it painted.
    void markPainted() { painted_ = true; }
    ZoomController &controller_;

private:
    juce::Rectangle<float> fractional_;
    bool painted_ = false;
};

}  // namespace qor::editor
