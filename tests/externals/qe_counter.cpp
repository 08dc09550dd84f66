// A fixture external that registers its class itself: "qe_counter", a box
// class counting what it is sent, with an optional starting count.
#include "qor/qor.h"

namespace {

// A function of any type as a method (what class_addmethod takes).
template <class F>
method as_method(F f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

struct t_counter {
    object ob;
    t_atom_long count;
};

qorclass *g_class = nullptr;

void *counter_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_counter *>(object_alloc(g_class));
    if (x) x->count = argc > 0 ? atom_getlong(argv) : 0;
    return x;
}

void counter_bang(t_counter *x) { ++x->count; }
void counter_int(t_counter *x, t_atom_long n) { x->count += n; }
t_atom_long counter_get(t_counter *x) { return x->count; }

}  // namespace

extern "C" __attribute__((visibility("default"))) void ext_main(void *) {
    qorclass *c = class_new("qe_counter", as_method(counter_new), nullptr, sizeof(t_counter), nullptr,
                            ARG_ATOMS, 0);
    class_addmethod(c, as_method(counter_bang), "bang", 0);
    class_addmethod(c, as_method(counter_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(counter_get), "get", ARG_DIRECT, 0);
    class_register(gensym("box"), c);
    g_class = c;
}
