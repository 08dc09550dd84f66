// Atoms on the message path: reading arguments, and building short lists.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "qor/qor.h"

namespace {

// A typical argument list: numbers of both kinds and a symbol.
void make_list(atom (&av)[8]) {
    for (int i = 0; i < 8; ++i) {
        // Longs land at 0, 3 and 6, floats at 1, 4 and 7 (1.5, 4.5, 7.5), symbols at 2 and 5. The
        // benchmarks below rely on these places.
        if (i % 3 == 0)
            atom_setlong(av + i, i);
        else if (i % 3 == 1)
            atom_setfloat(av + i, i + 0.5);
        else
            atom_setsym(av + i, gensym("freq"));
    }
}

void BM_GetFloatNumbers(benchmark::State &state) {
    atom av[8];
    // Only longs are stored, so every read as a float has to convert.
    for (int i = 0; i < 8; ++i) atom_setlong(av + i, i);
    for (auto _ : state)
        for (auto &a : av) benchmark::DoNotOptimize(atom_getfloat(&a));
}
BENCHMARK(BM_GetFloatNumbers);

void BM_GetLongAndSymMixed(benchmark::State &state) {
    atom av[8];
    make_list(av);
    for (auto _ : state) {
        // Steps of three meet just the longs at 0, 3 and 6, and index 2 is a symbol, so each
        // getter reads an atom of its own type.
        for (int i = 0; i < 8; i += 3) benchmark::DoNotOptimize(atom_getlong(av + i));
        benchmark::DoNotOptimize(atom_getsym(av + 2));
    }
}
BENCHMARK(BM_GetLongAndSymMixed);

void BM_GetDoubleArray(benchmark::State &state) {
    atom av[8];
    make_list(av);
    // Replaces the symbols at 2 and 5, leaving numbers alone for the array read.
    for (int i = 2; i < 8; i += 3) atom_setfloat(av + i, 1.0);
    double out[8];
    for (auto _ : state) {
        atom_getdouble_array(8, av, 8, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_GetDoubleArray);

void BM_SetformatCallersList(benchmark::State &state) {
    atom av[4];
    // Looked up once ahead of the loop, which keeps the symbol lookup out of the timing.
    symbol *s = gensym("freq");
    for (auto _ : state) {
        // The list offered has room for four atoms and "lfs" fills three.
        long ac = 4;
        atom *list = av;
        atom_setformat(&ac, &list, "lfs", 3, 2.5, s);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_SetformatCallersList);

void BM_SetformatAllocating(benchmark::State &state) {
    symbol *s = gensym("freq");
    for (auto _ : state) {
        // With no list offered, the call has to supply one. It is freed in every pass, so the
        // figure includes that too.
        long ac = 0;
        atom *list = nullptr;
        atom_setformat(&ac, &list, "lfs", 3, 2.5, s);
        sysmem_freeptr(list);
    }
}
BENCHMARK(BM_SetformatAllocating);

void BM_DynamicListOnTheStack(benchmark::State &state) {
    atom stack[16];
    for (auto _ : state) {
        atom *list = atom_dynamic_start(stack, 16, 8);
        benchmark::DoNotOptimize(list);
        atom_dynamic_end(stack, list);
    }
}
BENCHMARK(BM_DynamicListOnTheStack);

}  // namespace
