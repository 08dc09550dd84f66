// The parameter hub under automation: 1,000 parameters of a loaded patcher,
// each automated at 1 kHz from four threads for 2 s and ticked by the hub at
// 1 kHz on a fifth, beside a std::mutex-guarded std::vector<double> written
// and drained the same way. Reports the cost per value from
// "setautomationvalue" to the owner's setter, and the C++ allocations and
// the heap bytes the steady state leaves (both should stay 0). Also a gather
// and swap of a patcher of 10,000 parameters.
// operator new and delete are replaced below with malloc and free, which GCC
// takes for a mismatch where it inlines a delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_parameters.h"

namespace {

// Counts calls of the replaced operator new while g_counting is set. Array new is covered too,
// since the library's default form calls the scalar one, but direct malloc calls are not, so run()
// also compares the heap's size.
std::atomic<long> g_news{0};
std::atomic<bool> g_counting{false};

}  // namespace

// A request for zero bytes becomes one byte because malloc(0) may return null, which would be
// taken here for a failure and thrown as bad_alloc.
void *operator new(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_news.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

using qor::kernel::as_method;
using clock_type = std::chrono::steady_clock;

constexpr int kParameters = 1000;
constexpr int kThreads = 4;
constexpr double kSeconds = 2.0;

// The object header has to stay first, since the pointer from object_alloc is used both as an
// object and as a t_dial.
struct t_dial {
    object ob;
    double value;
    std::atomic<long> *handed;
};

// Raised by dial_setvalueof, possibly on another thread than the one that reads it, hence atomic.
// BM_HubAutomation clears it before each run, so the warm-up's values are included.
std::atomic<long> g_handed{0};

void *dial_new(symbol *s, long, atom *) {
    qorclass *c = class_findbyname(gensym("box"), s, nullptr);
    auto *x = c ? static_cast<t_dial *>(object_alloc(c)) : nullptr;
    return x;
}
long dial_getvalueof(t_dial *x, long *ac, atom **av) {
    char alloc = 0;
    atom_alloc(ac, av, &alloc);
    atom_setfloat(*av, x->value);
    *ac = 1;
    return 0;
}
// A call without atoms leaves the value as it was but still counts as handed over.
long dial_setvalueof(t_dial *x, long ac, atom *av) {
    if (ac > 0 && av) x->value = atom_getfloat(av);
    g_handed.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void dial_class() {
    // Two benchmarks load dials in one process, so the second call finds the class registered and
    // leaves.
    if (class_findbyname(gensym("box"), gensym("bench.dial"), nullptr)) return;
    qorclass *c = class_new("bench.dial", as_method(dial_new), nullptr, sizeof(t_dial), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(dial_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dial_setvalueof), "setvalueof", ARG_DIRECT, 0);
    class_register(gensym("box"), c);
    t_parameter_mappable info{};
    info.flags = 4;  // an int of 0 .. 127
    class_parameter_mappable(c, &info);
}

// A patcher of n dials in parameter mode, loaded and set up as a file is.
object *load_dials(int n) {
    // The class must exist before the load, because the boxes name it in their text.
    dial_class();
    std::string boxes;
    // A box's text with its number and comma comes to about 160 characters, so the string need not
    // be copied as it grows, even for 10,000 boxes.
    boxes.reserve(static_cast<size_t>(n) * 160);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) boxes += ",";
        boxes += R"({"box": {"id": "obj-)" + std::to_string(i) +
                 R"(", "qorclass": "newobj", "text": "bench.dial", "patching_rect": [10, 10, 60, 22],)"
                 R"( "saved_object_attributes": {"parameter_enable": 1}}})";
    }
    t_dictionary *d = dictionary_fromjson(
        ("{\"patcher\": {\"rect\": [0, 0, 400, 300], \"boxes\": [" + boxes + "], \"lines\": []}}").c_str());
    object *p = jpatcher_load_fromdictionary("dials.qorpat", 0, d, 0, nullptr);
    object_free(d);
    loadbang_dequeue();
    return p;
}

