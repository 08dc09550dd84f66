// Object lists: attribute questions and changes over a selection of objects.
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "kernel/messaging/symbol_by_text.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_objectlist.h"
#include "kernel/model/object_model.h"

namespace qor::patcher {
namespace {

// Keeps a selection of objects as a counted pointer array, and answers attribute questions or
// applies changes over it. Lists are built through objectlist_new, whose array is stored by
// set_members. The queries that walk a selection first copy it with members(), so a null list
// behaves as an empty one. Style questions go through ask and mapped_name, which look their
// functions up by name. Changes go to the objects directly or to a patcher controller. The class
// pointer below is shared state, filled by objectlist_class on first use.
qorclass *s_objectlist_class = nullptr;

// The style layer's questions, published as the bindings of their names;
// without them an object has no style and no mapped names.
using object_question = long (*)(object *);
using attribute_question = long (*)(object *, symbol *);
using style_map = symbol *(*)(object *, symbol *);

using qor::kernel::bound_function;
// The function is looked up at each call, so a binding made later is picked up. A result of 0
// means "no", an unbound function or a null object alike.
long ask(const char *fn, object *o) {
    auto f = bound_function<object_question>(fn);
    return f && o ? f(o) : 0;
}
long ask(const char *fn, object *o, symbol *name) {
    auto f = bound_function<attribute_question>(fn);
    return f && o ? f(o, name) : 0;
}
// Null when nothing is bound, so callers test the result before they use it as an attribute name.
symbol *mapped_name(object *o, symbol *stylename) {
    auto f = bound_function<style_map>("object_attr_attrname_forstylemap");
    return f && o ? f(o, stylename) : nullptr;
}

// Returns a copy, not a view: set_members frees the list's array, and a caller such as
// objectlist_remove still needs the pointers then. A null list, a count of zero or less and a
// missing array all give an empty vector.
std::vector<object *> members(const t_objectlist *l) {
    if (!l || l->count <= 0 || !l->members) return {};
    return {l->members, l->members + l->count};
}

qorclass *objectlist_class() {
    if (!s_objectlist_class)
        s_objectlist_class = class_new("objectlist", nullptr, as_method(objectlist_free), sizeof(t_objectlist), nullptr, 0);
    return s_objectlist_class;
}

// Frees the old array before it reads the new objects, so objects must not point into l->members.
// A count of zero or less empties the list and succeeds. A positive count with null objects gives
// that many null slots, because the memory comes cleared.
bool set_members(t_objectlist *l, long count, object *const *objects) {
    if (l->members) sysmem_freeptr(l->members);
    l->members = nullptr;
    l->count = 0;
    if (count <= 0) return true;
    l->members = reinterpret_cast<object **>(sysmem_newptrclear(static_cast<long>(count * sizeof(object *))));
    if (!l->members) return false;
    if (objects) std::memcpy(l->members, objects, static_cast<size_t>(count) * sizeof(object *));
    // Set last, once the array exists: a failed allocation leaves a count of 0 and a null array,
    // never a count without storage.
    l->count = count;
    return true;
}

// The const_cast only satisfies the signature, as set_members copies from the array and does not
// write to it. An empty vector gives a list with a count of 0, not a null list.
t_objectlist *from_vector(const std::vector<object *> &v) {
    return objectlist_new(static_cast<long>(v.size()), v.empty() ? nullptr : const_cast<object **>(v.data()));
}

bool shows(object *o, symbol *name, long flags) { return object_attr_inspectable(o, name, flags) != 0; }

// Copies the names and frees the array here, so callers have nothing to release. A negative count
// is raised to 0 before it is used in pointer arithmetic.
std::vector<symbol *> names_of(object *o) {
    long n = 0;
    symbol **names = nullptr;
    object_attr_getnames(o, &n, &names);
    std::vector<symbol *> v;
    if (names) {
        v.assign(names, names + std::max(0L, n));
        sysmem_freeptr(names);
    }
    return v;
}

// A names array the caller owns; null with a count of 0 when there are none.
t_qor_err hand_names(const std::vector<symbol *> &v, long *count, symbol ***names) {
    if (!count || !names) return -1;
    *count = 0;
    *names = nullptr;
    if (v.empty()) return 0;
    *names = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>(v.size() * sizeof(symbol *))));
    // The outputs were already reset to 0 and null, so after a failure the caller has nothing to
    // free.
    if (!*names) return -1;
    std::copy(v.begin(), v.end(), *names);
    *count = static_cast<long>(v.size());
    return 0;
}

