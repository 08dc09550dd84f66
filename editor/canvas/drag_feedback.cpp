// Drag-over feedback: while boxes are moved or sized, a box whose object
// takes part in the drop protocol ("testdragoverfeedback") and would accept a
// moved box that overlaps it gets a badge, and so does a box that a moved box
// would accept. Each pass deletes the badges it no longer hits; the pass at
// the end of a gesture deletes them all.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "qor/qor.h"
#include "qor/qor_hittest.h"

namespace qor::editor {

namespace {

symbol *feedback_sym(const char *s) { return gensym(s); }

// The boxes that carry a badge because a moved box accepts them, kept from
// one pass to the next (shared by all canvases; only compared, never read).
std::vector<object *> s_savedhitlist;

constexpr const char *kBadgeSuffix = "_dofbadge";

juce::String feedback_badge_id(object *box) {
    char text[64];
    std::snprintf(text, sizeof text, "%p%s", static_cast<void *>(box), kBadgeSuffix);
    return text;
}

// A list of boxes the patcher gave, freed with the list.
struct feedback_box_list {
    long count = 0;
    atom *boxes = nullptr;
    ~feedback_box_list() {
        if (boxes) sysmem_freeptr(boxes);
    }
};

bool feedback_rect_of(t_jbox *b, symbol *kind, t_rect *r) {
    if (!b) return false;
    if (kind == feedback_sym("presentation_rect")) {
        jbox_get_presentation_rect(b, r);
        return true;
    }
    jbox_get_patching_rect(b, r);
    return true;
}

// What answers "testdragoverfeedback" for a box: the box itself, or the
// object in it; null when neither does.
object *feedback_receiver(object *boxobject) {
    symbol *selector = feedback_sym("testdragoverfeedback");
    if (!boxobject) return nullptr;
    if (my_object_getmethod(boxobject, selector)) return boxobject;
    object *inside = jbox_get_object(boxobject);
    return inside && inside != boxobject && my_object_getmethod(inside, selector) ? inside : nullptr;
}

// Whether the box would accept the other box dragged onto it (or onto which it is dragged).
bool feedback_accepts(object *boxobject, object *other) {
    object *receiver = feedback_receiver(boxobject);
    return receiver &&
           reinterpret_cast<t_ptr_int>(object_method(receiver, feedback_sym("testdragoverfeedback"), other)) != 0;
}

}  // namespace

juce::Component *PatcherComponent::findDragoverFeedbackBadge(object *box) const {
    if (!patchingToolsLayer || !box) return nullptr;
    return patchingToolsLayer->findChildWithID(feedback_badge_id(box));
}

void PatcherComponent::deleteDragoverFeedbackBadge(object *box) { delete findDragoverFeedbackBadge(box); }

void PatcherComponent::deleteAllDragoverFeedbackBadges() {
    if (!patchingToolsLayer) return;
    for (int i = patchingToolsLayer->getNumChildComponents(); --i >= 0;) {
        juce::Component *c = patchingToolsLayer->getChildComponent(i);
        if (c->getComponentID().endsWith(kBadgeSuffix)) delete c;
    }
}

void PatcherComponent::addDragoverFeedbackBadge(BoxComponent *box, object *target) {
    if (!box || !patchingToolsLayer) return;
    std::unique_ptr<ZoomableComponent> made = newDragoverFeedbackBadge(box, target, 16.0f);
    if (!made) return;
    ZoomableComponent *badge = made.release();
    patchingToolsLayer->addChildComponent(badge);
    badge->setComponentID(feedback_badge_id(&box->getBox()->b_ob));
    badge->updateComponentBounds();
    badge->setVisible(true);
    badge->repaint();
}

void PatcherComponent::updateDragoverFeedback(bool clear) {
    if (!clear && !isMovingBoxes && !isSizingBoxes) return;
    symbol *kind = getPresentation() ? feedback_sym("presentation_rect") : feedback_sym("patching_rect");

    // 1. The candidates: the boxes that take part in the protocol.
    feedback_box_list candidates;
    if (jpatcher_getboxes(patcher, &candidates.count, &candidates.boxes) != 0 || !candidates.boxes) return;
    long kept = 0;
    for (long i = 0; i < candidates.count; ++i)
        if (feedback_receiver(atom_getobj(candidates.boxes + i))) candidates.boxes[kept++] = candidates.boxes[i];
    candidates.count = kept;
    if (candidates.count <= 0) return;

    // 2. Each moved box against the candidates it overlaps. The moved boxes
    // that are candidates themselves are kept for step 3, as many as move.
    std::vector<t_jbox *> movedCandidates;
    std::vector<atom> overlapping;
    for (juce::Component *c : std::vector<juce::Component *>(movingBoxes)) {
        auto *moved = dynamic_cast<BoxComponent *>(c);
        if (!moved) continue;
        t_jbox *m = moved->getBox();
        juce::Component *badge = findDragoverFeedbackBadge(&m->b_ob);
        bool hit = false;
        t_rect r{};
        if (feedback_rect_of(m, kind, &r)) {
            overlapping.assign(candidates.boxes, candidates.boxes + candidates.count);
            long n = candidates.count;
            jpatcher_rectintersectsboxrect(patcher, &r, kind, &n, overlapping.data());
            for (long i = 0; i < n; ++i) {
                object *candidate = atom_getobj(&overlapping[static_cast<size_t>(i)]);
                if (!candidate) continue;
                if (candidate == &m->b_ob) {
                    movedCandidates.push_back(m);
                    continue;
                }
                if (!feedback_accepts(candidate, &m->b_ob)) continue;
                if (!badge) {
                    addDragoverFeedbackBadge(moved, candidate);
                    badge = findDragoverFeedbackBadge(&m->b_ob);
                } else if (auto *z = dynamic_cast<ZoomableComponent *>(badge)) {
                    z->updateComponentBounds();
                }
                hit = true;
            }
        }
        if (badge && (clear || !hit)) delete badge;
    }

    // 3. The boxes that a moved candidate accepts.
    std::vector<object *> hitlist;
    if (!clear) {
        feedback_box_list all;
        if (jpatcher_getboxes(patcher, &all.count, &all.boxes) == 0 && all.boxes) {
            std::vector<atom> under;
            for (t_jbox *m : movedCandidates) {
                t_rect r{};
                if (!feedback_rect_of(m, kind, &r)) continue;
                under.assign(all.boxes, all.boxes + all.count);
                long n = all.count;
                jpatcher_rectintersectsboxrect(patcher, &r, kind, &n, under.data());
                for (long i = 0; i < n; ++i) {
                    object *o = atom_getobj(&under[static_cast<size_t>(i)]);
                    if (!o || o == &m->b_ob || !feedback_accepts(&m->b_ob, o)) continue;
                    if (juce::Component *badge = findDragoverFeedbackBadge(o)) {
                        if (auto *z = dynamic_cast<ZoomableComponent *>(badge)) z->updateComponentBounds();
                    } else if (auto *oc = dynamic_cast<BoxComponent *>(boxComponentFromBox(o))) {
                        addDragoverFeedbackBadge(oc, &m->b_ob);
                    }
                    hitlist.push_back(o);
                }
            }
        }
    }

    // 4. Badges no longer hit go.
    for (object *o : s_savedhitlist)
        if (std::find(hitlist.begin(), hitlist.end(), o) == hitlist.end()) deleteDragoverFeedbackBadge(o);
    s_savedhitlist = std::move(hitlist);
}

}  // namespace qor::editor
