// What the hit test, the navigation, the span and the snapping of a
// patcher's boxes share: a box's rectangle in a view, the squared distance
// from a point to a rectangle, and boxes read from atom lists.
#pragma once

#include <cmath>
#include <limits>
#include <vector>

#include "qor/qor.h"

namespace qor::patcher::hits {

// Whether the view shows the presentation (false without a view).
inline bool view_in_presentation(object *view) { return view && patcherview_get_presentation(view); }

// The box's rectangle as a view in or out of presentation shows it: the
// presentation rectangle for a presentation box in a presentation view, the
// patching rectangle otherwise (the record's own, read without messages).
inline const t_rect &rect_in(const t_jbox *b, bool presentation) {
    return presentation && b->b_presentation ? b->b_presentation_rect : b->b_patching_rect;
}

// Whether the rectangle holds the point: left and top edges in, right and
// bottom edges out.
inline bool holds(const t_rect &r, double x, double y) {
    return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
}

// The squared distance from the point to the rectangle: 0 inside; on each
// axis the distance to the nearer edge when the point lies outside that
// axis' span. NaN for a rectangle that is not a number.
inline double squared_distance(const t_rect &r, double x, double y) {
    double dx = 0, dy = 0;
    if (x < r.x) dx = r.x - x;
    else if (x > r.x + r.width) dx = x - (r.x + r.width);
    if (y < r.y) dy = r.y - y;
    else if (y > r.y + r.height) dy = y - (r.y + r.height);
    if (std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.width) || std::isnan(r.height))
        return std::numeric_limits<double>::quiet_NaN();
    return dx * dx + dy * dy;
}

// The nearest box rule over a list: the front-most box holding the point,
// else the box at the least squared distance below 1e10, the earlier of
// equals. `front_of(a, b)` answers whether a lies in front of b.
template <typename FrontOf>
t_jbox *nearest_of(const std::vector<t_jbox *> &boxes, bool presentation, double x, double y, FrontOf front_of) {
    t_jbox *inside = nullptr;
    for (t_jbox *b : boxes)
        if (holds(rect_in(b, presentation), x, y) && (!inside || front_of(b, inside))) inside = b;
    if (inside) return inside;
    double best = 1e10;
    t_jbox *found = nullptr;
    for (t_jbox *b : boxes) {
        const double d = squared_distance(rect_in(b, presentation), x, y);
        if (d < best) best = d, found = b;
    }
    return found;
}

// The boxes of an atom list (box objects, box ids or monikers); atoms that
// name no box are left out.
std::vector<t_jbox *> boxes_of(object *p, long count, atom *boxes);
// All boxes of the patcher, back to front.
std::vector<t_jbox *> all_boxes(object *p);
// The box an atom names (a box object, a box id or a moniker), or null.
t_jbox *box_at(object *p, atom *a);
// Keeps, in order, the atoms whose box passes keep(box): the array is
// compacted in place and the count written back. -1 for a null count or a
// null array with a count, else 0.
template <typename Keep>
long filter_boxes(object *p, long *count, atom *boxes, Keep keep) {
    if (!count || (*count > 0 && !boxes)) return -1;
    long kept = 0;
    for (long i = 0; i < *count; ++i) {
        t_jbox *b = box_at(p, boxes + i);
        if (b && keep(b)) boxes[kept++] = boxes[i];
    }
    *count = kept;
    return 0;
}
// Whether a lies in front of b in the patcher's stacking order.
bool in_front(object *p, t_jbox *a, t_jbox *b);

// What a box's hit test reads of the view and the preferences, read once
// for a series of boxes.
struct view_state {
    object *view = nullptr;
    bool lockedlike = false;    // locked, or in unlocked interaction
    bool presentation = false;
    bool autolock = false;      // "autolockunselected"
    bool prioritize = false;    // "prioritizepatchlines", inverted by the Option key
    double zoom = 1;
};
view_state read_view(object *view, long modifiers);
// The hit test of one box (jbox_hittest) with the view read.
void box_hit(t_jbox *b, const view_state &v, long *part, long *index, double x, double y);
// How far outside its rectangle a box of the patcher can still be hit (its
// margin and its inlets and outlets grown for the mouse), from the
// patcher's inlet and outlet measures; infinite when they are not numbers.
double hit_reach(object *p);

}  // namespace qor::patcher::hits
