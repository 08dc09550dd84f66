// Dictionaries: a hash table from key to entry for lookup and a chain of the
// same entries, linked through the entries themselves, for their first-store
// order. Values are owned by each entry's flags.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <utility>

#include "kernel/containers/containers.h"
#include "kernel/foundation/atoms.h"
#include "formats/dictionary.h"
#include "kernel/model/object_model.h"
#include "formats/dict_compare.h"
#include "qor/qor.h"

using qor::kernel::as_method;
using t_atom_ulong = std::uint64_t;

struct _dictionary_entry {
    object ob;
    symbol *key;
    atom value;
    t_atom_ulong flags;
    t_dictionary_entry *next;  // the dictionary's order; both null outside a dictionary
    t_dictionary_entry *prev;
};

struct _dictionary {
    object ob;
    t_hashtab *table;    // key -> entry, the entries not owned; made once the dictionary is no longer small
    t_dictionary_entry *head;  // every entry in first-store order, owned
    t_dictionary_entry *tail;
    t_atom_long count;   // entries in the chain, those removed during walks not counted
    t_systhread_mutex lock;  // made with the dictionary when it locks, otherwise on first use
    char locking;
    char silent;         // the table, once made, sends no notifications
    char pending;        // entries removed during walks wait in the chain for the walks' end
    int32_t walks;       // dictionary_funall walks in progress
    long slots;          // the slot count the table is made with
    uint64_t keybits;    // a bit for every key stored since the dictionary was last emptied
};

