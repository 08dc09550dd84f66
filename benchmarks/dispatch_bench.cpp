// Message dispatch: typedmess of a typed method ("int") and of a selector that
// only "anything" answers, on a class of 5 methods (its list is scanned) and
// of 40 methods (its method table is used). Also the named call and the
// typed named call of the same method.
#include <benchmark/benchmark.h>

#include <string>

#include "qor/qor.h"

namespace {

struct target {
    object ob;
    long sum;
};

template <typename F>
method as_method(F *f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

void *target_int(target *x, long v) {
    x->sum += v;
    return nullptr;
}
void *target_anything(target *x, symbol *, long argc, atom *) {
    x->sum += argc;
    return nullptr;
}
void *target_other(target *) { return nullptr; }

// A registered class of `methods` methods: fillers, then "anything", then "int" last.
qorclass *class_of(int methods) {
    std::string name = "bench_dispatch_" + std::to_string(methods);
    if (qorclass *c = class_findbyname(gensym("nobox"), gensym(name.c_str()), nullptr)) return c;
    qorclass *c = class_new(name.c_str(), nullptr, nullptr, sizeof(target), nullptr, 0);
    for (int i = 0; i < methods - 2; ++i) class_addmethod(c, as_method(target_other), ("m" + std::to_string(i)).c_str(), 0);
    class_addmethod(c, as_method(target_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(target_int), "int", ARG_LONG, 0);
    class_register(gensym("nobox"), c);
    return c;
}

void BM_TypedmessInt(benchmark::State &state) {
    auto *x = static_cast<target *>(object_alloc(class_of(static_cast<int>(state.range(0)))));
    symbol *s_int = gensym("int");
    atom a;
    atom_setlong(&a, 1);
    for (auto _ : state) benchmark::DoNotOptimize(typedmess(&x->ob, s_int, 1, &a));
    benchmark::DoNotOptimize(x->sum);
    freeobject(&x->ob);
}
BENCHMARK(BM_TypedmessInt)->Arg(5)->Arg(40);

void BM_TypedmessAnything(benchmark::State &state) {
    auto *x = static_cast<target *>(object_alloc(class_of(static_cast<int>(state.range(0)))));
    symbol *s_unknown = gensym("no_such_method");
    atom av[2];
    atom_setlong(av, 1);
    atom_setfloat(av + 1, 2.5);
    for (auto _ : state) benchmark::DoNotOptimize(typedmess(&x->ob, s_unknown, 2, av));
    benchmark::DoNotOptimize(x->sum);
    freeobject(&x->ob);
}
BENCHMARK(BM_TypedmessAnything)->Arg(5)->Arg(40);

void BM_ObjectMethodTypedInt(benchmark::State &state) {
    auto *x = static_cast<target *>(object_alloc(class_of(static_cast<int>(state.range(0)))));
    symbol *s_int = gensym("int");
    atom a;
    atom_setlong(&a, 1);
    for (auto _ : state) benchmark::DoNotOptimize(object_method_typed(x, s_int, 1, &a, nullptr));
    freeobject(&x->ob);
}
BENCHMARK(BM_ObjectMethodTypedInt)->Arg(5)->Arg(40);

void BM_ObjectMethodInt(benchmark::State &state) {
    auto *x = static_cast<target *>(object_alloc(class_of(static_cast<int>(state.range(0)))));
    symbol *s_int = gensym("int");
    for (auto _ : state)
        benchmark::DoNotOptimize(object_method(x, s_int, reinterpret_cast<void *>(1), nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr));
    freeobject(&x->ob);
}
BENCHMARK(BM_ObjectMethodInt)->Arg(5)->Arg(40);

}  // namespace
