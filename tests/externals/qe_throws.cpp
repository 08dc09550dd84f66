// A fixture external whose entry point registers its class, then throws.
#include <stdexcept>

#include "qor/qor.h"

namespace {

template <class F>
method as_method(F f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

struct t_thrower {
    object ob;
};

qorclass *g_class = nullptr;

void *thrower_new() { return object_alloc(g_class); }

}  // namespace

extern "C" __attribute__((visibility("default"))) void ext_main(void *) {
    g_class = class_new("qe_throws", as_method(thrower_new), nullptr, sizeof(t_thrower), nullptr, 0);
    class_register(gensym("box"), g_class);
    throw std::runtime_error("qe_throws cannot start");
}
