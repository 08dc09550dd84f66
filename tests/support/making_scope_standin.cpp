// The boxes-made-together scope for a test's copy of the drawing layer: the
// library's scopes are not reachable from a copy, so the copy's theme
// colours are read for every object, as outside a scope.
#include "patcher/model/patcher_records.h"

namespace qor::patcher {

std::vector<making_scope::theme_binding> *making_scope::theme_bindings(qorclass *, bool *fresh) {
    *fresh = false;
    return nullptr;
}

}  // namespace qor::patcher
