// Array boxes that slice and edit by position: array.split, array.subarray
// (aliases array.sub and array.slice), array.remove, array.replace and
// array.indexmap. Out-of-range positions are clamped, never reported.
#include <algorithm>
#include <climits>
#include <cstring>

#include "objects/values/array_family.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
using namespace qor::objects::values::family;

namespace {

// The outlet value set to elements [from, to) of v.
void set_range(object *x, t_atomarray *out, const t_atomarray *v, t_atom_long from, t_atom_long to, const char *what) {
    // A reversed range becomes an empty one, so the count passed on is never negative. The caller
    // must still keep from within the array, as it is not clamped here.
    if (to < from) to = from;
    set_result(x, out, v->atoms + from, to - from, what);
}

// --- array.split -----------------------------------------------------------------------------------

qorclass *g_split = nullptr;

void split_bang(t_numbered *x) {
    {
        locked l(&x->ob);
        t_atomarray *v = l.in(0), *left = l.out(0), *right = l.out(1);
        if (v && left && right) {
            // The split point ends up in [0, count]. For five elements, 3 puts elements 0 to 2 on
            // the left and 3 to 4 on the right, 9 puts everything on the left, and 0 or a negative
            // number puts everything on the right.
            const t_atom_long q = x->number < 1 ? 0 : std::min<t_atom_long>(x->number, v->count);
            // Both outlet values are set under one lock, so the two halves come from the same
            // input.
            set_range(&x->ob, right, v, q, v->count, "array.split");
            set_range(&x->ob, left, v, 0, q, "array.split");
        }
    }
    // The right outlet goes first, as is usual for boxes, so that the left one arrives last and
    // can trigger work that uses both. The lock is already released here, as in the other bang
    // methods.
    send_array_outlet(&x->ob, 1);
    send_array_outlet(&x->ob, 0);
}

void split_assist(t_numbered *, void *, long io, long i, char *s) {
    if (io == assist_inlet)
        write_name(s, "position in array to split");
    else
        write_name(s, i == 0 ? "array < of split point" : "array >= of split point");
}

// --- array.subarray, array.sub, array.slice -----------------------------------------------------------

struct t_subarray {
    object ob;
    t_atom_long start, end;
    // An end of 0 is a real position for array.subarray, so a missing end needs its own mark. With
    // start 2 and five elements, no end gives elements 2 to 4, while an end of 0 gives elements 2,
    // 1, 0.
    bool end_given;
    // When set, the end is exclusive and crossed extents give an empty array; otherwise the end is
    // inclusive and crossed extents give the elements in reverse.
    bool slice;
};
qorclass *g_subarray = nullptr;

void set_extents(t_subarray *x, long ac, const atom *av) {
    // Both extents are reset first, so a message with one number also drops an end given earlier.
    x->start = x->end = 0;
    x->end_given = false;
    if (ac >= 1) x->start = qor::objects::atom_int_value(av);
    if (ac >= 2) {
        x->end = qor::objects::atom_int_value(av + 1);
        x->end_given = true;
    }
}

void *subarray_new(symbol *s, long ac, atom *av) {
    auto *x = static_cast<t_subarray *>(object_alloc(g_subarray));
    if (!x) return nullptr;
    setup_box(&x->ob, true);
    // The other names, array.sub included, keep the inclusive end.
    x->slice = alias_index(s, {"array.slice"}) == 0;
    set_extents(x, list_count(ac, av), av);
    return x;
}

void subarray_atomproc(t_subarray *x, long ac, atom *av, long kind) {
    // Just inlet 1 sets extents; the other input takes the default road. New extents send nothing
    // and are used by the next bang.
    if (proxy_getinlet(&x->ob) != 1) {
        arrayobj_atomproc_default_impl(&x->ob, ac, av, kind, 1);
        return;
    }
    // Numbers, lists and array values (a cord from an array box brings one
    // by name) give the extents; other messages are ignored.
    if ((kind < ARRAYOBJ_KIND_INT || kind > ARRAYOBJ_KIND_LIST) && kind != ARRAYOBJ_KIND_ARRAY) return;
    // The fields change together under the hold, so that a bang does not pair a new start with an
    // old end.
    box_hold hold(&x->ob);
    set_extents(x, list_count(ac, av), av);
}

// A start or inclusive end counted from the end when negative, never below 0.
t_atom_long from_end(t_atom_long m, t_atom_long n) { return m >= 0 ? m : n + std::max(m, -n); }

void subarray_bang(t_subarray *x) {
    {
        locked l(&x->ob);
        t_atomarray *v = l.in(0), *out = l.out(0);
        const t_atom_long n = v ? v->count : 0;
        // With an empty or missing input the outlet's value is left alone and goes out again
        // below. The clamps that follow rely on n being at least 1.
        if (n > 0 && out) {
            // For n = 5, a start of 9 becomes 4, -2 becomes 3 and -9 becomes 0, so s is always a
            // valid index.
            const t_atom_long s = from_end(std::min(x->start, n - 1), n);
            // The variable f is the last position taken, inclusive in both modes, and without an
            // end it is the last element.
            t_atom_long f = n - 1;
            if (x->end_given && !x->slice) {
                f = from_end(std::min(x->end, n - 1), n);
            } else if (x->end_given) {
                const t_atom_long m = std::min(x->end, n);
                // The exclusive end is turned into an inclusive one. For n = 5, an end of 3 gives
                // 2, -1 gives 3, and 0 means up to the end and gives 4. An end of -9 gives -1,
                // which lies before any start and so yields an empty slice.
                f = m == 0 ? n - 1 : m > 0 ? m - 1 : n + std::max(m, -n) - 1;
            }
            const char *what = x->slice ? "array.slice" : "array.subarray";
            if (s <= f) {
                set_range(&x->ob, out, v, s, f + 1, what);
            } else if (x->slice) {
                // The empty array is stored explicitly; otherwise the result of an earlier bang
                // would be sent.
                set_result(&x->ob, out, nullptr, 0, what);
            } else {
                bool ok = false;
                atom *dst = result_storage(&x->ob, out, s - f + 1, what, &ok);
                if (ok) {
                    // Start 3 and end 1 copy the range [1, 4) backwards, giving elements 3, 2, 1.
                    std::reverse_copy(v->atoms + f, v->atoms + s + 1, dst);
                    // The atoms were copied straight into the storage, so the result needs its own
                    // references to the objects among them.
                    retain_objects(dst, s - f + 1);
                }
            }
        }
    }
    send_array_outlet(&x->ob, 0);
}

void subarray_assist(t_subarray *x, void *, long io, long i, char *s) {
    const char *name = x->slice ? "slice" : "subarray";
    if (io == assist_inlet && i == 0)
        write_name(s, "array in");
    else if (io == assist_inlet)
        assist_text(s, "%s extents (0-based)", name);
    else
        assist_text(s, "%s out", x->slice ? "sliced array" : "subarray");
}

void subarray_helpname(t_subarray *x, char *s) { write_name(s, x->slice ? "array.slice" : "array.subarray"); }

// --- array.remove ----------------------------------------------------------------------------------

struct t_remove {
    object ob;
    // Both positions are inclusive and may come in either order. A negative start switches removal
    // off.
    t_atom_long start, end;
};
qorclass *g_remove = nullptr;

void *remove_new(long start, long end) {
    auto *x = static_cast<t_remove *>(object_alloc(g_remove));
    if (!x) return nullptr;
    // Inlets are created from right to left, so inlet 2 has to be made before inlet 1.
    intin(&x->ob, 2);
    intin(&x->ob, 1);
    setup_box(&x->ob, false);
    x->start = start;
    x->end = end;
    return x;
}

// The new position is just stored; it takes effect at the next bang.
void remove_in1(t_remove *x, long n) { x->start = n; }
void remove_in2(t_remove *x, long n) { x->end = n; }

void remove_bang(t_remove *x) {
    {
        locked l(&x->ob);
        t_atomarray *v = l.in(0), *out = l.out(0);
        if (v && out) {
            const t_atom_long n = v->count;
            // The input passes through whole when the start is negative. The test for an empty
            // input also protects the clamps below, where n - 1 would be -1.
            if (x->start < 0 || n == 0) {
                set_range(&x->ob, out, v, 0, n, "array.remove");
            } else {
                const t_atom_long s = std::min(x->start, n - 1);
                // An end of 0 means that just the start element goes, so a range down to element 0
                // needs a negative end. For n = 5, start 3 removes element 3 with end 0, and
                // elements 0 to 3 with end -1.
                const t_atom_long t = x->end == 0 ? s : x->end < 0 ? 0 : std::min(x->end, n - 1);
                // Ordering the two lets start 3 with end 1 remove the same elements as start 1
                // with end 3.
                const t_atom_long lo = std::min(s, t), hi = std::max(s, t);
                bool ok = false;
                // The size is exact and may be 0. Removing 1 to 3 from five elements leaves two.
                atom *dst = result_storage(&x->ob, out, n - (hi - lo + 1), "array.remove", &ok);
                if (ok) {
                    copy_atoms(dst, v->atoms, lo);
                    // The tail behind the removed range closes the gap. Its length is 0 when hi is
                    // the last element.
                    copy_atoms(dst + lo, v->atoms + hi + 1, n - hi - 1);
                    retain_objects(dst, out->count);
                }
            }
        }
    }
    send_array_outlet(&x->ob, 0);
}

void remove_assist(t_remove *, void *, long io, long i, char *s) {
    static const char *const inlets[] = {"array in", "remove start index (0-based, -1 = bypass)",
                                         "remove end index (0-based)"};
    // The clamp keeps an unexpected inlet number from reading outside the table.
    write_name(s, io == assist_inlet ? inlets[std::clamp<long>(i, 0, 2)] : "array out");
}

// --- array.replace ---------------------------------------------------------------------------------

qorclass *g_replace = nullptr;

void replace_bang(t_numbered *x) {
    {
        locked l(&x->ob);
        t_atomarray *r = l.in(0), *b = l.in(1), *out = l.out(0);
        if (!r || !b || !out) {
            // nothing to compute: the current value goes out again
        } else if (x->number == -1) {
            // A start of -1 sends the replacement array unchanged, while anything lower sends the
            // base array.
            set_range(&x->ob, out, r, 0, r->count, "array.replace");
        } else if (x->number < -1) {
            set_range(&x->ob, out, b, 0, b->count, "array.replace");
        } else {
            // The start comes from a message: its sum with the replacement's
            // length is checked, and a result beyond the cap is refused
            // rather than filled with zeros.
            const t_atom_long c = x->number, rn = r->count, m = b->count;
            // This is the position just after the replacement. The result is as long as the larger
            // of end and the base: two elements placed at 1 in a base of five leave five, and
            // placed at 7 they make nine.
            t_atom_long end = 0;
            const bool overflow = __builtin_add_overflow(c, rn, &end);
            // An overflowed sum has no usable value, so the largest number stands in for it and is
            // sure to be judged too long. Without this, a huge start could wrap to a small size
            // and the copies would run past the storage.
            if (!result_fits(&x->ob, overflow ? LLONG_MAX : std::max(m, end), "array.replace"))
                return;  // nothing is sent
            bool ok = false;
            atom *dst = result_storage(&x->ob, out, std::max(m, end), "array.replace", &ok);
            if (!ok) return;
            const t_atom_long total = out->count;
            // The base fills the part before the start, as far as it reaches.
            copy_atoms(dst, b->atoms, std::min(m, c));
            // A start beyond the base leaves a gap, which gets integer zeros so that each atom of
            // the result is written. With a base of five and a start of 7, these are positions 5
            // and 6.
            for (t_atom_long j = m; j < c; ++j) atom_setlong(dst + j, 0);
            copy_atoms(dst + c, r->atoms, rn);
            // What the base has behind the replacement is kept. With a base of five and two
            // elements placed at 1, end is 3 and elements 3 and 4 are copied.
            if (end < m) copy_atoms(dst + end, b->atoms + end, m - end);
            // The references are taken once the whole result is in place, covering atoms from both
            // arrays.
            retain_objects(dst, total);
        }
    }
    send_array_outlet(&x->ob, 0);
}

void replace_assist(t_numbered *, void *, long io, long i, char *s) {
    static const char *const inlets[] = {"replacement array", "base array",
                                         "replacement start index (0-based, -1 = bypass)"};
    write_name(s, io == assist_inlet ? inlets[std::clamp<long>(i, 0, 2)] : "array out");
}

// --- array.indexmap ----------------------------------------------------------------------------------

struct t_indexmap {
    object ob;
    void *proxy;
    long inletnum;
    // The box owns this block, which holds count entries and is null when count is 0. Pointer and
    // count must change together.
    t_atom_long *indexes;
    long count;
};
qorclass *g_indexmap = nullptr;

// Replaces the index list with the atoms read as integers (symbols 0).
void set_indexes(t_indexmap *x, long ac, const atom *av) {
    auto *list =
        ac > 0 ? reinterpret_cast<t_atom_long *>(sysmem_newptr(ac * static_cast<long>(sizeof(t_atom_long)))) : nullptr;
    // A null list is a failure just when there was something to store; an empty list is held as
    // null. On failure the earlier indexes stay in use.
    if (ac > 0 && !list) {
        object_error(&x->ob, "array.indexmap: out of memory for %ld indexes", ac);
        return;
    }
    for (long i = 0; i < ac; ++i) list[i] = qor::objects::atom_int_value(av + i);
    t_atom_long *old = nullptr;
    {
        // The hold covers just the swap, with the allocation and conversion done before it. The
        // bang reads the list under the box's lock, so the old block can be freed once the swap is
        // over.
        box_hold hold(&x->ob);
        old = x->indexes;
        x->indexes = list;
        x->count = ac;
    }
    sysmem_freeptr(old);
}

void *indexmap_new(symbol *, long ac, atom *av) {
    auto *x = static_cast<t_indexmap *>(object_alloc(g_indexmap));
    if (!x) return nullptr;
    x->proxy = proxy_new(&x->ob, 1, &x->inletnum);
    setup_box(&x->ob, true);
    set_indexes(x, list_count(ac, av), av);
    return x;
}

void indexmap_free(t_indexmap *x) {
    if (x->proxy) freeobject(static_cast<object *>(x->proxy));
    x->proxy = nullptr;
    sysmem_freeptr(x->indexes);
    x->indexes = nullptr;
}

// Both inlets lead to the same methods, so each one asks here where its message came from.
bool at_right(t_indexmap *x) { return proxy_getinlet(&x->ob) == 1; }

// A number: a one-entry index list at the right inlet, input at the left.
void indexmap_number(t_indexmap *x, atom a, long kind) {
    if (at_right(x))
        set_indexes(x, 1, &a);
    else
        arrayobj_setatoms(&x->ob, nullptr, 1, &a, kind);
}

void indexmap_int(t_indexmap *x, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    indexmap_number(x, a, ARRAYOBJ_KIND_INT);
}

void indexmap_float(t_indexmap *x, double f) {
    atom a;
    atom_setfloat(&a, f);
    indexmap_number(x, a, ARRAYOBJ_KIND_FLOAT);
}

void indexmap_list(t_indexmap *x, symbol *, long ac, atom *av) {
    ac = list_count(ac, av);
    // An empty list at the right inlet changes nothing, so the indexes can be replaced but not
    // cleared by a message.
    if (!at_right(x))
        arrayobj_setatoms(&x->ob, nullptr, ac, av, ARRAYOBJ_KIND_LIST);
    else if (ac > 0)
        set_indexes(x, ac, av);
}

// At the right inlet an array value (a cord from an array box brings one by
// name) sets the index list as a list does, and other input is ignored; the
// left inlet takes the default road.
void indexmap_atomproc(t_indexmap *x, long ac, atom *av, long kind) {
    if (!at_right(x)) {
        arrayobj_atomproc_default_impl(&x->ob, ac, av, kind, 1);
        return;
    }
    ac = list_count(ac, av);
    if (kind == ARRAYOBJ_KIND_ARRAY && ac > 0) set_indexes(x, ac, av);
}

void indexmap_bang(t_indexmap *x) {
    {
        locked l(&x->ob);
        t_atomarray *v = l.in(0), *out = l.out(0);
        // Every index is clamped to an existing element, so an empty input cannot be mapped and
        // the outlet's value stays as it was.
        if (v && out && v->count > 0) {
            const t_atom_long n = v->count;
            bool ok = false;
            // Without indexes the result is an empty array, and the loop below does not touch the
            // null pointer.
            atom *dst = result_storage(&x->ob, out, x->indexes ? x->count : 0, "array.indexmap", &ok);
            if (ok) {
                for (long i = 0; i < out->count; ++i) {
                    const t_atom_long e = x->indexes[i];
                    // Indexes are clamped at both ends and may repeat. For three elements, the
                    // indexes 0, 2, 7 and -1 pick elements 0, 2, 2 and 0.
                    dst[i] = v->atoms[e <= 0 ? 0 : std::min(e, n - 1)];
                }
                // An element picked several times needs a reference for each copy, so the finished
                // result is walked and not the input.
                retain_objects(dst, out->count);
            }
        }
    }
    send_array_outlet(&x->ob, 0);
}

void indexmap_assist(t_indexmap *, void *, long io, long i, char *s) {
    if (io == assist_inlet)
        write_name(s, i == 0 ? "array in" : "indices list");
    else
        write_name(s, "array out");
}

}  // namespace

