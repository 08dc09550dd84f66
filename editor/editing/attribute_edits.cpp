// Attribute edits of the controller: "setattr" on boxes, their objects and
// cords, "setpatcherattr" on the patcher, and the recording of attribute
// values that other edits use (cord bends, hiding, the presentation).
#include <cstring>

#include "editor/editing/controller.h"

namespace qor::editing {

namespace {

// The value count of a "setattr" step, and where its objects start.
bool setattr_layout(t_invocation *inv, long *n, long *objects) {
    // Atoms 0 to 2 are the attribute name, the inherited flag and the value count, so at least
    // three must be present before atom 2 is read.
    if (inv->argc <= 2 || !is_sym(inv->argv)) return false;
    *n = static_cast<long>(atom_getlong(inv->argv + 2));
    // With 6 atoms and a count of 2 the objects start at 5, leaving one. A count that uses up all
    // the atoms passes too, so callers check for themselves that an object follows.
    if (*n < 0 || 3 + *n > inv->argc) return false;
    *objects = 3 + *n;
    return true;
}

object *patcher_of(t_invocation *inv) {
    auto *x = as_controller(inv->receiver);
    return x ? x->patcher : nullptr;
}

long set_patcher_value(t_jpatchercontroller *x, symbol *name, long n, atom *values) {
    object_attr_setvalueof_ext(x->patcher, name, n, values);
    object_notify(x->patcher, S("patcherattrchange"), name);
    return 0;
}

// The values are left out of the comparison: two steps match as soon as they set the same
// attribute, which is what lets a newer value stand in for an older one.
long match_setpatcherattr(t_invocation *a, t_invocation *b) {
    return a->selector == b->selector && a->argc >= 1 && b->argc >= 1 && is_sym(a->argv) &&
           is_sym(b->argv, atom_getsym(a->argv));
}

long setpatcherattr_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 2 || !is_sym(av)) return -1;
    symbol *name = atom_getsym(av);
    long n = static_cast<long>(atom_getlong(av + 1));
    // A count that is negative or larger than what was passed falls back to all the remaining
    // atoms: with ac 4 and a count of 9, n becomes 2.
    if (n < 0 || n > ac - 2) n = ac - 2;
    // A replay applies the value and records nothing, since the step being run already belongs to
    // a command.
    if (replaying(x)) return set_patcher_value(x, name, n, av + 2);
    begin_localized(x, "patcherattrchange");
    // The old value has to be read before the change and the new one after it. Both calls need the
    // transaction opened just above and return -1 without one.
    savepatcherattr(x, 0, name);
    set_patcher_value(x, name, n, av + 2);
    savepatcherattr(x, 1, name);
    return end(x);
}

long setattr_message(t_jpatchercontroller *x, long ac, atom *av) { return setattr_imp(x, ac, av); }

// The rectangles of a box an attribute change may refit.
struct held_rects {
    // Not owned: the pointer is used within a single setattr_imp call.
    t_jbox *box;
    t_rect r[2];  // patching, presentation
};

std::vector<held_rects> rects_of(t_jpatchercontroller *x, const std::vector<object *> &objects) {
    std::vector<held_rects> out;
    for (object *o : objects) {
        if (object_classname(o) == S("jpatchline")) continue;
        atom a;
        atom_setobj(&a, o);
        t_jbox *b = resolve_box(x, &a);
        // The object must be the box itself. One that merely resolves to a box is left out, as are
        // cords.
        if (b && &b->b_ob == o) out.push_back({b, {b->b_patching_rect, b->b_presentation_rect}});
    }
    return out;
}

}  // namespace

long savepatcherattr(t_jpatchercontroller *x, long which, symbol *name) {
    t_undoable_command *c = x->transaction;
    if (!c || !name) return -1;
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(x->patcher, name, &ac, &av);
    std::vector<atom> atoms;
    // Name and count come first, the layout setpatcherattr_imp parses, so an attribute with three
    // values gives a step of five atoms.
    atoms.resize(2);
    atom_setsym(&atoms[0], name);
    atom_setlong(&atoms[1], ac);
    // The copy reads av, so it has to be made before av is freed.
    std::vector<atom> values = owned_copy(x, ac, av);
    atoms.insert(atoms.end(), values.begin(), values.end());
    if (av) sysmem_freeptr(av);
    t_invocation *inv = step(x, "setpatcherattr", atoms);
    // A later value of the same attribute replaces the earlier one in the do
    // list; in the undo list the first, oldest value stays.
    undoable_command_add_invocation(c, which ? c->doinvocations : c->undoinvocations, MERGE_NEWER_IN_DO, inv,
                                    match_setpatcherattr, nullptr);
    return 0;
}

