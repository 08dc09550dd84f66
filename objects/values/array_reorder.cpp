// Array boxes that join and reorder without looking at the elements:
// array.concat, array.rotate, array.reverse and array.shuffle (alias
// array.scramble), which also reports its permutation.
#include <algorithm>
#include <cstring>

#include "kernel/foundation/utilities.h"
#include "objects/values/array_family.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
using namespace qor::objects::values::family;

namespace {

// --- array.concat --------------------------------------------------------------------------------

struct t_concat {
    object ob;
};
qorclass *g_concat = nullptr;

void *concat_new() {
    auto *x = static_cast<t_concat *>(object_alloc(g_concat));
    if (x) setup_box(&x->ob, false);
    return x;
}

// Puts the right array after the left one: with 3 and 2 elements the storage has 5 places and the
// second copy starts at place 3. Both copies retain, since the objects are then held by the inputs
// and the output alike.
void concat_bang(t_concat *x) {
    {
        locked l(&x->ob);
        t_atomarray *a = l.in(0), *b = l.in(1), *out = l.out(0);
        if (a && b && out) {
            bool ok = false;
            atom *dst = result_storage(&x->ob, out, a->count + b->count, "array.concat", &ok);
            if (ok) {
                copy_retaining(dst, a->atoms, a->count);
                copy_retaining(dst + a->count, b->atoms, b->count);
            }
        }
    }
    // Sent outside the block, so the locks are gone before a receiver runs.
    send_array_outlet(&x->ob, 0);
}

void concat_assist(t_concat *, void *, long io, long i, char *s) {
    if (io == assist_inlet)
        write_name(s, i == 0 ? "left array in will be concatenated with the right array" : "set right array");
    else
        write_name(s, "array out");
}

// --- array.rotate --------------------------------------------------------------------------------

qorclass *g_rotate = nullptr;

// Rotates by two block copies and no element-wise moves, so the cost does not grow with the
// amount.
void rotate_bang(t_numbered *x) {
    {
        locked l(&x->ob);
        t_atomarray *v = l.in(0), *out = l.out(0);
        const t_atom_long n = v ? v->count : 0;
        // An empty array must not get past this test, because the next line divides by n.
        if (n > 0 && out) {
            const t_atom_long r = x->number % n;  // the sign of the amount
            bool ok = false;
            atom *dst = result_storage(&x->ob, out, n, "array.rotate", &ok);
            if (ok) {
                // r > 0: the last r elements first; r < 0: from -r on first.
                const t_atom_long first = r > 0 ? n - r : -r;
                copy_atoms(dst, v->atoms + first, n - first);
                copy_atoms(dst + (n - first), v->atoms, first);
                // The two copies move bare atoms, so the references are taken here once for the
                // whole result.
                retain_objects(dst, n);
            }
        }
    }
    send_array_outlet(&x->ob, 0);
}

void rotate_assist(t_numbered *, void *, long io, long i, char *s) {
    if (io == assist_inlet)
        write_name(s, i == 0 ? "array to rotate" : "positions to rotate (negative to rotate left)");
    else
        write_name(s, "array out");
}

// --- array.reverse -------------------------------------------------------------------------------

struct t_reverse {
    object ob;
};
qorclass *g_reverse = nullptr;

void *reverse_new() {
    auto *x = static_cast<t_reverse *>(object_alloc(g_reverse));
    if (x) setup_box(&x->ob, true);
    return x;
}

void reverse_bang(t_reverse *x) {
    {
        locked l(&x->ob);
        t_atomarray *v = l.in(0), *out = l.out(0);
        if (v && out) {
            bool ok = false;
            atom *dst = result_storage(&x->ob, out, v->count, "array.reverse", &ok);
            if (ok) {
                // reverse_copy needs source and destination not to overlap, which holds because
                // dst is the outlet's storage and not the inlet's. It copies bare atoms, hence the
                // retain that follows.
                std::reverse_copy(v->atoms, v->atoms + v->count, dst);
                retain_objects(dst, v->count);
            }
        }
    }
    send_array_outlet(&x->ob, 0);
}

void reverse_assist(t_reverse *, void *, long io, long, char *s) {
    write_name(s, io == assist_inlet ? "array in" : "reversed array out");
}

// --- array.shuffle -------------------------------------------------------------------------------

struct t_shuffle {
    object ob;
    uint64_t state[4];
    void *list_outlet;
    long last_inlet;
    bool scramble;
};
qorclass *g_shuffle = nullptr;

void *shuffle_new(symbol *s, long, atom *) {
    auto *x = static_cast<t_shuffle *>(object_alloc(g_shuffle));
    if (!x) return nullptr;
    // Made before setup_box so that it lies to the right of the array outlet, which is outlet 0.
    x->list_outlet = outlet_new(&x->ob, nullptr);
    setup_box(&x->ob, true);
    x->scramble = alias_index(s, {"array.scramble"}) == 0;
    x->last_inlet = 0;
    random_xoshiro256_seed(0, x->state);
    return x;
}

void shuffle_atomproc(t_shuffle *x, long ac, atom *av, long kind) {
    const long i = proxy_getinlet(&x->ob);
    // Must be set before the default processor runs, because for inlet 0 that processor bangs the
    // box and shuffle_bang reads this field. A list on the right inlet is only stored, and a later
    // bang then shuffles that one.
    x->last_inlet = i > 0 ? i : 0;
    arrayobj_atomproc_default_impl(&x->ob, ac, av, kind, 1);
}

void shuffle_bang(t_shuffle *x) {
    t_atom_long n = 0;
    locked l(&x->ob);
    t_atomarray *source = x->last_inlet == 1 ? l.in(1) : l.in(0), *out = l.out(0);
    if (!source || !l.in(0) || !l.in(1) || !out || source->count == 0) return;
    n = source->count;
    // One buffer holds both halves: the indexes in the first n places, a working copy of the atoms
    // in the next n. Shuffling the copy leaves the inlet's array in its order.
    scratch list(&x->ob, 2 * n);
    if (!list) {
        object_error(&x->ob, "array.shuffle: out of memory for %lld atoms", static_cast<long long>(n));
        return;
    }
    atom *index = list.data(), *copy = list.data() + n;
    for (t_atom_long k = 0; k < n; ++k) atom_setlong(index + k, k);
    copy_atoms(copy, source->atoms, n);
    for (t_atom_long k = 0; k < n; ++k) {
        // The cast to unsigned keeps the remainder between 0 and n - 1 even if the generator's
        // value is negative.
        const auto j = static_cast<t_atom_long>(static_cast<uint64_t>(random_xoshiro256_nextint(x->state)) %
                                                static_cast<uint64_t>(n));
        // Both halves get the same swaps, so copy[k] stays the source element at index[k]. With a
        // b c and a first swap of 0 and 2, the indexes are 2 1 0 and the copy is c b a.
        std::swap(index[k], index[j]);
        std::swap(copy[k], copy[j]);
    }
    const bool ok = set_result(&x->ob, out, copy, n, "array.shuffle");
    // Unlocked by hand because l lasts to the end of the function and the output must go out
    // without the locks. The index list stays valid, as it belongs to list.
    l.unlock();
    if (!ok) return;
    // The index list goes out when one message carries it; the array always.
    if (n > kMaxMessageAtoms)
        object_error(&x->ob, "array.shuffle: an index list of %lld atoms is more than one message carries (%ld)",
                     static_cast<long long>(n), kMaxMessageAtoms);
    else
        outlet_list(x->list_outlet, nullptr, static_cast<short>(n), index);
    // Sent after the index list, so a receiver of the array already has the matching indexes.
    send_array_outlet(&x->ob, 0);
}

void shuffle_assist(t_shuffle *, void *, long io, long i, char *s) {
    if (io == assist_inlet)
        write_name(s, i == 0 ? "array in (trigger output)" : "set array");
    else
        write_name(s, i == 0 ? "scrambled array out" : "reordered indexes list");
}

void shuffle_helpname(t_shuffle *x, char *s) { write_name(s, x->scramble ? "array.scramble" : "array.shuffle"); }

}  // namespace