namespace {

qorclass *g_class = nullptr;
qorclass *g_entry_class = nullptr;
bool g_registered = false;
std::atomic<t_atom_long> g_alive{0};
std::atomic<t_atom_long> g_cumulative{0};

constexpr long default_slots = 59;
constexpr t_atom_ulong unowned_bits = DICTIONARY_FLAG_REFERENCE | DICTIONARY_FLAG_DATA;
// Marks an entry taken out of its dictionary while a walk may still step on
// it; its value is already gone.
constexpr t_atom_ulong removed_bit = t_atom_ulong{1} << 63;

struct class_names {
    symbol *atomarray, *dictionary, *string, *getptr, *object_clone, *nobox, *prototype;
};
const class_names &names() {
    static const class_names n{gensym("atomarray"),    gensym("dictionary"), gensym("string"), gensym("getptr"),
                               gensym("object_clone"), gensym("nobox"),      gensym("prototype")};
    return n;
}

bool is_obj(const atom &a) { return a.type == ATOM_OBJ && a.value.w_obj; }
bool obj_of_class(const atom &a, symbol *cls) { return is_obj(a) && object_classname(a.value.w_obj) == cls; }
bool owns(t_atom_ulong flags) { return !(flags & unowned_bits); }

// Frees an entry's value as its flags say.
void release_value(const atom &a, t_atom_ulong flags) {
    if (a.type != ATOM_OBJ || !owns(flags) || !a.value.w_obj) return;
    if (flags & DICTIONARY_FLAG_MEMORY)
        sysmem_freeptr(a.value.w_obj);
    else
        object_free(a.value.w_obj);
}

class guard {
public:
    explicit guard(t_dictionary *d) : d_(d && d->locking ? d : nullptr) {
        if (d_) systhread_mutex_lock(d_->lock);
    }
    ~guard() {
        if (d_) systhread_mutex_unlock(d_->lock);
    }
    guard(const guard &) = delete;
    guard &operator=(const guard &) = delete;

private:
    t_dictionary *d_;
};

// A small dictionary has no table: its few keys are found by walking the
// entries, which costs less than hashing them, and saves the table, its slot
// lists and one table entry for each key. The table is made when the entries
// outgrow small_entries, or when something needs the table order. A box's
// description with its class defaults has some twenty entries: making a box
// from it builds no table.
constexpr t_atom_long small_entries = 32;

bool removed(const t_dictionary_entry *e) { return e->flags & removed_bit; }

// The key's bit among a dictionary's key bits. A key whose bit is clear was
// never stored there: most lookups of a missing key end without walking the
// entries (a box dictionary is asked for some twenty attributes it lacks).
uint64_t key_bit(const symbol *key) {
    return uint64_t{1} << ((reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> 58);
}

// The chain of entries.
void chain_append(t_dictionary *d, t_dictionary_entry *e) {
    d->keybits |= key_bit(e->key);
    e->next = nullptr;
    e->prev = d->tail;
    if (d->tail)
        d->tail->next = e;
    else
        d->head = e;
    d->tail = e;
    ++d->count;
}

void chain_unlink(t_dictionary *d, t_dictionary_entry *e) {
    (e->prev ? e->prev->next : d->head) = e->next;
    (e->next ? e->next->prev : d->tail) = e->prev;
    e->next = e->prev = nullptr;
}

// Frees an entry taken out of its dictionary. An entry is the dictionary's
// own and nothing attaches to it: unless something gave it an extension after
// all, its value is released and its block freed without the teardown that
// any object may need.
void destroy_entry(t_dictionary_entry *e) {
    if (e->ob.inlet || e->ob.outlet) {
        object_free(e);
        return;
    }
    release_value(e->value, e->flags);
    e->ob.magic = 0;
    sysmem_freeptr(e);
}

// Frees the entries removed while walks were in progress, once none is.
void sweep(t_dictionary *d) {
    for (t_dictionary_entry *e = d->head, *next = nullptr; e; e = next) {
        next = e->next;
        if (!removed(e)) continue;
        chain_unlink(d, e);
        destroy_entry(e);
    }
    d->pending = 0;
}

// Takes an entry (already out of the table) out of the dictionary and frees
// it, with its value when keep_value is false. An entry that a walk may still
// step on loses its value at once and waits in the chain for the walk's end.
void remove_entry(t_dictionary *d, t_dictionary_entry *e, bool keep_value) {
    --d->count;
    if (keep_value) atom_setlong(&e->value, 0);
    if (d->walks > 0) {
        release_value(e->value, e->flags);
        atom_setlong(&e->value, 0);
        e->flags = removed_bit;
        d->pending = 1;
        return;
    }
    chain_unlink(d, e);
    destroy_entry(e);
}

// Calls fn for every entry in order. The entries the calls remove stay in the
// chain (skipped) until the outermost walk ends, so no step lands on a freed
// entry.
template <typename F>
void walk_entries(t_dictionary *d, F &&fn) {
    ++d->walks;
    for (t_dictionary_entry *e = d->head; e; e = e->next)
        if (!removed(e)) fn(e);
    if (--d->walks == 0 && d->pending) sweep(d);
}

t_dictionary_entry *find(t_dictionary *d, symbol *key) {
    if (!(d->keybits & key_bit(key))) return nullptr;
    if (!d->table) {
        for (t_dictionary_entry *e = d->head; e; e = e->next)
            if (e->key == key && !removed(e)) return e;
        return nullptr;
    }
    t_hashtab_entry *he = nullptr;
    if (hashtab_lookupentry(d->table, key, &he) || !he) return nullptr;
    return reinterpret_cast<t_dictionary_entry *>(he->value);
}

t_hashtab *new_table(long slots, bool locking) {
    t_hashtab *t = hashtab_new(slots);
    if (t && !locking) hashtab_readonly(t, 1);
    return t;
}

long grown_slotcount(long old);

void silence_table(t_hashtab *t, bool silent) {
    t_atom_long f = t->flags;
    hashtab_flags(t, static_cast<long>(silent ? (f | OWNFLAG_SILENT) : (f & ~static_cast<t_atom_long>(OWNFLAG_SILENT))));
}

// Grows the table when its slots hold more than 16 entries each on average.
void grow_if_crowded(t_dictionary *d) {
    long slots = static_cast<long>(d->table->slotcount);
    if (d->count > 16 * static_cast<t_atom_long>(slots))
        hashtab_setslotcount(d->table, grown_slotcount(slots));
}

// The dictionary's table, made from the entries (in their order) when it has
// none yet; null when it cannot be made.
t_hashtab *table_of(t_dictionary *d) {
    if (d->table) return d->table;
    t_hashtab *t = new_table(d->slots, d->locking);
    if (!t) return nullptr;
    if (d->silent) silence_table(t, true);
    for (t_dictionary_entry *e = d->head; e; e = e->next) {
        if (!removed(e) && hashtab_storeflags(t, e->key, &e->ob, STOREFLAG_APPEND)) {
            hashtab_chuck(t);
            return nullptr;
        }
    }
    d->table = t;
    grow_if_crowded(d);
    return t;
}

long grown_slotcount(long old) {
    if (old < 14) return 53;
    static const long primes[] = {97,       193,      389,       769,       1543,      3079,      6151,
                                  12289,    24593,    49157,     98317,     196613,    393241,    786433,
                                  1572869,  3145739,  6291469,   12582917,  25165843,  50331653,  100663319,
                                  201326611, 402653189, 805306457, 1610612741};
    long bound = 4 * old - 1;
    for (long p : primes)
        if (p > bound) return p;
    return bound;
}

// A string object's text interned as a symbol.
symbol *string_symbol(object *s) {
    auto *str = reinterpret_cast<t_string *>(s);
    systhread_rwlock l = string_rdlock(str);
    symbol *sym = gensym(string_getptr(str));
    if (l) string_rdunlock(str);
    return sym;
}

// Turns a string object atom into its symbol in place. The string is freed only
// when its holder owns it; a borrowed string is left to its owner.
void convert_atom(atom &a, bool owned) {
    if (!obj_of_class(a, names().string)) return;
    object *s = a.value.w_obj;
    atom_setsym(&a, string_symbol(s));
    if (owned) object_free(s);
}

void convert_entry(t_dictionary_entry *e) {
    if (e->flags & DICTIONARY_FLAG_MEMORY) return;  // a raw block, not an object
    convert_atom(e->value, owns(e->flags));
}

// The atoms of an entry: an atom array's own, or the entry's single atom.
void entry_atoms(t_dictionary_entry *e, long convert, long *ac, atom **av) {
    if (!(e->flags & DICTIONARY_FLAG_MEMORY) && obj_of_class(e->value, names().atomarray)) {
        auto *arr = reinterpret_cast<t_atomarray *>(e->value.value.w_obj);
        long locked = atomarray_rdlock(arr);
        *ac = static_cast<long>(arr->count);
        *av = arr->atoms;
        if (convert) {
            bool owned = arr->flags & ATOMARRAY_FLAG_FREECHILDREN;
            for (long i = 0; i < *ac; ++i) convert_atom((*av)[i], owned);
        }
        if (locked) atomarray_rdunlock(arr);
        return;
    }
    if (convert) convert_entry(e);
    *ac = 1;
    *av = &e->value;
}

long get_atom(t_dictionary *d, symbol *key, long convert, atom *out) {
    if (!d || !out) return -1;
    guard g(d);
    t_dictionary_entry *e = find(d, key);
    if (!e) return -1;
    if (convert) convert_entry(e);
    *out = e->value;
    return 0;
}

t_dictionary_entry *entry_create(symbol *key, const atom &value, t_atom_ulong flags) {
    auto *e = dictionary_entry_new();
    if (!e) return nullptr;
    e->key = key;
    e->value = value;
    e->flags = flags;
    return e;
}

long store(t_dictionary *d, symbol *key, const atom &value, t_atom_ulong flags) {
    bool replaced = false;
    t_hashtab *table = nullptr;
    {
        guard g(d);
        if (t_dictionary_entry *e = find(d, key)) {
            // Storing the object the entry already holds keeps it alive.
            bool same = value.type == ATOM_OBJ && e->value.type == ATOM_OBJ && value.value.w_obj == e->value.value.w_obj;
            if (!same) release_value(e->value, e->flags);
            e->value = value;
            e->flags = flags;
            replaced = true;
            table = d->table;
        } else {
            e = entry_create(key, value, flags);
            if (!e) return -1;
            // The key is known to be absent: the table need not search for it again.
            if (d->table && hashtab_storeflags(d->table, key, &e->ob, STOREFLAG_APPEND)) {
                e->value.type = ATOM_LONG;  // the value stays the caller's
                object_free(e);
                return -1;
            }
            chain_append(d, e);
            if (d->table)
                grow_if_crowded(d);
            else if (d->count > small_entries)
                table_of(d);  // without a table the dictionary still works, by walking
        }
    }
    // A dictionary without a table has nobody listening to it.
    if (replaced && table) object_notify(table, gensym("hashtab_entry_new"), key);
    return 0;
}

long parse_long(symbol *s, t_atom_long *out) {
    long long v = 0;
    if (std::sscanf(s->name, "%lld", &v) != 1) {
        warn("%s: bad number", s->name);
        v = 0;
    }
    *out = v;
    return 0;
}

}  // namespace

extern "C" {

// --- Creation ---------------------------------------------------------------------------------

static t_dictionary *make_dictionary(long slots, bool locking) {
    if (!g_class) dictionary_initclass();
    if (!g_class) return nullptr;
    auto *d = static_cast<t_dictionary *>(object_alloc(g_class));
    if (!d) return nullptr;
    slots = slots <= 0 ? default_slots : (slots % 2 == 0 ? slots + 1 : slots);
    d->table = nullptr;
    d->slots = slots;
    d->silent = 0;
    d->head = d->tail = nullptr;
    d->count = 0;
    d->keybits = 0;
    d->pending = 0;
    d->walks = 0;
    d->locking = locking ? 1 : 0;
    d->lock = nullptr;
    if (locking) systhread_mutex_new(&d->lock, SYSTHREAD_MUTEX_RECURSIVE);
    ++g_alive;
    ++g_cumulative;
    return d;
}

t_dictionary *dictionary_new_hashsize(long slots) { return make_dictionary(slots, true); }

t_dictionary *dictionary_new_unlocked(long slots) { return make_dictionary(slots, false); }

void dictionary_setsilent(t_dictionary *d, long flag) {
    if (!d) return;
    d->silent = flag ? 1 : 0;
    if (d->table) silence_table(d->table, flag != 0);
}

void dictionary_walk(t_dictionary *d, t_dictionary_fn fn, void *arg) {
    if (!d || !fn) return;
    guard g(d);
    for (t_dictionary_entry *e = d->head; e; e = e->next) {
        if (e->next) __builtin_prefetch(e->next);
        if (!removed(e)) fn(e, arg);
    }
}

void dictionary_prefetch_entries(t_dictionary *d) {
    if (!d) return;
    guard g(d);
    if (!d->head) return;
    // The span from the first entry to the last, when it is no more than a
    // few pages (entries made one after the other): every line of it at once
    // rather than one entry after the other as a walk would wait for them.
    // Otherwise the two ends. A prefetch of an address never faults.
    constexpr std::uintptr_t line = 64, most = 4096;
    auto a = reinterpret_cast<std::uintptr_t>(d->head), b = reinterpret_cast<std::uintptr_t>(d->tail);
    if (a > b) std::swap(a, b);
    b += sizeof(t_dictionary_entry);
    if (b - a > most) {
        __builtin_prefetch(d->head);
        __builtin_prefetch(d->tail);
        return;
    }
    for (std::uintptr_t p = a & ~(line - 1); p < b; p += line) __builtin_prefetch(reinterpret_cast<const void *>(p));
}

void dictionary_prefetch_values(t_dictionary *d) {
    if (!d) return;
    guard g(d);
    for (t_dictionary_entry *e = d->head; e; e = e->next)
        if (e->value.type == ATOM_OBJ && e->value.value.w_obj) __builtin_prefetch(e->value.value.w_obj);
}

t_dictionary *dictionary_of_atom(const atom *a) {
    static symbol *const dictionary = gensym("dictionary");
    if (!a || a->type != ATOM_OBJ) return nullptr;
    object *o = a->value.w_obj;
    return qor::kernel::is_object(o) && object_classname(o) == dictionary ? reinterpret_cast<t_dictionary *>(o)
                                                                          : nullptr;
}

t_dictionary *dictionary_new(void) { return dictionary_new_hashsize(default_slots); }

// Empties the dictionary. Entries a walk in progress may still step on
// lose their values now and are freed when the walk ends.
static void drop_contents(t_dictionary *d) {
    if (d->table) {
        hashtab_chuck(d->table);
        d->table = nullptr;
    }
    if (d->walks > 0) {
        for (t_dictionary_entry *e = d->head; e; e = e->next)
            if (!removed(e)) remove_entry(d, e, false);
        return;
    }
    for (t_dictionary_entry *e = d->head, *next = nullptr; e; e = next) {
        next = e->next;
        if (next) __builtin_prefetch(next);
        e->next = e->prev = nullptr;
        destroy_entry(e);
    }
    d->head = d->tail = nullptr;
    d->count = 0;
    d->keybits = 0;
    d->pending = 0;
}

void dictionary_free(t_dictionary *d) {
    if (!d) return;
    {
        guard g(d);
        d->walks = 0;  // freed even from inside its own walk: every entry goes now
        drop_contents(d);
    }
    if (d->lock) systhread_mutex_free(d->lock);
    d->lock = nullptr;
    --g_alive;
}

long dictionary_clear_hashsize(t_dictionary *d, long slots) {
    if (!d) return -1;
    guard g(d);
    drop_contents(d);
    d->slots = slots > 0 ? (slots | 1) : default_slots;
    return 0;
}

long dictionary_clear(t_dictionary *d) { return dictionary_clear_hashsize(d, default_slots); }

long dictionary_getslotcount(t_dictionary *d) {
    if (!d) return 0;
    guard g(d);
    return d->table ? static_cast<long>(d->table->slotcount) : d->slots;
}

long dictionary_readonly(t_dictionary *d, long flag) {
    if (!d) return -1;
    guard g(d);
    // The mutex is made (and taken) by newlock when missing; it is given back at once.
    if (!flag && !d->lock && systhread_mutex_newlock(&d->lock, SYSTHREAD_MUTEX_RECURSIVE) == 0)
        systhread_mutex_unlock(d->lock);
    if (d->table) hashtab_readonly(d->table, flag ? 1 : 0);
    d->locking = flag ? 0 : 1;
    return 0;
}

long dictionary_transaction_lock(t_dictionary *d) {
    if (!d) return -1;
    // Made once, by whichever thread comes first; a thread that loses the
    // race frees its own and takes the winner's.
    std::atomic_ref<t_systhread_mutex> lock(d->lock);
    if (!lock.load(std::memory_order_acquire)) {
        t_systhread_mutex fresh = nullptr;
        if (systhread_mutex_new(&fresh, SYSTHREAD_MUTEX_RECURSIVE) != 0) return -1;
        t_systhread_mutex expected = nullptr;
        if (!lock.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) systhread_mutex_free(fresh);
    }
    return systhread_mutex_lock(lock.load(std::memory_order_acquire));
}
long dictionary_transaction_unlock(t_dictionary *d) {
    if (!d) return -1;
    // Read as the first lock's exchange writes it.
    return systhread_mutex_unlock(std::atomic_ref<t_systhread_mutex>(d->lock).load(std::memory_order_acquire));
}

t_hashtab *dictionary_getentrytable(t_dictionary *d) {
    if (!d) return nullptr;
    guard g(d);
    return table_of(d);
}

void dictionary_postinstances(void) {
    post("dictionary: %lld instances alive, %lld instances cumulative", static_cast<long long>(g_alive.load()),
         static_cast<long long>(g_cumulative.load()));
}

// --- Storing ----------------------------------------------------------------------------------

long dictionary_appendatom_flags(t_dictionary *d, symbol *key, const atom *value, t_atom_long flags) {
    if (!d || !value) return -1;
    atom a = *value;
    t_atom_ulong f = static_cast<t_atom_ulong>(flags);
    if (f == DICTIONARY_FLAG_CLONE && is_obj(a)) {
        object *copy = static_cast<object *>(object_method(a.value.w_obj, names().object_clone));
        if (copy) {
            a.value.w_obj = copy;
        } else {
            cpost("dictionary_appendatom_flags: non-clonable object; class is %s",
                  object_classname(value->value.w_obj)->name);
            f = DICTIONARY_FLAG_REFERENCE;
        }
    }
    return store(d, key, a, f);
}

long dictionary_appendatom(t_dictionary *d, symbol *key, const atom *value) {
    return dictionary_appendatom_flags(d, key, value, 0);
}

long dictionary_appendlong(t_dictionary *d, symbol *key, t_atom_long value) {
    atom a;
    atom_setlong(&a, value);
    return dictionary_appendatom_flags(d, key, &a, 0);
}

long dictionary_appendfloat(t_dictionary *d, symbol *key, double value) {
    atom a;
    atom_setfloat(&a, value);
    return dictionary_appendatom_flags(d, key, &a, 0);
}

long dictionary_appendsym(t_dictionary *d, symbol *key, symbol *value) {
    atom a;
    atom_setsym(&a, value);
    return dictionary_appendatom_flags(d, key, &a, 0);
}

long dictionary_appendobject_flags(t_dictionary *d, symbol *key, object *value, t_atom_long flags) {
    atom a;
    a.type = ATOM_OBJ;
    a.value.w_obj = value;
    return dictionary_appendatom_flags(d, key, &a, flags);
}

long dictionary_appendobject(t_dictionary *d, symbol *key, object *value) {
    return dictionary_appendobject_flags(d, key, value, 0);
}

static long append_of_class(t_dictionary *d, symbol *key, object *value, symbol *cls) {
    if (!value || object_classname(value) != cls) return -1;
    return dictionary_appendobject_flags(d, key, value, 0);
}

long dictionary_appendatomarray(t_dictionary *d, symbol *key, object *value) {
    return append_of_class(d, key, value, names().atomarray);
}

long dictionary_appenddictionary(t_dictionary *d, symbol *key, object *value) {
    return append_of_class(d, key, value, names().dictionary);
}

long dictionary_appendstring(t_dictionary *d, symbol *key, const char *text) {
    if (!d) return -1;
    object *s = nullptr;
    if (class_findbyname(names().nobox, names().string, nullptr))
        s = reinterpret_cast<object *>(string_new(text ? text : ""));
    long r = dictionary_appendobject_flags(d, key, s, 0);
    if (r && s) object_free(s);
    return r;
}

long dictionary_appendatoms_flags(t_dictionary *d, symbol *key, long ac, const atom *av, t_atom_long flags) {
    if (!d) return -1;
    long n = 0;
    atom *copy = nullptr;
    if (ac > 0 && av) {
        if (flags == DICTIONARY_FLAG_CLONE)
            cloneatoms(ac, av, &n, &copy);
        else
            copyatoms(ac, av, &n, &copy);
    }
    bool owned = !(static_cast<t_atom_ulong>(flags) & unowned_bits);
    t_atomarray *arr = atomarray_newflags(n, copy, owned ? ATOMARRAY_FLAG_FREECHILDREN : 0);
    if (copy) sysmem_freeptr(copy);
    if (!arr) return -1;
    long r = dictionary_appendobject_flags(d, key, &arr->ob, 0);
    if (r) {
        atomarray_flags(arr, 0);  // the atoms stay with the caller
        object_free(arr);
    }
    return r;
}

long dictionary_appendatoms(t_dictionary *d, symbol *key, long ac, const atom *av) {
    return dictionary_appendatoms_flags(d, key, ac, av, 0);
}

long dictionary_appendbinbuf(t_dictionary *d, symbol *key, t_binbuf *b) {
    if (!d) return -1;
    long ac = 0;
    atom *av = nullptr;
    atom_setbinbuf(&ac, &av, b);
    const long r = ac > 0 ? dictionary_appendatoms_flags(d, key, ac, av, 0) : -1;
    sysmem_freeptr(av);
    return r;
}

// --- Reading ----------------------------------------------------------------------------------

long dictionary_getatom_ext(t_dictionary *d, symbol *key, long convert, atom *value) {
    return get_atom(d, key, convert, value);
}
long dictionary_getatom(t_dictionary *d, symbol *key, atom *value) { return get_atom(d, key, 1, value); }
long dictionary_getatom_unchanged(t_dictionary *d, symbol *key, atom *value) { return get_atom(d, key, 0, value); }

long dictionary_getlong(t_dictionary *d, symbol *key, t_atom_long *value) {
    atom a;
    if (!value || get_atom(d, key, 1, &a)) return -1;
    switch (a.type) {
        case ATOM_LONG: *value = a.value.w_long; return 0;
        case ATOM_FLOAT: *value = qor::kernel::truncate_to_long(a.value.w_float); return 0;
        case ATOM_SYM: return parse_long(a.value.w_sym, value);
        default: *value = 0; return 0;
    }
}

long dictionary_getfloat(t_dictionary *d, symbol *key, double *value) {
    atom a;
    if (!value || get_atom(d, key, 1, &a)) return -1;
    switch (a.type) {
        case ATOM_LONG: *value = static_cast<double>(a.value.w_long); return 0;
        case ATOM_FLOAT: *value = a.value.w_float; return 0;
        case ATOM_SYM: {
            float f = 0.0f;
            if (std::sscanf(a.value.w_sym->name, "%f", &f) != 1) {
                warn("%s: bad number", a.value.w_sym->name);
                f = 0.0f;
            }
            *value = f;
            return 0;
        }
        default: *value = 0.0; return 0;
    }
}

long dictionary_getsym(t_dictionary *d, symbol *key, symbol **value) {
    atom a;
    if (!value || get_atom(d, key, 1, &a)) return -1;
    if (a.type == ATOM_SYM) {
        *value = a.value.w_sym;
        return 0;
    }
    *value = gensym("");
    return -1;
}

long dictionary_getobject_ext(t_dictionary *d, symbol *key, long convert, object **value) {
    if (!value) return -1;
    *value = nullptr;
    atom a;
    if (get_atom(d, key, convert, &a) || a.type != ATOM_OBJ) return -1;
    *value = a.value.w_obj;
    return 0;
}

long dictionary_getobject(t_dictionary *d, symbol *key, object **value) {
    return dictionary_getobject_ext(d, key, 1, value);
}

long dictionary_getstring(t_dictionary *d, symbol *key, const char **value) {
    if (!d || !value) return -1;
    guard g(d);
    t_dictionary_entry *e = find(d, key);
    if (!e) return -1;
    static const char *const dollars[] = {"$0", "$1", "$2", "$3", "$4", "$5", "$6", "$7", "$8", "$9"};
    const atom &a = e->value;
    switch (a.type) {
        case ATOM_SYM: *value = a.value.w_sym ? a.value.w_sym->name : ""; break;
        case ATOM_SEMI: *value = ";"; break;
        case ATOM_COMMA: *value = ","; break;
        case ATOM_DOLLAR:
            *value = dollars[a.value.w_long >= 0 && a.value.w_long <= 9 ? a.value.w_long : 0];
            break;
        case ATOM_DOLLSYM: {
            // "$" and the name, interned so that the text lives on.
            const char *n = a.value.w_sym ? a.value.w_sym->name : "";
            size_t len = std::strlen(n);
            char buf[256];
            char *tmp = len + 2 <= sizeof(buf) ? buf : reinterpret_cast<char *>(sysmem_newptr(static_cast<long>(len + 2)));
            tmp[0] = '$';
            std::memcpy(tmp + 1, n, len + 1);
            *value = gensym(tmp)->name;
            if (tmp != buf) sysmem_freeptr(tmp);
            break;
        }
        default:
            if (!(e->flags & DICTIONARY_FLAG_MEMORY) && obj_of_class(a, names().string))
                *value = string_getptr(reinterpret_cast<t_string *>(a.value.w_obj));
            else
                *value = "";
    }
    if (!*value) *value = "";
    return 0;
}

static long get_of_class(t_dictionary *d, symbol *key, object **value, symbol *cls) {
    atom a;
    if (!value || get_atom(d, key, 0, &a) || !obj_of_class(a, cls)) return -1;
    *value = a.value.w_obj;
    return 0;
}

long dictionary_getatomarray(t_dictionary *d, symbol *key, object **value) {
    return get_of_class(d, key, value, names().atomarray);
}

long dictionary_getdictionary(t_dictionary *d, symbol *key, object **value) {
    return get_of_class(d, key, value, names().dictionary);
}

long dictionary_getatoms_ext(t_dictionary *d, symbol *key, long convert, long *ac, atom **av) {
    if (!d || !ac || !av) return -1;
    guard g(d);
    t_dictionary_entry *e = find(d, key);
    if (!e) return -1;
    entry_atoms(e, convert, ac, av);
    return 0;
}

long dictionary_getatoms(t_dictionary *d, symbol *key, long *ac, atom **av) {
    return dictionary_getatoms_ext(d, key, 1, ac, av);
}

long dictionary_copyatoms_ext(t_dictionary *d, symbol *key, long convert, long *ac, atom **av) {
    if (!d || !ac || !av) return -1;
    guard g(d);
    t_dictionary_entry *e = find(d, key);
    if (!e) return -1;
    long n = 0;
    atom *src = nullptr;
    entry_atoms(e, 0, &n, &src);
    atom *dst;
    if (*ac && *av) {
        n = *ac < n ? *ac : n;
        dst = *av;
    } else {
        if (n <= 0) {
            *ac = 0;
            *av = nullptr;
            return -1;
        }
        dst = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(n * sizeof(atom))));
        if (!dst) return -1;
        *av = dst;
    }
    std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(atom));
    if (convert)
        for (long i = 0; i < n; ++i)
            if (obj_of_class(dst[i], names().string)) atom_setsym(&dst[i], string_symbol(dst[i].value.w_obj));
    *ac = n;
    return 0;
}