// A patcher starts from itself and a box from the patcher it is in. Other objects, cords among
// them, give null.
object *top_patcher_of(object *o) {
    object *p = is_patcher(o) ? o : is_box(o) ? jbox_get_patcher(reinterpret_cast<t_jbox *>(o)) : nullptr;
    return p ? jpatcher_gettoppatcher(p) : nullptr;
}

bool is_cord(object *o) { return o && object_classname(o) == psyms().jpatchline; }

}  // namespace
}  // namespace qor::patcher

using namespace qor::patcher;

extern "C" {

t_objectlist *objectlist_new(long count, object **objects) {
    auto *l = static_cast<t_objectlist *>(object_alloc(objectlist_class()));
    if (!l) return nullptr;
    // Both fields are set before set_members runs, since it frees whatever non-null array it
    // finds.
    l->count = 0;
    l->members = nullptr;
    if (!set_members(l, count, objects)) {
        object_free(&l->ob);
        return nullptr;
    }
    return l;
}

// With asints the atoms hold object addresses as integers, otherwise they hold objects. A null av
// gives an empty list whatever the count says.
t_objectlist *objectlist_new_fromatoms(long count, atom *av, long asints) {
    std::vector<object *> v;
    for (long i = 0; av && i < count; ++i)
        v.push_back(asints ? reinterpret_cast<object *>(static_cast<intptr_t>(atom_getlong(av + i)))
                           : atom_getobj(av + i));
    return from_vector(v);
}

// Releases the array but neither the member objects nor the list itself; it is registered as the
// class's free method. Resetting the fields means a second call finds nothing to free.
void objectlist_free(t_objectlist *list) {
    if (!list) return;
    if (list->members) sysmem_freeptr(list->members);
    list->members = nullptr;
    list->count = 0;
}

t_qor_err objectlist_toatoms(t_objectlist *list, long *ac, atom **av) {
    if (!ac || !av) return -1;
    *ac = 0;
    *av = nullptr;
    const std::vector<object *> v = members(list);
    // An empty list is a success with a count of 0 and a null array, so callers must look at the
    // count before reading atoms. A non-empty result is a new array that the caller owns.
    if (v.empty()) return 0;
    *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(v.size() * sizeof(atom))));
    if (!*av) return -1;
    for (size_t i = 0; i < v.size(); ++i) atom_setobj(*av + i, v[i]);
    *ac = static_cast<long>(v.size());
    return 0;
}

// Builds a new list of the same length in which place i holds the object of box i; the list of
// boxes is left as it was.
t_objectlist *objectlist_fromboxobjectlist(t_objectlist *boxes) {
    std::vector<object *> v;
    for (object *b : members(boxes)) v.push_back(jbox_get_object(b));
    return from_vector(v);
}

long objectlist_count(t_objectlist *list) { return list ? static_cast<long>(list->count) : 0; }
object *objectlist_getfirst(t_objectlist *list) {
    return list && list->count > 0 && list->members ? list->members[0] : nullptr;
}

// Order counts: [a, b] and [b, a] differ. A null list equals an empty one.
long objectlist_same(t_objectlist *a, t_objectlist *b) { return members(a) == members(b) ? 1 : 0; }

// Compares place by place and demands object atoms, so the same objects in another order give 0.
// objectlist_matchatomlist is the test that ignores order.
long objectlist_atom_sameobjects(t_objectlist *list, long count, atom *av) {
    const std::vector<object *> v = members(list);
    if (static_cast<long>(v.size()) != count) return 0;
    for (long i = 0; i < count; ++i)
        if (!av || atom_gettype(av + i) != ATOM_OBJ || atom_getobj(av + i) != v[static_cast<size_t>(i)]) return 0;
    return 1;
}

