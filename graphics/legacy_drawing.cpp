// The old pixel-model drawing calls, kept for externals: a pen with a
// location and a size, 16-bit colours, integer rectangles, ovals, arcs,
// rounded rectangles, polygons and regions, each translated into calls on
// the drawing context the state was made for.
#include <cmath>
#include <cstdint>
#include <limits>

#include "graphics/jgraphics_internal.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_jfont.h"
#include "qor/qor_jpaths.h"
#include "qor/qor_qd.h"

namespace {

// Turns calls on a t_qd state into paths, fills and strokes on the context held in q_g. The state
// adds what that context does not keep: pen location, pen size, two colours and a path mode. The
// mode steers the line calls: at 0 they stroke at once, at 1 (polygon) or 2 (region) they only add
// to the context's path, until the matching close call copies that path and hands it to the
// caller. The foreground colour goes to the context as soon as it is set, while the background
// colour waits in the state until an erase needs it.
qorclass *g_qd_class = nullptr;

constexpr double kOneOver65535 = 1.5259021896696422e-05;
constexpr double kDegree = 0.017453292519943295;
// Added to a start angle in radians, so that 0 degrees in the old calls becomes three quarters of
// a turn on the context.
constexpr double kThreeHalfPi = 4.71238898038469;

// A component as a 16-bit channel, clamped to 0..65535 (a value a hair
// above 1 is white, not black).
unsigned short channel(double v) {
    // Written as a negation so that NaN ends here too and never reaches the integer conversion.
    if (!(v > 0)) return 0;
    // Adding 0.5 before truncating rounds to the nearest step: 0.5 gives 32767.5 + 0.5 = 32768.
    const double scaled = std::trunc(v * 65535 + 0.5);
    return scaled >= 65535 ? 65535 : static_cast<unsigned short>(scaled);
}

// Truncated toward zero to 32 bits; outside the range the 32-bit minimum.
int32_t truncate32(double v) {
    // The lower bound is one below the 32-bit minimum and exclusive, because -2147483648.9 still
    // truncates to a value that fits. NaN fails both comparisons and takes the early return.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Truncates first and clamps afterwards: 40000.7 becomes 40000 and then 32767. NaN arrives as the
// 32-bit minimum and so ends at -32768.
short saturate16(double v) { return static_cast<short>(std::clamp<int32_t>(truncate32(v), -32768, 32767)); }

// The differences are taken in int, so a rectangle from -32768 to 32767 gets its full width of
// 65535 without wrapping. Swapped edges give a negative width or height.
t_rect trect_of(const Rect *r) {
    return {static_cast<double>(r->left), static_cast<double>(r->top), static_cast<double>(r->right - r->left),
            static_cast<double>(r->bottom - r->top)};
}

// Keeps the context's source in step with q_forecolor. qd_EraseRect counts on this when it puts
// the foreground colour back.
void set_fore(t_qd *x, const t_jrgba &c) {
    x->q_forecolor = c;
    jgraphics_set_source_jrgba(x->q_g, &c);
}

// Resets the state alone and sends nothing to the context, whose source stays as it was until a
// colour call. The context is borrowed: nothing here destroys it.
void defaults(t_qd *x, t_jgraphics *g) {
    x->q_penx = x->q_peny = 0;
    x->q_g = g;
    x->q_forecolor = x->q_backcolor = {0, 0, 0, 1};
    x->q_penwidth = x->q_penheight = 1;
    x->q_pathmode = 0;
}

// Ignored while a path is already being recorded, so polygons and regions do not nest. The new
// path starts empty, which keeps earlier drawing out of the recorded shape.
void open_path(t_qd *x, short mode) {
    if (!x || x->q_pathmode != 0) return;
    x->q_pathmode = mode;
    jgraphics_new_path(x->q_g);
}

// The mode has to match the one that was opened: closing a polygon while a region is recorded
// returns null and the recording goes on. The figure is closed before the copy is taken, so the
// copy includes the last edge. The caller owns the result and gives it back through qd_KillPoly or
// qd_DisposeRgn.
t_jpath *close_path(t_qd *x, short mode) {
    if (!x || x->q_pathmode != mode) return nullptr;
    jgraphics_close_path(x->q_g);
    t_jpath *p = jgraphics_copy_path(x->q_g);
    x->q_pathmode = 0;
    return p;
}

// Whatever path the context held is dropped first, so the fill or stroke that follows covers p
// alone.
void replace_path(t_qd *x, t_jpath *p) {
    jgraphics_new_path(x->q_g);
    jgraphics_append_path(x->q_g, p);
}

void *qd_construct(t_jgraphics *g) {
    auto *x = static_cast<t_qd *>(object_alloc(g_qd_class));
    if (x) defaults(x, g);
    return x;
}

// Runs its body until it succeeds once. The global is set last, so after a failed class_new it
// stays null and the next qd_new tries again.
void qd_initclass() {
    if (g_qd_class) return;
    qorclass *c = class_new("qd", qor::kernel::as_method(qd_construct), nullptr, sizeof(t_qd), nullptr, ARG_OBJ, 0);
    if (!c) return;
    class_register(gensym("nobox"), c);
    g_qd_class = c;
}

}  // namespace

extern "C" {

// Calls the constructor directly instead of creating the object by class name, but still needs the
// class first, since the constructor allocates from it. Returns null if the class could not be
// made.
t_qd *qd_new(t_jgraphics *g) {
    qd_initclass();
    return g_qd_class ? static_cast<t_qd *>(qd_construct(g)) : nullptr;
}

// Points an existing state at another context. A path being recorded is forgotten, because the
// mode returns to 0.
void qd_initialize(t_qd *x, t_jgraphics *g) {
    if (x) defaults(x, g);
}

// Everything except q_g is copied, so dest goes on drawing into its own context.
void qd_copystate(t_qd *dest, t_qd *src) {
    if (!dest || !src) return;
    dest->q_penx = src->q_penx;
    dest->q_peny = src->q_peny;
    dest->q_forecolor = src->q_forecolor;
    dest->q_backcolor = src->q_backcolor;
    dest->q_penwidth = src->q_penwidth;
    dest->q_penheight = src->q_penheight;
    dest->q_pathmode = src->q_pathmode;
}

void qd_PenNormal(t_qd *x) { qd_PenSize(x, 1, 1); }

void qd_PenSize(t_qd *x, double width, double height) {
    if (!x) return;
    x->q_penwidth = width;
    x->q_penheight = height;
}

void qd_GetPenLoc(t_qd *x, double *px, double *py) {
    if (!x) return;
    if (px) *px = x->q_penx;
    if (py) *py = x->q_peny;
}

void qd_SetForeJColor(t_qd *x, const t_jrgba *c) {
    if (x && c) set_fore(x, *c);
}
void qd_SetBackJColor(t_qd *x, const t_jrgba *c) {
    if (x && c) x->q_backcolor = *c;
}
void qd_GetForeJColor(t_qd *x, t_jrgba *c) {
    if (x && c) *c = x->q_forecolor;
}
void qd_GetBackJColor(t_qd *x, t_jrgba *c) {
    if (x && c) *c = x->q_backcolor;
}

// Maps 0..65535 to 0..1. RGBColor has no alpha, so the result is opaque.
void qd_RGBColorToJRGBA(const RGBColor *in, t_jrgba *out) {
    if (!in || !out) return;
    *out = {kOneOver65535 * in->red, kOneOver65535 * in->green, kOneOver65535 * in->blue, 1.0};
}

// Alpha is dropped, so a translucent colour comes back opaque after a round trip.
void qd_JRGBAToRGBColor(const t_jrgba *in, RGBColor *out) {
    if (!in || !out) return;
    *out = {channel(in->red), channel(in->green), channel(in->blue)};
}

void qd_RGBForeColor(t_qd *x, const RGBColor *c) {
    if (!x || !c) return;
    t_jrgba j;
    qd_RGBColorToJRGBA(c, &j);
    set_fore(x, j);
}

void qd_RGBBackColor(t_qd *x, const RGBColor *c) {
    if (x && c) qd_RGBColorToJRGBA(c, &x->q_backcolor);
}

void qd_GetForeColor(t_qd *x, RGBColor *c) {
    if (x) qd_JRGBAToRGBColor(&x->q_forecolor, c);
}
void qd_GetBackColor(t_qd *x, RGBColor *c) {
    if (x) qd_JRGBAToRGBColor(&x->q_backcolor, c);
}

void qd_BoxcolorIndexForeColor(t_qd *x, short index) {
    if (!x) return;
    // Gives the colour a defined value even if the lookup were to leave it untouched.
    t_jrgba c{0, 0, 0, 1};
    set_jrgba_from_boxcolor_index(index, &c);
    set_fore(x, c);
}

void qd_Black(t_qd *x) {
    if (x) set_fore(x, {0, 0, 0, 1});
}
void qd_White(t_qd *x) {
    if (x) set_fore(x, {1, 1, 1, 1});
}

void qd_SetCPixel(t_jsurface *s, long x, long y, const RGBColor *c) {
    if (!s || !c) return;
    // Width and height are themselves outside: on a surface 10 wide, x may be 0 to 9.
    if (x < 0 || y < 0 || x >= jgraphics_image_surface_get_width(s) || y >= jgraphics_image_surface_get_height(s))
        return;
    t_jrgba j;
    qd_RGBColorToJRGBA(c, &j);
    jgraphics_image_surface_set_pixel(s, x, y, j);
}

void qd_GetCPixel(t_jsurface *s, double x, double y, RGBColor *c) {
    if (!s || !c) return;
    // Coordinates are truncated toward zero, so everything above -1 belongs to pixel 0: -0.5 reads
    // column 0. NaN fails the test, and the caller's colour is then left unchanged.
    if (!(x > -1 && y > -1)) return;
    const double w = static_cast<double>(jgraphics_image_surface_get_width(s));
    const double h = static_cast<double>(jgraphics_image_surface_get_height(s));
    // Compared as doubles before the casts below, so a huge coordinate is rejected without being
    // converted to long.
    if (!(std::trunc(x) < w && std::trunc(y) < h)) return;
    t_jrgba j{0, 0, 0, 0};
    jgraphics_image_surface_get_pixel(s, static_cast<long>(x), static_cast<long>(y), &j);
    qd_JRGBAToRGBColor(&j, c);
}

// --- Pen -----------------------------------------------------------------------

void qd_LineSegment(t_qd *x, double x1, double y1, double x2, double y2) {
    if (!x) return;
    t_jgraphics *g = x->q_g;
    // While a path is recorded the raw coordinates go in, without the pen offset and without a
    // stroke.
    if (x->q_pathmode != 0) {
        jgraphics_move_to(g, x1, y1);
        jgraphics_line_to(g, x2, y2);
        return;
    }
    jgraphics_new_path(g);
    // Shifts the line by half the pen, because a stroke is centred on its path while the old pen
    // hangs to the right of and below its location. With width 1, a line at y = 10 runs along 10.5
    // and covers exactly the row from 10 to 11.
    const double o = x->q_penwidth / 2;
    jgraphics_move_to(g, x1 + o, y1 + o);
    jgraphics_line_to(g, x2 + o, y2 + o);
    jgraphics_set_line_width(g, x->q_penwidth);
    // Square caps extend horizontal and vertical lines by half the pen, so they cover the pixels
    // at both ends: from x 10 to 20 with width 1 the stroke reaches from 10 to 21. Slanted lines
    // get round ends.
    jgraphics_set_line_cap(g, x1 == x2 || y1 == y2 ? JGRAPHICS_LINE_CAP_SQUARE : JGRAPHICS_LINE_CAP_ROUND);
    jgraphics_stroke(g);
}

void qd_MoveTo(t_qd *x, double h, double v) {
    if (!x) return;
    if (x->q_pathmode != 0) jgraphics_move_to(x->q_g, h, v);
    x->q_penx = h;
    x->q_peny = v;
}

void qd_Move(t_qd *x, double dh, double dv) {
    if (!x) return;
    x->q_penx += dh;
    x->q_peny += dv;
    if (x->q_pathmode != 0) jgraphics_move_to(x->q_g, x->q_penx, x->q_peny);
}

void qd_LineTo(t_qd *x, double h, double v) {
    if (!x) return;
    if (x->q_pathmode != 0)
        jgraphics_line_to(x->q_g, h, v);
    else
        qd_LineSegment(x, x->q_penx, x->q_peny, h, v);
    // The pen moves last, since the segment above starts at its old location.
    x->q_penx = h;
    x->q_peny = v;
}

void qd_Line(t_qd *x, double dh, double dv) {
    if (x) qd_LineTo(x, x->q_penx + dh, x->q_peny + dv);
}

// --- Rectangles ------------------------------------------------------------------

void qd_SetRect(t_qd *, Rect *r, short left, short top, short right, short bottom) {
    // The struct holds its members in the order top, left, bottom, right, unlike the parameters.
    if (r) *r = {top, left, bottom, right};
}

// Positive amounts shrink and negative ones grow the rectangle: edges 0 and 10 with dh 3 become 3
// and 7. Nothing stops the edges from crossing.
void qd_InsetRect(t_qd *, Rect *r, short dh, short dv) {
    if (!r) return;
    r->left = static_cast<short>(r->left + dh);
    r->right = static_cast<short>(r->right - dh);
    r->top = static_cast<short>(r->top + dv);
    r->bottom = static_cast<short>(r->bottom - dv);
}

void qd_OffsetRect(t_qd *, Rect *r, short dh, short dv) {
    if (!r) return;
    r->left = static_cast<short>(r->left + dh);
    r->right = static_cast<short>(r->right + dh);
    r->top = static_cast<short>(r->top + dv);
    r->bottom = static_cast<short>(r->bottom + dv);
}

void qd_RectToTRect(t_qd *, const Rect *r, t_rect *tr) {
    if (r && tr) *tr = trect_of(r);
}

void qd_TRectToRect(t_qd *, const t_rect *tr, Rect *r) {
    if (!tr || !r) return;
    r->top = saturate16(tr->y);
    r->left = saturate16(tr->x);
    // The far edges are truncated from the exact sum, not from a truncated width: x 0.6 and width
    // 1.6 give left 0 and right 2.
    r->bottom = saturate16(tr->y + tr->height);
    r->right = saturate16(tr->x + tr->width);
}

// Drops the position and keeps the size, with the top left corner at zero.
void qd_TRectToRectZero(t_qd *, const t_rect *tr, Rect *r) {
    if (!tr || !r) return;
    r->top = r->left = 0;
    r->bottom = saturate16(tr->height);
    r->right = saturate16(tr->width);
}

void qd_InsetTRect(t_qd *, t_rect *tr, double dx, double dy) {
    if (!tr) return;
    tr->x += dx;
    tr->y += dy;
    // Both sides move by dx, so the width loses it twice and the centre stays in place.
    tr->width -= 2 * dx;
    tr->height -= 2 * dy;
}

void qd_OffsetTRect(t_qd *, t_rect *tr, double dx, double dy) {
    if (!tr) return;
    tr->x += dx;
    tr->y += dy;
}

// Compares exactly, without tolerance, and a null argument is never equal.
long qd_EqualTRect(t_qd *, const t_rect *a, const t_rect *b) {
    if (!a || !b) return 0;
    return a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
}

// All four edges count as inside, so two rectangles sharing an edge both contain a point on it.
long qd_TPtInTRect(t_qd *, const t_rect *tr, double px, double py) {
    if (!tr) return 0;
    return tr->x <= px && px <= tr->x + tr->width && tr->y <= py && py <= tr->y + tr->height;
}

// --- Shapes -------------------------------------------------------------------------

void qd_PaintTRect(t_qd *x, const t_rect *tr) {
    if (x && tr) jgraphics_rectangle_fill_fast(x->q_g, tr->x, tr->y, tr->width, tr->height);
}

void qd_PaintRect(t_qd *x, const Rect *r) {
    if (!x || !r) return;
    const t_rect tr = trect_of(r);
    qd_PaintTRect(x, &tr);
}

void qd_EraseRect(t_qd *x, const Rect *r) {
    if (!x || !r) return;
    jgraphics_set_source_jrgba(x->q_g, &x->q_backcolor);
    qd_PaintRect(x, r);
    // Puts the foreground colour back, since later shapes paint with whatever source the context
    // holds.
    jgraphics_set_source_jrgba(x->q_g, &x->q_forecolor);
}

void qd_FrameRect(t_qd *x, const Rect *r) {
    if (!x || !r) return;
    const t_rect tr = trect_of(r);
    jgraphics_rectangle_draw_fast(x->q_g, tr.x, tr.y, tr.width, tr.height, x->q_penwidth);
}

void qd_PaintOval(t_qd *x, const Rect *r) {
    if (!x || !r) return;
    const t_rect tr = trect_of(r);
    jgraphics_ellipse(x->q_g, tr.x, tr.y, tr.width, tr.height);
    jgraphics_fill(x->q_g);
}

void qd_FrameOval(t_qd *x, const Rect *r) {
    if (!x || !r) return;
    const t_rect tr = trect_of(r);
    const double pw = x->q_penwidth;
    // Inset by half the pen so that the stroke stays inside r: at width 10 and pen 2 the ellipse
    // runs from 1 to 9 and its stroke from 0 to 10.
    jgraphics_ellipse(x->q_g, tr.x + pw / 2, tr.y + pw / 2, tr.width - pw, tr.height - pw);
    jgraphics_set_line_width(x->q_g, pw);
    jgraphics_stroke(x->q_g);
}

void qd_PaintArc(t_qd *x, const Rect *r, double startangle, double arcangle) {
    if (!x || !r) return;
    const t_rect tr = trect_of(r);
    const double cx = tr.x + tr.width / 2, cy = tr.y + tr.height / 2;
    // Angles arrive in degrees, the second one as a sweep from the first: start 90 and arc 90 give
    // a1 = 1.571 + 4.712 = 6.283 and a2 = 7.854.
    const double a1 = startangle * kDegree + kThreeHalfPi, a2 = a1 + arcangle * kDegree;
    jgraphics_ovalarc(x->q_g, cx, cy, tr.width / 2, tr.height / 2, a1, a2);
    // Joining the curve to the centre makes the filled shape a wedge instead of a segment cut off
    // by a chord.
    jgraphics_line_to(x->q_g, cx, cy);
    jgraphics_close_path(x->q_g);
    jgraphics_fill(x->q_g);
}

void qd_FrameArc(t_qd *x, const Rect *r, double startangle, double arcangle) {
    if (!x || !r) return;
    const t_rect tr = trect_of(r);
    const double pw = x->q_penwidth;
    const double cx = tr.x + tr.width / 2, cy = tr.y + tr.height / 2;
    const double a1 = startangle * kDegree + kThreeHalfPi, a2 = a1 + arcangle * kDegree;
    // Both radii shrink by half the pen to keep the stroke inside r. No line runs to the centre,
    // so only the curve is drawn.
    jgraphics_ovalarc(x->q_g, cx, cy, tr.width / 2 - pw / 2, tr.height / 2 - pw / 2, a1, a2);
    jgraphics_set_line_width(x->q_g, pw);
    jgraphics_stroke(x->q_g);
}

void qd_PaintRoundRect(t_qd *x, const Rect *r, long ovalwidth, long ovalheight) {
    if (!x || !r) return;
    const t_rect tr = trect_of(r);
    const double pw = x->q_penwidth;
    jgraphics_rectangle_rounded(x->q_g, tr.x + pw / 2, tr.y + pw / 2, tr.width - pw, tr.height - pw,
                                static_cast<double>(ovalwidth), static_cast<double>(ovalheight));
    // The path must survive the fill, because the stroke after it follows the same outline.
    jgraphics_fill_preserve(x->q_g);
    jgraphics_stroke(x->q_g);
}

void qd_FrameRoundRect(t_qd *x, const Rect *r, long ovalwidth, long ovalheight) {
    if (!x || !r) return;
    const t_rect tr = trect_of(r);
    const double pw = x->q_penwidth;
    jgraphics_rectangle_rounded(x->q_g, tr.x + pw / 2, tr.y + pw / 2, tr.width - pw, tr.height - pw,
                                static_cast<double>(ovalwidth), static_cast<double>(ovalheight));
    jgraphics_set_line_width(x->q_g, pw);
    jgraphics_stroke(x->q_g);
}

// --- Polygons and regions ------------------------------------------------------------

void qd_OpenPoly(t_qd *x) { open_path(x, 1); }
t_jpath *qd_ClosePoly(t_qd *x) { return close_path(x, 1); }

// The polygon is not destroyed here: it stays with the caller and can be painted or framed again.
void qd_PaintPoly(t_qd *x, t_jpath *poly) {
    if (!x) return;
    replace_path(x, poly);
    jgraphics_fill(x->q_g);
}

void qd_FramePoly(t_qd *x, t_jpath *poly) {
    if (!x) return;
    replace_path(x, poly);
    jgraphics_set_line_width(x->q_g, x->q_penwidth);
    jgraphics_stroke(x->q_g);
}

void qd_KillPoly(t_qd *, t_jpath *poly) { jgraphics_path_destroy(poly); }

// A region is recorded just like a polygon. Only the mode number differs, which keeps each close
// call to its own kind.
void qd_OpenRgn(t_qd *x) { open_path(x, 2); }
t_jpath *qd_CloseRgn(t_qd *x) { return close_path(x, 2); }
void qd_PaintRgn(t_qd *x, t_jpath *rgn) { qd_PaintPoly(x, rgn); }

void qd_FrameRgn(t_qd *x, t_jpath *rgn) {
    if (!x) return;
    replace_path(x, rgn);
    jgraphics_stroke(x->q_g);
}

void qd_DisposeRgn(t_qd *, t_jpath *rgn) { jgraphics_path_destroy(rgn); }

}  // extern "C"
