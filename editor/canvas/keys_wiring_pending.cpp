// Replaced at merge: the in-box editor's selection calls that the view's
// edit-box services need.
#include <vector>

#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"

namespace qor::editor {

void BoxComponent::setTextHighlightedRegion(long, long) {}
void BoxComponent::setTextCaretPosition(long) {}

}  // namespace qor::editor
