// The drawing snippets of the drawing test box: small drawings, each
// exercising one part of the drawing API. Unless a snippet says otherwise
// it scales the context to (w, h) and draws in a unit square.
#include "graphics/jgraphics_tester.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qor::graphics {

namespace {

// Draws the numbered test pictures and the image and SVG read by the box. tester_snippet_at turns
// a number into a function, and tester_run_snippet calls it with g_current pointing at the box's
// state, because the snippet signature has no room for it. Snippets either call unit and work in
// fractions of the box, or draw straight in the units of w and h. They leave scale, colour and
// line settings changed on the context, so the caller sets the matrix and source before each run.
// Only the scroll surface and its counter carry over between paints.
constexpr double kPi = 3.14159265358979323846;

// Points at a state only while tester_run_snippet is on the stack and is null otherwise, so
// snippets that use it check it first.
tester_state *g_current = nullptr;

// Maps the unit square onto w by h. The pen width is in the scaled units too: 0.04 in a box of 128
// by 128 is about 5 pixels. With w and h both 1 the scale changes nothing.
void unit(t_jgraphics *g, double w, double h) {
    jgraphics_scale(g, w, h);
    jgraphics_set_line_width(g, 0.04);
}

// The stroke is centred on the outline, so half its width, 0.02, falls outside the unit square.
void rectangle(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    jgraphics_rectangle(g, 0, 0, 1, 1);
    jgraphics_set_source_rgb(g, 0, 0, 0);
    jgraphics_stroke(g);
}

// Draws from 45 to 180 degrees. The plain arc sweeps 135 degrees, and the negative one joins the
// same two points the other way round, over 225 degrees.
void arc_common(t_jgraphics *g, double w, double h, bool negative) {
    unit(g, w, h);
    const double xc = 0.5, yc = 0.5, radius = 0.4, a1 = kPi / 4, a2 = kPi;
    if (negative)
        jgraphics_arc_negative(g, xc, yc, radius, a1, a2);
    else
        jgraphics_arc(g, xc, yc, radius, a1, a2);
    jgraphics_stroke(g);
    jgraphics_set_source_rgba(g, 1, 0.2, 0.2, 0.6);
    jgraphics_arc(g, xc, yc, 0.05, 0, 2 * kPi);
    jgraphics_fill(g);
    jgraphics_set_line_width(g, 0.03);
    // An arc from an angle to itself has no length and only supplies its point on the circle:
    // (0.783, 0.783) for a1 and (0.1, 0.5) for a2. The lines to the centre then mark the two end
    // angles.
    jgraphics_arc(g, xc, yc, radius, a1, a1);
    jgraphics_line_to(g, xc, yc);
    jgraphics_arc(g, xc, yc, radius, a2, a2);
    jgraphics_line_to(g, xc, yc);
    jgraphics_stroke(g);
}

void snippet_arc(t_jgraphics *g, double w, double h) { arc_common(g, w, h, false); }
void snippet_arc_negative(t_jgraphics *g, double w, double h) { arc_common(g, w, h, true); }

void snippet_curve_rectangle(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    // The radius is half the side, so the straight parts shrink to nothing: x0 + radius and x1 -
    // radius are both 0.5. The outline is then four curves, each with both control points on its
    // corner. A smaller radius would bring the straight edges back.
    const double x0 = 0.1, y0 = 0.1, rw = 0.8, rh = 0.8, radius = 0.4;
    const double x1 = x0 + rw, y1 = y0 + rh;
    jgraphics_move_to(g, x0, y0 + radius);
    jgraphics_curve_to(g, x0, y0, x0, y0, x0 + radius, y0);
    jgraphics_line_to(g, x1 - radius, y0);
    jgraphics_curve_to(g, x1, y0, x1, y0, x1, y0 + radius);
    jgraphics_line_to(g, x1, y1 - radius);
    jgraphics_curve_to(g, x1, y1, x1, y1, x1 - radius, y1);
    jgraphics_line_to(g, x0 + radius, y1);
    jgraphics_curve_to(g, x0, y1, x0, y1, x0, y1 - radius);
    jgraphics_close_path(g);
    jgraphics_set_source_rgb(g, 0.5, 0.5, 1);
    // The preserving fill keeps the path for the stroke; a plain fill would clear it and leave no
    // outline.
    jgraphics_fill_preserve(g);
    jgraphics_set_source_rgba(g, 0.5, 0, 0, 0.5);
    jgraphics_stroke(g);
}

void snippet_curve_to(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    jgraphics_move_to(g, 0.1, 0.5);
    jgraphics_curve_to(g, 0.4, 0.9, 0.6, 0.1, 0.9, 0.5);
    jgraphics_stroke(g);
    // Draws the handles of the curve: a line from each end point to the control point that belongs
    // to it.
    jgraphics_set_source_rgba(g, 1, 0.2, 0.2, 0.6);
    jgraphics_set_line_width(g, 0.03);
    jgraphics_move_to(g, 0.1, 0.5);
    jgraphics_line_to(g, 0.4, 0.9);
    jgraphics_move_to(g, 0.6, 0.1);
    jgraphics_line_to(g, 0.9, 0.5);
    jgraphics_stroke(g);
}

// Adds an open path and draws nothing, so callers choose what to do with it: the fill snippets
// close it, while snippet_path and snippet_dash stroke it open. It runs from (0.5, 0.1) to (0.9,
// 0.9), then (0.5, 0.9), and curves up to (0.5, 0.5).
void curved_triangle(t_jgraphics *g) {
    jgraphics_move_to(g, 0.5, 0.1);
    jgraphics_line_to(g, 0.9, 0.9);
    jgraphics_rel_line_to(g, -0.4, 0);
    jgraphics_curve_to(g, 0.2, 0.9, 0.2, 0.5, 0.5, 0.5);
}

// Uses up the current path. The fill comes first, so the inner half of the outline lies on top of
// it.
void fill_blue_stroke_black(t_jgraphics *g) {
    jgraphics_set_source_rgb(g, 0, 0, 1);
    jgraphics_fill_preserve(g);
    jgraphics_set_source_rgb(g, 0, 0, 0);
    jgraphics_stroke(g);
}

void snippet_fill_and_stroke2(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    curved_triangle(g);
    jgraphics_close_path(g);
    // Adds a diamond with corners (0.25, 0.1), (0.45, 0.3), (0.25, 0.5) and (0.05, 0.3) as a
    // second subpath, so that one fill and one stroke handle both shapes.
    jgraphics_move_to(g, 0.25, 0.1);
    jgraphics_rel_line_to(g, 0.2, 0.2);
    jgraphics_rel_line_to(g, -0.2, 0.2);
    jgraphics_rel_line_to(g, -0.2, -0.2);
    jgraphics_close_path(g);
    fill_blue_stroke_black(g);
}

void snippet_fill_and_stroke(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    curved_triangle(g);
    jgraphics_close_path(g);
    fill_blue_stroke_black(g);
}

void snippet_gradient(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    t_jpattern *linear = jgraphics_pattern_create_linear(0, 0, 0, 1);
    // The offset places a stop, not the order of the calls: white is at 0, the top, and black at
    // 1, the bottom.
    jgraphics_pattern_add_color_stop_rgba(linear, 1, 0, 0, 0, 1);
    jgraphics_pattern_add_color_stop_rgba(linear, 0, 1, 1, 1, 1);
    jgraphics_rectangle(g, 0, 0, 1, 1);
    jgraphics_set_source(g, linear);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(linear);
    // The disc below stays inside the outer circle: its farthest point from (0.4, 0.4) is about
    // 0.44 away, less than the radius of 0.5.
    t_jpattern *radial = jgraphics_pattern_create_radial(0.45, 0.4, 0.1, 0.4, 0.4, 0.5);
    jgraphics_pattern_add_color_stop_rgba(radial, 0, 1, 1, 1, 1);
    jgraphics_pattern_add_color_stop_rgba(radial, 1, 0, 0, 0, 1);
    jgraphics_set_source(g, radial);
    jgraphics_arc(g, 0.5, 0.5, 0.3, 0, 2 * kPi);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(radial);
}

// The sample image, found along the search path; null (posted) when missing.
t_jsurface *sample_image() {
    char name[QOR_PATH_CHARS] = "prototypes1.png";
    t_path path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0) {
        error("can't find prototypes1.png");
        return nullptr;
    }
    return jgraphics_image_surface_create_from_file(name, path);
}

