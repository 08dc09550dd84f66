// The box classes the program has, and of them the interface classes, each
// list by name, so that a sweep's parts hold the same classes in every run;
// the attributes of a box and of its object.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "qor/qor.h"

namespace qor::test {

inline std::vector<symbol *> box_class_names() {
    long n = 0;
    symbol **names = nullptr;
    class_namespace_getclassnames(gensym("box"), &n, &names);
    std::vector<symbol *> out(names, names + n);
    if (names) sysmem_freeptr(names);
    std::sort(out.begin(), out.end(), [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
    return out;
}

inline std::vector<symbol *> interface_classes() {
    std::vector<symbol *> out = box_class_names();
    std::erase_if(out, [](symbol *name) {
        qorclass *c = class_findbyname(gensym("box"), name, nullptr);
        return !c || !class_is_ui(c);
    });
    return out;
}

// Each attribute name of the box and then of its object (when the box holds
// one), with whose it is.
inline void each_attribute(object *box, const std::function<void(object *owner, symbol *name)> &f) {
    object *o = jbox_get_object(box);
    for (object *x : {box, o == box ? nullptr : o}) {
        if (!x) continue;
        long n = 0;
        symbol **names = nullptr;
        object_attr_getnames(x, &n, &names);
        for (long i = 0; i < n; ++i) f(x, names[i]);
        if (names) sysmem_freeptr(names);
    }
}

}  // namespace qor::test
