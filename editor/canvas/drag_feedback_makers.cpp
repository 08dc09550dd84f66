// The canvas's makers of its drag-over badges and alignment guides.
#include "editor/boxes/box_component.h"
#include "editor/canvas/adornments.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/snapping_guides.h"

namespace qor::editor {

// Builds the two temporary adornments a drag shows on the canvas and hands each over as a unique
// pointer, so it disappears when its holder resets it.
std::unique_ptr<ZoomableComponent> PatcherComponent::newDragoverFeedbackBadge(BoxComponent *box, object *target,
                                                                             float size) {
    // Null is a normal answer here, so callers must test the result.
    if (!box) return nullptr;
    return std::make_unique<DragoverFeedbackBadgeComponent>(box, target, size);
}

std::unique_ptr<ZoomableComponent> PatcherComponent::newAlignmentGuide(double x1, double y1, double x2, double y2) {
    return std::make_unique<AlignmentGuideComponent>(*zoomController, x1, y1, x2, y2);
}

}  // namespace qor::editor
