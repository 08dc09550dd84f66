// The view's commands: how menu items, key commands and toolbar buttons reach
// the editor. Each command is registered on the class with an enable
// function; every one passes through the dispatcher, which may route it to
// the window's root view or the current tab's view and lets the view's owner
// answer first. The clipboard commands end in the canvas; undo, redo, select
// all and saving are the Edit and File menus' road to the view.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <string>

#include "editor/boxes/box_component.h"
#include "editor/boxes/textfield_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/view/bound_controller.h"
#include "editor/view/patcherview.h"
#include "kernel/model/object_model.h"
#include "platform/desktop.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_debugger.h"
#include "qor/qor_logging.h"

namespace qor::editor {

using qor::kernel::as_method;

namespace {

// Symbols are unique per text, so the code below compares selectors by address and never by their
// characters.
symbol *CS(const char *s) { return gensym(s); }

// --- Routing ------------------------------------------------------------------------------------------

// Selector to routing bits: 1 the window's root view, 2 the current tab's
// view, 4 added at run time. Lives for the whole process.
t_hashtab *routing_table() {
    static t_hashtab *table = [] {
        t_hashtab *t = hashtab_new(0);
        // The values are small numbers stored in pointer slots. The data flag marks them as such,
        // so that the table does not treat them as objects to free.
        hashtab_flags(t, OWNFLAG_DATA);
        return t;
    }();
    return table;
}

long routing_of(symbol *s) {
    object *v = nullptr;
    // A selector that is not in the table gives 0, which means that the command stays with the
    // view it was sent to.
    if (hashtab_lookup(routing_table(), s, &v) != 0) return 0;
    return static_cast<long>(reinterpret_cast<t_ptr_int>(v));
}

void set_routing(symbol *s, long value) {
    hashtab_storeflags(routing_table(), s, reinterpret_cast<object *>(static_cast<t_ptr_int>(value)), OWNFLAG_DATA);
}

// Both bits can combine: the root view is found first and then asked for its current tab. With 1
// the root view is the target, with 2 the tab of the view itself, and with 4 neither test applies
// and x stays. A target that is not a patcherview falls back to x.
patcherview *routed(patcherview *x, symbol *s) {
    const long r = routing_of(s);
    object *target = &x->ob;
    if (r & 1) target = patcherview_rootview(x);
    if (r & 2) {
        auto *tab = static_cast<object *>(object_method(target, CS("currenttabpatcherview")));
        if (tab && is_patcherview(tab)) target = tab;
    }
    return is_patcherview(target) ? as_view(target) : x;
}

// --- The selection summary ----------------------------------------------------------------------------

const _pvselinfo &selection_info(patcherview *x) {
    // Opening a menu calls many enable functions for the same event. The summary is computed once
    // per event context and kept in the view, so they share one walk over the selection.
    t_eventcontext *e = eventcontext_get();
    if (!e || !x->selinfo_known || e->id != x->selinfo_context) {
        if (x->canvas)
            x->canvas->menu_selectioninfo(&x->selinfo);
        else
            x->selinfo = _pvselinfo{};
        // Outside an event context nothing marks when the summary grows old, so it is flagged
        // unknown and computed again on the next call.
        x->selinfo_known = e ? 1 : 0;
        x->selinfo_context = e ? static_cast<long>(e->id) : -1;
    }
    return x->selinfo;
}

// --- Focus --------------------------------------------------------------------------------------------

// The in-place text of a box: a component of a box that is not the box.
bool inside_box_text(juce::Component *c) {
    // The walk goes outwards from c and the first match decides: reaching a box before any text
    // editor means that the box itself has the focus, not its text. A text editor counts only if
    // some box lies further out.
    for (; c; c = c->getParentComponent()) {
        if (dynamic_cast<BoxComponent *>(c)) return false;
        if (dynamic_cast<juce::TextEditor *>(c)) {
            for (juce::Component *p = c->getParentComponent(); p; p = p->getParentComponent())
                if (dynamic_cast<BoxComponent *>(p)) return true;
            return false;
        }
    }
    return false;
}

// True when a text entry of its own (the find bar, the inspector) or a
// modal component keeps the copy and paste commands from the canvas.
bool text_entry_guard_disables(patcherview *x) {
    juce::Component *focused = juce::Component::getCurrentlyFocusedComponent();
    const bool boxText = inside_box_text(focused);
    // A text editor outside of any box has the focus, so the copy and paste keys belong to that
    // editor.
    if (focused && !boxText && dynamic_cast<juce::TextEditor *>(focused)) return true;
    // A modal component blocks the canvas commands, except while a box's own text is being edited.
    return !boxText && x->canvas && x->canvas->isCurrentlyBlockedByAnotherModalComponent();
}

BoxComponent *edit_box_component(patcherview *x) {
    return x->canvas ? dynamic_cast<BoxComponent *>(x->canvas->getCurrentEditBox()) : nullptr;
}

object *box_receiver(BoxComponent *c) {
    // The object inside the box gets the message when there is one, otherwise the box itself, so
    // the result is never null.
    object *box = &c->getBox()->b_ob;
    object *o = jbox_get_object(box);
    return o ? o : box;
}

// True when the view is locked and the override is not set; with the override set, a locked view
// still accepts undo and redo.
long locked_or_overridden(patcherview *x) { return x->locked && !x->overridelockedcommandenable; }

// A command that changed the text being typed (or its selection) tells the
// box at once, as a typed key does: the box is built from what it was told.
void text_changed_by_command(juce::TextEditor *text) {
    if (auto *typed = dynamic_cast<TextfieldTextEditor *>(text)) typed->checkForChanges();
}

}  // namespace

// --- Enabling ------------------------------------------------------------------------------------------

long patcherview_focusedbox_menu_enable(patcherview *x, symbol *item, long *handled) {
    long dummy = 0;
    // Callers that do not care may pass null; the local variable then takes the flag, and the code
    // below can write without testing.
    if (!handled) handled = &dummy;
    // Asks the box that has the focus for commands whether it can carry out item. Callers must
    // read handled before the result: nonzero means that the answer is final, zero that they go on
    // to the selection. Without such a box a locked view answers with a final 0, while an unlocked
    // view leaves the question open.
    BoxComponent *box = x->canvas ? x->canvas->focusedCommandBox() : nullptr;
    if (!box) {
        *handled = x->locked ? 1 : 0;
        return 0;
    }
    *handled = 1;
    // A command with no box counterpart is refused while a box has the focus, because handled is
    // already set.
    if (!item) return 0;
    object *o = box_receiver(box);
    // An object may decide for itself through "menuitem_enable"; otherwise having a method with
    // the item's name is enough.
    if (zgetfn(o, CS("menuitem_enable")))
        return static_cast<long>(reinterpret_cast<t_ptr_int>(object_method(o, CS("menuitem_enable"), item)));
    return zgetfn(o, item) ? 1 : 0;
}

namespace {

long copy_enable(patcherview *x, symbol *s) {
    // The order of the tests matters: a foreign text entry or a modal component first, then the
    // text being edited in a box, then the focused box, and the selection last.
    if (text_entry_guard_disables(x)) return 0;
    if (BoxComponent *edited = edit_box_component(x)) return edited->canCutOrCopyTextEditing() ? 1 : 0;
    // Boxes answer to names of their own for copy and cut. Other commands that share this function
    // get null here, and a focused box then disables them.
    symbol *item = s == CS("copy") ? CS("bcopy") : s == CS("cut") ? CS("bcut") : nullptr;
    long handled = 0;
    const long r = patcherview_focusedbox_menu_enable(x, item, &handled);
    if (handled) return r;
    // The result is the number of selected boxes and not just 0 or 1;
    // patcherview_copyattributes_enable depends on the exact count.
    return static_cast<long>(selection_info(x).boxCount);
}

}  // namespace

long patcherview_copy_enable(patcherview *x, symbol *s) { return copy_enable(x, s); }

long patcherview_cut_enable(patcherview *x, symbol *) {
    // Cut is refused while the debugger is in its trace loop, since it changes the patcher; plain
    // copy has no such test.
    if (msg_debug_intraceloop()) return 0;
    return copy_enable(x, CS("cut"));
}

// Three selected boxes make copy_enable return 3, which enables copy but not this command, since
// attributes are taken from a single box.
long patcherview_copyattributes_enable(patcherview *x, symbol *s) { return copy_enable(x, s) == 1 ? 1 : 0; }

long patcherview_paste_enable(patcherview *x, symbol *) {
    if (text_entry_guard_disables(x)) return 0;
    // The clipboard is queried on behalf of this patcher; begin and end must stay paired, so
    // nothing may return between them.
    systemclip_beginpatchercontext(x->patcher);
    const long types = static_cast<long>(reinterpret_cast<t_ptr_int>(jclipboard_datatypes()));
    systemclip_endpatchercontext(x->patcher);
    // For text editing, bit 1 must be set and bit 4 clear: types 1 and 3 enable paste, 5 and 4 do
    // not. The canvas below accepts bit 2 or 4 instead, so type 1 alone does not enable it there.
    if (edit_box_component(x)) return (types & 5) == 1 ? 1 : 0;
    long handled = 0;
    const long r = patcherview_focusedbox_menu_enable(x, CS("bpaste"), &handled);
    if (handled) return r;
    return types & 6;
}

long patcherview_clear_enable(patcherview *x, symbol *) {
    if (msg_debug_intraceloop()) return 0;
    if (edit_box_component(x)) return 1;
    long handled = 0;
    const long r = patcherview_focusedbox_menu_enable(x, CS("bclear"), &handled);
    if (handled) return r;
    const _pvselinfo &info = selection_info(x);
    // Patch lines count here as well as boxes, so clear is available when only lines are selected,
    // unlike copy.
    return info.boxCount > 0 || info.lineCount > 0 ? 1 : 0;
}

long patcherview_dup_enable(patcherview *x, symbol *) {
    // The edit test comes before copy_enable, so duplicating stays enabled during text editing
    // even when no text is marked for copying.
    if (edit_box_component(x)) return 1;
    return copy_enable(x, CS("dup"));
}

// Undo and redo: the controller's stacks, named after their newest step;
// while a box's text is edited, the text's own.
namespace {
long undo_redo_enable(patcherview *x, bool undo) {
    const char *label = undo ? "Undo" : "Redo";
    symbol *command = CS(undo ? "undo" : "redo");
    // While a box's text is being edited the plain label is shown, because the controller's newest
    // step is not what the command would undo.
    if (x->canvas && x->canvas->editBoxTextEditor()) {
        jmenu_command_settext(command, label);
        return 1;
    }
    object *controller = view_controller(x);
    const char *name = controller ? (undo ? jpatchercontroller_topundoname(controller)
                                          : jpatchercontroller_topredoname(controller))
                                  : "";
    std::string text = label;
    if (name && *name) text += std::string(" ") + name;
    // The label is set before the enabling tests, so a disabled item also shows the current step:
    // a step named "Move" reads "Undo Move", and an empty or missing name leaves "Undo".
    jmenu_command_settext(command, text.c_str());
    // Inside a transaction the stacks are still changing, so neither undo nor redo is offered.
    if (!controller || locked_or_overridden(x) || jpatchercontroller_insidetransaction(controller)) return 0;
    return (undo ? jpatchercontroller_canundo(controller) : jpatchercontroller_canredo(controller)) ? 1 : 0;
}
}  // namespace

long patcherview_undo_enable(patcherview *x, symbol *) { return undo_redo_enable(x, true); }
long patcherview_redo_enable(patcherview *x, symbol *) { return undo_redo_enable(x, false); }

long patcherview_selectall_enable(patcherview *x, symbol *) {
    if (edit_box_component(x)) return 1;
    return x->canvas && !x->locked ? 1 : 0;
}

// Edit > Unlock and Lock (one menu item, Ctrl-E): the item reads "Lock"
// while the view is unlocked. Only the editor unlocks, and not a patcher
// that may not be edited.
long patcherview_lock_enable(patcherview *x, symbol *) {
    // All three must hold: one of the two target flag bits is set, the view has a patcher, and
    // that patcher allows editing.
    const bool can = (qor_target_flags_get() & 0x21) != 0 && x->patcher && !jpatcher_get_noedit(x->patcher);
    // Both selectors share this function, but the inversion is always set on "unlock", whichever
    // of them is asked; a command that is not available is never inverted.
    jmenu_command_invert(gensym("unlock"), can && !x->locked ? 1 : 0);
    return can ? 1 : 0;
}

// --- Commands ------------------------------------------------------------------------------------------

void *patcherview_lock_command(patcherview *x, symbol *s, long, atom *, atom *) {
    // Through the attribute, so that its listeners hear of the change (a
    // code box lets its text be edited while the view is unlocked).
    object_attr_setlong(&x->ob, gensym("locked"), s == gensym("lock") ? 1 : 0);
    return nullptr;
}

void *patcherview_cut(patcherview *x, symbol *, long, atom *, atom *) {
    if (!x->canvas) return nullptr;
    // The binding is a local object, so it lasts until the canvas has finished and ends on return;
    // it has to be made before the menu call.
    bound_controller bind(x);
    x->canvas->menu_cut();
    return nullptr;
}

void *patcherview_copy(patcherview *x, symbol *, long, atom *, atom *) {
    if (!x->canvas) return nullptr;
    bound_controller bind(x);
    x->canvas->menu_copy(false);
    return nullptr;
}

void *patcherview_copycompressed(patcherview *x, symbol *, long, atom *, atom *) {
    if (!x->canvas) return nullptr;
    bound_controller bind(x);
    x->canvas->menu_copy(true);
    return nullptr;
}

void *patcherview_paste(patcherview *x, symbol *s, long, atom *, atom *) {
    // The selector is the only difference between a plain and a contextual paste, so it has to
    // arrive unchanged from the dispatcher.
    if (x->canvas) x->canvas->menu_paste(s == CS("contextualpaste"));
    return nullptr;
}

void *patcherview_clear(patcherview *x, symbol *, long, atom *, atom *) {
    if (x->canvas) x->canvas->menu_clear();
    return nullptr;
}

void *patcherview_dup(patcherview *x, symbol *, long, atom *, atom *) {
    if (!x->canvas) return nullptr;
    bound_controller bind(x);
    x->canvas->menu_dup();
    return nullptr;
}

void *patcherview_copyattributes(patcherview *x, symbol *, long, atom *, atom *) {
    PatcherComponent *canvas = x->canvas;
    // The count is tested again here, because a command can arrive without its enable function
    // having been asked. The single item fetched next depends on it.
    if (!canvas || x->ismappingenabled || canvas->selectedBoxes.getNumSelected() != 1) return nullptr;
    auto *b = reinterpret_cast<t_jbox *>(canvas->selectedBoxes.getSelectedItem(0)->getObject());
    object *o = jbox_get_object(&b->b_ob);
    // Attributes are read from the object in the box, or from the box when it holds none.
    if (!o) o = &b->b_ob;
    t_linklist *names = nullptr;
    const long flags = class_is_ui(object_class(o)) ? 0 : 1;
    if (object_getattrlist(o, flags, &names) != 0 || !names) return nullptr;
    t_dictionary *d = dictionary_new();
    // The class name goes in beside the attributes, so that a reader of the dictionary can tell
    // which class they came from.
    dictionary_appendsym(d, CS("classname"), object_classname(o));
    for (long i = 0, n = static_cast<long>(linklist_getsize(names)); i < n; ++i) {
        auto *name = static_cast<symbol *>(linklist_getindex(names, i));
        long ac = 0;
        atom *av = nullptr;
        // An attribute that cannot be read or has no values is skipped, and the rest are still
        // copied. A value array that was handed out is freed here as well.
        if (!name || object_attr_getvalueof(o, name, &ac, &av) != 0 || ac <= 0 || !av) {
            if (av) sysmem_freeptr(av);
            continue;
        }
        // A single value is stored as a plain atom and several as a list, so a reader finds each
        // attribute in its natural form.
        if (ac == 1)
            dictionary_appendatom(d, name, av);
        else
            dictionary_appendatoms(d, name, ac, av);
        sysmem_freeptr(av);
    }
    object_free(names);
    // If no clipboard object can be made, nothing is copied, but the dictionary is still freed
    // below.
    if (object *clipboard = static_cast<object *>(object_new(CS("nobox"), CS("clipboard")))) {
        object_method(clipboard, CS("fromdictionary"), d);
        object_free(clipboard);
    }
    object_free(d);
    return nullptr;
}

void *patcherview_undo(patcherview *x, symbol *s, long, atom *, atom *) {
    // One function serves both commands: "undo" steps back and any other selector steps forward.
    const bool undo = s == CS("undo");
    // Text being edited has its own history and goes first, even in a locked view. The patcher's
    // history is left alone until the editing ends.
    if (juce::TextEditor *text = x->canvas ? x->canvas->editBoxTextEditor() : nullptr) {
        undo ? text->undo() : text->redo();
        text_changed_by_command(text);
        return nullptr;
    }
    object *controller = view_controller(x);
    // The enable function's lock test is repeated, for commands that arrive by message and not
    // from a menu.
    if (!controller || locked_or_overridden(x)) return nullptr;
    bound_controller bind(x);
    undo ? jpatchercontroller_undo(controller) : jpatchercontroller_redo(controller);
    return nullptr;
}

void *patcherview_selectall(patcherview *x, symbol *, long, atom *, atom *) {
    PatcherComponent *canvas = x->canvas;
    if (!canvas) return nullptr;
    // While text is edited, the command selects that text and leaves the selected boxes as they
    // are.
    if (juce::TextEditor *text = canvas->editBoxTextEditor()) {
        text->selectAll();
        text_changed_by_command(text);
        return nullptr;
    }
    if (x->locked) return nullptr;
    juce::Array<SelectableComponent *> all;
    const bool presentation = x->presentation != 0;
    for (t_jbox *b = reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(x->patcher)); b;
         b = reinterpret_cast<t_jbox *>(jbox_get_nextobject(b))) {
        // In presentation mode, boxes that are not part of the presentation are passed over, so
        // the user does not select what is not shown.
        if (presentation && !jbox_get_presentation(b)) continue;
        if (auto *item = dynamic_cast<SelectableComponent *>(canvas->boxComponentFromBox(&b->b_ob))) all.add(item);
    }
    // The new set is handed over in one call after the walk, replacing the box selection as a
    // whole.
    canvas->selectedBoxes.setSelectedComponents(all);
    return nullptr;
}

