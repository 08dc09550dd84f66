// Drawing patch cords with the mouse. A cord starts at an outlet (or, drawn
// backwards, at an inlet) as a real cord of the patcher with one end free;
// the free end follows the mouse and the canvas keeps, as the part near the
// mouse, the inlet (outlet) the cord would connect to. That target is the
// nearest connectable one among the boxes around the mouse, ahead of the
// mouse's motion and on the mouse's side of the source box, so that a quick,
// rough move toward an inlet lands on it. Dragging a selected cord's end
// handle re-routes every selected cord that shares that end (Alt: copies
// them), fanned out by the target's inlet spacing.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/cords/cord_animation.h"
#include "editor/cords/cord_component.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_hittest.h"

namespace qor::editor {

namespace {

t_jpatchline *connecting_cord(object *l) { return reinterpret_cast<t_jpatchline *>(l); }

// The horizontal distance between inlets (which 0) or outlets (which 1) 0 and 1 of the box.
double connecting_io_spacing(t_jbox *b, long which) {
    // Both rectangles start zeroed and only their x is used. The caller checks that the box has at
    // least two inlets or outlets before asking, since the distance needs numbers 0 and 1 to
    // exist.
    t_rect r0{}, r1{};
    jbox_ioplacement(b, nullptr, 0, &r0, nullptr, which);
    jbox_ioplacement(b, nullptr, 1, &r1, nullptr, which);
    return r1.x - r0.x;
}

// A list of boxes the patcher gave, freed with the list.
struct connecting_box_list {
    // The patcher's filter calls shrink this list in place: they lower count and rewrite the front
    // of boxes. Entries at or past count are stale, and the one allocation is freed when the scope
    // ends, on every early return too.
    long count = 0;
    atom *boxes = nullptr;
    ~connecting_box_list() {
        if (boxes) sysmem_freeptr(boxes);
    }
    bool contains(t_jbox *b) const {
        for (long i = 0; i < count; ++i)
            if (atom_getobj(boxes + i) == &b->b_ob) return true;
        return false;
    }
};

// A dictionary freed at the end of the scope.
struct connecting_dictionary {
    t_dictionary *d = nullptr;
    ~connecting_dictionary() {
        if (d) object_free(d);
    }
};

}  // namespace

// --- Starting and following ------------------------------------------------------------------------

object *PatcherComponent::startConnecting(t_jbox *box, long index, bool fromOutlet) {
    // Makes a cord with one end free and puts it among the pending cords. The direction is stored
    // first because the calls below read it. Returns null, with nothing pending added, when there
    // is no box or the cord can't be made.
    connectingFromOutlet = fromOutlet;
    if (!box) return nullptr;
    // The five arguments are patcher, source box, outlet, destination box, inlet. The free end
    // keeps its zeroed box slot and gets index -1: outlet 2 of a box gives patcher, box, 2, empty,
    // -1.
    atom a[5] = {};
    atom_setobj(a, patcher);
    if (fromOutlet) {
        atom_setobj(a + 1, &box->b_ob);
        atom_setlong(a + 2, index);
        atom_setlong(a + 4, -1);
    } else {
        atom_setlong(a + 2, -1);
        atom_setobj(a + 3, &box->b_ob);
        atom_setlong(a + 4, index);
    }
    object *cord = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 5, a));
    if (!cord) return nullptr;
    // The cord must be in the list before the endpoint update below, which returns at once when
    // nothing is pending.
    pendingCords.push_back(cord);
    tellListeners([this](auto *l) { l->mouseConnectBegin(this); });
    jpatchline_set_straightthresh(connecting_cord(cord), segmentedConnecting ? 5.0 : 0.0);
    // No mouse event is at hand here, so the position comes from the main mouse source, in screen
    // coordinates. It is turned into content coordinates and then into the canvas units that the
    // cord's points use.
    const juce::Point<float> content =
        contentComponent->getLocalPoint(nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
    const juce::Point<double> p = zoomController->contentToCanvas(content.toDouble());
    // Gives the cord a point of its own for the free end: the last one (-1) when drawn from an
    // outlet, the first (0) when drawn from an inlet. updatePendingLinesEndpoint moves that same
    // point from then on.
    jpatchline_insertsegment(connecting_cord(cord), fromOutlet ? -1 : 0, p.x, p.y);
    updatePendingLinesEndpoint(content);
    return cord;
}

