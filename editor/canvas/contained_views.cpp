// Boxes that show a patcher view inside them: a canvas nested in other
// canvases never shows again a patcher that one of them already shows, so a
// patcher that shows itself, or two that show each other, stop after one
// round instead of nesting without end.
#include "editor/canvas/patcher_component.h"
#include "qor/qor.h"

namespace qor::editor {

bool PatcherComponent::wouldShowAnEnclosingPatcher(object *subview) const {
    if (!subview) return false;
    object *shown = object_attr_getobj(subview, gensym("patcher"));
    if (!shown) return false;
    bool nested = false;
    for (juce::Component *c = getParentComponent(); c; c = c->getParentComponent())
        if (auto *outer = dynamic_cast<PatcherComponent *>(c)) {
            nested = true;
            if (outer->patcher == shown) return true;
        }
    // A top-level canvas may show its own patcher once, inside a box.
    return nested && shown == patcher;
}

object *PatcherComponent::containedViewOf(object *box) {
    if (!box || !object_attr_get(box, gensym("subview"))) return nullptr;
    return object_attr_getobj(box, gensym("subview"));
}

}  // namespace qor::editor
