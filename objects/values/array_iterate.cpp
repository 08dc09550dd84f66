// Array boxes that take an array apart for the message world: array.iter
// (alias array.foreach, with indexes and a done bang) sends the elements one
// by one; array.tolist sends them as one message, and its aliases
// array.tosymbol and array.tostring send the array's JSON text as a symbol
// or as a named string value.
#include <cstddef>
#include <utility>
#include <vector>

#include "objects/values/array_family.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
using namespace qor::objects::values::family;

namespace {

// --- array.iter and array.foreach ------------------------------------------------------------------

struct t_iter {
    object ob;
    void *done_outlet;
    void *element_outlet;
    void *index_outlet;
    bool foreach;
};
qorclass *g_iter = nullptr;

void *iter_new(symbol *s, long, atom *) {
    auto *x = static_cast<t_iter *>(object_alloc(g_iter));
    if (!x) return nullptr;
    setup_box(&x->ob, true);
    x->foreach = alias_index(s, {"array.foreach"}) == 0;
    if (x->foreach) x->index_outlet = outlet_new(&x->ob, nullptr);
    x->element_outlet = outlet_new(&x->ob, nullptr);
    if (x->foreach) x->done_outlet = outlet_new(&x->ob, nullptr);
    return x;
}

void iter_bang(t_iter *x) {
    static symbol *const unknown = gensym("<unknown");
    locked l(&x->ob);
    t_atomarray *v = l.in(0);
    const t_atom_long n = v ? v->count : 0;
    if (n == 0) return;
    // The elements are prepared under the lock, before anything is sent:
    // inputs that arrive during the iteration do not change it. The first
    // half holds what goes out, the second the object each one holds.
    scratch list(&x->ob, 2 * n);
    if (!list) {
        object_error(&x->ob, "%s: out of memory for %lld elements", x->foreach ? "array.foreach" : "array.iter",
                     static_cast<long long>(n));
        return;
    }
    atom *out = list.data(), *held = list.data() + n;
    for (t_atom_long i = 0; i < n; ++i) {
        object *o = nullptr;
        arrayobj_prep_atom_for_output(v->atoms + i, out + i, &o, 0);
        atom_setobj(held + i, o);
    }
    l.unlock();
    for (t_atom_long i = 0; i < n; ++i) {
        if (x->foreach) outlet_int(x->index_outlet, i);
        send_element(x->element_outlet, out[i], unknown);
        if (held[i].value.w_obj) object_release(held[i].value.w_obj);
    }
    if (x->foreach) outlet_bang(x->done_outlet);
}

void iter_assist(t_iter *x, void *, long io, long i, char *s) {
    if (io == assist_inlet)
        write_name(s, "array in");
    else if (!x->foreach)
        write_name(s, "iterated array elements");
    else
        write_name(s, i == 0 ? "bang when finished" : i == 1 ? "element value" : "element index");
}

void iter_helpname(t_iter *x, char *s) { write_name(s, x->foreach ? "array.foreach" : "array.iter"); }

// --- array.tolist, array.tosymbol, array.tostring --------------------------------------------------------

enum variant : long { as_list = 0, as_symbol = 1, as_string = 2 };

struct t_tolist {
    object ob;
    void *outlet;
    char flatten;
    long stringmode;
    long variant;
    t_string *text;  // array.tostring: its own value, registered under name
    symbol *name;
};
qorclass *g_tolist = nullptr;

void *tolist_new(symbol *s, long ac, atom *av) {
    auto *x = static_cast<t_tolist *>(object_alloc(g_tolist));
    if (!x) return nullptr;
    setup_box(&x->ob, true);
    x->outlet = outlet_new(&x->ob, nullptr);
    x->stringmode = 1;
    ac = list_count(ac, av);
    if (ac > 0) attr_args_process(x, static_cast<short>(ac > 32767 ? 32767 : ac), av);
    const long alias = alias_index(s, {"array.tosymbol", "array.tostring"});
    if (alias < 0) return x;
    x->variant = alias == 0 ? as_symbol : as_string;
    x->stringmode = alias == 0 ? 1 : 0;
    for (const char *a : {"flatten", "stringmode", "prefersym"}) {
        object_attr_setdisabled(x, gensym(a), 1);
        object_attr_setinvisible(x, gensym(a), 1);
    }
    if (x->variant == as_string) {
        x->name = symbol_unique();
        x->text = stringobj_register(string_new_lock(""), &x->name);
    }
    return x;
}

void tolist_free(t_tolist *x) {
    if (x->text) stringobj_release(x->text);
    x->text = nullptr;
}

// The elements of v in order, prepared in the given mode; with flatten,
// nested arrays give their elements in their place, walked with a list of
// open arrays rather than nested calls. Objects named in the result go on
// held. False (after an error) when the result grows beyond the cap.
bool collect(object *x, t_atomarray *v, bool flatten, long mode, std::vector<atom> &result,
             std::vector<object *> &held) {
    std::vector<std::pair<t_atomarray *, t_atom_long>> open{{v, 0}};
    while (!open.empty()) {
        auto &[a, i] = open.back();
        if (i >= a->count) {
            open.pop_back();
            continue;
        }
        const atom &e = a->atoms[i++];
        if (flatten && atom_is(e, vsyms().atomarray)) {
            open.emplace_back(reinterpret_cast<t_atomarray *>(e.value.w_obj), 0);
            continue;
        }
        if (static_cast<t_atom_long>(result.size()) >= kMaxResultAtoms)
            return result_fits(x, kMaxResultAtoms + 1, "array.tolist");
        atom out{};
        object *o = nullptr;
        arrayobj_prep_atom_for_output(&e, &out, &o, mode);
        if (o) held.push_back(o);
        result.push_back(out);
    }
    return true;
}

void tolist_bang(t_tolist *x) {
    if (x->variant != as_list) {
        // The text is written under the box lock alone: the writer takes the
        // value's read lock itself, and the value changes only under the box
        // lock.
        t_string *text = nullptr;
        {
            box_hold hold(&x->ob);
            if (t_atomarray *v = arrayobj_inlet_value(&x->ob, 0)) text = arrayobj_atomarray_stringify(v);
        }
        const char *t = text ? string_getptr(text) : nullptr;
        if (t && x->variant == as_string && x->text) {
            string_replace(x->text, t);
            outlet_string(x->outlet, x->name);
        } else if (t && x->variant == as_symbol) {
            outlet_anything(x->outlet, gensym(t), 0, nullptr);
        }
        if (text) freeobject(reinterpret_cast<object *>(text));
        return;
    }
    std::vector<atom> result;
    std::vector<object *> held;
    bool ok = false;
    {
        locked l(&x->ob);
        if (t_atomarray *v = l.in(0)) {
            try {
                result.reserve(static_cast<size_t>(v->count));
                ok = collect(&x->ob, v, x->flatten != 0, x->stringmode, result, held);
            } catch (const std::bad_alloc &) {
                object_error(&x->ob, "array.tolist: out of memory");
            }
        }
    }
    if (ok)
        send_list(&x->ob, x->outlet, static_cast<long>(result.size()), result.data(), vsyms().unknown, "array.tolist");
    for (object *o : held) object_release(o);
}

void tolist_assist(t_tolist *x, void *, long io, long, char *s) {
    if (io == assist_inlet)
        write_name(s, "array in");
    else
        write_name(s, x->variant == as_symbol ? "symbol out" : x->variant == as_string ? "string out" : "list out");
}

void tolist_helpname(t_tolist *x, char *s) {
    write_name(s, x->variant == as_symbol   ? "array.tosymbol"
                  : x->variant == as_string ? "array.tostring"
                                            : "array.tolist");
}

}  // namespace

