// Replaced at merge: the least of moving boxes and the in-box editor's
// selection calls that the keys and the view's edit-box services need.
#include <vector>

#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"

namespace qor::editor {

namespace {

struct pending_move {
    std::vector<std::pair<juce::Component::SafePointer<juce::Component>, t_rect>> start;
    double dx = 0, dy = 0;
};
pending_move &pending_moving() {
    static pending_move m;
    return m;
}

symbol *pending_rect_kind(const PatcherComponent &c) {
    return gensym(c.getPresentation() ? "presentation_rect" : "patching_rect");
}

}  // namespace

void PatcherComponent::beginMoveSelectedBoxes(bool) {
    if (object_attr_getlong(view, gensym("ismappingenabled"))) return;
    pending_move &m = pending_moving();
    m.start.clear();
    m.dx = m.dy = 0;
    for (SelectableComponent *item : selectedBoxes.getItemArray()) {
        t_rect r{};
        if (jbox_get_rect_for_sym(item->getObject(), pending_rect_kind(*this), &r) == 0) m.start.emplace_back(item, r);
    }
    isMovingBoxes = !m.start.empty();
}

void PatcherComponent::moveBoxes(double dx, double dy) {
    pending_moving().dx = dx;
    pending_moving().dy = dy;
}

void PatcherComponent::endMoveBoxes(bool cancel) {
    pending_move &m = pending_moving();
    isMovingBoxes = false;
    if (!cancel && !m.start.empty()) {
        jpatchercontroller_begintransaction(controller, m.start.size() < 2 ? "Move box" : "Move boxes");
        for (auto &[component, r] : m.start) {
            auto *item = dynamic_cast<SelectableComponent *>(component.getComponent());
            if (!item) continue;
            t_rect moved{r.x + m.dx, r.y + m.dy, r.width, r.height};
            atom a;
            atom_setobj(&a, item->getObject());
            jpatchercontroller_setboxrect(controller, 1, &a, pending_rect_kind(*this), &moved);
        }
        jpatchercontroller_endtransaction(controller);
    }
    m.start.clear();
}

void BoxComponent::setTextHighlightedRegion(long, long) {}
void BoxComponent::setTextCaretPosition(long) {}

}  // namespace qor::editor
