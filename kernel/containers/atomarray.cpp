// Atom arrays: a growable list of atoms in one memory block, optionally
// owning the objects of its object atoms and optionally guarded by a
// read-write lock.
//
// Every change goes through a handful of primitives working on an array
// whose lock is held (or that has none): realloc_nolock for storage,
// setatoms_impl for whole-list replacement and insert_nolock for adding
// atoms. Storage beyond the count is kept zero-filled.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "kernel/foundation/atom_services.h"
#include "kernel/model/object_model.h"
#include "kernel/containers/value_objects.h"
#include "qor/qor_atomarray.h"
#include "qor/qor_atoms.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_json.h"
#include "qor/qor_string.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"

using qor::kernel::as_method;
using qor::kernel::rwlock_hold;

namespace {

using array = _atomarray;

constexpr t_ptr_uint kLinearGrowth = 0x100000;  // doubling stops above this many atoms
// The most atoms a block can hold without its byte size overflowing a long.
constexpr t_ptr_uint kMaxAtoms = (static_cast<t_ptr_uint>(INT64_MAX) - 64) / sizeof(atom);

qorclass *g_class = nullptr;
bool g_registered = false;

systhread_rwlock lock_of(const array *a) { return (a->flags & ATOMARRAY_FLAG_USELOCK) ? a->lock : nullptr; }
rwlock_hold reading(const array *a) { return rwlock_hold(lock_of(a), false); }
rwlock_hold writing(const array *a) { return rwlock_hold(lock_of(a), true); }

bool owns_objects(const array *a) { return a->flags & ATOMARRAY_FLAG_FREECHILDREN; }

// An owned object is freed when it is there and has a method list.
bool freeable(const atom &at) { return at.type == ATOM_OBJ && at.value.w_obj && at.value.w_obj->messlist; }

void zero_atoms(atom *av, t_atom_long n) {
    if (n > 0) std::memset(static_cast<void *>(av), 0, static_cast<size_t>(n) * sizeof(atom));
}

void copy_atoms(atom *dst, const atom *src, t_atom_long n) {
    if (n > 0) std::memmove(static_cast<void *>(dst), src, static_cast<size_t>(n) * sizeof(atom));
}

// The capacity that holds n atoms: doubling up to kLinearGrowth, then steps
// of kLinearGrowth. 0 when n cannot be held at all.
t_ptr_uint grown_capacity(t_ptr_uint capacity, t_ptr_uint n) {
    if (n > kMaxAtoms) return 0;
    if (capacity >= n) return capacity;
    if (capacity == 0) return n;
    while (capacity < n) capacity = capacity <= kLinearGrowth ? capacity * 2 : capacity + kLinearGrowth;
    return capacity;
}

// The storage of an array made with at most kInlineAtoms atoms lives right
// behind its fields, in the object's own block, and is never freed on its own.
constexpr t_ptr_uint kInlineAtoms = 16;

atom *inline_atoms(array *a) { return reinterpret_cast<atom *>(reinterpret_cast<char *>(a) + sizeof(array)); }

void release_storage(array *a) {
    if (a->atoms != inline_atoms(a)) sysmem_freeptr(a->atoms);
}

// Moves storage kept in the array object into a block of its own, so that it
// can be handed to another array; false when there is no memory for it.
bool detach_storage(array *a) {
    if (a->atoms != inline_atoms(a)) return true;
    auto *block = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(a->capacity * sizeof(atom))));
    if (!block) return false;
    copy_atoms(block, a->atoms, static_cast<t_atom_long>(a->capacity));
    a->atoms = block;
    return true;
}

// True when the list lies in the array's own storage, which the operation
// about to run may move or overwrite.
bool in_storage(const array *a, const atom *av) {
    if (!a->atoms || !av) return false;
    auto p = reinterpret_cast<uintptr_t>(av);
    auto lo = reinterpret_cast<uintptr_t>(a->atoms);
    return p >= lo && p < lo + a->capacity * sizeof(atom);
}

// A private copy of a source list that lies in the array's own storage.
class source_list {
public:
    source_list(const array *a, const atom *av, t_atom_long n) : list_(av) {
        if (n > 0 && in_storage(a, av)) {
            copy_ = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(n * sizeof(atom))));
            if (copy_) copy_atoms(copy_, av, n);
            list_ = copy_;
        }
    }
    ~source_list() { sysmem_freeptr(copy_); }
    source_list(const source_list &) = delete;
    source_list &operator=(const source_list &) = delete;
    // Null when a copy was needed and could not be made.
    const atom *get() const { return list_; }

