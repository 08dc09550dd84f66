// Object extensions: the per-object table and its fixed record (the mobex),
// where they live, looking up and storing, notification, reference objects,
// the matrix layer's hooks, and freeing an extension with its object.
//
// The extension pointer (at the class's offset, or in the first entry of the
// inlet chain) and the inlet word itself are published with compare-and-swap,
// so two threads that make an object's first extension at once end up with
// the same table; the loser frees what it made.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "kernel/containers/containers.h"
#include "kernel/containers/flat_table.h"
#include "kernel/foundation/atomic_fields.h"
#include "kernel/model/obex.h"
#include "kernel/model/attribute_epoch.h"
#include "kernel/model/object_model.h"
#include "qor/qor_backgroundtask.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_linklist.h"
#include "qor/qor_memory.h"
#include "qor/qor_obex.h"
#include "qor/qor_object.h"
#include "qor/qor_outlet.h"
#include "qor/qor_registration.h"
#include "qor/qor_symbols.h"

using namespace qor::kernel;

namespace {

constexpr long kExtensionSlots = 7;

struct extension_symbols {
    symbol *attributes, *time, *pound_S, *dumpout, *hashtab, *brizel, *inheritab, *dynamiccolor;
};

const extension_symbols &esyms() {
    static const extension_symbols s{gensym("attributes"), gensym("time"),      gensym("#S"),
                                     gensym("dumpout"),    gensym("hashtab"),   gensym("brizel"),
                                     gensym("inheritab"),  gensym("dynamiccolor")};
    return s;
}

using qor::kernel::load;
using qor::kernel::store;

t_mobex *record_of(t_hashtab *t) { return t ? static_cast<t_mobex *>(t->reserved) : nullptr; }

void free_owned(t_mobex *m);

// --- The context of objects made in boxes ---------------------------------------------------
//
// An object made while a box is being made learns its patcher ("#P") and
// its box ("#B"). Most such objects (the object a box holds) never keep
// anything else in an extension, so the two are kept here, in one table for
// all of them, until the object makes its extension (they move into its
// record then) or is freed: a patcher of many boxes does not pay for an
// extension table per object besides the box's own.

struct context_slot {
    const object *key = nullptr;
    object *patcher = nullptr;
    object *box = nullptr;
    struct traits {
        static const void *key(const context_slot &s) { return s.key; }
    };
};

struct context_table {
    std::mutex lock;
    flat_table<context_slot, context_slot::traits> slots;
    std::atomic<size_t> count{0};  // read without the lock: no lookup while it is 0
};

context_table &contexts() {
    static auto *t = new context_table;  // never destroyed: objects are freed during exit
    return *t;
}

bool context_of(const object *x, context_slot *out) {
    context_table &t = contexts();
    if (t.count.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> hold(t.lock);
    const context_slot *s = t.slots.find(x);
    if (s) *out = *s;
    return s != nullptr;
}

void context_drop(const object *x) {
    context_table &t = contexts();
    if (t.count.load(std::memory_order_acquire) == 0) return;
    std::lock_guard<std::mutex> hold(t.lock);
    if (t.slots.erase(x)) t.count.store(t.slots.size(), std::memory_order_release);
}

void context_put(const object *x, object *patcher, object *box) {
    context_table &t = contexts();
    std::lock_guard<std::mutex> hold(t.lock);
    t.slots.put({x, patcher, box});
    t.count.store(t.slots.size(), std::memory_order_release);
}

// A table given to an object takes the context kept aside for it.
void adopt_context(const object *x, t_hashtab *t) {
    context_slot context;
    t_mobex *m = record_of(t);
    if (!m || !context_of(x, &context)) return;
    store(m->patcher, static_cast<void *>(context.patcher));
    store(m->box, static_cast<void *>(context.box));
    context_drop(x);
}

// The record, made in one block with its table right after it, goes with
// the table's block.
t_mobex *record_in_block(t_hashtab *t) { return reinterpret_cast<t_mobex *>(t + 1); }
static_assert(sizeof(_hashtab) % alignof(t_mobex) == 0);

// Frees a table and its record that no object refers to any more.
void discard_extension(t_hashtab *t) {
    if (!t) return;
    auto *m = record_of(t);
    t->reserved = nullptr;
    if (m && m->server_count > 1 && is_object(m->servers)) linklist_chuck(static_cast<t_linklist *>(m->servers));
    free_owned(m);
    freeobject(&t->ob);
}

// --- The extension container ----------------------------------------------------------

void obex_container_free(t_inlet_layout *k) {
    if (!k) return;
    if (t_hashtab *t = std::atomic_ref<t_hashtab *>(k->extension).exchange(nullptr)) discard_extension(t);
    object *owner = k->owner;
    if (!is_object(owner)) return;
    auto **link = reinterpret_cast<t_inlet_layout **>(&owner->inlet);
    while (*link && *link != k) link = &(*link)->next;
    if (*link) *link = k->next;
}

qorclass *container_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("obex_container", nullptr, as_method(obex_container_free), sizeof(t_inlet_layout),
                                nullptr, 0);
        if (!k) return k;
        k->smallheader = 1;
        if (class_namespace_table()) class_register(syms().nobox, k);
        return k;
    }();
    return c;
}

