// A user-interface class for tests: a box that is its own object, made from
// a box dictionary.
#pragma once

#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::test {

// Registers in "box" the class of the name, made by `maker`, with the
// instance size and box flags; `extra` adds its methods and attributes.
// `freer` (which ends with `jbox_free`) frees what the instance holds.
inline qorclass *register_ui_box_class(const char *name, method maker, long size, long flags = 0,
                                       void (*extra)(qorclass *) = nullptr, method freer = nullptr) {
    qorclass *k = class_new(name, maker, freer ? freer : qor::kernel::as_method(jbox_free), size, nullptr, ARG_ATOMS, 0);
    k->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(k, flags);
    if (extra) extra(k);
    class_register(gensym("box"), k);
    return k;
}

}  // namespace qor::test
