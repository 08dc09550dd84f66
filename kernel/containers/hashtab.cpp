// Hash tables: symbols to pointer-sized values, hashed by the key's address.
//
// Each slot is a linked list of entry objects, made on the first store into
// it; the slot list owns its entries (flags 0), so removing a node frees the
// entry, and the entry's destructor releases its value by the ownership flags
// of the entry and of its table. In a read-only table (the classes' tables,
// which most keys of a start-up are stored in, nearly all alone in their
// slot) a slot that holds one entry holds the entry itself, marked in the
// pointer's low bit, and becomes a list when a second key comes; a table made
// writable again turns such slots back into lists, which its locks need.
//
// Threads may store into and look up in one table at once: each search and
// change holds only the slot list's own lock. A slot's list may therefore be
// made by several threads at once; the first one published wins (a release
// compare-and-swap, read back with acquire loads) and the others are freed,
// so no thread's entry goes into a list that is then lost, and no reader sees
// a list before it is set up. Replacing or emptying the slot array (resizing,
// clearing, freeing) is still for one thread alone.
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <type_traits>
#include <vector>

#include "kernel/containers/containers.h"
#include "kernel/model/object_model.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_linklist.h"
#include "qor/qor_memory.h"
#include "qor/qor_obex.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"

using qor::kernel::hashtab_slot;
using qor::kernel::as_method;
using qor::kernel::is_object;