// Moves the free end of every pending cord to the mouse, then picks the target anew. The position
// is in content coordinates. The target found by the previous call sets the fan's spacing in this
// one.
void PatcherComponent::updatePendingLinesEndpoint(juce::Point<float> contentPosition) {
    if (pendingCords.empty()) return;
    const juce::Point<double> p = zoomController->contentToCanvas(contentPosition.toDouble());
    const long loose = connectingFromOutlet ? -1 : 0;
    // The loop runs over a copy, so a change to pendingCords during the calls to the cords can't
    // invalidate the iteration.
    for (object *cord : std::vector<object *>(pendingCords)) {
        t_jpatchline *l = connecting_cord(cord);
        t_jbox *reference = nullptr;
        if (auto *b = dynamic_cast<BoxComponent *>(nearComponent))
            reference = b->getBox();
        else
            reference = reroutedEndBox;
        // With no box under consideration and no re-routed end, fanSpacing keeps its last value.
        if (reference) {
            if (connectingFromOutlet && jbox_numinlets(reference) > 1)
                fanSpacing = connecting_io_spacing(reference, 0);
            else
                fanSpacing = jbox_numoutlets(reference) >= 2 ? connecting_io_spacing(reference, 1) : 40.0;
        }
        // tempmark holds the inlet or outlet number a re-routed cord was taken from. If the held
        // cord came from inlet 1 and the spacing is 20, a cord from inlet 3 is drawn (3 - 1) * 20
        // = 40 to the right of the mouse, and the held cord right at it.
        const double offset =
            reroutingCords ? static_cast<double>(l->tempmark - reroutedEndIndex) * fanSpacing : 0.0;
        jpatchline_setmidpoint(l, loose, p.x + offset, p.y);
        // Only moved cords carry over their old corners, so only they are straightened after the
        // free end moves.
        if (reroutingMovesCords) {
            atom one, rv;
            atom_setlong(&one, 1);
            object_method_typed(cord, gensym("straighten"), 1, &one, &rv);
        }
    }
    // The target is sought at the mouse itself, without the fan's offset; the offsets come back as
    // index differences when each cord is checked.
    updateHighlightedInletOrOutlet(p);
}

