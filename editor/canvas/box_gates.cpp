// The canvas's answer to each mouse event on a box: whether the box's object
// gets it (an operating click on a locked box, a box that asked for unlocked
// interaction, an unselected box under "autolockunselected", a Command-click)
// or the editor, and the editing that follows: hover over a box's parts and
// the cords in front of it, selecting (a box group as a whole, one of its
// boxes alone after a double click), connecting from an inlet or outlet,
// moving (Alt: copies, Shift: out of its chain of cords) and sizing. A press
// is recorded from the box's mouse-down to its mouse-up; what it starts
// shares one transaction of the edit controller, which the release ends.
#include <algorithm>

#include "editor/boxes/box_component.h"
#include "editor/canvas/adornments.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "kernel/model/object_model.h"
#include "platform/desktop.h"
#include "qor/qor.h"
#include "qor/qor_boxgroups.h"
#include "qor/qor_controller.h"
#include "qor/qor_hittest.h"

namespace qor::editor {

// Neighbouring parts the press calls (their bodies come with those parts).
bool canBoxBeExtracted(object *patcher, object *box);
void extractBox(object *patcher, object *box);
void show_inlet_menu(BoxComponent *box, long index);
bool circular_menu_button_at(BoxComponent *box, const juce::MouseEvent &e);
void show_circular_menu(BoxComponent *box, object *view, juce::Point<int> screen);

namespace {

using qor::kernel::fn_cast;

struct gate_symbols {
    symbol *unlockedinteraction = gensym("unlockedinteraction");
    symbol *operateselected = gensym("operateselected");
    symbol *mousemove = gensym("mousemove");
    symbol *startdrag = gensym("startdrag");
    symbol *enddrag = gensym("enddrag");
    symbol *segpatchcords = gensym("segpatchcords");
    symbol *selecttextonclick_patching = gensym("selecttextonclick_patching");
    symbol *dup = gensym("dup");
    symbol *extract_box = gensym("extract box");
    symbol *dragtarget = gensym("dragtarget");
    symbol *newobj = gensym("newobj");
};
const gate_symbols &gsyms() {
    static const gate_symbols s;
    return s;
}

// Gives null for a null pointer and for a component that is not a box, so the handlers can pass
// hover and press pointers without testing them first.
BoxComponent *gate_box(juce::Component *c) { return dynamic_cast<BoxComponent *>(c); }

t_jbox *gate_box_of(juce::Component *c) {
    BoxComponent *b = gate_box(c);
    return b ? b->getBox() : nullptr;
}

bool gate_selected(juce::Component *c) {
    auto *item = dynamic_cast<SelectableComponent *>(c);
    return item && item->isSelected();
}

// A Ctrl-click counts as a context click just as the right button does.
bool gate_context_click(const juce::ModifierKeys &m) { return m.isCtrlDown() || m.isRightButtonDown(); }

bool gate_body(long part) { return part == HitBox || part == HitBoxEdit; }

// The event's position is converted from its own component to canvas coordinates before the box is
// asked. A null box gives HitNothing, and the index is set to 0 in either case.
long gate_hit_test(PatcherComponent &c, t_jbox *b, const juce::MouseEvent &e, long *index) {
    long part = HitNothing;
    *index = 0;
    if (!b) return part;
    const juce::Point<double> at = c.componentPositionToCanvas(e.eventComponent, e.position);
    jbox_hittest(b, c.view, qor_modifiers_from_juce_modifier_keys(e.mods.getRawFlags(), 0), &part, index, at.x, at.y);
    return part;
}

// Turns the controller's own paste offset off (1) or on (0); the setting before.
long gate_disable_offset(object *controller, long value) {
    atom a, rv;
    atom_setlong(&a, value);
    atom_setlong(&rv, 0);
    // If the controller does not take the message the answer is 0, and a caller that restores it
    // asks for the offset to be on.
    if (object_method_typed(controller, gensym("disableoffset"), 1, &a, &rv) != 0) return 0;
    return static_cast<long>(atom_getlong(&rv));
}

// A list of atoms the patcher gave, freed with the list.
struct gate_atoms {
    long count = 0;
    atom *atoms = nullptr;
    // The struct owns the atoms, so it must not be copied: both copies would free the same memory.
    ~gate_atoms() {
        if (atoms) sysmem_freeptr(atoms);
    }
};

}  // namespace

bool PatcherComponent::boxActsLocked(juce::Component *box) const {
    // With autolock, an unselected box is operated like a locked one; once it is selected, its
    // events go to the editor.
    return getLocked() || (getAutoLockUnselected(box) && !gate_selected(box));
}

// --- Hover --------------------------------------------------------------------------------------------

bool PatcherComponent::boxMouseEnter(const juce::MouseEvent &, juce::Component *box) {
    // As in the other handlers, the result says who gets the event: true for the box's object,
    // false for the editor.
    if (boxActsLocked(box)) return true;
    // During a press, such as a drag across other boxes, hoverBox stays as it was.
    if (mouseIsDown) return false;
    BoxComponent *b = gate_box(box);
    if (!b) return false;
    hoverBox = b;
    tellListeners([b](PatcherComponentListener *l) { l->mouseEnterBox(b); });
    return false;
}

bool PatcherComponent::boxMouseMove(const juce::MouseEvent &e, juce::Component *box) {
    if (mouseIsDown) return getLocked();
    // Cords are found and drawn in the content component's coordinates, while the event arrives
    // relative to the box.
    const juce::MouseEvent ce = e.getEventRelativeTo(contentComponent.get());
    // A cord being drawn follows the mouse over boxes too.
    if (!pendingCords.empty()) {
        updatePendingLinesEndpoint(ce.position);
        return false;
    }
    BoxComponent *bc = gate_box(box);
    t_jbox *b = gate_box_of(box);
    long index = 0;
    if (getLocked()) {
        // A context click's way to the object's circular menu.
        const long part = gate_hit_test(*this, b, e, &index);
        // showInspectorButtonFor tells whether it made the button just now. The move that makes it
        // therefore returns false and stays with the editor; later moves return true and go to the
        // object.
        if (bc && gate_body(part) && gate_context_click(e.mods) && circular_menu_button_at(bc, e))
            return !showInspectorButtonFor(bc);
        freeInspectorButtonIfSafe();
        return true;
    }
    if (!b) return false;
    // A cord in front of the box takes the hover, except over an inlet or outlet.
    int segment = 0;
    // When cords lie behind the boxes, a cord under the mouse is covered by the box, so none is
    // looked for.
    juce::Component *cord = cordsBehindBoxesWhenUnlocked ? nullptr : getPatchLineForMouseEvent(ce, &segment);
    long part = gate_hit_test(*this, b, e, &index);
    // part, near and index go together and describe what the mouse is over: a part of the box with
    // its index, or a cord with its segment.
    juce::Component *near = box;
    if (cord && part != HitInlet && part != HitOutlet) {
        part = HitLine;
        near = cord;
        index = segment;
    } else {
        if (part == HitNothing) near = nullptr;
        object *o = jbox_get_object(&b->b_ob);
        object *target = nullptr;
        // Here the box is its own object. It gets the inspector button just when it names a drag
        // target; target stays null if it does not.
        if (o == &b->b_ob && zgetfn(&b->b_ob, gsyms().dragtarget)) object_method(&b->b_ob, gsyms().dragtarget, &target);
        const bool editingObjectBox =
            jbox_get_qorclass(b) == gsyms().newobj && getCurrentEditBox() == box;
        // The button appears for a plain hover over the body, with none of Shift, Alt and Command
        // held, outside presentation, and with at most one box selected.
        if ((o != &b->b_ob || target) && !getPresentation() && !editingObjectBox && gate_body(part) &&
            !e.mods.isShiftDown() && !e.mods.isAltDown() && !e.mods.isCommandDown() &&
            circular_menu_button_at(bc, e) && selectedBoxes.getNumSelected() <= 1)
            showInspectorButtonFor(bc);
        else {
            freeInspectorButtonIfSafe();
            // Alt shows where the box's parameter goes.
            if (bc && !getPresentation()) bc->visualizeParamConnect(e.mods.isAltDown());
        }
    }
    object *o = jbox_get_object(&b->b_ob);
    // A cord in front has set part to HitLine by now, so the object gets no move through it.
    const bool toObject = getAutoLockUnselected(box) && o && zgetfn(o, gsyms().mousemove) && gate_body(part);
    updateMouseNearParameters(static_cast<int>(part), near, index);
    return toObject;
}

bool PatcherComponent::boxMouseExit(const juce::MouseEvent &e, juce::Component *box) {
    // A press of this same mouse that is still open when it leaves the box is closed as if
    // released, so moves, sizes and transactions do not stay open.
    if (mouseIsDown && same_source(e, mouseSourceType, mouseSourceIndex)) {
        boxMouseUp(e, box);
        if (mouseIsDown) return getLocked();
    }
    // A touch cannot hover, so its exit does not clear what the mouse is near.
    if (e.source.canHover()) updateMouseNearParameters(HitNothing, nullptr, 0);
    if (BoxComponent *left = gate_box(box)) left->visualizeParamConnect(false);
    // The listeners are told of the box recorded on entry, which pairs the exit with its enter.
    if (auto *hovered = gate_box(hoverBox.get())) {
        tellListeners([hovered](PatcherComponentListener *l) { l->mouseExitBox(hovered); });
        hoverBox = nullptr;
    }
    if (object_attr_getlong(view, gsyms().unlockedinteraction) != 0 || getAutoLockUnselected(box) || getLocked())
        return true;
    if (box) box->setMouseCursor(juce::MouseCursor::NormalCursor);
    return false;
}

// --- Press --------------------------------------------------------------------------------------------

bool PatcherComponent::boxMouseDown(const juce::MouseEvent &e, juce::Component *box, long part, long index,
                                    bool allowEditOnClick, bool objectTookPress) {
    // Ending a text edit, finishing a cord, the listeners and the inlet menu can run code that
    // deletes the box, so this pointer is tested after them.
    juce::Component::SafePointer<juce::Component> alive(box);
    const bool locked = getLocked();
    // A second press while one is open is not recorded; the first keeps its state until its
    // release.
    if (mouseIsDown) return locked || getAutoLockUnselected(box);
    BoxComponent *bc = gate_box(box);
    t_jbox *b = gate_box_of(box);
    const juce::MouseEvent ce = e.getEventRelativeTo(contentComponent.get());
    // Recorded before it is known who gets the press, because boxMouseUp also has to close a press
    // that went to the object.
    beginMouseDown(e, box);
    lockedAtMouseDown = locked;
    mouseDownPosition = lastMousePosition = ce.position;
    suppressDrag = false;
    const bool autolock = getAutoLockUnselected(box);

    // The object's press, or the editor's.
    bool toObject = locked;
    // The tests run from strongest to weakest. A grow box or a cord being drawn belongs to the
    // editor; then Command gives the object the press; then inlets, outlets and the edit part go
    // to the editor. What is left depends on the box in use and on autolock. For example, with
    // autolock on and "operateselected" 0, a click on the body of an unselected box operates it,
    // and once it is selected the same click goes to the editor.
    if (!locked && b) {
        // For a box that ignores clicks, Command has no effect here and the later tests decide.
        const bool ignores = jbox_get_ignoreclick(b) != 0;
        if (part == HitGrowBox || !pendingCords.empty())
            toObject = false;
        else if ((e.mods.isCommandDown() || objectTookPress) && !ignores)
            toObject = true;
        else if (part == HitInlet || part == HitOutlet || part == HitBoxEdit)
            toObject = false;
        else if (currentUseBox.get() == box)
            toObject = true;
        else
            toObject = part == HitBox && autolock &&
                       !(object_attr_getlong(view, gsyms().operateselected) == 0 && gate_selected(box)) &&
                       !e.mods.isShiftDown() && !e.mods.isAltDown();
    }
    int segment = 0;
    juce::Component *cord = nullptr;
    if (!locked && !cordsBehindBoxesWhenUnlocked) {
        cord = getPatchLineForMouseEvent(ce, &segment);
        // A cord in front of the box wins over the choice above, even for a Command-click.
        if (cord) toObject = false;
    }
    // This flag on the view carries the choice to later events: boxMouseDrag passes drags to the
    // object while it is set, and boxMouseUp clears it.
    if (toObject) object_attr_setlong(view, gsyms().unlockedinteraction, 1);
    // A press ends the text edit in progress, except on a grow box, so a box can be sized while
    // its text is edited.
    if (part != HitGrowBox)
        if (auto *edited = gate_box(getCurrentEditBox())) edited->endEdit();
    if (!alive) return false;
    if (toObject) return true;

    // The editor's press.
    pressPart = static_cast<int>(part);
    pressIndex = index;
    freeInspectorButtonIfSafe();
    // The common end of an editor's press. The drag is measured from this point on, the history
    // starts again with it, and the view is told that a drag may begin.
    auto finish = [this, &ce] {
        lastMousePosition = ce.position;
        mouseHistory.clear();
        addMousePositionToHistory(ce);
        object_notify(view, gsyms().startdrag, nullptr);
        return false;
    };

    if (!pendingCords.empty()) {
        // A cord being drawn: a click on a box ends it there, adds a corner
        // or gives it up.
        if (e.mods.isCommandDown() || currentUseBox.get() == box) {
            abandonPendingLine(true);
        } else {
            updatePendingLinesEndpoint(ce.position);
            // What the mouse is near decides here, not the part passed in: an inlet or outlet
            // takes the cord, otherwise a segmented cord gets a corner and a plain one is dropped.
            if ((nearPart == HitInlet || nearPart == HitOutlet) && gate_box(nearComponent))
                finishPendingLine(ce);
            else if (segmentedConnecting)
                insertPendingLineEndpoint(nullptr, ce.position);
            else
                abandonPendingLine(false);
        }
        return alive ? finish() : false;
    }

    // With the cords hidden there is nothing to connect, so inlets and outlets act as the body.
    // pressPart changes too, or the drag would not move the box.
    if (!cordLayer->isVisible() && (part == HitInlet || part == HitOutlet)) part = pressPart = HitBox;
    if (cord && part != HitInlet && part != HitOutlet && part != HitGrowBox) {
        handleClickOnPatchline(ce, cord, segment);
        return finish();
    }
    updateMouseNearParameters(static_cast<int>(part), box, index);
    // The drag reads these modifiers, so pressing Alt or Shift in the middle of a drag does not
    // start copying or extracting.
    pressModifiers = e.mods;
    duplicateOnDrag = false;

    const bool ctrl = gate_context_click(e.mods);
    if (part == HitOutlet || (part == HitInlet && !ctrl)) {
        deselectAll(SelectionBoxes);
        deselectAll(SelectionLines);
        bool segmented = preferences_getlong(gsyms().segpatchcords->name) != 0;
        // Shift reverses the preference for this one connection: with segmented cords turned on, a
        // Shift-press draws a plain one.
        if (e.mods.isShiftDown()) segmented = !segmented;
        segmentedConnecting = segmented;
        startConnecting(b, index, part == HitOutlet);
    } else if (part == HitInlet && jpatcher_wantsquickref(patcher)) {
        show_inlet_menu(bc, index);
        return alive ? finish() : false;
    } else if (part == HitNothing) {
        return finish();
    } else {
        tellListeners([this](PatcherComponentListener *l) { l->mouseDownOverBox(this); });
    }
    if (!alive) return false;

    if (gate_body(part) && bc && bc->canSelect()) {
        const bool shift = e.mods.isShiftDown(), alt = e.mods.isAltDown();
        // Whether the box was selected before this press.
        const bool wasSelected = bc->isSelected();
        // Shift adds to the selection, and boxAddedAtPress keeps the release from undoing that.
        // With A selected, Shift-clicking B selects both; Shift-clicking B again changes nothing
        // at the press, and the release takes B out.
        if (shift && !alt && (!bc->isSelected() || selectedBoxes.getNumSelected() == 0)) {
            juce::Array<SelectableComponent *> list(selectedBoxes.getItemArray());
            if (!handleBoxGroup(box, &list)) list.addIfNotAlreadyThere(bc);
            selectedBoxes.setSelectedComponents(list);
            boxAddedAtPress = true;
        } else if (shift && !alt) {
            // Already selected: the release takes it out.
        } else if (!bc->isSelected() || e.getNumberOfClicks() == 3) {
            // Reached for an unselected box or a third click. A plain press on a selected box
            // leaves the selection as it is, so several boxes can be dragged by one of them.
            if (!handleBoxGroup(box, nullptr)) {
                deselectAll(SelectionLines);
                selectedBoxes.selectOnly(bc);
            }
        }
        if (!shift) {
            const bool grouped = jboxgroup_boxisgrouped(&b->b_ob) != 0;
            // Editing waits for the release, since the press may still become a drag. It needs a
            // box that was selected already, or the preference for text on click, and no modifier
            // keys. A grouped box must also have been picked out of its group.
            editOnMouseUp = bc->canEdit() &&
                            (wasSelected || preferences_getlong(gsyms().selecttextonclick_patching->name)) &&
                            allowEditOnClick && !e.mods.isAnyModifierKeyDown() &&
                            (!grouped || groupIndividualSelection == box) &&
                            (e.getNumberOfClicks() == 1 || !getAutoLockUnselected(nullptr) ||
                             !bc->boxWantsDoubleClick());
        }
    }
    return finish();
}

// --- Drag ---------------------------------------------------------------------------------------------

bool PatcherComponent::boxMouseDrag(const juce::MouseEvent &e, juce::Component *box) {
    if (isCurrentlyBlockedByAnotherModalComponent()) return false;
    if (!mouseIsDown || !same_source(e, mouseSourceType, mouseSourceIndex))
        return getLocked() || getAutoLockUnselected(box);
    // The press went to the object, so the rest of its drag does too.
    if (object_attr_getlong(view, gsyms().unlockedinteraction) != 0) return true;
    const juce::MouseEvent ce = e.getEventRelativeTo(contentComponent.get());
    // Done before the test for an unmoved mouse, so that a mouse held still can go on scrolling.
    handleDragAutoScroll(ce);
    if (ce.position.toInt() == lastMousePosition.toInt()) return false;
    // Measured from the press and not from the last event, so moveBoxes and sizeBoxes get the
    // whole distance and small errors do not add up.
    const juce::Point<double> offset = zoomController->contentToCanvas(ce.position.toDouble()) -
                                       zoomController->contentToCanvas(mouseDownPosition.toDouble());
    // The cord starts at the first real movement, from the box, index and side recorded at the
    // press.
    if (connectOnDragPending) {
        connectOnDragPending = false;
        startConnecting(gate_box_of(pressedComponent.get()), pressIndex, pressPart == HitOutlet);
    }
    if (!pendingCords.empty()) {
        updatePendingLinesEndpoint(ce.position);
    } else if (segmentDragCord) {
        handleDragPatchline(ce);
        return false;
    } else if (gate_body(pressPart)) {
        if (pressModifiers.isAltDown() && !duplicateOnDrag && !isMovingBoxes) {
            // Alt: the selection is copied once, in place, and the copies move.
            duplicateOnDrag = true;
            ignoreAltUntilReleased = true;
            // Opened before the copy, so that copying and the move that follows share one
            // transaction.
            if (!transactionOpen) {
                jpatchercontroller_begintransaction_command(controller, gsyms().dup);
                transactionOpen = true;
            }
            // Without the controller's offset the copies lie exactly over the originals, and the
            // drag distance alone decides where they go. The earlier setting is put back right
            // after.
            const long offsetWas = gate_disable_offset(controller, 1);
            lastDuplicateSpan[2] = lastDuplicateSpan[3] = 0;
            menu_dup();
            gate_disable_offset(controller, offsetWas);
        } else if (selectedBoxes.getNumSelected() == 1 && !transactionOpen && pressModifiers.isShiftDown()) {
            // Shift: a box in a chain of cords comes out of it.
            auto *only = dynamic_cast<BoxComponent *>(selectedBoxes.getSelectedItem(0));
            object *b = only ? &only->getBox()->b_ob : nullptr;
            if (b && canBoxBeExtracted(patcher, b)) {
                jpatchercontroller_begintransaction_localized(controller, gsyms().extract_box);
                // The open transaction also marks the extraction as done: the branch needs it
                // closed, so later drag events just move the box.
                transactionOpen = true;
                extractBox(patcher, b);
            }
        }
        // Begun after any copying or extraction, so that it works on the selection and positions
        // those leave.
        if (!isMovingBoxes) beginMoveSelectedBoxes(true);
        moveBoxes(offset.x, offset.y);
        handleDragBoxOverLineHitTest();
    } else if (pressPart == HitGrowBox) {
        if (!isSizingBoxes) {
            // For a grow box the index says which edge or corner was pressed. The clamp keeps the
            // cast within the enumeration: a value below sizingTopLeft becomes sizingTopLeft.
            const auto mode = static_cast<SizingMode>(std::clamp<long>(pressIndex, sizingTopLeft, sizingNone));
            // A box whose text is being edited is sized on its own, whatever else is selected.
            if (BoxComponent *edited = gate_box(getCurrentEditBox())) {
                atom a;
                atom_setobj(&a, &edited->getBox()->b_ob);
                beginSizeBoxes(1, &a, true, mode);
            } else {
                beginSizeSelectedBoxes(true, mode);
            }
        }
        sizeBoxes(offset.x, offset.y);
    }
    lastMousePosition = ce.position;
    addMousePositionToHistory(ce);
    return false;
}

// --- Release ------------------------------------------------------------------------------------------

void PatcherComponent::endBoxPress() {
    object_notify(view, gsyms().enddrag, nullptr);
    pressedComponent = nullptr;
    mouseIsDown = false;
    mouseSourceIndex = -1;
    // A bounds update put off during the press is made now, after mouseIsDown has been cleared.
    if (boundsUpdatePending) {
        boundsUpdatePending = false;
        doUpdateBounds(false, true);
    }
}

bool PatcherComponent::boxMouseUp(const juce::MouseEvent &e, juce::Component *) {
    const bool locked = getLocked();
    // The release of another mouse or touch does not end this press.
    if (!mouseIsDown || !same_source(e, mouseSourceType, mouseSourceIndex)) return locked;
    if (object_attr_getlong(view, gsyms().unlockedinteraction)) {
        // The release belonged to the box's object.
        object_attr_setlong(view, gsyms().unlockedinteraction, 0);
        endBoxPress();
        return true;
    }
    const juce::MouseEvent ce = e.getEventRelativeTo(contentComponent.get());
    // The release acts on the box where the press began, which need not be the one under the
    // mouse; it is null if that box has gone.
    juce::Component *pressed = pressedComponent.get();
    if (pendingCords.empty()) {
        if (dragOverCord) {
            handleDragBoxOverLineMouseUp();
        } else if (auto *bc = gate_box(pressed); bc && gate_body(pressPart) && !isMovingBoxes && !isSizingBoxes &&
                                                 !locked && !duplicateOnDrag) {
            // The press did not become a move or a size, so it was a click: Shift takes the box
            // out of the selection, Alt opens its help, and a plain click may start editing its
            // text.
            if (e.mods.isShiftDown()) {
                if (!boxAddedAtPress) selectedBoxes.deselect(bc);
            } else if (e.mods.isAltDown()) {
                bc->help(true);
            } else if (!gate_context_click(e.mods) && editOnMouseUp) {
                beginEditBox(&bc->getBox()->b_ob, nullptr);
            }
        }
    } else if (!e.mouseWasClicked() && !segmentedConnecting && !restartedConnecting) {
        // A cord drawn by dragging ends where the mouse is let go. After a mere click, or with
        // segmented cords, it stays pending and the next boxMouseDown deals with it.
        finishPendingLine(ce);
    }

    // A context click on the box leaves the drag after it alone.
    const bool contextOnBox =
        gate_body(pressPart) && gate_context_click(e.mods) && !e.mods.isAltDown() && pendingCords.empty();
    if (contextOnBox && suppressDrag) {
        suppressDrag = false;
        endBoxPress();
        return false;
    }
    // From here the press state is reset, so what depends on pressPart, such as contextOnBox, had
    // to be worked out above.
    previousPressPart = pressPart;
    pressPart = HitNothing;
    pressIndex = 0;
    marqueeActive = false;
    editOnMouseUp = false;
    duplicateOnDrag = false;
    boxAddedAtPress = false;
    connectOnDragPending = false;
    segmentDragCord = nullptr;
    segmentDragIndex = 0;
    endSizeBoxes();
    if (isMovingBoxes) endMoveBoxes(false);
    // Closed after the sizing and moving have ended, so that their final changes still fall inside
    // the transaction.
    if (transactionOpen) {
        jpatchercontroller_endtransaction(controller);
        transactionOpen = false;
    }
    // While a cord is still being drawn the gesture is not over, so the listeners are not told
    // yet.
    if (pendingCords.empty()) tellListeners([this](PatcherComponentListener *l) { l->mouseUpOverBox(this); });
    endBoxPress();
    if (contextOnBox) suppressDrag = true;
    return false;
}

// --- Double click, wheel, keys, focus -----------------------------------------------------------------

bool PatcherComponent::boxMouseDoubleClick(const juce::MouseEvent &e, juce::Component *box) {
    const bool locked = getLocked();
    // A double touch or pen tap has no meaning for the editor; like a mouse double click, it goes
    // to the object when the view is locked.
    if (e.source.isTouch() || e.source.isPen() || locked) return locked;
    BoxComponent *bc = gate_box(box);
    const bool command = e.mods.isCommandDown();
    if (!command) {
        // A box of a group is picked out of it for editing on its own.
        if (bc && jboxgroup_boxisgrouped(&bc->getBox()->b_ob)) {
            // The first click of the pair selects the whole group; this narrows the selection to
            // the one box. groupIndividualSelection then makes handleBoxGroup take boxes of this
            // group singly.
            deselectAll(SelectionBoxes);
            groupIndividualSelection = bc;
            selectedBoxes.addToSelection(bc);
            return false;
        }
        groupIndividualSelection = nullptr;
    }
    if (getAutoLockUnselected(nullptr) && bc && bc->boxWantsDoubleClick()) return true;
    return command || currentUseBox.get() == box;
}

// Autolock plays no part here: over an unlocked canvas the wheel stays with the editor even for a
// box that is operated by clicks.
bool PatcherComponent::mouseWheelMoveOverBox(const juce::MouseEvent &, juce::Component *) { return getLocked(); }

bool PatcherComponent::boxKeyPressed(const juce::KeyPress &, juce::Component *box) {
    // While mapping is enabled the object gets no keys, not even in a locked view.
    if (object_attr_getlong(view, gensym("ismappingenabled"))) return false;
    return object_attr_getlong(view, gsyms().unlockedinteraction) != 0 || boxActsLocked(box);
}

bool PatcherComponent::boxFocusGained(juce::Component::FocusChangeType, juce::Component *box) {
    return object_attr_getlong(view, gsyms().unlockedinteraction) != 0 || boxActsLocked(box);
}

// --- The inspector button and the circular menu ------------------------------------------------------

bool PatcherComponent::showInspectorButtonFor(BoxComponent *box) {
    if (!box) return false;
    bool made = false;
    // The old button may refuse to go. In that case no new one is made, the old one just has its
    // bounds refreshed, and the result is false.
    if (inspectorButton && inspectorButtonOwner != box) freeInspectorButtonIfSafe();
    if (!inspectorButton) {
        inspectorButton = new InspectorButtonComponent(box);
        if (!inspectorButton) return false;
        inspectorButtonOwner = box;
        toolsLayer->addAndMakeVisible(inspectorButton);
        made = true;
    }
    if (auto *z = dynamic_cast<ZoomableComponent *>(inspectorButton)) z->updateComponentBounds();
    return made;
}

void PatcherComponent::showCircleMenuFor(BoxComponent *box) {
    if (!box) return;
    // The menu opens halfway down the left edge of the component's bounds. The point goes from
    // canvas to content coordinates and then through the foreground layer to the screen.
    const juce::Rectangle<double> r = box->getTargetBoundsCanvasRelative();
    const juce::Point<double> inLayer = zoomController->canvasToContent({r.getX(), r.getCentreY()});
    juce::Component *layer = foregroundLayer.get();
    const juce::Point<int> content = inLayer.roundToInt();
    const juce::Point<int> screen =
        layer ? layer->localPointToGlobal(layer->getLocalPoint(contentComponent.get(), content)) : content;
    // What the user picks from the menu can delete this canvas, so the canvas is tested before its
    // members are used again.
    juce::Component::SafePointer<PatcherComponent> alive(this);
    show_circular_menu(box, view, screen);
    if (!alive) return;
    freeInspectorButtonIfSafe();
    juce::MouseInputSource mouse = juce::Desktop::getInstance().getMainMouseSource();
    // The mouse may now be over something else without having moved; a made-up move refreshes the
    // hover. During a drag it is left out.
    if (!mouse.isDragging()) mouse.triggerFakeMove();
}

// --- Box groups ---------------------------------------------------------------------------------------

bool PatcherComponent::handleBoxGroup(juce::Component *box, juce::Array<SelectableComponent *> *list) {
    BoxComponent *bc = gate_box(box);
    if (!bc) return false;
    gate_atoms members;
    // For a box without a group the caller gets false and selects the box alone.
    if (jboxgroup_boxes_forbox(&bc->getBox()->b_ob, &members.count, &members.atoms) != 0 || members.count <= 0 ||
        !members.atoms)
        return false;
    bool individualInGroup = false;
    for (long i = 0; i < members.count && groupIndividualSelection; ++i)
        if (boxComponentFromBox(atom_getobj(members.atoms + i)) == groupIndividualSelection) individualInGroup = true;
    // Take a group of A, B and C with A picked by a double click. A press on B selects B alone and
    // makes it the picked one. A press on a box of another group clears the pick below and selects
    // that whole group.
    if (individualInGroup) {
        groupIndividualSelection = bc;
        if (list) {
            list->addIfNotAlreadyThere(bc);
        } else {
            atom a;
            atom_setobj(&a, &bc->getBox()->b_ob);
            setSelectedBoxes(1, &a);
        }
        return true;
    }
    groupIndividualSelection = nullptr;
    // A null list replaces the selection; otherwise the members are added to the caller's list,
    // which a Shift-press uses to extend what is selected.
    if (!list) {
        setSelectedBoxes(members.count, members.atoms);
        return true;
    }
    for (long i = 0; i < members.count; ++i)
        if (auto *member = dynamic_cast<SelectableComponent *>(boxComponentFromBox(atom_getobj(members.atoms + i))))
            list->addIfNotAlreadyThere(member);
    return true;
}

}  // namespace qor::editor