private:
    const atom *list_;
    atom *copy_ = nullptr;
};

// Owned objects are freed through one work list per thread: while one free
// is under way, the owned objects of arrays freed inside it are handed to the
// outermost free, which frees them in a loop. A value nested a hundred
// thousand deep is so freed at a constant depth of calls.
thread_local std::vector<object *> *t_pending_frees = nullptr;

void free_owned(object *o) {
    if (t_pending_frees) {
        try {
            t_pending_frees->push_back(o);
            return;
        } catch (...) {
        }
        freeobject(o);  // no room in the list: freed at once
        return;
    }
    std::vector<object *> pending;
    t_pending_frees = &pending;
    freeobject(o);
    while (!pending.empty()) {
        object *next = pending.back();
        pending.pop_back();
        freeobject(next);
    }
    t_pending_frees = nullptr;
}

// The owned objects an operation lets go of. They are freed at the end, in
// the order they were collected, each once, and only when the array's new
// contents no longer hold them: an object stored again in the same call
// stays alive.
class object_reaper {
public:
    void collect(const atom *av, t_atom_long n) {
        for (t_atom_long i = 0; i < n; ++i)
            if (freeable(av[i])) add(av[i].value.w_obj);
    }
    void collect_one(object *o) { add(o); }

    // Frees what was collected, sparing the objects of keep.
    void reap(const atom *keep = nullptr, t_atom_long nkeep = 0) {
        if (count_ == 0) return;
        if (count_ <= kInline && nkeep <= kLinearKeep)
            reap_few(keep, nkeep);
        else
            reap_many(keep, nkeep);
        count_ = 0;
        order_.clear();
    }

private:
    // Most arrays own a handful of objects: those are checked against each
    // other and against keep directly, without any allocation.
    static constexpr std::size_t kInline = 16;
    static constexpr t_atom_long kLinearKeep = 64;

    object *const *items() const { return count_ <= kInline ? inline_ : order_.data(); }

    static bool kept(object *o, const atom *keep, t_atom_long nkeep) {
        for (t_atom_long i = 0; i < nkeep; ++i)
            if (keep[i].type == ATOM_OBJ && keep[i].value.w_obj == o) return true;
        return false;
    }

    void reap_few(const atom *keep, t_atom_long nkeep) {
        object *items[kInline];
        std::copy(inline_, inline_ + count_, items);
        for (std::size_t i = 0; i < count_; ++i) {
            object *o = items[i];
            if (std::find(items, items + i, o) != items + i) continue;  // freed already
            if (!kept(o, keep, nkeep)) free_owned(o);
        }
    }

    void reap_many(const atom *keep, t_atom_long nkeep) {
        try {
            std::vector<object *> order(items(), items() + count_);
            std::vector<object *> sorted(order);
            std::sort(sorted.begin(), sorted.end());
            sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
            std::vector<char> done(sorted.size(), 0);
            auto slot = [&](object *o) -> long {
                auto it = std::lower_bound(sorted.begin(), sorted.end(), o);
                return it != sorted.end() && *it == o ? it - sorted.begin() : -1;
            };
            for (t_atom_long i = 0; i < nkeep; ++i)
                if (keep[i].type == ATOM_OBJ)
                    if (long k = slot(keep[i].value.w_obj); k >= 0) done[static_cast<size_t>(k)] = 1;
            for (object *o : order) {
                long k = slot(o);
                if (done[static_cast<size_t>(k)]) continue;
                done[static_cast<size_t>(k)] = 1;
                free_owned(o);
            }
        } catch (...) {
            cpost("atomarray: out of memory while freeing %ld objects", static_cast<long>(count_));
        }
    }

    void add(object *o) {
        try {
            if (count_ < kInline) {
                inline_[count_++] = o;
                return;
            }
            if (count_ == kInline) order_.assign(inline_, inline_ + kInline);
            order_.push_back(o);
            ++count_;
        } catch (...) {
            cpost("atomarray: out of memory; an owned object is not freed");
        }
    }

    object *inline_[kInline];
    std::size_t count_ = 0;
    std::vector<object *> order_;  // all of them, once there are more than kInline
};

void set_flags(array *a, long flags);