// Narrows one list of boxes step by step: near the mouse, ahead of it, not a source, connectable
// for every cord, on the right side of the anchor. The nearest inlet or outlet of what is left
// becomes the near part, which finishPendingLine later connects to.
void PatcherComponent::updateHighlightedInletOrOutlet(juce::Point<double> p) {
    if (pendingCords.empty()) return;
    // The first cord stands for all of them in direction, since pending cords all have the same
    // end free. A set box1 means the cord is drawn forward, from an outlet.
    t_jpatchline *first = connecting_cord(pendingCords.front());
    t_jbox *source = first->box1, *destination = first->box2;
    const long outlet = static_cast<long>(first->outletnum), inlet = static_cast<long>(first->inletnum);
    const bool forward = source != nullptr;
    t_jbox *anchor = forward ? source : destination;

    long part = 0, hitIndex = 0;
    t_jbox *hit = nullptr;
    jpatcher_hittest(patcher, view, &part, &hit, &hitIndex, p.x, p.y);
    if (hit && hit == anchor) {
        // No target while the mouse is over the box the cord comes from.
        updateMouseNearParameters(HitBox, boxComponentFromBox(&anchor->b_ob), 0);
        return;
    }
    // The part passed on is still the one the hit test found, which may be an inlet. The null
    // component is what marks that there is nothing to connect to.
    auto noTarget = [&] { updateMouseNearParameters(static_cast<int>(part), nullptr, -1); };
    if (!anchor) {
        noTarget();
        return;
    }
    connecting_box_list list;
    if (jpatcher_getboxes(patcher, &list.count, &list.boxes) != 0 || !list.boxes) {
        list.count = 0;
        noTarget();
        return;
    }

    // Near the mouse: within 100 units, or 1 in segmented mode.
    const double half = segmentedConnecting ? 1.0 : 100.0;
    // For the mouse at (300, 200) the square starts at (200, 100) and is 200 wide and high. In
    // segmented mode it is only 2 wide, so a box has to be practically under the mouse.
    t_rect square{p.x - half, p.y - half, 2 * half, 2 * half};
    jpatcher_rectintersectsboxrect(patcher, &square, gensym("patching_rect"), &list.count, list.boxes);

    // Ahead of the mouse: once it has moved far enough to have a direction,
    // only boxes with a connectable inlet (outlet) inside a wedge opening
    // forward from a point behind the mouse.
    if (mouseHistory.size() >= 2) {
        const juce::Point<double> newest = mouseHistory.front().toDouble(), oldest = mouseHistory.back().toDouble();
        const juce::Point<double> motion = newest - oldest;
        const double squared = motion.x * motion.x + motion.y * motion.y;
        // Compares squares, so the motion must be at least 4 long. This also keeps the division
        // below away from a zero length.
        if (squared >= 16.0) {
            const juce::Point<double> d = motion / std::sqrt(squared);
            // d has length 1, so the wedge's tip lies 50 behind the mouse for sideways motion, 30
            // for vertical motion and 40 for an exact diagonal. An inlet just passed can still be
            // caught.
            const double reach = 50.0 * d.x * d.x + 30.0 * d.y * d.y;
            const juce::Point<double> A = newest - d * reach;
            const juce::Point<double> M = A + d * 200.0;
            // Q and T lie 20 ahead of the tip and 200 to either side, which makes a very wide
            // wedge. Moving straight down at (100, 100): A is (100, 70), Q (300, 90), T (-100,
            // 90), and M (100, 270) marks which side of the two lines is inside.
            const juce::Point<double> Q = A + d * 20.0 + juce::Point<double>(d.y, -d.x) * 200.0;
            const juce::Point<double> T = A + d * 20.0 + juce::Point<double>(-d.y, d.x) * 200.0;
            const t_pt ref{M.x, M.y}, a{A.x, A.y}, q{Q.x, Q.y}, t{T.x, T.y};
            if (forward)
                jpatcher_hasconnectableinletbetweenlines(patcher, view, source, outlet, ref, a, q, a, t, &list.count,
                                                         list.boxes);
            else
                jpatcher_hasconnectableoutletbetweenlines(patcher, view, destination, inlet, ref, a, q, a, t,
                                                          &list.count, list.boxes);
        }
    }

    if (list.count > 0) {
        std::vector<atom> anchors;
        // Re-routed cords may come from several boxes, and none of those may be a target. The list
        // is never empty here, because the first cord's box was checked above.
        for (object *cord : pendingCords) {
            t_jbox *b = forward ? connecting_cord(cord)->box1 : connecting_cord(cord)->box2;
            if (!b) continue;
            anchors.emplace_back();
            atom_setobj(&anchors.back(), &b->b_ob);
        }
        jpatcher_excludeboxes(patcher, static_cast<long>(anchors.size()), anchors.data(), &list.count, list.boxes);
        // With the background locked, the candidates are queried for a background attribute of 0,
        // so that cords don't go to boxes the locked background holds.
        if (jpatcher_get_bglocked(patcher)) {
            atom zero;
            atom_setlong(&zero, 0);
            jpatcher_queryattr(patcher, gensym("background"), 0, 0, 1, &zero, &list.count, list.boxes);
        }
        // Each pass works on what the previous one left, so a box stays only if it can take every
        // pending cord.
        for (object *cord : pendingCords) {
            t_jpatchline *l = connecting_cord(cord);
            if (forward)
                jpatcher_outletcanconnect(patcher, l->box1, static_cast<long>(l->outletnum), &list.count, list.boxes);
            else
                jpatcher_inletcanconnect(patcher, l->box2, static_cast<long>(l->inletnum), &list.count, list.boxes);
        }
    }

    if (list.count > 0) {
        // On the mouse's side of the anchor's near edge; the box under the
        // mouse always stays a candidate.
        t_rect ar{};
        jbox_get_rect_for_view(anchor, view, &ar);
        // The near edge is the anchor's bottom when drawing from an outlet and its top when
        // drawing from an inlet. An anchor at y 100 with height 20 gives 120 forward and 100
        // backward.
        const double edge = forward ? ar.y + ar.height : ar.y;
        // Has to be asked before the position filter, which may drop the box.
        const bool hitWasCandidate = hit && list.contains(hit);
        jpatcher_boxverticalposition(patcher, p.y < edge ? 1 : 0, forward ? 1 : 0, edge, &list.count, list.boxes);
        // There is room for the box at the end: it was in the list before the filter and is gone
        // now, so count is at least one lower than it was.
        if (hitWasCandidate && !list.contains(hit)) atom_setobj(list.boxes + list.count++, &hit->b_ob);
    }

    t_jbox *target = nullptr;
    long index = -1;
    if (list.count > 0) {
        if (forward)
            jpatcher_nearestinlet(patcher, view, list.count, list.boxes, &target, &index, p.x, p.y);
        else
            jpatcher_nearestoutlet(patcher, view, list.count, list.boxes, &target, &index, p.x, p.y);
    }
    if (target) {
        // Every pending cord must connect, each at its offset from the target.
        for (object *cord : pendingCords) {
            // The filters above asked about boxes, this asks about the exact inlet or outlet. With
            // the held cord from inlet 1 and the target at inlet 0, a cord from inlet 0 would need
            // inlet -1, so the whole target is refused. finishPendingLine computes the same index.
            t_jpatchline *l = connecting_cord(cord);
            const long i = index + (reroutingCords ? static_cast<long>(l->tempmark) - reroutedEndIndex : 0);
            const bool ok = i >= 0 && (forward ? jbox_outletcanconnecttoinlet(target, l->box1,
                                                                                 static_cast<long>(l->outletnum), i)
                                               : jbox_outletcanconnecttoinlet(l->box2, target, i,
                                                                                 static_cast<long>(l->inletnum)));
            if (!ok) {
                target = nullptr;
                break;
            }
        }
    }
    if (target)
        updateMouseNearParameters(forward ? HitInlet : HitOutlet, boxComponentFromBox(&target->b_ob), index);
    else
        noTarget();
}

