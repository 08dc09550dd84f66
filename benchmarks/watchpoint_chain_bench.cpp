// A chain of 100 "+ 0" boxes with every connection watched (flags 1: the
// watchpoint records each message while the debugger traces), ints sent in,
// side by side with the same chain unwatched, with tracing off and on. The
// "per_hop" counter is the time per box passed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qor/qor.h"

namespace {

constexpr int kChain = 100;

struct feeder {
    object ob;
};

struct chain {
    std::vector<object *> boxes;
    std::vector<object *> taps;
    object *source = nullptr;
    void *in = nullptr;

    explicit chain(bool watched) {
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
        // As a patcher loads: the boxes first, then the cords with their watchpoints.
        for (size_t i = 1; watched && i < boxes.size(); ++i)
            watch(outlet_nth(boxes[i - 1], 0), boxes[i - 1], boxes[i]);
        static qorclass *c = [] {
            qorclass *k = class_new("bench_watch_feeder", nullptr, nullptr, sizeof(feeder), nullptr, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        source = static_cast<object *>(object_alloc(c));
        in = outlet_new(source, "int");
        if (!boxes.empty()) outlet_add(in, boxes.front());
    }
    // A watchpoint on the connection, as a patch cord makes one.
    void watch(void *out, object *from, object *to) {
        atom a[8];
        atom_setobj(a, out);
        atom_setobj(a + 1, from);
        atom_setobj(a + 2, to);
        atom_setobj(a + 3, to);
        atom_setobj(a + 4, nullptr);
        atom_setobj(a + 5, nullptr);
        atom_setlong(a + 6, 0);
        atom_setlong(a + 7, 1);
        auto *w = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("wiretap"), 8, a));
        if (!w) {
            std::fprintf(stderr, "no \"wiretap\" class\n");
            return;
        }
        taps.push_back(w);
    }
    ~chain() {
        for (object *w : taps) {
            object_method(w, gensym("remove"));
            freeobject(w);
        }
        freeobject(source);
        for (object *b : boxes) freeobject(b);
    }
};

__attribute__((noinline)) void *send_into_chain(void *in, t_atom_long n) { return outlet_int(in, n); }

void BM_Chain(benchmark::State &state) {
    const bool watched = state.range(0) != 0, traced = state.range(1) != 0;
    chain c(watched);
    msg_debug_settraceflag(traced ? 1 : 0);
    send_into_chain(c.in, 1);  // the first message makes the watchpoints' blocks
    for (auto _ : state) benchmark::DoNotOptimize(send_into_chain(c.in, 3));
    msg_debug_settraceflag(0);
    state.counters["per_hop"] = benchmark::Counter(static_cast<double>(state.iterations()) * kChain,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(std::string(watched ? "watched" : "unwatched") + (traced ? ", trace on" : ", trace off"));
}
BENCHMARK(BM_Chain)->ArgNames({"watched", "traced"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Iterations(100000);

}  // namespace