// Each object atom receives the clone of its object ("object_clone"); one
// that cannot be cloned leaves a null object and a line in the log. Nested
// atom arrays are cloned through a work list, not by nested calls: each copy
// first takes its source's atoms as they are, and its object atoms are
// cloned in turn, so the depth of a value costs memory, not stack.
void clone_one(atom &at, bool null_too, std::vector<std::pair<atom *, t_atom_long>> &work) {
    if (at.type != ATOM_OBJ) return;
    object *o = at.value.w_obj;
    if (!o && !null_too) return;
    object *clone = nullptr;
    if (o && qor::kernel::is_object(o) && qor::kernel::class_of_valid(o) == g_class) {
        auto *src = reinterpret_cast<array *>(o);
        array *copy = atomarray_new(0, nullptr);
        if (copy) {
            auto hold = reading(src);
            if (atomarray_realloc_nolock(copy, static_cast<long>(src->count), 1, 0) == 0) {
                copy_atoms(copy->atoms, src->atoms, src->count);
                set_flags(copy, src->flags);
            } else {
                freeobject(&copy->ob);
                copy = nullptr;
            }
        }
        if (copy && copy->count > 0) {
            try {
                work.emplace_back(copy->atoms, copy->count);
            } catch (...) {
                zero_atoms(copy->atoms, copy->count);  // not cloned: let go of the shared objects
                copy->count = 0;
            }
        }
        clone = &copy->ob;
        if (!copy) clone = nullptr;
    } else if (o) {
        clone = qor::kernel::atom_object_clone(o);
    }
    if (!clone) {
        qorclass *c = qor::kernel::is_object(o) ? qor::kernel::class_of_valid(o) : nullptr;
        cpost("atomarray_clone: non-clonable entity; class is %s", c && c->name ? c->name->name : "<NULL>");
    }
    at.value.w_obj = clone;
}

void clone_objects(atom *av, t_atom_long n, bool null_too) {
    std::vector<std::pair<atom *, t_atom_long>> work;
    for (t_atom_long i = 0; i < n; ++i)
        if (av[i].type == ATOM_OBJ) clone_one(av[i], null_too, work);
    while (!work.empty()) {
        auto [list, count] = work.back();
        work.pop_back();
        for (t_atom_long i = 0; i < count; ++i)
            if (list[i].type == ATOM_OBJ) clone_one(list[i], false, work);
    }
}

void set_flags(array *a, long flags) {
    a->flags = flags;
    if ((flags & ATOMARRAY_FLAG_USELOCK) && !a->lock) {
        systhread_rwlock lock = nullptr;
        if (systhread_rwlock_new(&lock, SYSTHREAD_RWLOCK_NORMAL) == 0) a->lock = lock;
    } else if (!(flags & ATOMARRAY_FLAG_USELOCK) && a->lock) {
        systhread_rwlock_free(a->lock);
        a->lock = nullptr;
    }
}

// Frees the owned objects and empties the array; the storage stays.
// Empties the array, freeing the objects it owns. An array about to be
// freed leaves its atoms as they are (clearing them was most of freeing an
// array of thousands of symbols).
void dispose_nolock(array *a, bool clear = true) {
    object_reaper reaper;
    if (owns_objects(a)) reaper.collect(a->atoms, a->count);
    if (clear) zero_atoms(a->atoms, a->count);
    a->count = 0;
    reaper.reap();
}

// The common case of plain atoms replacing plain atoms in storage that has
// room for them: one pass copies them and looks out for objects, old or new,
// stopping at the first; true when it copied them all and the array holds
// them (what stood beyond them cut). The prefix it copied before stopping
// held no objects, and the general road redoes the whole list after it.
bool set_plain_atoms(array *a, const atom *src, t_atom_long n) {
    if (n <= 0 || !src || a->capacity < static_cast<t_ptr_uint>(n) || in_storage(a, src)) return false;
    atom *dst = a->atoms;
    const t_atom_long old = a->count;
    const t_atom_long both = std::min(old, n);
    for (t_atom_long i = 0; i < both; ++i) {
        if (src[i].type == ATOM_OBJ || dst[i].type == ATOM_OBJ) return false;
        dst[i] = src[i];
    }
    for (t_atom_long i = both; i < n; ++i) {
        if (src[i].type == ATOM_OBJ) return false;
        dst[i] = src[i];
    }
    object_reaper reaper;
    if (old > n) {
        if (owns_objects(a)) reaper.collect(dst + n, old - n);
        zero_atoms(dst + n, old - n);
    }
    a->count = n;
    reaper.reap();
    return true;
}

