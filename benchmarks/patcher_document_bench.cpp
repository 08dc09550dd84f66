// Writing a patcher document: the time per box stays flat as the patcher grows.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "qor/qor.h"

namespace {

// Registers one small box class, fills a patcher with boxes of it built from JSON dictionaries,
// and times writing that patcher into a new dictionary. The class has to be registered before a
// box is made by name, so patcher_of calls tile_class first.
template <typename F>
method as_method(F *f) {
    // A function pointer survives this round trip, but must be cast back to its real type before
    // it is called.
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// A user-interface box with one saved attribute of its own.
struct tile {
    t_jbox box;
    double level;
};

void *tile_new(symbol *, long argc, atom *argv);
void tile_free(tile *x) { jbox_free(&x->box); }

qorclass *tile_class() {
    // The static initializer runs once, so later calls return the same class without registering
    // it again.
    static qorclass *c = [] {
        qorclass *k = class_new("bench.tile", as_method(tile_new), as_method(tile_free), sizeof(tile), nullptr, ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, 0);
        class_addattr(k, attr_offset_new("level", gensym("float64"), 0, nullptr, nullptr, offsetof(tile, level)));
        class_attr_addattr_parse(k, "level", "save", gensym("long"), 0, "1");
        class_attr_addattr_parse(k, "level", "default", gensym("atom"), 0, "0.");
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

void *tile_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<tile *>(object_alloc(tile_class()));
    if (jbox_new(&x->box, 0, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    x->level = 0;
    jbox_ready(&x->box);
    return x;
}

object *patcher_of(long boxes) {
    tile_class();
    object *p = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    for (long i = 0; i < boxes; ++i) {
        // Boxes lie in rows of 100 at a pitch of 20: box 250 gets x 1000, y 40 and level 1.
        const std::string json = "{\"qorclass\": \"bench.tile\", \"patching_rect\": [" + std::to_string(i % 100 * 20) +
                                 ", " + std::to_string(i / 100 * 20) + ", 18, 18], \"level\": " + std::to_string(i % 3) + "}";
        t_dictionary *d = dictionary_fromjson(json.c_str());
        // Added as a reference because d is freed on each pass while p must live on.
        dictionary_appendobject_flags(d, gensym("#P"), p, DICTIONARY_FLAG_REFERENCE);
        atom a;
        atom_setobj(&a, d);
        object_new_typed(gensym("box"), gensym("bench.tile"), 1, &a);
        object_free(d);
    }
    return p;
}

void BM_WritePatcherDocument(benchmark::State &state) {
    const long n = static_cast<long>(state.range(0));
    object *p = patcher_of(n);
    for (auto _ : state) {
        // Each pass writes into an empty dictionary; creating and freeing it is part of the
        // measured time.
        t_dictionary *doc = dictionary_new();
        benchmark::DoNotOptimize(jpatcher_appendtodictionary(p, doc));
        object_free(doc);
    }
    object_free(p);
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}
BENCHMARK(BM_WritePatcherDocument)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
