// The shape of a patch cord: the path its painters stroke (straight, or
// curved from the outlet downwards into the inlet from above, with rounded
// corners at the midpoints and the moving end and wiggle of an animation),
// its bounds, the hit test of a rectangle against it and the moving of one
// segment. The messages are added to the cord class when it registers.
//
// A cord's path is built on first use and kept until the cord changes: the
// cord record only forgets the pointer (jpatchline_freepath), so the paths
// made here are kept by cord and destroyed when the next one is made or when
// the cord goes ("freeview").
#include "editor/cords/cord_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "kernel/model/object_model.h"

namespace qor::cords {

double cord_coordinate(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -kCordReach, kCordReach); }

cord_motion &cord_motion_source() {
    static cord_motion motion;
    return motion;
}

bool cords_curved() {
    if (cord_motion_source().curved) return cord_motion_source().curved();
    return preferences_getlong("patchline_curved") != 0;
}

namespace {

using qor::kernel::as_method;

// What is kept of one cord's shape.
struct kept_shape {
    t_jpath *path = nullptr;
    t_jpath *stroked = nullptr;
    t_rect bounds{0, 0, 0, 0};
    double amount = 0;
    bool curved = false;
};

std::unordered_map<t_jpatchline *, kept_shape> &kept_shapes() {
    static auto *shapes = new std::unordered_map<t_jpatchline *, kept_shape>;
    return *shapes;
}

float fl(double v) { return static_cast<float>(v); }

long midpoint_count(const t_jpatchline *l) { return l->trail ? static_cast<long>(l->trail->count) : 0; }

juce::Point<double> midpoint(const t_jpatchline *l, long i) {
    return {cord_coordinate(l->trail->points[2 * i]), cord_coordinate(l->trail->points[2 * i + 1])};
}

bool start_point(t_jpatchline *l, juce::Point<double> &p) {
    double x = 0, y = 0;
    if (jpatchline_getstartpoint(l, &x, &y) != 0) return false;
    p = {cord_coordinate(x), cord_coordinate(y)};
    return true;
}

bool end_point(t_jpatchline *l, juce::Point<double> &p) {
    double x = 0, y = 0;
    if (jpatchline_getendpoint(l, &x, &y) != 0) return false;
    p = {cord_coordinate(x), cord_coordinate(y)};
    return true;
}

// Destroys the kept paths, clearing the cord's pointers to them.
void drop_shape(t_jpatchline *l, kept_shape &k) {
    if (t_jpatchline_view *v = l->view) {
        if (v->path == k.path) v->path = nullptr;
        if (v->strokedpath == k.stroked) v->strokedpath = nullptr;
    }
    if (k.path) jgraphics_path_destroy(k.path);
    if (k.stroked) jgraphics_path_destroy(k.stroked);
    k.path = k.stroked = nullptr;
}

// The kept shape while the cord still holds its path; null when it changed.
kept_shape *current_shape(t_jpatchline *l) {
    if (!l || !l->view || !l->view->path) return nullptr;
    auto it = kept_shapes().find(l);
    return it != kept_shapes().end() && it->second.path == l->view->path ? &it->second : nullptr;
}

// Whether exactly one end of the cord is attached to a box.
bool one_end_free(const t_jpatchline *l) { return !l->box1 != !l->box2; }

juce::Path cord_path(t_jpatchline *l, bool *curved_out) {
    // How far the animations have come: b for the curves, t for a moving end.
    double b = 1, t = 1, global = 0;
    bool curved = false, moving = false;
    cord_animation anim{};
    const cord_motion &motion = cord_motion_source();
    if (motion.all_cords && motion.all_cords(&global) && global >= 0 && global <= 1) {
        b = global;
        curved = true;
    } else if (motion.cord && motion.cord(l, &anim)) {
        const double p = anim.progress, s = anim.split;
        if (anim.fadeout) {
            t = p;
        } else if (s > p) {
            t = p / s;
        } else {
            b = s == 1 ? 1 : (p - s) / (1 - s);
        }
        curved = moving = true;
    } else {
        curved = cords_curved();
    }
    auto unit = [](double v) { return std::isnan(v) ? 1.0 : std::clamp(v, 0.0, 1.0); };
    b = unit(b);
    t = unit(t);
    *curved_out = curved;

    const long n = midpoint_count(l);
    double a = kCurveAmount;
    juce::Point<double> start, end;
    if (n == 0 && start_point(l, start) && end_point(l, end)) {
        // A nearly level cord bows less: down to half at no height at all.
        const double dy = std::fabs(end.y - start.y), dx = std::fabs(end.x - start.x);
        if (dy < 20 && dx > 20) a *= 1 - (20 - dy) / 40;
    }

    auto moved = [&](juce::Point<double> p) {
        const juce::Point<double> old(cord_coordinate(anim.oldx), cord_coordinate(anim.oldy));
        return p * t + old * (1 - t);
    };
    juce::Path path;
    bool have_start = start_point(l, start);
    if (moving && anim.startanimates) {
        if (!have_start) have_start = end_point(l, start);
        if (have_start) start = moved(start);
    }
    if (!have_start) return path;

    const bool free_and_loose = one_end_free(l) && l->straightthresh == 0;
    path.startNewSubPath(start.toFloat());
    juce::Point<double> previous = start;
    for (long i = 0; i < n; ++i) {
        const juce::Point<double> q = midpoint(l, i);
        if (i == 0 && curved && free_and_loose)
            jpatchline_curveto(path, a, b, previous.x, previous.y, q.x, q.y);
        else
            path.lineTo(q.toFloat());
        previous = q;
    }

    bool have_end = end_point(l, end);
    if (moving && anim.endanimates) {
        if (!have_end) have_end = start_point(l, end);
        if (have_end) end = moved(end);
    }
    if (!have_end) {
        if (n > 0) path.addEllipse(fl(previous.x - 2), fl(previous.y - 2), 4.0f, 4.0f);
    } else if (curved && (n == 0 || (n == 1 && free_and_loose))) {
        jpatchline_curveto(path, a, b, previous.x, previous.y, end.x, end.y);
    } else {
        path.lineTo(end.toFloat());
    }
    return path.createPathWithRoundedCorners(fl(curved ? a * 50 : 3));
}

void build_shape(t_jpatchline *l, kept_shape &k) {
    drop_shape(l, k);
    t_jpatchline_view *v = jpatchline_view(l);
    if (!v) return;
    bool curved = false;
    auto *made = new _jpath;
    made->path = cord_path(l, &curved);
    k.path = made;
    k.amount = kCurveAmount;
    k.curved = curved;
    k.bounds = t_rect{0, 0, 0, 0};
    if (qor::graphics::has_elements(made->path)) {
        const juce::Rectangle<float> e = made->path.getBounds();
        const double m = l->box1 && l->box2 ? 2.0 : 3.0;
        k.bounds = t_rect{e.getX() - m, e.getY() - m, e.getWidth() + 2 * m, e.getHeight() + 2 * m};
    }
    v->path = made;
}

// --- Messages ------------------------------------------------------------------------------------

t_jpath *geometry_getpath(t_jpatchline *l) { return jpatchline_getpath(l); }

void geometry_getbounds(t_jpatchline *l, t_rect *r) { jpatchline_getbounds(l, r); }

// "hittest" x y width height: the index of the segment the rectangle's edges
// cross, else -1 (also the answer to too few arguments or a cord without a
// path). With midpoints the segments are tested one by one: start to the
// first midpoint is 0, midpoint i to i + 1 is i, the last midpoint to the
// inlet is the midpoint count; without, the path against the four edges.
t_qor_err geometry_hittest(t_jpatchline *l, symbol *, long ac, atom *av, atom *rv) {
    if (rv) atom_setlong(rv, -1);
    if (ac < 4 || !av) return -1;
    t_jpath *path = jpatchline_getpath(l);
    if (!path) return -1;
    const t_rect r{cord_coordinate(atom_getfloat(av)), cord_coordinate(atom_getfloat(av + 1)),
                   cord_coordinate(atom_getfloat(av + 2)), cord_coordinate(atom_getfloat(av + 3))};
    long hit = -1;
    const long n = midpoint_count(l);
    if (n > 0) {
        juce::Point<double> from;
        if (start_point(l, from)) {
            juce::Point<double> end;
            const bool to_inlet = l->box2 && end_point(l, end);
            for (long i = 0; hit < 0 && i <= n; ++i) {
                if (i == n && !to_inlet) break;
                const juce::Point<double> to = i < n ? midpoint(l, i) : end;
                if (jpatchline_lineintersectsrect(t_pt{from.x, from.y}, t_pt{to.x, to.y}, r)) hit = i;
                from = to;
            }
        }
    } else {
        const float x0 = fl(r.x), y0 = fl(r.y), x1 = fl(r.x + r.width), y1 = fl(r.y + r.height);
        const juce::Line<float> edges[] = {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x0, y1, x1, y1}, {x0, y0, x0, y1}};
        for (const juce::Line<float> &edge : edges)
            if (path->path.intersectsLine(edge)) {
                hit = 0;
                break;
            }
    }
    if (rv) atom_setlong(rv, hit);
    return 0;
}