long setatoms_impl(array *a, symbol *s, long ac, const atom *av, bool clone) {
    if (!a) return QOR_ERR_GENERIC;
    if (ac < 0) ac = 0;
    const t_atom_long start = s ? 1 : 0;
    if (static_cast<t_ptr_uint>(ac) >= kMaxAtoms) return QOR_ERR_GENERIC;
    const t_atom_long end = start + ac;
    if (!s && set_plain_atoms(a, av, ac)) return QOR_ERR_NONE;
    source_list source(a, av, ac);
    if (av && ac > 0 && !source.get()) return QOR_ERR_GENERIC;

    // Every owned object of the old contents is overwritten or cut; those
    // that the new contents hold again are spared below.
    object_reaper reaper;
    if (owns_objects(a)) reaper.collect(a->atoms, a->count);
    if (a->capacity < static_cast<t_ptr_uint>(end)) {
        zero_atoms(a->atoms, a->count);
        a->count = 0;
        if (atomarray_realloc_nolock(a, end, 0, 0) != 0) {
            reaper.reap();
            return QOR_ERR_GENERIC;
        }
    }
    atom *dst = a->atoms;
    if (end > 0) {
        if (s) atom_setsym(&dst[0], s);
        if (source.get())
            copy_atoms(dst + start, source.get(), ac);
        else
            zero_atoms(dst + start, ac);
        if (clone) clone_objects(dst + start, ac, true);
    }
    if (a->count > end) zero_atoms(dst + end, a->count - end);
    a->count = end;
    reaper.reap(dst, end);
    return QOR_ERR_NONE;
}

// Inserts n atoms before atom index (0 <= index <= count). An empty array is
// set instead, which accepts only index 0.
void insert_nolock(array *a, t_atom_long index, t_atom_long n, const atom *av) {
    if (!a || n <= 0 || !av || index < 0 || index > a->count) return;
    if (a->count == 0 || !a->atoms) {
        setatoms_impl(a, nullptr, n, av, false);
        return;
    }
    source_list source(a, av, n);
    if (!source.get()) return;
    if (static_cast<t_ptr_uint>(n) > kMaxAtoms - static_cast<t_ptr_uint>(a->count)) return;
    if (atomarray_realloc_nolock(a, a->count + n, 0, 1) != 0) return;
    copy_atoms(a->atoms + index + n, a->atoms + index, a->count - index);
    copy_atoms(a->atoms + index, source.get(), n);
    a->count += n;
}

// Removes atom index, moving the later atoms down; false when out of range.
bool remove_nolock(array *a, t_atom_long index, atom *removed) {
    if (!a || index < 0 || index >= a->count) return false;
    if (removed) *removed = a->atoms[index];
    copy_atoms(a->atoms + index, a->atoms + index + 1, a->count - index - 1);
    zero_atoms(a->atoms + a->count - 1, 1);
    --a->count;
    return true;
}

// A new JSON writer, when the JSON layer is loaded.
object *json_writer_new() {
    static symbol *const name = gensym("jsonwriter");
    if (!class_getifloaded(gensym("nobox"), name, nullptr)) return nullptr;
    return static_cast<object *>(object_new_imp(gensym("nobox"), name, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr));
}

