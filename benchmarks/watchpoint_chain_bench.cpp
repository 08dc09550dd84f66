// A chain of 100 "+ 0" boxes with every connection watched (flags 1: the
// watchpoint records each message while the debugger traces), ints sent in,
// side by side with the same chain unwatched, with tracing off and on. The
// "per_hop" counter is the time per box passed. The traced pair also runs in
// turns within one benchmark (BM_TracedPair): short blocks of sends into each
// chain, timed one after the other, so that both see the same machine; its
// counters are the medians of the blocks and of the differences between
// neighbouring blocks, per box passed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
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
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_TracedPair(benchmark::State &state) {
    constexpr int kBlock = 50;
    chain plain(false), watched(true);
    msg_debug_settraceflag(1);
    send_into_chain(plain.in, 1);
    send_into_chain(watched.in, 1);
    const auto block = [](void *in) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlock; ++i) benchmark::DoNotOptimize(send_into_chain(in, 3));
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        return took.count() / (kBlock * kChain);
    };
    std::vector<double> unwatched_ns, watched_ns, extra_ns;
    bool watched_first = false;
    for (auto _ : state) {
        // Each goes first in every other turn.
        double u = 0, w = 0;
        if (watched_first) {
            w = block(watched.in);
            u = block(plain.in);
        } else {
            u = block(plain.in);
            w = block(watched.in);
        }
        watched_first = !watched_first;
        unwatched_ns.push_back(u);
        watched_ns.push_back(w);
        extra_ns.push_back(w - u);
    }
    msg_debug_settraceflag(0);
    state.counters["unwatched_ns"] = median(unwatched_ns);
    state.counters["watched_ns"] = median(watched_ns);
    state.counters["extra_ns"] = median(extra_ns);
    state.counters["extra_min_block_ns"] =
        *std::min_element(watched_ns.begin(), watched_ns.end()) - *std::min_element(unwatched_ns.begin(), unwatched_ns.end());
    state.SetLabel("trace on, in turns");
}
BENCHMARK(BM_TracedPair)->Iterations(1000);

BENCHMARK(BM_Chain)->ArgNames({"watched", "traced"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Iterations(100000);

}  // namespace
