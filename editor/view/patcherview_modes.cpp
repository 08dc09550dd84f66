// The view's modes (locked or unlocked, patching or presentation layout),
// the selection services other code calls on a view, inserting new boxes at
// a point, the owner lookups and the document file types a view reports.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/boxes/box_component.h"
#include "editor/canvas/box_span.h"
#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"

namespace qor::editor {

using qor::kernel::as_method;

namespace {

// Either bit of 0x21 is enough: flags of 0x20 or 0x01 give true, flags of 8 alone give false.
bool modes_editor_target() { return (qor_target_flags_get() & 0x21) != 0; }

// The notification carries the attribute object, not its name, so the attribute is looked up
// first. A name the object has no attribute for sends nothing.
void modes_notify_modified(object *x, const char *name) {
    if (object *attr = object_attr_get(x, S(name))) object_notify(x, S("attr_modified"), attr);
}

// A null object, or one without the method, is skipped silently, so callers need no test of their
// own.
void modes_send_if_understood(object *o, const char *selector) {
    if (o && zgetfn(o, S(selector))) object_method(o, S(selector));
}

// The method answers through the pointer it is given, so assoc starts as null and stays null when
// nothing is written.
object *modes_assoc_of(object *patcher) {
    object *assoc = nullptr;
    if (patcher && zgetfn(patcher, S("getassoc"))) object_method(patcher, S("getassoc"), &assoc);
    return assoc;
}

// Null and objects that are not views both come back as null, so the functions that take a plain
// object need only one test.
patcherview *modes_view_of(object *view) { return view && is_patcherview(view) ? as_view(view) : nullptr; }

PatcherComponent *modes_canvas_of(object *view) {
    patcherview *x = modes_view_of(view);
    return x ? x->canvas : nullptr;
}

}  // namespace

// --- Modes ------------------------------------------------------------------------------------------

void patcherview_setlocked(patcherview *x, long lock) {
    // A patcher marked noedit keeps its present state in both directions: a request to lock is
    // dropped here as well as one to unlock.
    if (!modes_editor_target() || !x->patcher || jpatcher_get_noedit(x->patcher)) return;
    // Only an unlock is put to the associated object. Its answer replaces lock, so a nonzero
    // return keeps the view locked, and an object without adjustlocked lets the 0 through.
    if (lock == 0) {
        // The object that made the patcher may keep its views locked.
        if (object *assoc = modes_assoc_of(x->patcher))
            if (method adjust = zgetfn(assoc, S("adjustlocked")))
                lock = qor::kernel::fn_cast<long (*)(object *, long, long)>(adjust)(assoc, 0, 1);
    }
    // Any nonzero lock is stored as 1. The field is set before the canvas and the bars are told,
    // and the steps below read it rather than the argument.
    x->locked = lock ? 1 : 0;
    if (x->canvas) x->canvas->patcherviewnotify_internal(true, true);

    // The window's bars serve the view on show: a tab's view locked behind
    // another tab leaves them alone.
    void *frame = patcherview_framecomponent(x);
    if (frame && patcherview_currenttabview(x) != &x->ob) frame = nullptr;
    if (frame) {
        const patcherframe_calls &calls = patcherframe_table();
        // Selecting all the found items is the find master's to allow.
        object *master = x->findmaster;
        // With no find master, or one without the method, selecting all is allowed (1). The value
        // has to be settled before find_follow_mode, which receives it.
        x->findselectall = master && zgetfn(master, S("find_enableselectall"))
                               ? (object_method(master, S("find_enableselectall")) ? 1 : 0)
                               : 1;
        // Each mode remembers whether its bar was open.
        if (calls.find_follow_mode) {
            // A locked view's find bar works on the master and opens only when there is one. An
            // unlocked view's bar works on the view itself, with its own remembered state.
            if (x->locked)
                calls.find_follow_mode(frame, master, x->findvisible_locked && master, x->findselectall != 0);
            else
                calls.find_follow_mode(frame, &x->ob, x->findvisible != 0, x->findselectall != 0);
        }
        if (x->locked && calls.close_format_palette) calls.close_format_palette(frame);
    }
    if (x->locked) patcherview_hideslideouts(x, 0);

    modes_notify_modified(&x->ob, "title");
    modes_send_if_understood(x->patcher, "notifyqorworkspacechange");
    object_attr_touch(patcherview_rootview(x), S("bgcolor"));
    jpatcher_viewnotify(x->patcher, &x->ob, S("locked"));

    // hasKeyboardFocus(true) also counts child components, so the canvas takes the keyboard only
    // when its window already has it. Changing the mode of a view in a background window leaves
    // the focus where it is.
    if (x->canvas)
        if (auto *top = x->canvas->getTopLevelComponent(); top && top->hasKeyboardFocus(true))
            x->canvas->grabKeyboardFocus();
    patcherview_commandupdate(x);
}

// Unlike locking, this tests neither the target flags nor noedit. The field is set before
// updateVisibilityOfContent and the notifications, so whoever reads it in response sees the new
// mode.
void patcherview_setpresentation(patcherview *x, long on) {
    if (!x->patcher) return;
    x->presentation = on ? 1 : 0;
    if (x->canvas) x->canvas->updateVisibilityOfContent(true, false);
    modes_notify_modified(&x->ob, "title");
    modes_send_if_understood(x->patcher, "notifyqorworkspacechange");
    patcherview_commandupdate(x);
    jpatcher_viewnotify(x->patcher, &x->ob, S("presentation"));
}

// --- Selection --------------------------------------------------------------------------------------

// Whether a box is selected: patcherview_isboxselected (exported, in patcherview.cpp).

void patcherview_addboxestoselection(object *view, long count, atom *boxes) {
    if (PatcherComponent *canvas = modes_canvas_of(view)) canvas->addBoxesToSelection(count, boxes);
}

void patcherview_addlinestoselection(object *view, long count, atom *cords) {
    if (PatcherComponent *canvas = modes_canvas_of(view)) canvas->addLinesToSelection(count, cords);
}

// Boxes and patch lines are deselected by separate calls, so both are needed to leave nothing
// selected.
void patcherview_deselectall(object *view) {
    PatcherComponent *canvas = modes_canvas_of(view);
    if (!canvas) return;
    canvas->deselectAll(SelectionBoxes);
    canvas->deselectAll(SelectionLines);
}

// Resolves the atoms to boxes, takes the rectangle that spans them, then either tinges or scrolls
// to it. The result can be non-null only on the tint path, where it is what tinge returns. When
// perbox is given it must hold count atoms, since it is read with the same index as boxes.
void *patcherview_showboxes(object *view, long count, atom *boxes, atom *perbox, bool scroll, bool animate,
                            bool tint, bool returnComponent) {
    PatcherComponent *canvas = modes_canvas_of(view);
    if (!canvas || count <= 0 || !boxes) return nullptr;
    patcherview *x = as_view(view);
    std::vector<object *> shown;
    for (long i = 0; i < count; ++i) {
        object *b = jpatcher_boxfromatom(x->patcher, boxes + i);
        if (!b) continue;
        if (tint) {
            // A box may tint itself.
            atom rv;
            // Zeroed first, so a tingeaction that writes no answer counts as not handled and its
            // box joins the common tint.
            atom_setlong(&rv, 0);
            atom arg;
            atom_setlong(&arg, 0);
            if (zgetfn(b, S("tingeaction"))) {
                object_method(b, S("tingeaction"), perbox ? perbox + i : &arg, &rv);
                // A box that reports it tinted itself is left out of the span. If each box does
                // so, shown stays empty and the function returns null without scrolling.
                if (atom_getlong(&rv)) continue;
            }
        }
        object *held = nullptr;
        // An object with a "#B" entry is measured by that entry; without one the object itself is
        // used.
        object_obex_lookup(b, S("#B"), &held);
        shown.push_back(held ? held : b);
    }
    if (shown.empty()) return nullptr;
    const t_rect span = box_span(x->patcher, view, static_cast<long>(shown.size()), shown.data(),
                                 PatcherComponent::kMaxCanvasExtent);
    // Written as a negated test so that a NaN size is turned away along with zero and negative
    // ones.
    if (!(span.width > 0 && span.height > 0)) return nullptr;
    // Tinge is handed the scroll and animate choices, so this path returns before the plain
    // scrolling below.
    if (tint) {
        const t_rect r{span.x, span.y, span.width, span.height};
        return canvas->tinge(&r, false, scroll, animate, returnComponent);
    }
    // The view is moved only when scrolling is enabled in both directions; with just one enabled
    // it stays put.
    if (scroll && canvas->viewport && x->enablehscroll && x->enablevscroll)
        canvas->scrollViewportToShow({span.x, span.y, span.width, span.height}, animate);
    return nullptr;
}

// Goes from the view's patcher to its associated object and reads that object's owner attribute.
// The attribute is looked up before it is read, so an object without one gives null. For one class
// of owner the answer is the object inside the owner's box, or the owner itself when it has no
// box.
object *patcherview_getpatcherowner(object *view) {
    patcherview *x = modes_view_of(view);
    object *assoc = x ? modes_assoc_of(x->patcher) : nullptr;
    if (!assoc || !object_attr_get(assoc, S("owner"))) return nullptr;
    object *owner = object_attr_getobj(assoc, S("owner"));
    if (owner && object_classname(owner) == S("brz_tresk_interface")) {
        object *box = nullptr;
        object_obex_lookup(owner, S("#B"), &box);
        return box ? jbox_get_object(box) : owner;
    }
    return owner;
}

// The entry is looked up on the top patcher, so a view of a nested patcher gets the same answer as
// a view of the outermost one.
object *patcherview_getmixerpatcherowner(object *view) {
    patcherview *x = modes_view_of(view);
    if (!x || !x->patcher) return nullptr;
    object *top = jpatcher_get_toppatcher(x->patcher);
    object *owner = nullptr;
    if (top) object_obex_lookup(top, S("##mixerpatcherowner##"), &owner);
    return owner;
}

// --- Insertion ----------------------------------------------------------------------------------------

namespace {

// Where the mouse was at the previous insertion.
int g_modes_insertx = -1, g_modes_inserty = -1;

// std::round takes halves away from zero: 10.5 becomes 11 and -10.5 becomes -11. Without the
// attribute the point keeps its fractions.
t_pt modes_rounded_for(object *patcher, t_pt pt) {
    if (object_attr_getlong(patcher, S("integercoordinates"))) {
        pt.x = std::round(pt.x);
        pt.y = std::round(pt.y);
    }
    return pt;
}

// Called before a new box is made, so that typing still open in another box is finished first.
void modes_end_text_editing(patcherview *x) {
    if (!x || !x->canvas) return;
    if (auto *edited = dynamic_cast<BoxComponent *>(x->canvas->getCurrentEditBox())) edited->endEdit();
}

// With a null text and a size of 0, atom_gettext allocates the buffer, which is freed here once
// copied. Empty input and a failed conversion both give an empty string.
std::string modes_text_of(long count, atom *atoms) {
    char *text = nullptr;
    long size = 0;
    if (count <= 0 || !atoms || atom_gettext(count, atoms, &size, &text, 0) != 0 || !text) return {};
    std::string t(text);
    sysmem_freeptr(text);
    return t;
}

}  // namespace

// Neither 1024 nor 32 is among the bits of 2137 (2048 + 64 + 16 + 8 + 1), so adding them works
// like setting them: with both, the result is 3193. Each call also stores the mouse position, so a
// second call with the same position gains the 32. Call it once per insertion.
long patcherview_insertion_flags(object *view, bool shift, int mousex, int mousey) {
    long flags = 2137;
    if (preferences_getlong("patchingmechanics") && !patcherview_get_presentation(view) && shift) flags += 1024;
    if (mousex == g_modes_insertx && mousey == g_modes_inserty) flags += 32;
    g_modes_insertx = mousex;
    g_modes_inserty = mousey;
    return flags;
}

// Sets a position no real mouse reports, so the next insertion does not count as a repeat. The
// smallest int is written as a subtraction because 2147483648 does not fit an int literal.
void patcherview_forget_insertion_mouse() {
    g_modes_insertx = g_modes_inserty = -2147483647 - 1;
}

// Hands the controller a wrapper dictionary whose "box" entry describes the new box. The box
// dictionary stays the caller's, to be freed after this returns.
void patcherview_doinsert(object *view, t_dictionary *box) {
    patcherview *x = modes_view_of(view);
    if (!x || !box) return;
    int mx = -1, my = -1;
    jmouse_getposition_global(&mx, &my);
    const long flags = patcherview_insertion_flags(view, (jkeyboard_getcurrentmodifiers() & eShiftKey) != 0, mx, my);
    t_dictionary *wrapper = dictionary_new();
    if (!wrapper) return;
    dictionary_appendobject_flags(wrapper, S("box"), reinterpret_cast<object *>(box), DICTIONARY_FLAG_REFERENCE);
    object *controller = jpatcher_get_controller(x->patcher);
    jpatchercontroller_setautoeditnextbox(controller);
    // The controller knows the target view only for the length of newobjects; it is cleared
    // straight afterwards so that later insertions do not inherit it.
    jpatchercontroller_setpatcherview(controller, view);
    atom a;
    atom_setobj(&a, reinterpret_cast<object *>(wrapper));
    jpatchercontroller_newobjects(controller, flags, 1, &a);
    jpatchercontroller_setpatcherview(controller, nullptr);
    // The entry is taken out before the wrapper is freed, because the callers still free the box
    // dictionary themselves.
    dictionary_chuckentry(wrapper, S("box"));
    object_free(wrapper);
}

// Turns the atoms into box text and that text into a dictionary. The optional d is copied in and
// remains the caller's, while the box dictionary made here is freed here.
void patcherview_insertobj_withdictionary(object *view, long count, atom *atoms, t_pt pt, t_dictionary *d) {
    patcherview *x = modes_view_of(view);
    if (!x || count <= 0 || !atoms) return;
    modes_end_text_editing(x);
    const std::string text = modes_text_of(count, atoms);
    t_dictionary *box = dictionary_fromboxtext(text.c_str());
    if (!box) return;
    // A position written in the box text wins over pt. Text naming only a class, such as
    // "message", has none and gets the point.
    if (!dictionary_hasentry(box, S("patching_position"))) {
        atom p[2];
        atom_setfloat(p, pt.x);
        atom_setfloat(p + 1, pt.y);
        dictionary_appendatoms(box, S("patching_position"), 2, p);
    }
    if (d) dictionary_copy_to_existing(d, box);
    patcherview_doinsert(view, box);
    object_free(box);
}

// Makes an empty object box at the point and returns it, or null when none was made. Only a symbol
// as the first atom becomes the initial text; further atoms are not read, so a caller with several
// must join them into one symbol.
object *patcherview_inserttextobj_autocomplete(object *view, long count, atom *atoms, t_pt pt, long completion) {
    patcherview *x = modes_view_of(view);
    if (!x) return nullptr;
    modes_end_text_editing(x);
    symbol *initial = count > 0 && atoms && atom_gettype(atoms) == ATOM_SYM ? atom_getsym(atoms) : S("");
    t_dictionary *box = dictionary_sprintf("@patching_position %.2f %.2f @qorclass newobj @orderfront 1", pt.x, pt.y);
    if (!box) return nullptr;
    object *controller = jpatcher_get_controller(x->patcher);
    // Recording must be on before the insertion, since getnewobjects is how the made box is found
    // afterwards. The one early return after this point in the text comes before the switch, so
    // recording is also turned off below.
    object_method(controller, S("setkeepnewobjects"), reinterpret_cast<void *>(1));
    patcherview_doinsert(view, box);
    object_free(box);
    long n = 0;
    atom *made = nullptr;
    object *first = nullptr;
    if (jpatcher_getnewobjects(x->patcher, &n, &made) == 0 && n > 0 && made) first = atom_getobj(made);
    if (made) sysmem_freeptr(made);
    if (first && x->canvas && initial != S("")) {
        // The controller has opened the new box for typing: it starts with
        // the initial text (a class named by a palette or a key command).
        auto *c = dynamic_cast<BoxComponent *>(x->canvas->boxComponentFromBox(first));
        // If the box is already open the text goes into that editor; otherwise editing is begun
        // with it. Either way the user can go on typing after the text.
        if (c && c->isEditingText())
            c->insertText(juce::String::fromUTF8(initial->name));
        else
            x->canvas->beginEditBox(first, initial->name);
    }
    (void)completion;
    object_method(controller, S("setkeepnewobjects"), reinterpret_cast<void *>(0));
    jpatcher_endlognewobjects(x->patcher);
    return first;
}

// Chooses among three ways of inserting, after rounding the point if the patcher wants whole
// coordinates. "newobj" opens an empty object box, a user interface class is made directly from
// its atoms, and any other name becomes the text of an object box.
void patcherview_insertobjectat(object *view, long count, atom *atoms, t_pt pt) {
    patcherview *x = modes_view_of(view);
    if (!x || count <= 0 || !atoms) return;
    pt = modes_rounded_for(x->patcher, pt);
    symbol *name = atom_getsym(atoms);
    qorclass *c = name && name != S("") ? class_findbyname(S("box"), name, nullptr) : nullptr;
    if (name == S("newobj")) {
        patcherview_inserttextobj_autocomplete(view, 0, nullptr, pt, 0);
    } else if (c && class_is_ui(c)) {
        patcherview_insertobj_withdictionary(view, count, atoms, pt, nullptr);
    } else {
        // Any other class: an object box holding the atoms as its text.
        const std::string text = modes_text_of(count, atoms);
        atom a;
        atom_setsym(&a, S(text.c_str()));
        patcherview_inserttextobj_autocomplete(view, 1, &a, pt, 0);
    }
}

// Inserts an empty message box, then fetches the patcher's last object to fill it. Without atoms
// the box stays empty.
void patcherview_insertmessageat(object *view, long count, atom *atoms, t_pt pt) {
    patcherview *x = modes_view_of(view);
    if (!x) return;
    atom cls;
    atom_setsym(&cls, S("message"));
    patcherview_insertobj_withdictionary(view, 1, &cls, pt, nullptr);
    object *last = jpatcher_get_lastobject(x->patcher);
    // The class is checked first, so that "set" is not sent to a last object of some other kind.
    if (!last || jbox_get_qorclass(reinterpret_cast<t_jbox *>(last)) != S("message") || count <= 0 || !atoms) return;
    object *msg = jbox_get_object(last);
    // A symbol with a space is parsed so that the message holds separate atoms: "play 5" becomes
    // two. A number or a symbol without spaces is passed on as the one atom it is.
    if (atom_gettype(atoms) == ATOM_SYM && std::strchr(atom_getsym(atoms)->name, ' ')) {
        long n = 0;
        atom *parsed = nullptr;
        if (atom_setparse(&n, &parsed, atom_getsym(atoms)->name) == 0) {
            object_method_typed(msg, S("set"), n, parsed, nullptr);
            if (parsed) sysmem_freeptr(parsed);
        }
    } else {
        object_method_typed(msg, S("set"), 1, atoms, nullptr);
    }
}

// --- File types ---------------------------------------------------------------------------------------

namespace {

// The owner's method of that name, when it has one.
method modes_owner_method(patcherview *x, const char *name) { return x && x->owner ? zgetfn(x->owner, S(name)) : nullptr; }

// An owner with its own method answers instead, and its result is returned as it stands. Otherwise
// only patchers in the "box" namespace have a list; others give -1.
long view_getfiletypelist(patcherview *x, t_filetypelist *list) {
    if (!x || !list) return -1;
    if (method m = modes_owner_method(x, "getfiletypelist"))
        return qor::kernel::fn_cast<long (*)(object *, t_filetypelist *)>(m)(x->owner, list);
    if (object_attr_getsym(x->patcher, S("classnamespace")) != S("box")) return -1;
    return filetypelist_make(0, list) == 0 ? 0 : -1;
}

long view_gettypelist(patcherview *x, short *count, t_fourcc **types) {
    if (!x || !count || !types) return -1;
    if (method m = modes_owner_method(x, "gettypelist"))
        return qor::kernel::fn_cast<long (*)(object *, short *, t_fourcc **)>(m)(x->owner, count, types);
    *types = reinterpret_cast<t_fourcc *>(sysmem_newptrclear(sizeof(t_fourcc)));
    if (!*types) return -1;
    **types = jpatcher_filetype(x->patcher);
    *count = 1;
    return 0;
}

// Unless the owner answers, the suffix comes from the patcher's file type, with ".qorpat" when the
// type has none. The buffer at ext must have room for the suffix and its closing zero, which is 9
// bytes for ".qorhelp".
long view_getdefext(patcherview *x, char *ext) {
    if (!x || !ext) return -1;
    if (method m = modes_owner_method(x, "getdefext"))
        return qor::kernel::fn_cast<long (*)(object *, char *)>(m)(x->owner, ext);
    symbol *suffix = nullptr;
    fileformat_typetofirstsuffix(jpatcher_filetype(x->patcher), &suffix);
    std::string answer = suffix && suffix->name[0] ? suffix->name : ".qorpat";
    // A patcher copied from a help file saves as help.
    if (jpatcher_is_patcher(x->patcher)) {
        // The cast relies on the jpatcher_is_patcher test just above. A copyname of "demo.help"
        // gives ".help" and so ".qorhelp"; the comparison is exact, so ".HELP" would not match.
        symbol *copied = qor::patcher::as_patcher(x->patcher)->copyname;
        if (copied && copied->name[0]) {
            char s[FILEFORMAT_SUFFIX_CHARS] = {0};
            fileformat_suffix(copied->name, s);
            if (std::strcmp(s, ".help") == 0) answer = ".qorhelp";
        }
    }
    std::strcpy(ext, answer.c_str());
    return 0;
}

// Follows the same order as the other file type answers: the owner's method first, then the
// patcher's own type.
long view_getdeftype(patcherview *x, t_fourcc *type) {
    if (!x || !type) return -1;
    if (method m = modes_owner_method(x, "getdeftype"))
        return qor::kernel::fn_cast<long (*)(object *, t_fourcc *)>(m)(x->owner, type);
    *type = jpatcher_filetype(x->patcher);
    return 0;
}

// The insertion messages of key commands and palettes: (view, count, atoms, x, y).
void view_insertobj(patcherview *x, long count, atom *atoms, double px, double py) {
    patcherview_insertobj_withdictionary(&x->ob, count, atoms, t_pt{px, py}, nullptr);
}

// The first atom is the class and the second a symbol holding a dictionary as text. A count of 1
// is passed on so that the dictionary text does not end up in the box text. The parsed dictionary
// is freed here, after its entries have been copied.
void view_insertobjdict(patcherview *x, long count, atom *atoms, double px, double py) {
    if (count < 2 || !atoms || atom_gettype(atoms + 1) != ATOM_SYM) return;
    t_dictionary *d = dictionary_fromtext(atom_getsym(atoms + 1)->name);
    patcherview_insertobj_withdictionary(&x->ob, 1, atoms, t_pt{px, py}, d);
    if (d) object_free(d);
}

void view_inserttextobj(patcherview *x, long count, atom *atoms, double px, double py) {
    patcherview_inserttextobj_autocomplete(&x->ob, count, atoms, t_pt{px, py}, 1);
}

}  // namespace

// These are the same names that modes_owner_method looks up, so an owner replaces an answer by
// having a method of the same name and signature.
void patcherview_register_filetypes(qorclass *c) {
    class_addmethod(c, as_method(view_getfiletypelist), "getfiletypelist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_gettypelist), "gettypelist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_getdefext), "getdefext", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_getdeftype), "getdeftype", ARG_DIRECT, 0);
}

// The arguments arrive as plain C values, so callers must pass the point as two doubles after the
// count and atoms.
void patcherview_register_insertion(qorclass *c) {
    class_addmethod(c, as_method(view_insertobj), "insertobj", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_insertobjdict), "insertobjdict", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_inserttextobj), "inserttextobj", ARG_DIRECT, 0);
}

}  // namespace qor::editor
