// replaced at merge: stand-ins for the canvas's move gesture, its aspect
// rule and its selection-change service, which the moving and sizing of
// boxes and the canvas's selection services build. They do the least the
// scaling tool and the selection set need: one transaction per gesture with
// the start rectangles recorded for undo, moves from the start positions,
// and the scaling tool dropped when the selection changes.
#include <algorithm>

#include "editor/boxes/box_component.h"
#include "editor/boxes/box_sizing.h"
#include "editor/canvas/patcher_component.h"
#include "qor/qor_controller.h"

namespace qor::editor {

namespace {

symbol *hw_pending_kind(const PatcherComponent &canvas) {
    return gensym(canvas.getPresentation() ? "presentation_rect" : "patching_rect");
}

}  // namespace

void PatcherComponent::beginMoveBoxes(long count, atom *boxes, const char *verb, bool) {
    if (isMovingBoxes) {
        endMoveBoxes(false);
        return;
    }
    symbol *which = hw_pending_kind(*this);
    if (!transactionOpen && controller) {
        const std::string name = std::string(verb ? verb : "Move") + (count < 2 ? " box" : " boxes");
        jpatchercontroller_begintransaction(controller, name.c_str());
        transactionOpen = true;
    }
    for (long i = count; --i >= 0;) {
        object *b = atom_getobj(boxes + i);
        juce::Component *c = b ? boxComponentFromBox(b) : nullptr;
        t_rect r{};
        if (!c || jbox_get_rect_for_sym(b, which, &r) != 0) continue;
        c->getProperties().set(PROP_START_X, r.x);
        c->getProperties().set(PROP_START_Y, r.y);
        c->getProperties().set(PROP_START_WIDTH, r.width);
        c->getProperties().set(PROP_START_HEIGHT, r.height);
        movingBoxes.push_back(c);
    }
    isMovingBoxes = true;
}

void PatcherComponent::moveBoxes(double dx, double dy) {
    if (!isMovingBoxes) return;
    symbol *which = hw_pending_kind(*this);
    jpatcher_beginbulkupdate(patcher);
    for (juce::Component *c : movingBoxes) {
        auto *box = dynamic_cast<BoxComponent *>(c);
        if (!box) continue;
        t_rect r{};
        jbox_get_rect_for_sym(box->getObject(), which, &r);
        r.x = static_cast<double>(c->getProperties()[PROP_START_X]) + dx;
        r.y = static_cast<double>(c->getProperties()[PROP_START_Y]) + dy;
        atom a;
        atom_setobj(&a, box->getObject());
        // Inside the open transaction the first rectangle stays the undo's.
        jpatchercontroller_setboxrect(controller, 1, &a, which, &r);
    }
    jpatcher_finishbulkupdate(patcher);
}

void PatcherComponent::endMoveBoxes(bool cancel) {
    isMovingBoxes = false;
    for (juce::Component *c : movingBoxes)
        for (const char *p : {PROP_START_X, PROP_START_Y, PROP_START_WIDTH, PROP_START_HEIGHT, PROP_START_FONTSIZE})
            c->getProperties().remove(p);
    movingBoxes.clear();
    if (transactionOpen && controller) {
        if (cancel)
            jpatchercontroller_canceltransaction(controller, 1);
        else
            jpatchercontroller_endtransaction(controller);
    }
    transactionOpen = false;
}

void PatcherComponent::constrainAspectRatio(SizingMode, double &, double &, double &, double &, const t_rect &) {}

void PatcherComponent::notifySelectionChanged(symbol *) { boxScalingComponent.reset(); }

}  // namespace qor::editor