void snippet_image(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    t_jsurface *image = sample_image();
    if (!image) return;
    const double iw = jgraphics_image_surface_get_width(image), ih = jgraphics_image_surface_get_height(image);
    // The transforms reach the image in reverse order: centre it on the origin, shrink it to one
    // unit, turn it 45 degrees, move it to the middle. The corner (0, 0) thus goes to (-0.5,
    // -0.5), then (0, -0.707), and ends at (0.5, -0.207), above the square.
    jgraphics_translate(g, 0.5, 0.5);
    jgraphics_rotate(g, kPi / 4);
    jgraphics_scale(g, 1 / iw, 1 / ih);
    jgraphics_translate(g, -0.5 * iw, -0.5 * ih);
    jgraphics_set_source_surface(g, image, 0, 0);
    jgraphics_paint(g);
    jgraphics_surface_destroy(image);
}

void snippet_imagepattern(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    t_jsurface *image = sample_image();
    if (!image) return;
    const double iw = jgraphics_image_surface_get_width(image), ih = jgraphics_image_surface_get_height(image);
    t_jpattern *pattern = jgraphics_pattern_create_for_surface(image);
    jgraphics_pattern_set_extend(pattern, JGRAPHICS_EXTEND_REPEAT);
    jgraphics_translate(g, 0.5, 0.5);
    jgraphics_rotate(g, kPi / 4);
    // A unit square turned by 45 degrees is sqrt(2) wide, so this factor makes it fit the unit
    // square again.
    jgraphics_scale(g, 1 / std::sqrt(2.0), 1 / std::sqrt(2.0));
    jgraphics_translate(g, -0.5, -0.5);
    t_jmatrix m;
    // The pattern matrix leads from drawing units to image pixels. One unit becomes five image
    // widths, so with the repeat mode the image shows five times along each axis.
    jgraphics_matrix_init_scale(&m, iw * 5, ih * 5);
    jgraphics_pattern_set_matrix(pattern, &m);
    jgraphics_set_source(g, pattern);
    jgraphics_rectangle(g, 0, 0, 1, 1);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(pattern);
    jgraphics_surface_destroy(image);
}

