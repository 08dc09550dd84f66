// Array boxes that build arrays up or take them apart an element at a time:
// array.push with its sibling names array.pop, array.shift and
// array.unshift, which keep a working array between messages; array.wrap,
// which nests whatever arrives as one element; and array.insert.
#include <algorithm>
#include <cstddef>

#include "objects/values/array_family.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
using namespace qor::objects::values::family;

namespace {

// A new array owning clones of the atoms, held as one object atom.
bool nest(object *x, long ac, atom *av, atom *into) {
    // An array with no atoms skips the clone and nests as an empty array. If either step fails,
    // the half-built array is freed and into is left unset, so callers may use it only after a
    // true return.
    t_atomarray *a = atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN | ATOMARRAY_FLAG_USELOCK);
    if (!a || (ac > 0 && atomarray_setatoms_clone(a, ac, av) != 0)) {
        if (a) freeobject(reinterpret_cast<object *>(a));
        object_error(x, "out of memory for %ld atoms", ac);
        return false;
    }
    atom_setobj(into, a);
    return true;
}

// Stores the atoms into the inlet they came through as one nested array; the
// inlet's value takes the new array over.
void store_nested(object *x, long ac, atom *av, long kind) {
    atom a;
    if (nest(x, list_count(ac, av), av, &a)) arrayobj_atomproc_default_impl(x, 1, &a, kind, 0);
}

// --- array.push, array.pop, array.shift, array.unshift -----------------------------------------------

enum variant : char { v_push, v_pop, v_unshift, v_shift };
// Indexed by variant, so the order must match the enum above and the name list given to
// alias_index in push_new.
const char *const kPushNames[] = {"array.push", "array.pop", "array.unshift", "array.shift"};

// State of the four boxes that keep a working array in outlet slot 0. Inlet messages only store
// values and set the three flags; push_bang reads the flags to decide what to load, add or
// discard, then clears them.
struct t_push {
    object ob;
    char variant;
    char wrapmode;
    bool right_pending;  // the right inlet holds an array not yet taken as the working array
    bool right_latest;   // the right inlet was written after the left one
    bool left_pending;   // the left inlet holds elements still to be added
    void *element_outlet;
    void *bang_outlet;
};
qorclass *g_push = nullptr;

// The taking variants have two extra outlets, no wrapmode, and no use for values in the left
// inlet.
bool takes_out(const t_push *x) { return x->variant == v_pop || x->variant == v_shift; }

// One constructor serves all four names. The name typed picks the variant, and an unknown one
// falls back to array.push.
void *push_new(symbol *s, long ac, atom *av) {
    auto *x = g_push ? static_cast<t_push *>(object_alloc(g_push)) : nullptr;
    if (!x) return nullptr;
    setup_box(&x->ob, true);
    const long v = alias_index(s, {"array.push", "array.pop", "array.unshift", "array.shift"});
    x->variant = static_cast<char>(v < 0 ? 0 : v);
    if (takes_out(x)) {
        // Outlets are created from right to left, so the bang outlet made last is the leftmost.
        // push_assist counts on this: 0 is the bang, 1 the element, 2 the array.
        x->element_outlet = outlet_new(&x->ob, nullptr);
        x->bang_outlet = outlet_new(&x->ob, nullptr);
        object_attr_setdisabled(&x->ob, gensym("wrapmode"), 1);
        object_attr_setinvisible(&x->ob, gensym("wrapmode"), 1);
    }
    ac = list_count(ac, av);
    // attr_args_process takes a short count, so a longer argument list is cut to 32767 instead of
    // wrapping to a negative number.
    if (ac > 0) attr_args_process(x, static_cast<short>(std::min<long>(ac, 32767)), av);
    return x;
}

// Records which inlet was written last, then stores the value. The hold covers the flags and ends
// before the store.
void push_atomproc(t_push *x, long ac, atom *av, long kind) {
    {
        box_hold hold(&x->ob);
        if (proxy_getinlet(&x->ob) == 1) {
            // A fresh right array replaces the working array at the next bang and cancels left
            // elements not yet added.
            x->right_pending = x->right_latest = true;
            x->left_pending = false;
        } else {
            x->right_latest = false;
            x->left_pending = true;
            // The taking variants store nothing from the left inlet. Shift drops the value
            // silently, while pop gives up its hold first and then posts a warning.
            if (x->variant == v_shift) return;
            if (x->variant == v_pop) {
                hold.release();
                object_warn(&x->ob, "only accepts bang or 'clear' in left inlet");
                return;
            }
        }
    }
    // With wrapmode on, the list 1 2 3 is stored as one nested array, so a push adds one element
    // instead of three.
    if (x->wrapmode)
        store_nested(&x->ob, ac, av, kind);
    else
        arrayobj_atomproc_default_impl(&x->ob, ac, av, kind, 1);
}

