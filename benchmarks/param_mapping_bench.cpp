// Controller events to mapped parameters: n float parameters (range 0..127)
// in one loaded patcher, each mapped from its own controller and channel
// (controllers 0-127 on as many channels as needed), saved with the patcher
// as its "parameter_map". With overdrive on, a clock on the scheduler's own
// thread delivers 10,000 controller events a second, ten every millisecond,
// cycling through the mappings: through the scheduler's MIDI input (its
// parser, the mapping hook, the router and the engine) to the parameter's
// value. Side by side, the same events on the same thread handed by a plain
// callback straight to the same parameters' "valueof", with no engine. Time
// per event, for 10, 100 and 1,000 mappings.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_parameters.h"
#include "qor/qor_scheduler.h"
#include "qor/qor_sysmidi.h"

namespace {

using qor::kernel::as_method;
using clock_type = std::chrono::steady_clock;

struct t_knob {
    object ob;
    double value;
};

void *knob_new(symbol *s, long, atom *) {
    qorclass *c = class_findbyname(gensym("box"), s, nullptr);
    return c ? object_alloc(c) : nullptr;
}
long knob_getvalueof(t_knob *x, long *ac, atom **av) {
    char alloc = 0;
    atom_alloc(ac, av, &alloc);
    atom_setfloat(*av, x->value);
    *ac = 1;
    return 0;
}
long knob_setvalueof(t_knob *x, long ac, atom *av) {
    if (ac > 0 && av) x->value = atom_getfloat(av);
    return 0;
}

void knob_class() {
    if (class_findbyname(gensym("box"), gensym("mapping.knob"), nullptr)) return;
    qorclass *c = class_new("mapping.knob", as_method(knob_new), nullptr, sizeof(t_knob), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(knob_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(knob_setvalueof), "setvalueof", ARG_DIRECT, 0);
    class_register(gensym("box"), c);
    t_parameter_mappable info{};
    info.flags = 4;
    class_parameter_mappable(c, &info);
}

std::string name_of(int i) { return "knob" + std::to_string(i); }

object *load(int n) {
    std::string boxes, maps;
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            boxes += ",";
            maps += ",";
        }
        boxes += R"({"box": {"id": "obj-)" + std::to_string(i) +
                 R"(", "qorclass": "newobj", "text": "mapping.knob", "patching_rect": [10, 10, 60, 22],)"
                 R"( "saved_object_attributes": {"parameter_enable": 1},)"
                 R"( "saved_attribute_attributes": {"valueof": {"parameter_longname": ")" + name_of(i) +
                 R"(", "parameter_type": 0, "parameter_mmin": 0, "parameter_mmax": 127}}}})";
        maps += "\"" + name_of(i) + R"(": {"srcname": ")" + std::to_string(i % 128) + ".ctrl." +
                std::to_string(i / 128) + R"(.chan.midi", "min": 0.0, "max": 127.0, "flags": 2})";
    }
    const std::string text = "{\"patcher\": {\"rect\": [0, 0, 400, 300], \"boxes\": [" + boxes +
                             "], \"lines\": [], \"parameter_map\": {\"midi\": {" + maps + "}}}}";
    t_dictionary *d = dictionary_fromjson(text.c_str());
    object *p = d ? jpatcher_load_fromdictionary("mapped.qorpat", 0, d, 0, nullptr) : nullptr;
    if (d) object_free(d);
    loadbang_dequeue();
    return p;
}

// The boxes' objects in the order of their parameters' names (knob0, knob1,
// ...), whatever the patcher's order of boxes.
std::vector<object *> knobs_of(object *patcher) {
    std::vector<object *> found;
    for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (object *o = jbox_get_object(b)) found.push_back(o);
    std::vector<object *> out(found.size(), nullptr);
    for (object *o : found) {
        object *p = nullptr;
        symbol *name = object_obex_lookup(o, gensym("_parameter"), &p) == 0 && p
                           ? object_attr_getsym(p, gensym("parameter_longname"))
                           : nullptr;
        const int i = name && std::strncmp(name->name, "knob", 4) == 0 ? std::atoi(name->name + 4) : -1;
        if (i < 0 || i >= static_cast<int>(out.size()) || out[static_cast<size_t>(i)]) return {};
        out[static_cast<size_t>(i)] = o;
    }
    return out;
}

// One run of events on the scheduler's thread: a clock that hands ten
// events to `deliver` every millisecond until `total` went, timing each.
struct feeder {
    void *clock = nullptr;
    std::function<void(int index, long value)> deliver;
    int n = 0;
    long next = 0;
    long total = 0;
    std::vector<double> ns;
    std::thread::id main_thread;
    std::atomic<bool> off_main{true};
    std::atomic<bool> done{false};
};

constexpr long kEventsPerTick = 10;  // every millisecond: 10,000 a second
constexpr long kEvents = 10000;

void feeder_tick(feeder *f) {
    if (std::this_thread::get_id() == f->main_thread) f->off_main.store(false);
    for (long k = 0; k < kEventsPerTick && f->next < f->total; ++k, ++f->next) {
        const int i = static_cast<int>(f->next % f->n);
        const long value = (i + f->next / f->n) % 128;
        const auto begin = clock_type::now();
        f->deliver(i, value);
        f->ns.push_back(std::chrono::duration<double, std::nano>(clock_type::now() - begin).count());
    }
    if (f->next < f->total) clock_fdelay(f->clock, 1.0);
    else f->done.store(true);
}

