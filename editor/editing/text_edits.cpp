// Text typed into a box as one undoable edit. When typing starts the
// controller keeps, aside from any transaction, how to re-create the box as
// it was and how to give it back its text and rectangles; when typing ends
// the box is entered from its new text and the edit records either a text
// change (the box kept itself) or the replacement of the box (it was made
// again under the same id). A second message sets a box's text inside the
// caller's transaction.
#include <string>
#include <vector>

#include "editor/editing/controller.h"
#include "patcher/boxes/object_box.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_loadbang.h"
#include "qor/qor_string.h"

namespace qor::editing {

namespace {

// Turns typing into recorded, reversible steps. Before typing, one call fills two stashes held on
// the controller: steps that rebuild the box, and steps that put back its text and rectangles.
// When typing ends, entertext_imp has the box take its new text, checks whether new objects were
// logged meanwhile, and copies the matching stash into the open transaction's undo list.
// settext_imp and replace_box need no such stash, because they see the box both before and after
// their change. Undo state must be captured before the box changes and redo state after it.
constexpr long kSaveboxFlags = 16;

// The text of a symbol or string atom; null for anything else.
const char *text_of(const atom *a) {
    // The pointer is borrowed from the symbol or the string object, so a caller that changes the
    // box or frees the atom first has to copy the text.
    if (atom_gettype(a) == ATOM_SYM) return atom_getsym(a)->name;
    if (atom_gettype(a) == ATOM_OBJ && atom_getobj(a) && object_classname(atom_getobj(a)) == S("string"))
        return string_getptr(reinterpret_cast<t_string *>(atom_getobj(a)));
    return nullptr;
}

// The box's field text now, or null.
const char *field_text(t_jbox *b) {
    // A null box, a box with no text field and a field that does not answer getptr give the same
    // null, which savetext_into takes as nothing to record.
    object *tf = b ? jbox_get_textfield(b) : nullptr;
    if (!tf || !zgetfn(tf, S("getptr"))) return nullptr;
    return static_cast<const char *>(object_method(tf, S("getptr")));
}

// The box's own settext method has priority, and the text field is written directly only when the
// box has none. With neither, the call does nothing.
void set_box_text(t_jbox *b, const char *text) {
    if (zgetfn(&b->b_ob, S("settext")))
        object_method(&b->b_ob, S("settext"), text);
    else if (b->b_textfield)
        interface_textfield_settext(b->b_textfield, text);
}

}  // namespace

namespace {

// The box's current text as a step of the selector into the list.
long savetext_into(t_jpatchercontroller *x, t_undoable_command *c, invocation_list *list, t_jbox *b,
                   const char *selector, bool parse) {
    // Reads the text the box holds at this moment, so the caller's timing decides whether the step
    // describes the old state or the new one.
    const char *text = field_text(b);
    if (!text) return -1;
    object *m = moniker_of(x, &b->b_ob);
    t_string *str = string_new(text);
    // Nothing has been handed to a step yet, so whichever of the two objects was made has to be
    // freed here.
    if (!m || !str) {
        if (m) object_free(m);
        if (str) object_free(str);
        return -1;
    }
    // The layout is the argument list that entertext_imp and settext_imp read back: box, fix-width
    // flag, text and, for settext with parsing, a fourth atom of 1.
    std::vector<atom> atoms(parse ? 4 : 3);
    atom_setobj(&atoms[0], m);
    // Fix-width is 0 on replay because the rectangles are recorded as steps of their own.
    // Measuring the text again could give a width other than the recorded one.
    atom_setlong(&atoms[1], 0);
    atom_setobj(&atoms[2], reinterpret_cast<object *>(str));
    if (parse) atom_setlong(&atoms[3], 1);
    // The step now owns the moniker and the string. add_by_rule puts it at the back of a redo list
    // and at the front of an undo list.
    add_by_rule(c, list, step(x, selector, atoms));
    return 0;
}

// Records both rectangles, whichever view the edit was made in, so that replay restores the
// patching and the presentation layout together.
void saverects_into(t_jpatchercontroller *x, invocation_list *list, t_jbox *b) {
    atom a;
    atom_setobj(&a, &b->b_ob);
    dosaveboxrects(x, list, S("patching_rect"), 1, &a);
    dosaveboxrects(x, list, S("presentation_rect"), 1, &a);
}

// A step list copied into another, at its front, in the same order.
void copy_front(t_jpatchercontroller *x, invocation_list *from, invocation_list *to) {
    // Walking backwards while pushing to the front keeps the order: copying [A, B] into [X] gives
    // [B, X] and then [A, B, X]. The source list keeps its own steps, so a stash can be freed
    // later without touching the copies.
    if (!from) return;
    for (auto it = from->rbegin(); it != from->rend(); ++it) {
        t_invocation *inv = *it;
        std::vector<atom> atoms(inv->argv, inv->argv + inv->argc);
        // An invocation frees the objects in its atoms, so sharing one between two steps would
        // free it twice. Strings and dictionaries are therefore duplicated, and other objects are
        // replaced by a symbol in the copy.
        for (atom &a : atoms) {
            object *o = atom_gettype(&a) == ATOM_OBJ ? atom_getobj(&a) : nullptr;
            if (!o) continue;
            if (object_classname(o) == S("string"))
                atom_setobj(&a, reinterpret_cast<object *>(string_new(string_getptr(reinterpret_cast<t_string *>(o)))));
            else if (object_classname(o) == S("dictionary"))
                atom_setobj(&a, reinterpret_cast<object *>(dictionary_clone(reinterpret_cast<t_dictionary *>(o))));
            else
                atom_setsym(&a, S(""));  // owned by the step it came from
        }
        t_invocation *copy = invocation_new(inv->receiver, inv->selector, static_cast<long>(atoms.size()),
                                            atoms.data());
        to->push_front(copy);
    }
}

// Clears the pointers as well as freeing the commands, since entertext_imp tests them to decide
// whether there is old state to copy.
void free_stashes(t_jpatchercontroller *x) {
    for (t_undoable_command **stash : {&x->savebox, &x->savetext})
        if (*stash) {
            object_free(*stash);
            *stash = nullptr;
        }
}

// Handles the end of typing and also the replay of a recorded entertext step. The arguments are
// the box, the fix-width flag and an optional text; without the text the box is entered with what
// its field already holds.
long entertext_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 2 || !av) return -1;
    t_jbox *b = resolve_box(x, av);
    if (!b) return -1;
    object *p = x->patcher;
    const bool rec = recording(x);
    // The log of new objects has to start before the box is entered, because a count above zero is
    // the sign that the box was made again.
    if (rec) jpatcher_beginlognewobjects(p);
    if (ac >= 3)
        if (const char *text = text_of(av + 2)) set_box_text(b, text);
    // Marks a transaction opened here, so that end is called for that one and a caller's
    // transaction stays open.
    bool own = false;
    if (rec && !x->transaction) {
        // The first text of a box just made for typing joins the box's
        // making: one undo takes the typed box away.
        if (!begin_typing_into_new_box(x, jbox_get_id(b))) begin_localized(x, "typing");
        own = true;
    }
    // The groups are taken apart before the box can be replaced and put back by id afterwards.
    // Both ways out below have to call regroup_after_entry.
    std::vector<atom> group_ids = ungroup_for_entry(x, b);
    // The moniker is taken before enter because b may no longer be the live box afterwards. From
    // here on the code uses now, which is found again through the moniker.
    object *m = moniker_of(x, &b->b_ob);
    object_method(&b->b_ob, S("enter"));
    // An object the text made joins its hub with its parameter.
    jpatcher_loadbang_parameter(p);
    atom ma;
    atom_setobj(&ma, m);
    t_jbox *now = m ? resolve_box(x, &ma) : nullptr;
    if (m) object_free(m);
    // The width is fixed before anything is recorded, so the redo steps below hold the final
    // rectangle.
    if (now && atom_getlong(av + 1)) dofixwidth(now, x->patcherview);
    // Without recording no log of new objects was begun, so this path leaves without ending one.
    if (!rec) {
        regroup_after_entry(x, group_ids);
        return 0;
    }
    long n = 0;
    atom *made = nullptr;
    // Only the count matters, so the returned array is freed at once. The log has to be read
    // before it is ended at the bottom.
    const bool replaced = jpatcher_getnewobjects(p, &n, &made) == 0 && n > 0;
    if (made) sysmem_freeptr(made);
    t_undoable_command *c = x->transaction;
    if (c && now) {
        if (replaced) {
            // Redo first removes the box that stands under the id and then makes the typed one.
            // The removal therefore goes to the back of the list ahead of the steps from
            // saveboxes.
            c->doinvocations->push_back(step(x, "removeobjects", [&] {
                std::vector<atom> a(1);
                atom_setobj(&a[0], moniker_of(x, &now->b_ob));
                return a;
            }()));
            atom box;
            atom_setobj(&box, &now->b_ob);
            saveboxes(x, c, c->doinvocations, kSaveboxFlags, 1, &box);
            // The stash's steps go in front first and the removal is pushed in front of them
            // afterwards. Undo then runs the removal, the rebuilding of the old box, and whatever
            // the transaction held before.
            if (x->savebox) copy_front(x, x->savebox->undoinvocations, c->undoinvocations);
            std::vector<atom> a(1);
            atom_setobj(&a[0], moniker_of(x, &now->b_ob));
            c->undoinvocations->push_front(step(x, "removeobjects", a));
        } else {
            // The box survived, so its text and rectangles are enough: redo enters the new text,
            // and undo replays the steps stashed before typing.
            savetext_into(x, c, c->doinvocations, now, "entertext", false);
            saverects_into(x, c->doinvocations, now);
            if (x->savetext) copy_front(x, x->savetext->undoinvocations, c->undoinvocations);
        }
    }
    regroup_after_entry(x, group_ids);
    if (own) end(x);
    return jpatcher_endlognewobjects(p);
}

