// A dial-like box class for the parameter benchmarks: a float "valueof"
// that a parameter reads and writes, mappable as a parameter.
#pragma once

#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_parameters.h"

namespace qor::bench {

struct t_dial {
    object ob;
    double value;
};

inline void *dial_new(symbol *s, long, atom *) {
    qorclass *c = class_findbyname(gensym("box"), s, nullptr);
    return c ? object_alloc(c) : nullptr;
}
inline long dial_getvalueof(t_dial *x, long *ac, atom **av) {
    char alloc = 0;
    atom_alloc(ac, av, &alloc);
    atom_setfloat(*av, x->value);
    *ac = 1;
    return 0;
}
inline long dial_setvalueof(t_dial *x, long ac, atom *av) {
    if (ac > 0 && av) x->value = atom_getfloat(av);
    return 0;
}

// Registers the class under the name once (its instances made by maker, a
// function like dial_new); the class.
inline qorclass *dial_class(const char *name, method maker = qor::kernel::as_method(dial_new)) {
    using qor::kernel::as_method;
    if (qorclass *c = class_findbyname(gensym("box"), gensym(name), nullptr)) return c;
    qorclass *c = class_new(name, maker, nullptr, sizeof(t_dial), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(dial_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dial_setvalueof), "setvalueof", ARG_DIRECT, 0);
    class_register(gensym("box"), c);
    t_parameter_mappable info{};
    info.flags = 4;
    class_parameter_mappable(c, &info);
    return c;
}

}  // namespace qor::bench
