// Snapping of moved and sized boxes, the alignment guides along the edges
// that snapped, and the readout of the offset or size change (a bubble
// beside the boxes, or the window's clue bar). One listener of the canvas
// does all three after every move or size step, and the readout of the
// window rectangle's drag.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/canvas/patcher_component.h"
#include "editor/canvas/zoom_controller.h"

namespace qor::app {
class MyBubbleMessageComponent;
}

namespace qor::editor {

// A line one canvas unit thick between two canvas points, in the theme
// colour "alignmentguide".
class AlignmentGuideComponent final : public ZoomableComponent {
public:
    AlignmentGuideComponent(ZoomController &zoom, double x1, double y1, double x2, double y2);
    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override;
    void paint(juce::Graphics &g) override;

    double x1, y1, x2, y2;
};

// The snap flags: the edges a gesture moves, and the whole box.
enum SnapFlags { SnapLeft = 1, SnapTop = 2, SnapRight = 4, SnapBottom = 8, SnapMove = 16 };
// The edges a sizing mode (a SizingMode value) moves, as snap flags.
long snap_flags_for_sizing_mode(int mode);
// The readout text cut to at most limit bytes, on a whole UTF-8 character.
std::string limit_readout(std::string text, size_t limit = 511);

class SizingPatcherComponentListener final : public PatcherComponentListener, public juce::Timer {
public:
    explicit SizingPatcherComponentListener(PatcherComponent *canvas);
    ~SizingPatcherComponentListener() override;

    void moveBoxBegin(PatcherComponent *canvas, bool byMouse) override;
    void movedBox(PatcherComponent *canvas) override;
    void moveBoxEnd(PatcherComponent *canvas) override;
    void sizeBoxBegin(PatcherComponent *canvas, bool byMouse) override;
    void sizedBox(PatcherComponent *canvas) override;
    void sizeBoxEnd(PatcherComponent *canvas) override;
    void sizeOpenRectBegin(PatcherComponent *canvas) override;
    void sizedOpenRect(PatcherComponent *canvas) override;
    void sizeOpenRectEnd(PatcherComponent *canvas) override;
    void timerCallback() override;

    // Snaps the moved boxes (the reference box leads) for the flags: moves
    // them when the gesture is the mouse's, and shows the guides.
    void snapBoxes(PatcherComponent *canvas, std::vector<atom> &boxes, t_jbox *reference, long flags);

    AlignmentGuideComponent *getVerticalGuide() const { return verticalGuide.get(); }
    AlignmentGuideComponent *getHorizontalGuide() const { return horizontalGuide.get(); }
    qor::app::MyBubbleMessageComponent *getBubble() const;
    // The last readout text made (what the bubble or the clue bar shows).
    const std::string &getLastReadout() const { return lastReadout; }
    bool isMoving() const { return moving; }
    bool isSizing() const { return sizing; }

    // How long guides stay after a keyboard move, in ms.
    int guideLinger = 950;

private:
    void makeBubble();
    void closeBubble();
    void endGesture();
    void deleteGuides();
    void fadeOutGuides();
    void setGuide(std::unique_ptr<AlignmentGuideComponent> &slot, double x1, double y1, double x2, double y2);
    // Shows the text in the bubble at a canvas rectangle, else in the clue
    // bar under the title.
    void showReadout(const juce::Rectangle<double> &at, const char *title);

    juce::Component::SafePointer<juce::Component> bubble;
    PatcherComponent *canvas;
    bool moving = false, sizing = false, mouseDriven = false;
    std::unique_ptr<AlignmentGuideComponent> verticalGuide, horizontalGuide;
    std::string lastReadout;
};

// The moved boxes of the canvas as box atoms, in the canvas's order.
std::vector<atom> moving_box_atoms(const PatcherComponent *canvas);

}  // namespace qor::editor
