// The interface box classes the program has, by name, in the order the box
// name space lists them.
#pragma once

#include <vector>

#include "qor/qor.h"

namespace qor::test {

inline std::vector<symbol *> interface_classes() {
    long n = 0;
    symbol **names = nullptr;
    class_namespace_getclassnames(gensym("box"), &n, &names);
    std::vector<symbol *> out;
    for (long i = 0; i < n; ++i) {
        qorclass *c = class_findbyname(gensym("box"), names[i], nullptr);
        if (c && class_is_ui(c)) out.push_back(names[i]);
    }
    if (names) sysmem_freeptr(names);
    return out;
}

}  // namespace qor::test
