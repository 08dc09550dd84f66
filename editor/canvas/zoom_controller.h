// The mapping from canvas units (the patcher's own coordinates) to the
// pixels of a canvas's content: a scale by the zoom factor, then a whole-pixel
// world offset. Canvas items derive from ZoomableComponent, state their
// rectangle in canvas units and are placed by the controller.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qor::editor {

// A double to int rounded down or up, saturating at the ends of the int
// range (what is not a number gives 0).
int floor_to_int_saturating(double v);
int ceil_to_int_saturating(double v);

class ZoomController {
public:
    // owner: the canvas; content: the component that the items lie in.
    ZoomController(juce::Component *owner, juce::Component *content);

    double getZoomFactor() const { return zoom_; }
    const juce::AffineTransform &getTransform() const { return forward_; }
    const juce::AffineTransform &getInverseTransform() const { return inverse_; }
    juce::Point<int> getWorldOffset() const { return offset_; }

    // Sets the factor and both transforms (the offset stays) and places
    // every zoomable component under the owner again, also when the factor
    // is unchanged.
    void ZoomTo(double factor);
    // Replaces the offset (nothing when equal); with update, places every
    // zoomable component again.
    void setWorldOffset(juce::Point<int> offset, bool update);
    void updateAllComponents();
    // Places the zoomable components of a subtree, children from the last to
    // the first.
    static void updateBoundsRecursivelyOnAllChildren(juce::Component *c);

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
// by the controller (top-left rounded down, bottom-right rounded up), its
// exact rectangle kept beside the integer bounds. Its drawing code works in
// canvas units: paint (g, transform) gets the zoom followed by the sub-pixel
// offset of the exact rectangle inside the integer one, clipped to it.
class ZoomableComponent : public juce::Component {
public:
    static constexpr const char *PROP_ZOOMABLECOMPONENT = "ZoomableComponent";

    explicit ZoomableComponent(ZoomController &controller);

    // Draws the item in canvas units; nothing by default.
    virtual void paint(juce::Graphics &g, const juce::AffineTransform &transform);
    virtual void paintOverChildren(juce::Graphics &g, const juce::AffineTransform &transform);
    virtual juce::Rectangle<double> getTargetBoundsCanvasRelative() const = 0;

    // The toolkit's calls: they mark the item painted (paint only) and hand
    // on in canvas units.
    void paint(juce::Graphics &g) override;
    void paintOverChildren(juce::Graphics &g) override;

    void updateComponentBounds();
    // Places the item and shows or hides it, fading over animationTime ms
    // once it has been painted.
    void updateComponentBoundsAndVisibility(bool visible, int animationTime);
    // The exact bounds while the integer bounds still enclose them as placed;
    // else the integer bounds (the toolkit moved the item itself).
    juce::Rectangle<float> getBoundsFractional() const;
    // The current bounds in canvas units.
    juce::Rectangle<double> getBoundsCanvasRelative() const;
    // Clips g and makes the transform for drawing in canvas units.
    void prepareToPaint(juce::Graphics &g, juce::AffineTransform &out) const;

    bool hasBeenPainted() const { return painted_; }
    bool getPaintsUnclipped() const { return paintsUnclipped_; }
    ZoomController &getZoomController() const { return controller_; }

protected:
    void markPainted() { painted_ = true; }
    // Items that draw outside their bounds set it in their constructor.
    void setPaintsUnclipped(bool on) { paintsUnclipped_ = on; }
    ZoomController &controller_;

private:
    // The exact rectangle in the parent's pixels (steps 1 to 4 of placing).
    juce::Rectangle<float> computeFractional() const;
    static juce::Rectangle<int> enclosing(juce::Rectangle<float> r);
    bool painted_ = false;
    bool paintsUnclipped_ = false;
    juce::Rectangle<float> fractional_;
};

}  // namespace qor::editor
