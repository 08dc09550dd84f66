// What of a drawing context's user space can show, for painting that
// leaves out what its clip would throw away.
#pragma once

#include "qor/qor.h"

namespace qor::graphics {

// The bounding rectangle, in the context's user space, of what its clip lets
// through; false (out untouched) when the context draws into nothing known.
bool jgraphics_visible_user_rect(t_jgraphics *g, t_rect *out);

}  // namespace qor::graphics
