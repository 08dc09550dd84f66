// Shapes added to a context's current path (lines and curves, arcs and pie
// segments, rectangles plain and rounded, ellipses, triangles and bubbles),
// the fast rectangles and lines drawn with the last solid colour, queries on
// the current path and on free-standing paths, and the rectangle and point
// helpers of the canvas.
#include <cmath>

#include "graphics/jgraphics_internal.h"
#include "graphics/visible_area.h"
#include "qor/qor.h"
#include "qor/qor_jfont.h"
#include "qor/qor_jpaths.h"
#include "qor/qor_qd.h"

namespace {

using qor::graphics::jgraphics_state;
using qor::graphics::to_device;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
constexpr float kHalfPi = static_cast<float>(kPi / 2);
constexpr float kToolkitTolerance = 0.6f;  // the toolkit's measuring tolerance

// Dereferences g unchecked, so callers test g for null before coming here.
jgraphics_state &state_of(t_jgraphics *g) { return *g->state; }

// Adds the user-space path through the user matrix.
void add_user_path(t_jgraphics *g, const juce::Path &user_path) { g->path.addPath(user_path, g->state->user); }

// Chooses two things about an arc: which side of the start angle its end must lie on, and how far
// the sweep may run before limited_end cuts it.
enum class arc_kind { clockwise, negative, oval, pie };

// Raises (or lowers) the end angle by whole turns until it lies on the
// arc's side of the start; huge gaps are closed in one step.
double normalised_end(double a1, double a2, arc_kind kind) {
    // Negative arcs need an end at or below the start. From 0 to 3π/2, one turn comes off the end,
    // giving -π/2 and a sweep of a quarter turn backwards.
    if (kind == arc_kind::negative) {
        if (a2 > a1 + kTwoPi) a2 -= std::floor((a2 - a1) / kTwoPi) * kTwoPi;
        while (a1 < a2) a2 -= kTwoPi;
    } else {
        // With a1 = 0 and a2 = -100 the gap is 15.9 turns: this step adds 15 of them, giving about
        // -5.75, and the loop below adds the last, giving about 0.53. The loop therefore runs a
        // few times at most, however far apart the angles are.
        if (a1 > a2 + kTwoPi) a2 += std::floor((a1 - a2) / kTwoPi) * kTwoPi;
        while (a1 > a2) a2 += kTwoPi;
    }
    return a2;
}

// Expects an end already moved to the arc's side by normalised_end, since each case measures the
// sweep in the arc's own direction.
double limited_end(double a1, double a2, arc_kind kind) {
    switch (kind) {
        // No cap here, so an end several turns ahead of the start retraces the circle.
        case arc_kind::clockwise: return a2;
        case arc_kind::oval: return a2 - a1 > kTwoPi ? a1 + kTwoPi : a2;
        // A start of 0 and an end of -10 is cut to -2π, one full turn backwards.
        case arc_kind::negative: return a1 - a2 > kTwoPi ? a1 - kTwoPi : a2;
        case arc_kind::pie: return a2 - a1 > 2.5 * kPi ? a1 + 2.5 * kPi : a2;
    }
    return a2;
}

// Shared body of the four arc functions. Angles are in radians from the positive x axis, and inner
// matters for pie segments alone.
void add_arc(t_jgraphics *g, double xc, double yc, double rx, double ry, double a1, double a2, arc_kind kind,
             double inner = 0) {
    // A zero radius leaves the path exactly as it was, without so much as a line to the centre.
    if (!g || rx == 0 || ry == 0) return;
    // An infinite or NaN angle would make the turn arithmetic in normalised_end meaningless, so it
    // has to be refused before that call.
    if (!std::isfinite(a1) || !std::isfinite(a2) || !std::isfinite(rx) || !std::isfinite(ry)) return;
    // A sweep of more turns than the toolkit can trace is no arc at all.
    if (std::abs(a2 - a1) > 1e6) return;
    // The end is normalised first and limited second, because the limits compare the sweep with
    // whole turns in the right direction.
    const double end = limited_end(a1, normalised_end(a1, a2, kind), kind);
    jgraphics_state &st = state_of(g);
    // Has to be read before the arc goes in. On an empty path the arc opens a new sub-path;
    // otherwise addArc joins it to the current point with a straight line.
    const bool empty = !qor::graphics::has_elements(g->path);
    const bool mapped = !st.user.isIdentity();
    // The context keeps its path in device space, but the arc is described in user space. The
    // whole path is taken back through the inverse, extended, and mapped forward again below, so
    // the arc and the line joining it both take on any uneven scale or skew of the user matrix.
    if (mapped) g->path.applyTransform(st.inverse);
    const float x = static_cast<float>(xc - rx), y = static_cast<float>(yc - ry);
    const float w = static_cast<float>(2 * rx), h = static_cast<float>(2 * ry);
    // The toolkit measures angles clockwise from twelve o'clock, while callers count from three
    // o'clock. A caller's 0 thus becomes π/2.
    const float from = static_cast<float>(a1) + kHalfPi, to = static_cast<float>(end) + kHalfPi;
    if (kind == arc_kind::pie)
        g->path.addPieSegment(x, y, w, h, from, to, static_cast<float>(inner));
    else
        g->path.addArc(x, y, w, h, from, to, empty);
    // Must mirror the test above: leaving out either half would put the earlier points in the
    // wrong space.
    if (mapped) g->path.applyTransform(st.user);
}

// The fast functions' transform: the user matrix followed by the base.
juce::AffineTransform pixels_of(const jgraphics_state &st) { return st.user.followedBy(st.base); }

// Sets the toolkit's colour on every call, since other drawing may have changed it in between.
// Returns null when the state has no toolkit graphics, and the fast functions then draw nothing.
juce::Graphics *solid_colour(t_jgraphics *g) {
    jgraphics_state &st = state_of(g);
    juce::Graphics *tk = st.graphics();
    if (tk) tk->setColour(st.source_colour);
    return tk;
}

// Maps the top left and bottom right corners and takes the difference as the size. With a scale of
// 2 followed by a shift of 10 in x, the rectangle 1, 1, 3, 2 has corners (12, 2) and (18, 6) and
// comes out as 12, 2, 6, 4.
juce::Rectangle<float> mapped_rect(const juce::AffineTransform &m, double x, double y, double w, double h) {
    float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
    float x1 = static_cast<float>(x + w), y1 = static_cast<float>(y + h);
    m.transformPoints(x0, y0, x1, y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

float f(double v) { return static_cast<float>(v); }

}  // namespace

namespace qor::graphics {

// Takes the clip bounds in pixels back to user space. On false, out is left untouched.
bool jgraphics_visible_user_rect(t_jgraphics *g, t_rect *out) {
    if (!g || !g->state || !out) return false;
    juce::Graphics *tk = g->state->graphics();
    const juce::AffineTransform m = pixels_of(*g->state);
    // A singular transform, such as a scale of zero, has no inverse through which the clip could
    // be mapped back.
    if (!tk || m.isSingularity()) return false;
    // transformedBy gives the upright box around the mapped corners, so under a rotation the
    // answer covers more than the part that is really visible.
    const juce::Rectangle<float> seen = tk->getClipBounds().toFloat().transformedBy(m.inverted());
    *out = {seen.getX(), seen.getY(), seen.getWidth(), seen.getHeight()};
    return true;
}

// Traces the outline clockwise from the top edge, breaking out to the arrow tip on one side: 0 is
// top, 1 left, 2 bottom and 3 right. Any other side gives a plain rounded box. p places the arrow
// along its side, from 0 at the start to 1 at the far end, and aw is the width of its base.
void jgraphics_juce3_addbubble(juce::Path &path, float x, float y, float w, float h, float cs, float tipx, float tipy,
                               int side, float p, float aw) {
    // Written as a negated test so that a NaN size is turned away too. The path then stays as it
    // was.
    if (!(w > 1 && h > 1)) return;
    // A corner radius above half the shorter side would make opposite corners overlap.
    cs = std::min({cs, w / 2, h / 2});
    const float d = 2 * cs;
    // The arrow's base must fit on the straight part of the side, between the two corners.
    const float awh = std::min(w - d, aw);
    // With w = 100, cs = 10, aw = 20 and p = 0.5, d is 20 and the free length is 60, so the base
    // starts at x + 40 and ends at x + 60, centred on the side.
    const float bx = x + cs + std::max(0.0f, (w - (awh + d)) * p);
    const float awv = std::min(h - d, aw);
    const float by = y + cs + std::max(0.0f, (h - (awv + d)) * p);
    const float pi = static_cast<float>(kPi);
    path.startNewSubPath(x + cs, y);
    if (side == 0) {
        path.lineTo(bx, y);
        path.lineTo(tipx, tipy);
        path.lineTo(bx + awh, y);
    }
    path.lineTo(x + w - cs, y);
    // Without a radius the edges meet in square corners and the arcs are left out.
    if (cs > 0) path.addArc(x + w - d, y, d, d, 0, pi / 2);
    if (side == 3) {
        path.lineTo(x + w, by);
        path.lineTo(tipx, tipy);
        path.lineTo(x + w, by + awv);
    }
    path.lineTo(x + w, y + h - cs);
    if (cs > 0) path.addArc(x + w - d, y + h - d, d, d, pi / 2, pi);
    // The bottom edge is walked from right to left, so the far end of the arrow base comes first.
    // The left side, walked upwards, does the same; in the other order the outline would cross
    // itself.
    if (side == 2) {
        path.lineTo(bx + awh, y + h);
        path.lineTo(tipx, tipy);
        path.lineTo(bx, y + h);
    }
    path.lineTo(x + cs, y + h);
    if (cs > 0) path.addArc(x, y + h - d, d, d, pi, 3 * pi / 2);
    if (side == 1) {
        path.lineTo(x, by + awv);
        path.lineTo(tipx, tipy);
        path.lineTo(x, by);
    }
    path.lineTo(x, y + cs);
    if (cs > 0) path.addArc(x, y, d, d, 3 * pi / 2, 6.2331853f);
    path.closeSubPath();
}

}  // namespace qor::graphics

extern "C" {

// An affine map of a Bezier curve equals the curve through the mapped control points, so mapping
// the three points is exact even under rotation or skew.
void jgraphics_curve_to(t_jgraphics *g, double x1, double y1, double x2, double y2, double x3, double y3) {
    if (!g) return;
    const jgraphics_state &st = state_of(g);
    g->path.cubicTo(to_device(st, x1, y1), to_device(st, x2, y2), to_device(st, x3, y3));
}

// Answers in user space, although the path is stored in device space. With a null argument nothing
// is written.
void jgraphics_get_current_point(t_jgraphics *g, double *x, double *y) {
    if (!g || !x || !y) return;
    // An empty path has no current point, and the device origin stands in for it. Under a user
    // translation of (10, 5) that reads as (-10, -5), not (0, 0).
    const juce::Point<float> p =
        (qor::graphics::has_elements(g->path) ? g->path.getCurrentPosition() : juce::Point<float>()).transformedBy(g->state->inverse);
    *x = p.x;
    *y = p.y;
}

// The current point is first brought back to user space, so dx and dy are in user units and follow
// the present matrix, even if that changed after the point was set.
void jgraphics_rel_move_to(t_jgraphics *g, double dx, double dy) {
    double x = 0, y = 0;
    jgraphics_get_current_point(g, &x, &y);
    jgraphics_move_to(g, x + dx, y + dy);
}

void jgraphics_rel_line_to(t_jgraphics *g, double dx, double dy) {
    double x = 0, y = 0;
    jgraphics_get_current_point(g, &x, &y);
    jgraphics_line_to(g, x + dx, y + dy);
}

// All three offsets count from the current point at the time of the call, not from one another.
void jgraphics_rel_curve_to(t_jgraphics *g, double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
    double x = 0, y = 0;
    jgraphics_get_current_point(g, &x, &y);
    jgraphics_curve_to(g, x + dx1, y + dy1, x + dx2, y + dy2, x + dx3, y + dy3);
}

// The copy holds device coordinates, as the context's path does, and later changes to the context
// do not reach it. The caller owns the new object.
t_jpath *jgraphics_copy_path(t_jgraphics *g) {
    if (!g) return nullptr;
    auto *copy = new _jpath;
    copy->path = g->path;
    return copy;
}

// Replaces the whole current path, not just its latest shape. The radius is measured in the path's
// stored device units, so the user matrix does not scale it.
void jgraphics_path_roundcorners(t_jgraphics *g, double radius) {
    if (g) g->path = g->path.createPathWithRoundedCorners(f(radius));
}

// ovalwidth and ovalheight are the full diameters of the corner ovals, not radii.
void jgraphics_rectangle_rounded(t_jgraphics *g, double x, double y, double width, double height, double ovalwidth,
                                 double ovalheight) {
    if (!g) return;
    // With a width of 100 and an ovalwidth of 20, the top edge runs straight from x + 10 to x +
    // 90. An oval larger than the rectangle is cut to its size, and a negative one to zero.
    const double ow = std::max(0.0, std::min(width, ovalwidth)), oh = std::max(0.0, std::min(height, ovalheight));
    const bool corners = ow > 0 && oh > 0;
    const float pi = static_cast<float>(kPi);
    juce::Path p;
    p.startNewSubPath(f(x), f(y + oh / 2));
    if (corners) p.addArc(f(x), f(y), f(ow), f(oh), 3 * pi / 2, 2 * pi);
    // When the ovals span the whole width there is no straight part, and the two arcs meet
    // directly.
    if (width - ow > 0) p.lineTo(f(x + width - ow / 2), f(y));
    if (corners) p.addArc(f(x + width - ow), f(y), f(ow), f(oh), 0, pi / 2);
    if (height - oh > 0) p.lineTo(f(x + width), f(y + height - oh / 2));
    if (corners) p.addArc(f(x + width - ow), f(y + height - oh), f(ow), f(oh), pi / 2, pi);
    if (width - ow > 0) p.lineTo(f(x + ow / 2), f(y + height));
    if (corners) p.addArc(f(x), f(y + height - oh), f(ow), f(oh), pi, 3 * pi / 2);
    p.closeSubPath();
    // The shape is finished in user space and mapped as a whole, so its corners are skewed or
    // stretched along with its edges.
    add_user_path(g, p);
}

void jgraphics_ellipse(t_jgraphics *g, double x, double y, double width, double height) {
    if (!g) return;
    juce::Path p;
    p.addEllipse(f(x), f(y), f(width), f(height));
    add_user_path(g, p);
}

void jgraphics_oval(t_jgraphics *g, double x, double y, double width, double height) {
    if (!g) return;
    juce::Path p;
    // Toolkit angle 0 is the top centre, so the sub-path opens exactly where the full-turn arc
    // begins.
    p.startNewSubPath(f(x + width / 2), f(y));
    p.addArc(f(x), f(y), f(width), f(height), 0, static_cast<float>(kTwoPi));
    p.closeSubPath();
    add_user_path(g, p);
}

void jgraphics_arc(t_jgraphics *g, double xc, double yc, double radius, double angle1, double angle2) {
    add_arc(g, xc, yc, radius, radius, angle1, angle2, arc_kind::clockwise);
}

void jgraphics_arc_negative(t_jgraphics *g, double xc, double yc, double radius, double angle1, double angle2) {
    add_arc(g, xc, yc, radius, radius, angle1, angle2, arc_kind::negative);
}

// Unlike jgraphics_arc, the sweep is held to one full turn.
void jgraphics_ovalarc(t_jgraphics *g, double xc, double yc, double radiusx, double radiusy, double angle1,
                       double angle2) {
    add_arc(g, xc, yc, radiusx, radiusy, angle1, angle2, arc_kind::oval);
}

// The last argument is the size of the hole as a share of the outer circle; 0 gives a solid wedge.
void jgraphics_piesegment(t_jgraphics *g, double xc, double yc, double radius, double angle1, double angle2,
                          double innercircleproportionalsize) {
    add_arc(g, xc, yc, radius, radius, angle1, angle2, arc_kind::pie, innercircleproportionalsize);
}

// Adds to the current path without drawing, as a closed sub-path of its own.
void jgraphics_triangle(t_jgraphics *g, double x1, double y1, double x2, double y2, double x3, double y3) {
    if (!g) return;
    jgraphics_move_to(g, x1, y1);
    jgraphics_line_to(g, x2, y2);
    jgraphics_line_to(g, x3, y3);
    jgraphics_close_path(g);
}

void jgraphics_bubble(t_jgraphics *g, double bodyx, double bodyy, double bodywidth, double bodyheight,
                      double cornersize, double arrowtipx, double arrowtipy, double arrowedgeprop, double arrowwidth,
                      long whichside) {
    if (!g) return;
    juce::Path p;
    // whichside comes last in this function's arguments but before the arrow's proportion and
    // width in the helper's. A body too small for the helper leaves p empty, and nothing is added.
    qor::graphics::jgraphics_juce3_addbubble(p, f(bodyx), f(bodyy), f(bodywidth), f(bodyheight), f(cornersize),
                                             f(arrowtipx), f(arrowtipy), static_cast<int>(whichside),
                                             f(arrowedgeprop), f(arrowwidth));
    add_user_path(g, p);
}

// Paints at once and leaves the current path alone. The negated test drops empty, negative and NaN
// sizes.
void jgraphics_rectangle_fill_fast(t_jgraphics *g, double x, double y, double width, double height) {
    if (!g || !(width > 0 && height > 0)) return;
    if (juce::Graphics *tk = solid_colour(g)) tk->fillRect(mapped_rect(pixels_of(state_of(g)), x, y, width, height));
}

void jgraphics_rectangle_draw_fast(t_jgraphics *g, double x, double y, double width, double height,
                                   double linewidth) {
    if (!g) return;
    const juce::AffineTransform m = pixels_of(state_of(g));
    const juce::Rectangle<float> r = mapped_rect(m, x, y, width, height);
    const float thickness = linewidth * (m.mat00 + m.mat01);
    if (juce::Graphics *tk = solid_colour(g)) tk->drawRect(r, thickness);
}

void jgraphics_line_draw_fast(t_jgraphics *g, double x1, double y1, double x2, double y2, double linewidth) {
    if (!g) return;
    const juce::AffineTransform m = pixels_of(state_of(g));
    // Both ends are mapped as points, so the line keeps its direction under a rotation.
    const juce::Point<float> a = juce::Point<float>(f(x1), f(y1)).transformedBy(m);
    const juce::Point<float> b = juce::Point<float>(f(x2), f(y2)).transformedBy(m);
    const float thickness = juce::Point<float>(f(x1 + linewidth), f(y1 + linewidth)).transformedBy(m).x - a.x;
    if (juce::Graphics *tk = solid_colour(g)) tk->drawLine(a.x, a.y, b.x, b.y, thickness);
}

void jgraphics_diagonal_line_fill(t_jgraphics *g, double linewidth, double, double y, double width, double height) {
    // Width and height are divisors below, and the line width must be positive or the step would
    // be zero and the loop would not end.
    if (!g || !(width > 0) || !(height > 0) || !(linewidth > 0)) return;
    if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(linewidth)) return;
    const double limit = std::max(2 * width / height, 2 * height / width);
    // Measured in units of the width, because the drawing is scaled by it. A line width of 2 on a
    // width of 100 gives 0.05, which is 5 user units between lines.
    const double step = 2.5 * linewidth / width;
    // More lines than pixels across is no hatch anyone can see.
    if (limit / step > 1e5) return;
    // The scale and the line width are changed between save and restore, so the caller gets the
    // earlier settings back.
    jgraphics_save(g);
    jgraphics_scale(g, width, width);
    // Divided by the width to cancel the scale just set; the line keeps the thickness asked for.
    jgraphics_set_line_width(g, linewidth / width);
    for (double s = 0; s < limit; s += step) {
        jgraphics_move_to(g, s, y);
        // Equal steps in x and y under a uniform scale give a 45 degree line that falls to the
        // left over the full height.
        jgraphics_line_to(g, s - height / width, y + height / width);
        jgraphics_stroke_with_alpha(g, 1.0);
        // Empties the path so that the next pass strokes its own line alone.
        jgraphics_new_path(g);
    }
    jgraphics_restore(g);
}

// The point is mapped to device space because the path is stored there; comparing raw user
// coordinates would fail under any matrix but the identity.
long jgraphics_in_fill(t_jgraphics *g, double x, double y) {
    if (!g) return 0;
    return g->path.contains(to_device(state_of(g), x, y), 1.0f) ? 1 : 0;
}

long jgraphics_path_intersects_line(t_jgraphics *g, double x1, double y1, double x2, double y2) {
    if (!g) return 0;
    const jgraphics_state &st = state_of(g);
    return g->path.intersectsLine({to_device(st, x1, y1), to_device(st, x2, y2)}, 1.0f) ? 1 : 0;
}

void jgraphics_fill_extents(t_jgraphics *g, double *x1, double *y1, double *x2, double *y2) {
    if (!g || !x1 || !y1 || !x2 || !y2) return;
    float minx = 0, miny = 0, maxx = 0, maxy = 0;
    // For an empty path the box is the device origin, which the inverse below turns into user
    // coordinates that need not be zero.
    if (!g->path.isEmpty()) {
        // Starts inside out, so the first segment replaces all four limits.
        minx = miny = 1e9f;
        maxx = maxy = -1e9f;
        // Walks the curves as short straight segments. The box thus fits the drawn curve to within
        // the tolerance, where the control points could lie well outside it.
        for (juce::PathFlatteningIterator it(g->path, {}, kToolkitTolerance); it.next();) {
            minx = std::min({minx, it.x1, it.x2});
            miny = std::min({miny, it.y1, it.y2});
            maxx = std::max({maxx, it.x1, it.x2});
            maxy = std::max({maxy, it.y1, it.y2});
        }
    }
    // The box of all four corners mapped back: under a rotation the two
    // opposite corners alone would not bound the path.
    const juce::AffineTransform &inv = g->state->inverse;
    const juce::Point<float> corners[] = {juce::Point<float>(minx, miny).transformedBy(inv),
                                          juce::Point<float>(maxx, miny).transformedBy(inv),
                                          juce::Point<float>(minx, maxy).transformedBy(inv),
                                          juce::Point<float>(maxx, maxy).transformedBy(inv)};
    *x1 = *x2 = corners[0].x;
    *y1 = *y2 = corners[0].y;
    for (const juce::Point<float> &c : corners) {
        *x1 = std::min<double>(*x1, c.x);
        *y1 = std::min<double>(*y1, c.y);
        *x2 = std::max<double>(*x2, c.x);
        *y2 = std::max<double>(*y2, c.y);
    }
}

// Hands back the same object, with no copy and no new ownership: it must not be released once
// under each name.
t_jpath *jgraphics_juce_path_from_path(t_jpath *path) { return path; }

// The line is taken in the path's own coordinates, with no user matrix. For a path from
// jgraphics_copy_path those are device coordinates.
long jgraphics_path_intersectsline(t_jpath *path, double x1, double y1, double x2, double y2) {
    if (!path) return 0;
    return path->path.intersectsLine({f(x1), f(y1), f(x2), f(y2)}, 1.0f) ? 1 : 0;
}

double jgraphics_path_getlength(t_jpath *path) { return path ? path->path.getLength({}, kToolkitTolerance) : 0.0; }

void jgraphics_path_getpointalongpath(t_jpath *path, double distance, double *x, double *y) {
    if (!path || !x || !y) return;
    // A distance beyond the end of the path yields its last point.
    const juce::Point<float> p = path->path.getPointAlongPath(f(distance), {}, kToolkitTolerance);
    *x = p.x;
    *y = p.y;
}

// Returns how far along the path the nearest point lies, not how far it is from (x, y). Either
// output pointer may be null.
double jgraphics_path_getnearestpoint(t_jpath *path, double x, double y, double *pathx, double *pathy) {
    if (!path) return 0.0;
    juce::Point<float> nearest;
    const float along = path->path.getNearestPoint({f(x), f(y)}, nearest, {}, kToolkitTolerance);
    if (pathx) *pathx = nearest.x;
    if (pathy) *pathy = nearest.y;
    return along;
}

// Gives the caller a sysmem block to release, and returns its element count. elems is cleared
// first, so it is null after a failure.
long jgraphics_path_getpathelems(t_jpath *path, t_jgraphics_pathelem **elems) {
    if (!elems) return 0;
    *elems = nullptr;
    if (!path) return 0;
    long count = 0;
    // The iterator offers no count, so one pass measures the path and a second fills the array.
    // Both must visit the same elements, or the second would run past the block.
    for (juce::Path::Iterator it(path->path); it.next();) count++;
    *elems = reinterpret_cast<t_jgraphics_pathelem *>(sysmem_newptrclear(count * sizeof(t_jgraphics_pathelem)));
    if (!*elems) return 0;
    long i = 0;
    for (juce::Path::Iterator it(path->path); it.next(); i++) {
        t_jgraphics_pathelem &e = (*elems)[i];
        // Control points come first and the end point last, so a line ends at the first pair, a
        // quadratic at the second and a cubic at the third. Unused pairs are zero.
        switch (it.elementType) {
            case juce::Path::Iterator::startNewSubPath:
                e = {it.x1, it.y1, 0, 0, 0, 0, JGRAPHICS_PATHELEM_MOVETO};
                break;
            case juce::Path::Iterator::lineTo: e = {it.x1, it.y1, 0, 0, 0, 0, JGRAPHICS_PATHELEM_LINETO}; break;
            case juce::Path::Iterator::quadraticTo:
                e = {it.x1, it.y1, it.x2, it.y2, 0, 0, JGRAPHICS_PATHELEM_QUADRATIC};
                break;
            case juce::Path::Iterator::cubicTo:
                e = {it.x1, it.y1, it.x2, it.y2, it.x3, it.y3, JGRAPHICS_PATHELEM_CUBIC};
                break;
            case juce::Path::Iterator::closePath: e = {0, 0, 0, 0, 0, 0, JGRAPHICS_PATHELEM_CLOSEPATH}; break;
        }
    }
    return count;
}

// Builds the outline of the stroke as a new path, meant to be filled rather than stroked. The
// source stays unchanged and the caller owns the result.
t_jpath *jgraphics_path_createstroked(t_jpath *path, double thickness, long join, long cap) {
    if (!path) return nullptr;
    auto *stroked = new _jpath;
    juce::PathStrokeType(f(thickness), qor::graphics::stroke_joint(join), qor::graphics::stroke_end(cap))
        .createStrokedPath(stroked->path, path->path, {}, 1.0f);
    return stroked;
}

// --- Rectangle and point helpers --------------------------------------------

long jgraphics_rectintersectsrect(t_rect *r1, t_rect *r2) {
    if (!r1 || !r2) return 0;
    // The comparisons are strict, so rectangles that merely touch do not overlap: one spanning 0
    // to 10 and one starting at 10 give 0.
    const bool overlap = r1->x + r1->width > r2->x && r1->y + r1->height > r2->y && r2->x + r2->width > r1->x &&
                         r2->y + r2->height > r1->y && r1->width > 0 && r1->height > 0;
    // True is -1 here and in jgraphics_rectcontainsrect, while the point tests return 1, so
    // compare with zero rather than with 1.
    return overlap ? -1 : 0;
}

// 0, 0, 10, 10 and 6, 4, 10, 10 share 6, 4, 4, 6. Rectangles that are apart or just touch give all
// zeros, not an empty rectangle at the place of contact.
t_rect jgraphics_intersectrects(t_rect *r1, t_rect *r2) {
    t_rect out{0, 0, 0, 0};
    if (!r1 || !r2) return out;
    const double x = std::max(r1->x, r2->x);
    const double w = std::min(r1->x + r1->width, r2->x + r2->width) - x;
    if (!(w > 0)) return out;
    const double y = std::max(r1->y, r2->y);
    const double h = std::min(r1->y + r1->height, r2->y + r2->height) - y;
    if (h > 0) out = {x, y, w, h};
    return out;
}

long jgraphics_rectcontainsrect(t_rect *outer, t_rect *inner) {
    if (!outer || !inner) return 0;
    // Shared edges count as inside, so a rectangle contains itself.
    const bool inside = inner->x >= outer->x && outer->x + outer->width >= inner->x + inner->width &&
                        inner->y >= outer->y && outer->y + outer->height >= inner->y + inner->height;
    return inside ? -1 : 0;
}

long jgraphics_ptinrect(t_pt p, t_rect r) {
    // Left and top edges belong to the rectangle, right and bottom do not, so a point on the
    // border between two neighbours falls in one of them.
    return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height ? 1 : 0;
}

long jgraphics_ptinroundedrect(t_pt p, t_rect r, double rx, double ry) {
    if (!jgraphics_ptinrect(p, r)) return 0;
    // Between the corners the full height is inside. For a rectangle from 0 to 100 with rx = 10, x
    // from 10 up to but not including 90 is settled here without building a path; the next line
    // does the same for the rows.
    if (r.width >= 2 * rx && r.x + rx <= p.x && p.x < r.x + rx + (r.width - 2 * rx)) return 1;
    if (r.height >= 2 * ry && r.y + ry <= p.y && p.y < r.y + ry + (r.height - 2 * ry)) return 1;
    juce::Path shape;
    shape.addRoundedRectangle(f(r.x), f(r.y), f(r.width), f(r.height), f(rx), f(ry));
    return shape.contains(f(p.x), f(p.y)) ? 1 : 0;
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
void jgraphics_pt_round(t_pt *p) {
    if (!p) return;
    p->x = std::round(p->x);
    p->y = std::round(p->y);
}

// Position and size are rounded separately, so the right edge is not itself rounded: x = 0.4 with
// width 10.4 ends at 10.8 before and at 10 after.
void jgraphics_rectangle_round(t_rect *r) {
    if (!r) return;
    r->x = std::round(r->x);
    r->y = std::round(r->y);
    r->width = std::round(r->width);
    r->height = std::round(r->height);
}

// Tests the outline, not the area, so a segment lying wholly inside gives 0. The outputs carry a
// crossing only when the result is 1, and either may be null.
long jgraphics_line_intersects_rect(t_pt start, t_pt end, t_rect r, double *ix, double *iy) {
    const juce::Line<float> segment(f(start.x), f(start.y), f(end.x), f(end.y));
    const float l = f(r.x), t = f(r.y), rt = f(r.x + r.width), b = f(r.y + r.height);
    // Tried in the order top, left, right, bottom, and the first hit wins. A segment crossing both
    // left and right reports the left, wherever it starts.
    const juce::Line<float> edges[] = {{l, t, rt, t}, {l, t, l, b}, {rt, t, rt, b}, {l, b, rt, b}};
    for (const juce::Line<float> &edge : edges) {
        juce::Point<float> at;
        const bool crosses = segment.intersects(edge, at);
        if (ix) *ix = at.x;
        if (iy) *iy = at.y;
        if (crosses) return 1;
    }
    return 0;
}

long jgraphics_points_on_same_side_of_line(t_pt a, t_pt b, t_pt l1, t_pt l2) {
    // The sign tells the side and the size grows with the distance from the line. For a line from
    // (0, 0) to (1, 0) it is just p.y, so points at heights 1 and 3 give a product of 3 and count
    // as the same side.
    auto side = [&](t_pt p) { return (l1.y - l2.y) * (p.x - l1.x) + (l2.x - l1.x) * (p.y - l1.y); };
    // A point exactly on the line makes the product zero and so shares a side with nothing.
    return side(a) * side(b) > 0 ? 1 : 0;
}

}  // extern "C"
