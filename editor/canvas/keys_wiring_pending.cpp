// Replaced at merge: the least of moving boxes, deleting the selection,
// beginning and ending a box's text editing and the in-box editor's calls
// that the keys and the view's edit-box services need, until the canvas's
// own moving, edit commands and the in-box editor are wired in.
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

void PatcherComponent::deleteSelection() {
    long nb = 0, nl = 0;
    atom *boxes = nullptr, *lines = nullptr;
    getSelectedBoxes(&nb, &boxes);
    getSelectedLines(&nl, &lines);
    const bool both = nb > 0 && nl > 0;
    if (both) jpatchercontroller_begintransaction_localized(controller, gensym("delete"));
    if (nb > 0) jpatchercontroller_removeobjects(controller, nb, boxes);
    if (nl > 0) jpatchercontroller_removelines(controller, nl, lines);
    if (both) jpatchercontroller_endtransaction(controller);
    if (boxes) sysmem_freeptr(boxes);
    if (lines) sysmem_freeptr(lines);
}

void PatcherComponent::beginEditBox(object *box, const char *text) {
    auto *c = dynamic_cast<BoxComponent *>(boxComponentFromBox(box));
    if (!c) return;
    deselectAll(SelectionBoxes);
    deselectAll(SelectionLines);
    c->beginEdit(nullptr);
    if (text) c->insertText(text);
}

juce::Component *PatcherComponent::endEditBox() {
    auto *c = dynamic_cast<BoxComponent *>(getCurrentEditBox());
    if (!c) return nullptr;
    object *box = &c->getBox()->b_ob;
    c->endEdit();
    return boxComponentFromBox(box);
}

bool BoxComponent::beginEdit(const juce::KeyPress *) { return jbox_get_textfield(getBox()) != nullptr; }
void BoxComponent::insertText(const char *) {}
void BoxComponent::setTextHighlightedRegion(long, long) {}
void BoxComponent::setTextCaretPosition(long) {}

}  // namespace qor::editor
