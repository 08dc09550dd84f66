// The copies of the parameter hub compiled into the tests read an
// attribute's name through the kernel's reader, which the library keeps to
// itself: here the attribute is asked by message, as any attribute answers.
#include "kernel/model/attributes.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::kernel {

symbol *attr_name(object *attr) {
    static symbol *const getname = gensym("getname");
    return is_object(attr) ? static_cast<symbol *>(object_method(attr, getname)) : nullptr;
}

}  // namespace qor::kernel
