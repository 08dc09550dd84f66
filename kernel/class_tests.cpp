// Class-name tests of objects: the object box and the patcher.
#include <cstdint>

#include "qor/qor_core.h"
#include "qor/qor_symbols.h"

namespace {

// The class's name, once objects know their class; null for now.
symbol *class_name_of(object *) { return nullptr; }

short class_is(object *x, const char *name) {
    if (!x) return 0;
    if (x->magic != QOR_MAGIC) {
        object_error(nullptr, "object_class_internal: bad object %x",
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(x)));
        return 0;
    }
    symbol *s = class_name_of(x);
    return s && s == gensym(name);
}

}  // namespace

extern "C" {

short isnewex(object *x) { return class_is(x, "newobj"); }
short ispatcher(object *x) { return class_is(x, "jpatcher"); }

}  // extern "C"