// Unlike entertext_imp, this opens no transaction of its own: with none open the text still
// changes but nothing is recorded. Changing "a" to "b" puts a settext of "a" at the front of the
// undo list and a settext of "b" at the back of the redo list.
long settext_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 2 || !av) return -1;
    t_jbox *b = resolve_box(x, av);
    if (!b) return -1;
    if (ac < 3) return 0;
    const char *given = text_of(av + 2);
    if (!given) return 0;
    const std::string text = given;  // the atom's string may go with the box's old text
    const bool fixwidth = atom_getlong(av + 1) != 0;
    const bool parse = ac >= 4 && atom_getlong(av + 3) != 0;
    const bool rec = recording(x) && x->transaction;
    t_undoable_command *c = x->transaction;
    if (rec) {
        // The old text and rectangles have to be read before set_box_text overwrites them.
        savetext_into(x, c, c->undoinvocations, b, "settext", parse);
        if (fixwidth) saverects_into(x, c->undoinvocations, b);
    }
    set_box_text(b, text.c_str());
    if (fixwidth) dofixwidth(b, nullptr);
    if (parse) {
        // The parser takes a pointer to a writable character pointer, so it gets a zero-terminated
        // scratch copy. The length passed leaves out the terminator.
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back(0);
        char *ptr = buffer.data();
        atombuf_text_flags(&b->b_binbuf, &ptr, static_cast<long>(text.size()), 3);
    }
    if (rec) {
        // Taken after the width fix and the parse, so redo reproduces the text as the field now
        // reports it rather than as it was given.
        savetext_into(x, c, c->doinvocations, b, "settext", parse);
        if (fixwidth) saverects_into(x, c->doinvocations, b);
    }
    return 0;
}