// Saving is the window's: the holder asks its view to write the file.
void *patcherview_save(patcherview *x, symbol *s, long, atom *, atom *) {
    object *root = patcherview_rootview(x);
    // The root view's holder is preferred, so a view inside another window saves through the
    // window's own holder. A view that is itself the root, or whose root has no holder, uses its
    // own.
    object *holder = root && root != &x->ob && is_patcherview(root) ? as_view(root)->holder : nullptr;
    if (!holder) holder = x->holder;
    // The selector is passed on, so "save" and "saveas" share this function; a holder without such
    // a method is left alone.
    if (holder && zgetfn(holder, s)) object_method(holder, s);
    return nullptr;
}

// The commands other parts of the view carry out; until then they do nothing.
void *patcherview_pending_command(patcherview *, symbol *, long, atom *, atom *) { return nullptr; }

// --- The dispatcher, the enable query, toolbars ---------------------------------------------------------

void *patcherview_command(patcherview *x, symbol *s, long argc, atom *argv, atom *rv) {
    // The form "command copy 1" is unwrapped into the selector copy with the one argument 1, so
    // both ways of sending reach the same code below. Routing and every later test use the
    // unwrapped selector.
    if (s == CS("command") && argc > 0 && atom_gettype(argv) == ATOM_SYM) {
        s = atom_getsym(argv);
        ++argv;
        --argc;
    }
    object *controller = view_controller(x);
    // A command that arrives during a transaction is dropped and not queued, so it cannot mix its
    // changes into the edit in progress. The sender gets no answer; only the log tells.
    if (controller && jpatchercontroller_insidetransaction(controller)) {
        qorlogger_log(nullptr, QORLOG_LEVEL_DEBUG, "patcherview: command \"%s\" dropped: an edit is in progress",
                      s ? s->name : "");
        return nullptr;
    }
    patcherview *target = routed(x, s);
    bool handled = false;
    if (object *owner = target->owner; owner && zgetfn(owner, s)) {
        // The owner may have several views, so "activeview" names the one concerned during the
        // call. It is cleared right after, so that no pointer to the view stays behind.
        object_attr_setobj(owner, CS("activeview"), &target->ob);
        atom answer;
        atom_setlong(&answer, 0);
        const t_qor_err err = object_method_typed(owner, s, argc, argv, &answer);
        object_attr_setobj(owner, CS("activeview"), nullptr);
        // The owner stops the command only by answering nonzero without an error. The answer
        // starts at 0, so an owner that sets nothing lets the view go on.
        handled = err == 0 && atom_getlong(&answer) != 0;
    }
    if (!handled) {
        atom ignored;
        // The command gets an atom to write to in any case, even when the sender did not pass one.
        object_handlecommand(&target->ob, s, argc, argv, rv ? rv : &ignored);
        object_notify(target, CS("command"), s);
    }
    // The update runs on the routed view, whether the owner or the view carried out the command,
    // so the commands' states follow the change.
    patcherview_commandupdate(target);
    return nullptr;
}