void snippet_path(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    curved_triangle(g);
    jgraphics_stroke(g);
}

// Called after the thick strokes, since it changes colour and width and its thin lines have to lie
// on top.
void guides(t_jgraphics *g, std::initializer_list<double> xs, double y0, double y1) {
    jgraphics_set_source_rgb(g, 1, 0.2, 0.2);
    jgraphics_set_line_width(g, 0.01);
    for (double x : xs) {
        jgraphics_move_to(g, x, y0);
        jgraphics_line_to(g, x, y1);
    }
    jgraphics_stroke(g);
}

void snippet_set_line_cap(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    jgraphics_set_line_width(g, 0.12);
    const long caps[3] = {JGRAPHICS_LINE_CAP_BUTT, JGRAPHICS_LINE_CAP_ROUND, JGRAPHICS_LINE_CAP_SQUARE};
    // Cap styles differ at the ends only: round and square reach half the width, 0.06, past the
    // end points, to 0.14 and 0.86, while butt stops at 0.2 and 0.8.
    for (int i = 0; i < 3; ++i) {
        jgraphics_set_line_cap(g, caps[i]);
        jgraphics_move_to(g, 0.25 * (i + 1), 0.2);
        jgraphics_line_to(g, 0.25 * (i + 1), 0.8);
        jgraphics_stroke(g);
    }
    // Puts the butt cap back, so the guides end exactly at the true end points and the overhang
    // can be seen.
    jgraphics_set_line_cap(g, JGRAPHICS_LINE_CAP_BUTT);
    guides(g, {0.25, 0.5, 0.75}, 0.2, 0.8);
}

void snippet_set_line_join(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    jgraphics_set_line_width(g, 0.16);
    const long joins[3] = {JGRAPHICS_LINE_JOIN_MITER, JGRAPHICS_LINE_JOIN_BEVEL, JGRAPHICS_LINE_JOIN_ROUND};
    for (int i = 0; i < 3; ++i) {
        // Moves each corner down by 0.3, which puts the tips at 0.13, 0.43 and 0.73.
        const double y = 0.3 * i;
        jgraphics_move_to(g, 0.3, 0.33 + y);
        jgraphics_rel_line_to(g, 0.2, -0.2);
        jgraphics_rel_line_to(g, 0.2, 0.2);
        // The join may be set after the path is built, because it takes effect when the path is
        // stroked.
        jgraphics_set_line_join(g, joins[i]);
        jgraphics_stroke(g);
    }
}