void add_to_selection(object *view, const char *attr, const std::vector<object *> &objects) {
    if (!view || objects.empty()) return;
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(view, S(attr), &ac, &av);
    std::vector<atom> all(av, av + ac);
    if (av) sysmem_freeptr(av);
    for (object *o : objects) {
        bool present = false;
        // The search covers the objects appended so far as well, so a duplicate in the input is
        // added once. The whole list is then written back in a single set.
        for (atom &a : all) present = present || (atom_gettype(&a) == ATOM_OBJ && atom_getobj(&a) == o);
        if (present) continue;
        atom a;
        atom_setobj(&a, o);
        all.push_back(a);
    }
    object_attr_setvalueof(view, S(attr), static_cast<long>(all.size()), all.data());
}

// Steps match when they set the same attribute on the same objects in the same order. Values and
// inherited flags may differ.
long match_setattr(t_invocation *a, t_invocation *b) {
    static symbol *const setattr = S("setattr");
    long na = 0, nb = 0, oa = 0, ob = 0;
    if (a->selector != setattr || b->selector != setattr) return 0;
    if (!setattr_layout(a, &na, &oa) || !setattr_layout(b, &nb, &ob)) return 0;
    if (atom_getsym(a->argv) != atom_getsym(b->argv)) return 0;
    // Taking the value count off leaves the three leading atoms plus the objects: 6 atoms with 1
    // value and 8 atoms with 3 values both leave 5, so two objects each.
    if (a->argc - na != b->argc - nb || a->argc - oa < 1) return 0;
    object *p = patcher_of(a);
    for (long i = 0; i < a->argc - oa; ++i) {
        atom *x = a->argv + oa + i, *y = b->argv + ob + i;
        if (atom_gettype(x) != ATOM_OBJ || atom_gettype(y) != ATOM_OBJ) return 0;
        if (!jpatcher_comparemonikers(p, atom_getobj(x), atom_getobj(y))) return 0;
    }
    return 1;
}

bool key_setattr(t_invocation *inv, merge_key *key) {
    long n = 0, o = 0;
    if (!setattr_layout(inv, &n, &o) || o >= inv->argc) return false;
    auto *x = as_controller(inv->receiver);
    object *target = x ? resolve(x, inv->argv + o) : nullptr;
    if (!target) return false;
    // The key holds the first object alone. The steps saveattr writes carry one object each, so
    // for them it names the object and attribute completely.
    key->a = target;
    key->b = atom_getsym(inv->argv);
    return true;
}

// Records what the objects hold at the moment of the call, one step per object, so it must run
// before a change for the undo list and after it for the do list. A null list means the undo list.
long saveattr(t_jpatchercontroller *x, invocation_list *list, long count, object **objects, symbol *name) {
    t_undoable_command *c = x->transaction;
    if (!c || !name) return -1;
    if (!list) list = c->undoinvocations;
    for (long i = 0; i < count; ++i) {
        object *o = objects[i];
        object *moniker = o ? moniker_of(x, o) : nullptr;
        // An object without a moniker gets no step, so fewer steps than count may be added.
        if (!moniker) continue;
        long ac = 0;
        atom *av = nullptr;
        object_attr_getvalueof(o, name, &ac, &av);
        std::vector<atom> atoms(3);
        atom_setsym(&atoms[0], name);
        // For an attribute that is not a style attribute the flag is -1, which setattr_imp reads
        // as leaving the inherited state alone.
        atom_setlong(&atoms[1], object_attr_isstyleattr(o, name) ? object_attr_getinherited(o, name) : -1);
        atom_setlong(&atoms[2], ac);
        std::vector<atom> values = owned_copy(x, ac, av);
        if (av) sysmem_freeptr(av);
        atoms.insert(atoms.end(), values.begin(), values.end());
        atom m;
        atom_setobj(&m, moniker);
        atoms.push_back(m);
        undoable_command_add_invocation(c, list, MERGE_NEWER_IN_DO, step(x, "setattr", atoms), match_setattr,
                                        key_setattr);
    }
    return 0;
}

