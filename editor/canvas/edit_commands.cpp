// The canvas's edit commands (cut, copy, paste, clear, duplicate, deleting
// the selection), beginning and ending a box's text editing, the summary of
// the selection the view's enablers read, and what follows a selection
// change. Every change goes through the patcher's controller.
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/cords/cord_component.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_hittest.h"

namespace qor::editor {

// Turns the canvas's edit commands into controller calls once it is settled who takes each one.
// Cut, copy, paste and clear go first to the box being edited, then to a box with keyboard focus,
// and only then act on the canvas. Selections are read into atom lists that free themselves on any
// return path. Duplicating remembers where the last originals lay so that a repeat can keep the
// same step, and a selection change wipes that memory. Editing state is kept on the outermost
// canvas, so nested canvases share one edited box.
void (*selection_colour_listener)(const t_jrgba *colour) = nullptr;

namespace {

symbol *ES(const char *s) { return gensym(s); }

bool edit_mapping_on(object *view) { return view && object_attr_getlong(view, ES("ismappingenabled")) != 0; }

// The object a box's messages go to: the box itself for an interface
// object, else the object it holds.
object *box_receiver(BoxComponent *c) {
    object *box = &c->getBox()->b_ob;
    object *o = jbox_get_object(box);
    return o ? o : box;
}

// The method is looked up before it is sent, so a missing object or an object without the message
// counts as answering 0. The answer comes back as a pointer and is read as a number.
long answer_of(object *o, const char *selector) {
    if (!o || !zgetfn(o, ES(selector))) return 0;
    return static_cast<long>(reinterpret_cast<t_ptr_int>(object_method(o, ES(selector))));
}

// Searches depth first: the component itself, then its children in order, so the first editor met
// wins. Null in gives null out, which lets callers pass an edit box that may not exist.
juce::TextEditor *text_editor_in(juce::Component *c) {
    if (!c) return nullptr;
    if (auto *e = dynamic_cast<juce::TextEditor *>(c)) return e;
    for (juce::Component *child : c->getChildren())
        if (auto *e = text_editor_in(child)) return e;
    return nullptr;
}

// The selection as atoms (freed by the owner).
struct selection_atoms {
    long count = 0;
    atom *atoms = nullptr;
    // Frees the list on every way out of a command, early returns included. Do not copy this
    // struct: both copies would free the same block.
    ~selection_atoms() {
        if (atoms) sysmem_freeptr(atoms);
    }
};

void send_disableoffset(object *controller, long on) {
    atom a, previous;
    atom_setlong(&a, on);
    object_method_typed(controller, ES("disableoffset"), 1, &a, &previous);
}

}  // namespace

// Climbs from the component with the focus to the nearest box around it. If that box belongs to
// another canvas, such as one nested inside this one, the answer is null and the climb does not go
// on.
BoxComponent *PatcherComponent::focusedCommandBox() const {
    juce::Component *c = juce::Component::getCurrentlyFocusedComponent();
    while (c && !dynamic_cast<BoxComponent *>(c)) c = c->getParentComponent();
    auto *box = dynamic_cast<BoxComponent *>(c);
    if (!box || box->getCanvas() != this) return nullptr;
    // In a locked canvas a focused box is enough. In an unlocked one the box must also answer
    // nonzero here, otherwise the command falls through to the selection.
    if (!getLocked() && answer_of(box_receiver(box), "unlockedinteraction_continuousfocus") == 0) return nullptr;
    return box;
}

juce::TextEditor *PatcherComponent::editBoxTextEditor() const { return text_editor_in(getCurrentEditBox()); }

// --- Clipboard commands --------------------------------------------------------------------------------

namespace {

// The steps the four clipboard commands share before they act on the
// selection: true when the edited box or a focused box took the command.
bool taken_before_selection(PatcherComponent &canvas, void (BoxComponent::*edit)(), const char *boxSelector) {
    // The edited box comes before a focused one, so a command given while typing works on the text
    // and leaves the selected boxes alone.
    if (auto *edited = dynamic_cast<BoxComponent *>(canvas.getCurrentEditBox())) {
        (edited->*edit)();
        return true;
    }
    if (BoxComponent *focused = canvas.focusedCommandBox()) {
        object *o = box_receiver(focused);
        if (zgetfn(o, ES(boxSelector))) object_method(o, ES(boxSelector), canvas.view);
        // The focused box takes the command even when it has no method for it. Returning false
        // here would let the command act on the selection instead.
        return true;
    }
    return false;
}

}  // namespace

void PatcherComponent::menu_cut() {
    if (edit_mapping_on(view) || taken_before_selection(*this, &BoxComponent::menu_cut, "bcut")) return;
    selection_atoms boxes;
    if (getSelectedBoxes(&boxes.count, &boxes.atoms) != 0 || boxes.count == 0) return;
    jpatchercontroller_cutboxes(controller, boxes.count, boxes.atoms);
}

// The compressed flag matters only when selected boxes are copied; an edited or focused box gets
// the plain copy command.
void PatcherComponent::menu_copy(bool compressed) {
    if (edit_mapping_on(view) || taken_before_selection(*this, &BoxComponent::menu_copy, "bcopy")) return;
    selection_atoms boxes;
    if (getSelectedBoxes(&boxes.count, &boxes.atoms) != 0 || boxes.count == 0) return;
    jpatchercontroller_copyboxes(controller, boxes.count, boxes.atoms, compressed ? 1 : 0);
}

void PatcherComponent::menu_paste(bool atMouse) {
    if (edit_mapping_on(view) || taken_before_selection(*this, &BoxComponent::menu_paste, "bpaste")) return;
    deselectAll(SelectionLines);
    // The controller holds this view only for the length of the paste. It is set back to null
    // below, so a return added in between must clear it too.
    jpatchercontroller_setpatcherview(controller, view);
    if (atMouse) {
        // The place is that of the last mouse press, not where the pointer is now. It is kept in
        // content coordinates and the controller wants canvas ones; rounding comes after the
        // conversion, since zooming can produce fractions.
        const juce::Point<double> at = zoomController->contentToCanvas(mouseDownPosition.toDouble());
        t_pt pt{at.x, at.y};
        if (object_attr_getlong(patcher, ES("integercoordinates"))) jgraphics_pt_round(&pt);
        jpatchercontroller_pasteat(controller, pt.x, pt.y);
    } else {
        jpatchercontroller_paste(controller);
    }
    jpatchercontroller_setpatcherview(controller, nullptr);
}

void PatcherComponent::menu_clear() {
    if (edit_mapping_on(view) || taken_before_selection(*this, &BoxComponent::menu_clear, "bclear")) return;
    deleteSelection();
}

// Boxes go first, then the cords that are still selected. With both kinds selected one transaction
// spans the two removals; with one kind alone none is opened, except for an extraction.
void PatcherComponent::deleteSelection() {
    const bool mapping = edit_mapping_on(view);
    bool opened = false;
    if (selectedBoxes.getNumSelected() > 0 && selectedCords.getNumSelected() > 0) {
        jpatchercontroller_begintransaction_localized(controller, ES("delete"));
        opened = true;
    }
    if (!mapping) {
        selection_atoms boxes;
        if (getSelectedBoxes(&boxes.count, &boxes.atoms) == 0 && boxes.count > 0) {
            // Extraction needs exactly one box, Shift held and no transaction open yet. As
            // selected cords open the "delete" transaction above, a box selected together with a
            // cord is removed without being extracted.
            object *only = boxes.count == 1 ? atom_getobj(boxes.atoms) : nullptr;
            if (only && !opened && juce::ModifierKeys::currentModifiers.isShiftDown() &&
                canBoxBeExtracted(patcher, only)) {
                jpatchercontroller_begintransaction_localized(controller, ES("extract"));
                opened = true;
                // The contents are taken out while the box still exists; the removal below then
                // belongs to the same transaction.
                extractBox(patcher, only);
            }
            jpatchercontroller_removeobjects(controller, boxes.count, boxes.atoms);
        }
        // Cords of the removed boxes have left the selection with them.
        selection_atoms cords;
        if (getSelectedLines(&cords.count, &cords.atoms) == 0 && cords.count > 0)
            jpatchercontroller_removelines(controller, cords.count, cords.atoms);
    }
    // The flag covers both cases: two boxes and a cord close "delete", a single extracted box
    // closes "extract", and three boxes alone close nothing.
    if (opened) jpatchercontroller_endtransaction(controller);
}

void PatcherComponent::menu_dup() {
    if (edit_mapping_on(view) || getLocked()) return;
    if (dynamic_cast<BoxComponent *>(getCurrentEditBox())) {
        // A box being edited is not taken from the selection, so its editing is ended first and
        // the component that stands for it afterwards is selected, letting the list below include
        // it.
        if (auto *ended = dynamic_cast<SelectableComponent *>(endEditBox())) selectedBoxes.addToSelection(ended);
    }
    selection_atoms boxes;
    if (getSelectedBoxes(&boxes.count, &boxes.atoms) != 0 || boxes.count == 0) return;
    t_rect span{};
    jpatcher_boxspan(patcher, view, boxes.count, boxes.atoms, &span);
    jpatchercontroller_setpatcherview(controller, view);
    bool offsetSet = false;
    // A width or height other than zero marks a remembered span; all zeros mean there is no
    // earlier duplicate to follow, and no offset is set.
    if (lastDuplicateSpan[2] != 0 || lastDuplicateSpan[3] != 0) {
        // The step is how far the selection now lies from the last originals. With those at 100,
        // 50 and the selection at 130, 70 the step is 30, 20, and the corner tested below is 160,
        // 90.
        const double dx = span.x - lastDuplicateSpan[0], dy = span.y - lastDuplicateSpan[1];
        t_rect visible{};
        object_method(view, ES("getvisiblecanvasrect"), &visible);
        // With the preference off the step is used wherever it leads. With it on, the new top-left
        // corner must fall inside the visible canvas, or the step is dropped.
        const bool use =
            !preferences_getlong("constrainduplicates") || jgraphics_ptinrect(t_pt{span.x + dx, span.y + dy}, visible);
        if (use) {
            jpatcher_setoffset(patcher, dx, dy);
            send_disableoffset(controller, 1);
            offsetSet = true;
        }
    }
    deselectAll(SelectionLines);
    jpatchercontroller_duplicateboxes(controller, boxes.count, boxes.atoms);
    jpatchercontroller_setpatcherview(controller, nullptr);
    send_disableoffset(controller, 0);
    // The offset lives in the patcher, so it is put back to zero lest later commands inherit it.
    if (offsetSet) jpatcher_setoffset(patcher, 0, 0);
    // Stored after the duplication because notifySelectionChanged zeroes these fields; stored
    // earlier, they could be lost to a selection change on the way. The span is that of the
    // originals, measured before the copies were made.
    lastDuplicateSpan[0] = span.x;
    lastDuplicateSpan[1] = span.y;
    lastDuplicateSpan[2] = span.width;
    lastDuplicateSpan[3] = span.height;
}

// --- Text editing ------------------------------------------------------------------------------------

void PatcherComponent::beginEditBox(object *box, const char *text) {
    auto *c = dynamic_cast<BoxComponent *>(boxComponentFromBox(box));
    if (!c) return;
    while (selectedBoxes.getNumSelected() > 0) selectedBoxes.deselect(selectedBoxes.getSelectedItem(0));
    // The selection is emptied before editing begins, so the edited box is not also a selected
    // one.
    groupIndividualSelection = nullptr;
    deselectAll(SelectionLines);
    c->beginEdit(nullptr);
    // Null text leaves the box's contents as they are; other text goes in only once editing has
    // begun.
    if (text) c->insertText(text);
}

juce::Component *PatcherComponent::endEditBox() {
    auto *edited = dynamic_cast<BoxComponent *>(getCurrentEditBox());
    if (!edited) return nullptr;
    object *box = &edited->getBox()->b_ob;
    object *p = jbox_get_patcher(edited->getBox());
    // Ending the edit can leave a different object in the box's place, so a moniker is taken
    // beforehand and looked up afterwards. The old component must not be used after endEdit. The
    // moniker belongs to this method and is freed once the lookup is done.
    t_dictionary *moniker = p ? jpatcher_monikerforobject(p, box) : nullptr;
    edited->endEdit();
    object *found = moniker ? jpatcher_objectformoniker(p, reinterpret_cast<object *>(moniker)) : nullptr;
    if (moniker) object_free(moniker);
    return found ? boxComponentFromBox(found) : nullptr;
}

void PatcherComponent::setCurrentEditBox(BoxComponent *box) {
    PatcherComponent *outer = getOutermostCanvas();
    if (auto *previous = dynamic_cast<BoxComponent *>(outer->currentEditBox.get()); previous && previous != box) {
        previous->invalidateFrame();
        previous->repaint();
    }
    // Stored before the view is notified, so whoever reacts to the change can already find the new
    // box. Null clears the edit box.
    outer->currentEditBox = box;
    if (object *attr = object_attr_get(view, ES("editbox"))) object_notify(view, ES("attr_modified"), attr);
}

// --- The selection's summary, lists, reference and colour ----------------------------------------------

void PatcherComponent::menu_selectioninfo(_pvselinfo *info) {
    if (!info) return;
    *info = _pvselinfo{};
    for (SelectableComponent *item : selectedCords.getItemArray()) {
        auto *l = reinterpret_cast<t_jpatchline *>(item->getObject());
        ++info->lineCount;
        if (jpatchline_get_hidden(l)) ++info->hiddenLineCount;
        const long flags = static_cast<long>(l->wiretapflags);
        if (l->wiretap) ++info->watchpointLineCount;
        // The two low bits are counted separately, while any nonzero value counts once as active:
        // flags of 3 add one to each of the three counters.
        if (flags & 1) ++info->watchpointFlag1Count;
        if (flags & 2) ++info->watchpointFlag2Count;
        if (flags) ++info->activeWatchpointCount;
        if (l->trail && l->trail->count > 0) ++info->midpointLineCount;
        if (l->disabled) ++info->disabledLineCount;
        symbol *type = l->outlet ? outlet_gets2(l->outlet, nullptr, nullptr) : nullptr;
        if (type == ES("signal") || type == ES("multichannelsignal")) ++info->signalLineCount;
    }
    symbol *ns = object_attr_getsym(patcher, ES("classnamespace"));
    // Picks the class name that marks a subpatcher in this patcher's namespace. Symbols are unique
    // per string, so the comparisons here and in the loop are by pointer.
    symbol *subpatcherClass = ns == ES("box") ? ES("jpatcher") : ns == ES("velk") ? ES("p") : ES("tresk");
    symbol *firstClass = nullptr;
    bool sameClass = true;
    for (SelectableComponent *item : selectedBoxes.getItemArray()) {
        auto *b = reinterpret_cast<t_jbox *>(item->getObject());
        object *o = jbox_get_object(&b->b_ob);
        ++info->boxCount;
        if (jbox_get_hidden(b)) ++info->hiddenBoxCount;
        if (!jbox_get_ignoreclick(b)) {
            ++info->clickableBoxCount;
        } else if (object *attr = object_attr_get(&b->b_ob, ES("ignoreclick"))) {
            // Reached only for boxes that ignore clicks: they are counted when their attribute
            // says the user may change that setting.
            if (zgetfn(attr, ES("usercanset")) && object_method(attr, ES("usercanset"))) ++info->settableIgnoreClickCount;
        }
        if (jbox_get_background(b)) ++info->backgroundBoxCount;
        t_jrgba colour{};
        if (jbox_get_color(b, &colour) == 0 || object_attr_attrname_forstylemap(o ? o : &b->b_ob, ES("color")))
            ++info->colouredBoxCount;
        if (jbox_get_understanding(b, ES("info"))) ++info->infoBoxCount;
        if (o && zgetfn(o, ES("bfixwidth"))) ++info->fixWidthBoxCount;
        if (o && object_classname(o) == subpatcherClass) ++info->subpatcherBoxCount;
        if (jbox_get_presentation(b)) ++info->presentationBoxCount;
        if (jbox_get_understanding(b, ES("dblclick"))) ++info->dblclickBoxCount;
        symbol *cls = object_classname(o ? o : &b->b_ob);
        if (!firstClass) firstClass = cls;
        else if (cls != firstClass) sameClass = false;
    }
    // Boxes decide when there are any: three of one class give 1, two of different classes give 0,
    // whatever cords are selected. Cords alone give 1 and an empty selection gives 0.
    info->sameClass = info->boxCount > 0 ? (sameClass ? 1 : 0) : (info->lineCount > 0 ? 1 : 0);
    info->editingText = getCurrentEditBox() ? 1 : 0;
}

namespace {

// Only the first selected box is asked about, however many are selected; the view fills the menu
// and command it is given.
void list_for_first_box(PatcherComponent &canvas, const char *selector, t_jmenu *menu, t_jcommand *command) {
    if (edit_mapping_on(canvas.view) || canvas.selectedBoxes.getNumSelected() == 0) return;
    object *first = canvas.selectedBoxes.getSelectedItem(0)->getObject();
    object_method(canvas.view, ES(selector), first, menu, command);
}

}  // namespace

void PatcherComponent::menu_listprototypes(t_jmenu *menu, t_jcommand *command) {
    list_for_first_box(*this, "listboxprototype", menu, command);
}
void PatcherComponent::menu_listtransforms(t_jmenu *menu, t_jcommand *command) {
    list_for_first_box(*this, "listboxtransform", menu, command);
}
void PatcherComponent::menu_listgeneralhelp(t_jmenu *menu, t_jcommand *command) {
    list_for_first_box(*this, "listboxgeneralhelp", menu, command);
}
void PatcherComponent::menu_listboxcontextitems(t_jmenu *menu, t_jcommand *command) {
    list_for_first_box(*this, "boxcontextitems", menu, command);
}

// Tries the selected boxes, then the text being typed, then the last page shown. Selected boxes
// end the search even if none has the message, while empty text falls through to the last page.
void PatcherComponent::menu_reference() {
    object *qor = static_cast<object *>(ES("qor")->binding);
    if (selectedBoxes.getNumSelected() > 0 && !edit_mapping_on(view)) {
        for (SelectableComponent *item : selectedBoxes.getItemArray())
            if (zgetfn(item->getObject(), ES("reference"))) object_method(item->getObject(), ES("reference"));
        return;
    }
    if (auto *edited = dynamic_cast<BoxComponent *>(getCurrentEditBox())) {
        object *field = jbox_get_textfield(edited->getBox());
        const char *text = field ? static_cast<const char *>(object_method(field, ES("getptr"))) : nullptr;
        if (text && *text && qor) {
            atom name;
            atom_setsym(&name, gensym(text));
            object_method_typed(qor, ES("reference"), 1, &name, nullptr);
            return;
        }
    }
    if (qor) object_method_typed(qor, ES("showlastrefpage"), 0, nullptr, nullptr);
}

bool PatcherComponent::getColorOfSelection(t_jrgba *colour) {
    if (!colour || edit_mapping_on(view)) return false;
    object *o = nullptr;
    // Cords win over boxes when both are selected, and only the first item is looked at.
    if (selectedCords.getNumSelected() > 0)
        o = selectedCords.getSelectedItem(0)->getObject();
    else if (selectedBoxes.getNumSelected() > 0)
        o = selectedBoxes.getSelectedItem(0)->getObject();
    if (!o) return false;
    // An object may name the attribute that holds its main colour; without a name, or with an
    // empty one, "color" is used.
    symbol *name = object_attr_get(o, ES("colorattrname")) ? object_attr_getsym(o, ES("colorattrname")) : nullptr;
    if (!name || name == ES("")) name = ES("color");
    if (object_attr_getjrgba(o, name, colour) != 0) {
        if (symbol *styled = object_attr_attrname_forstylemap(o, ES("color")))
            object_attr_getjrgba(o, styled, colour);
        else if (selectedCords.getNumSelected() > 0)
            jpatchline_get_color(reinterpret_cast<t_jpatchline *>(o), colour);  // a cord's is "patchlinecolor"
    }
    return true;
}

void PatcherComponent::notifySelectionChanged(symbol *kind) {
    // The scaling tool spans the selection it was made for.
    boxScalingComponent.reset();
    // Ends the run of repeated duplicates: the next one starts without a remembered step.
    lastDuplicateSpan[0] = lastDuplicateSpan[1] = lastDuplicateSpan[2] = lastDuplicateSpan[3] = 0;
    if (dragInProgress) cordFinishedThisClick = true;
    if (kind == ES("patchline"))
        for (SelectableComponent *item : selectedCords.getItemArray())
            if (auto *cord = dynamic_cast<PatchlineComponent *>(item)) cord->updateBadge();
    if (selection_colour_listener) {
        t_jrgba colour;
        // The listener gets null when there is no colour to show. Otherwise the pointer is to a
        // local variable, so it must copy the colour before returning.
        selection_colour_listener(getColorOfSelection(&colour) ? &colour : nullptr);
    }
}

void PatcherComponent::updateSelectedBoxesForView() { selectedBoxes.updateSelectionForView(); }

}  // namespace qor::editor