long dictionary_copyatoms(t_dictionary *d, symbol *key, long *ac, atom **av) {
    return dictionary_copyatoms_ext(d, key, 1, ac, av);
}

// --- Reading with a default -------------------------------------------------------------------

long dictionary_getdeflong(t_dictionary *d, symbol *key, t_atom_long *value, t_atom_long def) {
    long r = dictionary_getlong(d, key, value);
    if (r && value) *value = def;
    return r;
}

long dictionary_getdeffloat(t_dictionary *d, symbol *key, double *value, double def) {
    long r = dictionary_getfloat(d, key, value);
    if (r && value) *value = def;
    return r;
}

long dictionary_getdefsym(t_dictionary *d, symbol *key, symbol **value, symbol *def) {
    long r = dictionary_getsym(d, key, value);
    if (r && value) *value = def;
    return r;
}

long dictionary_getdefatom(t_dictionary *d, symbol *key, atom *value, const atom *def) {
    long r = dictionary_getatom(d, key, value);
    if (r && value && def) *value = *def;
    return r;
}

long dictionary_getdefstring(t_dictionary *d, symbol *key, const char **value, const char *def) {
    long r = dictionary_getstring(d, key, value);
    if (r && value) *value = def;
    return r;
}

long dictionary_getdefatoms(t_dictionary *d, symbol *key, long *ac, atom **av, atom *def) {
    long r = dictionary_getatoms(d, key, ac, av);
    if (r && av) *av = def;
    return r;
}