long patcherview_updatecommand(patcherview *x, symbol *s, long *) {
    // Routing must match patcherview_command; otherwise an item would be enabled for one view and
    // carried out in another.
    patcherview *target = routed(x, s);
    if (object *owner = target->owner; owner && zgetfn(owner, CS("updatecommand"))) {
        object_attr_setobj(owner, CS("activeview"), &target->ob);
        long answered = 0;
        const long r = static_cast<long>(
            reinterpret_cast<t_ptr_int>(object_method(owner, CS("updatecommand"), s, &answered)));
        object_attr_setobj(owner, CS("activeview"), nullptr);
        // The owner's result counts only when it also sets answered, so it can say "disabled" with
        // a final 0 or leave the question to the view.
        if (answered) return r;
    }
    return object_commandenabled(&target->ob, s);
}

void patcherview_addcommand_dynamic(method command, method enabler, symbol *name) {
    if (!name) return;
    // The value 4 sets neither routing bit, so a command added at run time stays with the view
    // that receives it.
    set_routing(name, 4);
    // The class is set up first, because the lookup below would find nothing if no view had been
    // used yet.
    patcherview_initclass();
    if (qorclass *c = class_findbyname(CS("nobox"), CS("patcherview"), nullptr))
        class_addcommand_flags(c, command, enabler, nullptr, name->name, CLASS_COMMAND_NOMETHOD);
}