// Ignores order: the counts must agree and each given object must be in the list. It expects the
// given objects to be distinct. A null list matches only a count of 0.
long objectlist_matchlist(t_objectlist *list, long count, object **objects) {
    if (!list) return count == 0 ? 1 : 0;
    if (list->count != count) return 0;
    for (long i = 0; i < count; ++i)
        if (!objects || !objectlist_contains(list, objects[i])) return 0;
    return 1;
}

long objectlist_matchatomlist(t_objectlist *list, long count, atom *av) {
    if (!list) return count == 0 ? 1 : 0;
    if (list->count != count) return 0;
    for (long i = 0; i < count; ++i)
        if (!av || !objectlist_contains(list, atom_getobj(av + i))) return 0;
    return 1;
}

long objectlist_contains(t_objectlist *list, object *o) {
    const std::vector<object *> v = members(list);
    return std::find(v.begin(), v.end(), o) != v.end() ? 1 : 0;
}

// Takes out one occurrence, the last one; an object that is not listed changes nothing.
void objectlist_remove(t_objectlist *list, object *o) {
    std::vector<object *> v = members(list);
    auto last = std::find(v.rbegin(), v.rend(), o);
    if (last == v.rend()) return;
    // Turns the reverse iterator into a forward one to the same element. For [a, b, a] without a,
    // last is at index 2, last.base() is 3 and std::next(last).base() is 2, so [a, b] remains.
    v.erase(std::next(last).base());
    set_members(list, static_cast<long>(v.size()), v.data());
}

long objectlist_sameclass(t_objectlist *list) { return objectlist_classname(list) ? 1 : 0; }

// Null both for an empty list and for mixed classes, which is why objectlist_sameclass can use it
// as its yes or no, with "no" for an empty list.
symbol *objectlist_classname(t_objectlist *list) {
    const std::vector<object *> v = members(list);
    if (v.empty()) return nullptr;
    symbol *name = object_classname(v[0]);
    for (object *o : v)
        if (object_classname(o) != name) return nullptr;
    return name;
}

// The first object supplies the candidate names and their order; a name stays when all members
// show it. With an empty list the result is a count of 0.
t_qor_err objectlist_getcommonboxattributes(t_objectlist *list, long flags, long *count, symbol ***names) {
    const std::vector<object *> v = members(list);
    std::vector<symbol *> common;
    if (!v.empty())
        for (symbol *name : names_of(v[0])) {
            // An attribute the first object calls unique is dropped from a selection of several,
            // but kept when that object is selected alone.
            if (v.size() > 1 && object_attr_unique(v[0], name)) continue;
            if (std::all_of(v.begin(), v.end(), [&](object *o) { return shows(o, name, flags); }))
                common.push_back(name);
        }
    return hand_names(common, count, names);
}

// Gives the union of the names, in the order they are first met.
t_qor_err objectlist_getallboxattributes(t_objectlist *list, long flags, long *count, symbol ***names) {
    std::vector<symbol *> all;
    std::unordered_set<symbol *> seen;
    std::unordered_set<qorclass *> classes;
    for (object *o : members(list)) {
        // The first object of a class speaks for its whole class: insert reports false for a class
        // already seen, and the later objects are skipped.
        if (!o || !classes.insert(object_class(o)).second) continue;
        for (symbol *name : names_of(o))
            if (shows(o, name, flags) && seen.insert(name).second) all.push_back(name);
    }
    return hand_names(all, count, names);
}

// Gives names only for a selection of one class that is not patchers, and takes them from the
// first object. The class test comes first and fails on an empty list, so is_patcher is not asked
// about a null object.
t_qor_err objectlist_getcommonobjattributes(t_objectlist *list, long flags, long *count, symbol ***names) {
    std::vector<symbol *> own;
    object *first = objectlist_getfirst(list);
    if (objectlist_sameclass(list) && !is_patcher(first))
        for (symbol *name : names_of(first))
            if (shows(first, name, flags)) own.push_back(name);
    return hand_names(own, count, names);
}

object *objectlist_firstwithattr(t_objectlist *list, symbol *name, long flags) {
    for (object *o : members(list))
        if (shows(o, name, flags)) return o;
    return nullptr;
}