long dictionary_copydefatoms(t_dictionary *d, symbol *key, long *ac, atom **av, atom *def) {
    return dictionary_getdefatoms(d, key, ac, av, def);
}

// --- Entry tests ------------------------------------------------------------------------------

long dictionary_hasentry(t_dictionary *d, symbol *key) {
    if (!d) return 0;
    guard g(d);
    return find(d, key) ? 1 : 0;
}

long dictionary_entryisatomarray(t_dictionary *d, symbol *key) {
    atom a;
    return !get_atom(d, key, 1, &a) && obj_of_class(a, names().atomarray) ? 1 : 0;
}

long dictionary_entryisdictionary(t_dictionary *d, symbol *key) {
    atom a;
    return !get_atom(d, key, 1, &a) && obj_of_class(a, names().dictionary) ? 1 : 0;
}

long dictionary_entryisstring(t_dictionary *d, symbol *key) {
    atom a;
    return !get_atom(d, key, 0, &a) && obj_of_class(a, names().string) ? 1 : 0;
}

// --- Keys and walks ---------------------------------------------------------------------------

t_atom_long dictionary_getentrycount(t_dictionary *d) {
    if (!d) return 0;
    guard g(d);
    // Table and chain hold the same entries; the chain keeps its count.
    return d->count;
}

