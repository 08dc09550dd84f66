// The gradient editor's handles, mark and hit tests: see fill_demo.h.
#include <algorithm>

#include "editor/colours/fill_demo.h"

namespace qor::editor::colours {

namespace {

constexpr t_rect kUnit{0, 0, 1, 1};
constexpr double kHit = 8;  // the side of the square a handle is hit in

t_pt clamped(t_pt p) { return t_pt{std::clamp(p.x, 0.01, 0.99), std::clamp(p.y, 0.01, 0.99)}; }

// Where the segment from outside to inside crosses the border.
t_pt crossing(t_pt from, t_pt to) {
    double x = from.x, y = from.y;
    if (!jgraphics_line_intersects_rect(from, to, kUnit, &x, &y)) return clamped(from);
    return t_pt{x, y};
}

bool hit_square(t_pt centre, t_pt mouse) {
    return jgraphics_ptinrect(mouse, t_rect{centre.x - kHit / 2, centre.y - kHit / 2, kHit, kHit}) != 0;
}

}  // namespace

bool filldemo_inside(t_pt unit) { return jgraphics_ptinrect(unit, kUnit) != 0; }

fill_handles filldemo_handles(t_pt p1, bool p1inside, t_pt p2, bool p2inside, t_pt lastend) {
    fill_handles h{p1, p2};
    if (!p1inside) h.start = crossing(p1, p2inside ? p2 : clamped(lastend));
    if (!p2inside) h.end = crossing(p2, p1inside ? p1 : clamped(h.start));
    return h;
}

double filldemo_mark(double proportion, double length) {
    if (length <= 16) return 0.5;
    return std::clamp(proportion, 8 / length, 1 - 8 / length);
}

double filldemo_mark_hit(double proportion, double length) {
    // Lines of 16 pixels or less clamp to the far bound; a line never drawn
    // (no length) has its mark in the middle.
    if (!(length > 0)) return 0.5;
    return std::min(std::max(proportion, 8 / length), 1 - 8 / length);
}

long filldemo_hit(t_pt start, t_pt end, double proportion, double length, t_pt mouse) {
    if (hit_square(start, mouse)) return 0;
    if (hit_square(end, mouse)) return 1;
    const double t = filldemo_mark_hit(proportion, length);
    if (hit_square(t_pt{start.x + t * (end.x - start.x), start.y + t * (end.y - start.y)}, mouse)) return 2;
    return -1;
}

double filldemo_drag_proportion(t_pt start, t_pt end, t_pt mouse) {
    const double dx = end.x - start.x, dy = end.y - start.y, d2 = dx * dx + dy * dy;
    if (!(d2 > 0)) return 0;
    return std::clamp(((mouse.x - start.x) * dx + (mouse.y - start.y) * dy) / d2, 0.01, 0.99);
}

}  // namespace qor::editor::colours