object *objectlist_firstwithstyleattr(t_objectlist *list, symbol *name) {
    for (object *o : members(list))
        if (ask("object_attr_isstyleattr", o, name)) return o;
    return nullptr;
}

// Asks for the mapping object by object, as one style name may lead to different attributes.
// *mapped is written only when an object is found.
object *objectlist_firstwithmappedstyleattr(t_objectlist *list, symbol *name, symbol **mapped) {
    for (object *o : members(list)) {
        symbol *m = mapped_name(o, name);
        if (m && ask("object_attr_isstyleattr", o, m)) {
            if (mapped) *mapped = m;
            return o;
        }
    }
    return nullptr;
}

// No match still returns 0, with *out null rather than an empty list. Otherwise *out is a new
// list, separate from the one searched.
t_qor_err objectlist_allwithattr(t_objectlist *list, symbol *name, long flags, t_objectlist **out) {
    if (!out) return -1;
    std::vector<object *> v;
    for (object *o : members(list))
        if (shows(o, name, flags)) v.push_back(o);
    *out = v.empty() ? nullptr : from_vector(v);
    return 0;
}

t_qor_err objectlist_allwithmappedattr(t_objectlist *list, symbol *name, long flags, t_objectlist **out) {
    if (!out) return -1;
    std::vector<object *> v;
    for (object *o : members(list)) {
        symbol *m = mapped_name(o, name);
        if (m && shows(o, m, flags)) v.push_back(o);
    }
    *out = v.empty() ? nullptr : from_vector(v);
    return 0;
}

long objectlist_anyhasattr(t_objectlist *list, symbol *name, long flags) {
    return objectlist_firstwithattr(list, name, flags) ? 1 : 0;
}

// One member that has the attribute and refuses the user's change is enough. Members without the
// attribute are passed over, so they do not make it read-only.
long objectlist_readonly(t_objectlist *list, symbol *name) {
    for (object *o : members(list))
        if (object_attr_get(o, name) && !object_attr_usercanset(o, name)) return 1;
    return 0;
}

// An empty list gives 1 here and 0 in objectlist_anyhasstyle, as all_of and any_of do on an empty
// range.
long objectlist_allhavestyle(t_objectlist *list) {
    const std::vector<object *> v = members(list);
    return std::all_of(v.begin(), v.end(), [](object *o) { return ask("object_hasstyle", o) != 0; }) ? 1 : 0;
}
long objectlist_anyhasstyle(t_objectlist *list) {
    const std::vector<object *> v = members(list);
    return std::any_of(v.begin(), v.end(), [](object *o) { return ask("object_hasstyle", o) != 0; }) ? 1 : 0;
}
// This and the two questions after it ask the first object only, and give 0 for an empty list.
long objectlist_isstyleattr(t_objectlist *list, symbol *name) {
    return ask("object_attr_isstyleattr", objectlist_getfirst(list), name);
}
long objectlist_getinherited(t_objectlist *list, symbol *name) {
    return ask("object_attr_getinherited", objectlist_getfirst(list), name);
}
long objectlist_attr_style_isdefault(t_objectlist *list, symbol *name) {
    return ask("object_attr_style_isdefault", objectlist_getfirst(list), name);
}

t_qor_err objectlist_attr_setvalueof(t_objectlist *list, symbol *name, long ac, atom *av) {
    auto setpatcherattr = bound_function<t_jpatchercontroller_setpatcherattr>("jpatchercontroller_setpatcherattr");
    for (object *o : members(list)) {
        // Opens a context for this object's top patcher; it must be paired with the
        // eventcontext_end below, so nothing in between may leave the loop early.
        eventcontext_begin(EVENTCONTEXT_CLASS_UNKNOWN, 0, 0, top_patcher_of(o));
        object *controller = is_patcher(o) ? as_patcher(o)->controller : nullptr;
        // A patcher with a controller is changed through it when the function is bound. Other
        // objects, and patchers without a controller, are set directly.
        if (is_patcher(o) && setpatcherattr && controller)
            setpatcherattr(controller, name, ac, av);
        else
            object_attr_setvalueof(o, name, ac, av);
        eventcontext_end();
    }
    return 0;
}