// Empties the right inlet and the working array but sends nothing. Marking the right inlet as
// pending and latest makes the next bang start from its empty array and ignore older left
// elements.
void push_clear(t_push *x) {
    locked l(&x->ob);
    if (t_atomarray *right = l.in(1)) atomarray_dispose_nolock(right);
    if (t_atomarray *work = l.out(0)) atomarray_dispose_nolock(work);
    x->right_pending = x->right_latest = true;
    x->left_pending = false;
}

// Brings the working array up to date, adds or takes elements, then sends. With 1 2 in the right
// inlet and then 3 in the left, push gives 1 2 3 and unshift gives 3 1 2. With 1 2 3 in the right
// inlet, the first bang of pop sends 3 and keeps 1 2, and the next one sends 2.
void push_bang(t_push *x) {
    atom taken{};
    bool took = false;
    {
        locked l(&x->ob);
        t_atomarray *left = l.in(0), *right = l.in(1), *work = l.out(0);
        if (left && right && work) {
            bool consumed = false;
            if (x->right_pending) {
                // If the right inlet was written last, the left elements are older than the new
                // working array and are thrown away. Otherwise they stay and are added to it
                // below.
                if (x->right_latest) {
                    atomarray_dispose_nolock(left);
                    x->right_latest = x->left_pending = false;
                    consumed = true;
                }
                // Nested values become the working array's own clones.
                if (atomarray_setatoms_clone_nolock(work, static_cast<long>(right->count), right->atoms) != 0)
                    object_error(&x->ob, "%s: out of memory for %lld atoms", kPushNames[static_cast<int>(x->variant)],
                                 static_cast<long long>(right->count));
                // Cleared so that later bangs go on with the working array instead of loading the
                // right one again.
                x->right_pending = false;
            }
            const auto n = static_cast<long>(left->count);
            switch (x->variant) {
                case v_push:
                case v_unshift:
                    if (x->left_pending && n > 0) {
                        // The break leaves only the switch: the left inlet is still emptied below
                        // and the working array goes out without the new elements.
                        if (!result_fits(&x->ob, work->count + n, kPushNames[static_cast<int>(x->variant)])) break;
                        // For a moment both arrays hold the same objects. The working array needs
                        // references of its own before the left array is disposed of below.
                        retain_objects(left->atoms, n);
                        if (x->variant == v_push)
                            atomarray_appendatoms_nolock(work, n, left->atoms);
                        else
                            atomarray_prependatoms_nolock(work, n, left->atoms);
                    }
                    break;
                default:
                    if (work->count > 0) {
                        const long at = x->variant == v_pop ? static_cast<long>(work->count) - 1 : 0;
                        // The atom must be copied out before the delete, which changes what is
                        // stored at that index.
                        taken = work->atoms[at];
                        atomarray_deleteindex_nolock(work, at, 0);  // the reference is now ours
                        took = true;
                    }
                    break;
            }
            // Left elements count for one bang only, so a second bang does not add them again.
            if (!consumed) {
                atomarray_dispose_nolock(left);
                x->right_latest = x->left_pending = false;
            }
        }
    }
    // Sending starts after the lock is gone, because an outlet can lead straight back into this
    // box. The array goes first and the element or bang after it, in the usual right to left
    // order.
    send_array_outlet(&x->ob, 0);
    if (!takes_out(x)) return;
    if (took) {
        send_value(x->element_outlet, taken);
        // The reference taken over from the working array is dropped only once the element has
        // been sent.
        if (taken.type == ATOM_OBJ && taken.value.w_obj) object_release(taken.value.w_obj);
    } else {
        // Reached when the working array was empty, and also when one of the three arrays was not
        // available.
        outlet_bang(x->bang_outlet);
    }
}

// For push and unshift what stays null, but their branch comes first and does not print it.
void push_assist(t_push *x, void *, long io, long i, char *s) {
    const bool out = takes_out(x);
    if (io == assist_inlet) {
        write_name(s, i == 0 && out ? "bang, 'clear' in" : "array in");
        return;
    }
    const char *what = x->variant == v_pop ? "popped" : x->variant == v_shift ? "shifted" : nullptr;
    if (!out)
        write_name(s, x->variant == v_unshift ? "unshifted array out" : "pushed array out");
    else if (i == 0)
        write_name(s, "array is empty bang");
    else if (i == 1)
        assist_text(s, "%s element", what);
    else
        assist_text(s, "%s array out", what);
}

void push_helpname(t_push *x, char *s) { write_name(s, kPushNames[static_cast<int>(x->variant)]); }

// --- array.wrap -----------------------------------------------------------------------------------------

struct t_wrap {
    object ob;
};
qorclass *g_wrap = nullptr;

void *wrap_new() {
    auto *x = g_wrap ? static_cast<t_wrap *>(object_alloc(g_wrap)) : nullptr;
    if (x) setup_box(&x->ob, false);
    return x;
}