symbol *dictionary_getfirstkey(t_dictionary *d) {
    if (!d) return nullptr;
    guard g(d);
    for (t_dictionary_entry *e = d->head; e; e = e->next)
        if (!removed(e)) return e->key;
    return nullptr;
}

t_dictionary_entry *dictionary_findentry(t_dictionary *d, symbol *key) {
    if (!d) return nullptr;
    guard g(d);
    return find(d, key);
}

long dictionary_getkeys(t_dictionary *d, long *count, symbol ***keys) {
    if (!d || !count || !keys) return -1;
    guard g(d);
    *count = 0;
    *keys = nullptr;
    if (d->count == 0) return 0;
    t_hashtab *t = table_of(d);
    return t ? hashtab_getkeys(t, count, keys) : -1;
}

long dictionary_getkeys_ordered(t_dictionary *d, long *count, symbol ***keys) {
    if (!d || !count || !keys) return -1;
    guard g(d);
    *count = 0;
    *keys = nullptr;
    long n = static_cast<long>(d->count);
    if (n == 0) return 0;
    auto **arr = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>(n * sizeof(symbol *))));
    if (!arr) return -1;
    symbol **cursor = arr;
    for (t_dictionary_entry *e = d->head; e; e = e->next)
        if (!removed(e)) *cursor++ = e->key;
    *count = static_cast<long>(cursor - arr);
    *keys = arr;
    return 0;
}

