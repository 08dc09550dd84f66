// Class-name tests of objects: the object box and the patcher.
#include <cstdint>

#include "kernel/model/object_model.h"
#include "qor/qor_core.h"
#include "qor/qor_symbols.h"

namespace {

short class_is(object *x, const char *name) {
    if (!x) return 0;
    if (!qor::kernel::is_object(x)) {
        qor::kernel::post_bad_object(x);
        return 0;
    }
    qorclass *c = qor::kernel::class_of_valid(x);
    return c && c->name == gensym(name);
}

}  // namespace

extern "C" {

short isnewex(object *x) { return class_is(x, "newobj"); }
short ispatcher(object *x) { return class_is(x, "jpatcher"); }

}  // extern "C"