// Adds a point at the free end's place in the order, so the former free end stays behind as a
// fixed corner and the new point follows the mouse. A null cord means the first pending one.
void PatcherComponent::insertPendingLineEndpoint(object *cord, juce::Point<float> contentPosition) {
    if (!cord) cord = pendingCords.empty() ? nullptr : pendingCords.front();
    if (!cord) return;
    const juce::Point<double> p = zoomController->contentToCanvas(contentPosition.toDouble());
    jpatchline_insertsegment(connecting_cord(cord), connectingFromOutlet ? -1 : 0, p.x, p.y);
}

// --- Finishing and giving up ------------------------------------------------------------------------

void PatcherComponent::finishPendingLine(const juce::MouseEvent &e) {
    cordFinishedThisClick = true;
    auto *targetComponent = dynamic_cast<BoxComponent *>(nearComponent);
    bool shiftContinues = false;
    t_jbox *origin = nullptr;
    long originIndex = 0;
    connecting_dictionary formatting;
    // Both tests are needed: the near part can be an inlet or outlet while no component was
    // accepted as target.
    if ((nearPart == HitInlet || nearPart == HitOutlet) && targetComponent && !pendingCords.empty()) {
        t_jbox *target = targetComponent->getBox();
        const long index = nearIndex;
        // Cords put back where they were: no edit at all.
        bool direct = false;
        // A moved cord dropped on its old inlet or outlet. The transaction is cancelled with 0,
        // where the paths that bring removed cords back pass 1, and the cords then connect through
        // their own method instead of the controller. Clearing transactionOpen keeps
        // abandonPendingLine from closing the transaction again.
        if (reroutingMovesCords && handleUnderMouse && target == reroutedEndBox && index == reroutedEndIndex) {
            if (transactionOpen) jpatchercontroller_canceltransaction(controller, 0);
            transactionOpen = false;
            direct = true;
        }
        t_jpatchline *first = connecting_cord(pendingCords.front());
        // Where the cord started and how it looks are read now, before it is connected or freed,
        // so that an equal one can be started after the cleanup.
        if (e.mods.isShiftDown()) {
            origin = connectingFromOutlet ? first->box1 : first->box2;
            originIndex = static_cast<long>(connectingFromOutlet ? first->outletnum : first->inletnum);
            if (origin && originIndex >= 0) {
                shiftContinues = true;
                formatting.d = jpatchline_getformatting(first);
            }
        }
        bool connected = false;
        // Runs over a copy because connected cords are erased from pendingCords inside the loop.
        for (object *cord : std::vector<object *>(pendingCords)) {
            t_jpatchline *l = connecting_cord(cord);
            const long i = index + (reroutingCords ? static_cast<long>(l->tempmark) - reroutedEndIndex : 0);
            // Finished cords become selected, except when Shift carries on with a new cord.
            if (!shiftContinues)
                if (auto *c = dynamic_cast<SelectableComponent *>(cordComponentFromCord(cord)))
                    selectedCords.addToSelection(c);
            long result = -1;
            if (direct)
                result = static_cast<long>(reinterpret_cast<intptr_t>(
                    object_method(cord, gensym("completeconnection"), target, reinterpret_cast<void *>(i))));
            else
                result = jpatchercontroller_completeconnection(controller, cord, &target->b_ob, i);
            // A cord refused stays pending, to be faded out below.
            if (result == 0) {
                connected = true;
                std::erase(pendingCords, cord);
            }
        }
        if (!connected && !direct && transactionOpen) {
            if (reroutingMovesCords) {
                // Nothing took the moved cords: undo their removal, so that
                // they come back as they were.
                jpatchercontroller_setpatcherview(controller, view);
                // The controller is given the view just for the length of the cancel and then
                // loses it again, as in abandonPendingLine.
                jpatchercontroller_canceltransaction(controller, 1);
                jpatchercontroller_setpatcherview(controller, nullptr);
                transactionOpen = false;
            } else {
                jpatchercontroller_renametransaction_localized(controller, gensym("removeline"));
            }
        }
    }
    // Runs after success too: it fades out refused cords, ends a transaction still open and resets
    // the re-routing state. It has to come before the new cord starts, which it would otherwise
    // free, and before restartedConnecting is set, which it clears.
    abandonPendingLine(false);
    if (shiftContinues) {
        if (object *cord = startConnecting(origin, originIndex, connectingFromOutlet)) {
            if (formatting.d) jpatchline_applyformatting(connecting_cord(cord), formatting.d);
        }
        restartedConnecting = true;
    }
}