namespace {

constexpr long kDefaultSlots = 59;
constexpr t_atom_long kKeepFlags = OWNFLAG_KEEP | OWNFLAG_DATA;

qorclass *g_hashtab_class = nullptr;
qorclass *g_entry_class = nullptr;

struct hashtab_symbols {
    symbol *entry_new, *entry_free, *table_free, *forward, *objfun, *object_clone;
};

const hashtab_symbols &hsyms() {
    static const hashtab_symbols s{gensym("hashtab_entry_new"), gensym("hashtab_entry_free"),
                                   gensym("hashtab_free"),      gensym("forward"),
                                   gensym("objfun"),            gensym("object_clone")};
    return s;
}

// Values may be plain numbers (stored with OWNFLAG_DATA) that must never be
// read through. Only a pointer that could be an object is read for the magic.
bool carries_magic(const void *p) {
    auto a = reinterpret_cast<uintptr_t>(p);
    return a >= 0x10000 && (a % alignof(void *)) == 0 && is_object(p);
}

long normal_slotcount(long slotcount) { return slotcount <= 0 ? kDefaultSlots : (slotcount | 1); }

// The slot array of a table that has stored nothing yet (object extensions,
// most of which only ever hold the keys kept in their record): every slot
// empty, shared by all such tables and never written. The first store gives
// the table an array of its own.
constexpr t_atom_long kSharedEmptySlots = 63;
t_linklist *g_shared_empty[kSharedEmptySlots] = {};

// The slot array as it is published to other threads: the first store swaps
// the shared empty array for the table's own.
t_linklist **slots_of(const _hashtab *x) {
    return std::atomic_ref(const_cast<_hashtab *>(x)->slots).load(std::memory_order_acquire);
}

bool shares_empty_slots(t_linklist **slots) { return slots == g_shared_empty; }

// A slot array of count empty slots, or null without memory.
t_linklist **new_slots(t_atom_long count) {
    return reinterpret_cast<t_linklist **>(
        sysmem_newptrclear(static_cast<unsigned long>(count) * sizeof(t_linklist *)));
}

bool usable(const _hashtab *x) { return x && slots_of(x); }

// A slot of the array as it is published to other threads. On x86 the
// acquire load is a plain load: lookups cost nothing more for it.
std::atomic_ref<t_linklist *> slot_at(t_linklist **slots, t_atom_long i) { return std::atomic_ref(slots[i]); }

t_linklist *slot_list(_hashtab *x, symbol *key) {
    return slot_at(slots_of(x), hashtab_slot(x, key)).load(std::memory_order_acquire);
}

// The table's own slot array, made in place of the shared empty one on the
// first store; null when it cannot be made. Of two threads making it at once,
// the first to publish wins.
t_linklist **own_slots(_hashtab *x) {
    t_linklist **slots = slots_of(x);
    if (!shares_empty_slots(slots)) return slots;
    t_linklist **fresh = new_slots(x->slotcount);
    if (!fresh) return nullptr;
    if (std::atomic_ref(x->slots).compare_exchange_strong(slots, fresh, std::memory_order_acq_rel))
        return fresh;
    sysmem_freeptr(fresh);
    return slots;
}

t_linklist *make_slot_list(_hashtab *x) {
    return x->readonly ? linklist_new_readonly(1) : linklist_new();
}

// A slot that holds one entry alone (entry objects are aligned, so the low
// bit is free).
constexpr uintptr_t kLoneBit = 1;
bool is_lone(const t_linklist *slot) { return (reinterpret_cast<uintptr_t>(slot) & kLoneBit) != 0; }
t_hashtab_entry *lone_entry(t_linklist *slot) {
    return reinterpret_cast<t_hashtab_entry *>(reinterpret_cast<uintptr_t>(slot) & ~kLoneBit);
}
t_linklist *lone_slot(t_hashtab_entry *e) {
    return reinterpret_cast<t_linklist *>(reinterpret_cast<uintptr_t>(e) | kLoneBit);
}

// The list of key's slot for a store, made when the slot has none yet; null
// when it cannot be made. Of two threads making one slot's list at once, the
// first to publish it wins and the other frees its own and uses the winner's.
t_linklist *slot_list_for_store(_hashtab *x, symbol *key) {
    t_linklist **slots = own_slots(x);
    if (!slots) return nullptr;
    std::atomic_ref<t_linklist *> slot = slot_at(slots, hashtab_slot(x, key));
    t_linklist *l = slot.load(std::memory_order_acquire);
    if (l) return l;
    t_linklist *fresh = make_slot_list(x);
    if (!fresh) return nullptr;
    if (slot.compare_exchange_strong(l, fresh, std::memory_order_release, std::memory_order_acquire)) return fresh;
    freeobject(&fresh->ob);
    return l;
}

// Puts the entry object last in key's slot: alone in an empty slot of a
// read-only table, else in the slot's list (made for it, or from the lone
// entry and this one). False when it cannot be kept there.
bool insert_entry(_hashtab *x, t_hashtab_entry *e) {
    t_linklist **slots = own_slots(x);
    if (!slots) return false;
    std::atomic_ref<t_linklist *> slot = slot_at(slots, hashtab_slot(x, e->key));
    t_linklist *l = slot.load(std::memory_order_acquire);
    // A read-only table has one writer (the code that sets it up), as its
    // unlocked lists already require.
    if (!l && x->readonly) {
        slot.store(lone_slot(e), std::memory_order_release);
        return true;
    }
    if (l && is_lone(l)) {
        t_linklist *list = make_slot_list(x);
        if (!list) return false;
        if (linklist_append(list, lone_entry(l)) < 0 || linklist_append(list, e) < 0) {
            linklist_chuck(list);  // the entries stay where they were
            return false;
        }
        slot.store(list, std::memory_order_release);
        return true;
    }
    l = slot_list_for_store(x, e->key);
    return l && linklist_append(l, e) >= 0;
}

// A lone slot's entry as a list of one: for a table made writable again.
void lone_to_list(_hashtab *x, t_linklist **slots, t_atom_long i) {
    std::atomic_ref<t_linklist *> slot = slot_at(slots, i);
    t_linklist *l = slot.load(std::memory_order_acquire);
    if (!l || !is_lone(l)) return;
    t_linklist *list = make_slot_list(x);
    if (!list) return;  // kept alone: found and walked as before, only never locked
    if (linklist_append(list, lone_entry(l)) < 0) {
        linklist_chuck(list);
        return;
    }
    slot.store(list, std::memory_order_release);
}

// Notifies the table's observers unless the table or the entry is silent.
void notify(_hashtab *x, t_atom_long entryflags, symbol *message, void *data) {
    if ((x->flags | entryflags) & OWNFLAG_SILENT) return;
    object_notify(x, message, data);
}

// A value replaced by a store.
void release_replaced(t_atom_long tableflags, t_atom_long entryflags, object *value) {
    t_atom_long f = tableflags | entryflags;
    if (!value || (f & kKeepFlags)) return;
    if (f & OWNFLAG_MEMORY)
        sysmem_freeptr(value);
    else if (carries_magic(value) && value->messlist)
        freeobject(value);
}

// The walks of the table's functions read an entry's value while another
// thread may clear it (a key chucked during a walk).
std::atomic_ref<object *> entry_value(t_hashtab_entry *e) { return std::atomic_ref<object *>(e->value); }

t_hashtab_entry *make_entry(symbol *key, object *value, t_atom_long flags, t_hashtab *table) {
    if (!g_entry_class) hashtab_initclass();
    auto *e = static_cast<t_hashtab_entry *>(object_alloc(g_entry_class));
    if (!e) return nullptr;
    e->key = key;
    e->value = value;
    e->flags = flags;
    e->table = table;
    return e;
}

// Runs fn over every slot list that exists, in slot order.
template <typename F>
void each_slot(t_linklist **slots, t_atom_long count, F &&fn) {
    for (t_atom_long i = 0; i < count; ++i)
        if (t_linklist *l = slot_at(slots, i).load(std::memory_order_acquire)) fn(i, l);
}

template <typename F>
void each_slot(_hashtab *x, F &&fn) {
    each_slot(slots_of(x), x->slotcount, fn);
}

// Runs fn(entry) for every entry of one slot, in list order.
template <typename F>
void each_entry(t_linklist *l, F &&fn) {
    if (is_lone(l)) {
        fn(lone_entry(l));
        return;
    }
    using Fn = std::remove_reference_t<F>;
    linklist_funall(
        l,
        [](void *e, void *ctx) -> t_atom_long {
            (*static_cast<Fn *>(ctx))(static_cast<t_hashtab_entry *>(e));
            return 0;
        },
        &fn);
}

t_atom_long entry_null_fn(void *entry, void *) { return hashtab_entry_null(static_cast<t_hashtab_entry *>(entry)); }

t_atom_long entry_append_fn(void *entry, void *list) {
    linklist_append(static_cast<t_linklist *>(list), entry);
    return 0;
}

t_atom_long value_append_fn(void *entry, void *list) {
    linklist_append(static_cast<t_linklist *>(list), static_cast<t_hashtab_entry *>(entry)->value);
    return 0;
}

// Frees every slot list (entries destroyed, values released) and empties the slots.
void free_slot_lists(_hashtab *x) {
    t_linklist **slots = slots_of(x);
    each_slot(slots, x->slotcount, [&](t_atom_long i, t_linklist *l) {
        slot_at(slots, i).store(nullptr, std::memory_order_relaxed);
        freeobject(is_lone(l) ? &lone_entry(l)->ob : &l->ob);
    });
}

[[gnu::always_inline]] inline t_hashtab_entry *find_in(t_linklist *l, symbol *key) {
    if (!l) return nullptr;
    if (is_lone(l)) {
        t_hashtab_entry *e = lone_entry(l);
        return e->key == key ? e : nullptr;
    }
    void *e = nullptr;
    linklist_findfirst_hashkey(l, &e, key);
    return static_cast<t_hashtab_entry *>(e);
}

[[gnu::always_inline]] inline t_hashtab_entry *find(_hashtab *x, symbol *key) { return find_in(slot_list(x, key), key); }

// Removes the entry of key: the delete and chuckkey operations.
long remove_key(_hashtab *x, symbol *key, bool keep_value) {
    if (!usable(x)) return -1;
    t_hashtab_entry *e = find_in(slot_list(x, key), key);
    if (!e) return -1;
    // A walk on another thread may be reading the value as it is cleared.
    if (keep_value) {
        notify(x, e->flags, hsyms().entry_free, key);
        entry_value(e).store(nullptr, std::memory_order_relaxed);
    } else {
        if ((x->flags | e->flags) & kKeepFlags) entry_value(e).store(nullptr, std::memory_order_relaxed);
        notify(x, e->flags, hsyms().entry_free, key);
    }
    // By the entry itself rather than its index: an observer of the
    // notification may have changed the slot meanwhile (a lone entry may be
    // in a list now, or gone).
    std::atomic_ref<t_linklist *> slot = slot_at(slots_of(x), hashtab_slot(x, key));
    t_linklist *l = slot.load(std::memory_order_acquire);
    if (l == lone_slot(e)) {
        slot.store(nullptr, std::memory_order_release);
        freeobject(&e->ob);
    } else if (l && !is_lone(l)) {
        linklist_deleteobject(l, e);
    }
    return 0;
}

struct findfirst_ctx {
    t_hashtab_fn test;
    void *arg;
};

t_atom_long test_value_fn(void *entry, void *ctx) {
    auto *c = static_cast<findfirst_ctx *>(ctx);
    return c->test(static_cast<t_hashtab_entry *>(entry)->value, c->arg);
}

void hashtab_destroy(t_hashtab *x) {
    if (!x) return;
    if (t_linklist **slots = slots_of(x)) {
        free_slot_lists(x);
        if (!shares_empty_slots(slots)) sysmem_freeptr(slots);
        x->slots = nullptr;
    }
    notify(x, 0, hsyms().table_free, nullptr);
}

long hashtab_class_hashtab(t_hashtab *) { return 1; }

void *hashtab_entry_forward(t_hashtab_entry *e, symbol *msg, void *a1, void *a2, void *a3, void *a4, void *a5,
                            void *a6, void *a7) {
    if (!e) return nullptr;
    t_atom_long f = e->flags | (e->table ? e->table->flags : 0);
    object *value = entry_value(e).load(std::memory_order_relaxed);
    if ((f & (OWNFLAG_DATA | OWNFLAG_MEMORY)) || !carries_magic(value)) return nullptr;
    return object_method_imp(value, msg, a1, a2, a3, a4, a5, a6, a7, nullptr);
}

t_atom_long hashtab_entry_objfun(t_hashtab_entry *e, t_hashtab_fn fn, void *arg) {
    if (!e || !fn) return 0;
    object *value = entry_value(e).load(std::memory_order_relaxed);
    return carries_magic(value) ? fn(value, arg) : 0;
}

}  // namespace

