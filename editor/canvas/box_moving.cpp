// Moving and sizing boxes on the canvas: by a drag, by arrow keys, by the
// resize handles and by the group scaling tool. A gesture records where each
// box began (properties of its component), recomputes every box from there
// and the total offset on each step (never by adding up steps), keeps one
// transaction of the edit controller open throughout and commits every box
// through the controller at its end, as one undo step.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/cords/cord_component.h"
#include "patcher/documents/localize.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_hittest.h"
#include "qor/qor_jpaths.h"

namespace qor::editor {

namespace {

// Interned names used below. gensym gives the same pointer for the same text, so they can be
// looked up once and kept.
struct moving_symbols {
    symbol *patching_rect = gensym("patching_rect");
    symbol *presentation_rect = gensym("presentation_rect");
    symbol *things = gensym("things");
    symbol *box = gensym("box");
    symbol *boxes = gensym("boxes");
    symbol *startmoveboxes = gensym("startmoveboxes");
    symbol *endmoveboxes = gensym("endmoveboxes");
    symbol *sizebox = gensym("sizebox");
    symbol *sizeboxes = gensym("sizeboxes");
    symbol *fontsize = gensym("fontsize");
    symbol *integercoordinates = gensym("integercoordinates");
    symbol *getvisiblecanvasrect = gensym("getvisiblecanvasrect");
    symbol *ismappingenabled = gensym("ismappingenabled");
    symbol *midpoints = gensym("midpoints");
};
// Built on the first call rather than at load time, so gensym does not run during static
// initialisation.
const moving_symbols &moving_syms() {
    static const moving_symbols s;
    return s;
}

// Null for a null component and for one that is not a box. Callers test the result and skip the
// entry.
BoxComponent *moving_box(juce::Component *c) { return dynamic_cast<BoxComponent *>(c); }

// A null view counts as mapping off. While mapping is on, neither a move nor a sizing of the
// selection begins.
bool moving_mapping_on(object *view) { return view && object_attr_getlong(view, moving_syms().ismappingenabled) != 0; }

// A start value of the gesture, or `otherwise` when the component has none.
double moving_start_value(juce::Component *c, const char *name, double otherwise) {
    const juce::var *v = c->getProperties().getVarPointer(name);
    return v ? static_cast<double>(*v) : otherwise;
}

// Each of the four values falls back to `now` on its own, so a component without a recorded start
// is treated as starting from its present rectangle.
t_rect moving_start_rect(juce::Component *c, const t_rect &now) {
    using P = PatcherComponent;
    return {moving_start_value(c, P::PROP_START_X, now.x), moving_start_value(c, P::PROP_START_Y, now.y),
            moving_start_value(c, P::PROP_START_WIDTH, now.width), moving_start_value(c, P::PROP_START_HEIGHT, now.height)};
}

// The start is kept on the component itself, so the list of moving boxes needs no parallel array
// of rectangles. It has to be removed again when the gesture ends.
void moving_set_start(juce::Component *c, const t_rect &r) {
    using P = PatcherComponent;
    juce::NamedValueSet &p = c->getProperties();
    p.set(P::PROP_START_X, r.x);
    p.set(P::PROP_START_Y, r.y);
    p.set(P::PROP_START_WIDTH, r.width);
    p.set(P::PROP_START_HEIGHT, r.height);
}

// The font size goes too, although moving_set_start never writes it: sizeBoxes records it when
// scaling begins. A value left behind would be taken as the start of a later gesture.
void moving_remove_start(juce::Component *c) {
    using P = PatcherComponent;
    juce::NamedValueSet &p = c->getProperties();
    for (const char *name :
         {P::PROP_START_X, P::PROP_START_Y, P::PROP_START_WIDTH, P::PROP_START_HEIGHT, P::PROP_START_FONTSIZE})
        p.remove(name);
}

// A corner answers to two of these four tests, a side to one. With sizingTopLeft both dx and dy
// count; with sizingTop dx is dropped.
bool moving_left(SizingMode m) { return m == sizingTopLeft || m == sizingBottomLeft || m == sizingLeft; }
bool moving_right(SizingMode m) { return m == sizingTopRight || m == sizingRight || m == sizingBottomRight; }
bool moving_top(SizingMode m) { return m == sizingTopLeft || m == sizingTop || m == sizingTopRight; }
bool moving_bottom(SizingMode m) { return m == sizingBottomRight || m == sizingBottom || m == sizingBottomLeft; }

void moving_show_layer(juce::Component *layer, bool show) {
    if (!layer) return;
    // When hiding, a child with the mouse button down on it stays visible, so the component being
    // dragged does not vanish under its own drag. Showing applies to every child.
    for (juce::Component *child : layer->getChildren())
        if (show || !child->isMouseButtonDown()) child->setVisible(show);
}

// The boxes of the moving list as object atoms (the list's order).
std::vector<atom> moving_box_atoms(const std::vector<juce::Component *> &list) {
    // Entries that are not boxes are left out, so the result can be shorter than the list. Take
    // counts from the result.
    std::vector<atom> out;
    for (juce::Component *c : list)
        if (BoxComponent *b = moving_box(c)) {
            atom a;
            atom_setobj(&a, &b->getBox()->b_ob);
            out.push_back(a);
        }
    return out;
}

bool moving_has_attribute(object *o, symbol *name) { return o && object_attr_get(o, name) != nullptr; }

}  // namespace

// A gesture records its starts under this kind of rectangle and commits under it as well, so the
// view must stay in the same mode from begin to end.
symbol *PatcherComponent::rectKindForView() const {
    return getPresentation() ? moving_syms().presentation_rect : moving_syms().patching_rect;
}

// Snaps the origin and, if `size` is set, the extent as well. Width and height are passed through
// the same function as a point, so they are snapped as lengths in their own right and not by way
// of the right and bottom edges.
void PatcherComponent::quantizeRectForCurrentZoomFactor(t_rect &r, bool size) const {
    juce::Point<double> origin(r.x, r.y);
    quantizeCanvasPositionForCurrentZoomFactor(origin);
    r.x = origin.x;
    r.y = origin.y;
    if (size) {
        juce::Point<double> extent(r.width, r.height);
        quantizeCanvasPositionForCurrentZoomFactor(extent);
        r.width = extent.x;
        r.height = extent.y;
    }
    // Comes last, so that whole-number coordinates win over whatever the zoom-dependent snapping
    // produced.
    if (object_attr_getlong(patcher, moving_syms().integercoordinates)) jgraphics_rectangle_round(&r);
}

// --- Moving ------------------------------------------------------------------------------------------

void PatcherComponent::beginMoveSelectedBoxes(bool byMouse) {
    if (moving_mapping_on(view)) return;
    long count = 0;
    atom *boxes = nullptr;
    // The array belongs to this method and is freed below. That is possible right after the begin
    // call because the gesture keeps components, not these atoms.
    getSelectedBoxes(&count, &boxes);
    if (count > 0 && boxes) beginMoveBoxes(count, boxes, "Move", byMouse);
    if (boxes) sysmem_freeptr(boxes);
}

void PatcherComponent::beginMoveBoxes(long count, atom *boxes, const char *verb, bool byMouse) {
    // A call during a running move commits that move and returns without beginning another.
    if (isMovingBoxes) {
        endMoveBoxes(false);
        return;
    }
    // A transaction that is already open is joined, not nested. The noun depends on the count: one
    // box looks up `box`, three look up `boxes`, and a failed lookup leaves just the verb and a
    // space.
    if (!transactionOpen) {
        const char *noun = nullptr;
        localize_lookupstring(moving_syms().things, count < 2 ? moving_syms().box : moving_syms().boxes, &noun);
        const std::string name = std::string(verb ? verb : "") + " " + (noun ? noun : "");
        jpatchercontroller_begintransaction(controller, name.c_str());
        transactionOpen = true;
    }
    collectMovingBoxes(count, boxes);
    // Set even if no box could be collected. moveBoxes then does nothing, and endMoveBoxes still
    // closes the transaction.
    isMovingBoxes = true;
    firstMoveStep = true;
    moving_show_layer(hideWhenDraggingLayer.get(), false);
    tellListeners([this, byMouse](PatcherComponentListener *l) { l->moveBoxBegin(this, byMouse); });
    object_notify(view, moving_syms().startmoveboxes, nullptr);
}

// dx and dy are the whole distance from the start of the gesture, not from the last call. A box
// that began at x = 100 and gets dx = 5, then dx = 8, stands at 105, then 108 (before snapping),
// not at 113.
void PatcherComponent::moveBoxes(double dx, double dy) {
    if (!isMovingBoxes || movingBoxes.empty()) return;
    const juce::ModifierKeys mods = juce::ModifierKeys::currentModifiers;
    // Shift alone keeps a mostly straight drag on its axis.
    if (mods.isShiftDown() && !mods.isCommandDown()) {
        // The smaller offset is dropped while it is under 10. With dx = 6 and dy = 30 the box
        // moves straight down; with dx = 12 and dy = 30 it moves freely. Equal small offsets, such
        // as 5 and 5, fall to the second branch and stay horizontal.
        if (std::abs(dy) > std::abs(dx) && std::abs(dx) < 10)
            dx = 0;
        else if (std::abs(dy) < 10)
            dy = 0;
    }
    const bool presentation = getPresentation();
    // With duplicateOnDrag both rectangles are written, whichever view is showing.
    const bool patchingMoves = !presentation || duplicateOnDrag;
    const bool presentationMoves = presentation || duplicateOnDrag;
    std::vector<symbol *> kinds;
    if (patchingMoves) kinds.push_back(moving_syms().patching_rect);
    if (presentationMoves) kinds.push_back(moving_syms().presentation_rect);

    // The first box in the list is the yardstick for the cords: its position is read before and
    // after the loop, and the difference is how far their bends move.
    t_jbox *first = moving_box(movingBoxes.front()) ? moving_box(movingBoxes.front())->getBox() : nullptr;
    t_rect firstBefore{};
    if (patchingMoves && first) jbox_get_rect_for_sym(&first->b_ob, moving_syms().patching_rect, &firstBefore);

    // Must be paired with the finish call below, so the loop only uses `continue` and never
    // returns.
    jpatcher_beginbulkupdate(patcher);
    for (juce::Component *c : movingBoxes) {
        BoxComponent *b = moving_box(c);
        if (!b) continue;
        for (symbol *which : kinds) {
            t_rect r{};
            // A nonzero result means there is no rectangle of this kind to move. Otherwise r keeps
            // its present width and height, and only its origin is replaced.
            if (jbox_get_rect_for_sym(&b->getBox()->b_ob, which, &r) != 0) continue;
            const t_rect start = moving_start_rect(c, r);
            r.x = start.x + dx;
            r.y = start.y + dy;
            // Snapping is applied to start plus total offset, so its rounding does not pile up
            // from step to step.
            quantizeRectForCurrentZoomFactor(r, false);
            jbox_set_rect_for_sym(&b->getBox()->b_ob, which, &r);
        }
    }
    jpatcher_finishbulkupdate(patcher);
    tellListeners([this](PatcherComponentListener *l) { l->movedBox(this); });

    // Bends of the cords inside the moved group go with it; cords to boxes
    // outside keep theirs.
    if (patchingMoves && first) {
        std::vector<atom> boxes = moving_box_atoms(movingBoxes);
        long count = 0;
        atom *cords = nullptr;
        jpatcher_getfullyconnectedlines(patcher, static_cast<long>(boxes.size()), boxes.data(), &count, &cords);
        t_rect firstNow{};
        jbox_get_rect_for_sym(&first->b_ob, moving_syms().patching_rect, &firstNow);
        // Bends, unlike boxes, are moved by the distance since the previous step. If the first box
        // went from 105 to 108, they get 3, even if the total offset is 8. Reading it from the box
        // also takes in the snapping.
        const double ddx = firstNow.x - firstBefore.x, ddy = firstNow.y - firstBefore.y;
        for (long i = 0; i < count && cords; ++i) {
            object *cord = atom_getobj(cords + i);
            // A cord without midpoints has nothing to shift, as its ends follow the boxes.
            if (!cord || object_attr_getlong(cord, gensym("nummidpoints")) < 1) continue;
            // The flag is 1 only during the first step of a gesture and 0 on later ones.
            jpatchercontroller_movelines(controller, firstMoveStep ? 1 : 0, 1, cords + i, ddx, ddy);
        }
        if (cords) sysmem_freeptr(cords);
    }
    firstMoveStep = false;
    updateDragoverFeedback(false);
}

void PatcherComponent::endMoveBoxes(bool cancel) {
    if (isMovingBoxes) {
        // Listeners are told while isMovingBoxes is still set and the boxes are still listed with
        // their starts. The commit below clears both list and starts.
        tellListeners([this](PatcherComponentListener *l) { l->moveBoxEnd(this); });
        isMovingBoxes = false;
    }
    // From here on everything runs even if no move was in progress, so an open transaction is
    // closed in that case too.
    object_notify(view, moving_syms().endmoveboxes, nullptr);
    updateDragoverFeedback(true);
    finishMoveOrSizeObjects(cancel);
    moving_show_layer(hideWhenDraggingLayer.get(), true);
    for (SelectableComponent *cord : selectedCords.getItemArray()) cord->repaint();
}

// --- Sizing ------------------------------------------------------------------------------------------

void PatcherComponent::beginSizeSelectedBoxes(bool byMouse, SizingMode mode) {
    if (moving_mapping_on(view)) return;
    long count = 0;
    atom *boxes = nullptr;
    getSelectedBoxes(&count, &boxes);
    if (count > 0 && boxes) beginSizeBoxes(count, boxes, byMouse, mode);
    if (boxes) sysmem_freeptr(boxes);
}

// The boxes of a gesture, each with the rectangle it starts from.
void PatcherComponent::collectMovingBoxes(long count, atom *boxes) {
    // Appends to movingBoxes without clearing it, and relies on finishMoveOrSizeObjects having
    // emptied the list after the last gesture.
    symbol *which = rectKindForView();
    // Walks backwards, so boxes A, B, C are listed as C, B, A. The commit walks the list backwards
    // again and so handles them in the order given here.
    for (long i = count - 1; i >= 0; --i) {
        auto *c = boxes ? boxComponentFromBox(atom_getobj(boxes + i)) : nullptr;
        t_rect r{};
        // A box without a component or without a rectangle of this kind takes no part in the
        // gesture.
        if (!c || jbox_get_rect_for_sym(atom_getobj(boxes + i), which, &r) != 0) continue;
        moving_set_start(c, r);
        movingBoxes.push_back(c);
        c->repaint();
    }
}

void PatcherComponent::beginSizeBoxes(long count, atom *boxes, bool byMouse, SizingMode mode) {
    // Unlike beginMoveBoxes, this ends the running gesture and then goes on to begin the new one.
    // Ending it also closes its transaction, so a fresh one is opened below.
    if (isSizingBoxes) endSizeBoxes();
    if (!transactionOpen) {
        jpatchercontroller_begintransaction_localized(controller, count < 2 ? moving_syms().sizebox : moving_syms().sizeboxes);
        transactionOpen = true;
    }
    collectMovingBoxes(count, boxes);
    isSizingBoxes = true;
    sizingMode = mode;
    moving_show_layer(hideWhenDraggingLayer.get(), false);
    tellListeners([this, byMouse](PatcherComponentListener *l) { l->sizeBoxBegin(this, byMouse); });
}

// Does nothing unless sizing is in progress. It always commits; there is no cancelling path here
// as there is in endMoveBoxes.
void PatcherComponent::endSizeBoxes() {
    if (!isSizingBoxes) return;
    tellListeners([this](PatcherComponentListener *l) { l->sizeBoxEnd(this); });
    isSizingBoxes = false;
    sizingMode = sizingNone;
    moving_show_layer(hideWhenDraggingLayer.get(), true);
    updateDragoverFeedback(true);
    finishMoveOrSizeObjects(false);
}

// Takes the edges as dragged and adjusts them in place to the ratio of `start`. For a side the
// other dimension grows evenly about its centre; for a corner the opposite corner stays put and
// the dimension that grew more, in proportion, sets the size.
void PatcherComponent::constrainAspectRatio(SizingMode mode, double &left, double &top, double &right,
                                            double &bottom, const t_rect &start) {
    const double x0 = start.x, y0 = start.y, w0 = start.width, h0 = start.height;
    // A start without extent has no ratio to keep.
    if (w0 == 0 || h0 == 0) return;
    switch (mode) {
        case sizingRight:
        case sizingLeft: {
            // With a start of 100 by 50 and a width dragged to 140, d is (140 * 50 / 100 - 50) *
            // 0.5 = 10. Top and bottom each go out by 10, giving 140 by 70.
            const double d = ((right - left) * h0 / w0 - h0) * 0.5;
            top = y0 - d;
            bottom = y0 + h0 + d;
            break;
        }
        case sizingTop:
        case sizingBottom: {
            const double d = (w0 * (bottom - top) / h0 - w0) * 0.5;
            left = x0 - d;
            right = x0 + w0 + d;
            break;
        }
        case sizingTopLeft:
            // Compares the growth of both dimensions by cross-multiplying, which avoids dividing.
            // With a start of 100 by 50 and both edges pulled out by 10, 10 * 50 - 10 * 100 is
            // negative: the height grew by 20 percent, the width by 10. The height leads, and the
            // width becomes 100 * 60 / 50 = 120. The other corners make the same comparison with
            // signs to suit their edges.
            if ((x0 - left) * h0 + (top - y0) * w0 < 0)
                left = right - w0 * (bottom - top) / h0;
            else
                top = bottom - (right - left) * h0 / w0;
            break;
        case sizingTopRight:
            if ((x0 - right) * -h0 + (top - (y0 + h0)) * w0 < 0)
                right = left + w0 * (bottom - top) / h0;
            else
                top = bottom - (right - left) * h0 / w0;
            break;
        case sizingBottomRight:
            if ((x0 - right) * h0 + (bottom - y0) * w0 > 0)
                right = left + w0 * (bottom - top) / h0;
            else
                bottom = top + (right - left) * h0 / w0;
            break;
        case sizingBottomLeft:
            if ((x0 - left) * -h0 + (bottom - (y0 + h0)) * w0 > 0)
                left = right - w0 * (bottom - top) / h0;
            else
                bottom = top + (right - left) * h0 / w0;
            break;
        default: break;
    }
}

void PatcherComponent::sizeBoxes(double dx, double dy) {
    if (!isSizingBoxes) return;
    const SizingMode mode = sizingMode;
    // Splits the offset among the edges the handle moves; the others get 0 and stay where the
    // gesture began.
    const double dl0 = moving_left(mode) ? dx : 0, dr0 = moving_right(mode) ? dx : 0;
    const double dt0 = moving_top(mode) ? dy : 0, db0 = moving_bottom(mode) ? dy : 0;
    const bool shift = juce::ModifierKeys::currentModifiers.isShiftDown();
    symbol *which = rectKindForView();

    jpatcher_beginbulkupdate(patcher);
    for (juce::Component *c : movingBoxes) {
        BoxComponent *bc = moving_box(c);
        t_jbox *b = bc ? bc->getBox() : nullptr;
        // A box that may not grow stays in the list and is still passed to the commit, with its
        // rectangle untouched.
        if (!b || jbox_get_nogrow(b)) continue;
        const bool growy = jbox_get_growy(b) != 0, growboth = jbox_get_growboth(b) != 0;
        // A box with growy but not growboth keeps its ratio even without Shift.
        const bool keepAspect = shift || (growy && !growboth);
        // Shift on a box with neither grow flag scales its text with the rectangle, provided it
        // has a fontsize attribute.
        const bool fontScaling = !growy && !growboth && shift && moving_has_attribute(&b->b_ob, moving_syms().fontsize);
        t_rect now{};
        jbox_get_rect_for_sym(&b->b_ob, which, &now);
        const t_rect start = moving_start_rect(c, now);
        // Each box starts from the step's offsets; what its size limits
        // correct applies to it alone.
        double dl = dl0, dr = dr0, dt = dt0, db = db0;
        t_rect candidate{};
        // The first pass finds out what the box's limits allow and corrects the offsets; the
        // second works the rectangle out again from them, so that ratio and snapping hold for the
        // corrected size as well. Font scaling leaves before the height is reset and the limits
        // are asked.
        for (int pass = 0; pass < 2; ++pass) {
            double left = start.x + dl, top = start.y + dt;
            double right = start.x + start.width + dr, bottom = start.y + start.height + db;
            if (keepAspect) constrainAspectRatio(mode, left, top, right, bottom, start);
            candidate = {left, top, right - left, bottom - top};
            quantizeRectForCurrentZoomFactor(candidate, true);
            if (fontScaling) break;
            // A box that grows neither way only grows horizontally.
            if (!growy && !growboth) {
                candidate.y = start.y;
                candidate.height = start.height;
            }
            if (pass == 1) break;
            // The box's own limits: the dragged edge follows them, the other stays.
            t_rect permitted = candidate;
            // Works on a copy, so the difference from the candidate shows how much was corrected.
            // Say a box 100 wide has its left edge dragged by 80: the candidate is 20 wide, and if
            // 50 is permitted, dl drops by 30 to 50. The left edge then stops 50 in, and the right
            // edge has not moved.
            jbox_checksize(b, which, &permitted);
            bool changed = false;
            if (permitted.width != candidate.width) {
                if (moving_left(mode))
                    dl -= permitted.width - candidate.width;
                else
                    dr -= candidate.width - permitted.width;
                changed = true;
            }
            if (permitted.height != candidate.height) {
                if (moving_top(mode))
                    dt -= permitted.height - candidate.height;
                else
                    db -= candidate.height - permitted.height;
                changed = true;
            }
            if (!changed) break;
        }
        const double startFont = moving_start_value(c, PROP_START_FONTSIZE, 0);
        if (fontScaling) {
            // Recorded once, before the call below changes the font. Later steps must not
            // overwrite it, or the size to return to would be lost.
            if (startFont == 0) c->getProperties().set(PROP_START_FONTSIZE, jbox_get_fontsize(b));
            jbox_setrect_scalefontsize(b, which, &candidate);
        } else {
            // Shift let go while scaling: the font comes back.
            if (startFont > 0) jbox_set_fontsize(b, startFont);
            jbox_set_rect_for_sym(&b->b_ob, which, &candidate);
        }
    }
    jpatcher_finishbulkupdate(patcher);
    tellListeners([this](PatcherComponentListener *l) { l->sizedBox(this); });
    updateDragoverFeedback(false);
}

// --- The commit --------------------------------------------------------------------------------------

void PatcherComponent::finishMoveOrSizeObjects(bool cancel) {
    symbol *which = rectKindForView();
    std::vector<atom> boxes = moving_box_atoms(movingBoxes);
    t_rect span{};
    // Measured before the commit loop, while the boxes stand where the gesture left them. It
    // decides at the end whether the view has to scroll.
    if (!boxes.empty()) jpatcher_boxspan(patcher, view, static_cast<long>(boxes.size()), boxes.data(), &span);
    const bool hadBoxes = !movingBoxes.empty();
    // Taken out first: a box the controller frees meanwhile leaves the list alone.
    std::vector<juce::Component *> list;
    list.swap(movingBoxes);
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        BoxComponent *b = moving_box(*it);
        if (!b) continue;
        t_rect now{};
        jbox_get_rect_for_sym(&b->getBox()->b_ob, which, &now);
        // Start and font have to be read before moving_remove_start below. A font of 0 says that
        // no scaling took place.
        t_rect start = moving_start_rect(b, now);
        const double font = moving_start_value(b, PROP_START_FONTSIZE, 0);
        // The controller is handed the rectangle the box came from; the box itself already holds
        // the new one.
        jpatchercontroller_finishmoveorsizebox(controller, b->getBox(), which, &start, font);
        moving_remove_start(b);
        b->repaint();
    }
    movingBoxes.clear();
    movingBoxes.shrink_to_fit();
    // Closed after all boxes have been handed over, which is what makes them one undo step. This
    // also runs for an empty list, so the early return must stay below it.
    if (transactionOpen) {
        if (cancel)
            jpatchercontroller_canceltransaction(controller, 1);
        else
            jpatchercontroller_endtransaction(controller);
        transactionOpen = false;
    }
    if (!hadBoxes) return;
    t_rect visible{};
    object_method(view, moving_syms().getvisiblecanvasrect, &visible);
    // Any overlap with the visible area is enough to leave the scroll position alone. Only boxes
    // that ended up wholly outside, for instance after repeated arrow keys, are scrolled into
    // view.
    if (jgraphics_rectintersectsrect(&span, &visible))
        doUpdateBounds(false, true);
    else
        scrollViewportToShow({span.x, span.y, span.width, span.height}, true);
}

// --- The group scaling tool's toggle -----------------------------------------------------------------

void PatcherComponent::handle_scale_menu(long mode) {
    // Choosing the mode that is already active closes the tool. Choosing the other one goes on and
    // replaces it.
    if ((mode == 0 && isScaleActive()) || (mode == 1 && isScaleSpaceActive())) {
        boxScalingComponent.reset();
        return;
    }
    // Must come before the count, so that the test below sees the selection as it applies to the
    // current view.
    selectedBoxes.updateSelectionForView();
    if (selectedBoxes.getNumSelected() < 1) return;
    std::unique_ptr<juce::Component> tool = createBoxScalingComponent(mode);
    // If no tool could be made, one that is already open stays.
    if (!tool) return;
    boxScalingComponent = std::move(tool);
}

}  // namespace qor::editor
