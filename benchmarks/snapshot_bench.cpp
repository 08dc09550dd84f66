// Snapshots of a patcher of 1,000 parameters: restoring one (from "restore"
// to the last owner's value) against 1,000 direct object_parameter_value_set
// calls, and taking one (its file written) against a plain JSON write of the
// same 1,000 values into a file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_dials.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_json.h"
#include "qor/qor_loadbang.h"
#include "qor/qor_loader.h"
#include "qor/qor_parameters.h"

namespace {

using qor::kernel::as_method;
using clock_type = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kParameters = 1000;

// The editor, which writes snapshot files, in a home of the run's own.
const std::string kHome = [] {
    // The process id in the folder name keeps two runs at the same time apart. This initialiser
    // changes the environment as a side effect, so HOME and XDG_DATA_HOME point into the folder
    // once kHome exists.
    const std::string home = (fs::temp_directory_path() / ("snapshot_bench_" + std::to_string(::getpid()))).string();
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("QOR_BENCH_TARGET_FLAGS", "1", 1);
    // The path is built again here because kHome can't be used: this handler is registered before
    // kHome is complete, and exit work runs in reverse order, so the string is already destroyed
    // when the handler runs.
    std::atexit([] {
        // With an error_code a failed removal is ignored; the throwing overload could end the
        // program from inside the exit handler.
        std::error_code ignored;
        fs::remove_all(fs::temp_directory_path() / ("snapshot_bench_" + std::to_string(::getpid())), ignored);
    });
    return home;
}();

using qor::bench::t_dial;
void dial_class() { qor::bench::dial_class("snapbench.dial"); }

// A patcher of n parameter dials named dial1 ... dialn, with its hub gathered.
object *dials_patcher() {
    dial_class();
    std::string boxes;
    // One entry comes to just under 200 characters, so 220 each lets the text grow without
    // reallocating.
    boxes.reserve(static_cast<size_t>(kParameters) * 220);
    for (int i = 1; i <= kParameters; ++i) {
        if (i > 1) boxes += ",";
        boxes += R"({"box": {"id": "obj-)" + std::to_string(i) +
                 R"(", "qorclass": "newobj", "text": "snapbench.dial", "patching_rect": [10, 10, 60, 22],)"
                 R"( "saved_object_attributes": {"parameter_enable": 1, "parameter_longname": "dial)" +
                 std::to_string(i) + R"("}}})";
    }
    const std::string text = "{\"patcher\": {\"rect\": [0, 0, 400, 300], \"boxes\": [" + boxes + "], \"lines\": []}}";
    t_dictionary *d = dictionary_fromjson(text.c_str());
    object *p = jpatcher_load_fromdictionary("Dials.qorpat", 0, d, 0, nullptr);
    // The dictionary stays this function's to free; the returned patcher is the caller's.
    object_free(d);
    loadbang_dequeue();
    return p;
}

// Pointers in the order of the patcher's box list, valid until the patcher is freed. The cast is
// unchecked and relies on dials_patcher making no other kind of box.
std::vector<t_dial *> dials_of(object *patcher) {
    std::vector<t_dial *> out;
    for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (object *o = jbox_get_object(b)) out.push_back(reinterpret_cast<t_dial *>(o));
    return out;
}

// Every dial to base + its index (kept within what a dial holds).
void set_all(const std::vector<t_dial *> &dials, long base) {
    for (size_t i = 0; i < dials.size(); ++i) {
        // With base 7, index 0 gets 7, index 112 gets 119 and index 113 wraps to 0.
        double real = static_cast<double>((static_cast<long>(i) + base) % 120);
        object_parameter_value_set(&dials[i]->ob, 1, nullptr, &real, 1);
    }
}

// The rounds' times, reported beside their mean as their median: a round that
// waited on the disk behind another program's writes moves the mean only.
class round_times {
public:
    explicit round_times(benchmark::State &state) : state_(state) {}
    ~round_times() {
        // A benchmark that stops before its first round has no middle element to read.
        if (times_.empty()) return;
        std::sort(times_.begin(), times_.end());
        // For 40 rounds this is element 20 of the sorted times, the upper of the two middle ones,
        // turned from seconds into milliseconds.
        state_.counters["median_ms"] = times_[times_.size() / 2] * 1e3;
    }
    void add(clock_type::time_point begin) {
        // The clock is read before any bookkeeping, so neither the report nor the vector's growth
        // counts. Call this once per iteration, since manual timing takes its figure from here.
        const double t = std::chrono::duration<double>(clock_type::now() - begin).count();
        state_.SetIterationTime(t);
        times_.push_back(t);
    }

private:
    benchmark::State &state_;
    std::vector<double> times_;
};