t_inlet_layout *make_container(object *owner) {
    qorclass *c = container_class();
    auto *k = c ? static_cast<t_inlet_layout *>(object_alloc(c)) : nullptr;
    if (k) k->owner = owner;
    return k;
}

// The first entry of the object's inlet chain; with make, an extension
// container is put there when the chain is empty (one container wins a race).
t_inlet_layout *first_inlet(object *x, bool make) {
    std::atomic_ref<void *> head(x->inlet);
    auto *first = static_cast<t_inlet_layout *>(head.load(std::memory_order_acquire));
    if (first || !make) return first;
    t_inlet_layout *k = make_container(x);
    if (!k) return nullptr;
    void *expected = nullptr;
    if (head.compare_exchange_strong(expected, k, std::memory_order_acq_rel)) return k;
    k->owner = nullptr;  // never linked: nothing to unlink
    freeobject(reinterpret_cast<object *>(k));
    return static_cast<t_inlet_layout *>(expected);
}

// Where the valid object keeps its extension pointer; null when it cannot have one.
t_hashtab **extension_place(object *x, bool make) {
    qorclass *c = class_of_valid(x);
    if (!c) return nullptr;
    if (c->obexoffset > 0) return reinterpret_cast<t_hashtab **>(reinterpret_cast<char *>(x) + c->obexoffset);
    if (c->smallheader) return nullptr;
    t_inlet_layout *first = first_inlet(x, make);
    return is_object(first) ? &first->extension : nullptr;
}

t_hashtab *table_at(t_hashtab **place) {
    t_hashtab *t = place ? load(*place) : nullptr;
    return is_object(t) ? t : nullptr;
}

// The object's table, made and published when missing.
t_hashtab *enforce_table(object *x) {
    if (!is_object(x)) {
        post_bad_object(x);
        return nullptr;
    }
    t_hashtab **place = extension_place(x, true);
    if (!place) return nullptr;
    std::atomic_ref<t_hashtab *> slot(*place);
    if (t_hashtab *t = slot.load(std::memory_order_acquire)) return is_object(t) ? t : nullptr;
    t_hashtab *fresh = obex_new();
    if (!fresh) return nullptr;
    // A context kept aside moves into the record, which holds it before the
    // table is published, so that no lookup misses it on the way.
    context_slot context;
    const bool had_context = context_of(x, &context);
    if (had_context) {
        record_of(fresh)->patcher = context.patcher;
        record_of(fresh)->box = context.box;
    }
    t_hashtab *expected = nullptr;
    if (slot.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
        if (had_context) context_drop(x);
        return fresh;
    }
    discard_extension(fresh);
    return is_object(expected) ? expected : nullptr;
}