// "movesegment" index dx dy [free]: moves the segment from midpoint index to
// midpoint index + 1 (counting from 1) by (dx, dy); unless free, a vertical
// segment keeps its height and a horizontal one its place across. -1 with
// fewer than 3 arguments, an index with no such segment or an offset that is
// not a finite number.
t_qor_err geometry_movesegment(t_jpatchline *l, symbol *, long ac, atom *av, atom *rv) {
    if (rv) atom_setlong(rv, -1);
    if (ac < 3 || !av) return -1;
    const t_atom_long index = atom_getlong(av);
    if (index <= 0 || index >= midpoint_count(l)) return -1;
    double dx = atom_getfloat(av + 1), dy = atom_getfloat(av + 2);
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        object_error(&l->ob, "movesegment: the offset must be a finite number");
        return -1;
    }
    double *a = l->trail->points + 2 * (index - 1), *b = l->trail->points + 2 * index;
    const bool constrained = !(ac > 3 && atom_getlong(av + 3) != 0);
    if (constrained) {
        if (a[0] == b[0]) dy = 0;
        if (a[1] == b[1]) dx = 0;
    }
    a[0] += dx;
    a[1] += dy;
    b[0] += dx;
    b[1] += dy;
    jpatchline_notifychanged(l);
    if (rv) atom_setlong(rv, 0);
    return 0;
}