namespace qor::objects::values {

void register_array_iter() {
    qorclass *c =
        declare({"array.iter", as_method(iter_new), nullptr, sizeof(t_iter), args::atoms, 1, 0, as_method(iter_bang)});
    finish(g_iter, c, as_method(iter_assist), as_method(iter_helpname), {"array.foreach"});
}

void register_array_tolist() {
    qorclass *c = declare({"array.tolist", as_method(tolist_new), as_method(tolist_free), sizeof(t_tolist), args::atoms,
                           1, 0, as_method(tolist_bang)});
    add_attribute(c, "flatten", "char", offsetof(t_tolist, flatten), "onoff", "Flatten subarrays", "0");
    for (const char *name : {"stringmode", "prefersym"}) {
        add_attribute(c, name, "long", offsetof(t_tolist, stringmode), "enumindex",
                      "Output strings as symbols or atoms if possible", "1");
        if (c) class_attr_addattr_parse(c, name, "enumvals", gensym("atom"), 0, "Strings Symbols Atoms");
    }
    if (c) class_attr_addattr_parse(c, "prefersym", "alias", gensym("symbol"), 0, "stringmode");
    finish(g_tolist, c, as_method(tolist_assist), as_method(tolist_helpname), {"array.tosymbol", "array.tostring"});
}

}  // namespace qor::objects::values
