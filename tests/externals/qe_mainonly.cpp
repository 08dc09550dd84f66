// A fixture external of the old kind: its entry point is "main" and it
// describes its class with setup and addint. Loading it prints a line to
// standard output, taking its time when QE_SLOW_LOAD is set.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "qor/qor.h"

namespace {

// A function of any type as a method (what class_addmethod takes).
template <class F>
method as_method(F f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

struct t_old {
    object ob;
    t_atom_long value;
};

t_messlist *g_class = nullptr;

void *old_new(t_atom_long n) {
    auto *x = static_cast<t_old *>(newobject(g_class));
    if (x) x->value = n;
    return x;
}

void old_int(t_old *x, t_atom_long n) { x->value = n * 2; }
t_atom_long old_get(t_old *x) { return x->value; }

__attribute__((constructor)) void announce() {
    std::printf("qe_mainonly: library loading\n");
    std::fflush(stdout);
    if (std::getenv("QE_SLOW_LOAD")) ::usleep(300000);
}

}  // namespace

// The entry point's symbol is "main"; it is named otherwise in the source so
// that it is not taken for a program's main.
extern "C" __attribute__((visibility("default"))) int qe_mainonly_entry(void *) __asm__("main");

int qe_mainonly_entry(void *) {
    setup(&g_class, as_method(old_new), nullptr, sizeof(t_old), nullptr, ARG_DEFLONG, 0);
    addint(as_method(old_int));
    addmess(as_method(old_get), "get", ARG_DIRECT, 0);
    return 0;
}