namespace qor::kernel {

t_hashtab_entry *hashtab_findentry(t_hashtab *x, symbol *key) { return usable(x) ? find(x, key) : nullptr; }

void hashtab_eachentry_held(t_hashtab *x, void (*visit)(t_hashtab_entry *entry, void *arg), void *arg) {
    if (!usable(x) || !visit) return;
    struct target {
        void (*visit)(t_hashtab_entry *, void *);
        void *arg;
    } to{visit, arg};
    each_slot(x, [&](t_atom_long, t_linklist *l) {
        if (is_lone(l)) {
            visit(lone_entry(l), arg);
            return;
        }
        linklist_eachitem_held(
            l,
            [](void *entry, void *t) {
                auto *to = static_cast<target *>(t);
                to->visit(static_cast<t_hashtab_entry *>(entry), to->arg);
            },
            &to);
    });
}

std::vector<symbol *> hashtab_keys_held(t_hashtab *x) {
    std::vector<symbol *> keys;
    hashtab_eachentry_held(
        x, [](t_hashtab_entry *e, void *out) { static_cast<std::vector<symbol *> *>(out)->push_back(e->key); },
        &keys);
    return keys;
}

void hashtab_eachvalue_held(t_hashtab *x, void (*visit)(object *value, void *arg), void *arg) {
    if (!visit) return;
    struct target {
        void (*visit)(object *, void *);
        void *arg;
    } to{visit, arg};
    hashtab_eachentry_held(
        x,
        [](t_hashtab_entry *e, void *t) {
            auto *to = static_cast<target *>(t);
            to->visit(e->value, to->arg);
        },
        &to);
}

}  // namespace qor::kernel

