// "value" (alias "v"): a message stored under a name, shared by every value
// object of that name. The store is the value area of the name's through
// record; storing sends nothing, bang sends what is stored.
#include <cstdio>
#include <vector>

#include "kernel/model/object_model.h"
#include "objects/builtin_classes.h"
#include "objects/builtin_helpers.h"
#include "objects/through.h"

namespace {

using qor::kernel::as_method;
using namespace qor::objects;


qorclass *g_value_class = nullptr;

struct t_value {
    object ob;
    void *outlet;
    t_through *thru;
};

void value_bang(t_value *x) {
    // Copied inside the record's region and sent outside it: a receiver may
    // store into the same name.
    std::vector<atom> v = through_value_copy(x->thru);
    const long n = static_cast<long>(v.size());
    if (n == 0) return;
    const atom &first = v[0];
    if (n == 1) {
        switch (atom_gettype(&first)) {
            case ATOM_LONG: outlet_int(x->outlet, atom_getlong(&first)); return;
            case ATOM_FLOAT: outlet_float(x->outlet, atom_getfloat(&first)); return;
            case ATOM_SYM: outlet_anything(x->outlet, atom_getsym(&first), 0, nullptr); return;
            default: outlet_list(x->outlet, nullptr, 1, v.data()); return;
        }
    }
    if (atom_gettype(&first) == ATOM_SYM)
        outlet_anything(x->outlet, atom_getsym(&first), static_cast<short>(n - 1), v.data() + 1);
    else
        outlet_list(x->outlet, nullptr, static_cast<short>(n), v.data());
}

void value_int(t_value *x, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    through_value_store(x->thru, 1, &a);
}

void value_float(t_value *x, double f) {
    atom a;
    atom_setfloat(&a, f);
    through_value_store(x->thru, 1, &a);
}

// A message as stored: its selector first, unless it is a list.
void value_store_message(t_value *x, symbol *s, long argc, atom *argv) {
    if (!s || s == _sym_list) {
        through_value_store(x->thru, argc, argv);
        return;
    }
    std::vector<atom> v(static_cast<size_t>(argc) + 1);
    atom_setsym(v.data(), s);
    for (long i = 0; i < argc; ++i) v[static_cast<size_t>(i) + 1] = argv[i];
    through_value_store(x->thru, static_cast<long>(v.size()), v.data());
}

void value_symbol(t_value *x, symbol *s) {
    atom a;
    atom_setsym(&a, s);
    value_store_message(x, gensym("symbol"), 1, &a);
}

void value_dblclick(t_value *x) {
    if ((qor_target_flags_get() & QOR_TARGET_EDITOR) && x->thru) object_method(x->thru, gensym("dblclick"));
}

void value_assist(t_value *x, void *, long m, long, char *dst) {
    if (!dst) return;
    if (m == assist_outlet)
        std::snprintf(dst, 500, "Value Shared by All value %s Objects", x->thru ? x->thru->name->name : "");
    else
        std::snprintf(dst, 500, "int or float Sets Value, bang Causes Output");
}

void *value_new(symbol *, long argc, atom *argv) {
    if (argc < 1 || atom_gettype(argv) != ATOM_SYM) {
        auto *box = static_cast<object *>(gensym("#B")->binding);
        object_error((box && box->magic == QOR_MAGIC) ? box : nullptr, "value: new: missing or bad arguments");
        return nullptr;
    }
    t_through *thru = through_new(atom_getsym(argv));
    if (!thru) return nullptr;
    auto *x = static_cast<t_value *>(object_alloc(g_value_class));
    if (!x) {
        through_detach(thru);
        return nullptr;
    }
    x->thru = thru;
    x->outlet = outlet_new(x, nullptr);
    if (argc > 1) through_value_store(thru, argc - 1, argv + 1);
    return x;
}

void value_free(t_value *x) {
    if (x->thru) through_detach(x->thru);
    x->thru = nullptr;
}

}  // namespace

namespace qor::objects {

t_through *value_through(object *x) {
    if (!x || !g_value_class || object_class(x) != g_value_class) return nullptr;
    return reinterpret_cast<t_value *>(x)->thru;
}

}  // namespace qor::objects

extern "C" void value_initclass(void) {
    if (g_value_class) return;
    qorclass *c = class_new("value", as_method(value_new), as_method(value_free), sizeof(t_value), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(value_bang), "bang", 0);
    class_addmethod(c, as_method(value_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(value_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(value_symbol), "symbol", ARG_SYM, 0);
    class_addmethod(c, as_method(value_store_message), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(value_store_message), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(value_dblclick), "dblclick", ARG_DIRECT, 0);
    class_addmethod(c, as_method(value_assist), "assist", ARG_DIRECT, 0);
    g_value_class = c;
    class_register(gensym("box"), c);
    class_alias(c, gensym("v"));
}
