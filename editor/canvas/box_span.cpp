/*
 * Walks either the given boxes or the patcher's own list and grows one set of edges around the
 * rectangles the view reports, passing over null boxes, failed queries and NaN values.
 */
#include "editor/canvas/box_span.h"

#include <algorithm>
#include <cmath>

#include "qor/qor.h"

namespace qor::editor {

t_rect box_span(object *patcher, object *view, long count, object **boxes, double limit) {
    bool any = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    auto take = [&](object *box) {
        t_rect r{};
        if (!box || jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(box), view, &r) != 0) return;
        if (std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.width) || std::isnan(r.height)) return;
        // Both edges are clamped, not the width: with a limit of 1000, a box at 1e300 gets x0 and
        // x1 of 1000 and spans nothing.
        const double x0 = std::clamp(r.x, -limit, limit), y0 = std::clamp(r.y, -limit, limit);
        const double x1 = std::clamp(r.x + r.width, -limit, limit), y1 = std::clamp(r.y + r.height, -limit, limit);
        // The first box sets the edges outright, so the zeros they start from never count as part
        // of the span.
        if (!any) {
            left = x0, top = y0, right = x1, bottom = y1;
            any = true;
            return;
        }
        left = std::min(left, x0), top = std::min(top, y0);
        right = std::max(right, x1), bottom = std::max(bottom, y1);
    };
    if (count > 0 && boxes) {
        for (long i = 0; i < count; ++i) take(boxes[i]);
    } else {
        for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
            take(b);
    }
    if (!any) return t_rect{0, 0, 0, 0};
    return t_rect{left, top, right - left, bottom - top};
}

}  // namespace qor::editor
