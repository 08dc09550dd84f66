// Copying dictionaries into new or existing ones, comparing them, and putting
// creation arguments into stored values.
//
// Every copy makes the copies of the source's entries under the source's
// lock (copy_of: shared values, flags 1 and 2, stay shared, a memory block is
// duplicated, any other object is replaced by its clone, plain values are
// copied as they are) and then stores them under the destination's.
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "formats/dictionary.h"
#include "kernel/foundation/atoms.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

using qor::kernel::as_method;
using t_atom_ulong = std::uint64_t;

namespace {

constexpr t_atom_ulong shared_bits = DICTIONARY_FLAG_REFERENCE | DICTIONARY_FLAG_DATA;

struct copy_symbols {
    symbol *object_clone, *string, *atomarray, *dictionary;
};
const copy_symbols &csyms() {
    static const copy_symbols s{gensym("object_clone"), gensym("string"), gensym("atomarray"),
                                gensym("dictionary")};
    return s;
}

// Holds a dictionary's mutex for a scope, whatever its locking switch says.
class hold {
public:
    explicit hold(t_dictionary *d) : d_(d) { dictionary_transaction_lock(d_); }
    ~hold() { dictionary_transaction_unlock(d_); }
    hold(const hold &) = delete;
    hold &operator=(const hold &) = delete;

private:
    t_dictionary *d_;
};

// A new block with the same bytes; null for a null block or when memory runs out.
void *duplicate_block(void *block) {
    if (!block) return nullptr;
    unsigned long size = sysmem_ptrsize(block);
    void *copy = sysmem_newptr(static_cast<long>(size));
    if (copy && size) std::memcpy(copy, block, size);
    return copy;
}

enum class poster { clone, copyunique };

// The copy of one source value, made while the source is locked and stored
// in the destination after.
struct made_copy {
    symbol *key;
    atom value;
    t_atom_long flags;
    object *made;  // what the copy owns until the store takes it
    bool block;
};

// A copy of one source value with its flags: shared values (flags 1 and 2)
// stay shared, a memory block is duplicated, any other object is cloned.
made_copy copy_of(symbol *key, const atom &value, t_atom_ulong flags, poster who) {
    made_copy c{key, value, 0, nullptr, false};
    if (value.type != ATOM_OBJ) return c;
    object *o = value.value.w_obj;
    if (flags & shared_bits) {
        c.flags = static_cast<t_atom_long>(flags);
    } else if (flags & DICTIONARY_FLAG_MEMORY) {
        // A block is no object: each dictionary gets its own bytes, so that
        // both can free theirs.
        c.made = static_cast<object *>(duplicate_block(o));
        c.value.value.w_obj = c.made;
        c.flags = c.made ? DICTIONARY_FLAG_MEMORY : 0;
        c.block = true;
    } else {
        c.made = o ? static_cast<object *>(object_method(o, csyms().object_clone)) : nullptr;
        if (!c.made) {
            const char *cls = o ? object_classname(o)->name : "<NULL>";
            if (who == poster::copyunique)
                cpost("dictionary_copyunique_cb: non-clonable entity for key %s; class is %s", key->name, cls);
            else
                cpost("dictionary_clone_cb: non-clonable entity for key %s; class is %s", key->name, cls);
        }
        c.value.value.w_obj = c.made;
    }
    return c;
}

void discard(const made_copy &c) {
    if (!c.made) return;
    if (c.block)
        sysmem_freeptr(c.made);
    else
        object_free(c.made);
}

// Which source entries a copy takes.
enum class pick { all, present, absent, listed };

bool in(const std::vector<symbol *> &sorted, symbol *key) { return std::binary_search(sorted.begin(), sorted.end(), key); }

// The keys of d, sorted by address.
std::vector<symbol *> sorted_keys(t_dictionary *d) {
    long n = 0;
    symbol **keys = nullptr;
    std::vector<symbol *> out;
    if (dictionary_getkeys(d, &n, &keys) == 0 && keys) out.assign(keys, keys + n);
    dictionary_freekeys(d, n, keys);
    std::sort(out.begin(), out.end());
    return out;
}

struct copy_walk {
    pick which;
    poster who;
    const std::vector<symbol *> *keys;  // sorted: the destination's keys, or the listed ones
    std::vector<made_copy> *copies;
};

void copy_step(t_dictionary_entry *e, void *arg) {
    auto *w = static_cast<copy_walk *>(arg);
    symbol *key = dictionary_entry_getkey(e);
    if ((w->which == pick::present || w->which == pick::listed) && !in(*w->keys, key)) return;
    if (w->which == pick::absent && in(*w->keys, key)) return;
    atom value;
    dictionary_entry_getvalue(e, &value);
    const made_copy c = copy_of(key, value, static_cast<t_atom_ulong>(dictionary_entry_getflags(e)), w->who);
    try {
        w->copies->push_back(c);
    } catch (...) {
        cpost("dictionary: out of memory while copying key %s", key->name);
        discard(c);
    }
}

// Copies the picked entries of src into dst in src's order. The copies are
// made with src locked and stored with dst locked, one after the other and
// never both at once: two threads copying A into B and B into A cannot hold
// each other up.
void copy_into(t_dictionary *src, t_dictionary *dst, pick which, poster who = poster::clone,
               const std::vector<symbol *> *listed = nullptr, bool clear_first = false) {
    const bool by_destination = which == pick::present || which == pick::absent;
    std::vector<symbol *> dst_keys;
    if (by_destination) dst_keys = sorted_keys(dst);
    std::vector<made_copy> copies;
    long slots = 0;
    {
        hold h(src);
        slots = dictionary_getslotcount(src);
        copy_walk w{which, who, which == pick::listed ? listed : &dst_keys, &copies};
        dictionary_funall(src, copy_step, &w);
    }
    hold h(dst);
    if (clear_first) dictionary_clear_hashsize(dst, slots);
    // The destination may have changed since its keys were read: present
    // picks still need the key there, absent ones still need it missing.
    auto still_picked = [&](symbol *key) {
        return !by_destination || (dictionary_hasentry(dst, key) != 0) == (which == pick::present);
    };
    for (const made_copy &c : copies) {
        atom a = c.value;
        if (!still_picked(c.key) || dictionary_appendatom_flags(dst, c.key, &a, c.flags) != 0) discard(c);
    }
}

// --- Containment --------------------------------------------------------------------------------

// Whether target can be reached from `from` through its values: nested
// dictionaries and the atoms of atom arrays, at any depth. With
// through_shared, only along a path that passes a value held as a shared
// reference (flags 1 or 2): a copy keeps such a value itself where it clones
// the others. Each dictionary and array is read under its own lock, one at a
// time.
bool reaches(t_dictionary *from, const void *target, bool through_shared) {
    struct visit {
        object *o;
        bool shared;  // a shared reference lies on the path here
    };
    std::vector<visit> todo{{reinterpret_cast<object *>(from), false}};
    std::unordered_set<object *> seen[2];
    bool found = false;
    auto look_at = [&](const atom &a, bool shared) {
        if (a.type != ATOM_OBJ || !a.value.w_obj) return;
        if (a.value.w_obj == target && (shared || !through_shared)) found = true;
        symbol *cls = object_classname(a.value.w_obj);
        if (cls == csyms().dictionary || cls == csyms().atomarray) todo.push_back({a.value.w_obj, shared});
    };
    while (!todo.empty() && !found) {
        const visit v = todo.back();
        todo.pop_back();
        if (!seen[v.shared].insert(v.o).second) continue;
        if (object_classname(v.o) == csyms().atomarray) {
            auto *arr = reinterpret_cast<t_atomarray *>(v.o);
            long locked = atomarray_rdlock(arr);
            for (t_atom_long i = 0; i < arr->count; ++i) look_at(arr->atoms[i], v.shared);
            if (locked) atomarray_rdunlock(arr);
            continue;
        }
        struct walk {
            decltype(look_at) *look;
            bool shared;
        } w{&look_at, v.shared};
        dictionary_walk(
            reinterpret_cast<t_dictionary *>(v.o),
            [](t_dictionary_entry *e, void *arg) {
                auto *w = static_cast<walk *>(arg);
                const auto flags = static_cast<t_atom_ulong>(dictionary_entry_getflags(e));
                if (flags & DICTIONARY_FLAG_MEMORY) return;  // raw bytes
                atom a;
                dictionary_entry_getvalue(e, &a);
                (*w->look)(a, w->shared || (flags & shared_bits));
            },
            &w);
    }
    return found;
}

// A copy of src into dst that would leave a dictionary inside itself, or
// free the source on the way, is refused: dst must not contain src, and src
// must not hold dst by a shared reference (the copy would store dst in
// itself).
bool copy_refused(t_dictionary *src, t_dictionary *dst) {
    if (reaches(dst, src, false)) {
        object_error(nullptr, "dictionary: cannot copy a dictionary into a dictionary that contains it");
        return true;
    }
    if (reaches(src, dst, true)) {
        object_error(nullptr, "dictionary: cannot copy a dictionary that refers to its destination: the destination "
                              "would contain itself");
        return true;
    }
    return false;
}

long copy_checked(t_dictionary *src, t_dictionary *dst, pick which) {
    if (!src || !dst || src == dst || copy_refused(src, dst)) return -1;
    copy_into(src, dst, which);
    return 0;
}

// --- Comparing ----------------------------------------------------------------------------------

constexpr double tiny = 2.2250738585072014e-308;  // the smallest normal double
const double tiny_step = tiny * 1e-6;

bool floats_equal(double x, double y) {
    if (x == y) return true;
    double d = std::fabs(x - y);
    double ax = std::fabs(x), ay = std::fabs(y);
    if (x == 0.0 || y == 0.0 || ax + ay < tiny) return d < tiny_step;
    return d < 1e-6 * std::max(ax, ay);  // false for a NaN
}

bool comparable_type(short t) { return t == ATOM_LONG || t == ATOM_FLOAT || t == ATOM_SYM || t == ATOM_OBJ; }

// Two atoms of one comparable type.
bool same_value(const atom &a, const atom &b, long unordered) {
    switch (a.type) {
        case ATOM_LONG: return a.value.w_long == b.value.w_long;
        case ATOM_FLOAT: return floats_equal(a.value.w_float, b.value.w_float);
        case ATOM_SYM: return a.value.w_sym == b.value.w_sym;
        case ATOM_OBJ: return dictionary_atoms_compare_objatom(&a, &b, unordered) == 0;
        default: return false;
    }
}

bool strings_equal(object *a, object *b) {
    auto *x = reinterpret_cast<t_string *>(a);
    auto *y = reinterpret_cast<t_string *>(b);
    systhread_rwlock lx = string_rdlock(x);
    systhread_rwlock ly = string_rdlock(y);
    t_atom_long nx = x->text ? x->length : 0;
    t_atom_long ny = y->text ? y->length : 0;
    bool equal = nx == ny && (nx == 0 || std::memcmp(x->text, y->text, static_cast<size_t>(nx)) == 0);
    if (ly) string_rdunlock(y);
    if (lx) string_rdunlock(x);
    return equal;
}

bool atomarrays_equal(object *a, object *b, long unordered) {
    auto *x = reinterpret_cast<t_atomarray *>(a);
    auto *y = reinterpret_cast<t_atomarray *>(b);
    long lx = atomarray_rdlock(x);
    long ly = atomarray_rdlock(y);
    bool equal = dictionary_atoms_compare(static_cast<long>(x->count), x->atoms, static_cast<long>(y->count),
                                          y->atoms, unordered) == 0;
    if (ly) atomarray_rdunlock(y);
    if (lx) atomarray_rdunlock(x);
    return equal;
}

// Two memory blocks: the same size and bytes.
bool blocks_equal(void *a, void *b) {
    if (a == b) return true;
    if (!a || !b) return false;
    unsigned long n = sysmem_ptrsize(a);
    return n == sysmem_ptrsize(b) && std::memcmp(a, b, n) == 0;
}

// One value of a dictionary for comparing: a memory block, or its atoms
// (strings turned into symbols in the dictionary, as every converting read does).
struct value_view {
    bool found = false;
    bool block = false;
    void *ptr = nullptr;
    long ac = 0;
    atom *av = nullptr;
};
value_view view_of(t_dictionary *d, symbol *key) {
    hold h(d);
    value_view v;
    t_dictionary_entry *e = dictionary_findentry(d, key);
    if (!e) return v;
    v.found = true;
    if (static_cast<t_atom_ulong>(dictionary_entry_getflags(e)) & DICTIONARY_FLAG_MEMORY) {
        atom a;
        dictionary_entry_getvalue(e, &a);
        v.block = true;
        v.ptr = a.type == ATOM_OBJ ? a.value.w_obj : nullptr;
    } else {
        dictionary_entry_getvalues_ext(e, 1, &v.ac, &v.av);
    }
    return v;
}

// --- Arguments ----------------------------------------------------------------------------------

symbol *string_symbol(object *s) {
    auto *str = reinterpret_cast<t_string *>(s);
    systhread_rwlock l = string_rdlock(str);
    const char *text = string_getptr(str);
    symbol *sym = gensym(text ? text : "");
    if (l) string_rdunlock(str);
    return sym;
}

bool is_string(const atom &a) {
    return a.type == ATOM_OBJ && a.value.w_obj && object_classname(a.value.w_obj) == csyms().string;
}

// Whether a rewritten atom reads differently from the value it replaced
// (already a symbol when it was a string).
bool reads_differently(const atom &now, const atom &before) {
    if (before.type != ATOM_SYM || !before.value.w_sym) return true;
    const char *old_text = before.value.w_sym->name;
    if (now.type == ATOM_SYM) return !now.value.w_sym || std::strcmp(now.value.w_sym->name, old_text) != 0;
    if (now.type == ATOM_OBJ) {
        if (!is_string(now)) return true;  // an object without text
        auto *s = reinterpret_cast<t_string *>(now.value.w_obj);
        systhread_rwlock l = string_rdlock(s);
        const char *text = string_getptr(s);
        bool differs = std::strcmp(text ? text : "", old_text) != 0;
        if (l) string_rdunlock(s);
        return differs;
    }
    return std::strcmp(atom_string(&now), old_text) != 0;
}

}  // namespace