t_qor_err objectlist_setattr(t_objectlist *list, symbol *name, object *controller, long ac, atom *av) {
    if (!list || list->count <= 0) return 0;
    // A single dictionary atom goes to the controller's dictionary function instead, and name is
    // not used then.
    if (ac == 1 && av && atom_gettype(av) == ATOM_OBJ && object_classname(atom_getobj(av)) == psyms().dictionary) {
        auto fn = bound_function<t_jpatchercontroller_dictionary_setattr>("jpatchercontroller_dictionary_setattr");
        if (fn) fn(controller, static_cast<long>(list->count), list->members,
                   reinterpret_cast<t_dictionary *>(atom_getobj(av)));
        return 0;
    }
    // The whole selection goes in one call, with the list's own array and a 0 where
    // objectlist_setinherited passes its flag.
    auto fn = bound_function<t_jpatchercontroller_setattr>("jpatchercontroller_setattr");
    if (fn) fn(controller, static_cast<long>(list->count), list->members, name, 0, ac, av);
    return 0;
}

t_qor_err objectlist_setmappedattr(t_objectlist *list, symbol *stylename, object *controller, long ac, atom *av) {
    auto fn = bound_function<t_jpatchercontroller_setattr>("jpatchercontroller_setattr");
    for (object *o : members(list))
        if (symbol *m = mapped_name(o, stylename); m && fn) fn(controller, 1, &o, m, 0, ac, av);
    return 0;
}

// Sends each object's present value of the mapped attribute back through the controller, so that
// flag is passed without choosing a new value.
t_qor_err objectlist_setinherited(t_objectlist *list, symbol *stylename, object *controller, long flag) {
    auto fn = bound_function<t_jpatchercontroller_setattr>("jpatchercontroller_setattr");
    for (object *o : members(list)) {
        symbol *m = mapped_name(o, stylename);
        if (!m || !fn) continue;
        owned_atoms value;
        object_attr_getvalueof(o, m, &value.ac, &value.av);
        fn(controller, 1, &o, m, flag, value.ac, value.av);
    }
    return 0;
}

object *objectlist_addattr(t_objectlist *list, symbol *name, symbol *type, long attrflags, long ac, atom *av) {
    object *first = nullptr;
    for (object *o : members(list)) {
        object *attr = attribute_new_atoms(name->name, type, attrflags, ac, av);
        // Each object needs an attribute of its own. Where making or adding it fails, that object
        // is skipped and the rest go on.
        if (!attr || object_addattr(o, attr) != 0) continue;
        object_attr_setvalueof(o, name, ac, av);
        object_attr_addattr_parse(o, name, S("instanceattr"), S("long"), 0, "1");
        // The result is the attribute of the first object that accepted one, not the object; null
        // when none did.
        if (!first) first = attr;
    }
    return first;
}

t_qor_err objectlist_deleteattr(t_objectlist *list, symbol *name) {
    for (object *o : members(list)) object_deleteattr(o, name);
    return 0;
}

void objectlist_notify(t_objectlist *list, symbol *message, void *data) {
    for (object *o : members(list)) object_notify(o, message, data);
}

// The kind of object picks the call: patcher, then cord, then box. Members of other kinds are
// passed over.
void objectlist_redraw(t_objectlist *list) {
    for (object *o : members(list)) {
        if (is_patcher(o))
            jpatcher_redraw(o);
        else if (is_cord(o))
            jpatchline_notifychanged(reinterpret_cast<t_jpatchline *>(o));
        else if (is_box(o))
            jbox_redraw(reinterpret_cast<t_jbox *>(o));
    }
}

void objectlist_attach(t_objectlist *list, object *client) {
    for (object *o : members(list)) object_attach_byptr_register(client, o, psyms().box);
}
// Walks the members listed at this moment, so an object removed from the list since
// objectlist_attach is not detached here.
void objectlist_detach(t_objectlist *list, object *client) {
    for (object *o : members(list)) object_detach_byptr(client, o);
}

}  // extern "C"
