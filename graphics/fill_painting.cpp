// Fill records painted: a fill becomes a context's colour or a linear
// gradient source, or a toolkit fill; fill attributes painted directly or
// with their colours transformed first.
#include <algorithm>
#include <cmath>

#include "graphics/jgraphics_internal.h"
#include "qor/qor.h"
#include "qor/qor_jdrawing.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// Needs at least three numbers; a missing fourth makes the colour opaque, so 0.2 0.4 0.6 reads as
// alpha 1. On false, c is left as it was.
bool read_colour(t_dictionary *d, const char *key, t_jrgba *c) {
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, gensym(key), &ac, &av) != 0 || ac < 3) return false;
    *c = t_jrgba{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), ac > 3 ? atom_getfloat(av + 3) : 1.0};
    return true;
}

// Checks for the entry first, so an absent key leaves v alone and callers can preload a default,
// as the 0.5 for "proportion" below.
bool read_float(t_dictionary *d, const char *key, double *v) {
    if (!dictionary_hasentry(d, gensym(key))) return false;
    return dictionary_getfloat(d, gensym(key), v) == 0;
}

// Applies the dictionary's colour transforms, in their fixed order, to c.
void transform_colour(t_dictionary *d, t_jrgba *c) {
    // Each step works in place on the result of the one before, so swapping two steps changes the
    // final colour. amount and other are shared scratch values, used only after a read that
    // succeeded.
    double amount = 0;
    t_jrgba other{};
    if (read_float(d, "darker", &amount)) jgraphics_jrgba_darker(c, c, amount);
    if (read_float(d, "brighter", &amount)) jgraphics_jrgba_brighter(c, c, amount);
    if (read_float(d, "contrasting", &amount)) jgraphics_jrgba_contrasting(c, c, amount);
    if (read_colour(d, "contrastwith", &other)) jgraphics_jrgba_contrastwith(c, c, &other);
    if (read_colour(d, "interpolated", &other)) {
        // The result of the read is ignored on purpose: without a "proportion" entry the 0.5
        // stands and the two colours mix evenly.
        double proportion = 0.5;
        read_float(d, "proportion", &proportion);
        jgraphics_jrgba_interpolate(c, c, &other, proportion);
    }
    if (read_colour(d, "overlay", &other)) jgraphics_jrgba_overlay(c, c, &other);
    // Runs last so that it replaces whatever alpha the earlier steps left.
    if (read_float(d, "withalpha", &amount)) c->alpha = amount;
}

}  // namespace

// The points are fractions of r's size, and r.x and r.y are not used: with r 200 by 100, the point
// (1, 0.5) becomes (200, 50). A caller painting elsewhere must translate the context first. The
// caller owns the pattern, which is null after any early return once pattern itself is given.
void jgraphics_gradient_with_points(void *, const t_jrgba *c1, const t_jrgba *c2, t_rect r, t_jpattern **pattern,
                                    double x1, double y1, double x2, double y2, double proportion) {
    if (!pattern) return;
    *pattern = nullptr;
    if (!c1 || !c2) return;
    t_jpattern *p = jgraphics_pattern_create_linear(x1 * r.width, y1 * r.height, x2 * r.width, y2 * r.height);
    if (!p) return;
    // Padding carries the end colours on past the two points, which may lie inside the rectangle.
    jgraphics_pattern_set_extend(p, JGRAPHICS_EXTEND_PAD);
    // A juce::Colour keeps eight bits a channel, so the stops get the same rounded colours that
    // filltype_from_fillspec gives the toolkit.
    const t_jrgba a = jrgba_from_juce_color(juce_color_from_jrgba(c1));
    const t_jrgba b = jrgba_from_juce_color(juce_color_from_jrgba(c2));
    jgraphics_pattern_add_color_stop_rgba(p, 0, a.red, a.green, a.blue, a.alpha);
    jgraphics_pattern_add_color_stop_rgba(p, 1, b.red, b.green, b.blue, b.alpha);
    // At 0.5 the two end stops are enough. Other values are held to 0 to 1 first, so 1.4 is passed
    // as 1.
    if (proportion != 0.5) jgraphics_pattern_add_color_for_proportion(p, std::clamp(proportion, 0.0, 1.0));
    *pattern = p;
}

