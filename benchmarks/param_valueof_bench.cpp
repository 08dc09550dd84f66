// The value road of parameters against a plain attribute: n float
// parameters in one loaded patcher, each set through "valueof" from outside
// any parameter event and read back, against the same values through the
// setter of a plain float attribute of as many boxes; and each parameter's
// value read by its long name, for 100, 1,000 and 10,000 parameters (time
// per parameter).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_parameters.h"

namespace {

using qor::kernel::as_method;
using clock_type = std::chrono::steady_clock;

struct t_knob {
    object ob;
    double value;
    double level;  // a plain attribute, for comparison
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
    if (class_findbyname(gensym("box"), gensym("valueof.knob"), nullptr)) return;
    qorclass *c = class_new("valueof.knob", as_method(knob_new), nullptr, sizeof(t_knob), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(knob_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(knob_setvalueof), "setvalueof", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_new("level", gensym("float64"), 0, nullptr, nullptr, offsetof(t_knob, level)));
    class_register(gensym("box"), c);
    t_parameter_mappable info{};
    info.flags = 4;
    class_parameter_mappable(c, &info);
}

std::string name_of(int i) { return "knob" + std::to_string(i); }

// n knobs, each a float parameter of range 0..127 named knob<i>, or plain.
object *load(int n, bool parameters) {
    std::string boxes, saved;
    boxes.reserve(static_cast<size_t>(n) * 220);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) boxes += ",";
        boxes += R"({"box": {"id": "obj-)" + std::to_string(i) +
                 R"(", "qorclass": "newobj", "text": "valueof.knob", "patching_rect": [10, 10, 60, 22],)"
                 R"( "saved_object_attributes": {"parameter_enable": )" + std::string(parameters ? "1" : "0") + "}";
        if (parameters)
            boxes += R"(, "saved_attribute_attributes": {"valueof": {"parameter_longname": ")" + name_of(i) +
                     R"(", "parameter_type": 0, "parameter_mmin": 0, "parameter_mmax": 127}})";
        boxes += "}}";
    }
    const std::string text =
        "{\"patcher\": {\"rect\": [0, 0, 400, 300], \"boxes\": [" + boxes + "], \"lines\": []}}";
    t_dictionary *d = dictionary_fromjson(text.c_str());
    object *p = d ? jpatcher_load_fromdictionary("knobs.qorpat", 0, d, 0, nullptr) : nullptr;
    if (d) object_free(d);
    loadbang_dequeue();
    if (object *hub = p ? static_cast<object *>(object_method(p, gensym("gethub"), nullptr)) : nullptr)
        if (method m = zgetfn(hub, gensym("gatherandswap"))) qor::kernel::fn_cast<long (*)(object *)>(m)(hub);
    return p;
}

std::vector<object *> knobs_of(object *patcher) {
    std::vector<object *> out;
    for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (object *o = jbox_get_object(b)) out.push_back(o);
    return out;
}

void per_parameter(benchmark::State &state, size_t n) {
    state.counters["us_per_parameter"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
}

// One knob's attribute set and read back; apart, so that a profiler can
// count it alone (callgrind --toggle-collect=*set_and_read_one*).
[[gnu::noinline]] double set_and_read_one(object *knob, symbol *name, double value) {
    object_attr_setfloat(knob, name, value);
    return object_attr_getfloat(knob, name);
}

// Sets and reads every knob's attribute once a round; through "valueof" when
// the knobs are parameters, else a plain attribute of the same value.
void set_and_read(benchmark::State &state, bool parameters, const char *attribute) {
    knob_class();
    object *p = load(static_cast<int>(state.range(0)), parameters);
    std::vector<object *> knobs = knobs_of(p);
    symbol *name = gensym(attribute);
    long round = 0;
    double sum = 0;
    for (auto _ : state) {
        const auto begin = clock_type::now();
        for (size_t i = 0; i < knobs.size(); ++i) {
            sum += set_and_read_one(knobs[i], name, static_cast<double>((i + static_cast<size_t>(round)) % 120));
        }
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - begin).count());
        ++round;
    }
    benchmark::DoNotOptimize(sum);
    per_parameter(state, knobs.size());
    object_free(p);
}

void BM_ValueofSetAndRead(benchmark::State &state) { set_and_read(state, true, "valueof"); }

void BM_PlainAttributeSetAndRead(benchmark::State &state) { set_and_read(state, false, "level"); }

void BM_GetValueByName(benchmark::State &state) {
    knob_class();
    const int n = static_cast<int>(state.range(0));
    object *p = load(n, true);
    using get_fn = long (*)(object *, symbol *, long *, atom **);
    auto get = qor::kernel::bound_function<get_fn>("parameter_api_getvalue");
    if (!get) {
        state.SkipWithError("no parameter_api_getvalue");
        object_free(p);
        return;
    }
    std::vector<symbol *> names;
    for (int i = 1; i <= n; ++i) names.push_back(gensym(name_of(i).c_str()));
    double sum = 0;
    for (auto _ : state) {
        const auto begin = clock_type::now();
        for (symbol *name : names) {
            long ac = 0;
            atom *av = nullptr;
            if (get(p, name, &ac, &av) == 0 && ac > 0) sum += atom_getfloat(av);
            if (av) sysmem_freeptr(av);
        }
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - begin).count());
    }
    benchmark::DoNotOptimize(sum);
    per_parameter(state, names.size());
    object_free(p);
}

}  // namespace

BENCHMARK(BM_ValueofSetAndRead)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainAttributeSetAndRead)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetValueByName)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