void snippet_dash(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    // Lengths alternate between drawn and skipped: 0.2 on, 0.05 off, 0.05 on, 0.05 off, repeating
    // every 0.35 units.
    const double dashes[4] = {0.2, 0.05, 0.05, 0.05};
    jgraphics_set_dash(g, dashes, 4, 0);
    curved_triangle(g);
    jgraphics_stroke(g);
}

void snippet_long_lines(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    const double colours[4][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
    // Each row is x, start y and end y. The ends lie dozens of box heights outside the visible 0
    // to 1, so the renderer has to clip them.
    const double lines[4][3] = {{0.1, -50, 50}, {0.3, -60, 60}, {0.6, -70, 70}, {0.9, -80, 80}};
    for (int i = 0; i < 4; ++i) {
        jgraphics_set_source_rgb(g, colours[i][0], colours[i][1], colours[i][2]);
        jgraphics_move_to(g, lines[i][0], lines[i][1]);
        jgraphics_line_to(g, lines[i][0], lines[i][2]);
        jgraphics_stroke(g);
    }
}

void snippet_multi_segment_caps(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    // Each move_to starts a new subpath, so the single stroke must put round caps on all six ends.
    for (double y : {0.25, 0.5, 0.75}) {
        jgraphics_move_to(g, 0.2, y);
        jgraphics_line_to(g, 0.8, y);
    }
    jgraphics_set_line_width(g, 0.12);
    jgraphics_set_line_cap(g, JGRAPHICS_LINE_CAP_ROUND);
    jgraphics_stroke(g);
}

void snippet_self_intersect(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    jgraphics_move_to(g, 0.3, 0.3);
    jgraphics_line_to(g, 0.7, 0.3);
    // Runs back over half of the first line before turning down, so one stroke overlaps itself
    // along a T shape.
    jgraphics_line_to(g, 0.5, 0.3);
    jgraphics_line_to(g, 0.5, 0.7);
    jgraphics_set_line_width(g, 0.22);
    jgraphics_set_line_cap(g, JGRAPHICS_LINE_CAP_ROUND);
    jgraphics_set_line_join(g, JGRAPHICS_LINE_JOIN_ROUND);
    jgraphics_stroke(g);
}

void snippet_clock(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    jgraphics_set_source_rgb(g, 1, 1, 1);
    // Paint fills the whole clip region with white, not just the unit square, and so covers any
    // pattern beneath.
    jgraphics_paint(g);
    jgraphics_set_line_width(g, 0.1);
    jgraphics_set_line_cap(g, JGRAPHICS_LINE_CAP_ROUND);
    jgraphics_set_source_rgb(g, 0, 0, 0);
    jgraphics_arc(g, 0.5, 0.5, 0.4, 0, 2 * kPi);
    jgraphics_stroke(g);
    jgraphics_set_source_rgba(g, 1, 1, 1, 0.6);
    // y grows downwards, so pi / 3 lands at the lower right, near (0.7, 0.85). The hands use -pi /
    // 3, pointing to the upper right at (0.65, 0.24), and pi, pointing left to (0.3, 0.5).
    jgraphics_arc(g, 0.5 + 0.4 * std::cos(kPi / 3), 0.5 + 0.4 * std::sin(kPi / 3), 0.05, 0, 2 * kPi);
    jgraphics_fill(g);
    jgraphics_set_source_rgba(g, 0.2, 0.2, 1, 0.6);
    jgraphics_move_to(g, 0.5, 0.5);
    jgraphics_line_to(g, 0.5 + 0.3 * std::cos(-kPi / 3), 0.5 + 0.3 * std::sin(-kPi / 3));
    jgraphics_move_to(g, 0.5, 0.5);
    jgraphics_line_to(g, 0.5 + 0.2 * std::cos(kPi), 0.5 + 0.2 * std::sin(kPi));
    jgraphics_stroke(g);
}

void green_square(t_jgraphics *g) {
    jgraphics_rectangle(g, 0.2, 0.2, 0.6, 0.6);
    jgraphics_set_source_rgb(g, 0, 1, 0);
    jgraphics_fill_preserve(g);
    jgraphics_set_source_rgb(g, 0, 0, 1);
    jgraphics_stroke(g);
}

void snippet_group(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    jgraphics_set_source_rgb(g, 1, 0, 0);
    jgraphics_paint(g);
    // Drawing goes to a temporary group until the pop, so the square with its outline is blended
    // at half strength as one picture. Blending fill and stroke one by one would let the fill show
    // through the outline.
    jgraphics_push_group(g);
    green_square(g);
    jgraphics_pop_group_to_source(g);
    jgraphics_paint_with_alpha(g, 0.5);
}

void snippet_offscreen(t_jgraphics *g, double w, double h) {
    // The surface is sized in whole pixels, so a width of 127.6 gives 128. The unit scale goes on
    // the offscreen context and g stays unscaled, or the finished picture would be scaled a second
    // time.
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, std::lround(w), std::lround(h));
    if (!s) return;
    t_jgraphics *off = jgraphics_create(s);
    unit(off, w, h);
    green_square(off);
    jgraphics_destroy(off);
    t_jpattern *p = jgraphics_pattern_create_for_surface(s);
    jgraphics_set_source(g, p);
    jgraphics_paint_with_alpha(g, 0.5);
    jgraphics_pattern_destroy(p);
    jgraphics_surface_destroy(s);
}