// The common end of every connecting gesture. With immediate set, the cords go without a fade and
// a move is taken back; otherwise they fade, more slowly while Shift is down.
void PatcherComponent::abandonPendingLine(bool immediate) {
    cordFinishedThisClick = true;
    const bool hadPending = !pendingCords.empty();
    const double fade = immediate ? 0.0 : juce::ModifierKeys::currentModifiers.isShiftDown() ? 2000.0 : 125.0;
    // Each cord leaves the list before it is freed, and the loop tests the list afresh each time,
    // since linenotify_free also erases from it.
    while (!pendingCords.empty()) {
        object *cord = pendingCords.front();
        pendingCords.erase(pendingCords.begin());
        jpatchline_free_animated(connecting_cord(cord), fade);
    }
    // Listeners get a single end here, while a re-route of three cords has sent three begins, one
    // from each startConnecting.
    tellListeners([this](auto *l) { l->mouseConnectEnd(this); });
    if (transactionOpen) {
        jpatchercontroller_setpatcherview(controller, view);
        // Cancelling with 1 brings moved cords back. In the other cases the transaction ends as it
        // stands, so moved cords dropped on an empty spot stay removed.
        if (hadPending && reroutingMovesCords && immediate)
            jpatchercontroller_canceltransaction(controller, 1);
        else
            jpatchercontroller_endtransaction(controller);
        jpatchercontroller_setpatcherview(controller, nullptr);
        transactionOpen = false;
    }
    if (hideWhenDraggingLayer)
        for (juce::Component *child : hideWhenDraggingLayer->getChildren()) child->setVisible(true);
    reroutingCords = false;
    reroutingMovesCords = false;
    restartedConnecting = false;
    reroutedEndBox = nullptr;
    fanSpacing = 0;
}

// --- Re-routing by an end handle ----------------------------------------------------------------------