void dictionary_freekeys(t_dictionary *, long, symbol **keys) {
    if (keys) sysmem_freeptr(keys);
}

void dictionary_funall(t_dictionary *d, t_dictionary_fn fn, void *arg) {
    if (!d || !fn) return;
    guard g(d);
    walk_entries(d, [&](t_dictionary_entry *e) { fn(e, arg); });
}

// --- Deleting ---------------------------------------------------------------------------------

long dictionary_deleteentry_ex(t_dictionary *d, symbol *key, long index) {
    if (!d) return -1;
    guard g(d);
    t_dictionary_entry *e = find(d, key);
    if (!e) return -1;
    if (index >= 0 && !(e->flags & DICTIONARY_FLAG_MEMORY) && obj_of_class(e->value, names().atomarray)) {
        auto *arr = reinterpret_cast<t_atomarray *>(e->value.value.w_obj);
        long locked = atomarray_rdlock(arr);
        long n = static_cast<long>(arr->count);
        atom victim = index < n ? arr->atoms[index] : atom{};
        if (locked) atomarray_rdunlock(arr);
        if (n >= 2) {
            if (index >= n) return -1;
            atomarray_chuckindex(arr, index);
            if (is_obj(victim) && (arr->flags & ATOMARRAY_FLAG_FREECHILDREN)) object_free(victim.value.w_obj);
            return 0;
        }
    }
    if (d->table) hashtab_chuckkey(d->table, key);
    remove_entry(d, e, false);
    return 0;
}

long dictionary_deleteentry(t_dictionary *d, symbol *key) { return dictionary_deleteentry_ex(d, key, -1); }

long dictionary_chuckentry(t_dictionary *d, symbol *key) {
    if (!d) return -1;
    guard g(d);
    t_dictionary_entry *e = find(d, key);
    if (!e) return -1;
    if (d->table) hashtab_chuckkey(d->table, key);
    remove_entry(d, e, true);
    return 0;
}

// --- Key paths --------------------------------------------------------------------------------

// The value under key without copying: its atoms when converting, otherwise
// the entry's single atom.
static long fetch_atoms(t_dictionary *d, symbol *key, long convert, long *ac, atom **av) {
    if (convert) return dictionary_getatoms_ext(d, key, 1, ac, av);
    if (!d) return -1;
    guard g(d);
    t_dictionary_entry *e = find(d, key);
    if (!e) return -1;
    *ac = 1;
    *av = &e->value;
    return 0;
}

// A single atom-array object stands for its own atoms.
static void expand_atomarray(long *ac, atom **av) {
    if (*ac == 1 && obj_of_class((*av)[0], names().atomarray)) {
        auto *arr = reinterpret_cast<t_atomarray *>((*av)[0].value.w_obj);
        *ac = static_cast<long>(arr->count);
        *av = arr->atoms;
    }
}

static void write_error(char *errstr, const char *fmt, ...) QOR_PRINTF(2, 3);
static void write_error(char *errstr, const char *fmt, ...) {
    if (!errstr) return;
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(errstr, 256, fmt, args);
    va_end(args);
}

// Hands n atoms out: as they are, or copied into the caller's buffer or a new block.
static long hand_out(const atom *src, long n, long copy, long *ac, atom **av) {
    if (!copy) {
        *ac = n;
        *av = const_cast<atom *>(src);
        return 0;
    }
    if (*ac && *av) {
        n = *ac < n ? *ac : n;
    } else {
        if (n <= 0) {
            *ac = 0;
            *av = nullptr;
            return 0;
        }
        *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(n * sizeof(atom))));
        if (!*av) {
            *ac = 0;
            return -1;
        }
    }
    std::memcpy(*av, src, static_cast<size_t>(n) * sizeof(atom));
    *ac = n;
    return 0;
}