// Sent as the cord goes: the paths made for it go too.
void geometry_freeview(t_jpatchline *l) {
    auto it = kept_shapes().find(l);
    if (it == kept_shapes().end()) return;
    drop_shape(l, it->second);
    kept_shapes().erase(it);
}

void jpatchline_register_geometry(qorclass *c) {
    class_addmethod(c, as_method(geometry_getpath), "getpath", ARG_DIRECT, 0);
    class_addmethod(c, as_method(geometry_getbounds), "getbounds", ARG_DIRECT, 0);
    class_addmethod(c, as_method(geometry_hittest), "hittest", ARG_ATOMSRET, 0);
    class_addmethod(c, as_method(geometry_movesegment), "movesegment", ARG_ATOMSRET, 0);
    class_addmethod(c, as_method(geometry_freeview), "freeview", ARG_DIRECT, 0);
}

const bool g_geometry_hook_filed = [] {
    register_class_registration_hook("jpatchline", jpatchline_register_geometry);
    return true;
}();

}  // namespace

t_jpath *jpatchline_getpath(t_jpatchline *l) {
    if (!l) return nullptr;
    if (kept_shape *k = current_shape(l)) return k->path;
    kept_shape &k = kept_shapes()[l];
    build_shape(l, k);
    return k.path;
}

t_jpath *jpatchline_getstrokedpath(t_jpatchline *l) {
    t_jpath *path = jpatchline_getpath(l);
    kept_shape *k = path ? current_shape(l) : nullptr;
    if (!k) return nullptr;
    if (!k->stroked || l->view->strokedpath != k->stroked) {
        if (k->stroked && l->view->strokedpath != k->stroked) jgraphics_path_destroy(k->stroked);
        k->stroked = new _jpath;
        juce::PathStrokeType(fl(kStrokeWidth), juce::PathStrokeType::mitered, juce::PathStrokeType::rounded)
            .createStrokedPath(k->stroked->path, path->path);
        l->view->strokedpath = k->stroked;
    }
    return k->stroked;
}

void jpatchline_updatepath(t_jpatchline *l) {
    if (l) build_shape(l, kept_shapes()[l]);
}

bool jpatchline_pathkey(t_jpatchline *l, double *amount, bool *curved) {
    kept_shape *k = current_shape(l);
    if (!k) return false;
    if (amount) *amount = k->amount;
    if (curved) *curved = k->curved;
    return true;
}