// Runs the feeder with overdrive on and answers false when its clock ran on
// the main thread (no scheduler thread) or did not finish.
bool run_on_scheduler_thread(feeder &f) {
    object *qor = static_cast<object *>(gensym("qor")->binding);
    if (!qor) return false;
    object_attr_setlong(qor, gensym("overdrive"), 1);
    f.main_thread = std::this_thread::get_id();
    f.total = kEvents;
    f.ns.reserve(static_cast<size_t>(kEvents));
    f.clock = clock_new(&f, as_method(feeder_tick));
    clock_fdelay(f.clock, 1.0);
    const auto deadline = clock_type::now() + std::chrono::seconds(30);
    while (!f.done.load() && clock_type::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sched_dequeue();
    }
    clock_unset(f.clock);
    object_free(static_cast<object *>(f.clock));
    // What the parameters' speed limits still hold back goes out meanwhile.
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sched_dequeue();
    }
    object_attr_setlong(qor, gensym("overdrive"), 0);
    return f.done.load() && f.off_main.load();
}

void report(benchmark::State &state, std::vector<double> &ns) {
    double sum = 0;
    for (double v : ns) sum += v;
    std::sort(ns.begin(), ns.end());
    state.SetIterationTime(sum / 1e9);
    state.counters["events"] = static_cast<double>(ns.size());
    state.counters["us_per_event"] = ns.empty() ? 0 : sum / static_cast<double>(ns.size()) / 1000.0;
    state.counters["us_median"] = ns.empty() ? 0 : ns[ns.size() / 2] / 1000.0;
}

// The value the box of mapping i holds.
double value_of(const std::vector<object *> &knobs, int i) { return reinterpret_cast<t_knob *>(knobs[i])->value; }

// The value the feeder's last event gave mapping i.
double last_value(int n, int i) {
    long last = -1;
    for (long e = 0; e < kEvents; ++e)
        if (e % n == i) last = e;
    return static_cast<double>((i + last / n) % 128);
}

void BM_MappedControllerEvents(benchmark::State &state) {
    knob_class();
    const int n = static_cast<int>(state.range(0));
    object *p = load(n);
    std::vector<object *> knobs = p ? knobs_of(p) : std::vector<object *>{};
    if (!p || static_cast<int>(knobs.size()) != n) {
        state.SkipWithError("no patcher");
        if (p) object_free(p);
        return;
    }
    // An input port that sends to mappings, as the MIDI layer makes them.
    t_midiportinfo port{};
    port.name = gensym("bench in");
    port.enabled = 1;
    port.mapping = 1;
    for (auto _ : state) {
        feeder f;
        f.n = n;
        f.deliver = [&](int i, long value) {
            const unsigned char bytes[3] = {static_cast<unsigned char>(0xB0 | (i / 128)),
                                            static_cast<unsigned char>(i % 128), static_cast<unsigned char>(value)};
            double now = 0;
            scheduler_gettime(nullptr, &now);
            sched_midipacket_scheduler_impl(&port.parse, bytes, 3, nullptr, 1, now);
        };
        if (!run_on_scheduler_thread(f)) {
            state.SkipWithError("the events did not run on the scheduler's thread");
            break;
        }
        report(state, f.ns);
    }
    // The last mapping's controller (9, 99 or 103) is no half of a 14-bit
    // pair: it took its last event's value.
    if (value_of(knobs, n - 1) != last_value(n, n - 1)) state.SkipWithError("a value went astray");
    object_free(p);
}

void BM_PlainCallbackToValueof(benchmark::State &state) {
    knob_class();
    const int n = static_cast<int>(state.range(0));
    object *p = load(n);
    std::vector<object *> knobs = p ? knobs_of(p) : std::vector<object *>{};
    if (!p || static_cast<int>(knobs.size()) != n) {
        state.SkipWithError("no patcher");
        if (p) object_free(p);
        return;
    }
    // The plain route: the event's number and channel index the parameter.
    symbol *valueof = gensym("valueof");
    for (auto _ : state) {
        feeder f;
        f.n = n;
        f.deliver = [&](int i, long value) {
            const long number = i % 128, channel = i / 128;
            object_attr_setfloat(knobs[static_cast<size_t>(channel * 128 + number)], valueof, value / 127.0 * 127.0);
        };
        if (!run_on_scheduler_thread(f)) {
            state.SkipWithError("the events did not run on the scheduler's thread");
            break;
        }
        report(state, f.ns);
    }
    if (value_of(knobs, n - 1) != last_value(n, n - 1)) state.SkipWithError("a value went astray");
    object_free(p);
}

}  // namespace

// Each route at each size in turn, so that the two share the machine's load.
BENCHMARK(BM_MappedControllerEvents)->Arg(10)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCallbackToValueof)->Arg(10)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MappedControllerEvents)->Arg(100)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCallbackToValueof)->Arg(100)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MappedControllerEvents)->Arg(1000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCallbackToValueof)->Arg(1000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