long dictionary_getatoms_direct(t_dictionary *d, symbol *key, long *ac, atom **av, char *errstr, long convert,
                                long copy) {
    if (!d || !key || !ac || !av) return -1;
    char text[2048];
    std::snprintf(text, sizeof text, "%s", key->name);
    t_dictionary *current = d;
    char *part = text;
    // Steps into nested dictionaries, one for each "::".
    for (char *sep; (sep = std::strstr(part, "::")); part = sep + 2) {
        *sep = '\0';
        char *open = std::strrchr(part, '[');
        char *close = std::strrchr(part, ']');
        long index = -1;
        size_t len = std::strlen(part);
        if (open && close && close == part + len - 1 && open < close) {
            char *end = nullptr;
            long v = std::strtol(open + 1, &end, 10);
            if (end != open + 1 && v >= 0) index = v;
        }
        if (index < 0) {
            object *next = nullptr;
            if (dictionary_getdictionary(current, gensym(part), &next)) {
                write_error(errstr, "no dictionary named %s, cannot get value", part);
                return -1;
            }
            current = reinterpret_cast<t_dictionary *>(next);
            continue;
        }
        *open = '\0';
        long n = 0;
        atom *atoms = nullptr;
        if (fetch_atoms(current, gensym(part), convert, &n, &atoms)) {
            write_error(errstr, "no dictionary named %s, cannot get value", part);
            return -1;
        }
        expand_atomarray(&n, &atoms);
        if (index >= n) {
            write_error(errstr, "index %ld out of range for dictionary named %s", index, part);
            return -1;
        }
        if (!obj_of_class(atoms[index], names().dictionary)) {
            write_error(errstr, "index %ld for dictionary named %s is not itself a dictionary", index, part);
            return -1;
        }
        current = reinterpret_cast<t_dictionary *>(atoms[index].value.w_obj);
    }
    // The final key, with an optional index.
    bool indexed = false;
    long index = 0;
    size_t len = std::strlen(part);
    if (len && part[len - 1] == ']') {
        part[len - 1] = '\0';
        if (char *open = std::strchr(part, '[')) {
            *open = '\0';
            indexed = true;
            // An index too large for a long reads as the largest one: out of range.
            char *end = nullptr;
            index = std::strtol(open + 1, &end, 10);
            if (end == open + 1) index = -1;
        } else {
            part[len - 1] = ']';
        }
    }
    symbol *final_key = gensym(part);
    long n = 0;
    atom *atoms = nullptr;
    if (!indexed) {
        if (copy && convert) return dictionary_copyatoms_ext(current, final_key, 1, ac, av);
        if (fetch_atoms(current, final_key, convert, &n, &atoms)) return -1;
        return hand_out(atoms, n, copy, ac, av);
    }
    if (fetch_atoms(current, final_key, convert, &n, &atoms)) return -1;
    if (!convert) expand_atomarray(&n, &atoms);
    if (index < 0) index += n;
    if (index < 0 || index >= n) {
        if (copy && *ac && *av) {
            *ac = 0;  // the caller's buffer stays the caller's
        } else {
            *ac = 0;
            *av = nullptr;
        }
        return 0;
    }
    atom one = atoms[index];
    if (copy && convert && obj_of_class(one, names().string)) atom_setsym(&one, string_symbol(one.value.w_obj));
    return hand_out(copy ? &one : atoms + index, 1, copy, ac, av);
}

long dictionary_get_ex(t_dictionary *d, symbol *key, long *ac, atom **av, char *errstr) {
    return dictionary_getatoms_direct(d, key, ac, av, errstr, 0, 0);
}

// --- Attributes and prototypes -----------------------------------------------------------------

t_dictionary *dictionary_prototypefromclass(qorclass *c) {
    if (!c) return nullptr;
    symbol *key = names().prototype;
    if (auto *d = static_cast<t_dictionary *>(class_extra_lookup(c, key))) return d;
    t_dictionary *d = dictionary_new();
    if (!d) return nullptr;
    dictionary_readonly(d, 1);
    class_extra_store(c, key, &d->ob);
    return d;
}

long dictionary_appendattribute_frozen(t_dictionary *d, symbol *key, symbol *attrname, long frozen, object *x) {
    if (!d || !x) return -1;
    object *attr = object_attr_get(x, attrname);
    if (!attr) return -1;
    long ac = 0;
    atom *av = nullptr;
    long r = frozen ? object_attr_getvalueof_frozen(x, attrname, 0, &ac, &av)
                    : object_attr_getvalueof(x, attrname, &ac, &av);
    if (r == 0 && ac > 0 && av) {
        if (ac > 1 || object_classname(attr) == gensym("attr_offset_array"))
            r = dictionary_appendatoms_flags(d, key, ac, av, DICTIONARY_FLAG_CLONE);
        else
            r = dictionary_appendatom_flags(d, key, av, DICTIONARY_FLAG_CLONE);
    }
    if (av) sysmem_freeptr(av);
    return r;
}

long dictionary_appendattribute(t_dictionary *d, symbol *key, symbol *attrname, object *x) {
    return dictionary_appendattribute_frozen(d, key, attrname, 0, x);
}

long dictionary_getattribute_or(t_dictionary *d, t_dictionary *fallback, symbol *key, symbol *attrname, object *x) {
    if (!x) return -1;
    long ac = 0;
    atom *av = nullptr;
    if ((!d || dictionary_getatoms(d, key, &ac, &av)) && (!fallback || dictionary_getatoms(fallback, key, &ac, &av)))
        return -1;
    return object_attr_setvalueof(x, attrname, ac, av);
}

long dictionary_getattribute(t_dictionary *d, symbol *key, symbol *attrname, object *x) {
    if (!x) return -1;
    long ac = 0;
    atom *av = nullptr;
    if (d && dictionary_getatoms(d, key, &ac, &av) == 0) return object_attr_setvalueof(x, attrname, ac, av);
    auto *proto = static_cast<t_dictionary *>(class_extra_lookup(object_class(x), names().prototype));
    return dictionary_getattribute_or(nullptr, proto, key, attrname, x);
}

// --- JSON in memory -------------------------------------------------------------------------

