// Dictionaries: cloning and comparing a patcher-sized document, and the
// recycling of unique names that dictionaries passed by name go through.
#include <benchmark/benchmark.h>

#include <string>

#include "qor/qor.h"

namespace {

// A box-like record: numbers, a rectangle, a class name and a text.
t_dictionary *make_box(int i) {
    t_dictionary *box = dictionary_new();
    atom rect[4];
    for (int k = 0; k < 4; ++k) atom_setfloat(&rect[k], 10.0 * (i + k));
    dictionary_appendatoms(box, gensym("patching_rect"), 4, rect);
    dictionary_appendsym(box, gensym("maxclass"), gensym("newobj"));
    dictionary_appendlong(box, gensym("numinlets"), 2);
    dictionary_appendlong(box, gensym("numoutlets"), 1);
    dictionary_appendstring(box, gensym("text"), ("counter " + std::to_string(i)).c_str());
    return box;
}

// A document of `boxes` nested box records.
t_dictionary *make_document(int boxes) {
    t_dictionary *doc = dictionary_new();
    for (int i = 0; i < boxes; ++i)
        dictionary_appenddictionary(doc, gensym(("obj-" + std::to_string(i)).c_str()),
                                    reinterpret_cast<object *>(make_box(i)));
    return doc;
}

void BM_DictionaryCloneDocument(benchmark::State &state) {
    t_dictionary *doc = make_document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        t_dictionary *copy = dictionary_clone(doc);
        benchmark::DoNotOptimize(copy);
        object_free(copy);
    }
    object_free(doc);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DictionaryCloneDocument)->Arg(10)->Arg(200);

void BM_DictionaryCompareDocument(benchmark::State &state) {
    t_dictionary *doc = make_document(static_cast<int>(state.range(0)));
    t_dictionary *copy = dictionary_clone(doc);
    for (auto _ : state) benchmark::DoNotOptimize(dictionary_compare(doc, copy, 0));
    object_free(copy);
    object_free(doc);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DictionaryCompareDocument)->Arg(10)->Arg(200);

// Registering a dictionary under a unique name and letting it go, as a send
// by name does; past 10,000 released names each new name is a recycled one.
void BM_UniqueNameRegisterRelease(benchmark::State &state) {
    symbol *ns = gensym("dictionary");
    t_dictionary *d = dictionary_new();
    for (auto _ : state) {
        object_register(ns, symbol_unique(), d);
        object_unregister(d);
    }
    object_free(d);
}
BENCHMARK(BM_UniqueNameRegisterRelease);

}  // namespace
