// A plain box class that keeps one number as its value ("getvalueof" and
// "setvalueof"), for parameter boxes loaded from patcher text in benchmarks
// and fuzz targets. value_knob_class(name) registers it in "box" once.
#pragma once

#include "qor/qor.h"

namespace qor::test {

struct t_value_knob {
    object ob;
    double value;
};

inline qorclass *value_knob_class(const char *name) {
    if (qorclass *c = class_findbyname(gensym("box"), gensym(name), nullptr)) return c;
    auto make = +[](symbol *s, long, atom *) -> void * {
        qorclass *c = class_findbyname(gensym("box"), s, nullptr);
        return c ? object_alloc(c) : nullptr;
    };
    auto get = +[](t_value_knob *x, long *ac, atom **av) -> long {
        char alloc = 0;
        atom_alloc(ac, av, &alloc);
        atom_setfloat(*av, x->value);
        *ac = 1;
        return 0;
    };
    auto set = +[](t_value_knob *x, long ac, atom *av) -> long {
        if (ac > 0 && av) x->value = atom_getfloat(av);
        return 0;
    };
    // Methods are filed by address and called with their own types.
    auto as_method = [](auto fn) { return reinterpret_cast<method>(reinterpret_cast<void (*)()>(fn)); };
    qorclass *c = class_new(name, as_method(make), nullptr, sizeof(t_value_knob), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(get), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(set), "setvalueof", ARG_DIRECT, 0);
    class_register(gensym("box"), c);
    return c;
}

}  // namespace qor::test