void snippet_doughnut(t_jgraphics *g, double w, double h) {
    // Even-odd leaves out areas covered twice. In a box of 128 by 128 the second square starts at
    // 28, so the overlap from 28 to 100 becomes the hole. From 200 upwards in either direction the
    // squares no longer overlap.
    jgraphics_set_fill_rule(g, JGRAPHICS_FILL_RULE_EVEN_ODD);
    jgraphics_rectangle(g, 0, 0, 100, 100);
    jgraphics_rectangle(g, w - 100, h - 100, 100, 100);
    jgraphics_set_source_rgb(g, 0.2, 0.8, 0);
    jgraphics_fill(g);
}

void fill_path_with_surface(t_jgraphics *g, double w, double h) {
    unit(g, w, h);
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, std::lround(w), std::lround(h));
    if (!s) return;
    t_jgraphics *off = jgraphics_create(s);
    jgraphics_set_source_rgb(off, 0.2, 0.4, 0.9);
    jgraphics_set_line_width(off, 4);
    // Lines climb to the right by h, so starting at -h covers the upper left corner as well;
    // starting at 0 would leave a bare triangle there.
    for (double d = -h; d < w; d += 12) {
        jgraphics_move_to(off, d, h);
        jgraphics_line_to(off, d + h, 0);
    }
    jgraphics_stroke(off);
    jgraphics_destroy(off);
    // Takes back the scale set by unit, so one surface pixel matches one unit of w and h again.
    jgraphics_scale(g, 1 / w, 1 / h);
    jgraphics_set_source_surface(g, s, 0, 0);
    jgraphics_rectangle_rounded(g, 0, 0, w, h, w, h);
    jgraphics_fill_preserve(g);
    jgraphics_set_source_rgb(g, 0, 0, 0);
    jgraphics_set_line_width(g, 2);
    jgraphics_stroke(g);
    jgraphics_surface_destroy(s);
}

void antialiased_lines(t_jgraphics *g, double w, double h) {
    jgraphics_set_line_width(g, 1);
    // Starting at 10.5 centres a line of width 1 on a pixel row, covering 10 to 11. At 10 it would
    // straddle two rows and come out blurred when drawn unscaled.
    for (double y = 10.5; y < h; y += 10) {
        jgraphics_move_to(g, 0, y);
        jgraphics_line_to(g, w, y);
    }
    for (double x = 10.5; x < w; x += 10) {
        jgraphics_move_to(g, x, 0);
        jgraphics_line_to(g, x, h);
    }
    jgraphics_stroke(g);
}

void image_surface_draw(t_jgraphics *g, double w, double h) {
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 256, 256);
    if (!s) return;
    for (long y = 0; y < 256; ++y)
        for (long x = 0; x < 256; ++x) jgraphics_image_surface_set_pixel(s, x, y, t_jrgba{0.1, 0.1, 1, 1});
    // Stretches the square surface over the whole box, whatever its proportions.
    jgraphics_image_surface_draw(g, s, t_rect{0, 0, 256, 256}, t_rect{0, 0, w, h});
    jgraphics_surface_destroy(s);
}