namespace {

// A new table with room bytes after it in its block (cleared). With
// share_empty, a table of few slots starts with the shared empty slot array
// and makes its own on the first store.
t_hashtab *make_table(long slotcount, long room, bool share_empty) {
    if (!g_hashtab_class) hashtab_initclass();
    auto *x = static_cast<t_hashtab *>(qor::kernel::object_alloc_extra(g_hashtab_class, room));
    if (!x) return nullptr;
    x->slotcount = normal_slotcount(slotcount);
    x->readonly = 0;
    x->flags = 0;
    x->reserved = nullptr;
    if (room > 0) std::memset(x + 1, 0, static_cast<std::size_t>(room));  // the class does not clear its instances
    if (share_empty && x->slotcount <= kSharedEmptySlots) {
        x->slots = g_shared_empty;
        return x;
    }
    x->slots = new_slots(x->slotcount);
    if (!x->slots) {
        freeobject(&x->ob);
        return nullptr;
    }
    return x;
}

}  // namespace

extern "C" {

// --- Creating and destroying -------------------------------------------------------------

t_hashtab *hashtab_new(long slotcount) { return make_table(slotcount, 0, false); }

}  // extern "C"

t_hashtab *qor::kernel::hashtab_new_with_room(long slotcount, long room) { return make_table(slotcount, room, true); }