void PatcherComponent::handleDragConnection(const juce::MouseEvent &event) {
    // The gesture is set up once; later drags only move the free ends, through
    // connectingMouseDrag.
    if (reroutingCords) return;
    const juce::MouseEvent e = event.getEventRelativeTo(contentComponent.get());
    // The child being pressed stays shown. abandonPendingLine shows them all again.
    if (hideWhenDraggingLayer)
        for (juce::Component *child : hideWhenDraggingLayer->getChildren())
            if (!child->isMouseButtonDown()) child->setVisible(false);
    auto *held = dynamic_cast<PatchlineComponent *>(nearComponent);
    auto *handle = dynamic_cast<PatchlineHandleComponent *>(handleUnderMouse.getComponent());
    if (!held || !handle) return;
    // Handle 0 sits at the cord's outlet end, any other at its inlet end.
    const bool inletEnd = handle->getEndIndex() != 0;
    reroutingCords = true;
    if (e.mods.isAltDown()) {
        reroutingMovesCords = false;
        if (!transactionOpen) jpatchercontroller_begintransaction_localized(controller, gensym("dupconnection"));
    } else {
        reroutingMovesCords = true;
        jpatchercontroller_begintransaction_localized(controller, gensym("movelines"));
    }
    fanSpacing = 0;
    segmentedConnecting = false;
    transactionOpen = true;
    // These must be set before the first startConnecting below, whose endpoint update already
    // reads them. The held cord's index is the zero point of the fan.
    t_jpatchline *heldCord = held->getLine();
    reroutedEndBox = inletEnd ? heldCord->box2 : heldCord->box1;
    reroutedEndIndex = static_cast<long>(inletEnd ? heldCord->inletnum : heldCord->outletnum);
    const juce::Point<double> at = zoomController->contentToCanvas(e.position.toDouble());

    std::vector<atom> removed;
    // Collected before the loop, which changes the selection while it works. When mapping is
    // enabled nothing is chosen, and the gesture ends at the check for pending cords.
    std::vector<PatchlineComponent *> chosen;
    if (object_attr_getlong(view, gensym("ismappingenabled")) == 0)
        for (SelectableComponent *item : selectedCords.getItemArray())
            if (auto *c = dynamic_cast<PatchlineComponent *>(item))
                if ((inletEnd ? c->getLine()->box2 : c->getLine()->box1) == reroutedEndBox) chosen.push_back(c);
    for (PatchlineComponent *c : chosen) {
        t_jpatchline *old = c->getLine();
        t_jbox *keptBox = inletEnd ? old->box1 : old->box2;
        const long keptIndex = static_cast<long>(inletEnd ? old->outletnum : old->inletnum);
        const t_atom_long detached = inletEnd ? old->inletnum : old->outletnum;
        std::vector<double> midpoints;
        t_atom_long wiretapId = 0, wiretapFlags = 0;
        // Corners and wiretap are read while the old cord still exists, to be put on its
        // replacement.
        if (reroutingMovesCords) {
            long ac = 0;
            atom *av = nullptr;
            if (object_attr_getvalueof(&old->ob, gensym("midpoints"), &ac, &av) == 0 && av) {
                for (long i = 0; i < ac; ++i) midpoints.push_back(atom_getfloat(av + i));
                sysmem_freeptr(av);
            }
            wiretapId = old->wiretapid;
            wiretapFlags = old->wiretapflags;
        } else {
            selectedCords.clear();
        }
        connecting_dictionary formatting{jpatchline_getformatting(old)};
        // The end that stays decides the direction: taking off the inlet end leaves the outlet, so
        // the new cord is drawn from an outlet.
        object *cord = keptBox ? startConnecting(keptBox, keptIndex, inletEnd) : nullptr;
        // A cord without a replacement is not put on the removal list and so stays as it is.
        if (!cord) continue;
        if (reroutingMovesCords) {
            removed.emplace_back();
            atom_setobj(&removed.back(), &old->ob);
        }
        t_jpatchline *fresh = connecting_cord(cord);
        // Set only after startConnecting has placed the cord, so the fan's offset first counts
        // properly in the update at the end of this method.
        fresh->tempmark = detached;
        if (auto *fc = dynamic_cast<PatchlineComponent *>(cordComponentFromCord(cord))) {
            // The handle under the mouse moves to a cord that will live on, since its old cord is
            // about to be removed. If several cords share the held index, the last one gets it.
            if (fresh->tempmark == reroutedEndIndex) fc->movePatchlineHandleComponentToThisLine(handle);
            selectedCords.addToSelection(fc);
        }
        object_method(cord, gensym("initpaintmethod"));
        if (reroutingMovesCords && !midpoints.empty()) {
            // The old corners, with the free end at the mouse.
            std::vector<atom> points(midpoints.size() + 2);
            // The points are flat x, y pairs. Old corners 10, 20, 30, 40 become 10, 20, 30, 40,
            // mouse x, mouse y for a free inlet end, and mouse x, mouse y, 10, 20, 30, 40 for a
            // free outlet end.
            const size_t start = inletEnd ? 0 : 2;
            for (size_t i = 0; i < midpoints.size(); ++i) atom_setfloat(&points[start + i], midpoints[i]);
            const size_t end = inletEnd ? midpoints.size() : 0;
            atom_setfloat(&points[end], at.x);
            atom_setfloat(&points[end + 1], at.y);
            object_attr_setvalueof(cord, gensym("midpoints"), static_cast<long>(points.size()), points.data());
        }
        if (formatting.d) jpatchline_applyformatting(fresh, formatting.d);
        if (wiretapId || wiretapFlags)
            object_method(cord, gensym("addwiretap"), reinterpret_cast<void *>(wiretapId),
                          reinterpret_cast<void *>(wiretapFlags));
    }
    // The old cords go in one call, after all of them have been read and inside the open
    // transaction, so that cancelling it can restore them.
    if (reroutingMovesCords && !removed.empty())
        jpatchercontroller_removelines(controller, static_cast<long>(removed.size()), removed.data());
    // No cord could be drawn again: the gesture ends here, changing nothing.
    if (pendingCords.empty()) {
        abandonPendingLine(true);
        return;
    }
    updatePendingLinesEndpoint(e.position);
}

