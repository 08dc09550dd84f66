// Array values sent by name: the receiving box copies the value once, by its
// input road. Side by side in one run with a std::vector copy of the same
// atoms, the yardstick of a plain copy.
#include <benchmark/benchmark.h>

#include <vector>

#include "qor/qor.h"

namespace {

std::vector<atom> numbers(long n) {
    std::vector<atom> list(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) atom_setlong(&list[static_cast<size_t>(i)], i);
    return list;
}

// "array" <name> into an array box's left inlet: the box finds the value,
// copies it under its read lock into its atom cache and stores a clone in its
// own value (which it then announces to no one). Counts how often the box's
// storage or its cache moved after the first message: 0 means no allocation
// per message once the storage has grown.
void BM_ArrayByNameIntoBox(benchmark::State &state) {
    const long n = static_cast<long>(state.range(0));
    std::vector<atom> list = numbers(n);
    symbol *name = gensym("bench_array_source");
    t_atomarray *source = arrayobj_register(atomarray_newflags(n, list.data(), 3), &name);
    auto *box = static_cast<object *>(object_new_typed(gensym("box"), gensym("array"), 0, nullptr));
    t_atomarray *value = arrayobj_findregistered_retain(object_attr_getsym(box, gensym("name")));
    atom message;
    atom_setsym(&message, name);
    symbol *array = gensym("array"), *cache_key = gensym("atomcache_setatoms");
    object_method_typed(box, array, 1, &message, nullptr);  // the storage grows once
    auto cache_of = [&] {
        atom *c = arrayobj_acquireatomcache_ext(box, n, cache_key);
        arrayobj_releaseatomcache_ext(box, c, cache_key);
        return c;
    };
    atom *storage = value->atoms, *cache = cache_of();
    long moves = 0;
    for (auto _ : state) {
        object_method_typed(box, array, 1, &message, nullptr);
        if (value->atoms != storage) {
            ++moves;
            storage = value->atoms;
        }
    }
    if (cache_of() != cache) ++moves;
    state.counters["storage_moves"] = static_cast<double>(moves);
    state.SetItemsProcessed(state.iterations() * n);
    arrayobj_release(value);
    freeobject(box);
    arrayobj_release(source);
}
BENCHMARK(BM_ArrayByNameIntoBox)->Arg(1000000)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same atoms copied into a new std::vector, allocation included.
void BM_VectorCopy(benchmark::State &state) {
    const long n = static_cast<long>(state.range(0));
    const std::vector<atom> list = numbers(n);
    for (auto _ : state) {
        std::vector<atom> copy(list);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VectorCopy)->Arg(1000000)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same atoms copied into a std::vector that already has the room.
void BM_VectorAssign(benchmark::State &state) {
    const long n = static_cast<long>(state.range(0));
    const std::vector<atom> list = numbers(n);
    std::vector<atom> copy(list.size());
    for (auto _ : state) {
        copy.assign(list.begin(), list.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VectorAssign)->Arg(1000000)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