void *call(object *x, symbol *selector, void *a1) {
    return object_method_imp(x, selector, a1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" {

// --- Creation and flags --------------------------------------------------------------------

t_atomarray *atomarray_new(long ac, atom *av) {
    if (!g_class) atomarray_init();
    if (ac < 0) ac = 0;
    const t_ptr_uint capacity = grown_capacity(0, static_cast<t_ptr_uint>(ac));
    const bool inside = ac > 0 && capacity <= kInlineAtoms && g_class &&
                        g_class->size == static_cast<t_atom_long>(sizeof(array));
    const long extra = inside ? static_cast<long>(capacity * sizeof(atom)) : 0;
    auto *a = static_cast<array *>(qor::kernel::object_alloc_extra(g_class, extra));
    if (!a) return nullptr;
    a->count = 0;
    a->atoms = nullptr;
    a->flags = 0;
    a->capacity = 0;
    a->lock = nullptr;
    if (inside) {
        a->atoms = inline_atoms(a);
        a->capacity = capacity;
        a->count = ac;
        if (av)
            copy_atoms(a->atoms, av, ac);
        else
            std::memset(static_cast<void *>(a->atoms), 0, static_cast<size_t>(extra));
        return a;
    }
    if (atomarray_realloc_nolock(a, ac, 1, 0) != 0) {
        a->count = 0;
        return a;
    }
    if (ac > 0 && av) copy_atoms(a->atoms, av, ac);
    return a;
}

t_atomarray *atomarray_newflags(long ac, atom *av, long flags) {
    array *a = atomarray_new(ac, av);
    if (a) set_flags(a, flags);
    return a;
}

void atomarray_flags(t_atomarray *a, long flags) {
    if (a) set_flags(a, flags);
}

long atomarray_getflags(t_atomarray *a) { return a ? a->flags : 0; }

void atomarray_free(t_atomarray *a) {
    if (!a) return;
    systhread_rwlock lock = lock_of(a);
    {
        rwlock_hold hold(lock, true);
        dispose_nolock(a, false);
        release_storage(a);
        a->atoms = nullptr;
        a->capacity = 0;
    }
    if (a->lock) {
        systhread_rwlock_free(a->lock);
        a->lock = nullptr;
    }
}

// --- Whole contents --------------------------------------------------------------------------

long atomarray_setatoms(t_atomarray *a, long ac, atom *av) {
    if (!a) return QOR_ERR_GENERIC;
    auto hold = writing(a);
    return setatoms_impl(a, nullptr, ac, av, false);
}

long atomarray_setatoms64(t_atomarray *a, t_atom_long ac, atom *av) { return atomarray_setatoms(a, ac, av); }

long atomarray_setatoms_nolock(t_atomarray *a, long ac, atom *av) { return setatoms_impl(a, nullptr, ac, av, false); }

long atomarray_setatoms_gimme(t_atomarray *a, symbol *s, long ac, atom *av) {
    if (!a) return QOR_ERR_GENERIC;
    auto hold = writing(a);
    return setatoms_impl(a, s, ac, av, false);
}

long atomarray_setatoms_clone(t_atomarray *a, long ac, atom *av) {
    if (!a) return QOR_ERR_GENERIC;
    auto hold = writing(a);
    return setatoms_impl(a, nullptr, ac, av, true);
}

long atomarray_setatoms_clone_nolock(t_atomarray *a, long ac, atom *av) {
    return setatoms_impl(a, nullptr, ac, av, true);
}

long atomarray_getatoms(t_atomarray *a, long *ac, atom **av) {
    if (!a || !ac || !av) return QOR_ERR_GENERIC;
    auto hold = reading(a);
    *ac = a->count;
    *av = a->atoms;
    return QOR_ERR_NONE;
}

long atomarray_getatoms64(t_atomarray *a, t_atom_long *ac, atom **av) { return atomarray_getatoms(a, ac, av); }

long atomarray_copyatoms(t_atomarray *a, long *ac, atom **av) {
    if (!a || !ac || !av) return QOR_ERR_GENERIC;
    auto hold = reading(a);
    return copyatoms(a->count, a->atoms, ac, av);
}

long atomarray_copyatoms_alloc(t_atomarray *a, long *ac, atom **av, char *alloc) {
    if (alloc) *alloc = 0;
    if (!a || !ac || !av) return QOR_ERR_GENERIC;
    auto hold = reading(a);
    const t_atom_long n = a->count;
    if (n <= 0) {
        *ac = 0;
        *av = nullptr;
        return QOR_ERR_GENERIC;
    }
    if (*ac >= n && *av) {
        copy_atoms(*av, a->atoms, n);
        *ac = n;
        return QOR_ERR_NONE;
    }
    auto *list = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(n * sizeof(atom))));
    if (!list) {
        *ac = 0;
        *av = nullptr;
        return QOR_ERR_GENERIC;
    }
    copy_atoms(list, a->atoms, n);
    *ac = n;
    *av = list;
    if (alloc) *alloc = 1;
    return QOR_ERR_NONE;
}

long atomarray_cloneatoms(t_atomarray *a, long *ac, atom **av) {
    if (!a) return QOR_ERR_GENERIC;
    auto hold = reading(a);
    return cloneatoms(a->count, a->atoms, ac, av);
}

long atomarray_getsize(t_atomarray *a) {
    if (!a) return 0;
    auto hold = reading(a);
    return a->count;
}

void atomarray_clear(t_atomarray *a) {
    if (!a) return;
    auto hold = writing(a);
    zero_atoms(a->atoms, a->count);
    a->count = 0;
}

void atomarray_dispose(t_atomarray *a) {
    if (!a) return;
    auto hold = writing(a);
    dispose_nolock(a);
}

void atomarray_dispose_nolock(t_atomarray *a) {
    if (a) dispose_nolock(a);
}

void atomarray_dispose_nolock_free(t_atomarray *a) {
    if (!a) return;
    dispose_nolock(a);
    release_storage(a);
    a->atoms = nullptr;
    a->capacity = 0;
}

// --- Single atoms ----------------------------------------------------------------------------