// The quick slot for key, or null when key is not one of the five.
void **quick_slot(t_mobex *m, symbol *key) {
    const extension_symbols &e = esyms();
    const model_symbols &s = syms();
    if (key == s.pound_P) return &m->patcher;
    if (key == s.pound_B) return &m->box;
    if (key == e.pound_S) return &m->scheduler;
    if (key == e.attributes) return &m->attributes;
    if (key == e.time) return &m->time;
    return nullptr;
}

bool kept_only_in_record(symbol *key) {
    const model_symbols &s = syms();
    return key == s.pound_P || key == s.pound_B || key == esyms().pound_S;
}

// The record's slot for an owned object that would otherwise be the table's
// only entry (the style record, the theme-colour list), or null for any
// other key. Such a value is owned as a table entry of flags 0 would be: a
// store of another value frees the one it replaces, chucking lets it go
// unfreed, and it is freed with the extension.
void **owned_slot(t_mobex *m, symbol *key) {
    const extension_symbols &e = esyms();
    if (key == e.inheritab) return &m->style;
    if (key == e.dynamiccolor) return &m->themecolors;
    return nullptr;
}

// Frees what the record's owned slots hold (the extension is going).
void free_owned(t_mobex *m) {
    if (!m) return;
    for (void **q : {&m->style, &m->themecolors}) {
        auto *v = static_cast<object *>(std::atomic_ref<void *>(*q).exchange(nullptr));
        if (v && is_object(v)) freeobject(v);
    }
}

// The notify method of an object, looked up once and cached in its record.
method notify_method_of(object *x) {
    auto none = as_method(method_false);
    t_mobex *m = object_mobex(x);
    if (!m) {
        method f = object_getmethod(x, syms().notify);
        return f == none ? nullptr : f;
    }
    std::atomic_ref<method> cache(m->notify_cache);
    method f = cache.load(std::memory_order_relaxed);
    if (reinterpret_cast<uintptr_t>(f) == NOTIFY_NOT_LOOKED_UP) {
        f = object_getmethod(x, syms().notify);
        if (f == none) f = nullptr;
        cache.store(f, std::memory_order_relaxed);  // every filler stores the same value
    }
    return f;
}

void make_readonly_recursive(t_hashtab *t) {
    // A table that is read-only already has been walked: nested tables that
    // point back at each other end here.
    if (!t || t->readonly) return;
    hashtab_readonly(t, 1);
    qor::kernel::readonly_entries_recursive(t);
}

// --- Reference objects -----------------------------------------------------------------

struct object_ref {
    object ob;
    void *referenced;
};

qorclass *g_reference_class = nullptr;

// --- Matrix-layer hooks ---------------------------------------------------------------

constexpr const char *kBrzEntryPoints[] = {
    "exp_brz_object_getmethod",        "exp_brz_object_findregistered",       "exp_qor_brz_obex_brzob_get",
    "exp_qor_brz_method_is_attr",      "exp_qor_brz_method_is_undocumented", "exp_qor_brz_method_is_groupreference",
    "exp_qor_brz_obex_attrlist_get",   "exp_brz_mop_ioproc_tosym",           "exp_qor_brz_classex_get",
    "exp_qor_defer_method",            "exp_qor_brz_usurp_method"};
constexpr size_t kBrzCount = sizeof kBrzEntryPoints / sizeof kBrzEntryPoints[0];

method g_brz_hooks[kBrzCount] = {};
std::atomic<bool> g_brz_ready{false};

std::atomic<t_atom_long> g_notify_epoch{0};

using notify_fn = void *(*)(void *, symbol *, symbol *, void *, void *);

