// Array boxes that measure, compare and index: array.length, array.indexof,
// array.compare and array.change, array.index (alias array.at).
#include <cstddef>
#include <cstring>
#include <vector>

#include "objects/values/array_family.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
using namespace qor::objects::values::family;

namespace {

// --- array.length --------------------------------------------------------------------------------

struct t_length {
    // The object header must stay the first member: the memory that object_alloc returns is used
    // both as the box struct and as a plain object.
    object ob;
    void *outlet;
};
qorclass *g_length = nullptr;

void *length_new() {
    auto *x = static_cast<t_length *>(object_alloc(g_length));
    if (!x) return nullptr;
    setup_box(&x->ob, false);
    x->outlet = outlet_new(&x->ob, nullptr);
    return x;
}

// The count is read inside the inner scope and sent after it, so whatever the patch does in reply
// runs without this box's lock held. With no array at the inlet, n stays 0 and 0 is sent.
void length_bang(t_length *x) {
    t_atom_long n = 0;
    {
        locked l(&x->ob);
        if (t_atomarray *v = l.in(0)) n = v->count;
    }
    outlet_int(x->outlet, n);
}

void length_clear(t_length *x) {
    box_hold hold(&x->ob);
    if (t_atomarray *v = arrayobj_inlet_value(&x->ob, 0)) atomarray_dispose(v);
}

void length_assist(t_length *, void *, long io, long, char *s) {
    write_name(s, io == assist_inlet ? "array in" : "length out");
}

// --- array.indexof -------------------------------------------------------------------------------

struct t_indexof {
    object ob;
    void *outlet;
    // Registered as a "char" attribute at this offset, so its type and the declaration in
    // register_array_indexof must change together.
    char all;
    t_atom_long offset;
};
qorclass *g_indexof = nullptr;

void *indexof_new(symbol *, long ac, atom *av) {
    auto *x = static_cast<t_indexof *>(object_alloc(g_indexof));
    if (!x) return nullptr;
    setup_box(&x->ob, false);
    x->outlet = outlet_new(&x->ob, nullptr);
    ac = list_count(ac, av);
    // The count is clamped before the cast because attr_args_process takes a short: 40000
    // arguments would otherwise wrap to -25536.
    if (ac > 0) attr_args_process(x, static_cast<short>(ac > 32767 ? 32767 : ac), av);
    return x;
}

// The atom array an element refers to, retained (object atom or the
// "obj:array:<name>" name of a registered array value), or null.
t_atomarray *array_of(const atom &e) {
    if (e.type == ATOM_OBJ && is_array(e.value.w_obj)) {
        object_retain(e.value.w_obj);
        return reinterpret_cast<t_atomarray *>(e.value.w_obj);
    }
    // The prefix "obj:array:" is 10 characters long, so a symbol without it is turned down before
    // the costlier registry lookup.
    if (e.type != ATOM_SYM || !e.value.w_sym || std::strncmp(e.value.w_sym->name, "obj:array:", 10) != 0)
        return nullptr;
    symbol *space = nullptr, *name = nullptr;
    object *o = nullptr;
    if (reg_object_singlesym_split_resolve(e.value.w_sym, &space, &name, &o) != 0 || !o || !is_array(o)) return nullptr;
    // The first lookup only splits the symbol and shows that it names an array. This one takes the
    // reference the caller must release, and the type is checked again because the name may have
    // come to mean another object in between. A null result passes through as null.
    auto *found = static_cast<object *>(object_findregistered_retain(space, name));
    if (found && !is_array(found)) {
        object_release(found);
        return nullptr;
    }
    return reinterpret_cast<t_atomarray *>(found);
}

// Appends to hits every index from start whose element equals the term
// (only the first unless all).
void find_atom(const atom &term, const t_atomarray *v, t_atom_long start, bool all, std::vector<atom> &hits) {
    const atom *e = v->atoms;
    // Returns true when the search should stop. In the loops it comes last in the condition, so it
    // runs for matches only. Searching 3 in [3 1 3] gives 0 with all off; with all on it gives 0
    // and 2, since each hit returns false and the loop goes on.
    auto hit = [&](t_atom_long i) {
        atom a;
        atom_setlong(&a, i);
        hits.push_back(a);
        return !all;
    };
    // Numbers match numbers of their own kind only: the common searches run
    // without a call per element.
    if (term.type == ATOM_LONG) {
        const t_atom_long want = term.value.w_long;
        for (t_atom_long i = start; i < v->count; ++i)
            if (e[i].type == ATOM_LONG && e[i].value.w_long == want && hit(i)) return;
        return;
    }
    if (term.type == ATOM_FLOAT) {
        for (t_atom_long i = start; i < v->count; ++i)
            if (e[i].type == ATOM_FLOAT && arrayobj_compare_atoms(&e[i], &term) == 0 && hit(i)) return;
        return;
    }
    // Symbols, objects and other kinds of atom take the general comparison. As in the loops above,
    // a start at or past the end finds nothing.
    for (t_atom_long i = start; i < v->count; ++i)
        if (arrayobj_compare_atoms_complex(&e[i], &term) == 0 && hit(i)) return;
}

// The same for a term of several atoms (or none), found as a nested array.
void find_array(const t_atomarray *term, const t_atomarray *v, t_atom_long start, bool all, std::vector<atom> &hits) {
    // Elements that are not arrays are passed over. Searching [1 2] in [5 [1 2]] gives index 1,
    // and an empty term matches an empty nested array.
    for (t_atom_long i = start; i < v->count; ++i) {
        t_atomarray *nested = array_of(v->atoms[i]);
        if (!nested) continue;
        // The nested array can be the term itself, which the caller is already reading under its
        // own lock; then no second read lock is taken on it.
        const bool own = nested != term;
        if (own) atomarray_rdlock(nested);
        const bool equal = dictionary_atoms_compare(static_cast<long>(term->count), term->atoms,
                                                    static_cast<long>(nested->count), nested->atoms, 0) == 0;
        if (own) atomarray_rdunlock(nested);
        // Balances the reference array_of took. It comes after the unlock and before the test for
        // equality, so both outcomes let the array go.
        object_release(&nested->ob);
        if (!equal) continue;
        atom a;
        atom_setlong(&a, i);
        hits.push_back(a);
        if (!all) return;
    }
}

void indexof_bang(t_indexof *x) {
    std::vector<atom> hits;
    {
        // Both arrays are searched under the lock while the indexes gather in hits, which outlives
        // the scope so that sending happens afterwards.
        locked l(&x->ob);
        t_atomarray *term = l.in(0), *v = l.in(1);
        if (term && v) {
            // The offset only sets where the search begins; indexes still count from the start of
            // the array. Searching 7 in [7 8 7] with offset 2 gives 2, not 0.
            const t_atom_long start = x->offset > 0 ? x->offset : 0;
            // A term of exactly one atom is looked for as that atom, so the term [7] matches the
            // element 7 and not a nested array [7].
            if (term->count == 1)
                find_atom(term->atoms[0], v, start, x->all != 0, hits);
            else
                find_array(term, v, start, x->all != 0, hits);
        }
    }
    // The form of the output follows the number of hits: -1 for none (also when an array is
    // missing), an int for one, a list for several.
    if (hits.empty())
        outlet_int(x->outlet, -1);
    else if (hits.size() == 1)
        outlet_int(x->outlet, hits[0].value.w_long);
    else if (hits.size() > static_cast<size_t>(kMaxMessageAtoms))
        object_error(&x->ob, "array.indexof: %zu indexes are more than one message carries (%ld); nothing was sent",
                     hits.size(), kMaxMessageAtoms);
    else
        outlet_list(x->outlet, nullptr, static_cast<short>(hits.size()), hits.data());
}

void indexof_assist(t_indexof *, void *, long io, long i, char *s) {
    if (io == assist_inlet)
        write_name(s, i == 0 ? "array in (search term)" : "array in");
    else
        write_name(s, "index out");
}

// --- array.compare and array.change ---------------------------------------------------------------

struct t_compare {
    object ob;
    void *outlet;
    char unordered;
    // Not an attribute: compare_new sets it once from the name the box was made under, and the
    // shared methods branch on it.
    bool change;
};
qorclass *g_compare = nullptr;
qorclass *g_change = nullptr;

void *compare_new(symbol *s, long ac, atom *av) {
    // Both classes share this constructor, so the name the box is created with decides which class
    // to allocate and how it behaves.
    const bool change = alias_index(s, {"array.change"}) == 0;
    qorclass *c = change ? g_change : g_compare;
    auto *x = c ? static_cast<t_compare *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    x->change = change;
    // Outlets are created from right to left. In array.change the int outlet is the right one and
    // so comes before setup_box; in array.compare it is made after.
    if (change) x->outlet = outlet_new(&x->ob, nullptr);
    setup_box(&x->ob, false);
    if (!change) x->outlet = outlet_new(&x->ob, nullptr);
    ac = list_count(ac, av);
    if (ac > 0) attr_args_process(x, static_cast<short>(ac > 32767 ? 32767 : ac), av);
    return x;
}

void compare_bang(t_compare *x) {
    bool equal = false;
    {
        locked l(&x->ob);
        t_atomarray *a = l.in(0), *b = l.in(1), *out = l.out(0);
        if (a && b && (out || !x->change)) {
            // Must come before either set_result, since the second one overwrites b with a.
            equal = dictionary_atoms_compare(static_cast<long>(a->count), a->atoms, static_cast<long>(b->count),
                                             b->atoms, x->unordered) == 0;
            const char *what = x->change ? "array.change" : "array.compare";
            if (x->change && !equal) set_result(&x->ob, out, a->atoms, a->count, what);
            // The right inlet keeps the array compared last. Its value is the
            // box's own and changes only under the box lock.
            set_result(&x->ob, b, a->atoms, a->count, what);
        }
    }
    // The int goes out first and the array last, in the usual right-to-left order. If [1 2]
    // arrives twice in a row at array.change, the second bang sends 0 and no array. When an array
    // is missing, equal stays false.
    outlet_int(x->outlet, x->change ? !equal : equal);
    if (x->change && !equal) send_array_outlet(&x->ob, 0);
}

void compare_assist(t_compare *x, void *, long io, long i, char *s) {
    if (io == assist_inlet)
        write_name(s, "array in");
    else if (!x->change)
        write_name(s, "1 if equivalent, 0 if different");
    else
        write_name(s, i == 0 ? "array out if changed" : "1 if different, 0 if equivalent");
}

// --- array.index -----------------------------------------------------------------------------------

struct t_index {
    object ob;
    void *element_outlet;
    // Kept as given, negative or too large; index_bang fits it to the array's length at each bang.
    t_atom_long index;
    char remainder;
};
qorclass *g_index = nullptr;

void *index_new(symbol *, long ac, atom *av) {
    auto *x = static_cast<t_index *>(object_alloc(g_index));
    if (!x) return nullptr;
    // Inlets are also created from right to left, so the position inlet is made before setup_box.
    intin(&x->ob, 1);
    setup_box(&x->ob, true);
    x->element_outlet = outlet_new(&x->ob, nullptr);
    // Set before the attribute arguments are read, so that an explicit "@remainder 0" replaces it.
    x->remainder = 1;
    ac = list_count(ac, av);
    const short shown = static_cast<short>(ac > 32767 ? 32767 : ac);
    // Counts the arguments ahead of the first @attribute. In "2 @remainder 0" that is 1, so 2
    // becomes the index and the rest is read as attributes.
    const long plain = ac > 0 ? attr_args_offset(shown, av) : 0;
    if (plain > 0 && (av[0].type == ATOM_LONG || av[0].type == ATOM_FLOAT)) x->index = atom_int_value(av);
    if (ac > plain) attr_args_process(x, shown, av);
    return x;
}

// Stores the position without output; it takes effect at the next bang.
void index_in1(t_index *x, t_atom_long n) { x->index = n; }

void index_bang(t_index *x) {
    element e;
    {
        locked l(&x->ob);
        t_atomarray *v = l.in(0), *out = l.out(0);
        if (v && out) {
            const t_atom_long n = v->count;
            t_atom_long c = x->index;
            // A negative index counts from the end, and the result is clamped to the array. With 4
            // elements, -1 becomes 3, -9 becomes -5 and then 0, and 7 becomes 3.
            if (c < 0) {
                c += n;
                if (c < 0) c = 0;
            } else if (c >= n) {
                c = n - 1;
            }
            // False only for an empty array, where no c fits; then no element is sent and the
            // remainder is empty too.
            const bool inside = c >= 0 && c < n;
            if (inside) e.prepare(v->atoms[c]);
            if (x->remainder) {
                bool ok = false;
                atom *dst = result_storage(&x->ob, out, inside ? n - 1 : n, "array.index", &ok);
                if (ok) {
                    const t_atom_long before = inside ? c : n;
                    copy_retaining(dst, v->atoms, before);
                    // Closes the gap left by the element. With n = 4 and c = 1, one atom is copied
                    // from the front, then two from position 2 on to position 1 of the result.
                    if (inside) copy_retaining(dst + c, v->atoms + c + 1, n - c - 1);
                }
            }
        }
    }
    // The remainder leaves the right outlet before the element leaves the left one. The element
    // was prepared under the lock and is released only after its send.
    if (x->remainder) send_array_outlet(&x->ob, 0);
    if (e.present) send_element(x->element_outlet, e.a, vsyms().unknown);
    e.release();
}

void index_assist(t_index *, void *, long io, long i, char *s) {
    if (io == assist_inlet)
        write_name(s, i == 0 ? "array in" : "position in array to extract");
    else
        write_name(s, i == 0 ? "indexed element of the array" : "array with indexed element removed");
}

}  // namespace

