// Parameters on real owners inside real patchers, registered with their
// patcher's hub, for the hub's tests.
#pragma once

#include <atomic>

#include <string>
#include <utility>
#include <vector>

#include "editor/parameters/hub/param_hub.h"
#include "kernel/model/object_model.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_parameters.h"

namespace hubtest {

using qor::kernel::as_method;

// A box class with a value of its own; every value its "setvalueof" receives
// is recorded with whether it arrived on the main thread. The value is read
// and written whole, as a box's value that automation sets on the scheduler
// while a window reads it must be.
struct t_owner {
    object ob;
    double value;
    std::vector<double> *got;
    std::vector<bool> *main;
    std::vector<long> *states;  // the innermost parameter context's code at the hand-over
};

inline void *owner_new(symbol *s, long, atom *) {
    qorclass *c = class_findbyname(gensym("box"), s, nullptr);
    auto *x = c ? static_cast<t_owner *>(object_alloc(c)) : nullptr;
    if (x) {
        x->got = new std::vector<double>;
        x->main = new std::vector<bool>;
        x->states = new std::vector<long>;
    }
    return x;
}
inline void owner_free(t_owner *x) {
    delete x->got;
    delete x->main;
    delete x->states;
}
inline long owner_getvalueof(t_owner *x, long *ac, atom **av) {
    char alloc = 0;
    atom_alloc(ac, av, &alloc);
    atom_setfloat(*av, std::atomic_ref<double>(x->value).load());
    *ac = 1;
    return 0;
}
inline long owner_setvalueof(t_owner *x, long ac, atom *av) {
    if (ac > 0 && av) {
        std::atomic_ref<double>(x->value).store(atom_getfloat(av));
        x->got->push_back(atom_getfloat(av));
        x->main->push_back(systhread_ismainthread() != 0);
        long code = -1;
        for (t_eventcontext *c = eventcontext_get(); c; c = c->previous)
            if (c->kind == EVENTCONTEXT_CLASS_PARAMETER) {
                // The outermost state below the companion's own hand-over.
                code = static_cast<long>(c->variant);
            }
        x->states->push_back(code);
    }
    return 0;
}

inline qorclass *owner_class() {
    if (qorclass *c = class_findbyname(gensym("box"), gensym("phub.owner"), nullptr)) return c;
    qorclass *c = class_new("phub.owner", as_method(owner_new), as_method(owner_free), sizeof(t_owner), nullptr,
                            ARG_ATOMS, 0);
    class_addmethod(c, as_method(owner_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(owner_setvalueof), "setvalueof", ARG_DIRECT, 0);
    class_register(gensym("box"), c);
    return c;
}

inline t_param_object *companion(object *owner) {
    object *p = nullptr;
    return object_obex_lookup(owner, gensym("_parameter"), &p) == 0 ? reinterpret_cast<t_param_object *>(p) : nullptr;
}

struct param_setup {
    param_setup(std::string n, long t = 0, long o = 0, long v = 0, double l = 0, double h = 1,
         std::vector<std::string> i = {})
        : name(std::move(n)), type(t), order(o), invisible(v), lo(l), hi(h), items(std::move(i)) {}
    std::string name;
    long type;  // 0 float, 1 int, 2 enum, 3 blob, 4 file
    long order;
    long invisible;
    double lo, hi;
    std::vector<std::string> items;  // enum items
};

// A parameter box of the patcher in parameter mode, set up and registered;
// its object of the owner class or of another class made like it.
inline object *add_parameter(object *patcher, const param_setup &s, const char *classname = "phub.owner") {
    owner_class();
    t_jbox *box = qor::test::make_newobj(patcher, classname);
    if (!box) return nullptr;
    object *owner = jbox_get_object(&box->b_ob);
    object_attr_setlong(owner, gensym("parameter_enable"), 1);
    t_param_object *p = companion(owner);
    if (!p) return nullptr;
    object_attr_setlong(p, gensym("parameter_type"), s.type);
    if (s.type == 2 && !s.items.empty()) {
        std::vector<atom> a(s.items.size());
        for (size_t i = 0; i < a.size(); ++i) atom_setsym(&a[i], gensym(s.items[i].c_str()));
        object_attr_setvalueof(p, gensym("parameter_enum"), static_cast<long>(a.size()), a.data());
    } else if (s.type < 2) {
        atom r[2];
        atom_setfloat(r, s.lo);
        atom_setfloat(r + 1, s.hi);
        object_attr_setvalueof(p, gensym("parameter_range"), 2, r);
    }
    object_attr_setlong(p, gensym("parameter_order"), s.order);
    object_attr_setlong(p, gensym("parameter_invisible"), s.invisible);
    object_attr_setsym(p, gensym("parameter_longname"), gensym(s.name.c_str()));
    param_hub_register_parameter(p);
    return owner;
}

inline t_param_hub *hub_of(object *patcher) {
    return reinterpret_cast<t_param_hub *>(parameter_get_hub_for_patcher(patcher, 0));
}

// The patcher's parameters sent over OSC to a loopback port of the test's.
inline void send_osc_to(object *patcher, long port) {
    object_attr_setsym(patcher, gensym("oscsendudpaddr"), gensym("127.0.0.1"));
    object_attr_setlong(patcher, gensym("oscsendudpport"), port);
    object_attr_setlong(patcher, gensym("oscsendmode"), 3);
}

// A direct call of a hub message.
template <typename R, typename... A>
R call(void *hub, const char *selector, A... args) {
    method m = zgetfn(static_cast<object *>(hub), gensym(selector));
    return qor::kernel::fn_cast<R (*)(void *, A...)>(m)(hub, args...);
}

inline std::vector<std::string> indexed_names(t_param_hub *hub) {
    std::vector<std::string> out;
    t_atom_long n = 0;
    call<long>(hub, "getparamcount", &n);
    for (t_atom_long i = 0; i < n; ++i) {
        const char *name = nullptr;
        call<long>(hub, "getparamname", i, &name);
        out.emplace_back(name ? name : "(none)");
    }
    return out;
}

}  // namespace hubtest