void say(object *p, const char *selector, std::vector<atom> args = {}) {
    object_method_typed(p, gensym(selector), static_cast<long>(args.size()), args.data(), nullptr);
}

atom number(long n) {
    atom a;
    atom_setlong(&a, n);
    return a;
}

void BM_SnapshotRestore(benchmark::State &state) {
    object *p = dials_patcher();
    std::vector<t_dial *> dials = dials_of(p);
    set_all(dials, 0);
    say(p, "snapshot");
    // Shifting by 7 makes every dial differ between the two snapshots. The dials now hold the
    // second set, so even the first restore, of index 0, changes all of them.
    set_all(dials, 7);
    say(p, "addsnapshot");
    long which = 0;
    round_times rounds(state);
    for (auto _ : state) {
        const auto begin = clock_type::now();
        say(p, "restore", {number(which)});
        // Read before the clock stops, so the interval ends with the last dial's value at hand.
        const double last = dials.back()->value;
        rounds.add(begin);
        // For 1,000 dials the last index is 999: 999 % 120 = 39 for snapshot 0, and 1006 % 120 =
        // 46 for snapshot 1.
        const double expected = static_cast<double>((static_cast<long>(dials.size()) - 1 + (which ? 7 : 0)) % 120);
        if (last != expected) {
            state.SkipWithError("the last owner did not get its snapshot value");
            // SkipWithError doesn't leave the loop by itself; after the break the patcher is still
            // freed.
            break;
        }
        which = 1 - which;
    }
    object_free(p);
}

void BM_DirectValueSet(benchmark::State &state) {
    object *p = dials_patcher();
    std::vector<t_dial *> dials = dials_of(p);
    long round = 0;
    round_times rounds(state);
    for (auto _ : state) {
        const auto begin = clock_type::now();
        set_all(dials, round);
        rounds.add(begin);
        ++round;
    }
    object_free(p);
}

void BM_SnapshotTake(benchmark::State &state) {
    object *p = dials_patcher();
    std::vector<t_dial *> dials = dials_of(p);
    // Taken before the loop so that the first timed round replaces a snapshot, as the later ones
    // do.
    say(p, "snapshot");
    long round = 0;
    round_times rounds(state);
    for (auto _ : state) {
        // New values for each take, set before the clock starts.
        set_all(dials, ++round);
        const auto begin = clock_type::now();
        say(p, "snapshot");  // the current one replaced, its file written again
        rounds.add(begin);
        sched_dequeue();  // the main thread's queue runs between two takes (the replaced one is freed)
    }
    object_free(p);
}

void BM_PlainJsonWrite(benchmark::State &state) {
    const std::string file = kHome + "/values.json";
    long round = 0;
    round_times rounds(state);
    for (auto _ : state) {
        ++round;
        const auto begin = clock_type::now();
        t_dictionary *values = dictionary_new();
        for (int i = 1; i <= kParameters; ++i)
            dictionary_appendfloat(values, gensym(("dial" + std::to_string(i)).c_str()),
                                   static_cast<double>((i + round) % 120));
        t_jsonwriter *w = jsonwriter_new();
        jsonwriter_writedictionary(w, values);
        t_handle text = nullptr;
        jsonwriter_getoutput(w, &text);
        {
            // The inner scope closes the stream, so flushing the file falls within the measured
            // time.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            if (text && *text) out << *text;
        }
        object_free(reinterpret_cast<object *>(w));
        object_free(values);
        rounds.add(begin);
    }
}

}  // namespace

// Manual time leaves the untimed steps of a round out of the result, and the fixed count gives
// each median 40 samples.
BENCHMARK(BM_SnapshotRestore)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectValueSet)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotTake)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainJsonWrite)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