extern "C" {

// --- Copying ------------------------------------------------------------------------------------

t_dictionary *dictionary_clone(t_dictionary *src) {
    if (!src) return nullptr;
    t_dictionary *d = dictionary_new();
    if (!d) return nullptr;
    // The new dictionary takes the source's slot count as it is when copied.
    copy_into(src, d, pick::all, poster::clone, nullptr, true);
    return d;
}

long dictionary_clone_to_existing(t_dictionary *src, t_dictionary *dst, long) {
    if (!src || !dst || src == dst || copy_refused(src, dst)) return -1;
    copy_into(src, dst, pick::all, poster::clone, nullptr, true);
    return 0;
}

long dictionary_copy_to_existing(t_dictionary *src, t_dictionary *dst) { return copy_checked(src, dst, pick::all); }

long dictionary_merge_to_existing(t_dictionary *src, t_dictionary *dst) { return copy_checked(src, dst, pick::all); }

long dictionary_copy_nonunique_to_existing(t_dictionary *src, t_dictionary *dst) {
    return copy_checked(src, dst, pick::present);
}

long dictionary_copyunique(t_dictionary *dst, t_dictionary *src) {
    if (!src || !dst) return -1;
    if (src == dst) return 0;  // every key is already there
    if (copy_refused(src, dst)) return -1;
    copy_into(src, dst, pick::absent, poster::copyunique);
    return 0;
}

long dictionary_copyentries(t_dictionary *src, t_dictionary *dst, symbol **keys) {
    if (!src || !dst) return -1;
    // Copying entries onto themselves would only replace values by their clones
    // and free values that callers may hold.
    if (src == dst || !keys) return 0;
    std::vector<symbol *> listed;
    for (symbol **k = keys; *k; ++k) listed.push_back(*k);
    if (listed.empty()) return 0;
    if (copy_refused(src, dst)) return -1;
    std::sort(listed.begin(), listed.end());
    copy_into(src, dst, pick::listed, poster::clone, &listed);
    return 0;
}

// --- Comparing ----------------------------------------------------------------------------------

long dictionary_atoms_compare_objatom(const atom *a, const atom *b, long unordered) {
    if (!a || !b) return 1;
    object *x = a->type == ATOM_OBJ ? a->value.w_obj : nullptr;
    if (b->type != ATOM_OBJ) return x ? 1 : 0;
    object *y = b->value.w_obj;
    if (!x != !y) return 1;
    if (x == y) return 0;
    symbol *cls = object_classname(x);
    if (cls != object_classname(y)) return 1;
    const copy_symbols &s = csyms();
    if (cls == s.string) return strings_equal(x, y) ? 0 : 1;
    if (cls == s.atomarray) return atomarrays_equal(x, y, unordered) ? 0 : 1;
    if (cls == s.dictionary)
        return dictionary_compare(reinterpret_cast<t_dictionary *>(x), reinterpret_cast<t_dictionary *>(y), unordered);
    return 0;  // two objects of another class are not looked into
}

long dictionary_atoms_compare_unordered(long ac, const atom *av, long bc, const atom *bv) {
    if (ac != bc) return 1;
    if (ac <= 0) return 0;
    if (!av || !bv) return 1;
    std::vector<char> used(static_cast<size_t>(bc), 0);
    for (long i = 0; i < ac; ++i) {
        const atom &x = av[i];
        if (!comparable_type(x.type)) return 1;
        bool matched = false;
        for (long j = 0; j < bc && !matched; ++j) {
            if (used[j] || bv[j].type != x.type || !same_value(x, bv[j], 1)) continue;
            used[j] = 1;
            matched = true;
        }
        if (!matched) return 1;
    }
    return 0;
}

long dictionary_atoms_compare(long ac, const atom *av, long bc, const atom *bv, long unordered) {
    if (ac != bc) return 1;
    if (unordered) return dictionary_atoms_compare_unordered(ac, av, bc, bv);
    if (ac > 0 && (!av || !bv)) return 1;
    for (long i = 0; i < ac; ++i) {
        if (av[i].type != bv[i].type || !comparable_type(av[i].type)) return 1;
        if (!same_value(av[i], bv[i], unordered)) return 1;
    }
    return 0;
}

long dictionary_compare(t_dictionary *a, t_dictionary *b, long unordered) {
    if (!a || !b) return 1;
    // The same number of keys, each of a's present in b: the order in which the
    // tables list them does not count (a grown table lists keys that share a
    // slot in another order than a table made at its size).
    long na = 0;
    symbol **ka = nullptr;
    dictionary_getkeys(a, &na, &ka);
    long result = na == static_cast<long>(dictionary_getentrycount(b)) ? 0 : 1;
    for (long i = 0; i < na && !result; ++i) {
        symbol *key = ka[i];
        value_view va = view_of(a, key), vb = view_of(b, key);
        if (!va.found || !vb.found) {
            result = 1;
            break;
        }
        // A memory block is no object: it is compared by its bytes, and never
        // equals anything else.
        if (va.block || vb.block) {
            result = va.block && vb.block && blocks_equal(va.ptr, vb.ptr) ? 0 : 1;
            continue;
        }
        result = dictionary_atoms_compare(va.ac, va.av, vb.ac, vb.av, unordered);
    }
    dictionary_freekeys(a, na, ka);
    return result;
}

// --- Arguments ----------------------------------------------------------------------------------

long dictionary_replaceargs(t_dictionary *d, symbol *key, long argc, atom *argv, char marker, char keepunmatched,
                            long *prevc, atom **prevv) {
    if (prevc) *prevc = 0;
    if (prevv) *prevv = nullptr;
    if (!d || !key) return 0;
    {
        // Most entries hold no placeholder at all: nothing to lock, copy or
        // replace. A block holds none, and is not read as atoms.
        if (dictionary_getentryflags(d, key) & DICTIONARY_FLAG_MEMORY) return 0;
        long n = 0;
        atom *stored = nullptr;
        if (dictionary_getatoms_ext(d, key, 0, &n, &stored) ||
            !qor::kernel::atoms_may_take_argument(n, stored, marker))
            return 0;
    }
    hold h(d);
    t_dictionary_entry *e = dictionary_findentry(d, key);
    if (!e) return 0;
    auto flags = static_cast<t_atom_ulong>(dictionary_entry_getflags(e));
    if (flags & DICTIONARY_FLAG_MEMORY) return 0;  // a block holds no placeholders
    long n = 0;
    atom *stored = nullptr;
    if (dictionary_getatoms_ext(d, key, 0, &n, &stored) || n <= 0 || !stored) return 0;

    // Whether the holder of the atoms owns their objects.
    atom head;
    dictionary_entry_getvalue(e, &head);
    t_atomarray *arr = nullptr;
    bool owned = !(flags & shared_bits);
    if (head.type == ATOM_OBJ && head.value.w_obj && object_classname(head.value.w_obj) == csyms().atomarray) {
        arr = reinterpret_cast<t_atomarray *>(head.value.w_obj);
        owned = (arr->flags & ATOMARRAY_FLAG_FREECHILDREN) != 0;
    }

    auto *before = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(n * sizeof(atom))));
    if (!before) return 0;
    systhread_rwlock wl = arr ? atomarray_wrlock(arr) : nullptr;
    std::memcpy(before, stored, static_cast<size_t>(n) * sizeof(atom));
    bool changed = false;
    for (long i = 0; i < n; ++i) {
        if (!atom_replacearg(&stored[i], argc, argv, marker, keepunmatched, 1)) continue;
        if (is_string(before[i])) {
            object *old = before[i].value.w_obj;
            atom_setsym(&before[i], string_symbol(old));
            if (owned) object_free(old);
        }
        if (!owned && is_string(stored[i])) {
            // A holder that owns nothing would never free the string made for it.
            object *made = stored[i].value.w_obj;
            atom_setsym(&stored[i], string_symbol(made));
            object_free(made);
        }
        if (reads_differently(stored[i], before[i])) changed = true;
    }
    if (wl) atomarray_wrunlock(arr);
    if (!changed) {
        sysmem_freeptr(before);
        return 0;
    }
    for (long i = 0; i < n; ++i)
        if (is_string(before[i])) atom_setsym(&before[i], string_symbol(before[i].value.w_obj));
    if (prevc && prevv) {
        *prevc = n;
        *prevv = before;
    } else {
        sysmem_freeptr(before);
    }
    return 1;
}

// --- Methods ------------------------------------------------------------------------------------

void dictionary_copy_addmethods(qorclass *c) {
    if (!c) return;
    class_addmethod(c, as_method(dictionary_clone), "object_clone", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dictionary_clone), "newcopy", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dictionary_copyunique), "copyunique", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dictionary_compare), "compare", ARG_DIRECT, 0);
}

}  // extern "C"