// A null result does not mean failure: a flat colour is set as the source and also returns null. A
// pattern that is returned belongs to the caller, who destroys it after painting.
t_jpattern *jgraphics_setfill_fromfillspec(t_jgraphics *g, t_fillspec *fill, t_rect r) {
    if (!fill) return nullptr;
    if (!fill->gradient) {
        if (g) jgraphics_set_source_rgba(g, fill->color.red, fill->color.green, fill->color.blue, fill->color.alpha);
        return nullptr;
    }
    if (!g) return nullptr;
    t_jrgba second = fill->color2;
    // A nonzero autogradient replaces color2 by color1 scaled, with alpha kept: 0.5 turns (0.8,
    // 0.4, 0.2, 1) into (0.4, 0.2, 0.1, 1).
    if (fill->autogradient != 0) {
        const double f = fill->autogradient;
        second = t_jrgba{fill->color1.red * f, fill->color1.green * f, fill->color1.blue * f, fill->color1.alpha};
    }
    t_jpattern *p = nullptr;
    if (fill->haspoints) {
        jgraphics_gradient_with_points(nullptr, &fill->color1, &second, r, &p, fill->pt1x, fill->pt1y, fill->pt2x,
                                       fill->pt2y, fill->proportion);
    } else {
        // The angle is negated because y grows downwards. For 270, theta is -1.5 pi, which puts
        // the first point at (0.5, 0) and the second at (0.5, 1), so color1 is at the top. These
        // points reach a radius of 0.5, unlike the 0.45 of fillspec_pointsfromangle.
        const double theta = -std::fmod(fill->angle, 360.0) / 360.0 * 2 * pi;
        jgraphics_gradient_with_points(nullptr, &fill->color1, &second, r, &p, 0.5 + 0.5 * std::cos(theta - pi),
                                       0.5 + 0.5 * std::sin(theta - pi), 0.5 + 0.5 * std::cos(theta),
                                       0.5 + 0.5 * std::sin(theta), fill->proportion);
    }
    if (p) jgraphics_set_source(g, p);
    return p;
}

t_jpattern *jgraphics_attr_setfill(object *x, t_jgraphics *g, symbol *attrname, t_rect r) {
    t_fillspec fill{};
    if (object_attr_getfillspec(x, attrname, &fill) != 0) return nullptr;
    return jgraphics_setfill_fromfillspec(g, &fill, r);
}

void jgraphics_attr_fillrect(object *x, t_jgraphics *g, symbol *attrname, t_rect r) {
    if (!g) return;
    t_fillspec fill{};
    if (object_attr_getfillspec(x, attrname, &fill) != 0) return;
    // The gradient is built from a size alone, so the origin is moved to the rectangle's corner
    // and everything is drawn at 0, 0. The opposite translation at the end must be reached on both
    // branches.
    jgraphics_translate(g, r.x, r.y);
    const t_rect local{0, 0, r.width, r.height};
    if (t_jpattern *p = jgraphics_setfill_fromfillspec(g, &fill, local)) {
        jgraphics_rectangle(g, 0, 0, r.width, r.height);
        jgraphics_fill(g);
        // Destroyed only after the fill, since the pattern is the context's source until then.
        jgraphics_pattern_destroy(p);
    } else {
        jgraphics_rectangle_fill_fast(g, 0, 0, r.width, r.height);
    }
    jgraphics_translate(g, -r.x, -r.y);
}

t_jpattern *jgraphics_attr_setfill_transformed(object *x, t_jgraphics *g, symbol *attrname, t_rect r,
                                               t_dictionary *transforms) {
    t_fillspec fill{};
    if (object_attr_getfillspec(x, attrname, &fill) != 0) return nullptr;
    // The transforms change the local record only; the object's stored fill keeps its colours.
    // With autogradient, the second colour is later derived from the color1 transformed here.
    if (transforms) {
        if (fill.gradient) {
            transform_colour(transforms, &fill.color1);
            transform_colour(transforms, &fill.color2);
        } else {
            transform_colour(transforms, &fill.color);
        }
    }
    return jgraphics_setfill_fromfillspec(g, &fill, r);
}

namespace qor::graphics {

// Uses pt1 and pt2 whatever haspoints says, so the record must have them filled in, as
// fillspec_fromdictionary does from the angle. The position is added here: pt1x 0.05 with w 200
// and x 10 gives 20.
bool filltype_from_fillspec(const t_fillspec *fill, double x, double y, double w, double h, juce::FillType *out) {
    if (!fill || !out) return false;
    if (!fill->gradient) {
        *out = juce::FillType(juce_color_from_jrgba(&fill->color));
        return true;
    }
    juce::ColourGradient gradient(juce_color_from_jrgba(&fill->color1), static_cast<float>(fill->pt1x * w + x),
                                  static_cast<float>(fill->pt1y * h + y), juce_color_from_jrgba(&fill->color2),
                                  static_cast<float>(fill->pt2x * w + x), static_cast<float>(fill->pt2y * h + y),
                                  false);
    // Moves the halfway colour to the given proportion: at 0.39 the even mix sits 39 percent
    // along. It is sampled before the new stop exists, so the stop cannot affect it.
    if (fill->proportion != 0.5) gradient.addColour(fill->proportion, gradient.getColourAtPosition(0.5));
    *out = juce::FillType(gradient);
    return true;
}

bool filltype_from_dictionary(t_dictionary *d, double x, double y, double w, double h, juce::FillType *out) {
    if (!d) return false;
    t_fillspec fill{};
    fillspec_fromdictionary(d, &fill);
    double v = 0;
    // Sizes in the dictionary overrule the caller's, and the gradient's points then scale with
    // them.
    if (read_float(d, "width", &v)) w = v;
    if (read_float(d, "height", &v)) h = v;
    return filltype_from_fillspec(&fill, x, y, w, h, out);
}

}  // namespace qor::graphics
