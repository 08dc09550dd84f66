// A fixture external that reaches the patcher it sits in through the
// exported accessors: "qe_toppatcher", a box class whose "top" (a direct
// call) answers the top-level patcher above its patcher, "outletsdisabled"
// (direct) that patcher's outlets-disabled flag, and whose "disable" (int)
// sets the flag.
#include "qor/qor.h"

namespace {

template <class F>
method as_method(F f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

struct t_toppatcher {
    object ob;
};

qorclass *g_class = nullptr;

object *top_of(t_toppatcher *x) {
    object *patcher = nullptr;
    object_obex_lookup(x, gensym("#P"), &patcher);
    return patcher ? jpatcher_get_toppatcher(patcher) : nullptr;
}

void *toppatcher_new(symbol *, long, atom *) { return object_alloc(g_class); }
object *toppatcher_top(t_toppatcher *x) { return top_of(x); }
t_atom_long toppatcher_outletsdisabled(t_toppatcher *x) { return jpatcher_get_outletsdisabled(top_of(x)); }
void toppatcher_disable(t_toppatcher *x, t_atom_long on) { jpatcher_set_outletsdisabled(top_of(x), on ? 1 : 0); }

}  // namespace

extern "C" __attribute__((visibility("default"))) void ext_main(void *) {
    qorclass *c = class_new("qe_toppatcher", as_method(toppatcher_new), nullptr, sizeof(t_toppatcher), nullptr,
                            ARG_ATOMS, 0);
    class_addmethod(c, as_method(toppatcher_top), "top", ARG_DIRECT, 0);
    class_addmethod(c, as_method(toppatcher_outletsdisabled), "outletsdisabled", ARG_DIRECT, 0);
    class_addmethod(c, as_method(toppatcher_disable), "disable", ARG_LONG, 0);
    class_register(gensym("box"), c);
    g_class = c;
}
