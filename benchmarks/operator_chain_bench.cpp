// A chain of 100 "+ 0" boxes, made by class name as a patcher makes them and
// joined outlet to inlet. A float goes into the first box (the integer form:
// the float is truncated there and ints travel on); the "per_hop" counter is
// the time per box passed. For the instruction count, run
//   valgrind --tool=callgrind --callgrind-out-file=chain.out
//       build/benchmarks/operator_chain_bench --benchmark_filter=BM_PlusZeroChain
//   callgrind_annotate --inclusive=yes chain.out | grep send_into_chain
// and divide the inclusive count of send_into_chain by its calls and by 100.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "qor/qor.h"

namespace {

constexpr int kChain = 100;

struct feeder {
    object ob;
};

struct chain {
    std::vector<object *> boxes;
    object *source = nullptr;
    void *in = nullptr;

    chain() {
        atom zero;
        atom_setlong(&zero, 0);
        for (int i = 0; i < kChain; ++i) {
            auto *b = static_cast<object *>(object_new_typed(gensym("box"), gensym("+"), 1, &zero));
            if (!b) {
                std::fprintf(stderr, "no \"+\" class\n");
                break;
            }
            if (!boxes.empty()) outlet_add(outlet_nth(boxes.back(), 0), b);
            boxes.push_back(b);
        }
        static qorclass *c = [] {
            qorclass *k = class_new("bench_chain_feeder", nullptr, nullptr, sizeof(feeder), nullptr, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        source = static_cast<object *>(object_alloc(c));
        in = outlet_new(source, "float");
        if (!boxes.empty()) outlet_add(in, boxes.front());
    }
    ~chain() {
        freeobject(source);
        for (object *b : boxes) freeobject(b);
    }
};

__attribute__((noinline)) void *send_into_chain(void *in, double f) { return outlet_float(in, f); }

void BM_PlusZeroChain(benchmark::State &state) {
    chain c;
    for (auto _ : state) benchmark::DoNotOptimize(send_into_chain(c.in, 2.5));
    state.counters["per_hop"] = benchmark::Counter(static_cast<double>(state.iterations()) * kChain,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlusZeroChain)->Iterations(1000000);

}  // namespace
