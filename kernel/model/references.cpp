// Objects that refer to other objects through the registry: global symbols
// (a named binding that clients can reference before anything is bound),
// weak pointers and deletion watchers.
#include <atomic>
#include <cstdio>

#include "kernel/foundation/atomic_fields.h"
#include "kernel/model/obex.h"
#include "kernel/model/object_model.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_linklist.h"
#include "qor/qor_obex.h"
#include "qor/qor_object.h"
#include "qor/qor_registration.h"
#include "qor/qor_symbols.h"
#include "qor/qor_threads.h"

using namespace qor::kernel;

namespace {

using qor::kernel::load;
using qor::kernel::store;

// --- Global symbols ------------------------------------------------------------------------

struct t_globalsymbol {
    // Has to stay the first member: code here casts between object pointers and t_globalsymbol
    // pointers.
    object ob;
    symbol *name;
    symbol *class_name;   // the class of the objects that may bind here
    // One for each globalsymbol_reference not yet given back. The bound object is not counted, so
    // a binding is due to go only when this is 0 and bound is null.
    t_atom_long ref_count;
    object *bound;
};

qorclass *g_globalsymbol_class = nullptr;
t_hashtab *g_bindings = nullptr;            // "name_classname" -> binding, not owned
t_systhread_mutex g_bindings_lock = nullptr; // recursive
symbol *g_sym_binding = nullptr;
symbol *g_sym_unbinding = nullptr;

// The mutex has to be recursive: globalsymbol_unbind frees a binding while holding it, and
// globalsymbol_free then takes it again. Before globalsymbol_initclass has made the mutex, the
// guard does nothing.
class bindings_lock {
public:
    bindings_lock() {
        if (g_bindings_lock) systhread_mutex_lock(g_bindings_lock);
    }
    ~bindings_lock() {
        if (g_bindings_lock) systhread_mutex_unlock(g_bindings_lock);
    }
    bindings_lock(const bindings_lock &) = delete;
    bindings_lock &operator=(const bindings_lock &) = delete;
};

// "foo" with class "buffer" gives "foo_buffer", and with the empty class "foo_". Two pairs can
// share a key: "a_b" with "c" and "a" with "b_c" both give "a_b_c". This is why bind, unbind and
// dereference compare class_name after the lookup.
symbol *binding_key(symbol *name, symbol *class_name) {
    char text[1024];
    std::snprintf(text, sizeof text, "%s_%s", name->name, class_name->name);
    return gensym(text);
}

t_globalsymbol *find_binding(symbol *key) {
    object *b = nullptr;
    if (g_bindings) hashtab_lookup(g_bindings, key, &b);
    return is_object(b) ? reinterpret_cast<t_globalsymbol *>(b) : nullptr;
}

// The class name an object binds under: the empty symbol for no object, or
// (after a post) for a pointer that is no object.
symbol *binding_class_of(object *x) {
    if (!x) return syms().empty;
    qorclass *c = checked_class_of(x);
    return c && c->name ? c->name : syms().empty;
}

// Callers hold the bindings lock. The reference count starts at 0, and globalsymbol_reference
// raises it itself.
t_globalsymbol *globalsymbol_new(symbol *name, symbol *class_name, object *bound) {
    if (!g_globalsymbol_class) return nullptr;
    auto *b = static_cast<t_globalsymbol *>(object_alloc(g_globalsymbol_class));
    if (!b) return nullptr;
    b->name = name;
    b->class_name = class_name;
    b->ref_count = 0;
    b->bound = bound;
    // With a null name the registry picks a unique one. The binding must be registered, because
    // clients attach to it by pointer and object_attach_byptr refuses an unregistered server.
    object_register(syms().nobox, nullptr, b);
    hashtab_storeflags(g_bindings, binding_key(name, class_name), &b->ob, OWNFLAG_KEEP);
    return b;
}

void globalsymbol_free(t_globalsymbol *b) {
    bindings_lock lock;
    symbol *key = binding_key(b->name, b->class_name);
    // The entry is removed only if it still leads to this binding, so another one stored under the
    // same key stays.
    if (find_binding(key) == b) hashtab_chuckkey(g_bindings, key);
}

symbol *globalsymbol_getname(t_globalsymbol *b) { return b ? b->name : nullptr; }

// --- Weak pointers -------------------------------------------------------------------------

struct t_weakptr {
    object ob;
    // Read and written through load and store, since the "free" notice may clear it while another
    // thread is reading.
    object *target;          // null once it was freed
    symbol *target_name;     // the name and name space the target is registered under
    symbol *target_namespace;
};

qorclass *g_weakptr_class = nullptr;

// Reacts only to "free" from the target itself. Clearing the target first makes weakptr_lock and
// weakptr_get answer null from then on.
long weakptr_notify(t_weakptr *w, symbol *, symbol *message, void *sender, void *) {
    if (message == syms().free && sender && sender == load(w->target)) {
        store(w->target, static_cast<object *>(nullptr));
        object_detach_byptr(w, sender);
    }
    return 0;
}

// Finds the target again by name instead of trusting the stored pointer. The retain keeps it alive
// during the detach, and the comparison guards against another object that has taken the name.
void weakptr_free(t_weakptr *w) {
    auto *found = static_cast<object *>(object_findregistered_retain(w->target_namespace, w->target_name));
    if (!found) return;
    if (found == load(w->target)) object_detach_byptr(w, found);
    object_release(found);
}

// --- Deletion watchers ---------------------------------------------------------------------

struct t_deletionwatcher {
    object ob;
    object *watched;
    char deleted;  // atomic access only
};

// The sender is not compared, since a watcher is attached to a single object.
long deletionwatcher_notify(t_deletionwatcher *w, symbol *, symbol *message, void *, void *) {
    if (message == syms().free) std::atomic_ref<char>(w->deleted).store(1);
    return 0;
}

// Once the flag is set, watched may point to freed memory, so the pointer is used only while the
// flag is clear.
void deletionwatcher_free(t_deletionwatcher *w) {
    if (!std::atomic_ref<char>(w->deleted).load() && w->watched) object_detach_byptr(w, w->watched);
}

// The class is made on the first call and kept. If class_new fails, the null is kept too, and
// objectdeletionwatcher_new returns null.
qorclass *deletionwatcher_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("objectdeletionwatcher", nullptr, as_method(deletionwatcher_free),
                                sizeof(t_deletionwatcher), nullptr, 0);
        if (!k) return k;
        class_addmethod(k, as_method(deletionwatcher_notify), "notify", ARG_DIRECT, 0);
        class_register(syms().nobox, k);
        return k;
    }();
    return c;
}

}  // namespace