void textlayout(t_jgraphics *g, double w, double h) {
    const char *text = g_current && g_current->text ? g_current->text->name : "";
    // Each entry is the sum of a column part (1, 4, 2) and a row part (8, 32, 16), as in 36 = 4 +
    // 32 for the middle cell.
    const long justification[3][3] = {{9, 33, 17}, {12, 36, 20}, {10, 34, 18}};  // by column, then row
    t_jfont *font = jfont_create("Arial", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 16);
    t_jtextlayout *layout = jtextlayout_create();
    const t_jrgba black{0, 0, 0, 1};
    jgraphics_set_line_width(g, 1);
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) {
            const double x = col * w / 3, y = row * h / 3;
            jgraphics_set_source_rgb(g, 0, 0, 0);
            jgraphics_rectangle(g, x, y, w / 3, h / 3);
            jgraphics_stroke(g);
            jtextlayout_set(layout, text, font, x, y, w / 3, h / 3, justification[col][row], 0);
            jtextlayout_settextcolor(layout, &black);
            jtextlayout_draw(layout, g);
        }
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

// Moves a strip chart on by one column per paint. The surface lives in the state between paints
// and keeps the size of the first one, even when the box is resized later.
void scroll(t_jgraphics *g, double w, double h) {
    if (!g_current) return;
    // At least one pixel each way, so the surface is never empty and the modulo by its height
    // below has a divisor.
    const long iw = std::max(1L, std::lround(w)), ih = std::max(1L, std::lround(h));
    if (!g_current->scroll) {
        g_current->scroll = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, iw, ih);
        if (!g_current->scroll) return;
        t_jgraphics *s = jgraphics_create(g_current->scroll);
        jgraphics_set_source_rgb(s, 0.7, 0.7, 0.7);
        jgraphics_paint(s);
        jgraphics_destroy(s);
    }
    t_jsurface *surface = g_current->scroll;
    const long sw = jgraphics_image_surface_get_width(surface), sh = jgraphics_image_surface_get_height(surface);
    // Shifts the contents one pixel left. The column uncovered at the right is then overwritten in
    // light grey before its black dot is set.
    jgraphics_image_surface_scroll(surface, 0, 0, sw, sh, -1, 0, nullptr);
    const long count = ++g_current->scroll_count;
    for (long y = 0; y < sh; ++y) jgraphics_image_surface_set_pixel(surface, sw - 1, y, t_jrgba{0.9, 0.9, 0.9, 1});
    // The dot climbs one row per paint and wraps: with a height of 128, count 1 gives row 126, 127
    // gives row 0 and 128 gives row 127.
    jgraphics_image_surface_set_pixel(surface, sw - 1, sh - 1 - (count % sh), t_jrgba{0, 0, 0, 1});
    jgraphics_image_surface_draw_fast(g, surface);
}

// Ignores the box size: position and font size are fixed numbers in the units of the current
// matrix.
void showtext(t_jgraphics *g, double, double) {
    jgraphics_select_font_face(g, "Arial", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_BOLD);
    jgraphics_set_font_size(g, 8);
    jgraphics_set_source_rgb(g, 0.7, 0.7, 0.7);
    jgraphics_move_to(g, 5, 13);
    jgraphics_show_text(g, "f");
}

void strokeroundedrect(t_jgraphics *g, double w, double h) {
    jgraphics_rectangle_rounded(g, 50, 50, w - 100, h - 100, 10, 10);
    // The stroke reaches 25 to each side of the path, so its outer edge lies 25 from the border.
    // In a box of 128 the rectangle is only 28 wide and the stroke covers its middle too.
    jgraphics_set_line_width(g, 50);
    jgraphics_set_source_rgb(g, 0, 0, 0);
    jgraphics_stroke(g);
}

void textlayouttransformed(t_jgraphics *g, double w, double h) {
    t_jfont *font = jfont_create("Arial", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 16);
    t_jtextlayout *layout = jtextlayout_create();
    const t_jrgba black{0, 0, 0, 1};
    jtextlayout_set(layout, "herding cats", font, 0, 0, w, h / 2, JGRAPHICS_TEXT_JUSTIFICATION_CENTERED, 0);
    jtextlayout_settextcolor(layout, &black);
    jtextlayout_draw(layout, g);
    // Draws the same layout again, moved only by the context's transform and not by new bounds, so
    // the two halves can be compared.
    jgraphics_translate(g, 0, h / 2);
    jtextlayout_draw(layout, g);
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

void ellipsevsoval(t_jgraphics *g, double w, double h) {
    jgraphics_scale(g, 0.5, 0.5);
    jgraphics_oval(g, 0, 0, w, h);
    jgraphics_set_source_rgb(g, 1, 0, 0);
    jgraphics_stroke(g);
    // Same bounds as the oval, drawn second: where the shapes agree green covers red, and red left
    // showing marks a difference.
    jgraphics_ellipse(g, 0, 0, w, h);
    jgraphics_set_source_rgb(g, 0, 1, 0);
    jgraphics_stroke(g);
}

void gradientmath(t_jgraphics *g, double w, double h) {
    // Uses the box height itself as the gradient's end, where snippet_gradient runs from 0 to 1
    // under a scale.
    t_jpattern *p = jgraphics_pattern_create_linear(0, 0, 0, h);
    jgraphics_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
    jgraphics_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 1);
    jgraphics_set_source(g, p);
    jgraphics_rectangle(g, 0, 0, w, h);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(p);
}

