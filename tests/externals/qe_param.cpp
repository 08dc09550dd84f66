// A fixture external in parameter mode, written against qor.h alone:
// "qe_param", a box class holding one value, whose float parameter of 0 .. 1
// it declares itself; "set" and "get" go through the parameter's value road.
#include "qor/qor.h"

namespace {

template <class F>
method as_method(F f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

struct t_qe_param {
    object ob;
    double value;
};

qorclass *g_class = nullptr;

void *qe_param_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_qe_param *>(object_alloc(g_class));
    if (!x) return nullptr;
    object_parameter_init(&x->ob, 0);  // a float parameter
    attr_args_process(x, static_cast<short>(argc), argv);
    return x;
}

long qe_param_getvalueof(t_qe_param *x, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -4;
    atom_setfloat(*av, x->value);
    *ac = 1;
    return 0;
}

long qe_param_setvalueof(t_qe_param *x, long ac, atom *av) {
    if (ac > 0 && av) x->value = atom_getfloat(av);
    return 0;
}

// "set": a real value through the road; "get": the parameter's real value.
void qe_param_set(t_qe_param *x, double f) {
    double real = f;
    object_parameter_value_set(&x->ob, 1, nullptr, &real, 1);
}

double qe_param_get(t_qe_param *x) {
    double out = -1;
    object_parameter_value_get(&x->ob, 0, 2, &out);
    return out;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void ext_main(void *) {
    qorclass *c = class_new("qe_param", as_method(qe_param_new), nullptr, sizeof(t_qe_param), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(qe_param_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(qe_param_setvalueof), "setvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(qe_param_set), "set", ARG_FLOAT, 0);
    class_addmethod(c, as_method(qe_param_get), "getreal", ARG_DIRECT, 0);
    class_register(gensym("box"), c);
    atom range[2];
    atom_setfloat(range, 0);
    atom_setfloat(range + 1, 1);
    class_parameter_setinfo(c, 39, 2, range);  // the range
    atom type;
    atom_setlong(&type, 0);
    class_parameter_setinfo(c, 1, 1, &type);  // float
    g_class = c;
}