extern "C" {

// --- Global symbols ------------------------------------------------------------------------

void globalsymbol_initclass(void) {
    if (g_globalsymbol_class) return;
    systhread_mutex_new(&g_bindings_lock, SYSTHREAD_MUTEX_RECURSIVE);
    g_bindings = hashtab_new(59);
    if (g_bindings) hashtab_flags(g_bindings, OWNFLAG_KEEP | OWNFLAG_SILENT);
    g_sym_binding = gensym("globalsymbol_binding");
    g_sym_unbinding = gensym("globalsymbol_unbinding");
    qorclass *c = class_new("globalsymbol", as_method(globalsymbol_new), as_method(globalsymbol_free),
                            sizeof(t_globalsymbol), nullptr, ARG_DIRECT, 0);
    if (!c) return;
    class_addmethod(c, as_method(globalsymbol_getname), "getname", ARG_DIRECT, 0);
    g_globalsymbol_class = c;
}

// Clients may have referenced the name before. If one asked for "foo" of class "buffer", binding a
// buffer object as "foo" finds that entry, fills in bound and tells the attached clients through
// "globalsymbol_binding". With no entry a new binding is made. Returns -1 for a null or empty
// name.
long globalsymbol_bind(object *x, const char *name) {
    symbol *class_name = binding_class_of(x);
    if (!name || !*name || !g_bindings) return -1;
    symbol *n = gensym(name);
    bindings_lock lock;
    if (t_globalsymbol *b = find_binding(binding_key(n, class_name))) {
        if (b->class_name != class_name) {
            object_error(x, "%s: already bound to a %s", n->name, b->class_name->name);
            return -1;
        }
        b->bound = x;
        object_notify(b, g_sym_binding, x);
        return 0;
    }
    return globalsymbol_new(n, class_name, x) ? 0 : -1;
}

void globalsymbol_unbind(object *x, const char *name) {
    if (!name || !*name || !g_bindings) return;
    symbol *class_name = binding_class_of(x);
    bindings_lock lock;
    t_globalsymbol *b = find_binding(binding_key(gensym(name), class_name));
    if (!b || b->class_name != class_name) return;
    // Sent before bound is cleared, so the clients hear of the unbinding while the entry still
    // holds the object.
    object_notify(b, g_sym_unbinding, x);
    b->bound = nullptr;
    // With references left the binding stays, so that its clients hear of a later bind under the
    // same name.
    if (b->ref_count == 0) object_free(b);
}

// Returns the object bound now. Null can mean failure, but also that nothing is bound yet; in that
// case the client is attached and is told when an object arrives.
void *globalsymbol_reference(object *client, const char *name, const char *classname) {
    if (!name || !*name || !g_bindings) return nullptr;
    symbol *n = gensym(name), *class_name = gensym(classname ? classname : "");
    bindings_lock lock;
    t_globalsymbol *b = find_binding(binding_key(n, class_name));
    if (!b && !(b = globalsymbol_new(n, class_name, nullptr))) return nullptr;
    object *bound = b->bound;
    ++b->ref_count;
    // Under the lock: a dereference on another thread cannot free the binding first.
    object_attach_byptr(client, b);
    return bound;
}

// With two references and nothing bound, the first call lowers the count to 1 and detaches its
// client, and the second reaches 0 and frees the binding. While an object is bound, a count of 0
// only detaches the client.
void globalsymbol_dereference(object *client, const char *name, const char *classname) {
    if (!name || !*name || !g_bindings) return;
    symbol *class_name = gensym(classname ? classname : "");
    bindings_lock lock;
    t_globalsymbol *b = find_binding(binding_key(gensym(name), class_name));
    if (!b || b->class_name != class_name) return;
    if (b->ref_count > 0) --b->ref_count;
    if (b->ref_count > 0 || b->bound)
        object_detach_byptr(client, b);
    else
        object_free(b);  // its remaining clients hear "free"
}

void globalsymbol_notify(object *x, const char *name, symbol *message, void *data) {
    if (!name || !*name || !g_bindings) return;
    if (t_globalsymbol *b = find_binding(binding_key(gensym(name), binding_class_of(x))))
        object_notify(b, message, data);
}

// --- Weak pointers -------------------------------------------------------------------------

void weakptr_initclass(void) {
    if (g_weakptr_class) return;
    qorclass *c = class_new("weakptr", as_method(weakptr_new), as_method(weakptr_free), sizeof(t_weakptr), nullptr,
                            ARG_DIRECT, 0);
    if (!c) return;
    class_addmethod(c, as_method(weakptr_notify), "notify", ARG_DIRECT, 0);
    class_register(syms().nobox, c);
    g_weakptr_class = c;
}

// A null target, or one that cannot be attached to, still gives a weak pointer, but one that is
// not tied to the target.
object *weakptr_new(void *target) {
    if (!g_weakptr_class) return nullptr;
    auto *w = static_cast<t_weakptr *>(object_alloc(g_weakptr_class));
    if (!w) return nullptr;
    // Only a target the pointer hears "free" from is kept.
    if (target && object_attach_byptr_register(w, target, syms().nobox) == 0 &&
        object_findregisteredbyptr(&w->target_namespace, &w->target_name, target) == 0)
        store(w->target, static_cast<object *>(target));
    return &w->ob;
}

// Returns the target with a retain on it, or null once it is gone. Each success has to be paired
// with one weakptr_unlock.
void *weakptr_lock(object *wp) {
    if (!is_object(wp)) return nullptr;
    auto *w = reinterpret_cast<t_weakptr *>(wp);
    // An early way out for a target already freed, before the registry mutex is taken.
    if (!load(w->target)) return nullptr;
    auto *found = static_cast<object *>(object_findregistered_retain(w->target_namespace, w->target_name));
    if (!found) return nullptr;
    // The name may have been given up and taken by another object since; the
    // target is read again after the lookup, so a freed target shows as null.
    if (found != load(w->target)) {
        object_release(found);
        return nullptr;
    }
    return found;
}

// Gives back the retain of a successful weakptr_lock. Call it once for each such lock and not
// after one that returned null.
void weakptr_unlock(object *wp) {
    if (!is_object(wp)) return;
    if (object *target = load(reinterpret_cast<t_weakptr *>(wp)->target)) object_release(target);
}

// Adds no retain, so another thread may free the object after this returns. Use weakptr_lock to
// keep it alive.
void *weakptr_get(object *wp) { return is_object(wp) ? load(reinterpret_cast<t_weakptr *>(wp)->target) : nullptr; }

// --- Deletion watchers ---------------------------------------------------------------------

object *objectdeletionwatcher_new(void *x, long, void *) {
    qorclass *c = deletionwatcher_class();
    auto *w = c ? static_cast<t_deletionwatcher *>(object_alloc(c)) : nullptr;
    if (!w) return nullptr;
    w->watched = static_cast<object *>(x);
    // A watcher of nothing counts as already deleted and is attached to nothing. The flag can be
    // set plainly because no other thread knows the watcher yet.
    if (!x) {
        w->deleted = 1;
        return &w->ob;
    }
    // Used only if the object is not registered yet: the name space of its class if there is one,
    // otherwise nobox. An existing registration is left where it is.
    symbol *ns = syms().nobox;
    if (qorclass *oc = checked_class_of(x)) {
        symbol *space = class_namespace(oc);
        if (space && space != syms().empty) ns = space;
    }
    object_attach_byptr_register(w, x, ns);
    return &w->ob;
}

long objectdeletionwatcher_wasobjectdeleted(object *watcher) {
    // Anything that is not a valid watcher is answered as deleted, the cautious reply for a caller
    // about to use the object.
    if (!is_object(watcher)) return 1;
    return std::atomic_ref<char>(reinterpret_cast<t_deletionwatcher *>(watcher)->deleted).load() ? 1 : 0;
}

}  // extern "C"
