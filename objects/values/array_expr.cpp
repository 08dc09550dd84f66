// array.expr: one expression of the expression language evaluated for every
// element of the array in its left inlet. Each further inlet the expression
// uses holds an array that supplies, element by element, its variable;
// shorter arrays are stretched by the fill mode. The function arrayidx()
// gives the index of the element being computed.
#include <algorithm>
#include <cstddef>

#include "objects/values/array_family.h"
#include "qor/qor_expr.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
using namespace qor::objects::values::family;

namespace {

// Evaluates a compiled expression once per element of the left array and sends the resulting
// array. Construction compiles the expression, records the type of its variables and derives from
// them how many array inlets the box gets; the bang then uses that same count to lock, gather
// arguments and evaluate. While the loop runs, the box's index field carries the current position
// to the function the expression calls for it. Registration must have stored the class in g_expr
// before a box can be built.
constexpr long kVariables = 9;

enum kind : long { k_none, k_int, k_float, k_symbol, k_signal };
enum fill : t_atom_long { f_repeat, f_repeat_last, f_repeat_zero, f_interpolate };

struct t_aexpr {
    object ob;
    object *expression;  // null when there is no valid one
    t_atom_long fillmode;
    // From 1 to ARRAYOBJ_MAX_INLETS. It belongs to the box, not the class, so setup and locking
    // must both be given this value.
    long inlets;
    t_atom_long index;  // the element being computed, read by arrayidx()
    // Entry 0 describes the left inlet. The entries are copied from expr_new_owner and compared
    // with the kind enum, so the two must use the same numbering.
    long kinds[kVariables];
    // Kept inside the box because find_func hands out its address, which has to stay valid while
    // the expression exists.
    t_ex_func arrayidx;
};
qorclass *g_expr = nullptr;

// Reads the field that the bang sets just before expr_eval, so the answer is meaningful during an
// evaluation.
void arrayidx(t_aexpr *x, long, t_ex_ex *, t_ex_ex *result, object *) {
    result->ex_type = EX_INT;
    result->ex_cont.v_long = x->index;
}

// Symbols are interned, so comparing pointers compares names. Null means the box offers no
// function of that name.
void *find_func(t_aexpr *x, symbol *name) {
    return name == gensym("arrayidx") ? &x->arrayidx : nullptr;
}

void *expr_box_new(symbol *, long ac, atom *av) {
    auto *x = g_expr ? static_cast<t_aexpr *>(object_alloc(g_expr)) : nullptr;
    if (!x) return nullptr;
    // Filled before expr_new_owner receives the box as owner, so that find_func has a complete
    // record to return.
    x->arrayidx = {"arrayidx", as_method(arrayidx), 0, &x->ob};
    x->inlets = 1;
    ac = list_count(ac, av);
    // The attribute helpers take a short count; without the clamp a longer list would wrap to a
    // wrong, possibly negative, number.
    const short shown = static_cast<short>(std::min<long>(ac, 32767));
    const long plain = ac > 0 ? attr_args_offset(shown, av) : 0;
    atom kinds[kVariables] = {};
    x->expression = expr_new_owner(plain, av, kinds, &x->ob);
    if (x->expression) {
        for (long k = 0; k < kVariables; ++k) x->kinds[k] = kinds[k].type;
        // Counting starts at entry 1 because the left inlet exists whether or not the expression
        // reads it. With entries 0 to 2 in use, the count is 2 and the box gets 3 inlets.
        const long used = std::count_if(x->kinds + 1, x->kinds + kVariables, [](long t) { return t != k_none; });
        x->inlets = 1 + used;
        // The arrays in the bang and the lock slots have room for ARRAYOBJ_MAX_INLETS inputs, so a
        // larger count must not get past this point.
        if (x->inlets > ARRAYOBJ_MAX_INLETS) {
            object_error(&x->ob,
                         "array.expr: the expression uses %ld inputs, but a box has at most %d array inlets; "
                         "the last input gets none and reads 0",
                         x->inlets, ARRAYOBJ_MAX_INLETS);
            x->inlets = ARRAYOBJ_MAX_INLETS;
        }
    }
    if (ac > plain) attr_args_process(x, shown, av);
    // Has to follow the inlet calculation. The class declares no counts, so the box's own are
    // passed here.
    arrayobj_setupobject_direct(&x->ob, x->inlets, 1);
    return x;
}

void expr_box_free(t_aexpr *x) {
    if (x->expression) object_free(x->expression);
    x->expression = nullptr;
}

// Float variables get 0.0; the other kinds, symbols included, get the integer 0.
atom zero_of(long k) {
    atom a;
    if (k == k_float)
        atom_setfloat(&a, 0.0);
    else
        atom_setlong(&a, 0);
    return a;
}

atom converted(const atom &e, long k) {
    atom a;
    if (k == k_int) {
        atom_setlong(&a, atom_int_value(&e));
    } else if (k == k_float) {
        atom_setfloat(&a, e.type == ATOM_LONG ? static_cast<double>(e.value.w_long)
                          : e.type == ATOM_FLOAT ? e.value.w_float
                                                 : 0.0);
    } else {
        a = e;
    }
    return a;
}

// Argument k for element i of a result of n elements. Fill modes beyond the
// four repeat like mode 0.
atom argument(const t_aexpr *x, const t_atomarray *v, long k, t_atom_long i, t_atom_long n) {
    const long kind = x->kinds[k];
    const t_atom_long m = v ? v->count : 0;
    // Covers a missing array as well as an empty one, and keeps the modulo below from dividing by
    // zero.
    if (m == 0) return zero_of(kind);
    if (x->fillmode == f_interpolate) {
        // Equal lengths need no stretching, so the element itself is taken. Otherwise the whole
        // array is mapped onto n positions, also when it is the longer one.
        if (m == n) return converted(v->atoms[i], kind);
        return interpolate_index(v->atoms, m, n, i, kind == k_int);
    }
    // Outside interpolation a longer array is not shrunk: its elements from n on are just never
    // asked for.
    if (i < m) return converted(v->atoms[i], kind);
    switch (x->fillmode) {
        case f_repeat_last: return converted(v->atoms[m - 1], kind);
        case f_repeat_zero: return zero_of(kind);
        // With 3 elements, i = 7 reads element 1.
        default: return converted(v->atoms[i % m], kind);
    }
}

void expr_box_bang(t_aexpr *x) {
    t_atom_long made = 0;
    {
        // The inner block ends the locks before the result is sent.
        locked l(&x->ob, x->inlets, 1);
        t_atomarray *left = l.in(0), *out = l.out(0);
        if (!x->expression || !left || !out) return;
        const t_atom_long n = left->count;
        bool ok = false;
        atom *dst = result_storage(&x->ob, out, n, "array.expr", &ok);
        // An empty left array empties the outlet value but sends nothing, since made is still 0.
        if (!ok || n == 0) return;
        atom args[ARRAYOBJ_MAX_INLETS];
        const t_atomarray *values[ARRAYOBJ_MAX_INLETS] = {};
        const long inlets = x->inlets;
        for (long k = 0; k < inlets; ++k) values[k] = l.in(k);
        const long kind0 = x->kinds[0];
        for (t_atom_long i = 0; i < n; ++i) {
            // The left array sets the length n, so its element exists at each step and needs no
            // fill rule.
            args[0] = converted(left->atoms[i], kind0);
            for (long k = 1; k < inlets; ++k) args[k] = argument(x, values[k], k, i, n);
            x->index = i;
            atom r{};
            // Stops at the first failure; the elements computed so far are kept and sent.
            if (!expr_eval(x->expression, inlets, args, &r)) break;
            dst[made++] = r;
            // The outlet value owns one reference per object atom, and a plain assignment does not
            // add it.
            if (r.type == ATOM_OBJ && r.value.w_obj) object_retain(r.value.w_obj);
        }
        // What a failure left uncomputed is cut off.
        if (made < n) atomarray_realloc_nolock(out, static_cast<long>(made), 1, 1);
    }
    // If the very first evaluation fails, nothing is sent although the outlet value has been
    // emptied.
    if (made > 0) send_array_outlet(&x->ob, 0);
}

void expr_box_assist(t_aexpr *, void *, long io, long, char *s) {
    write_name(s, io == assist_inlet ? "array in" : "array result out");
}

}  // namespace

namespace qor::objects::values {

void register_array_expr() {
    // Both counts are 0 because the number of inlets differs from box to box; the constructor
    // supplies it.
    qorclass *c = declare({"array.expr", as_method(expr_box_new), as_method(expr_box_free), sizeof(t_aexpr),
                           args::atoms, 0, 0, as_method(expr_box_bang)});
    if (c) class_addmethod(c, as_method(find_func), "expr_find_func", ARG_DIRECT, 0);
    add_attribute(c, "fillmode", "long", offsetof(t_aexpr, fillmode), "enumindex", "Fill Mode", "0");
    // The names stand in the order of the fill enum, whose values are the menu indices.
    if (c)
        class_attr_addattr_parse(c, "fillmode", "enumvals", gensym("atom"), 0,
                                 "Repeat \"Repeat Last\" \"Repeat Zero\" \"Interpolate (Linear)\"");
    finish(g_expr, c, as_method(expr_box_assist));
}

}  // namespace qor::objects::values