long patcherview_toolbarcommandvisible(patcherview *x, symbol *command, long apply_mods) {
    // An owner with this method decides alone, and none of the groups below are looked at.
    if (x->owner && zgetfn(x->owner, CS("toolbarcommandvisible")))
        return static_cast<long>(reinterpret_cast<t_ptr_int>(
            object_method(x->owner, CS("toolbarcommandvisible"), command, reinterpret_cast<void *>(apply_mods))));
    object *p = x->patcher;
    auto in = [command](const char *group) { return jcommandgroup_contains(CS(group), command) != 0; };
    // An abstraction counts as read-only until it is marked as edited.
    const bool readonly =
        object_attr_getlong(p, CS("abstraction")) != 0 && object_attr_getlong(p, CS("editedabstraction")) == 0;
    const bool tresk = jpatcher_is_tresk_patcher(p) != 0, velk = jpatcher_is_velk_patcher(p) != 0;
    // First the command is hidden if a group that fits the patcher's kind names it; the tests
    // below may then show it again, each only if it is still hidden. For example, a command in
    // "patchereditor_hidden" and "velkpatcher" is hidden here but comes back in a velk patcher.
    bool hidden = in("patchereditor_hidden") || (readonly && in("readonlypatcher_hidden")) ||
                  (!readonly && tresk && in("treskeditor_hidden")) ||
                  (!readonly && !tresk && velk && in("velkpatcher_hidden"));
    // The order of the tests above is the rule's: the first group that names
    // the command hides it.
    if (readonly && hidden) hidden = !in("readonlypatcher");
    if (hidden && object_attr_getobj(p, CS("project")) && in("projecteditor")) hidden = false;
    if (hidden && (qor_target_flags_get() & 0x08)) hidden = !in("tarveditor");
    if (hidden && tresk) {
        symbol *ns = object_attr_getsym(p, CS("classnamespace"));
        // The group name is built from the patcher's class namespace; without a namespace it ends
        // at the underscore. A longer name is cut to fit the buffer.
        char group[256];
        std::snprintf(group, sizeof group, "treskeditor_%s", ns ? ns->name : "");
        hidden = !in(group);
    }
    if (hidden && velk) hidden = !in("velkpatcher");
    // Without apply_mods the groups alone decide; the default exclusions and the patcher's own
    // changes are left out.
    if (!apply_mods) return hidden ? 0 : 1;
    if (!tresk && !velk && !hidden) hidden = in("default_excluded");
    // The patcher's toolbar additions and exclusions.
    t_dictionary *mods = dictionary_new();
    interface_jpatcher_toolbarmods_appendtodictionary(p, mods);
    // Looks for the command among the symbols stored under key; a missing key leaves present
    // false, so the loop does not run and the answer is false.
    auto listed = [mods, command](const char *key, bool *present) {
        long ac = 0;
        atom *av = nullptr;
        *present = dictionary_getatoms(mods, CS(key), &ac, &av) == 0;
        for (long i = 0; *present && i < ac; ++i)
            if (atom_gettype(av + i) == ATOM_SYM && atom_getsym(av + i) == command) return true;
        return false;
    };
    bool present = false;
    // Only the list that can change the outcome is read: additions can show a hidden command,
    // exclusions can hide a visible one. A command in both lists therefore ends up the opposite of
    // what the groups said.
    if (hidden) {
        hidden = !listed("toolbaradditions", &present);
    } else {
        hidden = listed("toolbarexclusions", &present);
    }
    object_free(mods);
    return hidden ? 0 : 1;
}

