// replaced at merge
// The drag-over badge and the alignment guide are the canvas adornments'
// classes (DragoverFeedbackBadgeComponent and AlignmentGuideComponent); until
// they are here, plain canvas items stand for them with the same placement:
// the badge a square of the size inside the box's top-right corner, the
// guide the line between the two points, one unit thick.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"

namespace qor::editor {

namespace {

class PendingBadge final : public ZoomableComponent {
public:
    PendingBadge(BoxComponent *box, float size) : ZoomableComponent(box->getZoomController()), box_(box), size_(size) {
        setInterceptsMouseClicks(false, false);
    }
    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override {
        const juce::Rectangle<double> b = box_->getTargetBoundsCanvasRelative();
        return {b.getRight() - size_, b.getY(), size_, size_};
    }

private:
    BoxComponent *box_;
    double size_;
};

class PendingGuide final : public ZoomableComponent {
public:
    PendingGuide(ZoomController &zoom, double x1, double y1, double x2, double y2)
        : ZoomableComponent(zoom), x1_(x1), y1_(y1), x2_(x2), y2_(y2) {
        setInterceptsMouseClicks(false, false);
    }
    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override {
        return {std::min(x1_, x2_), std::min(y1_, y2_), std::max(std::abs(x1_ - x2_), 1.0),
                std::max(std::abs(y1_ - y2_), 1.0)};
    }

private:
    double x1_, y1_, x2_, y2_;
};

}  // namespace

std::unique_ptr<ZoomableComponent> PatcherComponent::newDragoverFeedbackBadge(BoxComponent *box, object *, float size) {
    if (!box) return nullptr;
    return std::make_unique<PendingBadge>(box, size);
}

std::unique_ptr<ZoomableComponent> PatcherComponent::newAlignmentGuide(double x1, double y1, double x2, double y2) {
    return std::make_unique<PendingGuide>(*zoomController, x1, y1, x2, y2);
}

}  // namespace qor::editor
