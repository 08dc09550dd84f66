// Dispatch's calls into the attribute layer. Each is the single call site
// that the attribute layer fills in; until attribute objects exist no
// selector names an attribute message, so dispatch goes on to its other
// fallbacks.
#include "kernel/dispatch.h"

namespace qor::kernel {

// Attributes: object_attr_method (x, selector, &attr, &getter).
method attr_message_method(object *, symbol *, object **attr, bool *getter) {
    if (attr) *attr = nullptr;
    if (getter) *getter = false;
    return nullptr;
}

// Attributes: the attribute's "usercanget" or "usercanset" method.
bool attr_user_may(object *, bool) { return false; }

}  // namespace qor::kernel