void jpatchline_curveto(juce::Path &path, double amount, double progress, double x1, double y1, double x2,
                        double y2) {
    const double dx = x2 - x1, dy = y2 - y1, d = std::sqrt(dx * dx + dy * dy);
    if (progress == 1 && dx == 0) {
        // A vertical cord at rest is straight.
        path.lineTo(fl(x2), fl(y2));
        return;
    }
    // Short cords bow less; the wiggle is a damped swing of two periods.
    const double t = d < 100 ? d / 100 : 1;
    const double b = std::max(progress, 0.0);
    const double u = b < 1 ? std::exp(-1.5 * b) * 25 * std::sin(4 * std::numbers::pi * b) * t : 0;
    const double k = std::fabs(dy) > 50 ? 1 + 0.8 * std::min(140.0, std::fabs(dy) - 50) / 140 : 1;
    const double ap = t * amount * k;
    double c1x = x1, c1y = y1 + 100 * ap, c2x = x1, c2y = y1 - 100 * ap;
    if (d > 0) {
        c1x = x1 - u * dy / d;
        c1y = y1 + u * dx / d + 100 * ap;
        c2x = x2 + u * dy / d;
        c2y = y2 - u * dx / d - 100 * ap;
    }
    if (y1 > y2) {
        // Going up: the bows swing out sideways, towards each other's side.
        const double m = std::min({30.0, 2 * std::fabs(dx) * ap, y1 - y2});
        if (x2 > x1) {
            c1x += m;
            c2x -= m;
        } else {
            c1x -= m;
            c2x += m;
        }
    }
    path.cubicTo(fl(c1x), fl(c1y), fl(c2x), fl(c2y), fl(x2), fl(y2));
}

long jpatchline_lineintersectsrect(t_pt a, t_pt b, t_rect r) {
    const double left = r.x, top = r.y, right = r.x + r.width, bottom = r.y + r.height;
    if ((a.x < left && b.x < left) || (a.y < top && b.y < top) || (a.x > right && b.x > right) ||
        (a.y > bottom && b.y > bottom))
        return 0;
    const float ax = fl(a.x), ay = fl(a.y), bx = fl(b.x), by = fl(b.y);
    const float l = fl(left), t = fl(top), rt = fl(right), bt = fl(bottom);
    return juce_lineIntersection(ax, ay, bx, by, l, t, l, bt) || juce_lineIntersection(ax, ay, bx, by, l, t, rt, t) ||
                   juce_lineIntersection(ax, ay, bx, by, l, bt, rt, bt) ||
                   juce_lineIntersection(ax, ay, bx, by, rt, t, rt, bt)
               ? 1
               : 0;
}

long juce_lineIntersection(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
    if (x2 == x3 && y2 == y3) return 1;
    const float d1x = x2 - x1, d1y = y2 - y1, d2x = x4 - x3, d2y = y4 - y3;
    const float divisor = d1x * d2y - d2x * d1y;
    auto within = [](float along) { return along >= 0.0f && along <= 1.0f; };
    if (divisor != 0.0f) {
        const float along1 = ((y1 - y3) * d2x - (x1 - x3) * d2y) / divisor;
        if (!within(along1)) return 0;
        const float along2 = ((y1 - y3) * d1x - (x1 - x3) * d1y) / divisor;
        return within(along2) ? 1 : 0;
    }
    if ((d1x == 0 && d1y == 0) || (d2x == 0 && d2y == 0)) return 0;
    if (d1y == 0 && d2y != 0) return within((y1 - y3) / d2y) ? 1 : 0;
    if (d2y == 0 && d1y != 0) return within((y3 - y1) / d1y) ? 1 : 0;
    if (d1x == 0 && d2x != 0) return within((x1 - x3) / d2x) ? 1 : 0;
    if (d2x == 0 && d1x != 0) return within((x3 - x1) / d1x) ? 1 : 0;
    return 0;
}

}  // namespace qor::cords

extern "C" void jpatchline_getbounds(t_jpatchline *l, t_rect *r) {
    if (!l || !r) return;
    *r = t_rect{0, 0, 0, 0};
    if (!qor::cords::jpatchline_getpath(l)) return;
    auto it = qor::cords::kept_shapes().find(l);
    if (it != qor::cords::kept_shapes().end()) *r = it->second.bounds;
}
