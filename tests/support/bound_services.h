// The library's functions that are reached by name rather than through the
// exported interface: each is bound to the symbol of its name.
#pragma once

#include "qor/qor.h"

namespace qor::test {

// The function bound to the symbol name, as type F (null when none is).
template <typename F>
F bound(const char *name) {
    return reinterpret_cast<F>(gensym(name)->binding);
}

}  // namespace qor::test