// The function is looked up by name at run time. The result is null when the name is not bound,
// and callers test for that before using the hub.
object *hub_of(object *patcher) {
    using hub_fn = object *(*)(object *, long);
    auto fn = qor::kernel::bound_function<hub_fn>("parameter_get_hub_for_patcher");
    return fn ? fn(patcher, 0) : nullptr;
}

// The method's signature is built from R and the types of the arguments as written, with nothing
// to check it against the real one. That is why callers write 0L and not 0: an int would give a
// different function type. The lookup is repeated on each call, so the automation benchmark keeps
// its own pointers instead.
template <typename R, typename... A>
R call(object *hub, const char *selector, A... args) {
    method m = zgetfn(hub, gensym(selector));
    return qor::kernel::fn_cast<R (*)(object *, A...)>(m)(hub, args...);
}

// Sets every parameter's speed limit to 0: the hub's tick hands each value
// over itself, at 1 kHz.
void no_speed_limit(object *patcher) {
    for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
        object *o = jbox_get_object(b);
        object *p = nullptr;
        // Boxes whose object has no "_parameter" entry are passed over.
        if (o && object_obex_lookup(o, gensym("_parameter"), &p) == 0 && p) {
            object_attr_setfloat(p, gensym("parameter_speedlim"), 0);
            object_attr_setlong(p, gensym("parameter_defer"), 0);
        }
    }
}

// run() fills in all but handed, which stays 0 until the caller sets it, as only the caller knows
// how its drain counts.
struct run_result {
    double ns_per_value;
    long values;
    long handed;
    long news;
    long long heap_bytes;
};

