// The send path: a chain of 100 objects, each of whose number method adds 0
// and sends the result on through its outlet (typed for the message kind, or
// untyped in the *Untyped cases), connected outlet to inlet. Each iteration sends one message into the first object; the
// "per_hop" counter is the time per object passed.
#include <benchmark/benchmark.h>

#include <vector>

#include "qor/qor.h"

namespace {

constexpr int kChain = 100;

struct hop {
    object ob;
    void *out;
};

template <typename F>
method as_method(F *f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

void hop_int(hop *x, long n) { outlet_int(x->out, n + 0); }
void hop_float(hop *x, double f) { outlet_float(x->out, f + 0.0); }
void hop_list(hop *x, symbol *s, long argc, atom *argv) { outlet_list(x->out, s, static_cast<short>(argc), argv); }

qorclass *hop_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("bench_send_hop", nullptr, nullptr, sizeof(hop), nullptr, 0);
        class_addmethod(k, as_method(hop_int), "int", ARG_LONG, 0);
        class_addmethod(k, as_method(hop_float), "float", ARG_FLOAT, 0);
        class_addmethod(k, as_method(hop_list), "list", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The chain, its outlets typed for the message kind; the feeding outlet is returned.
struct chain {
    std::vector<hop *> hops;
    object *feeder = nullptr;
    void *in = nullptr;

    explicit chain(const char *type) {
        for (int i = 0; i < kChain; ++i) {
            auto *h = static_cast<hop *>(object_alloc(hop_class()));
            h->out = outlet_new(h, type);
            if (!hops.empty()) outlet_add(hops.back()->out, &h->ob);
            hops.push_back(h);
        }
        feeder = static_cast<object *>(object_alloc(hop_class()));
        in = outlet_new(feeder, type);
        outlet_add(in, &hops.front()->ob);
    }
    ~chain() {
        freeobject(feeder);
        for (hop *h : hops) freeobject(&h->ob);
    }
};

void per_hop(benchmark::State &state) {
    state.counters["per_hop"] = benchmark::Counter(static_cast<double>(state.iterations()) * kChain,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SendInt(benchmark::State &state) {
    chain c("int");
    for (auto _ : state) benchmark::DoNotOptimize(outlet_int(c.in, 1));
    per_hop(state);
}
BENCHMARK(BM_SendInt)->Iterations(1000000);

// Outlets typed by `type`, or untyped (null): then each hop looks the method up.
void send_float(benchmark::State &state, const char *type) {
    chain c(type);
    for (auto _ : state) benchmark::DoNotOptimize(outlet_float(c.in, 1.5));
    per_hop(state);
}

void send_list3(benchmark::State &state, const char *type) {
    chain c(type);
    atom av[3];
    atom_setlong(av, 1);
    atom_setfloat(av + 1, 2.5);
    atom_setlong(av + 2, 3);
    for (auto _ : state) benchmark::DoNotOptimize(outlet_list(c.in, nullptr, 3, av));
    per_hop(state);
}

void BM_SendFloat(benchmark::State &state) { send_float(state, "float"); }
BENCHMARK(BM_SendFloat)->Iterations(1000000);

void BM_SendList3(benchmark::State &state) { send_list3(state, "list"); }
BENCHMARK(BM_SendList3)->Iterations(1000000);

void BM_SendFloatUntyped(benchmark::State &state) { send_float(state, nullptr); }
BENCHMARK(BM_SendFloatUntyped)->Iterations(1000000);

void BM_SendList3Untyped(benchmark::State &state) { send_list3(state, nullptr); }
BENCHMARK(BM_SendList3Untyped)->Iterations(1000000);

}  // namespace
