// Class-name tests of objects: the object box and the patcher.
#include <cstdint>

#include "kernel/model/object_model.h"
#include "qor/qor_core.h"
#include "qor/qor_symbols.h"

namespace {

short class_is(object *x, symbol *name) {
    if (!x) return 0;
    if (!qor::kernel::is_object(x)) {
        qor::kernel::post_bad_object(x);
        return 0;
    }
    qorclass *c = qor::kernel::class_of_valid(x);
    return c && c->name == name;
}

}  // namespace

extern "C" {

// Asked for every box a load makes: the names are looked up once.
short isnewex(object *x) {
    static symbol *const newobj = gensym("newobj");
    return class_is(x, newobj);
}
short ispatcher(object *x) {
    static symbol *const jpatcher = gensym("jpatcher");
    return class_is(x, jpatcher);
}

}  // extern "C"
