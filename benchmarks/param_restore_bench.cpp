// Parameters in documents: loading a patcher of 1,000 (and 4,000, to show how
// the cost grows) parameter-mode boxes (naming, registration, gathering,
// restoring the saved names) against the same file with parameter mode off;
// and a "setvaluedictionary" of 1,000
// values inside one restore bracket against 1,000 direct
// object_parameter_value_set calls.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_dials.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_parameters.h"

namespace {

using qor::kernel::as_method;
using clock_type = std::chrono::steady_clock;

// Both value benchmarks run at this size; the load benchmarks take it and its fourfold through
// Arg.
constexpr int kParameters = 1000;

using qor::bench::t_dial;
// The class name must equal the "text" of the boxes that document() writes, since the load makes
// the boxes' objects from that text.
void dial_class() { qor::bench::dial_class("restore.dial"); }

// The document of n dials, all named "dial" (so the load names them dial,
// dial[1], ...), with their saved "parameters" when parameter mode is on.
t_dictionary *document(int n, bool parameters) {
    std::string boxes, saved;
    boxes.reserve(static_cast<size_t>(n) * 200);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) boxes += ",";
        boxes += R"({"box": {"id": "obj-)" + std::to_string(i) +
                 R"(", "qorclass": "newobj", "text": "restore.dial", "patching_rect": [10, 10, 60, 22],)"
                 R"( "saved_object_attributes": {"parameter_enable": )" + std::string(parameters ? "1" : "0") + "}}}";
        // Each entry pairs a box id with its long name, its short name and its value: box 10 gives
        // "obj-10": ["dial[9]", "dial[9]", 3], as 10 % 7 is 3. The comma after each entry is valid
        // only because "inherited_shortname" follows the last one.
        if (parameters) {
            const std::string name = i == 1 ? "dial" : "dial[" + std::to_string(i - 1) + "]";
            saved += R"("obj-)" + std::to_string(i) + R"(": [")" + name + R"(", ")" + name + R"(", )" +
                     std::to_string(i % 7) + "],";
        }
    }
    std::string text = "{\"patcher\": {\"rect\": [0, 0, 400, 300], \"boxes\": [" + boxes + "], \"lines\": []";
    if (parameters) text += ", \"parameters\": {" + saved + "\"inherited_shortname\": 1}";
    text += "}}";
    return dictionary_fromjson(text.c_str());
}

// The zero goes as a pointer-sized argument through the untyped message call. The answer can be
// null, so callers test it before they use it.
object *hub_of(object *patcher) {
    return static_cast<object *>(object_method(patcher, gensym("gethub"), reinterpret_cast<void *>(0)));
}

// Calls a hub method directly through a function pointer whose signature is built from R and the
// types of the arguments. Nothing checks these against the real method, so a long parameter needs
// 0L: a plain 0 would make it an int.
template <typename R, typename... A>
R call(object *hub, const char *selector, A... args) {
    method m = zgetfn(hub, gensym(selector));
    return qor::kernel::fn_cast<R (*)(object *, A...)>(m)(hub, args...);
}

void load_run(benchmark::State &state, bool parameters) {
    dial_class();
    // Built once and loaded again in each iteration, so composing the text and parsing the JSON
    // stay out of the measured time. It must live until the loop ends.
    t_dictionary *d = document(static_cast<int>(state.range(0)), parameters);
    for (auto _ : state) {
        const auto begin = clock_type::now();
        object *p = jpatcher_load_fromdictionary("dials.qorpat", 0, d, 0, nullptr);
        loadbang_dequeue();
        // Gathering and swapping count as part of the load, in that order; the plain run has no
        // such step.
        if (parameters) {
            if (object *hub = hub_of(p)) {
                call<long>(hub, "gather", 0L);
                call<long>(hub, "swap");
            }
        }
        // The time is taken before the patcher is freed, so tearing it down isn't measured.
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - begin).count());
        object_free(p);
    }
    object_free(d);
}

void BM_LoadParameterMode(benchmark::State &state) { load_run(state, true); }
void BM_LoadPlain(benchmark::State &state) { load_run(state, false); }

// Keeps the patcher's own order of boxes and leaves out boxes without an object.
std::vector<object *> dials_of(object *patcher) {
    std::vector<object *> out;
    for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (object *o = jbox_get_object(b)) out.push_back(o);
    return out;
}

void BM_ValueDictionaryInOneBracket(benchmark::State &state) {
    dial_class();
    t_dictionary *d = document(kParameters, true);
    object *p = jpatcher_load_fromdictionary("dials.qorpat", 0, d, 0, nullptr);
    object_free(d);
    loadbang_dequeue();
    object *hub = hub_of(p);
    if (!hub) {
        state.SkipWithError("no hub");
        return;
    }
    t_dictionary *values = dictionary_new();
    // The hub fills in its current values, which gives the dictionary the names and layout that
    // each round then edits in place.
    call<long>(hub, "getvaluedictionary", values);
    long round = 0;
    for (auto _ : state) {
        // Fresh values each round, so every one is a change.
        object *inner = nullptr;
        // The inner dictionary still belongs to values, so it isn't freed here.
        dictionary_getdictionary(values, gensym("parameter_values"), &inner);
        auto *vd = reinterpret_cast<t_dictionary *>(inner);
        long n = 0;
        symbol **keys = nullptr;
        dictionary_getkeys_ordered(vd, &n, &keys);
        for (long i = 0; i < n; ++i) {
            dictionary_deleteentry(vd, keys[i]);
            // Key 119 gets 119 in round 0 and 120 % 120 = 0 in round 1: even at the wrap, a key's
            // value differs from that of the round before.
            dictionary_appendfloat(vd, keys[i], static_cast<double>((i + round) % 120));
        }
        if (keys) dictionary_freekeys(vd, n, keys);
        ++round;
        const auto begin = clock_type::now();
        // Only this call is timed; rewriting the dictionary comes before the clock starts.
        call<long>(hub, "setvaluedictionary", values);
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - begin).count());
    }
    object_free(values);
    object_free(p);
}

void BM_DirectValueSet(benchmark::State &state) {
    dial_class();
    t_dictionary *d = document(kParameters, true);
    object *p = jpatcher_load_fromdictionary("dials.qorpat", 0, d, 0, nullptr);
    object_free(d);
    loadbang_dequeue();
    // Done once before the loop, so that the timed part holds nothing but value sets.
    if (object *hub = hub_of(p)) call<long>(hub, "gatherandswap");
    std::vector<object *> dials = dials_of(p);
    long round = 0;
    for (auto _ : state) {
        const auto begin = clock_type::now();
        for (size_t i = 0; i < dials.size(); ++i) {
            // Uses the same formula as the dictionary benchmark, but works the value out inside
            // the timed loop, a small cost that the other one leaves out.
            double real = static_cast<double>((i + static_cast<size_t>(round)) % 120);
            object_parameter_value_set(dials[i], 1, nullptr, &real, 1);
        }
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - begin).count());
        ++round;
    }
    object_free(p);
}

}  // namespace

// Manual time makes the reported figure the one given to SetIterationTime, without the untimed
// work around it. The iteration count is fixed, so the library doesn't choose one itself.
BENCHMARK(BM_LoadParameterMode)->Arg(kParameters)->Arg(4 * kParameters)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlain)->Arg(kParameters)->Arg(4 * kParameters)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValueDictionaryInOneBracket)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectValueSet)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
