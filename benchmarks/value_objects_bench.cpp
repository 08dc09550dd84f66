// Atom arrays and string objects: building them piece by piece and
// replacing their contents.
#include <benchmark/benchmark.h>

#include <vector>

#include "qor/qor.h"

namespace {

// Appending one atom at a time to an array of the argument's length.
void BM_AtomarrayAppend(benchmark::State &state) {
    const long n = static_cast<long>(state.range(0));
    atom x;
    atom_setlong(&x, 1);
    for (auto _ : state) {
        t_atomarray *a = atomarray_new(0, nullptr);
        for (long i = 0; i < n; ++i) atomarray_appendatom(a, &x);
        benchmark::DoNotOptimize(a->atoms);
        freeobject(&a->ob);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AtomarrayAppend)->Arg(16)->Arg(4096);

// Replacing the contents in place, as a value that changes often does.
void BM_AtomarraySetatoms(benchmark::State &state) {
    const long n = static_cast<long>(state.range(0));
    std::vector<atom> list(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) atom_setlong(&list[static_cast<size_t>(i)], i);
    t_atomarray *a = atomarray_newflags(n, list.data(), state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(atomarray_setatoms(a, n, list.data()));
    freeobject(&a->ob);
    state.SetItemsProcessed(state.iterations() * n);
}
// Plain, owning (no objects to free) and locked.
BENCHMARK(BM_AtomarraySetatoms)->Args({8, 0})->Args({8, 1})->Args({8, 2})->Args({1024, 0})->Args({1024, 1});

// Building a text of the argument's length 8 bytes at a time.
void BM_StringAppend(benchmark::State &state) {
    const long n = static_cast<long>(state.range(0));
    for (auto _ : state) {
        t_string *s = string_new("");
        for (long i = 0; i < n; i += 8) string_append(s, "abcdefgh");
        benchmark::DoNotOptimize(s->text);
        freeobject(&s->ob);
    }
    state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_StringAppend)->Arg(256)->Arg(65536);

}  // namespace