long setattr_imp(t_jpatchercontroller *x, long ac, atom *av) {
    if (ac < 4 || !is_sym(av)) return -1;
    symbol *name = atom_getsym(av);
    const long inherit = static_cast<long>(atom_getlong(av + 1));
    const long n = static_cast<long>(atom_getlong(av + 2));
    // At least one object must follow the values: with 2 values, ac has to be 6 or more.
    if (n < 0 || 3 + n >= ac) return -1;
    std::vector<object *> objects;
    for (long i = 3 + n; i < ac; ++i)
        if (object *o = resolve(x, av + i)) objects.push_back(o);
    // Asked once and kept, so that the begin and the end below depend on the same answer.
    const bool rec = recording(x);
    std::vector<held_rects> rects;
    size_t after_attr = 0;
    if (rec) {
        begin_named(x, "setattr");
        t_undoable_command *c = x->transaction;
        // A box put into the background layer or taken out of it moves in
        // the stacking order: undo puts it back where it stood, after the
        // attribute (which moves it again).
        if (name == S("background")) {
            std::vector<atom> boxes;
            for (const held_rects &h : rects_of(x, objects)) {
                atom a;
                atom_setobj(&a, h.box);
                boxes.push_back(a);
            }
            savezorders(x, c->undoinvocations, static_cast<long>(boxes.size()), boxes.data());
        }
        const size_t had = c->undoinvocations->size();
        saveattr(x, c->undoinvocations, static_cast<long>(objects.size()), objects.data(), name);
        // Counted from the list's growth rather than from the number of objects, because saveattr
        // can skip some.
        after_attr = c->undoinvocations->size() - had;
        // Copied before the values are set, as the change itself may alter the rectangles.
        rects = rects_of(x, objects);
    } else if (x->patcherview && !log_replay(x)) {
        std::vector<object *> boxes, cords;
        // The view keeps boxes and cords in separate selection attributes, so the objects are
        // split by class first.
        for (object *o : objects) (object_classname(o) == S("jpatchline") ? cords : boxes).push_back(o);
        add_to_selection(x->patcherview, "selectedboxes", boxes);
        add_to_selection(x->patcherview, "selectedlines", cords);
    }
    for (object *o : objects) {
        object_attr_setvalueof_ext(o, name, n, av + 3);
        if (inherit != -1) object_attr_setinherited(o, name, inherit, inherit == 1);
    }
    if (rec) {
        t_undoable_command *c = x->transaction;
        // Read back from the objects instead of taken from av, so redo carries the values they
        // report after the change.
        saveattr(x, c->doinvocations, static_cast<long>(objects.size()), objects.data(), name);
        // A box the change refitted (a font that measures its text anew) gets
        // its rectangles back right after the attribute when undone.
        static symbol *const which[2] = {S("patching_rect"), S("presentation_rect")};
        // The attribute steps stand at the head of the undo list, so this is the position just
        // behind them: after 3 new steps, the first rectangle goes in at index 3.
        auto at = c->undoinvocations->begin() + static_cast<std::ptrdiff_t>(after_attr);
        for (const held_rects &h : rects)
            for (int k = 0; k < 2; ++k) {
                const t_rect now = k ? h.box->b_presentation_rect : h.box->b_patching_rect;
                const t_rect &was = h.r[k];
                // A rectangle that did not change adds no step. A width going from 100 to 120 puts
                // 100 in the undo list and 120 in the do list.
                if (now.x == was.x && now.y == was.y && now.width == was.width && now.height == was.height) continue;
                // An insert can invalidate the old iterator, so the position is taken from its
                // result. The added 1 keeps the rectangles in the order they are visited.
                at = c->undoinvocations->insert(at, setboxrect_step(x, h.box, which[k], was)) + 1;
                c->doinvocations->push_back(setboxrect_step(x, h.box, which[k], now));
            }
        end(x);
    }
    return 0;
}

void add_attribute_edits(qorclass *c) {
    add_atoms_message(c, "setattr", setattr_message);
    add_atoms_message(c, "setpatcherattr", setpatcherattr_imp);
}

}  // namespace qor::editing

using namespace qor::editing;

extern "C" {

// Adds to a transaction that is already open and returns -1 when there is none. A nonzero which
// picks the do list.
long jpatchercontroller_saveattr(object *controller, long which, long count, object **objects, symbol *name) {
    auto *x = as_controller(controller);
    if (!x || !x->transaction) return -1;
    return saveattr(x, which ? x->transaction->doinvocations : x->transaction->undoinvocations, count, objects,
                    name);
}

long jpatchercontroller_setattr(object *controller, long count, object **objects, symbol *name, long inherit,
                                long ac, atom *av) {
    auto *x = as_controller(controller);
    if (!x || !name || count <= 0 || !objects || ac < 0) return -1;
    std::vector<atom> atoms(3);
    atom_setsym(&atoms[0], name);
    atom_setlong(&atoms[1], inherit);
    atom_setlong(&atoms[2], ac);
    // Values before objects, as setattr_imp expects: 2 values and 3 objects make 8 atoms, with the
    // objects from index 5.
    atoms.insert(atoms.end(), av, av + ac);
    for (long i = 0; i < count; ++i) {
        atom a;
        atom_setobj(&a, objects[i]);
        atoms.push_back(a);
    }
    return setattr_imp(x, static_cast<long>(atoms.size()), atoms.data());
}

// Packs its arguments into the atoms of a "setpatcherattr" message, so a direct call is recorded,
// or merely applied during a replay, just as the message is.
long jpatchercontroller_setpatcherattr(object *controller, symbol *name, long ac, atom *av) {
    auto *x = as_controller(controller);
    if (!x || !name || ac < 0) return -1;
    std::vector<atom> atoms(2);
    atom_setsym(&atoms[0], name);
    atom_setlong(&atoms[1], ac);
    atoms.insert(atoms.end(), av, av + ac);
    return setpatcherattr_imp(x, static_cast<long>(atoms.size()), atoms.data());
}

}  // extern "C"