namespace qor::objects::values {

void register_array_concat() {
    qorclass *c = declare(
        {"array.concat", as_method(concat_new), nullptr, sizeof(t_concat), args::none, 2, 1, as_method(concat_bang)});
    finish(g_concat, c, as_method(concat_assist));
}

void register_array_rotate() {
    register_numbered(g_rotate, "array.rotate", as_method(numbered_new<&g_rotate, 1, false>), "in1", 1, 1,
                      as_method(rotate_bang), as_method(rotate_assist));
}

void register_array_reverse() {
    qorclass *c = declare({"array.reverse", as_method(reverse_new), nullptr, sizeof(t_reverse), args::none, 1, 1,
                           as_method(reverse_bang)});
    finish(g_reverse, c, as_method(reverse_assist));
}

void register_array_shuffle() {
    qorclass *c = declare({"array.shuffle", as_method(shuffle_new), nullptr, sizeof(t_shuffle), args::atoms, 2, 1,
                           as_method(shuffle_bang)});
    if (c) class_addmethod(c, as_method(shuffle_atomproc), "atomproc", ARG_DIRECT, 0);
    // The alias shares this class and its constructor; shuffle_new tells the two names apart by
    // the symbol it is given.
    finish(g_shuffle, c, as_method(shuffle_assist), as_method(shuffle_helpname), {"array.scramble"});
}

}  // namespace qor::objects::values
