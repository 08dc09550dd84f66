// Box groups: the group objects, a patcher's list of them, their saving and
// restoring under "boxgroups", and the group operations the edit controller
// and the canvas call. A group hears when one of its boxes is freed and
// drops it. Changes that must be undoable go through the patcher's edit
// controller, reached by the bindings of its function names.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "patcher/model/patcher_records.h"
#include "qor/qor.h"
#include "qor/qor_boxgroups.h"
#include "qor/qor_string.h"
#include "kernel/model/object_model.h"

namespace qor::patcher {
namespace {

// The object header must stay the first member of this struct and of the list below, since the
// code casts between object pointers and these types.
struct t_jboxgroup {
    object ob;
    // Place in the patcher's list, counted from 1. Creation sets it to the new list size, and
    // renumber rewrites it after a deletion.
    long index;
    std::vector<object *> *boxes;  // not owned; the group is attached to each
};

// The patcher's groups, in the order they were made; owns them.
struct t_jboxgrouplist {
    object ob;
    std::vector<t_jboxgroup *> *groups;
};

// Both class pointers are filled by init_classes, and s_group_class doubles as its "already done"
// mark.
qorclass *s_group_class = nullptr;
qorclass *s_list_class = nullptr;
// Exists only between jboxgroup_beginlognewgroups and jboxgroup_endlognewgroups. It holds borrowed
// pointers, so group_free takes a dying group out of it.
std::vector<t_jboxgroup *> *s_log = nullptr;

// Symbols are compared by pointer throughout, as in msg == S("free"), which relies on gensym
// returning the same pointer for the same text.
symbol *S(const char *s) { return gensym(s); }

// The views of the patcher show the groups' frames: each hears that the
// patcher's groups changed (a view given alone hears it alone).
void tell_views(object *patcher, object *view, void *group) {
    if (view) {
        object_notify(view, S("boxgroupschanged"), group);
        return;
    }
    // With neither a view nor a patcher the loop starts at null and nobody is told.
    for (object *v = patcher ? jpatcher_getfirstview(patcher) : nullptr; v; v = patcherview_get_nextview(v))
        object_notify(v, S("boxgroupschanged"), group);
}

object *patcher_of_box(object *box);

// Undoes the attachment add_member made for each member. The list must still exist, so group_free
// calls this before deleting it.
void group_detach_all(t_jboxgroup *g) {
    for (object *b : *g->boxes) object_detach_byptr(g, b);
    g->boxes->clear();
}

void group_free(t_jboxgroup *g) {
    if (g->boxes) {
        group_detach_all(g);
        delete g->boxes;
        // A null list makes group_notify return at its first test, so a late message to a dying
        // group does nothing.
        g->boxes = nullptr;
    }
    if (s_log) std::erase(*s_log, g);
}

// Reacts only to senders that are members. A move or resize changes no membership and just asks
// for a redraw, while a free drops the sender.
void group_notify(t_jboxgroup *g, symbol *, symbol *msg, object *sender, void *data) {
    if (!g->boxes) return;
    auto it = std::find(g->boxes->begin(), g->boxes->end(), sender);
    if (it == g->boxes->end()) return;
    if (msg == S("moved_or_resized")) {
        // For this message the data is taken to be the view where the box moved, and only that
        // view is told.
        if (data) tell_views(nullptr, static_cast<object *>(data), g);
        return;
    }
    if (msg != S("free")) return;
    // The patcher is read from the box before the box is dropped, because the group itself keeps
    // no pointer to its patcher.
    object *patcher = patcher_of_box(sender);
    object_detach_byptr(g, sender);
    // The group is not deleted here even when it shrinks to one member or none, so code that walks
    // the groups must accept an empty one.
    g->boxes->erase(it);
    tell_views(patcher, nullptr, g);
}

long group_getindex(t_jboxgroup *g) { return g->index; }

// Makes a new array that the receiver has to release with sysmem_freeptr. No boxes gives null
// rather than an empty block.
atom *as_atoms(const std::vector<object *> &boxes) {
    if (boxes.empty()) return nullptr;
    auto *out = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(boxes.size() * sizeof(atom))));
    for (size_t i = 0; i < boxes.size(); ++i) atom_setobj(out + i, boxes[i]);
    return out;
}