long dictionary_deserializeblob(t_dictionary *d, long, const char *text) {
    if (!d || !text) return -1;
    atom result;
    const long r = dictionary_parsejson(text, "dictionary_deserializeblob", &result);
    if (r != 0 || result.type != ATOM_OBJ || !result.value.w_obj) return r;
    if (!obj_of_class(result, names().dictionary)) {
        object_free(result.value.w_obj);
        return r;
    }
    auto *parsed = reinterpret_cast<t_dictionary *>(result.value.w_obj);
    {
        guard g(d);
        drop_contents(d);
        // The parsed entries move to the end of the target's chain, which
        // holds no live entry now (only, during a walk, removed ones).
        if (parsed->head) {
            parsed->head->prev = d->tail;
            if (d->tail)
                d->tail->next = parsed->head;
            else
                d->head = parsed->head;
            d->tail = parsed->tail;
        }
        d->count = parsed->count;
        d->keybits |= parsed->keybits;
        parsed->head = parsed->tail = nullptr;
        parsed->count = 0;
        std::swap(d->table, parsed->table);
        std::swap(d->slots, parsed->slots);
        // The contents follow the target's own locking.
        if (d->table) hashtab_readonly(d->table, d->locking ? 0 : 1);
    }
    object_free(parsed);
    return r;
}

// --- Entries ----------------------------------------------------------------------------------

t_dictionary_entry *dictionary_entry_new(void) {
    if (!g_entry_class) dictionary_initclass();
    if (!g_entry_class) return nullptr;
    auto *e = static_cast<t_dictionary_entry *>(object_alloc(g_entry_class));
    if (!e) return nullptr;
    e->key = nullptr;
    atom_setlong(&e->value, 0);
    e->flags = 0;
    e->next = e->prev = nullptr;
    return e;
}

void dictionary_entry_free(t_dictionary_entry *entry) {
    if (!entry) return;
    release_value(entry->value, entry->flags);
    atom_setlong(&entry->value, 0);
}

symbol *dictionary_entry_getkey(t_dictionary_entry *entry) { return entry ? entry->key : nullptr; }

t_atom_long dictionary_entry_getflags(t_dictionary_entry *entry) {
    return entry ? static_cast<t_atom_long>(entry->flags & ~removed_bit) : 0;
}

t_atom_long dictionary_getentryflags(t_dictionary *d, symbol *key) {
    if (!d) return 0;
    guard g(d);
    return dictionary_entry_getflags(find(d, key));
}

t_atomarray *dictionary_entry_getatomarray(t_dictionary_entry *entry) {
    if (!entry || (entry->flags & DICTIONARY_FLAG_MEMORY) || !obj_of_class(entry->value, names().atomarray))
        return nullptr;
    return reinterpret_cast<t_atomarray *>(entry->value.value.w_obj);
}

void dictionary_entry_getvalue(t_dictionary_entry *entry, atom *value) {
    if (entry && value) *value = entry->value;
}

long dictionary_entry_getvalues_ext(t_dictionary_entry *entry, long convert, long *ac, atom **av) {
    if (!entry || !ac || !av) return -1;
    entry_atoms(entry, convert, ac, av);
    return 0;
}

void dictionary_entry_getvalues(t_dictionary_entry *entry, long *ac, atom **av) {
    dictionary_entry_getvalues_ext(entry, 1, ac, av);
}

// --- The classes ------------------------------------------------------------------------------

void dictionary_initclass(void) {
    struct entry {
        const char *name;
        method fn;
    };
    if (!g_class) {
        qorclass *c = class_new("dictionary", as_method(dictionary_new), as_method(dictionary_free),
                                sizeof(t_dictionary), nullptr, ARG_DIRECT, 0);
        if (!c) return;
        const entry methods[] = {
            {"appendlong", as_method(dictionary_appendlong)},
            {"appendfloat", as_method(dictionary_appendfloat)},
            {"appendsym", as_method(dictionary_appendsym)},
            {"appendatom", as_method(dictionary_appendatom)},
            {"appendatoms", as_method(dictionary_appendatoms)},
            {"appendatomarray", as_method(dictionary_appendatomarray)},
            {"appenddictionary", as_method(dictionary_appenddictionary)},
            {"getlong", as_method(dictionary_getlong)},
            {"getfloat", as_method(dictionary_getfloat)},
            {"getsym", as_method(dictionary_getsym)},
            {"getatom", as_method(dictionary_getatom)},
            {"appendattribute", as_method(dictionary_appendattribute)},
            {"getattribute", as_method(dictionary_getattribute)},
            {"get_ex", as_method(dictionary_get_ex)},
            {"getatoms", as_method(dictionary_getatoms)},
            {"copyatoms", as_method(dictionary_copyatoms)},
            {"getatomarray", as_method(dictionary_getatomarray)},
            {"getdictionary", as_method(dictionary_getdictionary)},
            {"getentrycount", as_method(dictionary_getentrycount)},
            {"getkeys", as_method(dictionary_getkeys)},
            {"getorderedkeys", as_method(dictionary_getkeys_ordered)},
            {"freekeys", as_method(dictionary_freekeys)},
            {"deleteentry", as_method(dictionary_deleteentry)},
            {"clear", as_method(dictionary_clear)},
            {"funall", as_method(dictionary_funall)},
            {"readonly", as_method(dictionary_readonly)},
            {"serializeblob", as_method(dictionary_serializeblob)},
            {"deserializeblob", as_method(dictionary_deserializeblob)},
        };
        for (const entry &m : methods) class_addmethod(c, m.fn, m.name, ARG_DIRECT, 0);
        dictionary_copy_addmethods(c);
        dictionary_text_addmethods(c);
        g_class = c;
    }
    if (!g_entry_class) {
        qorclass *c = class_new("dictionary_entry", as_method(dictionary_entry_new), as_method(dictionary_entry_free),
                                sizeof(t_dictionary_entry), nullptr, ARG_DIRECT, 0);
        if (!c) return;
        const entry methods[] = {
            {"getkey", as_method(dictionary_entry_getkey)},
            {"getvalue", as_method(dictionary_entry_getvalue)},
            {"getvalues", as_method(dictionary_entry_getvalues)},
        };
        for (const entry &m : methods) class_addmethod(c, m.fn, m.name, ARG_DIRECT, 0);
        g_entry_class = c;
    }
    if (!g_registered) {
        symbol *nobox = gensym("nobox");
        g_registered = class_register(nobox, g_class) == 0;
        class_register(nobox, g_entry_class);
        // The box classes that work on dictionaries come with them.
        if (g_registered) dict_compare_init();
    }
}

}  // extern "C"
