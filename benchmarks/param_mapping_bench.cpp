// Controller events to mapped parameters: n float parameters (range 0..127)
// in one loaded patcher, each mapped from its own controller and channel
// (controllers 0-127 on as many channels as needed), saved with the patcher
// as its "parameter_map". A round delivers one controller event to every
// mapping through the MIDI router, as the scheduler's MIDI input does;
// side by side, the same values handed by a plain callback straight to the
// same parameters' "valueof", with no engine. Time per event, for 10, 100
// and 1,000 mappings.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_parameters.h"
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

std::vector<object *> knobs_of(object *patcher) {
    std::vector<object *> out;
    for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (object *o = jbox_get_object(b)) out.push_back(o);
    return out;
}

void per_event(benchmark::State &state, size_t n) {
    state.counters["us_per_event"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
}

void BM_MappedControllerEvents(benchmark::State &state) {
    knob_class();
    const int n = static_cast<int>(state.range(0));
    object *p = load(n);
    using event_fn = void (*)(t_midi_eventnotification *);
    auto route = qor::kernel::bound_function<event_fn>("parameter_map_global_midievent");
    std::vector<object *> knobs = knobs_of(p);
    if (!route || static_cast<int>(knobs.size()) != n) {
        state.SkipWithError("no mapping layer or patcher");
        if (p) object_free(p);
        return;
    }
    long round = 0;
    for (auto _ : state) {
        const auto begin = clock_type::now();
        for (int i = 0; i < n; ++i) {
            t_midi_eventnotification e{3, static_cast<unsigned char>(i % 128),
                                       static_cast<unsigned char>((i + round) % 128), i / 128, nullptr, 0};
            route(&e);
        }
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - begin).count());
        ++round;
    }
    // The last knob took its controller's last value.
    using get_fn = long (*)(object *, symbol *, long *, atom **);
    auto get = qor::kernel::bound_function<get_fn>("parameter_api_getvalue");
    long ac = 0;
    atom *av = nullptr;
    const double expected = static_cast<double>((n - 1 + round - 1) % 128);
    if (!get || get(p, gensym(name_of(n - 1).c_str()), &ac, &av) != 0 || ac < 1 || atom_getfloat(av) != expected)
        state.SkipWithError("a value went astray");
    if (av) sysmem_freeptr(av);
    per_event(state, knobs.size());
    object_free(p);
}

void BM_PlainCallbackToValueof(benchmark::State &state) {
    knob_class();
    const int n = static_cast<int>(state.range(0));
    object *p = load(n);
    std::vector<object *> knobs = knobs_of(p);
    // The plain route: the event's number and channel index the parameter.
    struct plain_event {
        long number, channel, value;
    };
    symbol *valueof = gensym("valueof");
    auto callback = [&](const plain_event &e) {
        object *k = knobs[static_cast<size_t>(e.channel * 128 + e.number)];
        object_attr_setfloat(k, valueof, e.value / 127.0 * 127.0);
    };
    long round = 0;
    for (auto _ : state) {
        const auto begin = clock_type::now();
        for (int i = 0; i < n; ++i) callback({i % 128, i / 128, (i + round) % 128});
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - begin).count());
        ++round;
    }
    per_event(state, knobs.size());
    object_free(p);
}

}  // namespace

BENCHMARK(BM_MappedControllerEvents)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCallbackToValueof)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