extern "C" {

long hashtab_chuck(t_hashtab *x) {
    if (!usable(x)) return -1;
    hashtab_funall(x, entry_null_fn, nullptr);
    notify(x, 0, hsyms().table_free, nullptr);
    freeobject(&x->ob);
    return 0;
}

long hashtab_clear(t_hashtab *x) {
    if (!usable(x)) return -1;
    free_slot_lists(x);
    notify(x, 0, hsyms().table_free, nullptr);
    return 0;
}

t_hashtab *hashtab_clone(t_hashtab *x) {
    if (!x) return nullptr;
    t_hashtab *c = hashtab_new(x->slotcount);
    if (!c) return nullptr;
    c->readonly = x->readonly;
    c->flags = x->flags;
    // reserved holds the record of an object's extension table: it belongs to
    // that object alone, so the copy starts without one.
    if (!slots_of(x)) return c;
    each_slot(x, [&](t_atom_long, t_linklist *l) {
        each_entry(l, [&](t_hashtab_entry *e) {
            object *value = e->value;
            t_atom_long f = x->flags | e->flags;
            if (value && !(f & kKeepFlags)) {
                if (f & OWNFLAG_MEMORY) {
                    unsigned long size = sysmem_ptrsize(value);
                    char *copy = size ? sysmem_newptr(static_cast<long>(size)) : nullptr;
                    if (copy) std::memcpy(copy, value, size);
                    value = reinterpret_cast<object *>(copy);
                } else if (carries_magic(value)) {
                    value = static_cast<object *>(object_method_imp(value, hsyms().object_clone, nullptr, nullptr,
                                                                    nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                    nullptr));
                }
            }
            // Appended, so that a key stored twice keeps both of its entries.
            hashtab_storeflags(c, e->key, value, static_cast<long>(e->flags) | STOREFLAG_APPEND);
        });
    });
    return c;
}

long hashtab_setslotcount(t_hashtab *x, long slotcount) {
    if (!usable(x)) return -1;
    long count = normal_slotcount(slotcount);
    t_linklist **fresh = new_slots(count);
    if (!fresh) return -1;
    t_linklist **old = slots_of(x);
    t_atom_long oldcount = x->slotcount;
    x->slots = fresh;
    x->slotcount = count;
    // The entry objects move as they are: keys, values and flags stay.
    each_slot(old, oldcount, [&](t_atom_long, t_linklist *l) {
        each_entry(l, [&](t_hashtab_entry *e) {
            if (!insert_entry(x, e)) freeobject(&e->ob);  // cannot keep it: release as a delete would
        });
        if (!is_lone(l)) linklist_chuck(l);
    });
    if (!shares_empty_slots(old)) sysmem_freeptr(old);
    return 0;
}

void hashtab_readonly(t_hashtab *x, long readonly) {
    if (!x) return;
    // A read-only table's slot lists are all read-only already: each is made
    // so, or was made so with the table.
    if (readonly && x->readonly == readonly) return;
    x->readonly = readonly;
    t_linklist **slots = slots_of(x);
    if (!slots) return;
    each_slot(x, [&](t_atom_long i, t_linklist *l) {
        if (!is_lone(l))
            linklist_readonly(l, readonly);
        else if (!readonly)
            lone_to_list(x, slots, i);
    });
}

void hashtab_flags(t_hashtab *x, long flags) {
    if (x) x->flags = flags;
}

t_atom_long hashtab_getflags(t_hashtab *x) { return x ? x->flags : 0; }

// --- Storing -----------------------------------------------------------------------------

long hashtab_storeflags(t_hashtab *x, symbol *key, object *value, long flags) {
    if (!usable(x)) return -1;
    t_atom_long kept = flags & ~static_cast<t_atom_long>(STOREFLAG_APPEND | STOREFLAG_UNIQUE);
    t_hashtab_entry *e = nullptr;
    if (!(flags & STOREFLAG_APPEND)) e = find(x, key);
    if (e) {
        if (flags & STOREFLAG_UNIQUE) {
            cpost("hashtab_storeflags: collison (%s)\n", key ? key->name : "");
            return -1;
        }
        // Storing the value that is already there must not free it.
        if (e->value != value) release_replaced(x->flags, e->flags, e->value);
        e->value = value;
        e->flags = kept;
    } else {
        e = make_entry(key, value, kept, x);
        if (!e) return -1;
        if (!insert_entry(x, e)) {
            e->value = nullptr;
            freeobject(&e->ob);
            return -1;
        }
    }
    notify(x, kept, hsyms().entry_new, key);
    return 0;
}

long hashtab_store(t_hashtab *x, symbol *key, object *value) { return hashtab_storeflags(x, key, value, 0); }

long hashtab_storelong(t_hashtab *x, symbol *key, t_atom_long value) {
    return hashtab_storeflags(x, key, reinterpret_cast<object *>(value), OWNFLAG_DATA);
}

long hashtab_storesym(t_hashtab *x, symbol *key, symbol *value) {
    return hashtab_storeflags(x, key, reinterpret_cast<object *>(value), OWNFLAG_DATA);
}

long hashtab_store_safe(t_hashtab *x, symbol *key, object *value) {
    if (!usable(x)) return -1;
    t_hashtab_entry *e = find(x, key);
    if (e) {
        e->value = value;
    } else {
        e = make_entry(key, value, 0, x);
        if (!e) return -1;
        if (!insert_entry(x, e)) {
            e->value = nullptr;
            freeobject(&e->ob);
            return -1;
        }
    }
    notify(x, e->flags, hsyms().entry_new, key);
    return 0;
}

t_atom_long hashtab_copyentry(t_hashtab_entry *e, t_hashtab *x) {
    if (!e) return -1;
    return hashtab_storeflags(x, e->key, e->value, static_cast<long>(e->flags));
}

// --- Looking up ----------------------------------------------------------------------------

long hashtab_lookup(t_hashtab *x, symbol *key, object **value) {
    if (!value) return -1;
    *value = nullptr;
    if (!usable(x)) return -1;
    t_hashtab_entry *e = find(x, key);
    if (!e) return -1;
    *value = e->value;
    return 0;
}

long hashtab_lookupflags(t_hashtab *x, symbol *key, object **value, long *flags) {
    if (!value || !flags) return -1;
    *value = nullptr;
    *flags = 0;
    if (!usable(x)) return -1;
    t_hashtab_entry *e = find(x, key);
    if (!e) return -1;
    *value = e->value;
    *flags = static_cast<long>(e->flags);
    return 0;
}

long hashtab_lookupentry(t_hashtab *x, symbol *key, t_hashtab_entry **entry) {
    if (!entry) return -1;
    *entry = usable(x) ? find(x, key) : nullptr;
    return *entry ? 0 : -1;
}

long hashtab_lookuplong(t_hashtab *x, symbol *key, t_atom_long *value) {
    if (!value) return -1;
    t_hashtab_entry *e = usable(x) ? find(x, key) : nullptr;
    *value = e ? reinterpret_cast<t_atom_long>(e->value) : 0;
    return e ? 0 : -1;
}

long hashtab_lookupsym(t_hashtab *x, symbol *key, symbol **value) {
    if (!value) return -1;
    t_hashtab_entry *e = usable(x) ? find(x, key) : nullptr;
    *value = e ? reinterpret_cast<symbol *>(e->value) : nullptr;
    return e ? 0 : -1;
}

long hashtab_hasentry(t_hashtab *x, symbol *key) { return usable(x) && find(x, key) ? 1 : 0; }

t_atom_long hashtab_getkeyflags(t_hashtab *x, symbol *key) {
    t_hashtab_entry *e = usable(x) ? find(x, key) : nullptr;
    return e ? e->flags : 0;
}

long hashtab_keyflags(t_hashtab *x, symbol *key, long flags) {
    t_hashtab_entry *e = usable(x) ? find(x, key) : nullptr;
    if (!e) return -1;
    // The slot list still owns the entry object itself: only its value is kept.
    e->flags = flags;
    return 0;
}

t_atom_long hashtab_getsize(t_hashtab *x) {
    if (!usable(x)) return 0;
    t_atom_long n = 0;
    each_slot(x, [&](t_atom_long, t_linklist *l) { n += is_lone(l) ? 1 : linklist_getsize(l); });
    return n;
}

long hashtab_getkeys(t_hashtab *x, long *count, symbol ***keys) {
    if (!count || !keys) return 0;
    // One walk of the slots: the keys are gathered (most tables have few),
    // then handed over in a block of exactly their number or the caller's.
    constexpr long kFew = 32;
    symbol *few[kFew];
    std::vector<symbol *> many;
    long total = 0;
    if (usable(x)) {
        each_slot(x, [&](t_atom_long, t_linklist *l) {
            each_entry(l, [&](t_hashtab_entry *e) {
                if (total < kFew) {
                    few[total] = e->key;
                } else {
                    if (many.empty()) many.assign(few, few + kFew);
                    many.push_back(e->key);
                }
                ++total;
            });
        });
    }
    if (total <= 0) {
        *count = 0;
        *keys = nullptr;
        return 0;
    }
    long capacity;
    if (*count == 0 || !*keys) {
        *keys = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>(total * sizeof(symbol *))));
        if (!*keys) {
            *count = 0;
            return 0;
        }
        capacity = total;
    } else {
        capacity = *count;
    }
    const long written = capacity < total ? capacity : total;
    std::memcpy(*keys, many.empty() ? few : many.data(), static_cast<size_t>(written) * sizeof(symbol *));
    *count = written;
    return 0;
}