// --- What the canvas's mouse handlers hand on ---------------------------------------------------------

bool PatcherComponent::connectingMouseDown(const juce::MouseEvent &event) {
    // The four handlers below return whether they used the event; false leaves it to the caller.
    if (pendingCords.empty()) return false;
    const juce::MouseEvent e = event.getEventRelativeTo(contentComponent.get());
    if (segmentedConnecting && e.mods.isAltDown()) {
        // Alt takes back the corner next to the free end.
        object *first = pendingCords.front();
        const long corners = object_attr_getlong(first, gensym("nummidpoints"));
        // With three points drawn forward the free end is number 2, so number 1 goes. Drawn
        // backward the free end is number 0, and number 1 goes again. With fewer than two points
        // nothing is removed, but the press still counts as used.
        const long corner = connectingFromOutlet ? corners - 2 : 1;
        if (corners >= 2) object_method(first, gensym("removesegment"), reinterpret_cast<void *>(corner));
        return true;
    }
    // With Command down a press doesn't connect, even over a valid target: it gives the cord up,
    // or in segmented mode adds a corner.
    if (!e.mods.isCommandDown() && (nearPart == HitInlet || nearPart == HitOutlet) &&
        dynamic_cast<BoxComponent *>(nearComponent)) {
        finishPendingLine(e);
        return true;
    }
    if (!segmentedConnecting) {
        abandonPendingLine(false);
        return true;
    }
    insertPendingLineEndpoint(pendingCords.front(), e.position);
    return true;
}

bool PatcherComponent::connectingMouseMove(const juce::MouseEvent &event) {
    if (pendingCords.empty()) return false;
    updatePendingLinesEndpoint(event.getEventRelativeTo(contentComponent.get()).position);
    return true;
}

bool PatcherComponent::connectingMouseDrag(const juce::MouseEvent &event) {
    const juce::MouseEvent e = event.getEventRelativeTo(contentComponent.get());
    if (!pendingCords.empty()) {
        // Comes before the handle test: once handleDragConnection has made its cords, further
        // drags land here.
        updatePendingLinesEndpoint(e.position);
        return true;
    }
    if (handleUnderMouse) {
        handleDragConnection(e);
        return true;
    }
    return false;
}

bool PatcherComponent::connectingMouseUp(const juce::MouseEvent &event) {
    if (pendingCords.empty()) return false;
    const juce::MouseEvent e = event.getEventRelativeTo(contentComponent.get());
    // Segmented, or after a Shift release, the cord stays until Command.
    if ((segmentedConnecting || restartedConnecting) && !e.mods.isCommandDown()) return false;
    // Releasing with Command gives the cord up even over a target. Without it, finishPendingLine
    // connects if there is a target and otherwise lets the cord fade.
    if (e.mods.isCommandDown())
        abandonPendingLine(false);
    else
        finishPendingLine(e);
    return true;
}

}  // namespace qor::editor
