// The preset box: reading a preset file of 2,048 slots of 50 objects each
// (slots made and bound to their boxes) against the JSON reader alone on the
// same file; recalling a slot of 1,000 entries against sending the same
// 1,000 messages directly; and storing 1,000 objects.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_parameters.h"

namespace {

// The box has to stay the first member: make_box hands targets out as t_jbox pointers, and
// BM_DirectSends1000 casts them back to bench_target to read the value, which works only while
// both start at the same address.
struct bench_target {
    t_jbox box;
    t_atom_long value;
};

// Filled once by register_target, whose early return tests it; target_new allocates from it, so
// the class has to be registered before the first target is made.
qorclass *g_class = nullptr;

void target_int(bench_target *x, t_atom_long n) { x->value = n; }
// Hands the value last set by target_int to preset_int, so that a stored entry can be sent back as
// an int message.
void target_preset(bench_target *x) { preset_int(&x->box.b_ob, x->value); }
void *target_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<bench_target *>(object_alloc(g_class));
    // A result other than 0 means the box could not be set up; the half-made object is freed here
    // and the caller gets null.
    if (jbox_new(&x->box, 0, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    jbox_ready(&x->box);
    return x;
}
void target_free(bench_target *x) { jbox_free(&x->box); }

// Every scene calls this, and several scenes are made in one process, so later calls return at
// once instead of registering the class again.
void register_target() {
    if (g_class) return;
    g_class = class_new("pb.target", reinterpret_cast<method>(target_new), reinterpret_cast<method>(target_free),
                        sizeof(bench_target), nullptr, ARG_ATOMS, 0);
    g_class->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(g_class, 0);
    class_addmethod(g_class, reinterpret_cast<method>(target_int), "int", ARG_LONG, 0);
    class_addmethod(g_class, reinterpret_cast<method>(target_preset), "preset", 0);
    class_register(gensym("box"), g_class);
}

// Builds a box from its JSON description. The patcher goes in under #P by reference only, so
// freeing the dictionary at the end does not free the patcher with it.
t_jbox *make_box(object *patcher, const char *cls, const std::string &json) {
    t_dictionary *d = dictionary_fromjson(json.c_str());
    dictionary_appendobject_flags(d, gensym("#P"), patcher, DICTIONARY_FLAG_REFERENCE);
    atom a;
    atom_setobj(&a, d);
    auto *b = static_cast<t_jbox *>(object_new_typed(gensym("box"), gensym(cls), 1, &a));
    object_free(d);
    return b;
}

// A patcher of n targets (ids "t1" ...) and a preset box.
struct scene {
    object *patcher = nullptr;
    std::vector<t_jbox *> targets;
    t_jbox *preset = nullptr;
    explicit scene(int n) {
        register_target();
        patcher = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        // Ids count from 1 to match preset_file_text, whose entries name their boxes "t1", "t2"
        // and so on; a scene of 50 has a box for each entry of a slot of 50.
        for (int i = 1; i <= n; ++i)
            targets.push_back(make_box(patcher, "pb.target",
                                       "{\"id\": \"t" + std::to_string(i) + "\", \"patching_rect\": [0, 0, 20, 20]}"));
        preset = make_box(patcher, "preset", "{\"patching_rect\": [0, 0, 100, 40]}");
    }
    // Only the patcher is freed here; targets and preset are plain pointers that must not be used
    // afterwards.
    ~scene() { object_free(patcher); }
    void say(const char *selector, std::vector<atom> args) {
        object_method_typed(&preset->b_ob, gensym(selector), static_cast<long>(args.size()), args.data(), nullptr);
    }
};

// With 1 slot and 2 objects the data list is 5, "t1", "pb.target", "int", 101, 5, "t2",
// "pb.target", "int", 102. The value is slot * 100 + object, so slot 2 gives its third object 203,
// and up to 100 objects no two entries share a value.
std::string preset_file_text(int slots, int objects) {
    std::string s = "{\"preset_data\": [";
    for (int k = 1; k <= slots; ++k) {
        s += (k > 1 ? ", " : "") + std::string("{\"number\": ") + std::to_string(k) + ", \"data\": [";
        for (int i = 1; i <= objects; ++i)
            s += (i > 1 ? ", " : "") + std::string("5, \"t") + std::to_string(i) + "\", \"pb.target\", \"int\", " +
                 std::to_string(k * 100 + i);
        s += "]}";
    }
    return s + "]}";
}

// Writes the file on the first call and returns the same path afterwards, so both reading
// benchmarks get identical bytes. The process id in the name keeps runs at the same time apart.
const std::string &preset_file() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() /
                               ("preset_bench_" + std::to_string(::getpid()) + ".qorpresets"))
                                  .string();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the path is returned.
        std::ofstream(p) << preset_file_text(2048, 50);
        std::atexit([] { std::filesystem::remove(preset_file()); });
        return p;
    }();
    return path;
}

void BM_PresetFileRead(benchmark::State &state) {
    scene sc(50);
    atom name;
    // Asking for the path here keeps the writing of the file, on the first call, out of the timed
    // loop.
    atom_setsym(&name, gensym(preset_file().c_str()));
    for (auto _ : state) sc.say("read", {name});
}
BENCHMARK(BM_PresetFileRead)->Unit(benchmark::kMillisecond);

void BM_PresetFileJsonReadAlone(benchmark::State &state) {
    for (auto _ : state) {
        std::ifstream in(preset_file(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // Reading, parsing and freeing are all inside the timed loop; no scene is needed, as
        // nothing is bound to boxes.
        t_dictionary *d = dictionary_fromjson(text.str().c_str());
        benchmark::DoNotOptimize(d);
        object_free(d);
    }
}
BENCHMARK(BM_PresetFileJsonReadAlone)->Unit(benchmark::kMillisecond);

void BM_PresetRecall1000(benchmark::State &state) {
    scene sc(1000);
    atom one;
    atom_setlong(&one, 1);
    // Slot 1 has to be stored before the loop, since it is the slot each int message recalls.
    sc.say("store", {one});
    for (auto _ : state) sc.say("int", {one});
}
BENCHMARK(BM_PresetRecall1000)->Unit(benchmark::kMicrosecond);

void BM_DirectSends1000(benchmark::State &state) {
    scene sc(1000);
    symbol *sel = gensym("int");
    for (auto _ : state)
        for (t_jbox *b : sc.targets) {
            atom a;
            atom_setlong(&a, reinterpret_cast<bench_target *>(b)->value);
            typedmess(&b->b_ob, sel, 1, &a);
        }
}
BENCHMARK(BM_DirectSends1000)->Unit(benchmark::kMicrosecond);

void BM_PresetStore1000(benchmark::State &state) {
    scene sc(1000);
    atom one;
    atom_setlong(&one, 1);
    // Slot 1 is stored again each time, so after the first pass this measures replacing a slot,
    // not adding one.
    for (auto _ : state) sc.say("store", {one});
}
BENCHMARK(BM_PresetStore1000)->Unit(benchmark::kMillisecond);

}  // namespace