// Either output may be null when the caller does not want it. The array is a copy, so later
// changes to the group do not show in it.
void hand_out(const std::vector<object *> &boxes, long *count, atom **out) {
    if (count) *count = static_cast<long>(boxes.size());
    if (out) *out = as_atoms(boxes);
}

long group_getboxes(t_jboxgroup *g, long *count, atom **boxes) {
    hand_out(*g->boxes, count, boxes);
    return 0;
}

void list_free(t_jboxgrouplist *l) {
    if (!l->groups) return;
    std::vector<t_jboxgroup *> groups;
    // The members are moved to a local vector first, so anything that looks the list up while the
    // groups are being freed finds it empty, not half freed.
    groups.swap(*l->groups);
    for (t_jboxgroup *g : groups) object_free(g);
    delete l->groups;
    l->groups = nullptr;
}

void init_classes() {
    using qor::kernel::as_method;
    // Makes repeated calls harmless. The paths that create a group or a list call this themselves,
    // so they do not depend on jboxgroup_initclass having run.
    if (s_group_class) return;
    qorclass *c = class_new("jboxgroup", nullptr, as_method(group_free), sizeof(t_jboxgroup), nullptr, 0);
    class_addmethod(c, as_method(group_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(group_getindex), "getindex", ARG_DIRECT, 0);
    class_addmethod(c, as_method(group_getboxes), "getboxes", ARG_DIRECT, 0);
    class_register(S("nobox"), c);
    s_group_class = c;
    qorclass *l = class_new("jboxgrouplist", nullptr, as_method(list_free), sizeof(t_jboxgrouplist), nullptr, 0);
    class_register(S("nobox"), l);
    s_list_class = l;
    S("##jboxgrouplist##");
    S("boxgroups");
}

symbol *list_key() { return S("##jboxgrouplist##"); }

// Finds the list stored on the patcher under list_key. With make false a patcher without groups
// gives null, which callers read as "no groups"; with make true an empty list is created and
// stored.
std::vector<t_jboxgroup *> *groups_of(object *patcher, bool make) {
    if (!patcher) return nullptr;
    object *found = nullptr;
    if (object_obex_lookup(patcher, list_key(), &found) == 0 && found)
        return reinterpret_cast<t_jboxgrouplist *>(found)->groups;
    if (!make) return nullptr;
    init_classes();
    auto *l = static_cast<t_jboxgrouplist *>(object_alloc(s_list_class));
    if (!l) return nullptr;
    // The vector is set before the list is stored, because lookups return this pointer directly
    // and would take null for a missing list.
    l->groups = new std::vector<t_jboxgroup *>;
    if (object_obex_store(patcher, list_key(), &l->ob) != 0) {
        // A list that could not be stored has no owner; freeing it runs list_free, which also
        // deletes the empty vector.
        object_free(l);
        return nullptr;
    }
    return l->groups;
}

// Closes the gaps a deletion leaves. Of groups 1, 2, 3, losing the second leaves 1, 3, which
// become 1, 2.
void renumber(std::vector<t_jboxgroup *> &groups) {
    long i = 0;
    for (t_jboxgroup *g : groups) g->index = ++i;
}

// Takes the group out of its patcher's list and frees it.
void delete_group(object *patcher, t_jboxgroup *g) {
    // The group leaves the list before it is freed, so the list never holds a pointer to a freed
    // group. Passing false avoids creating a list just to delete from it.
    if (std::vector<t_jboxgroup *> *groups = groups_of(patcher, false)) {
        std::erase(*groups, g);
        renumber(*groups);
    }
    object_free(g);
    // The group no longer exists, so the views get null in its place.
    tell_views(patcher, nullptr, nullptr);
}

bool holds(const t_jboxgroup *g, object *box) {
    return std::find(g->boxes->begin(), g->boxes->end(), box) != g->boxes->end();
}

// A member is heard when it is freed; a box that cannot be listened to
// does not join (the group would keep it after it is gone).
void add_member(t_jboxgroup *g, object *box) {
    // Skipping a box already held keeps one attachment per member, matching the single detach made
    // when it leaves. Nothing is returned, so callers that need the outcome ask holds or look at
    // the list.
    if (!box || holds(g, box)) return;
    if (object_attach_byptr_register(g, box, S("box")) != 0) return;
    g->boxes->push_back(box);
}

// The boxes the atoms name (box objects only), in order, without repeats.
std::vector<object *> boxes_of(long count, atom *boxes) {
    std::vector<object *> out;
    std::unordered_set<object *> seen;
    for (long i = 0; i < count && boxes; ++i) {
        if (atom_gettype(boxes + i) != ATOM_OBJ) continue;
        object *b = atom_getobj(boxes + i);
        // The insert reports false for a repeat. For atoms naming A, B, A and an object that is
        // not a box, the result is A, B.
        if (b && patcher_of_box(b) && seen.insert(b).second) out.push_back(b);
    }
    return out;
}

// The groups holding any of the boxes, each once, from the newest.
std::vector<t_jboxgroup *> groups_holding(object *patcher, const std::vector<object *> &boxes) {
    std::vector<t_jboxgroup *> out;
    std::vector<t_jboxgroup *> *groups = groups_of(patcher, false);
    if (!groups || groups->empty()) return out;
    // A set keeps the member test cheap, since every group of the patcher may be walked.
    const std::unordered_set<object *> given(boxes.begin(), boxes.end());
    for (auto it = groups->rbegin(); it != groups->rend(); ++it)
        for (object *member : *(*it)->boxes)
            if (given.count(member)) {
                out.push_back(*it);
                break;
            }
    return out;
}

object *patcher_of_view(object *view) { return view ? patcherview_get_patcher(view) : nullptr; }

// The patcher of a box; none for anything that is not a box.
object *patcher_of_box(object *box) {
    // The class flag is tested before the cast, so jbox_get_patcher is reached only with objects
    // whose class is marked as a user interface object.
    qorclass *c = box ? object_class(box) : nullptr;
    if (!c || !(c->flags & CLASS_FLAG_UIOBJECT)) return nullptr;
    return jbox_get_patcher(reinterpret_cast<t_jbox *>(box));
}

// The patcher of the view, or of the first box when there is no view.
object *patcher_for(object *view, long count, atom *boxes) {
    // The view wins even when the boxes lie in another patcher. Such boxes then match none of the
    // view's groups, and creating or appending leaves them out.
    if (object *p = patcher_of_view(view)) return p;
    for (long i = 0; i < count && boxes; ++i)
        if (atom_gettype(boxes + i) == ATOM_OBJ)
            if (object *p = patcher_of_box(atom_getobj(boxes + i))) return p;
    return nullptr;
}

// The groups that taking the boxes out would leave with fewer than 2.
std::vector<t_jboxgroup *> groups_left_too_small(object *patcher, const std::vector<object *> &given) {
    const std::unordered_set<object *> given_set(given.begin(), given.end());
    std::vector<t_jboxgroup *> out;
    for (t_jboxgroup *g : groups_holding(patcher, given)) {
        // Counts the members that would stay. For a group of A, B, C, giving A leaves 2 and the
        // group is not listed; giving A and B leaves 1 and it is.
        long left = 0;
        for (object *b : *g->boxes)
            if (!given_set.count(b)) ++left;
        if (left < 2) out.push_back(g);
    }
    return out;
}

// Takes the box out of the group; 1 when the group was deleted for it.
long removebox(object *patcher, t_jboxgroup *g, object *box) {
    auto it = std::find(g->boxes->begin(), g->boxes->end(), box);
    if (it != g->boxes->end()) {
        object_detach_byptr(g, box);
        g->boxes->erase(it);
    }
    // A group of one is not kept: taking A from A, B leaves size 1 and the group goes. After a
    // return of 1 the pointer g is dead and the caller must not touch it.
    if (g->boxes->size() <= 1) {
        delete_group(patcher, g);
        return 1;
    }
    tell_views(patcher, nullptr, g);
    return 0;
}

// Turns saved ids into boxes, keeping their order. Entries of other types and ids with no box in
// the patcher are dropped without an error.
std::vector<object *> ids_to_boxes(object *patcher, long n, atom *ids) {
    std::vector<object *> out;
    for (long i = 0; i < n; ++i) {
        // Inside a bare array an id may come as a string.
        symbol *id = nullptr;
        if (atom_gettype(ids + i) == ATOM_SYM)
            id = atom_getsym(ids + i);
        else if (atom_gettype(ids + i) == ATOM_OBJ && atom_getobj(ids + i) &&
                 object_classname(atom_getobj(ids + i)) == S("string"))
            id = gensym(string_getptr(reinterpret_cast<t_string *>(atom_getobj(ids + i))));
        if (!id) continue;
        // The lookup uses the name jpatcher_getnamechange returns, not the one stored in the
        // document.
        id = jpatcher_getnamechange(patcher, id);
        if (t_jbox *b = jpatcher_getboxfromid(patcher, id)) out.push_back(&b->b_ob);
    }
    return out;
}

// Writes an array under "boxgroups" with one dictionary per group, whose "boxes" entry lists the
// members' ids. Boxes without an id are left out, and so is a group with no ids at all.
void write_groups(t_dictionary *d, const std::vector<t_jboxgroup *> &groups) {
    std::vector<atom> elements;
    for (t_jboxgroup *g : groups) {
        std::vector<atom> ids;
        for (object *b : *g->boxes)
            if (symbol *id = jbox_get_id(reinterpret_cast<t_jbox *>(b)); id && *id->name) {
                atom a;
                atom_setsym(&a, id);
                ids.push_back(a);
            }
        if (ids.empty()) continue;
        t_dictionary *e = dictionary_new();
        dictionary_appendatoms(e, S("boxes"), static_cast<long>(ids.size()), ids.data());
        atom a;
        atom_setobj(&a, e);
        elements.push_back(a);
    }
    // Without a group to write the key is not added at all, and restoring then stops at its failed
    // lookup.
    if (elements.empty()) return;
    // The flag hands the dictionaries made above to the array, which frees them along with itself.
    t_atomarray *arr =
        atomarray_newflags(static_cast<long>(elements.size()), elements.data(), ATOMARRAY_FLAG_FREECHILDREN);
    dictionary_appendatomarray(d, S("boxgroups"), reinterpret_cast<object *>(arr));
}

using qor::kernel::bound_function;
using group_edit = long (*)(object *controller, long count, atom *boxes);
using wrapper_begin = void *(*)(object *controller, symbol *key);
using wrapper_end = void *(*)(object *controller, long discard);

// Calls an edit function of the patcher's controller by its bound name. The result is -1 when the
// name is unbound or there is no controller, otherwise whatever the function returns.
long controller_edit(object *patcher, const char *name, long count, atom *boxes) {
    auto fn = bound_function<group_edit>(name);
    object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    return fn && controller ? fn(controller, count, boxes) : -1;
}

std::vector<object *> selected_boxes(object *view) {
    long n = 0;
    atom *av = nullptr;
    object_attr_getvalueof(view, S("selectedboxes"), &n, &av);
    // The pointers are copied out before the attribute's array is freed.
    std::vector<object *> out = boxes_of(n, av);
    if (av) sysmem_freeptr(av);
    return out;
}

}  // namespace
}  // namespace qor::patcher