namespace qor::objects::values {

void register_array_split() {
    register_numbered(g_split, "array.split", as_method(numbered_new<&g_split, 1, false>), "in1", 1, 2,
                      as_method(split_bang), as_method(split_assist));
}

void register_array_subarray() {
    qorclass *c = declare({"array.subarray", as_method(subarray_new), nullptr, sizeof(t_subarray), args::atoms, 2, 1,
                           as_method(subarray_bang)});
    if (c) {
        // The box handles atomproc itself so that it can tell the extents at the right inlet from
        // the array at the left.
        class_addmethod(c, as_method(subarray_atomproc), "atomproc", ARG_DIRECT, 0);
        class_extra_store(c, gensym(ARRAYOBJ_LEFT_DEFAULT), reinterpret_cast<object *>(1));
    }
    finish(g_subarray, c, as_method(subarray_assist), as_method(subarray_helpname), {"array.sub", "array.slice"});
}

void register_array_remove() {
    qorclass *c = declare({"array.remove", as_method(remove_new), nullptr, sizeof(t_remove), args::two_longs, 1, 1,
                           as_method(remove_bang)});
    if (c) {
        // The names in1 and in2 belong to the two inlets that remove_new creates with intin.
        class_addmethod(c, as_method(remove_in1), "in1", ARG_DEFLONG, 0);
        class_addmethod(c, as_method(remove_in2), "in2", ARG_DEFLONG, 0);
    }
    finish(g_remove, c, as_method(remove_assist));
}

void register_array_replace() {
    // The start index comes through in2 because inlet 1 takes the base array.
    register_numbered(g_replace, "array.replace", as_method(numbered_new<&g_replace, 2, true>), "in2", 2, 1,
                      as_method(replace_bang), as_method(replace_assist));
}

void register_array_indexmap() {
    qorclass *c =
        declare({"array.indexmap", as_method(indexmap_new), as_method(indexmap_free), sizeof(t_indexmap), args::atoms,
                 1, 1, as_method(indexmap_bang), ARRAYOBJ_NO_INT | ARRAYOBJ_NO_FLOAT | ARRAYOBJ_NO_LIST});
    // The declaration leaves out the common int, float and list handlers, and the box adds its own
    // here, which look at the inlet first.
    if (c) {
        class_addmethod(c, as_method(indexmap_int), "int", ARG_LONG, 0);
        class_addmethod(c, as_method(indexmap_float), "float", ARG_FLOAT, 0);
        class_addmethod(c, as_method(indexmap_list), "list", ARG_ATOMS, 0);
        class_addmethod(c, as_method(indexmap_atomproc), "atomproc", ARG_DIRECT, 0);
        class_extra_store(c, gensym(ARRAYOBJ_LEFT_DEFAULT), reinterpret_cast<object *>(1));
    }
    finish(g_indexmap, c, as_method(indexmap_assist));
}

}  // namespace qor::objects::values
