// Symbol lookup: the cost of gensym for names that already exist.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qor/qor.h"

namespace {

void BM_GensymExisting10(benchmark::State &state) {
    const char *name = "metro_tick";  // ten characters, interned below
    gensym(name);
    for (auto _ : state) benchmark::DoNotOptimize(gensym(name));
}
BENCHMARK(BM_GensymExisting10);

void BM_GensymPremade(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(gensym("float"));
}
BENCHMARK(BM_GensymPremade);

// Many existing names, so the lookups miss the cache as real patchers do.
void BM_GensymExistingMany(benchmark::State &state) {
    std::vector<std::string> names;
    for (int i = 0; i < 100000; ++i) names.push_back("name_" + std::to_string(i * 7919));
    for (auto &n : names) gensym(n.c_str());
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gensym(names[i].c_str()));
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_GensymExistingMany);

void BM_GensymExisting10Threads(benchmark::State &state) {
    const char *name = "metro_tick";
    for (auto _ : state) benchmark::DoNotOptimize(gensym(name));
}
BENCHMARK(BM_GensymExisting10Threads)->Threads(4);

}  // namespace
