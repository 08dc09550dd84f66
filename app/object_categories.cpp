// The default answer of the object categories: see object_categories.h.
#include "app/object_categories.h"

#include <algorithm>
#include <cstring>

namespace qor::app {

namespace {

// Answers a category query with the class names registered under "box", each wrapped in a new
// dictionary that the test may reject. The flags, count and objects arguments are ignored. Callers
// reach it through the function pointer in one shared table, so replacing that pointer changes
// what later callers get.
std::vector<object_category> all_box_classes(object_test test, void *arg, long, long, object **) {
    long n = 0;
    symbol **names = nullptr;
    std::vector<object_category> out;
    if (class_namespace_getclassnames(gensym("box"), &n, &names) != 0 || !names) return out;
    std::vector<symbol *> sorted(names, names + n);
    sysmem_freeptr(names);
    std::sort(sorted.begin(), sorted.end(), [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
    object_category all{gensym("All"), {}};
    for (symbol *name : sorted) {
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, gensym("name"), name);
        dictionary_appendsym(d, gensym("digest"), gensym(""));
        if (test && !test(arg, d)) {
            // A rejected entry was not stored, so it is freed here; the receiver never sees it.
            object_free(d);
            continue;
        }
        all.objects.push_back(d);
    }
    // Without this check, a test that rejects everything would yield an empty "All".
    if (!all.objects.empty()) out.push_back(std::move(all));
    return out;
}

}  // namespace

object_category_services default_object_category_services() { return {all_box_classes}; }

object_category_services &object_categories() {
    static object_category_services services = default_object_category_services();
    return services;
}

}  // namespace qor::app
