// The canvas's mouse where no box takes it: presses on the empty canvas
// (deselecting, the marquee, the window rectangle's edges, hand scrolling, a
// new object box at a double click), presses on cords (selecting, removing a
// corner, dragging a segment), the hover over cords, and one
// pointer at a time. While cords are being connected, the connecting takes
// the events.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

#include "editor/boxes/box_component.h"
#include "editor/canvas/hover.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "editor/cords/cord_component.h"
#include "editor/view/patcherview.h"
#include "kernel/messaging/symbol_by_text.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_hittest.h"

namespace qor::editor {

namespace {

// mouseHistory is kept newest first, and entries past the tenth are dropped from its old end.
constexpr size_t kMouseHistory = 10;

// A null view counts as mapping off, so callers need no check of their own.
bool mapping_on(object *view) { return view && object_attr_getlong(view, S("ismappingenabled")) != 0; }

void repaint_mapping_overlay(PatcherViewport *viewport) {
    if (viewport)
        if (juce::Component *overlay = viewport->getMappingOverlay()) overlay->repaint();
}

atom object_atom(object *o) {
    atom a;
    atom_setobj(&a, o);
    return a;
}

}  // namespace

// The source's type and index are recorded because mouseDrag and mouseUp ignore events from
// another pointer. While mouseIsDown is set, a second press and the hover handlers return early.
void PatcherComponent::beginMouseDown(const juce::MouseEvent &e, juce::Component *pressed) {
    mouseIsDown = true;
    pressedComponent = pressed;
    mouseSourceType = e.source.getType();
    mouseSourceIndex = e.source.getIndex();
}

// Positions are stored in canvas units, not content pixels. The event may be relative to any
// component, since it is converted to the content component first.
void PatcherComponent::addMousePositionToHistory(const juce::MouseEvent &event) {
    const juce::MouseEvent e = event.getEventRelativeTo(contentComponent.get());
    const juce::Point<double> p = zoomController->contentToCanvas(e.position.toDouble());
    mouseHistory.insert(mouseHistory.begin(), p.toFloat());
    if (mouseHistory.size() > kMouseHistory) mouseHistory.resize(kMouseHistory);
}

// --- Cords under the mouse ------------------------------------------------------------------------

juce::Component *PatcherComponent::getPatchLineForMouseEvent(const juce::MouseEvent &event, int *segment) {
    // A handle stands in for the cord it belongs to. segment is not written on this path, so
    // callers set it to 0 beforehand, which handleClickOnPatchline takes as no corner to remove
    // and no segment to drag.
    if (auto *handle = dynamic_cast<PatchlineHandleComponent *>(handleUnderMouse.getComponent()))
        return handle->getCordComponent();
    if (!cordLayer->isVisible()) return nullptr;
    const juce::MouseEvent e = event.getEventRelativeTo(contentComponent.get());
    // The side of the hit square grows with the zoom: at a factor of 1, 3.5 rounds to 4 pixels; at
    // 0.4, 1.4 rounds to 1. Results under 2, including 0, become 1, so the square is not empty at
    // small zooms.
    int s = static_cast<int>(std::lround(3.5 * zoomController->getZoomFactor()));
    if (s < 2) s = 1;
    auto test = [&](juce::Component *c) -> bool {
        auto *cord = dynamic_cast<PatchlineComponent *>(c);
        if (!cord || !cord->isVisible() || !cord->getParentComponent()) return false;
        // The cord tests in its parent's coordinates, so the point is moved there from the content
        // component before the square is built.
        const juce::Point<int> at =
            cord->getParentComponent()->getLocalPoint(contentComponent.get(), e.position).roundToInt();
        const juce::Rectangle<int> square(at.x - s / 2, at.y - s / 2, s, s);
        int k = 0;
        if (!cord->intersects(square, &k)) return false;
        // Written on a hit alone, so a miss leaves the caller's value as it was. Callers that
        // don't need the segment may pass null.
        if (segment) *segment = k;
        return true;
    };
    // Selected cords are tried first: where cords overlap, the press goes to one already selected
    // rather than to whichever comes first in cordComponents.
    for (SelectableComponent *c : selectedCords.getItemArray())
        if (test(c)) return c;
    for (const auto &c : cordComponents)
        if (test(c.get())) return c.get();
    return nullptr;
}

void PatcherComponent::handleClickOnPatchline(const juce::MouseEvent &e, juce::Component *c, int segment) {
    auto *cord = dynamic_cast<PatchlineComponent *>(c);
    if (!cord) return;
    // With pressPart at HitLine, mouseDrag draws no marquee and mouseUp opens no object palette.
    // pressedComponent changes from the canvas to the cord so that mouseUp can find the cord to
    // deselect.
    pressPart = HitLine;
    pressModifiers = e.mods;
    pressedComponent = cord;
    tellListeners([this](PatcherComponentListener *l) { l->mouseDownOverLine(this); });
    // The index passed is one below the segment hit, so a press on segment 2 passes 1. Segment 0
    // has no such index and falls through to ordinary selecting.
    if (e.mods.isCommandDown() && segment > 0) {
        atom a = object_atom(cord->getObject());
        jpatchercontroller_removesegment(controller, &a, segment - 1);
        return;
    }
    const bool popup = e.mods.isPopupMenu();
    if (e.mods.isShiftDown()) {
        // A cord added here must survive its own release, so cordAddedByClick tells mouseUp not to
        // deselect it. A cord that was selected before the press leaves the flag clear and is
        // deselected at release.
        if (!cord->isSelected()) {
            selectedCords.addToSelection(cord);
            cordAddedByClick = true;
        }
        // mouseDown has just cleared the flag, so the toggle sets it and mouseDrag ignores the
        // rest of this press.
        if (popup) suppressDrag = !suppressDrag;
        return;
    }
    // A press on a cord that is already selected leaves the whole selection alone. On an
    // unselected one, both other cords and boxes are deselected first.
    if (!cord->isSelected()) {
        selectedCords.clear();
        deselectAll(SelectionBoxes);
        selectedCords.addToSelection(cord);
    }
    if (popup) {
        suppressDrag = !suppressDrag;
        return;
    }
    // The first and last segments can't be dragged. With three midpoints, segments 1 and 2 qualify
    // while 0 and 3 do not; with one midpoint or none, no segment does.
    if (segment > 0 && segment < jpatchline_get_nummidpoints(cord->getLine())) {
        segmentDragCord = cord;
        segmentDragIndex = segment;
        // The transaction spans the whole drag, so its many small moves are grouped.
        // transactionOpen stops a second one from being opened and tells mouseUp to end this one.
        if (!transactionOpen) {
            jpatchercontroller_begintransaction_localized(controller, S("movesegment"));
            transactionOpen = true;
        }
        firstSegmentMoveStep = true;
    }
}

// Each step moves the segment by the distance since the last step, not since the press, so
// lastMousePosition must advance with every call or distance would be counted twice.
void PatcherComponent::handleDragPatchline(const juce::MouseEvent &event) {
    const juce::MouseEvent e = event.getEventRelativeTo(contentComponent.get());
    auto *cord = dynamic_cast<PatchlineComponent *>(segmentDragCord.getComponent());
    if (cord) {
        // Both points are converted before subtracting, so the difference is in canvas units and
        // any fixed offset between the two coordinate systems cancels out.
        const juce::Point<double> now = zoomController->contentToCanvas(e.position.toDouble());
        const juce::Point<double> before = zoomController->contentToCanvas(lastMousePosition.toDouble());
        atom a = object_atom(cord->getObject());
        jpatchercontroller_movesegment(controller, &a, firstSegmentMoveStep ? 1 : 0, segmentDragIndex,
                                       now.x - before.x, now.y - before.y);
    }
    // The first movesegment call of a drag passes 1, the later ones 0. handleClickOnPatchline sets
    // the flag again for the next drag.
    firstSegmentMoveStep = false;
    lastMousePosition = e.position;
    addMousePositionToHistory(e);
}

// --- The window rectangle --------------------------------------------------------------------------

PatcherComponent::OpenRectSizing PatcherComponent::canSizeOpenRect(const juce::MouseEvent &event) const {
    OpenRectSizing answer;
    // Both directions are allowed unless the view's owner has a cansizeopenrect method and changes
    // these values.
    long widthAllowed = 1, heightAllowed = 1;
    if (object *owner = object_attr_getobj(view, S("owner")); owner && zgetfn(owner, S("cansizeopenrect")))
        object_method(owner, S("cansizeopenrect"), &widthAllowed, &heightAllowed);
    // An owner that refuses the height puts the canvas in device mode, where the edge is measured
    // from the patcher's device size instead of its openrect.
    answer.device = heightAllowed == 0;
    const juce::MouseEvent e = event.getEventRelativeTo(contentComponent.get());
    const juce::Point<double> p = zoomController->contentToCanvas(e.position.toDouble());
    double w = 0, h = 0;
    if (answer.device) {
        w = object_attr_getfloat(patcher, S("devicewidth"));
        h = object_attr_getfloat(patcher, S("deviceheight"));
    } else {
        double r[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(patcher, S("openrect"), 4, r);
        w = r[2];
        h = r[3];
    }
    // The mouse must be within 2 units of an edge and not beyond the other edge by 2 or more. With
    // w 400 and h 300, (401, 200) gives the width, (401, 301) gives both, and (401, 310) gives
    // neither. A size below 1 puts no limit on the other direction.
    answer.width = widthAllowed && w > 0 && std::abs(p.x - w) <= 2 && (h < 1 || p.y < h + 2);
    answer.height = heightAllowed && h != 0 && std::abs(p.y - h) <= 2 && (w < 1 || p.x < w + 2);
    return answer;
}

namespace {

// One step of a drag of the window rectangle's edge.
void size_open_rect_step(PatcherComponent &c, const juce::MouseEvent &e) {
    // The distance is taken from the press and added to the size at the press, so clamping does
    // not build up. A width of 100 dragged by -120 stops at 5; back at -50 it is 50 again.
    const juce::Point<double> from = c.zoomController->contentToCanvas(c.mouseDownPosition.toDouble());
    const juce::Point<double> to = c.zoomController->contentToCanvas(e.position.toDouble());
    double w = c.openRectAtPress.width, h = c.openRectAtPress.height;
    // Only the edges dragged change, and none below 5 units.
    if (c.sizingOpenRectWidth) w = std::max(5.0, w + to.x - from.x);
    if (c.sizingOpenRectHeight) h = std::max(5.0, h + to.y - from.y);
    // Device mode means the height was refused, so canSizeOpenRect reports no height edge and the
    // width is the one value to write.
    if (c.sizingDeviceWidth) {
        atom a;
        atom_setfloat(&a, w);
        jpatchercontroller_setpatcherattr(c.controller, S("devicewidth"), 1, &a);
    } else {
        // The attribute takes all four values together, so the position from the press is written
        // back unchanged beside the new size.
        atom a[4];
        atom_setfloat(a, c.openRectAtPress.x);
        atom_setfloat(a + 1, c.openRectAtPress.y);
        atom_setfloat(a + 2, w);
        atom_setfloat(a + 3, h);
        jpatchercontroller_setpatcherattr(c.controller, S("openrect"), 4, a);
    }
    c.tellListeners([&c](PatcherComponentListener *l) { l->sizedOpenRect(&c); });
}

}  // namespace

// --- Press -----------------------------------------------------------------------------------------

void PatcherComponent::mouseDown(const juce::MouseEvent &event) {
    const juce::MouseEvent e = event.getEventRelativeTo(contentComponent.get());
    // One pointer at a time: a press arriving while another is held must not overwrite the first
    // one's state.
    if (mouseIsDown) return;
    cordFinishedThisClick = false;
    beginMouseDown(e, this);
    grabKeyboardFocus();
    suppressDrag = false;
    cordAddedByClick = false;
    pressModifiers = e.mods;
    mouseDownPosition = lastMousePosition = e.position;
    mouseHistory.clear();
    addMousePositionToHistory(e);
    // Starts empty. A click without a marquee leaves it so, and mouseUp then has no area to
    // repaint.
    marqueeRect = juce::Rectangle<int>(e.getPosition().x, e.getPosition().y, 0, 0);
    setCurrentUseBox(nullptr);
    learningFocusBox = nullptr;
    repaint_mapping_overlay(viewport.get());

    const bool shift = e.mods.isShiftDown(), command = e.mods.isCommandDown();
    // The lock state at the press is remembered because mouseUp chooses its path by it, even if
    // the canvas is unlocked while the button is held.
    if (getLocked()) {
        lockedAtMouseDown = true;
        if (command && shift) {
            dragScrolling = true;
            dragScrollTotal = {};
        }
        return;
    }
    lockedAtMouseDown = false;
    // Sent after the locked return, so a locked press sends no startdrag; mouseUp likewise sends
    // enddrag on its unlocked paths alone.
    object_notify(view, S("startdrag"), nullptr);

    if (!pendingCords.empty()) {
        connectingMouseDown(e);
        return;
    }
    // Cords are tried before the window edge, so a cord lying across the edge takes the press.
    int segment = 0;
    if (juce::Component *cord = getPatchLineForMouseEvent(e, &segment)) {
        handleClickOnPatchline(e, cord, segment);
        return;
    }
    // The empty canvas.
    if (!shift && !e.mods.isCtrlDown() && !e.mods.isRightButtonDown()) deselectAll(SelectionBoxes);
    // The edge is tested before hand scrolling and before cords are deselected: a Shift-Command
    // press on the edge resizes, and sizing leaves selected cords selected.
    const OpenRectSizing sizing = canSizeOpenRect(e);
    if (sizing.width || sizing.height) {
        sizingOpenRectWidth = sizing.width;
        sizingOpenRectHeight = sizing.height;
        sizingDeviceWidth = sizing.device;
        double r[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(patcher, S("openrect"), 4, r);
        // The size at the press is the base for every later step of size_open_rect_step. In device
        // mode the position still comes from openrect, while width and height are replaced below.
        openRectAtPress = t_rect{r[0], r[1], r[2], r[3]};
        if (sizing.device) {
            openRectAtPress.width = object_attr_getfloat(patcher, S("devicewidth"));
            openRectAtPress.height = object_attr_getfloat(patcher, S("deviceheight"));
        }
        jpatchercontroller_begintransaction(controller,
                                            sizing.device ? "Change Device Width" : "Change Initial Window Position");
        transactionOpen = true;
        tellListeners([this](PatcherComponentListener *l) { l->sizeOpenRectBegin(this); });
    } else if (shift && command) {
        dragScrolling = true;
        dragScrollTotal = {};
    } else if (!shift && !e.mods.isPopupMenu()) {
        deselectAll(SelectionLines);
    }
}

// --- Hover -----------------------------------------------------------------------------------------

bool PatcherComponent::getLockedLineEdit() const { return object_attr_getlong(patcher, S("lockededit")) != 0; }

// With no cord under the mouse the function returns early, so a button already shown stays where
// it is and can still be reached.
void PatcherComponent::lockedLineEditMouseMove(const juce::MouseEvent &event) {
    const juce::MouseEvent e = event.getEventRelativeTo(contentComponent.get());
    int segment = 0;
    auto *cord = dynamic_cast<PatchlineComponent *>(getPatchLineForMouseEvent(e, &segment));
    if (!cord) return;
    const juce::Point<double> p = zoomController->contentToCanvas(e.position.toDouble());
    // Half the button's size is taken off the mouse position so that the button is centred on the
    // pointer.
    const double half = PatchlineDeleterComponent::kSize / 2.0;
    // One button per canvas: the one there follows the mouse, or gives way
    // to one for another cord.
    if (auto *there = dynamic_cast<PatchlineDeleterComponent *>(cordDeleter.getComponent())) {
        if (there->getCord() == cord) {
            there->moveTo(p.x - half, p.y - half);
            return;
        }
        delete there;
    }
    // Adding a component to a JUCE parent does not hand over ownership, so cordDeleter is kept to
    // find and delete this button when the mouse reaches another cord.
    auto *deleter = new PatchlineDeleterComponent(this, cord, p.x - half, p.y - half);
    cordDeleter = deleter;
    toolsLayer->addAndMakeVisible(deleter);
    deleter->updateComponentBounds();
}

void PatcherComponent::mouseMove(const juce::MouseEvent &event) {
    const juce::MouseEvent e = event.getEventRelativeTo(contentComponent.get());
    // Touch sources can't hover, and moves during a press belong to the drag.
    if (mouseIsDown || !e.source.canHover()) return;
    lastMousePosition = e.position;
    addMousePositionToHistory(e);
    freeInspectorButtonIfSafe();
    if (!pendingCords.empty()) {
        connectingMouseMove(e);
        return;
    }
    const bool locked = getLocked();
    int segment = 0;
    if (juce::Component *cord = getPatchLineForMouseEvent(e, &segment)) {
        updateMouseNearParameters(locked ? HitLineLocked : HitLine, cord, segment);
        if (!locked) tellListeners([this](PatcherComponentListener *l) { l->mouseMoveOverLine(this); });
    } else {
        updateMouseNearParameters(HitNothing, nullptr, 0);
        if (!locked) {
            const OpenRectSizing sizing = canSizeOpenRect(e);
            // Starting from the normal cursor restores the arrow once the mouse leaves the
            // window's edge.
            juce::MouseCursor::StandardCursorType cursor = juce::MouseCursor::NormalCursor;
            if (sizing.width && sizing.height)
                cursor = juce::MouseCursor::BottomRightCornerResizeCursor;
            else if (sizing.width)
                cursor = juce::MouseCursor::RightEdgeResizeCursor;
            else if (sizing.height)
                cursor = juce::MouseCursor::BottomEdgeResizeCursor;
            contentComponent->setMouseCursor(cursor);
        }
    }
    if (locked && getLockedLineEdit()) lockedLineEditMouseMove(e);
}

// A canvas shown inside a box tells the box listeners of the patcher around
// it that the mouse entered or left that box.
namespace {
struct enclosing {
    BoxComponent *box = nullptr;
    PatcherComponent *canvas = nullptr;
};
// Walks outward to the nearest box, then to the first canvas beyond that box. Canvases met before
// a box are passed over. A top-level canvas yields no pair, so callers check both pointers before
// using them.
enclosing enclosing_box(juce::Component *c) {
    enclosing found;
    for (juce::Component *p = c->getParentComponent(); p; p = p->getParentComponent()) {
        if (!found.box) {
            found.box = dynamic_cast<BoxComponent *>(p);
        } else if (auto *outer = dynamic_cast<PatcherComponent *>(p)) {
            found.canvas = outer;
            break;
        }
    }
    return found;
}
// Needs both box and canvas set, as they are used unchecked. The listener array is the caller's to
// free, hence the sysmem_freeptr after the loop.
void tell_box_listeners(const enclosing &at, const char *selector) {
    long count = 0;
    object **all = nullptr;
    if (jpatcher_getboxlisteners(at.canvas->patcher, &count, &all) != 0 || !all) return;
    for (long i = 0; i < count; ++i)
        object_method(all[i], S(selector), at.box->getBox(), at.canvas->view);
    sysmem_freeptr(all);
}
}  // namespace

void PatcherComponent::mouseEnter(const juce::MouseEvent &e) {
    if (mouseIsDown || !e.source.canHover()) return;
    const enclosing at = enclosing_box(this);
    if (!at.box || !at.canvas) return;
    tell_box_listeners(at, "boxmouseenter");
    // Annotations appear when the surrounding canvas is locked, whereas mouseExit clears them
    // whatever its state, so unlocking in between leaves none behind.
    if (at.canvas->getLocked()) at.box->showAnnotation();
}

void PatcherComponent::mouseExit(const juce::MouseEvent &e) {
    if (mouseIsDown || !e.source.canHover()) return;
    const enclosing at = enclosing_box(this);
    if (at.box && at.canvas) {
        tell_box_listeners(at, "boxmouseleave");
        at.box->clearAnnotation();
    }
    // The box last hovered gets its exit first, then the canvas's own hover state is reset.
    if (juce::Component *hovered = hoverBox.get()) boxMouseExit(e, hovered);
    updateMouseNearParameters(HitNothing, nullptr, 0);
}

// --- Drag ------------------------------------------------------------------------------------------

void PatcherComponent::mouseDrag(const juce::MouseEvent &event) {
    const juce::MouseEvent e = event.getEventRelativeTo(contentComponent.get());
    if (!mouseIsDown || !same_source(e, mouseSourceType, mouseSourceIndex)) return;
    if (isCurrentlyBlockedByAnotherModalComponent() || suppressDrag) return;
    // Tested before the lock, because hand scrolling also works on a locked canvas.
    if (dragScrolling) {
        handleDragScroll(e);
        return;
    }
    if (lockedAtMouseDown || getLocked() || mapping_on(view)) return;
    dragInProgress = true;
    // Runs on every drag event that gets this far, including those in which the mouse stays on the
    // same pixel and no step follows.
    handleDragAutoScroll(e);
    // Steps are taken per whole pixel. From 10.2 to 10.8 nothing happens and lastMousePosition
    // stays at 10.2, so the step at 11.1 covers the full 0.9.
    if (e.position.toInt() != lastMousePosition.toInt()) {
        // The order sets precedence: cords being connected come first, then a segment drag, a cord
        // handle and the window edge. The marquee is left for a press that hit nothing.
        if (!pendingCords.empty())
            connectingMouseDrag(e);
        else if (segmentDragCord)
            handleDragPatchline(e);
        else if (handleUnderMouse)
            connectingMouseDrag(e);
        else if (sizingOpenRectWidth || sizingOpenRectHeight)
            size_open_rect_step(*this, e);
        else if (pressPart == HitNothing)
            marqueeStep(e);
        lastMousePosition = e.position;
        addMousePositionToHistory(e);
    }
    dragInProgress = false;
}

// --- Release ---------------------------------------------------------------------------------------

void PatcherComponent::mouseUp(const juce::MouseEvent &event) {
    const juce::MouseEvent e = event.getEventRelativeTo(contentComponent.get());
    if (!mouseIsDown || !same_source(e, mouseSourceType, mouseSourceIndex)) return;
    // Shared by every way out of a release. Bounds updates put off during the press run here,
    // after mouseIsDown is cleared.
    auto release = [this] {
        pressedComponent = nullptr;
        mouseIsDown = false;
        mouseSourceIndex = -1;
        if (boundsUpdatePending) {
            boundsUpdatePending = false;
            doUpdateBounds(false, true);
        }
    };
    const bool command = e.mods.isCommandDown(), popup = e.mods.isPopupMenu();
    if (lockedAtMouseDown) {
        release();
        if (popup) {
            const bool wasSet = suppressDrag;
            suppressDrag = !suppressDrag;
            if (wasSet) return;
        }
        // A Command click on the locked canvas sends the view its edit command. Shift-Command
        // started a hand scroll at the press, so its release just ends the scroll.
        if (command && !dragScrolling) object_method(view, S("updatecommand"), S("edit"));
        dragScrolling = false;
        return;
    }
    // Remembered before clearing, so that a release ending a marquee is not taken for a double
    // click.
    const bool marquee = marqueeActive;
    marqueeActive = false;

    if (!pendingCords.empty()) {
        // A true result ends the release here; otherwise the general cleanup below still runs.
        if (connectingMouseUp(e)) {
            release();
            object_notify(view, S("enddrag"), nullptr);
            return;
        }
    } else if (transactionOpen) {
        // Closes what a segment drag or window sizing opened. Being in the same chain as the
        // double click, a release that ends a transaction creates no object.
        jpatchercontroller_endtransaction(controller);
        transactionOpen = false;
    } else if (e.getNumberOfClicks() == 2 && !marquee && !e.mods.isAnyModifierKeyDown() &&
               pressPart == HitNothing && previousPressPart == HitNothing &&
               e.getLengthOfMousePress() < juce::MouseEvent::getDoubleClickTimeout()) {
        // Both presses of the double click must have hit empty canvas, hence previousPressPart: a
        // first click on a cord and a second beside it create nothing. A long second press doesn't
        // count either.
        showObjectPalette(e);
    }

    if (pressPart == HitLine && e.mods.isShiftDown() && !cordAddedByClick)
        if (auto *cord = dynamic_cast<PatchlineComponent *>(pressedComponent.get()); cord && cord->isSelected())
            selectedCords.deselect(cord);

    bool updateHover = true;
    if (pendingCords.empty() && pressPart == HitNothing) {
        if (command && !dragScrolling) {
            if (!cordFinishedThisClick) updateHover = false;
        } else if (popup) {
            const bool wasClear = !suppressDrag;
            suppressDrag = !suppressDrag;
            if (wasClear) updateHover = false;
        }
    }
    // Group scaling after a Command-marquee comes with the scaling tool.

    if (sizingOpenRectWidth || sizingOpenRectHeight || sizingDeviceWidth) {
        sizingOpenRectWidth = sizingOpenRectHeight = sizingDeviceWidth = false;
        tellListeners([this](PatcherComponentListener *l) { l->sizeOpenRectEnd(this); });
    }

    // Saved before the reset, since the next release needs it to judge a double click.
    previousPressPart = pressPart;
    pressPart = HitNothing;
    pressIndex = 0;
    segmentDragIndex = 0;
    cordAddedByClick = false;
    dragScrolling = false;
    segmentDragCord = nullptr;

    if (!marqueeRect.isEmpty()) repaintDragRect(marqueeRect);
    object_notify(view, S("enddrag"), nullptr);
    // Comes after the drag state is reset, because it may update the bounds and that should not
    // see a half-finished drag.
    release();

    if (!updateHover) return;
    int segment = 0;
    // mouseMove ignored everything during the press, so the hover is worked out afresh from where
    // the mouse was released.
    juce::Component *cord = pendingCords.empty() ? getPatchLineForMouseEvent(e, &segment) : nullptr;
    if (cord) {
        updateMouseNearParameters(HitLine, cord, segment);
        tellListeners([this](PatcherComponentListener *l) { l->mouseUpOverLine(this); });
    } else {
        updateMouseNearParameters(HitNothing, nullptr, 0);
    }
}

// --- A new object at a double click ----------------------------------------------------------------

void PatcherComponent::showObjectPalette(const juce::MouseEvent &event) {
    const juce::MouseEvent e = event.getEventRelativeTo(contentComponent.get());
    const juce::Point<double> at = zoomController->contentToCanvas(e.position.toDouble());
    t_pt pt{at.x, at.y};
    // Snapping comes before rounding, so a grid with fractional spacing still ends on whole
    // coordinates when the patcher asks for them.
    if (object_attr_getlong(view, S("gridsnap"))) jpatcher_snappointtogrid(patcher, &pt.x, &pt.y);
    if (object_attr_getlong(patcher, S("integercoordinates"))) jgraphics_pt_round(&pt);
    // A point at exactly (0, 0) is replaced by the middle of the visible canvas. This is tested
    // after snapping, so a click near the origin that snaps to it also lands in the middle.
    if (pt.x == 0 && pt.y == 0) {
        const juce::Point<double> centre = getVisibleCanvasRect().getCentre();
        pt = t_pt{centre.x, centre.y};
    }
    patcherview_inserttextobj_autocomplete(view, 0, nullptr, pt, 1);
}

// --- Boxes the canvas follows ----------------------------------------------------------------------

void PatcherComponent::setCurrentUseBox(juce::Component *box) {
    // Both the old and the new box are repainted, as each changes its look. JUCE paints later, so
    // the old box is drawn after currentUseBox has changed. Null clears the box.
    if (currentUseBox.get() == box) return;
    if (juce::Component *old = currentUseBox.get()) old->repaint();
    currentUseBox = box;
    if (box) box->repaint();
}

void PatcherComponent::setLearningFocusBox(juce::Component *box, bool reveal) {
    learningFocusBox = box;
    // Any component, or null, can be stored, but the view is asked to reveal a BoxComponent alone,
    // since it needs the box's object.
    if (auto *b = dynamic_cast<BoxComponent *>(box); b && reveal) {
        atom a = object_atom(&b->getBox()->b_ob);
        object_method_typed(view, S("reveal"), 1, &a, nullptr);
    }
    // Done even when the box is cleared, so the overlay drops its earlier mark.
    repaint_mapping_overlay(viewport.get());
}

void PatcherComponent::freeInspectorButtonIfSafe() {
    if (!inspectorButton) return;
    // Deleting a JUCE component also removes it from its parent. Both pointers are then cleared,
    // so the next call, which comes with each hover move, returns at once.
    delete inspectorButton;
    inspectorButton = nullptr;
    inspectorButtonOwner = nullptr;
}

}  // namespace qor::editor