// Four writers at 1 kHz per parameter and a drainer at 1 kHz, for kSeconds.
template <typename Write, typename Drain>
run_result run(Write write, Drain drain) {
    std::atomic<bool> stop{false};
    std::atomic<long long> write_ns{0};
    std::atomic<long> values{0};
    // Warm up: every path once, so the steady state is measured.
    for (int i = 0; i < kParameters; ++i) write(i, 1.0);
    drain();
    const size_t heap_before = mallinfo2().uordblks;
    g_news = 0;
    g_counting = true;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            // Each writer has a range of its own: with 1,000 parameters and 4 threads, thread 1
            // writes 250 to 499. kParameters must divide evenly by kThreads, or the last few would
            // never be written here.
            const int first = t * (kParameters / kThreads), last = first + kParameters / kThreads;
            auto next = clock_type::now();
            for (int tick = 0; !stop.load(std::memory_order_relaxed); ++tick) {
                const auto begin = clock_type::now();
                // The value moves by one each tick, so no write repeats the one before, and it
                // stays within the dial's 0 to 127: parameter 130 gets 2 at tick 0, 3 at tick 1,
                // and wraps to 0 after 127.
                for (int i = first; i < last; ++i) write(i, static_cast<double>((tick + i) % 128));
                write_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(clock_type::now() - begin).count();
                values += last - first;
                // The deadline advances from the previous deadline, not from the present time. A
                // late tick is therefore caught up, as sleep_until returns at once for a time
                // already past.
                next += std::chrono::milliseconds(1);
                std::this_thread::sleep_until(next);
            }
        });
    std::atomic<long long> drain_ns{0};
    std::thread drainer([&] {
        auto next = clock_type::now();
        while (!stop.load(std::memory_order_relaxed)) {
            const auto begin = clock_type::now();
            drain();
            drain_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(clock_type::now() - begin).count();
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    // The writers are joined before the last drain, which collects what they wrote after the
    // drainer's final pass. With the drainer joined as well, drain never runs on two threads at
    // once.
    stop = true;
    for (auto &w : writers) w.join();
    drainer.join();
    drain();
    g_counting = false;
    const size_t heap_after = mallinfo2().uordblks;
    run_result r{};
    r.values = values.load();
    // Time spent writing, summed over the threads, plus time spent draining, shared among the
    // values written; sleeping is left out. For 2,000,000 values, 100 ms of writing and 60 ms of
    // draining give 80 ns.
    r.ns_per_value = static_cast<double>(write_ns.load() + drain_ns.load()) / static_cast<double>(r.values);
    r.news = g_news.load();
    r.heap_bytes = static_cast<long long>(heap_after) - static_cast<long long>(heap_before);
    return r;
}

void report(benchmark::State &state, const run_result &r) {
    // The library expects seconds, so the time it shows is that of one value, not of the whole
    // two-second run.
    state.SetIterationTime(r.ns_per_value * 1e-9);
    state.counters["ns_per_value"] = r.ns_per_value;
    state.counters["values"] = static_cast<double>(r.values);
    state.counters["handed"] = static_cast<double>(r.handed);
    state.counters["cxx_allocations"] = static_cast<double>(r.news);
    state.counters["heap_bytes_left"] = static_cast<double>(r.heap_bytes);
}

void BM_HubAutomation(benchmark::State &state) {
    object *patcher = load_dials(kParameters);
    object *hub = hub_of(patcher);
    if (!hub) {
        state.SkipWithError("no hub");
        return;
    }
    no_speed_limit(patcher);
    // The methods are looked up once, as a host does.
    using set_fn = long (*)(object *, double, double, double, double, double);
    using tick_fn = long (*)(object *);
    auto set = qor::kernel::fn_cast<set_fn>(zgetfn(hub, gensym("setautomationvalue")));
    auto tick = qor::kernel::fn_cast<tick_fn>(zgetfn(hub, gensym("tick")));
    for (auto _ : state) {
        g_handed = 0;
        run_result r = run([&](int index, double v) { set(hub, static_cast<double>(index), v, -1.0, 0.0, 0.0); },
                           [&] { tick(hub); });
        r.handed = g_handed.load();
        report(state, r);
    }
    object_free(patcher);
}

void BM_MutexVector(benchmark::State &state) {
    std::mutex lock;
    std::vector<double> values(kParameters, 0.0), owners(kParameters, 0.0);
    std::vector<char> changed(kParameters, 0);
    for (auto _ : state) {
        long handed = 0;
        run_result r = run(
            [&](int index, double v) {
                std::lock_guard<std::mutex> guard(lock);
                values[static_cast<size_t>(index)] = v;
                changed[static_cast<size_t>(index)] = 1;
            },
            [&] {
                std::lock_guard<std::mutex> guard(lock);
                // The lock is held for the entire scan, so writers wait meanwhile. Several writes
                // to one index between two drains are handed over once, with the latest value, so
                // handed can be lower than values.
                for (size_t i = 0; i < values.size(); ++i)
                    if (changed[i]) {
                        owners[i] = values[i];
                        changed[i] = 0;
                        ++handed;
                    }
            });
        r.handed = handed;
        report(state, r);
    }
}

void BM_GatherAndSwap10000(benchmark::State &state) {
    object *patcher = load_dials(10000);
    object *hub = hub_of(patcher);
    if (!hub) {
        state.SkipWithError("no hub");
        return;
    }
    for (auto _ : state) {
        const auto begin = clock_type::now();
        call<long>(hub, "gather", 0L);
        call<long>(hub, "swap");
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - begin).count());
    }
    // Read after the timed loop, to show how many parameters the hub ended up with.
    t_atom_long n = 0;
    call<long>(hub, "getparamcount", &n);
    state.counters["indexed"] = static_cast<double>(n);
    object_free(patcher);
}

}  // namespace

// One iteration is fixed because each already lasts kSeconds. Left to choose, the library would
// see only nanoseconds reported and repeat the run many times.
BENCHMARK(BM_HubAutomation)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MutexVector)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_GatherAndSwap10000)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