using namespace qor::patcher;

extern "C" {

void jboxgroup_initclass(void) { init_classes(); }

// Makes a group of the given boxes that belong to this patcher and are still ungrouped; others are
// skipped quietly. One box is enough here. The patcher's list owns the result, so the caller must
// not free it.
object *jboxgroup_newforpatcherview(object *view, object *patcher, long count, atom *boxes) {
    if (!patcher || count <= 0 || !boxes) return nullptr;
    init_classes();
    std::vector<t_jboxgroup *> *groups = groups_of(patcher, true);
    if (!groups) return nullptr;
    auto *g = static_cast<t_jboxgroup *>(object_alloc(s_group_class));
    if (!g) return nullptr;
    g->boxes = new std::vector<object *>;
    // A box belongs to one group at most (a document listing it twice
    // gives it to the first).
    for (object *b : boxes_of(count, boxes))
        if (patcher_of_box(b) == patcher && groups_holding(patcher, {b}).empty()) add_member(g, b);
    // If each given box was skipped, for instance because all were grouped already, the group is
    // freed before it reaches the log or the list.
    if (g->boxes->empty()) {
        object_free(g);
        return nullptr;
    }
    if (s_log) s_log->push_back(g);
    groups->push_back(g);
    // Read after the push, so the third group of a patcher gets index 3.
    g->index = static_cast<long>(groups->size());
    tell_views(patcher, nullptr, g);
    (void)view;  // every view of the patcher shows the group
    return &g->ob;
}

// Stricter than jboxgroup_newforpatcherview: a single box that is already grouped refuses the
// whole call.
long patcherview_creategroup_withboxes(object *view, long count, atom *boxes) {
    object *p = patcher_for(view, count, boxes);
    // Boxes already grouped are refused: one group each keeps every change
    // undoable (taking a box out restores the one group it left).
    if (!groups_holding(p, boxes_of(count, boxes)).empty()) return -1;
    return jboxgroup_newforpatcherview(view, p, count, boxes) ? 0 : -1;
}

// The given boxes both name the group and supply its new members. With a group A, B, giving B and
// C adds C and hands out only C. If nothing is new the call still returns 0, with a count of 0.
long patcherview_appendtogroup_withboxes(object *view, long count, atom *boxes, long *outcount, atom **outboxes) {
    if (outcount) *outcount = 0;
    if (outboxes) *outboxes = nullptr;
    if (count <= 0 || !boxes) return -1;
    object *p = patcher_for(view, count, boxes);
    const std::vector<object *> given = boxes_of(count, boxes);
    std::vector<t_jboxgroup *> holding = groups_holding(p, given);
    // Giving only ungrouped boxes finds no group, and giving boxes of two groups is ambiguous;
    // both fail. With exactly one, any given box outside it is ungrouped, so adding it keeps the
    // rule of one group per box.
    if (holding.size() != 1) return -1;
    t_jboxgroup *g = holding.front();
    std::vector<object *> added;
    for (object *b : given)
        if (!holds(g, b) && patcher_of_box(b) == p) {
            add_member(g, b);
            if (holds(g, b)) added.push_back(b);
        }
    hand_out(added, outcount, outboxes);
    if (!added.empty()) tell_views(p, nullptr, g);
    return 0;
}

// Takes the boxes out directly, without the controller. When one group is concerned, its full
// member list from before the removal is handed out, so the caller can tell what the group was.
long patcherview_removefromgroup_withboxes(object *view, long count, atom *boxes, long *outcount, atom **outboxes) {
    if (outcount) *outcount = 0;
    if (outboxes) *outboxes = nullptr;
    if (count <= 0 || !boxes) return -1;
    object *p = patcher_for(view, count, boxes);
    const std::vector<object *> given = boxes_of(count, boxes);
    const std::unordered_set<object *> given_set(given.begin(), given.end());
    std::vector<t_jboxgroup *> holding = groups_holding(p, given);
    // Must come before the loop, which may free the group.
    if (holding.size() == 1) hand_out(*holding.front()->boxes, outcount, outboxes);
    for (t_jboxgroup *g : holding) {
        // Collected first, because removebox erases from the member list being walked.
        std::vector<object *> leaving;
        for (object *b : *g->boxes)
            if (given_set.count(b)) leaving.push_back(b);
        // Stops once the group is deleted. Taking A, B, C from a group of those three removes A,
        // then B, which leaves 1 and deletes the group; C is never tried.
        for (object *b : leaving)
            if (removebox(p, g, b)) break;
    }
    return 0;
}

// Answers with the number of groups that would go, not just yes or no, and changes nothing.
long patcherview_removalwoulddeletegroup(object *view, long count, atom *boxes) {
    object *p = patcher_for(view, count, boxes);
    return static_cast<long>(groups_left_too_small(p, boxes_of(count, boxes)).size());
}

// Works through the controller in two steps: groups that would keep fewer than 2 members are
// deleted whole, then the other given boxes leave their groups. With groups A, B and C, D, E,
// giving A and C deletes the first and takes C out of the second.
long patcherview_freegroup_withboxes(object *view, long count, atom *boxes) {
    object *p = patcher_for(view, count, boxes);
    std::vector<t_jboxgroup *> *groups = groups_of(p, false);
    if (!groups || groups->empty()) return 0;
    const std::vector<object *> given = boxes_of(count, boxes);
    const std::vector<t_jboxgroup *> doomed = groups_left_too_small(p, given);
    long result = 0;
    if (doomed.size() == 1) {
        // A copy, since the edit may free the group and its member list with it.
        std::vector<object *> members = *doomed.front()->boxes;
        std::vector<atom> a(members.size());
        for (size_t i = 0; i < members.size(); ++i) atom_setobj(&a[i], members[i]);
        result = controller_edit(p, "jpatchercontroller_jboxgroup_delete", static_cast<long>(a.size()), a.data());
    } else if (doomed.size() > 1) {
        object *controller = jpatcher_get_controller(p);
        if (auto begin = bound_function<wrapper_begin>("jpatchercontroller_wrapper_begin"))
            begin(controller, S("boxgroup_delete_wrapper"));
        // Each deletion may free groups: take the member lists first.
        std::vector<std::vector<object *>> lists;
        for (t_jboxgroup *g : doomed) lists.push_back(*g->boxes);
        for (const std::vector<object *> &members : lists) {
            std::vector<atom> a(members.size());
            for (size_t i = 0; i < members.size(); ++i) atom_setobj(&a[i], members[i]);
            result = controller_edit(p, "jpatchercontroller_jboxgroup_delete", static_cast<long>(a.size()),
                                     a.data());
            // The first failure ends the loop. It also makes the end call below pass 1 and skips
            // the removal step.
            if (result) break;
        }
        if (auto end = bound_function<wrapper_end>("jpatchercontroller_wrapper_end")) end(controller, result ? 1 : 0);
    }
    // What is left: boxes of groups that keep enough members leave them.
    std::vector<object *> rest;
    // Asked after the deletions, so boxes whose group has just gone are no longer counted as
    // grouped.
    for (object *b : given)
        if (jboxgroup_boxisgrouped(b)) rest.push_back(b);
    if (!rest.empty() && result == 0) {
        std::vector<atom> a(rest.size());
        for (size_t i = 0; i < rest.size(); ++i) atom_setobj(&a[i], rest[i]);
        result = controller_edit(p, "jpatchercontroller_jboxgroup_remove", static_cast<long>(a.size()), a.data());
    }
    // The list is looked up again rather than reusing the pointer taken before the edits.
    if (std::vector<t_jboxgroup *> *left = groups_of(p, false)) renumber(*left);
    return result;
}

// Sends the view's selected boxes to the controller's append function. The patcher comes from the
// view alone, so without a view the result is -1.
long patcherview_appendtogroup(object *view) {
    object *p = patcher_of_view(view);
    if (!p) return -1;
    const std::vector<object *> sel = selected_boxes(view);
    std::vector<atom> a(sel.size());
    for (size_t i = 0; i < sel.size(); ++i) atom_setobj(&a[i], sel[i]);
    return controller_edit(p, "jpatchercontroller_jboxgroup_append", static_cast<long>(a.size()), a.data());
}

long patcherview_newgroup_fromnewobjects(object *view) {
    init_classes();
    object *p = patcher_of_view(view);
    if (!p) return -1;
    // Joining an existing group is tried first; a new group is made only when that returns
    // nonzero.
    if (patcherview_appendtogroup(view) == 0) return 0;
    long n = 0;
    atom *made = nullptr;
    long result = -1;
    // A single new object does not make a group, so the result stays -1 for it.
    if (jpatcher_getnewobjects(p, &n, &made) == 0 && n > 1 && made)
        result = controller_edit(p, "jpatchercontroller_jboxgroup_create", n, made);
    if (made) sysmem_freeptr(made);
    return result;
}

// Calls fn for each group, newest first, with every given box, whether or not the box is in that
// group. A nonzero return skips the remaining boxes for this group and goes on to the next.
void patcherview_iterategroupsforboxes(object *view, t_jboxgroup_iterfn fn, void *data, long count, atom *boxes) {
    object *p = patcher_for(view, count, boxes);
    std::vector<t_jboxgroup *> *groups = groups_of(p, false);
    if (!groups || !fn) return;
    // Walking a copy keeps the loop's iterators valid if fn adds groups.
    const std::vector<t_jboxgroup *> snapshot = *groups;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        for (object *b : boxes_of(count, boxes))
            if (fn(&(*it)->ob, b, view, data)) break;
}

// Hands out all members of the box's group, the box itself included. Since a box has one group at
// most, the first match is the answer; an ungrouped box gives -1.
long jboxgroup_boxes_forbox(object *box, long *count, atom **boxes) {
    if (count) *count = 0;
    if (boxes) *boxes = nullptr;
    std::vector<t_jboxgroup *> holding = groups_holding(patcher_of_box(box), {box});
    if (holding.empty()) return -1;
    hand_out(*holding.front()->boxes, count, boxes);
    return 0;
}

long jboxgroup_boxisgrouped(object *box) {
    return box && !groups_holding(patcher_of_box(box), {box}).empty() ? 1 : 0;
}

long jboxgroup_groupcount(object *patcher) {
    std::vector<t_jboxgroup *> *groups = groups_of(patcher, false);
    return groups ? static_cast<long>(groups->size()) : 0;
}

void jboxgroup_appendtodictionary(object *patcher, t_dictionary *d) {
    std::vector<t_jboxgroup *> *groups = groups_of(patcher, false);
    if (groups && d) write_groups(d, *groups);
}

// Writes only groups whose members are all among the given boxes. With groups A, B and C, D,
// giving A, B, C writes just the first.
long jboxgroup_appendtodictionary_forboxes(object *patcher, t_dictionary *d, long count, atom *boxes) {
    if (!patcher || !d) return -1;
    std::vector<t_jboxgroup *> *groups = groups_of(patcher, false);
    if (!groups) return 0;
    const std::vector<object *> given = boxes_of(count, boxes);
    const std::unordered_set<object *> given_set(given.begin(), given.end());
    std::vector<t_jboxgroup *> inside;
    for (t_jboxgroup *g : *groups) {
        // An empty group would pass the test below, since no member speaks against it.
        if (g->boxes->empty()) continue;
        bool all = true;
        for (object *b : *g->boxes) all = all && given_set.count(b);
        if (all) inside.push_back(g);
    }
    write_groups(d, inside);
    return 0;
}

long patcherview_appendgroupstodictionary(object *view, t_dictionary *d, long count, atom *boxes) {
    return jboxgroup_appendtodictionary_forboxes(patcher_for(view, count, boxes), d, count, boxes);
}

// Makes the groups directly, not through controller_edit. The boxes must already be in the
// patcher, because the ids are looked up at once. Entries that cannot be read are skipped and the
// rest still restored.
void jboxgroup_restorefromdictionary(object *patcher, t_dictionary *d) {
    if (!patcher || !d) return;
    long n = 0;
    atom *elements = nullptr;
    if (dictionary_getatoms(d, S("boxgroups"), &n, &elements) != 0 || !elements) return;
    object *view = jpatcher_getfirstview(patcher);
    for (long i = 0; i < n; ++i) {
        if (atom_gettype(elements + i) != ATOM_OBJ || !atom_getobj(elements + i)) continue;
        object *e = atom_getobj(elements + i);
        long idc = 0;
        atom *ids = nullptr;
        // An entry may be a dictionary with a "boxes" key, as write_groups makes it, or a bare
        // array of ids.
        if (object_classname(e) == S("dictionary")) {
            if (dictionary_getatoms(reinterpret_cast<t_dictionary *>(e), S("boxes"), &idc, &ids) != 0) continue;
        } else if (object_classname(e) == S("atomarray")) {
            atomarray_getatoms(reinterpret_cast<t_atomarray *>(e), &idc, &ids);
        } else {
            continue;
        }
        if (idc <= 0 || !ids) continue;
        std::vector<object *> members = ids_to_boxes(patcher, idc, ids);
        if (members.empty()) continue;
        std::vector<atom> a(members.size());
        for (size_t k = 0; k < members.size(); ++k) atom_setobj(&a[k], members[k]);
        // The result is ignored: an entry whose boxes are all grouped already makes no group, and
        // the next entry is still tried.
        jboxgroup_newforpatcherview(view, patcher, static_cast<long>(a.size()), a.data());
    }
}

// Starting again while a log is open drops the old log and begins an empty one.
void jboxgroup_beginlognewgroups(void) {
    delete s_log;
    s_log = new std::vector<t_jboxgroup *>;
}

// Deletes only the log; the groups stay with their patchers. The count is then 0 and lookups by
// index fail.
void jboxgroup_endlognewgroups(void) {
    delete s_log;
    s_log = nullptr;
}

long jboxgroup_loggedgroupscount(void) { return s_log ? static_cast<long>(s_log->size()) : 0; }

// The index counts from 0 in the order of logging, unlike a group's own index, which starts at 1.
// Freeing a logged group moves the later ones down by one.
long jboxgroup_boxes_forloggedgroup(long index, long *count, atom **boxes) {
    if (count) *count = 0;
    if (boxes) *boxes = nullptr;
    if (!s_log || index < 0 || index >= static_cast<long>(s_log->size())) return -1;
    t_jboxgroup *g = (*s_log)[static_cast<size_t>(index)];
    // A logged group can have lost its members since it was made, as group_notify drops freed
    // boxes without deleting the group.
    if (g->boxes->empty()) return -1;
    hand_out(*g->boxes, count, boxes);
    return 0;
}

}  // extern "C"
