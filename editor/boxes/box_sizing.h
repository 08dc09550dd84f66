// The two canvas items that change box geometry with the mouse: a sizing
// handle on the frame of a selected box (a press on it starts the canvas's
// box-resizing gesture with the handle's sizing mode), and the scaling tool,
// a frame around a set of boxes whose eight handles scale the arrangement:
// boxes and gaps, or the gaps alone; a third mode moves every box below and
// right of a point. Both are zoomable items placed in canvas units.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "editor/canvas/zoom_controller.h"
#include "qor/qor.h"

namespace qor::app {
class MyBubbleMessageComponent;
}

namespace qor::editor {

class BoxComponent;
class PatcherComponent;

// Where a handle sits on a frame; 8 is the inside (move), 9 nothing.
enum HandlePositions {
    handleTopLeft = 0,
    handleTop = 1,
    handleTopRight = 2,
    handleRight = 3,
    handleBottomRight = 4,
    handleBottom = 5,
    handleBottomLeft = 6,
    handleLeft = 7,
    handleInside = 8,
    handleNone = 9,
};

// The mouse cursor of the scaling tool over a handle position.
juce::MouseCursor scaling_cursor_for_position(int position);
// The cursor of a sizing handle for its sizing mode (none above 7).
juce::MouseCursor sizing_cursor_for_mode(int mode);

class BoxSizingComponent final : public ZoomableComponent, private juce::ComponentListener {
public:
    BoxSizingComponent(BoxComponent *box, int sizingMode, int position);
    ~BoxSizingComponent() override;

    BoxComponent *getBoxComponent() const;
    // The component the handle was made for, kept after it has gone.
    const juce::Component *getMadeFor() const { return madeFor_; }
    // Where the handle stands in its canvas's list of handles.
    std::size_t slot = 0;
    int getSizingMode() const { return sizingMode_; }
    int getPosition() const { return position_; }

    // The handle's square for the box's component at a handle position:
    // 8 units (at least 2 screen pixels) on the frame of the box, inset by
    // half the border.
    static juce::Rectangle<double> getBoundsCanvasRelativeForBox(const BoxComponent &box, int position);
    // The side of the square at a zoom factor.
    static double handleSize(double zoom);

    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;
    using ZoomableComponent::paint;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;

    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;

private:
    void componentMovedOrResized(juce::Component &, bool, bool) override { updateComponentBounds(); }
    void componentBeingDeleted(juce::Component &) override;
    PatcherComponent *canvas() const;

    juce::Component::SafePointer<juce::Component> box_;
    const juce::Component *madeFor_;
    int sizingMode_;
    int position_;
};

class BoxScalingComponent : public ZoomableComponent {
public:
    enum Mode { scale = 0, scaleSpacing = 1, moveBelowRight = 2 };
    static constexpr double kMargin = 6.0;
    static constexpr double kHandleSize = 6.0;

    // The boxes given (modes 0 and 1), or the canvas's selected boxes when
    // none are; mode 2 takes the boxes below and right of the last mouse
    // position and selects them. With show the tool is put on its layer.
    BoxScalingComponent(PatcherComponent *canvas, Mode mode, long count, atom *boxes, bool show);
    ~BoxScalingComponent() override;

    Mode getScaleMode() const { return mode_; }
    // Modes 0 and 1: takes a copy of the boxes, the span and the cords
    // joining two of them.
    void updateBoxes(long count, atom *boxes);
    void setWantsRectangles(bool on);
    void setAllowMoveSizingMode(bool on) { allowMove_ = on; }
    void setCustomColour(juce::Colour c) {
        customColour_ = c;
        hasCustomColour_ = true;
        repaint();
    }
    void clearCustomColour() {
        hasCustomColour_ = false;
        repaint();
    }
    // The handle position (0 to 9) under a point in the item's pixels.
    int sizingModeForPosition(double x, double y) const;
    bool hitTest(int x, int y) override;
    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;

    // The span of the boxes and what layout shows while dragging.
    void updateLayout();
    const t_rect &getRect() const { return rect_; }
    const std::vector<object *> &getBoxes() const { return boxes_; }
    const std::vector<object *> &getCords() const { return cords_; }
    bool isDragging() const { return dragging_; }
    int getGrabbedHandle() const { return grabbed_; }
    // The text of the last layout while dragging ("" otherwise).
    const juce::String &getValuesText() const { return valuesText_; }
    PatcherComponent *getCanvas() const;

    using ZoomableComponent::paint;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;

    // One step of the drag with the pointer moved by d canvas units since
    // the press, with the modifiers held: what mouseDrag does after mapping
    // the pointer (the tests drive it directly).
    void dragBy(juce::Point<double> d, juce::ModifierKeys mods);
    // The press and release, without an event.
    void pressAt(int handle);
    void release();

protected:
    juce::Component::SafePointer<juce::Component> canvas_;
    bool dragging_ = false;

private:
    juce::Colour frameColour() const;
    bool onHideWhenDraggingLayer() const;
    void scaleStep(juce::Point<double> d, juce::ModifierKeys mods);
    void freeMidpoints();
    void showValues(juce::ModifierKeys mods);
    void clearValues();

    Mode mode_;
    std::vector<object *> boxes_;
    std::vector<object *> cords_;
    // Each connected cord's midpoints at the first scale step.
    std::vector<std::vector<atom>> midpoints_;
    bool midpointsRecorded_ = false;
    t_rect rect_{};
    t_rect rectAtMouseDown_{};
    juce::Point<double> startPoint_;
    int grabbed_ = handleNone;
    bool moved_ = false;
    juce::Point<double> pressCanvas_;
    bool hasCustomColour_ = false;
    juce::Colour customColour_;
    bool wantsRectangles_ = true;
    bool allowMove_ = true;
    juce::String valuesText_;
    juce::Component::SafePointer<juce::Component> bubble_;
    bool wroteClue_ = false;
};

}  // namespace qor::editor