long atomarray_getindex(t_atomarray *a, long index, atom *out) {
    if (!a || !out) return QOR_ERR_GENERIC;
    auto hold = reading(a);
    if (index < 0 || index >= a->count) return QOR_ERR_GENERIC;
    *out = a->atoms[index];
    return QOR_ERR_NONE;
}

long atomarray_setindex_nolock(t_atomarray *a, long index, atom *at) {
    if (!a || !at || index < 0 || index >= a->count) return QOR_ERR_GENERIC;
    a->atoms[index] = *at;
    return QOR_ERR_NONE;
}

long atomarray_setindex(t_atomarray *a, long index, atom *at) {
    if (!a) return QOR_ERR_GENERIC;
    auto hold = writing(a);
    return atomarray_setindex_nolock(a, index, at);
}

void atomarray_appendatoms_nolock(t_atomarray *a, long n, atom *av) {
    if (a) insert_nolock(a, a->count, n, av);
}

void atomarray_appendatoms(t_atomarray *a, long n, atom *av) {
    if (!a) return;
    auto hold = writing(a);
    insert_nolock(a, a->count, n, av);
}

void atomarray_appendatom(t_atomarray *a, atom *at) { atomarray_appendatoms(a, 1, at); }

void atomarray_prependatoms_nolock(t_atomarray *a, long n, atom *av) { insert_nolock(a, 0, n, av); }

void atomarray_prependatoms(t_atomarray *a, long n, atom *av) {
    if (!a) return;
    auto hold = writing(a);
    insert_nolock(a, 0, n, av);
}

void atomarray_prependatom(t_atomarray *a, atom *at) { atomarray_prependatoms(a, 1, at); }

void atomarray_insertatom_atindex_nolock(t_atomarray *a, long index, atom *at) { insert_nolock(a, index, 1, at); }

void atomarray_insertatom_atindex(t_atomarray *a, long index, atom *at) {
    if (!a) return;
    auto hold = writing(a);
    insert_nolock(a, index, 1, at);
}

void atomarray_chuckindex(t_atomarray *a, long index) {
    if (!a) return;
    auto hold = writing(a);
    remove_nolock(a, index, nullptr);
}

void atomarray_deleteindex_nolock(t_atomarray *a, long index, char freeit) {
    atom removed;
    if (!remove_nolock(a, index, &removed)) return;
    if (freeit && freeable(removed)) free_owned(removed.value.w_obj);
}

long atomarray_shift(t_atomarray *a, long index, long direction) {
    if (!a) return QOR_ERR_NONE;
    auto hold = writing(a);
    if (index < 0 || index >= a->count || direction == 0) return QOR_ERR_NONE;
    const t_atom_long n = a->count - 1 - index;
    if (direction < 0)
        copy_atoms(a->atoms + index, a->atoms + index + 1, n);
    else
        copy_atoms(a->atoms + index + 1, a->atoms + index, n);
    return QOR_ERR_NONE;
}

// --- Storage ---------------------------------------------------------------------------------

long atomarray_realloc_nolock(t_atomarray *a, long n, char setcount, char keep) {
    if (!a || n < 0) return QOR_ERR_GENERIC;
    if (!keep && a->count > 0) dispose_nolock(a);
    const auto want = static_cast<t_ptr_uint>(n);
    if (a->capacity < want) {
        const t_ptr_uint capacity = grown_capacity(a->capacity, want);
        if (!capacity) return QOR_ERR_OUT_OF_MEM;
        const unsigned long bytes = capacity * sizeof(atom);
        atom *storage;
        if (keep && a->atoms == inline_atoms(a)) {
            storage = reinterpret_cast<atom *>(sysmem_newptrclear(bytes));
            if (storage) copy_atoms(storage, a->atoms, static_cast<t_atom_long>(a->capacity));
        } else if (keep) {
            storage = reinterpret_cast<atom *>(sysmem_resizeptrclear(a->atoms, bytes));
        } else {
            storage = reinterpret_cast<atom *>(sysmem_newptrclear(bytes));
            if (storage) release_storage(a);
        }
        if (!storage) return QOR_ERR_OUT_OF_MEM;
        a->atoms = storage;
        a->capacity = capacity;
    }
    if (n < a->count) zero_atoms(a->atoms + n, a->count - n);  // what is cut stays zero-filled
    if (setcount || n < a->count) a->count = n;
    return QOR_ERR_NONE;
}

long atomarray_reserve(t_atomarray *a, long n) {
    if (!a || n < 0) return QOR_ERR_GENERIC;
    auto hold = writing(a);
    return atomarray_realloc_nolock(a, n, 0, 1);
}