// The box replaced by the one a patcher fragment describes, as a step of the
// open transaction: undo deletes the new box and makes the old one again
// with its cords, redo the reverse.
long replace_box(t_jpatchercontroller *x, t_jbox *b, t_dictionary *fragment) {
    object *p = x->patcher;
    t_undoable_command *c = x->transaction;
    atom old;
    atom_setobj(&old, &b->b_ob);
    // Holds the steps that rebuild the old box until it is known that a box answers to the id
    // again. Only then do they enter the transaction.
    invocation_list before;
    if (c) {
        t_undoable_command *stash = undoable_command_new("replace");
        t_undoable_command *open = x->transaction;
        // The stash stands in as the open transaction while saveboxes runs, and the caller's
        // transaction is put back straight afterwards.
        x->transaction = stash;
        saveboxes(x, stash, stash->undoinvocations, kSaveboxFlags, 1, &old);
        x->transaction = open;
        copy_front(x, stash->undoinvocations, &before);
        object_free(stash);
    }
    object *m = moniker_of(x, &b->b_ob);
    jpatcher_beginlognewobjects(p);
    atom a[2];
    atom_setobj(a, reinterpret_cast<object *>(fragment));
    atom_setobj(a + 1, &b->b_ob);
    const long result = object_method_typed(p, S("replace"), 2, a, nullptr) == 0 ? 0 : -1;
    atom ma;
    atom_setobj(&ma, m);
    t_jbox *now = m ? resolve_box(x, &ma) : nullptr;
    if (m) object_free(m);
    jpatcher_endlognewobjects(p);
    if (c && now) {
        std::vector<atom> r(1);
        atom_setobj(&r[0], moniker_of(x, &now->b_ob));
        c->doinvocations->push_back(step(x, "removeobjects", r));
        atom made;
        atom_setobj(&made, &now->b_ob);
        saveboxes(x, c, c->doinvocations, kSaveboxFlags, 1, &made);
        // Ownership of the steps moves to the undo list here, and the clear keeps the loop at the
        // end from freeing them. With before holding [A, B], the list becomes A, B and then the
        // older steps, and the removal goes in front of A.
        for (auto it = before.rbegin(); it != before.rend(); ++it) c->undoinvocations->push_front(*it);
        before.clear();
        std::vector<atom> u(1);
        atom_setobj(&u[0], moniker_of(x, &now->b_ob));
        c->undoinvocations->push_front(step(x, "removeobjects", u));
    }
    for (t_invocation *inv : before) invocation_free(inv);
    return result;
}

}  // namespace