// The nesting happens on arrival: 1 2 3 leaves the inlet holding one element, the array of all
// three. wrap_bang then only copies the inlet to the outlet.
void wrap_atomproc(t_wrap *x, long ac, atom *av, long kind) { store_nested(&x->ob, ac, av, kind); }

void wrap_bang(t_wrap *x) {
    {
        locked l(&x->ob);
        if (t_atomarray *in = l.in(0))
            set_result(&x->ob, l.out(0), in->atoms, in->count, "array.wrap");
    }
    send_array_outlet(&x->ob, 0);
}

void wrap_assist(t_wrap *, void *, long io, long, char *s) {
    write_name(s, io == assist_inlet ? "array in" : "wrapped array out");
}

// --- array.insert -----------------------------------------------------------------------------------------

struct t_insert {
    object ob;
    t_atom_long position;
};
qorclass *g_insert = nullptr;

// The optional first argument sets the starting position.
void *insert_new(symbol *, long ac, atom *av) {
    auto *x = g_insert ? static_cast<t_insert *>(object_alloc(g_insert)) : nullptr;
    if (!x) return nullptr;
    // The number 2 ties this inlet to the "in2" message that register_array_insert binds to
    // insert_in2.
    intin(&x->ob, 2);
    setup_box(&x->ob, false);
    if (list_count(ac, av) > 0) x->position = atom_int_value(av);
    return x;
}

// Only stores the position; the result goes out at the next bang.
void insert_in2(t_insert *x, t_atom_long n) { x->position = n; }

void insert_bang(t_insert *x) {
    {
        locked l(&x->ob);
        t_atomarray *a = l.in(0), *b = l.in(1), *out = l.out(0);
        if (a && b && out) {
            const t_atom_long n = a->count;
            t_atom_long p = x->position;
            // With three elements, -1 becomes 3 and appends, -2 becomes 2 and lands before the
            // last element, -4 becomes 0, and anything lower is held at 0. The next line brings 10
            // down to 3.
            if (p < 0) p = p < -n - 1 ? 0 : n + p + 1;  // counted from the end, never below the front
            p = std::min(p, n);
            bool ok = false;
            // Success is reported through ok and not through the pointer, so test ok before
            // writing to dst.
            atom *dst = result_storage(&x->ob, out, n + b->count, "array.insert", &ok);
            if (ok) {
                copy_atoms(dst, a->atoms, p);
                copy_atoms(dst + p, b->atoms, b->count);
                copy_atoms(dst + p + b->count, a->atoms + p, n - p);
                // The three copies duplicate atoms bit by bit, so the result shares its objects
                // with both inputs and must add its own references while the lock still keeps
                // those inputs in place.
                retain_objects(dst, out->count);
            }
        }
    }
    send_array_outlet(&x->ob, 0);
}

void insert_assist(t_insert *, void *, long io, long i, char *s) {
    static const char *const inlets[] = {"array in", "array in (to insert)", "position in array to insert"};
    write_name(s, io == assist_inlet ? inlets[std::clamp<long>(i, 0, 2)] : "array out");
}

}  // namespace

namespace qor::objects::values {

void register_array_wrap() {
    qorclass *c = declare({"array.wrap", as_method(wrap_new), nullptr, sizeof(t_wrap), args::none, 1, 1,
                           as_method(wrap_bang)});
    if (c) class_addmethod(c, as_method(wrap_atomproc), "atomproc", ARG_DIRECT, 0);
    finish(g_wrap, c, as_method(wrap_assist));
}

void register_array_push() {
    qorclass *c = declare({"array.push", as_method(push_new), nullptr, sizeof(t_push), args::atoms, 2, 1,
                           as_method(push_bang)});
    if (c) {
        class_addmethod(c, as_method(push_clear), "clear", 0);
        class_addmethod(c, as_method(push_atomproc), "atomproc", ARG_DIRECT, 0);
    }
    // The attribute is written through this offset as a char, so the field's type and the type
    // name here must change together.
    add_attribute(c, "wrapmode", "char", offsetof(t_push, wrapmode), "onoff", "Wrap elements in array", "0");
    // These names, together with array.push, must be the ones push_new looks for, or an alias
    // would run as array.push.
    finish(g_push, c, as_method(push_assist), as_method(push_helpname), {"array.pop", "array.shift", "array.unshift"});
}

void register_array_insert() {
    qorclass *c = declare({"array.insert", as_method(insert_new), nullptr, sizeof(t_insert), args::atoms, 2, 1,
                           as_method(insert_bang)});
    if (c) class_addmethod(c, as_method(insert_in2), "in2", ARG_LONG, 0);
    finish(g_insert, c, as_method(insert_assist));
}

}  // namespace qor::objects::values