long atomarray_shrink(t_atomarray *a) {
    if (!a) return QOR_ERR_NONE;
    auto hold = writing(a);
    if (a->capacity == static_cast<t_ptr_uint>(a->count)) return QOR_ERR_NONE;
    if (a->count == 0) {
        release_storage(a);
        a->atoms = nullptr;
        a->capacity = 0;
        return QOR_ERR_NONE;
    }
    auto *storage = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(a->count * sizeof(atom))));
    if (!storage) return QOR_ERR_NONE;
    copy_atoms(storage, a->atoms, a->count);
    release_storage(a);
    a->atoms = storage;
    a->capacity = static_cast<t_ptr_uint>(a->count);
    return QOR_ERR_NONE;
}

// --- Copies ----------------------------------------------------------------------------------

t_atomarray *atomarray_duplicate(t_atomarray *a) {
    if (!a) return nullptr;
    auto hold = reading(a);
    return atomarray_new(a->count, a->atoms);
}

long atomarray_clone_to_existing(t_atomarray *src, t_atomarray *dst) {
    if (!src || !dst || src == dst) return QOR_ERR_GENERIC;
    auto from = reading(src);
    auto to = writing(dst);
    if (atomarray_realloc_nolock(dst, src->count, 1, 0) != 0) return QOR_ERR_GENERIC;
    set_flags(dst, (dst->flags & ATOMARRAY_FLAG_USELOCK) | src->flags);
    copy_atoms(dst->atoms, src->atoms, src->count);
    clone_objects(dst->atoms, dst->count, false);
    return QOR_ERR_NONE;
}

t_atomarray *atomarray_clone(t_atomarray *a) {
    if (!a) return nullptr;
    array *copy = atomarray_new(0, nullptr);
    if (!copy) return nullptr;
    if (atomarray_clone_to_existing(a, copy) != 0) {
        freeobject(&copy->ob);
        return nullptr;
    }
    return copy;
}

// --- Walks and text --------------------------------------------------------------------------

void atomarray_funall(t_atomarray *a, t_atomarray_fn fn, void *arg) {
    if (!a || !fn) return;
    auto hold = writing(a);
    // The count and storage are read afresh on every step: fn may change the array.
    for (t_atom_long i = 0; i < a->count; ++i) {
        atom *at = a->atoms + i;
        hold.drop();
        fn(at, arg);
        hold.take();
    }
}

long atomarray_getvaluetext(t_atomarray *a, long *textsize, char **text) {
    if (!a || !textsize || !text) return QOR_ERR_GENERIC;
    object *writer = json_writer_new();
    if (!writer) {
        char *block = sysmem_newptr(4);
        if (block) std::memcpy(block, "[ ]", 4);
        *text = block;
        return QOR_ERR_NONE;
    }
    // The writer may retain and release what it writes: an array that nobody
    // retained must survive that.
    const bool retained = object_retain(&a->ob) == 0;
    // The writer reads the atoms through "copyatoms", which takes the read
    // lock itself.
    atom value;
    atom_setobj(&value, a);
    static symbol *const writeatom = gensym("writeatom");
    static symbol *const getoutput = gensym("getoutput");
    call(writer, writeatom, &value);
    t_handle output = nullptr;
    call(writer, getoutput, &output);
    if (output && *output) {
        const size_t n = std::strlen(*output);
        if (char *block = sysmem_newptr(static_cast<long>(n + 1))) {
            std::memcpy(block, *output, n + 1);
            *text = block;
            *textsize = static_cast<long>(n);
        }
    }
    // The output handle is the writer's and goes with it.
    freeobject(writer);
    if (retained) object_release(&a->ob);
    return QOR_ERR_NONE;
}

// --- JSON in memory ------------------------------------------------------------------------

long atomarray_serializeblob(t_atomarray *a, char ***text) {
    if (!a || !text) return QOR_ERR_GENERIC;
    t_jsonwriter *w = jsonwriter_new();
    if (!w) return QOR_ERR_GENERIC;
    long r = jsonwriter_writeatomarray(w, a);
    t_handle out = nullptr;
    if (r == 0) r = jsonwriter_getoutput(w, &out);
    if (r == 0 && out) {
        jsonwriter_detachoutput(w, 1);
        *text = out;
    }
    freeobject(reinterpret_cast<object *>(w));
    return r;
}

