// The rectangle that the boxes of a patcher span in a view (their patching
// or presentation rectangles as the view shows them).
#pragma once

#include "qor/qor_types.h"

namespace qor::editor {

// The span of the given boxes (all the patcher's boxes when count is 0) in
// the view's mode; (0, 0, 0, 0) without boxes. Rectangles that are not
// numbers are left out and coordinates are kept within +-limit, so that a
// file's box at 1e300 cannot push the canvas beyond what pixels can address.
t_rect box_span(object *patcher, object *view, long count, object **boxes, double limit);

}  // namespace qor::editor
