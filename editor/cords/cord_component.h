// The components of the patch cords on a canvas. A cord component lies
// transparent over the cord's bounding box: the cord paints itself into a
// drawing context the component lends its view, the component answers the
// toolkit's hit test with a tolerance that follows the zoom, carries the
// cord's selection and, while the cord is selected, owns two end handles with
// which the user drags a cord end to another inlet or outlet.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/canvas/selected_component_set.h"
#include "editor/cords/message_animation.h"
#include "qor/qor.h"

namespace qor::editor {

class PatcherComponent;
class PatchlineHandleComponent;
class PatchlineBadgeComponent;
class PatchlineInfoBadgeComponent;
class WatchpointDisplayComponent;

class PatchlineComponent final : public SelectableComponent, public juce::ChangeBroadcaster {
public:
    PatchlineComponent(PatcherComponent *canvas, object *cord);
    ~PatchlineComponent() override;

    object *getObject() const override { return cord_; }
    symbol *getType() const override;
    bool isBox() const override { return false; }
    t_jpatchline *getLine() const { return reinterpret_cast<t_jpatchline *>(cord_); }
    PatcherComponent *getCanvas() const { return canvas_; }

    // What the cord answers to "getbounds", in canvas units.
    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;
    // The end points of the cord's longest straight segment (the first of
    // equal ones); all 0 for a cord of fewer than two points.
    void getLongestSegmentCanvasRelative(double &x1, double &y1, double &x2, double &y2) const;

    void paint(juce::Graphics &g) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &transform) override;
    bool hitTest(int x, int y) override;
    void resized() override;
    void selectionStatusChanged(bool selected) override;

    // Whether the cord crosses a rectangle given in the pixels of the
    // component's parent; the segment crossed goes to *segment when asked.
    bool intersects(const juce::Rectangle<int> &rect, int *segment = nullptr) const;
    // Hilites the cord as under the mouse, or not.
    void setMouseIsOver(bool on);
    bool getMouseIsOver() const { return mouseOver_; }
    // Hilites the outlet and the inlet the cord joins on their boxes, or clears them.
    void hiliteConnectedInletAndOutlet(bool on);

    // --- The message travelling along the cord (message_animation.cpp) ---------------------------
    // Follows the cord's pulsate state: 0 lets a label at the badge run on
    // to the end; 2 runs one complete line; 3 the pending label; any other
    // the breakpoint label.
    void updatePulsation();
    // A label running along the whole cord again and again (the colour is
    // the theme's).
    void startAnimating(juce::Colour colour = {});
    PatchlineMessageAnimation *getMessageAnimation() const { return messageAnimation_.get(); }
    // Deletes the label (its run is over, or the animation is stopped).
    void clearMessageAnimation();

    // --- Badges and the watchpoint display (cord_badges.cpp, watchpoint_display.cpp) ----------------
    // Shows the badge while the cord has a watchpoint or is disabled, else
    // takes it away.
    void updateBadge();
    // The channel-count badge of a multichannel signal cord under the mouse.
    void showTemporaryBadge();
    void deleteTemporaryBadge();
    // A message caught by the cord's watchpoint: shown in a bubble at the badge.
    void watchpointGotMessage();
    PatchlineBadgeComponent *getBadge() const { return badge_.get(); }
    PatchlineInfoBadgeComponent *getTemporaryBadge() const { return temporaryBadge_.get(); }
    WatchpointDisplayComponent *getWatchpointDisplay() const;
    // Where a badge of the cord sits (whether it shows one or not): its
    // centre, the middle of the longest segment, in canvas units, and the
    // distance along the cord's path to the path point nearest it (0 for a
    // cord without a path). Labels travelling along the cord stop there.
    juce::Point<double> getBadgeCentreCanvasRelative() const;
    float getBadgePositionAlongPath() const;
    // --- end of badges and the watchpoint display ---------------------------------------------------

    const std::vector<std::unique_ptr<PatchlineHandleComponent>> &getHandles() const { return handles_; }
    // Takes the handle over from the cord component that holds it, so that a
    // drag goes on with this cord; nothing when it is this one's already or
    // no component holds it.
    void movePatchlineHandleComponentToThisLine(PatchlineHandleComponent *handle);

    // The text of the last message seen on the cord: "no data", or the
    // selector and atoms with floats to 2 places, " ..." when cut.
    static std::string getProbeValues(PatchlineComponent *c);

private:
    PatcherComponent *canvas_;
    object *cord_;
    bool mouseOver_ = false;
    std::vector<std::unique_ptr<PatchlineHandleComponent>> handles_;
    // Badges and the watchpoint display (which belongs to the desktop).
    std::unique_ptr<PatchlineBadgeComponent> badge_;
    std::unique_ptr<PatchlineInfoBadgeComponent> temporaryBadge_;
    juce::Component::SafePointer<juce::Component> watchpointDisplay_;
    std::unique_ptr<PatchlineMessageAnimation> messageAnimation_;
};

class PatchlineHandleComponent final : public ZoomableComponent {
public:
    PatchlineHandleComponent(PatcherComponent *canvas, PatchlineComponent *cord, int endIndex);
    ~PatchlineHandleComponent() override;

    int getEndIndex() const { return endIndex_; }
    PatchlineComponent *getCordComponent() const { return cord_; }
    std::optional<juce::Point<float>> getCentre() const { return centre_; }
    // Start x, y, end x, y of the stretch of cord the handle sits on.
    const float *getSegment() const { return segment_; }
    juce::Colour getOutlineColour() const { return outline_; }
    juce::Colour getFillColour() const { return fill_; }
    bool getMouseIsOver() const { return mouseOver_; }
    bool getMouseIsDown() const { return mouseDown_; }

    void layout();
    void updatePath();
    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics &g) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void visibilityChanged() override;
    void updateMouseCursor();

    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;

private:
    friend class PatchlineComponent;
    PatcherComponent *canvas_;
    PatchlineComponent *cord_;
    int endIndex_;
    std::optional<juce::Point<float>> centre_;
    float segment_[4] = {0, 0, 0, 0};
    std::unique_ptr<juce::Path> path_;
    juce::Colour outline_, fill_;
    bool mouseOver_ = false;
    bool mouseDown_ = false;
    int64_t pressTime_ = 0;
};

// The side of the square a cord is hit-tested with at a zoom: 3.5 units,
// rounded, at least 1 pixel.
int cord_hit_size(double zoom);

// The colour the glow of a cord under the mouse takes on an editing
// background: black on a light one, white on a dark one.
juce::Colour cord_glow_colour(const double background[4]);

}  // namespace qor::editor
