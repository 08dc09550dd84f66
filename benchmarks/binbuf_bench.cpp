// Binbufs: evaluating a buffer of 1,000 messages against a receiver that
// takes any message (with argument placeholders; separated by commas, or each
// naming its receiver after a semicolon), reading the text form of such a buffer and writing
// it. The "atoms" counter is the rate of atoms passed.
#include <benchmark/benchmark.h>

#include <string>

#include "qor/qor.h"

namespace {

constexpr int kMessages = 1000;
// For "set 1 2.5 word $1," this is five atoms and the comma. A named message has its receiver in
// front, which eval adds as a seventh.
constexpr int kAtomsPerMessage = 6;  // selector, four values, separator

// The object header has to stay the first member, since a sink is allocated and passed around as a
// plain object.
struct sink {
    object ob;
    long heard;
};

void *sink_anything(sink *x, symbol *, long argc, atom *) {
    x->heard += argc;
    return x;
}

qorclass *sink_class() {
    // The static's initializer runs once, so the class is registered a single time however many
    // benchmarks ask for it.
    static qorclass *c = [] {
        qorclass *k = class_new("bench_binbuf_sink", nullptr, nullptr, sizeof(sink), nullptr, 0);
        // The detour through void (*)() keeps compilers from warning about a cast between unlike
        // function types.
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(sink_anything)), "anything",
                        ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

std::string messages(bool named) {
    std::string text;
    for (int i = 0; i < kMessages; ++i)
        text += named ? "bench_binbuf_recv set 1 2.5 word $1;\n" : "set 1 2.5 word $1,\n";
    return text;
}

t_binbuf *read(const std::string &text) {
    t_binbuf *b = binbuf_new();
    // The call takes the pointer by address, so it gets a local one. The caller owns the returned
    // binbuf and frees it with object_free.
    char *p = const_cast<char *>(text.c_str());
    binbuf_text(b, &p, static_cast<long>(text.size()));
    return b;
}

void eval(benchmark::State &state, bool named) {
    auto *x = static_cast<sink *>(object_alloc(sink_class()));
    symbol *recv = gensym("bench_binbuf_recv");
    // Messages that name their receiver find the sink through this symbol's binding, so it must be
    // set before the first evaluation.
    recv->binding = x;
    t_binbuf *b = read(messages(named));
    atom arg;
    atom_setlong(&arg, 7);
    // Named messages carry their own target, so none is passed; the others all go to the sink. The
    // argument 7 stands in for $1.
    for (auto _ : state) benchmark::DoNotOptimize(binbuf_eval(b, 1, &arg, named ? nullptr : &x->ob));
    // One pass counts 6,000 atoms, or 7,000 with named receivers, and the library divides the
    // total by the time taken.
    state.counters["atoms"] = benchmark::Counter(static_cast<double>(state.iterations()) * kMessages *
                                                     (kAtomsPerMessage + (named ? 1 : 0)),
                                                 benchmark::Counter::kIsRate);
    // Unbound before the sink is freed, or the symbol would be left pointing at a dead object.
    recv->binding = nullptr;
    object_free(b);
    freeobject(&x->ob);
}

void BM_BinbufEval(benchmark::State &state) { eval(state, false); }
void BM_BinbufEvalNamedReceivers(benchmark::State &state) { eval(state, true); }

void BM_BinbufText(benchmark::State &state) {
    const std::string text = messages(false);
    t_binbuf *b = binbuf_new();
    for (auto _ : state) {
        char *p = const_cast<char *>(text.c_str());
        benchmark::DoNotOptimize(binbuf_text(b, &p, static_cast<long>(text.size())));
    }
    state.counters["atoms"] = benchmark::Counter(static_cast<double>(state.iterations()) * kMessages * kAtomsPerMessage,
                                                 benchmark::Counter::kIsRate);
    object_free(b);
}

void BM_BinbufToText(benchmark::State &state) {
    t_binbuf *b = read(messages(false));
    // One handle serves all passes: it starts empty, and each later pass begins with whatever size
    // the last one left.
    t_handle h = sysmem_newhandle(0);
    long len = 0;
    for (auto _ : state) benchmark::DoNotOptimize(binbuf_totext(b, h, &len));
    state.counters["atoms"] = benchmark::Counter(static_cast<double>(state.iterations()) * kMessages * kAtomsPerMessage,
                                                 benchmark::Counter::kIsRate);
    sysmem_freehandle(h);
    object_free(b);
}

}  // namespace

BENCHMARK(BM_BinbufEval);
BENCHMARK(BM_BinbufEvalNamedReceivers);
BENCHMARK(BM_BinbufText);
BENCHMARK(BM_BinbufToText);
