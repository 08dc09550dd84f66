// Box-group edits of the controller: making, deleting, growing and shrinking
// groups as undoable steps. The groups live in the patcher (their model is
// the patcher layer's); the steps name the member boxes by moniker.
#include <algorithm>
#include <set>
#include <unordered_set>
#include <vector>

#include "editor/editing/controller.h"
#include "qor/qor_boxgroups.h"

namespace qor::editing {

namespace {

// Resolves each atom to a box and returns the boxes as object atoms in first-seen order. Atoms
// that resolve to nothing are dropped, so the callers' size checks count distinct, existing boxes:
// [A, B, A, unknown] comes back as [A, B], size 2.
std::vector<atom> resolved_boxes(t_jpatchercontroller *x, long ac, atom *av) {
    std::vector<atom> out;
    std::unordered_set<object *> seen;
    for (long i = 0; i < ac; ++i)
        if (t_jbox *b = resolve_box(x, av + i)) {
            // Two atoms may lead to the same box; insert reports false in second for the repeat.
            if (!seen.insert(&b->b_ob).second) continue;
            atom a;
            atom_setobj(&a, &b->b_ob);
            out.push_back(a);
        }
    return out;
}

// A step of the selector naming the boxes by moniker.
t_invocation *group_step(t_jpatchercontroller *x, const char *selector, long count, atom *boxes) {
    std::vector<atom> names;
    // Atoms that are not objects, and objects for which moniker_of gives null, are skipped, so a
    // step can name fewer boxes than count.
    for (long i = 0; i < count; ++i)
        if (object *m = atom_gettype(boxes + i) == ATOM_OBJ ? moniker_of(x, atom_getobj(boxes + i)) : nullptr) {
            atom a;
            atom_setobj(&a, m);
            names.push_back(a);
        }
    return step(x, selector, names);
}

// Writes one edit as a pair of steps into the open transaction, and does nothing when none is
// open. The two box lists are separate because an undo may concern fewer boxes than the redo, as
// in append_imp.
void record(t_jpatchercontroller *x, const char *redo, long rc, atom *rv, const char *undo, long uc, atom *uv) {
    t_undoable_command *c = x->transaction;
    if (!c) return;
    add_by_rule(c, c->doinvocations, group_step(x, redo, rc, rv));
    add_by_rule(c, c->undoinvocations, group_step(x, undo, uc, uv));
}

// The group calls work through a view, so these edits use the patcher's first one; null when there
// is no patcher.
object *first_view(t_jpatchercontroller *x) { return x->patcher ? jpatcher_getfirstview(x->patcher) : nullptr; }

// Closes the transaction only when the edit opened it. The caller passes the rec it read before
// beginning, which keeps begin and end paired.
long finish_edit(t_jpatchercontroller *x, bool rec, long result) { return rec ? end_or_discard(x, result) : result; }

long create_imp(t_jpatchercontroller *x, long ac, atom *av) {
    std::vector<atom> boxes = resolved_boxes(x, ac, av);
    // Checked before begin_localized, so this early return leaves no transaction open.
    if (boxes.size() < 2) return -1;
    const long n = static_cast<long>(boxes.size());
    const bool rec = recording(x);
    if (rec) begin_localized(x, "boxgroup_create");
    const long result = patcherview_creategroup_withboxes(first_view(x), n, boxes.data());
    // Recorded only after the call answers 0. Undo finds the group again through the same member
    // boxes.
    if (rec && !result) record(x, "boxgroup_create", n, boxes.data(), "boxgroup_delete", n, boxes.data());
    return finish_edit(x, rec, result);
}

// The member lists of the groups holding any of the boxes, each once.
std::vector<std::vector<atom>> groups_holding(long count, atom *boxes) {
    std::vector<std::vector<atom>> out;
    // Members are compared as sets, so order does not matter: with groups {A,B} and {C,D}, asking
    // for A, B and C yields two lists, since B reports the set A already gave.
    std::vector<std::set<object *>> seen;
    for (long i = 0; i < count; ++i) {
        long n = 0;
        atom *members = nullptr;
        if (jboxgroup_boxes_forbox(atom_getobj(boxes + i), &n, &members) == 0 && n > 0 && members) {
            std::set<object *> key;
            for (long k = 0; k < n; ++k) key.insert(atom_getobj(members + k));
            if (std::find(seen.begin(), seen.end(), key) == seen.end()) {
                seen.push_back(key);
                out.emplace_back(members, members + n);
            }
        }
        // The array belongs to this code even when the call failed or counted nothing; out holds
        // copies by now.
        if (members) sysmem_freeptr(members);
    }
    return out;
}

// Takes the boxes out of their groups, recorded under the selector. Undo
// gives each group that held them every box it had: added again to the
// group that lived on, or the group made again when the removal left it too
// small to live. Boxes in no group change nothing and leave no step.
long take_out(t_jpatchercontroller *x, const char *selector, long ac, atom *av) {
    std::vector<atom> boxes = resolved_boxes(x, ac, av);
    if (boxes.empty()) return -1;
    const long n = static_cast<long>(boxes.size());
    const bool rec = recording(x);
    if (rec) begin_localized(x, selector);
    // Must be read before the removal, after which the boxes no longer lead to their old groups.
    // Only undo needs it, so it is skipped when not recording.
    const std::vector<std::vector<atom>> held = rec ? groups_holding(n, boxes.data()) : std::vector<std::vector<atom>>{};
    const long result = patcherview_removefromgroup_withboxes(first_view(x), n, boxes.data(), nullptr, nullptr);
    if (rec && !result && !held.empty()) {
        t_undoable_command *c = x->transaction;
        // One redo step covers all the boxes, while undo gets one step per group.
        add_by_rule(c, c->doinvocations, group_step(x, selector, n, boxes.data()));
        // Taken by value because group_step wants atoms that are not const.
        for (std::vector<atom> members : held) {
            bool alive = false;
            // Asked after the removal: one member still grouped means the group lived on. Taking A
            // from {A,B,C} while B and C stay grouped gives an append of A, B and C; if no member
            // is grouped any more, undo creates the group anew.
            for (const atom &m : members) alive = alive || jboxgroup_boxisgrouped(atom_getobj(&m)) != 0;
            add_by_rule(c, c->undoinvocations,
                        group_step(x, alive ? "boxgroup_append" : "boxgroup_create",
                                   static_cast<long>(members.size()), members.data()));
        }
    }
    return finish_edit(x, rec, result);
}

// Takes out only the boxes named. It differs from remove_imp just in the selector, which names
// both the transaction and the redo step.
long delete_imp(t_jpatchercontroller *x, long ac, atom *av) { return take_out(x, "boxgroup_delete", ac, av); }

// Needs at least two distinct boxes. Redo repeats the whole request, while undo removes only the
// boxes that the call reports as added.
long append_imp(t_jpatchercontroller *x, long ac, atom *av) {
    std::vector<atom> boxes = resolved_boxes(x, ac, av);
    if (boxes.size() < 2) return -1;
    const long n = static_cast<long>(boxes.size());
    const bool rec = recording(x);
    if (rec) begin_localized(x, "boxgroup_append");
    long added = 0;
    atom *addedv = nullptr;
    const long result = patcherview_appendtogroup_withboxes(first_view(x), n, boxes.data(), &added, &addedv);
    // If A and B were grouped already and only C joined, undo names C alone and leaves A and B
    // together. With nothing added, no step is written.
    if (rec && !result && added > 0) record(x, "boxgroup_append", n, boxes.data(), "boxgroup_remove", added, addedv);
    // Freed after record, which still reads it.
    if (addedv) sysmem_freeptr(addedv);
    return finish_edit(x, rec, result);
}

long remove_imp(t_jpatchercontroller *x, long ac, atom *av) { return take_out(x, "boxgroup_remove", ac, av); }

// A null array or a count of zero or less becomes an empty list, which the edits then refuse with
// -1.
std::vector<atom> pack(long count, atom *boxes) {
    return count > 0 && boxes ? std::vector<atom>(boxes, boxes + count) : std::vector<atom>{};
}

// Lets a plain C call run the same edit as the message: it checks the controller, copies the atoms
// and passes them to Fn, chosen at compile time.
template <atoms_message Fn>
long direct(object *controller, long count, atom *boxes) {
    auto *x = as_controller(controller);
    if (!x) return -1;
    std::vector<atom> a = pack(count, boxes);
    return Fn(x, static_cast<long>(a.size()), a.data());
}

// Overwrites whatever the symbol was bound to before.
void bind(const char *name, void *fn) { gensym(name)->binding = fn; }

}  // namespace

// The message names must equal the selectors written into the steps above, because a step names
// its edit by selector.
void add_group_edits(qorclass *c) {
    add_atoms_message(c, "boxgroup_create", create_imp);
    add_atoms_message(c, "boxgroup_delete", delete_imp);
    add_atoms_message(c, "boxgroup_append", append_imp);
    add_atoms_message(c, "boxgroup_remove", remove_imp);
    // The patcher layer's groups reach these by name.
    bind("jpatchercontroller_jboxgroup_create", reinterpret_cast<void *>(&jpatchercontroller_jboxgroup_create));
    bind("jpatchercontroller_jboxgroup_delete", reinterpret_cast<void *>(&jpatchercontroller_jboxgroup_delete));
    bind("jpatchercontroller_jboxgroup_append", reinterpret_cast<void *>(&jpatchercontroller_jboxgroup_append));
    bind("jpatchercontroller_jboxgroup_remove", reinterpret_cast<void *>(&jpatchercontroller_jboxgroup_remove));
    bind("jpatchercontroller_wrapper_begin", reinterpret_cast<void *>(&jpatchercontroller_wrapper_begin));
    bind("jpatchercontroller_wrapper_end", reinterpret_cast<void *>(&jpatchercontroller_wrapper_end));
}

// The ids of the members of the box's groups, after taking those groups
// apart as a recorded step; empty when the box is in none.
std::vector<atom> ungroup_for_entry(t_jpatchercontroller *x, t_jbox *b) {
    std::vector<atom> ids;
    long n = 0;
    atom *members = nullptr;
    if (jboxgroup_boxes_forbox(&b->b_ob, &n, &members) != 0 || n <= 0) {
        if (members) sysmem_freeptr(members);
        return ids;
    }
    // Kept as ids rather than box pointers, so the list does not depend on the box objects
    // themselves; create_imp resolves the ids again later.
    for (long i = 0; i < n; ++i) {
        atom a;
        atom_setsym(&a, jbox_get_id(reinterpret_cast<t_jbox *>(atom_getobj(members + i))));
        ids.push_back(a);
    }
    sysmem_freeptr(members);
    // Every member is named, so whole groups come apart, not just this box's membership.
    delete_imp(x, static_cast<long>(ids.size()), ids.data());
    return ids;
}

// Counterpart of ungroup_for_entry and takes its list. An empty list, from a box that had no
// group, does nothing; ids that no longer resolve drop out in create_imp, which needs two boxes
// left.
void regroup_after_entry(t_jpatchercontroller *x, std::vector<atom> &ids) {
    if (ids.size() >= 2) create_imp(x, static_cast<long>(ids.size()), ids.data());
}

}  // namespace qor::editing

using namespace qor::editing;

extern "C" {

// This and the three calls below answer -1 for an object that is not a controller, and otherwise
// the result of the edit.
long jpatchercontroller_jboxgroup_create(object *controller, long count, atom *boxes) {
    return direct<create_imp>(controller, count, boxes);
}
long jpatchercontroller_jboxgroup_delete(object *controller, long count, atom *boxes) {
    return direct<delete_imp>(controller, count, boxes);
}
long jpatchercontroller_jboxgroup_append(object *controller, long count, atom *boxes) {
    return direct<append_imp>(controller, count, boxes);
}
long jpatchercontroller_jboxgroup_remove(object *controller, long count, atom *boxes) {
    return direct<remove_imp>(controller, count, boxes);
}

// Only writes the steps for a group and changes no grouping itself. It needs a transaction that is
// already open, and answers -1 without one.
long jpatchercontroller_jboxgroup_newcreateinvocations(object *controller, long count, atom *boxes) {
    auto *x = as_controller(controller);
    if (!x || !x->transaction || count <= 0 || !boxes) return -1;
    record(x, "boxgroup_create", count, boxes, "boxgroup_delete", count, boxes);
    return 0;
}

}  // extern "C"