// Tells every client of a record, in the order they attached, each through
// the notify method its slot keeps (looked up on its first notification).
// The array is read without a lock; a client detached meanwhile (here, from
// a client, or on another thread) has its slot emptied first, a client
// attached into a slot the array has is told as well.
void tell_clients(t_reg_object *record, t_client_array *a, const t_obex_notification &n) {
    const auto not_looked_up = reinterpret_cast<method>(NOTIFY_NOT_LOOKED_UP);
    for (t_atom_long i = 0;; ++i) {
        const t_atom_long used = load(record->used);
        if (i >= (used < a->capacity ? used : a->capacity)) break;
        t_client_slot &slot = a->slots[i];
        auto *client = load(slot.client);
        // A client that cannot keep its servers (no extension) is not
        // detached when it is freed: its header says so.
        if (!client || !is_object(client)) continue;
        // A client that declared what it takes from this server is handed nothing else.
        if (const notice_list *takes = load_relaxed(slot.takes); takes && !takes->has(n.message)) continue;
        method f = load_relaxed(slot.notify);
        if (f == not_looked_up) {
            f = notify_method_of(client);
            // Only a client with an extension is sure to leave its slot
            // before its block is freed: another object made in the block
            // of one without is told through its own method, looked up
            // each time.
            if (object_mobex(client)) store_relaxed(slot.notify, f);  // every filler stores the same value
        }
        if (f) fn_cast<notify_fn>(f)(client, n.name, n.message, n.sender, n.data);
    }
}

}  // namespace

// --- Kernel-internal ---------------------------------------------------------------------

namespace qor::kernel {

t_mobex *object_mobex(object *x) { return record_of(object_obex_get(x)); }

object *object_obex_attributes(object *x) {
    t_hashtab *t = object_obex_get(x);
    if (!t) return nullptr;
    if (t_mobex *m = record_of(t)) return static_cast<object *>(load(m->attributes));
    object *v = nullptr;
    return hashtab_lookup(t, esyms().attributes, &v) == 0 ? v : nullptr;
}

t_mobex *object_mobex_enforce(object *x) { return record_of(enforce_table(x)); }

void object_obex_store_context(object *x, object *patcher, object *box) {
    if (!is_object(x)) return;
    if (!patcher && !box) {
        context_drop(x);  // nothing is left of an earlier object at this address
        return;
    }
    if (t_hashtab *t = table_at(extension_place(x, false))) {
        if (t_mobex *m = record_of(t)) {
            if (patcher) store(m->patcher, static_cast<void *>(patcher));
            if (box) store(m->box, static_cast<void *>(box));
        }
        return;
    }
    context_put(x, patcher, box);
}

void readonly_entries_recursive(t_hashtab *t) {
    // The walk changes none of the table's lists, which take no lock once
    // read-only: no guarded walk is needed for it.
    hashtab_eachentry_held(
        t, [](t_hashtab_entry *e, void *) { obex_recursive_readonly_cb(e, nullptr); }, nullptr);
}

t_atom_long notify_methods_epoch() { return g_notify_epoch.load(std::memory_order_acquire); }

void notify_methods_changed() { g_notify_epoch.fetch_add(1, std::memory_order_acq_rel); }

void object_reference_initclass() {
    if (g_reference_class) return;
    qorclass *c = class_new("object_reference", as_method(object_reference_new), as_method(object_reference_free),
                            sizeof(object_ref), nullptr, ARG_DIRECT, 0);
    if (!c) return;
    class_addmethod(c, as_method(object_reference_decorator), "decorator", ARG_DIRECT, 0);
    class_addmethod(c, as_method(object_clone_generic), "object_clone", ARG_DIRECT, 0);
    class_register(syms().nobox, c);
    g_reference_class = c;
}

}  // namespace qor::kernel