long atomarray_deserializeblob(t_atomarray *a, long, const char *text) {
    if (!a || !text) return QOR_ERR_GENERIC;
    t_jsonreader *reader = jsonreader_new();
    if (!reader) return QOR_ERR_GENERIC;
    atom result{};
    long r = jsonreader_parse(reader, text, &result);
    freeobject(reinterpret_cast<object *>(reader));
    if (r != 0 || result.type != ATOM_OBJ || !result.value.w_obj) return r;
    static symbol *const atomarray_name = gensym("atomarray");
    if (object_classname(result.value.w_obj) != atomarray_name) {
        freeobject(result.value.w_obj);
        return r;
    }
    auto *parsed = reinterpret_cast<array *>(result.value.w_obj);
    {
        auto hold = writing(a);
        if (!detach_storage(a) || !detach_storage(parsed)) {
            freeobject(&parsed->ob);
            return QOR_ERR_OUT_OF_MEM;
        }
        std::swap(a->count, parsed->count);
        std::swap(a->atoms, parsed->atoms);
        std::swap(a->capacity, parsed->capacity);
        // The former atoms go as a's own flags say: objects a did not own
        // are left alone.
        parsed->flags = (parsed->flags & ~static_cast<t_atom_long>(ATOMARRAY_FLAG_FREECHILDREN)) |
                        (a->flags & ATOMARRAY_FLAG_FREECHILDREN);
        for (t_atom_long i = 0; i < a->count; ++i) {
            atom &at = a->atoms[i];
            if (at.type == ATOM_OBJ && at.value.w_obj && object_classname(at.value.w_obj) == gensym("string"))
                string_toatom(&at);
        }
    }
    freeobject(&parsed->ob);
    return r;
}

// --- The lock --------------------------------------------------------------------------------

systhread_rwlock atomarray_wrlock(t_atomarray *a) {
    systhread_rwlock lock = a ? lock_of(a) : nullptr;
    if (lock) systhread_rwlock_wrlock(lock);
    return lock;
}

void atomarray_wrunlock(t_atomarray *a) {
    if (systhread_rwlock lock = a ? lock_of(a) : nullptr) systhread_rwlock_wrunlock(lock);
}

long atomarray_rdlock(t_atomarray *a) {
    systhread_rwlock lock = a ? lock_of(a) : nullptr;
    if (lock) systhread_rwlock_rdlock(lock);
    return reinterpret_cast<long>(lock);
}

void atomarray_rdunlock(t_atomarray *a) {
    if (systhread_rwlock lock = a ? lock_of(a) : nullptr) systhread_rwlock_rdunlock(lock);
}

// --- The class -------------------------------------------------------------------------------

void atomarray_init(void) {
    if (!g_class) {
        qorclass *c = class_new("atomarray", as_method(atomarray_new), as_method(atomarray_free), sizeof(array),
                                nullptr, ARG_DIRECT, 0);
        if (!c) return;
        struct entry {
            const char *name;
            method fn;
        };
        const entry methods[] = {
            {"reserve", as_method(atomarray_reserve)},
            {"shrink", as_method(atomarray_shrink)},
            {"setatoms", as_method(atomarray_setatoms)},
            {"getatoms", as_method(atomarray_getatoms)},
            {"setatoms64", as_method(atomarray_setatoms64)},
            {"getatoms64", as_method(atomarray_getatoms64)},
            {"copyatoms", as_method(atomarray_copyatoms)},
            {"getvalueof", as_method(atomarray_copyatoms)},
            {"setvalueof", as_method(atomarray_setatoms)},
            {"getindex", as_method(atomarray_getindex)},
            {"setindex", as_method(atomarray_setindex)},
            {"duplicate", as_method(atomarray_duplicate)},
            {"getsize", as_method(atomarray_getsize)},
            {"object_clone", as_method(atomarray_clone)},
            {"append", as_method(atomarray_appendatom)},
            {"appendatoms", as_method(atomarray_appendatoms)},
            {"chuckindex", as_method(atomarray_chuckindex)},
            {"clear", as_method(atomarray_clear)},
            {"dispose", as_method(atomarray_dispose)},
            {"funall", as_method(atomarray_funall)},
            {"getvaluetext", as_method(atomarray_getvaluetext)},
            {"serializeblob", as_method(atomarray_serializeblob)},
            {"deserializeblob", as_method(atomarray_deserializeblob)},
            {"clone_to_existing", as_method(atomarray_clone_to_existing)},
        };
        for (const entry &m : methods) class_addmethod(c, m.fn, m.name, ARG_DIRECT, 0);
        g_class = c;
    }
    // Made before the name spaces exist (an early atomarray_new), the class is
    // registered when start-up gets here.
    if (!g_registered) g_registered = class_register(gensym("nobox"), g_class) == 0;
}

}  // extern "C"