void patcherview_updatevisibletoolbarcommands(patcherview *x) {
    auto *frame = static_cast<juce::Component *>(x->patcherframe);
    // A view without a frame has no toolbars to update.
    if (!frame) return;
    // The frame's toolbars (bottom, top, left, right, whichever exist).
    std::vector<juce::Toolbar *> bars;
    // The function calls itself for nested components, which is why it is a named std::function
    // captured by reference. It does not search inside a toolbar it has found.
    std::function<void(juce::Component *)> collect = [&](juce::Component *c) {
        for (juce::Component *child : c->getChildren()) {
            if (auto *bar = dynamic_cast<juce::Toolbar *>(child))
                bars.push_back(bar);
            else
                collect(child);
        }
    };
    // All toolbars are gathered before the first one is laid out, so the component tree is not
    // being walked while a layout runs.
    collect(frame);
    // Each toolbar lays its items out in its own way.
    for (juce::Toolbar *bar : bars) bar->resized();
}

// --- Registration --------------------------------------------------------------------------------------

void patcherview_register_commands(qorclass *c) {
    // Each row ties a selector to its command and its enable function, so a new command needs one
    // line in the table and nothing else here.
    struct row {
        const char *selector;
        method command;
        method enabler;
    };
    const row rows[] = {
        {"cut", as_method(patcherview_cut), as_method(patcherview_cut_enable)},
        {"copy", as_method(patcherview_copy), as_method(patcherview_copy_enable)},
        {"copycompressed", as_method(patcherview_copycompressed), as_method(patcherview_copy_enable)},
        {"copyattributes", as_method(patcherview_copyattributes), as_method(patcherview_copyattributes_enable)},
        {"paste", as_method(patcherview_paste), as_method(patcherview_paste_enable)},
        {"clr", as_method(patcherview_clear), as_method(patcherview_clear_enable)},
        {"dup", as_method(patcherview_dup), as_method(patcherview_dup_enable)},
        // The Edit and File menus' road.
        {"undo", as_method(patcherview_undo), as_method(patcherview_undo_enable)},
        {"redo", as_method(patcherview_undo), as_method(patcherview_redo_enable)},
        {"selectall", as_method(patcherview_selectall), as_method(patcherview_selectall_enable)},
        {"unlock", as_method(patcherview_lock_command), as_method(patcherview_lock_enable)},
        {"lock", as_method(patcherview_lock_command), as_method(patcherview_lock_enable)},
        {"find", as_method(patcherview_find_command), as_method(patcherview_find_enable)},
        {"findnext", as_method(patcherview_findstep_command), as_method(patcherview_findstep_enable)},
        {"findprev", as_method(patcherview_findstep_command), as_method(patcherview_findstep_enable)},
        {"save", as_method(patcherview_save), as_method(patcherview_always_enable)},
        {"saveas", as_method(patcherview_save), as_method(patcherview_always_enable)},
    };
    // Each command is registered together with patcherview_command, the dispatcher that handles
    // routing and the owner before the command itself.
    for (const row &r : rows) class_addcommand(c, r.command, r.enabler, as_method(patcherview_command), r.selector);
    patcherview_register_mapping(c);
    // These three act on the window's root view, so a click in a nested view still reaches the
    // window.
    for (const char *s : {"showmappings", "showsidebarsearch", "showsidebarcommentary"}) set_routing(CS(s), 1);
    class_addmethod(c, as_method(patcherview_command), "command", ARG_ATOMSRET, 0);
    // Under "anything" the message's own selector is the command, while under "command" it is
    // taken from the first argument; the dispatcher handles both.
    class_addmethod(c, as_method(patcherview_command), "anything", ARG_ATOMSRET, 0);
    class_addmethod(c, as_method(patcherview_updatecommand), "updatecommand", ARG_DIRECT, 0);
    class_addmethod(c, as_method(patcherview_toolbarcommandvisible), "toolbarcommandvisible", ARG_DIRECT, 0);
    class_addmethod(c, as_method(patcherview_updatevisibletoolbarcommands), "updatevisibletoolbarcommands",
                    ARG_DIRECT, 0);
}

}  // namespace qor::editor