extern "C" {

// --- The extension table ----------------------------------------------------------------

// The table and its record in one block; the table's slot array is made when
// something is stored that the record does not keep.
t_hashtab *obex_new(void) {
    t_hashtab *t = hashtab_new_with_room(kExtensionSlots, sizeof(t_mobex));
    if (!t) return nullptr;
    t_mobex *m = record_in_block(t);
    m->notify_cache = reinterpret_cast<method>(NOTIFY_NOT_LOOKED_UP);
    m->refcount = 1;
    t->reserved = m;
    return t;
}

t_hashtab *object_obex_get(void *x) {
    if (!is_object(x)) return nullptr;
    return table_at(extension_place(static_cast<object *>(x), false));
}

t_hashtab *object_obex_enforce(void *x) { return enforce_table(static_cast<object *>(x)); }

object *obex_container_new(object *owner) { return reinterpret_cast<object *>(make_container(owner)); }

long object_obex_set(void *x, t_hashtab *table) {
    if (!x) return -1;
    qorclass *c = checked_class_of(x);
    if (!c) return -1;
    if (c->obexoffset > 0) {
        store(*reinterpret_cast<t_hashtab **>(static_cast<char *>(x) + c->obexoffset), table);
        notify_methods_changed();  // the object's notify method is looked up in its new record
        if (is_object(table)) adopt_context(static_cast<object *>(x), table);
        return 0;
    }
    return object_obex_set_sneaky(x, table);
}

long object_obex_set_sneaky(void *x, t_hashtab *table) {
    if (!x) return -1;
    qorclass *c = checked_class_of(x);
    if (!c || c->smallheader) return -1;
    auto *o = static_cast<object *>(x);
    t_inlet_layout *first = first_inlet(o, table != nullptr);
    if (!first) return table ? -1 : 0;
    if (!is_object(first)) return -1;
    std::atomic_ref<t_hashtab *> slot(first->extension);
    if (!table) {
        slot.store(nullptr, std::memory_order_release);
        notify_methods_changed();
        return 0;
    }
    t_hashtab *expected = nullptr;
    if (!slot.compare_exchange_strong(expected, table, std::memory_order_acq_rel)) {
        object_error(nullptr, "object_obex_set_sneaky: already existing outlet object %s for %s",
                     object_classname(expected)->name, object_classname(x)->name);
        return -1;
    }
    notify_methods_changed();
    if (is_object(table)) adopt_context(o, table);
    return 0;
}

long object_obex_lookup(void *x, symbol *key, object **value) {
    if (!value) return -1;
    *value = nullptr;
    t_hashtab *t = object_obex_get(x);
    if (!t) {
        const model_symbols &s = syms();
        if (key != s.pound_P && key != s.pound_B) return -1;
        context_slot context;
        if (context_of(static_cast<object *>(x), &context)) {
            *value = key == s.pound_P ? context.patcher : context.box;
            return 0;
        }
        // The context leaves only after the table holding it is published:
        // one made since the first look has it.
        if (!(t = object_obex_get(x))) return -1;
    }
    if (t_mobex *m = record_of(t)) {
        if (void **q = quick_slot(m, key)) {
            *value = static_cast<object *>(load(*q));
            return 0;
        }
        if (void **q = owned_slot(m, key)) {
            if (void *v = load(*q)) {
                *value = static_cast<object *>(v);
                return 0;
            }
        }
    }
    return hashtab_lookup(t, key, value);
}

long object_obex_lookuplong(void *x, symbol *key, t_atom_long *value) {
    if (!value) return -1;
    *value = 0;
    object *v = nullptr;
    long r = object_obex_lookup(x, key, &v);
    *value = reinterpret_cast<t_atom_long>(v);
    return r;
}

long object_obex_lookupsym(void *x, symbol *key, symbol **value) {
    if (!value) return -1;
    *value = nullptr;
    object *v = nullptr;
    long r = object_obex_lookup(x, key, &v);
    *value = reinterpret_cast<symbol *>(v);
    return r;
}

long object_obex_storeflags(void *x, symbol *key, object *value, long flags) {
    if (!x) return -1;
    t_hashtab *t = enforce_table(static_cast<object *>(x));  // posts a bad object
    if (!t) return -1;
    attribute_values_changed();
    t_mobex *m = record_of(t);
    // An owned object of a record slot's key is kept there, unless the table
    // holds the key already (stored with other flags, or null): then it
    // stays there. A null value or a store with other flags replaces (and so
    // frees) what the record held and goes into the table, where a lookup
    // finds it as before.
    if (void **q = m ? owned_slot(m, key) : nullptr) {
        const bool in_record = flags == 0 && (!value || !hashtab_findentry(t, key));
        auto *old = static_cast<object *>(std::atomic_ref<void *>(*q).exchange(in_record ? value : nullptr));
        if (old && old != value && is_object(old)) freeobject(old);
        if (in_record && value) return 0;
    }
    long result = 0;
    if (!kept_only_in_record(key)) result = hashtab_storeflags(t, key, value, flags);
    if (m)
        if (void **q = quick_slot(m, key)) store(*q, static_cast<void *>(value));
    return result;
}

long object_obex_store(void *x, symbol *key, object *value) { return object_obex_storeflags(x, key, value, 0); }

long object_obex_storesym(void *x, symbol *key, symbol *value) {
    return object_obex_storeflags(x, key, reinterpret_cast<object *>(value), OWNFLAG_DATA);
}

long object_obex_storelong(void *x, symbol *key, t_atom_long value) {
    return object_obex_storeflags(x, key, reinterpret_cast<object *>(value), OWNFLAG_DATA);
}

long object_obex_chuck(void *x, symbol *key) {
    t_hashtab *t = object_obex_get(x);
    if (!t) return -1;
    attribute_values_changed();
    if (t_mobex *m = record_of(t))
        if (void **q = owned_slot(m, key); q && std::atomic_ref<void *>(*q).exchange(nullptr)) return 0;
    return hashtab_chuckkey(t, key);
}

long object_obex_dumpout(void *x, symbol *selector, long argc, atom *argv) {
    object *out = nullptr;
    long r = object_obex_lookup(x, esyms().dumpout, &out);
    if (r != 0) return r;
    if (out) outlet_anything(out, selector, static_cast<short>(argc), argv);
    return 0;
}

long object_obex_autostimulate_set(void *x, long on) {
    t_mobex *m = is_object(x) ? object_mobex_enforce(static_cast<object *>(x)) : nullptr;
    if (!m) return -1;
    if (on)
        mobex_flags(m).fetch_or(MOBEX_AUTOSTIMULATE);
    else
        mobex_flags(m).fetch_and(~MOBEX_AUTOSTIMULATE);
    return 0;
}

long object_obex_registered_set(void *x, long flag) {
    if (!is_object(x)) return -1;
    auto *o = static_cast<object *>(x);
    t_mobex *m = flag ? object_mobex_enforce(o) : object_mobex(o);
    if (!m) return flag ? -1 : 0;
    if (flag) {
        mobex_flags(m).fetch_or(MOBEX_REGISTERED);
    } else {
        mobex_flags(m).fetch_and(~MOBEX_REGISTERED);
        store(m->regob, static_cast<void *>(nullptr));
    }
    return 0;
}

long object_obex_regname_set(void *x, symbol *name_space, symbol *name) {
    t_mobex *m = is_object(x) ? object_mobex_enforce(static_cast<object *>(x)) : nullptr;
    if (!m) return -1;
    store(m->reg_namespace, name_space);
    store(m->reg_name, name);
    return 0;
}

void object_obex_free_internal(void *xv) {
    if (!is_object(xv)) return;
    auto *x = static_cast<object *>(xv);
    t_hashtab **place = extension_place(x, false);
    t_hashtab *t = place ? load(*place) : nullptr;
    if (!t) {
        context_drop(x);
        return;
    }
    if (!is_object(t)) {
        cpost("object_obex_free: %lx: bad obex object", reinterpret_cast<unsigned long>(t));
        return;
    }
    t_mobex *m = record_of(t);
    if (m && m->server_count > 0) {
        registry_acquire();
        if (kernel_debug())
            post("warning: object %p was freed but was still attached to %d registered object(s)", xv,
                 static_cast<int>(m->server_count));
        std::vector<object *> servers;
        if (m->server_count == 1) {
            servers.push_back(static_cast<object *>(m->servers));
        } else if (is_object(m->servers)) {
            linklist_funall(
                static_cast<t_linklist *>(m->servers),
                [](void *server, void *out) -> t_atom_long {
                    static_cast<std::vector<object *> *>(out)->push_back(static_cast<object *>(server));
                    return 0;
                },
                &servers);
        }
        for (object *server : servers) {
            symbol *ns = nullptr, *name = nullptr;
            if (object_findregisteredbyptr(&ns, &name, server) == 0) object_detach(ns, name, x);
        }
        // Servers the registry no longer knows are dropped without a detach.
        if (m->server_count > 1 && is_object(m->servers)) linklist_chuck(static_cast<t_linklist *>(m->servers));
        m->servers = nullptr;
        m->server_count = 0;
        registry_release();
    }
    hashtab_chuckkey(t, esyms().dumpout);
    if (m) {
        store(m->patcher, static_cast<void *>(nullptr));
        store(m->box, static_cast<void *>(nullptr));
    }
    // The place is cleared first: values freed with the table find no extension.
    store(*place, static_cast<t_hashtab *>(nullptr));
    free_owned(m);
    t->reserved = nullptr;
    freeobject(&t->ob);
}

void object_obex_free(void *) {}

long object_obex_quickref(void *, long *, symbol **) {
    warn("object_obex_quickref obsolete");
    return -1;
}

t_atom_long obex_recursive_readonly_cb(void *entry, void *) {
    auto *e = static_cast<t_hashtab_entry *>(entry);
    if (!obex_complete() || !e || e->flags || !e->value || !could_be_object(e->value)) return 0;
    object *v = e->value;
    make_readonly_recursive(object_obex_get(v));
    if (qorclass *c = class_of_valid(v); c && c->name == esyms().hashtab)
        make_readonly_recursive(reinterpret_cast<t_hashtab *>(v));
    return 0;
}

// --- Notification -------------------------------------------------------------------------

t_atom_long object_obex_notify_fn(void *client, void *notification) {
    auto *n = static_cast<t_obex_notification *>(notification);
    if (!n || !is_object(client)) return 0;
    method f = notify_method_of(static_cast<object *>(client));
    if (!f) return 0;
    return reinterpret_cast<t_atom_long>(fn_cast<notify_fn>(f)(client, n->name, n->message, n->sender, n->data));
}

// Announces a walk of the sender's clients, so that attaching and detaching
// leave the slots where they are until it has ended: the clients to walk
// (the record's walkers raised), or null. Without the registry's mutex while
// nobody holds it and the slots' notify methods are current; under it to
// look them up again, or while a registration changes.
static t_client_array *begin_walk(t_mobex *m, t_reg_object **out) {
    if (registry_announce_begin()) {
        auto *record = static_cast<t_reg_object *>(load(m->regob));
        t_client_array *clients = is_object(record) ? load(record->clients) : nullptr;
        const bool current = !clients || record->epoch == notify_methods_epoch();
        if (clients && current) std::atomic_ref<t_atom_long>(record->walkers).fetch_add(1);
        registry_announce_end();
        if (current) {
            *out = record;
            return clients;
        }
    }
    registry_acquire();
    auto *record = static_cast<t_reg_object *>(load(m->regob));
    t_client_array *clients = is_object(record) ? load(record->clients) : nullptr;
    if (clients) {
        std::atomic_ref<t_atom_long>(record->walkers).fetch_add(1);
        if (const t_atom_long epoch = notify_methods_epoch(); record->epoch != epoch) {
            record->epoch = epoch;
            for (t_atom_long i = 0, used = record->used; i < used; ++i)
                store_relaxed(clients->slots[i].notify, reinterpret_cast<method>(NOTIFY_NOT_LOOKED_UP));
        }
    }
    registry_release();
    *out = record;
    return clients;
}

long object_notify(void *x, symbol *message, void *data) {
    if (!is_object(x)) return -1;
    auto *sender = static_cast<object *>(x);
    t_mobex *m = object_mobex(sender);
    if (!m) {
        // An object made in a box tells its box, also while its context is kept aside.
        qorclass *c = class_of_valid(sender);
        if (!c || !(c->flags & CLASS_FLAG_BOX) || (c->flags & CLASS_FLAG_UIOBJECT)) return 0;
        context_slot context;
        if (context_of(sender, &context)) {
            if (context.box != sender && is_object(context.box)) object_notify(context.box, message, data);
            return 0;
        }
        // Its extension may have been made meanwhile, the context moved into it.
        if (!(m = object_mobex(sender))) return 0;
    }
    t_atom_long flags = mobex_flags(m).load(std::memory_order_acquire);
    t_obex_notification n{message, load(m->reg_name), sender, data};
    if (flags & MOBEX_AUTOSTIMULATE) object_obex_notify_fn(sender, &n);
    const notice_list *only = (flags & MOBEX_HASCLIENTS) ? load(m->clients_take) : nullptr;
    if ((flags & MOBEX_HASCLIENTS) && (!only || only->has(message))) {
        t_reg_object *record = nullptr;
        if (t_client_array *clients = begin_walk(m, &record)) {
            tell_clients(record, clients, n);
            // The object may have been unregistered meanwhile (on another
            // thread, or by a client): its record waited for this walk. When
            // it was freed, nothing of it is read any more.
            const t_atom_long was = std::atomic_ref<t_atom_long>(record->walkers).fetch_sub(1);
            if ((was & kRecordOrphaned) && (was & ~kRecordWalkFlags) == 1) freeobject(&record->ob);
            if (was & kRecordObjectFreed) return 0;
        }
    }
    qorclass *c = class_of_valid(sender);
    if (c && (c->flags & CLASS_FLAG_BOX) && !(c->flags & CLASS_FLAG_UIOBJECT)) {
        auto *box = static_cast<object *>(load(m->box));
        if (box != sender && is_object(box)) object_notify(box, message, data);
    }
    return 0;
}

// --- Reference objects ------------------------------------------------------------------

object *object_reference_new(void *referenced) {
    if (!g_reference_class) return nullptr;
    auto *r = static_cast<object_ref *>(object_alloc(g_reference_class));
    if (!r) return nullptr;
    r->referenced = referenced;
    return &r->ob;
}

void *object_reference_decorator(object *ref) {
    return is_object(ref) ? reinterpret_cast<object_ref *>(ref)->referenced : nullptr;
}

void object_reference_free(object *) {}

// --- The matrix layer's hooks and shutting down ---------------------------------------------

long obex_brz_init(void) {
    if (g_brz_ready.load(std::memory_order_acquire)) return 1;
    auto *entry = static_cast<object *>(esyms().brizel->binding);
    if (!is_object(entry)) return 0;
    method found[kBrzCount];
    for (size_t i = 0; i < kBrzCount; ++i) {
        found[i] = object_getmethod(entry, gensym(kBrzEntryPoints[i]));
        if (!found[i] || found[i] == as_method(method_false)) return 0;
    }
    for (size_t i = 0; i < kBrzCount; ++i) g_brz_hooks[i] = found[i];
    g_brz_ready.store(true, std::memory_order_release);
    return 1;
}

void obex_shutdown(void) {
    // The class reference loader ends here too once the kernel has it.
    backgroundtask_terminate();
    qorcore_parameter_free();
}

}  // extern "C"
