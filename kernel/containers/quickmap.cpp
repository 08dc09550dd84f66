// The two-way map "quickmap": two hash tables of 59 slots, the
// first mapping a first key (a symbol) to a second key, the second mapping
// back. Second keys are pointer-sized values, in practice integers, hashed
// like any key. Neither table owns what it holds.
//
// The time transport maps note-value names such as "4n" to tick counts with
// it; the nearest-match lookup finds the smallest tick count not below a
// given one. That lookup sorts every second key on each call that misses, so
// it suits small maps.
#include <cstdint>

#include "kernel/containers/containers.h"
#include "kernel/model/object_model.h"
#include "qor/qor_class.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"

using namespace qor::kernel;

namespace {

constexpr long kSlots = 59;

qorclass *quickmap_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("quickmap", as_method(quickmap_new), as_method(quickmap_free), sizeof(_quickmap),
                                nullptr, 0);
        if (!k) return k;
        struct entry {
            const char *name;
            method fn;
        };
        const entry methods[] = {
            {"add", as_method(quickmap_add)},
            {"drop", as_method(quickmap_drop)},
            {"lookup_key1", as_method(quickmap_lookup_key1)},
            {"lookup_key2", as_method(quickmap_lookup_key2)},
            {"lookup_key2_approximate", as_method(quickmap_lookup_key2_approximate)},
        };
        for (const entry &e : methods) class_addmethod(k, e.fn, e.name, ARG_DIRECT, 0);
        class_register(syms().nobox, k);
        return k;
    }();
    return c;
}

t_hashtab *new_table() {
    t_hashtab *t = hashtab_new(kSlots);
    static symbol *const flags = gensym("flags");
    if (t) object_method(t, flags, reinterpret_cast<void *>(static_cast<intptr_t>(OWNFLAG_DATA)), nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr);
    return t;
}

bool usable(const t_quickmap *x) { return is_object(x) && x->forward && x->backward; }

symbol *as_key(void *k) { return static_cast<symbol *>(k); }
object *as_value(void *v) { return static_cast<object *>(v); }
t_atom_long as_number(void *k) { return static_cast<t_atom_long>(reinterpret_cast<intptr_t>(k)); }
void *as_pointer(t_atom_long n) { return reinterpret_cast<void *>(static_cast<intptr_t>(n)); }

long lookup(t_hashtab *table, void *key, void **out) {
    if (!out) return -1;
    *out = nullptr;
    object *found = nullptr;
    if (!table || hashtab_lookup(table, as_key(key), &found) != 0) return -1;
    *out = found;
    return 0;
}

// The ascending order of the second keys, taken as signed 64-bit integers.
t_atom_long key_not_after(void *a, void *b) {
    return as_number(static_cast<t_hashtab_entry *>(a)->key) <= as_number(static_cast<t_hashtab_entry *>(b)->key);
}

}  // namespace

extern "C" {

void quickmap_initclass(void) { (void)quickmap_class(); }

t_quickmap *quickmap_new(void) {
    qorclass *c = quickmap_class();
    auto *x = c ? static_cast<t_quickmap *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    x->forward = new_table();
    x->backward = new_table();
    if (!x->forward || !x->backward) {
        freeobject(&x->ob);
        return nullptr;
    }
    return x;
}

void quickmap_free(t_quickmap *x) {
    if (!x) return;
    if (x->forward) freeobject(reinterpret_cast<object *>(x->forward));
    if (x->backward) freeobject(reinterpret_cast<object *>(x->backward));
    x->forward = x->backward = nullptr;
}

long quickmap_add(t_quickmap *x, void *key1, void *key2) {
    if (!usable(x)) return -2;
    hashtab_storeflags(x->forward, as_key(key1), as_value(key2), 0);
    return hashtab_storeflags(x->backward, as_key(key2), as_value(key1), 0);
}

long quickmap_drop(t_quickmap *x, void *key1, void *key2) {
    if (!usable(x)) return -2;
    hashtab_chuckkey(x->forward, as_key(key1));
    return hashtab_chuckkey(x->backward, as_key(key2));
}

long quickmap_lookup_key1(t_quickmap *x, void *key1, void **key2) {
    return lookup(usable(x) ? x->forward : nullptr, key1, key2);
}

long quickmap_lookup_key2(t_quickmap *x, void *key2, void **key1) {
    return lookup(usable(x) ? x->backward : nullptr, key2, key1);
}

void quickmap_readonly(t_quickmap *x, long readonly) {
    if (!usable(x)) return;
    hashtab_readonly(x->forward, readonly);
    hashtab_readonly(x->backward, readonly);
}

// The first key k of the ascending walk with previous <= target <= k. For a
// target of -1 or more that is the smallest key not below it; a target below
// -1 matches only a key that follows a smaller key. The walk stops there: a
// target equal to a key would otherwise match the next key too.
t_atom_long quickmap_find_p2(void *entry, void *state) {
    auto *s = static_cast<quickmap_find_state *>(state);
    const t_atom_long k = as_number(static_cast<t_hashtab_entry *>(entry)->key);
    if (s->target >= s->previous && s->target <= k) {
        s->found = k;
        return 1;
    }
    s->previous = k;
    return 0;
}

long quickmap_lookup_key2_approximate(t_quickmap *x, void *key2, void **key1, void **foundkey2) {
    void *ignored = nullptr;
    if (!foundkey2) foundkey2 = &ignored;
    *foundkey2 = key2;
    if (key1) *key1 = nullptr;
    if (!usable(x)) return -1;
    if (key1 && lookup(x->backward, key2, key1) == 0) return 0;
    quickmap_find_state state{as_number(key2), -1, -1};
    if (t_linklist *keys = hashtab_entriestolinklist(x->backward, nullptr)) {
        linklist_sort(keys, key_not_after);
        linklist_funall_break(keys, quickmap_find_p2, &state);
        linklist_chuck(keys);
    }
    if (state.found == -1) return -1;
    *foundkey2 = as_pointer(state.found);
    if (!key1) return -1;
    return lookup(x->backward, *foundkey2, key1);
}

}  // extern "C"