namespace qor::objects::values {

void register_array_length() {
    qorclass *c = declare(
        {"array.length", as_method(length_new), nullptr, sizeof(t_length), args::none, 1, 0, as_method(length_bang)});
    if (c) class_addmethod(c, as_method(length_clear), "clear", 0);
    finish(g_length, c, as_method(length_assist));
}

void register_array_indexof() {
    qorclass *c = declare({"array.indexof", as_method(indexof_new), nullptr, sizeof(t_indexof), args::atoms, 2, 0,
                           as_method(indexof_bang)});
    add_attribute(c, "all", "char", offsetof(t_indexof, all), "onoff", "Output all matching indices", "0");
    add_attribute(c, "offset", "long", offsetof(t_indexof, offset), nullptr, "Offset in array to begin search", "0");
    if (c) class_attr_addattr_parse(c, "offset", "min", gensym("long"), 0, "0");
    // The filter clips from below only: the last two arguments turn the minimum of 0 on and leave
    // the maximum unused, so an offset of -3 is stored as 0.
    if (object *attr = c ? static_cast<object *>(class_attr_get(c, gensym("offset"))) : nullptr)
        attr_addfilter_clip(attr, 0, 0, 1, 0);
    finish(g_indexof, c, as_method(indexof_assist));
}

void register_array_compare_change() {
    // Two classes over one struct and one set of methods. They differ in name and in the array
    // outlet that only array.change declares.
    for (bool change : {false, true}) {
        qorclass *c = declare({change ? "array.change" : "array.compare", as_method(compare_new), nullptr,
                               sizeof(t_compare), args::atoms, 2, change ? 1 : 0, as_method(compare_bang)});
        add_attribute(c, "unordered", "char", offsetof(t_compare, unordered), "onoff", "Ignore Order", "0");
        finish(change ? g_change : g_compare, c, as_method(compare_assist));
    }
}

void register_array_index() {
    // Declares one array inlet; the position inlet is not counted here because index_new makes it
    // with intin, and its ints arrive as the "in1" message added below.
    qorclass *c = declare(
        {"array.index", as_method(index_new), nullptr, sizeof(t_index), args::atoms, 1, 1, as_method(index_bang)});
    if (c) class_addmethod(c, as_method(index_in1), "in1", ARG_LONG, 0);
    add_attribute(c, "remainder", "char", offsetof(t_index, remainder), "onoff", "Output remainder array", "1");
    finish(g_index, c, as_method(index_assist), nullptr, {"array.at"});
}

}  // namespace qor::objects::values
