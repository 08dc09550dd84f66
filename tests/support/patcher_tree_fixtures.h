// Objects that hold patchers, for tests of the patcher tree, name paths and
// box paths (installed with install_patcher_tree_fixtures()):
// - "pt.sub" (in "box"): holds one subpatcher whose `box` is the holding box,
//   like a subpatcher object; its patcher is made in the box's patcher;
// - "poly~" (in "box"): holds n instances (the argument, 2 by default),
//   answering its subpatcher by index;
// - "pt.gain" (in "box"): a plain object with a `gain` attribute.
#pragma once

#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"

namespace qor::test {

struct holder_object {
    object ob;
    std::vector<object *> *subs;
};

namespace tree_fixture {

inline object *make_sub_in(t_jbox *box) {
    void *oldp = gensym("#P")->binding;
    void *oldb = gensym("#B")->binding;
    gensym("#P")->binding = box ? box->b_patcher : nullptr;
    gensym("#B")->binding = box;
    object *sub = make_patcher();
    gensym("#P")->binding = oldp;
    gensym("#B")->binding = oldb;
    if (sub && box) object_attr_setobj(sub, gensym("box"), &box->b_ob);
    return sub;
}

inline void *holder_subpatcher(holder_object *x, long index, void *) {
    if (index < 0 || index >= static_cast<long>(x->subs->size())) return nullptr;
    return (*x->subs)[static_cast<size_t>(index)];
}

inline void holder_free(holder_object *x) {
    for (object *sub : *x->subs) object_free(sub);
    delete x->subs;
}

inline void *holder_new(qorclass *c, long count) {
    auto *x = static_cast<holder_object *>(object_alloc(c));
    x->subs = new std::vector<object *>;
    auto *box = static_cast<t_jbox *>(gensym("#B")->binding);
    for (long i = 0; i < count; ++i) x->subs->push_back(make_sub_in(box));
    return x;
}

inline qorclass *sub_class();
inline qorclass *poly_class();

inline void *sub_new(symbol *, long, atom *) { return holder_new(sub_class(), 1); }
inline void *poly_new(symbol *, long argc, atom *argv) {
    return holder_new(poly_class(), argc > 0 ? static_cast<long>(atom_getlong(argv)) : 2);
}

inline qorclass *holder_class(const char *name, method maker) {
    qorclass *k = class_new(name, maker, as_method(holder_free), sizeof(holder_object), nullptr, ARG_ATOMS, 0);
    class_addmethod(k, as_method(holder_subpatcher), "subpatcher", ARG_DIRECT, 0);
    class_register(gensym("box"), k);
    return k;
}

inline qorclass *sub_class() {
    static qorclass *c = holder_class("pt.sub", as_method(sub_new));
    return c;
}
inline qorclass *poly_class() {
    static qorclass *c = holder_class("poly~", as_method(poly_new));
    return c;
}

struct gain_object {
    object ob;
    double gain;
};

inline void *gain_new(symbol *, long, atom *);
inline qorclass *gain_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.gain", as_method(gain_new), nullptr, sizeof(gain_object), nullptr, ARG_ATOMS, 0);
        class_addattr(k, attr_offset_new("gain", gensym("float64"), 0, nullptr, nullptr, offsetof(gain_object, gain)));
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}
inline void *gain_new(symbol *, long, atom *) { return object_alloc(gain_class()); }

}  // namespace tree_fixture

inline void install_patcher_tree_fixtures() {
    install_patcher_standins();
    tree_fixture::sub_class();
    tree_fixture::poly_class();
    tree_fixture::gain_class();
}

// The patcher inside a box holding "pt.sub" or "poly~" (instance index).
inline object *sub_of(t_jbox *b, long index = 0) {
    return b && b->b_firstin ? static_cast<object *>(
                                   tree_fixture::holder_subpatcher(reinterpret_cast<holder_object *>(b->b_firstin), index, nullptr))
                             : nullptr;
}

}  // namespace qor::test