long hashtab_findfirst(t_hashtab *x, void **value, t_hashtab_fn test, void *arg) {
    if (!usable(x) || !value || !test) return -1;
    *value = nullptr;
    findfirst_ctx ctx{test, arg};
    for (t_atom_long i = 0; i < x->slotcount; ++i) {
        t_linklist *l = slot_at(slots_of(x), i).load(std::memory_order_acquire);
        if (!l) continue;
        if (is_lone(l)) {
            if (!test(lone_entry(l)->value, arg)) continue;
            *value = lone_entry(l)->value;
            return 0;
        }
        void *e = nullptr;
        if (linklist_findfirst(l, &e, test_value_fn, &ctx) >= 0 && e) {
            *value = static_cast<t_hashtab_entry *>(e)->value;
            return 0;
        }
    }
    return -1;
}

// --- Walking ------------------------------------------------------------------------------

long hashtab_funall(t_hashtab *x, t_hashtab_fn fn, void *arg) {
    if (!usable(x) || !fn) return 0;
    each_slot(x, [&](t_atom_long, t_linklist *l) {
        if (is_lone(l))
            fn(lone_entry(l), arg);
        else
            linklist_funall(l, fn, arg);
    });
    return 0;
}

static long funall_sorted(t_hashtab *x, t_hashtab_fn fn, void *arg, t_hashtab_cmpfn cmp, bool stop) {
    if (!usable(x) || !fn) return 0;
    t_linklist *l = hashtab_entriestolinklist(x, nullptr);
    if (!l) return 0;
    if (cmp) linklist_sort(l, cmp);
    linklist_funall_imp(l, fn, arg, stop ? 1 : 0);
    linklist_chuck(l);
    return 0;
}