// The names registered here are also the selectors that savetext_into writes into its steps, so
// renaming one means changing both places.
void add_text_edits(qorclass *c) {
    add_atoms_message(c, "entertext", entertext_imp);
    add_atoms_message(c, "settext", settext_imp);
}

}  // namespace qor::editing

using namespace qor::editing;

extern "C" {

long jpatchercontroller_beginentertext(object *controller, atom *box) {
    auto *x = as_controller(controller);
    if (!x || !box) return -1;
    t_jbox *b = resolve_box(x, box);
    if (!b) return -1;
    // Drops what an earlier typing session left, so the new session cannot undo to another box's
    // state.
    free_stashes(x);
    t_undoable_command *open = x->transaction;
    atom a;
    atom_setobj(&a, &b->b_ob);
    x->savebox = undoable_command_new("savebox");
    // Each stash takes the place of the open transaction while it is filled. The caller's
    // transaction, which may be null, comes back at the end.
    x->transaction = x->savebox;
    saveboxes(x, x->savebox, x->savebox->undoinvocations, kSaveboxFlags, 1, &a);
    x->savetext = undoable_command_new("savetext");
    x->transaction = x->savetext;
    savetext_into(x, x->savetext, x->savetext->undoinvocations, b, "entertext", false);
    saverects_into(x, x->savetext->undoinvocations, b);
    x->transaction = open;
    return -1;
}

// Wraps the text in a string object that this call owns and frees once the edit is done. A null
// text sends two atoms, so entertext_imp leaves the field as it is.
long jpatchercontroller_entertext(object *controller, atom *box, long fixwidth, const char *text) {
    auto *x = as_controller(controller);
    if (!x || !box || !resolve_box(x, box)) return -1;
    std::vector<atom> a(2);
    a[0] = *box;
    atom_setlong(&a[1], fixwidth);
    t_string *str = text ? string_new(text) : nullptr;
    if (str) {
        atom t;
        atom_setobj(&t, reinterpret_cast<object *>(str));
        a.push_back(t);
    }
    eventcontext_begin(2, 769, 0, x->patcher);
    const long result = entertext_imp(x, static_cast<long>(a.size()), a.data());
    eventcontext_end_checked();
    if (str) object_free(str);
    return result;
}

// The list should belong to the open transaction: one that is not its redo list is treated as an
// undo list and gets the step at its front.
long jpatchercontroller_savetext(object *controller, void *list, atom *box, long entertext_kind, long parse) {
    auto *x = as_controller(controller);
    if (!x || !list || !box || !x->transaction) return -1;
    t_jbox *b = resolve_box(x, box);
    if (!b || !jbox_get_textfield(b)) return -1;
    return savetext_into(x, x->transaction, static_cast<invocation_list *>(list), b,
                         entertext_kind ? "entertext" : "settext", parse != 0);
}

// For transform_changedattrs the box is kept and its text set again with parsing; for other kinds
// it is replaced from the fragment. Both run inside one named transaction, which settext_imp needs
// in order to record.
long jpatchercontroller_transformobject(object *controller, t_jbox *box, symbol *kind) {
    auto *x = as_controller(controller);
    if (!x || !box || !kind) return -1;
    t_dictionary *fragment = nullptr;
    if (jbox_make_transform_dictionary(box, kind, &fragment) != 0 || !fragment) return -1;
    begin_named(x, str_tr("Transform"));
    // Stays -1 on the text path when no entry of the fragment carries a box with text.
    long result = -1;
    long n = 0;
    atom *items = nullptr;
    dictionary_getatoms(fragment, S("boxes"), &n, &items);
    if (kind == S("transform_changedattrs")) {
        for (long i = 0; i < n; ++i) {
            object *wrapper = atom_gettype(items + i) == ATOM_OBJ ? atom_getobj(items + i) : nullptr;
            object *inner = nullptr;
            const char *text = nullptr;
            if (!wrapper || dictionary_getdictionary(reinterpret_cast<t_dictionary *>(wrapper), S("box"), &inner) != 0 ||
                !inner || dictionary_getstring(reinterpret_cast<t_dictionary *>(inner), S("text"), &text) != 0 || !text)
                continue;
            long fixwidth = preferences_getlong("autofixwidth") ? 1 : 0;
            if (object *tf = jbox_get_textfield(box)) {
                double w = box->b_patching_rect.width, h = box->b_patching_rect.height, minw = 0, minh = 0;
                long lines = 0;
                // Text laid out on two or more lines keeps its width even when the preference asks
                // for fitting: one line follows the preference, three lines give 0.
                if (interface_textfield_getlayoutinfo(tf, 0, &w, &h, &lines, &minw, &minh) == 0 && lines >= 2)
                    fixwidth = 0;
            }
            std::vector<atom> a(4);
            atom_setobj(&a[0], &box->b_ob);
            atom_setlong(&a[1], fixwidth);
            t_string *str = string_new(text);
            atom_setobj(&a[2], reinterpret_cast<object *>(str));
            atom_setlong(&a[3], 1);
            result = settext_imp(x, 4, a.data());
            object_free(str);
        }
    } else {
        result = replace_box(x, box, fragment);
    }
    // Freed last, because the items and texts read above are taken from inside the fragment.
    object_free(fragment);
    end(x);
    return result;
}

void jpatchercontroller_setautoeditnextbox(object *controller) {
    if (auto *x = as_controller(controller)) x->autoeditnextbox = 1;
}

}  // extern "C"