void edges(t_jgraphics *g, double w, double h) {
    jgraphics_set_source_rgb(g, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        // i % 2 picks the column and i / 2, an integer division, the row. The quarters share
        // edges, so a width of 129 puts a seam at 64.5, inside a pixel, where antialiasing may
        // show it.
        jgraphics_rectangle(g, (i % 2) * w / 2, (i / 2) * h / 2, w / 2, h / 2);
        jgraphics_fill(g);
    }
}

// The position is the number that the box's int message selects. Entry 0 has to stay rectangle,
// since paintmeth asks for it by index, and kSnippetCount must change along with the list.
const tester_snippet kSnippets[kSnippetCount] = {
    rectangle,
    snippet_arc,
    snippet_arc_negative,
    snippet_curve_rectangle,
    snippet_curve_to,
    snippet_fill_and_stroke2,
    snippet_fill_and_stroke,
    snippet_gradient,
    snippet_image,
    snippet_imagepattern,
    snippet_path,
    snippet_set_line_cap,
    snippet_set_line_join,
    snippet_dash,
    snippet_long_lines,
    snippet_multi_segment_caps,
    snippet_self_intersect,
    snippet_clock,
    snippet_group,
    snippet_offscreen,
    snippet_doughnut,
    fill_path_with_surface,
    antialiased_lines,
    image_surface_draw,
    textlayout,
    scroll,
    showtext,
    strokeroundedrect,
    textlayouttransformed,
    ellipsevsoval,
    gradientmath,
    edges,
};

}  // namespace

tester_snippet tester_snippet_at(long n) { return n >= 0 && n < kSnippetCount ? kSnippets[n] : nullptr; }

// Stretches the image to fill the box without keeping its proportions: 256 pixels in a box 128
// wide are scaled by 0.5. Draws nothing until an image has been read.
void tester_image_snippet(t_jgraphics *g, double w, double h) {
    if (!g_current || !g_current->image) return;
    t_jsurface *image = g_current->image;
    jgraphics_scale(g, w, h);
    jgraphics_scale(g, 1.0 / jgraphics_image_surface_get_width(image), 1.0 / jgraphics_image_surface_get_height(image));
    jgraphics_set_source_surface(g, image, 0, 0);
    jgraphics_paint(g);
}

void tester_svg_snippet(t_jgraphics *g, double w, double h) {
    if (!g_current || !g_current->svg) return;
    double sw = 0, sh = 0;
    jsvg_get_size(g_current->svg, &sw, &sh);
    // Guards the divisions by the drawing's size and the count below against zero.
    if (sw <= 0 || sh <= 0 || h <= 0) return;
    // Each copy fills a square of side h, whatever the drawing's own proportions.
    jgraphics_scale(g, h, h);
    jgraphics_scale(g, 1 / sw, 1 / sh);
    // The cast drops the fraction: with w 300 and h 50, 300 / 55 + 1 is 6.45, so 6 copies. The
    // loop stops at 1000 for very wide, flat boxes.
    const long copies = static_cast<long>(w / (h + 5) + 1);
    for (long i = 0; i < copies && i < 1000; ++i) {
        jsvg_render(g_current->svg, g);
        // Comes after the scaling, so the step and its gap of 5 are in the drawing's own units.
        jgraphics_translate(g, sw + 5, 0);
    }
}

// Puts the previous state back afterwards, so a run started inside another one does not disturb
// the outer snippet. The snippet must not be null; paint tests it before calling.
void tester_run_snippet(tester_state *state, tester_snippet snippet, t_jgraphics *g, double w, double h) {
    tester_state *previous = g_current;
    g_current = state;
    snippet(g, w, h);
    g_current = previous;
}

}  // namespace qor::graphics