long hashtab_funall_sorted(t_hashtab *x, t_hashtab_fn fn, void *arg, t_hashtab_cmpfn cmp) {
    return funall_sorted(x, fn, arg, cmp, false);
}

long hashtab_funall_sorted_break(t_hashtab *x, t_hashtab_fn fn, void *arg, t_hashtab_cmpfn cmp) {
    return funall_sorted(x, fn, arg, cmp, true);
}

long hashtab_methodall_imp(t_hashtab *x, symbol *msg, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6,
                           void *a7) {
    if (!usable(x)) return 0;
    symbol *forward = hsyms().forward;
    each_slot(x, [&](t_atom_long, t_linklist *l) {
        if (is_lone(l))
            object_method_imp(lone_entry(l), forward, msg, a1, a2, a3, a4, a5, a6, a7);
        else
            linklist_methodall_imp(l, forward, msg, a1, a2, a3, a4, a5, a6, a7);
    });
    return 0;
}

// The C form, for callers in C; C++ callers use the padding form of the
// header.
QOR_API long hashtab_methodall(t_hashtab *x, symbol *msg, ...);
long hashtab_methodall(t_hashtab *x, symbol *msg, ...) {
    va_list ap;
    va_start(ap, msg);
    void *a[7];
    for (void *&p : a) p = va_arg(ap, void *);
    va_end(ap);
    return hashtab_methodall_imp(x, msg, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
}

long hashtab_objfunall(t_hashtab *x, t_hashtab_fn fn, void *arg) {
    if (!usable(x) || !fn) return 0;
    symbol *objfun = hsyms().objfun;
    each_slot(x, [&](t_atom_long, t_linklist *l) {
        if (is_lone(l))
            object_method_imp(lone_entry(l), objfun, reinterpret_cast<void *>(fn), arg, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr);
        else
            linklist_methodall_imp(l, objfun, reinterpret_cast<void *>(fn), arg, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
    });
    return 0;
}

t_atom_long hashtab_entry_null(t_hashtab_entry *e) {
    if (e) e->value = nullptr;
    return 0;
}

// --- Removing --------------------------------------------------------------------------------

long hashtab_delete(t_hashtab *x, symbol *key) { return remove_key(x, key, false); }
long hashtab_chuckkey(t_hashtab *x, symbol *key) { return remove_key(x, key, true); }

// --- Converting and reporting ----------------------------------------------------------------

t_linklist *hashtab_tolinklist(t_hashtab *x, t_linklist *list) {
    if (hashtab_getsize(x) == 0) return list;
    if (!list && !(list = linklist_new())) return nullptr;
    hashtab_funall(x, value_append_fn, list);
    return list;
}

t_linklist *hashtab_entriestolinklist(t_hashtab *x, t_linklist *list) {
    if (hashtab_getsize(x) == 0) return list;
    if (!list && !(list = linklist_new())) return nullptr;
    hashtab_funall(x, entry_append_fn, list);
    return list;
}

void hashtab_print(t_hashtab *x) {
    if (!usable(x)) return;
    long total = 0, used = 0, most = 0;
    each_slot(x, [&](t_atom_long i, t_linklist *l) {
        long n = is_lone(l) ? 1 : static_cast<long>(linklist_getsize(l));
        if (n == 0) return;
        object_post(nullptr, "slot[%d] contains %d entries", static_cast<int>(i), static_cast<int>(n));
        total += n;
        ++used;
        if (n > most) most = n;
    });
    object_post(nullptr, "total size is %d entries", static_cast<int>(total));
    object_post(nullptr, "using %d out of %d slots", static_cast<int>(used), static_cast<int>(x->slotcount));
    object_post(nullptr, "average entries per non-empty slot is %f",
                used ? static_cast<double>(total) / static_cast<double>(used) : 0.0);
    object_post(nullptr, "maximum entries in a slot is %d", static_cast<int>(most));
}

// --- Entries -----------------------------------------------------------------------------------

t_hashtab_entry *hashtab_entry_new(symbol *key, object *value) { return make_entry(key, value, 0, nullptr); }

void hashtab_entry_free(t_hashtab_entry *e) {
    if (!e) return;
    t_atom_long f = e->flags | (e->table ? e->table->flags : 0);
    object *value = e->value;
    if (value) {
        if (f & OWNFLAG_MEMORY)
            sysmem_freeptr(value);
        else if (!(f & kKeepFlags) && carries_magic(value))
            freeobject(value);
    }
    e->value = nullptr;
    e->flags = 0;
    e->table = nullptr;
}

// --- The classes --------------------------------------------------------------------------------

void hashtab_initclass(void) {
    if (g_hashtab_class) return;
    hsyms();
    // Both classes exist before any method is added: filing a method makes
    // hash tables, whose entries are objects of the second class.
    qorclass *c = class_new("hashtab", as_method(hashtab_new), as_method(hashtab_destroy),
                            sizeof(_hashtab), nullptr, ARG_DIRECT, 0);
    qorclass *ec = class_new("hashtab_entry", as_method(hashtab_entry_new),
                             as_method(hashtab_entry_free), sizeof(t_hashtab_entry), nullptr, ARG_DIRECT,
                             0);
    if (!c || !ec) return;
    c->flags |= CLASS_FLAG_DO_NOT_ZERO;
    ec->flags |= CLASS_FLAG_DO_NOT_ZERO;
    g_hashtab_class = c;
    g_entry_class = ec;
    struct entry {
        const char *name;
        method fn;
    };
    const entry methods[] = {
        {"class_hashtab", as_method(hashtab_class_hashtab)},
        {"store", as_method(hashtab_store)},
        {"lookup", as_method(hashtab_lookup)},
        {"delete", as_method(hashtab_delete)},
        {"clear", as_method(hashtab_clear)},
        {"chuckkey", as_method(hashtab_chuckkey)},
        {"chuck", as_method(hashtab_chuck)},
        {"getsize", as_method(hashtab_getsize)},
        {"print", as_method(hashtab_print)},
        {"findfirst", as_method(hashtab_findfirst)},
        {"methodall", as_method(hashtab_methodall_imp)},
        {"funall", as_method(hashtab_funall)},
        {"funall_sorted", as_method(hashtab_funall_sorted)},
        {"objfunall", as_method(hashtab_objfunall)},
        {"getkeys", as_method(hashtab_getkeys)},
        {"readonly", as_method(hashtab_readonly)},
        {"flags", as_method(hashtab_flags)},
        {"getflags", as_method(hashtab_getflags)},
        {"storeflags", as_method(hashtab_storeflags)},
        {"lookupflags", as_method(hashtab_lookupflags)},
        {"lookupentry", as_method(hashtab_lookupentry)},
        {"keyflags", as_method(hashtab_keyflags)},
        {"getkeyflags", as_method(hashtab_getkeyflags)},
        {"tolinklist", as_method(hashtab_tolinklist)},
        {"object_clone", as_method(hashtab_clone)},
    };
    for (const entry &m : methods) class_addmethod(c, m.fn, m.name, ARG_DIRECT, 0);
    class_addmethod(ec, as_method(hashtab_entry_forward), "forward", ARG_DIRECT, 0);
    class_addmethod(ec, as_method(hashtab_entry_objfun), "objfun", ARG_DIRECT, 0);
}

}  // extern "C"

namespace qor::kernel {

qorclass *hashtab_class() { return g_hashtab_class; }
qorclass *hashtab_entry_class() { return g_entry_class; }

}  // namespace qor::kernel
