// Fill specifications painted: a spec becomes a context's colour or a linear
// gradient source, or a toolkit fill; fill attributes painted directly or
// with their colours transformed first.
#include <algorithm>
#include <cmath>

#include "graphics/jgraphics_internal.h"
#include "qor/qor.h"
#include "qor/qor_jdrawing.h"

namespace {

constexpr double pi = 3.14159265358979323846;

bool read_colour(t_dictionary *d, const char *key, t_jrgba *c) {
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, gensym(key), &ac, &av) != 0 || ac < 3) return false;
    *c = t_jrgba{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), ac > 3 ? atom_getfloat(av + 3) : 1.0};
    return true;
}

bool read_float(t_dictionary *d, const char *key, double *v) {
    if (!dictionary_hasentry(d, gensym(key))) return false;
    return dictionary_getfloat(d, gensym(key), v) == 0;
}

// Applies the dictionary's colour transforms, in their fixed order, to c.
void transform_colour(t_dictionary *d, t_jrgba *c) {
    double amount = 0;
    t_jrgba other{};
    if (read_float(d, "darker", &amount)) jgraphics_jrgba_darker(c, c, amount);
    if (read_float(d, "brighter", &amount)) jgraphics_jrgba_brighter(c, c, amount);
    if (read_float(d, "contrasting", &amount)) jgraphics_jrgba_contrasting(c, c, amount);
    if (read_colour(d, "contrastwith", &other)) jgraphics_jrgba_contrastwith(c, c, &other);
    if (read_colour(d, "interpolated", &other)) {
        double proportion = 0.5;
        read_float(d, "proportion", &proportion);
        jgraphics_jrgba_interpolate(c, c, &other, proportion);
    }
    if (read_colour(d, "overlay", &other)) jgraphics_jrgba_overlay(c, c, &other);
    if (read_float(d, "withalpha", &amount)) c->alpha = amount;
}

}  // namespace

void jgraphics_gradient_with_points(void *, const t_jrgba *c1, const t_jrgba *c2, t_rect r, t_jpattern **pattern,
                                    double x1, double y1, double x2, double y2, double proportion) {
    if (!pattern) return;
    *pattern = nullptr;
    if (!c1 || !c2) return;
    t_jpattern *p = jgraphics_pattern_create_linear(x1 * r.width, y1 * r.height, x2 * r.width, y2 * r.height);
    if (!p) return;
    jgraphics_pattern_set_extend(p, JGRAPHICS_EXTEND_PAD);
    const t_jrgba a = jrgba_from_juce_color(juce_color_from_jrgba(c1));
    const t_jrgba b = jrgba_from_juce_color(juce_color_from_jrgba(c2));
    jgraphics_pattern_add_color_stop_rgba(p, 0, a.red, a.green, a.blue, a.alpha);
    jgraphics_pattern_add_color_stop_rgba(p, 1, b.red, b.green, b.blue, b.alpha);
    if (proportion != 0.5) jgraphics_pattern_add_color_for_proportion(p, std::clamp(proportion, 0.0, 1.0));
    *pattern = p;
}

t_jpattern *jgraphics_setfill_fromfillspec(t_jgraphics *g, t_fillspec *spec, t_rect r) {
    if (!spec) return nullptr;
    if (!spec->gradient) {
        if (g) jgraphics_set_source_rgba(g, spec->color.red, spec->color.green, spec->color.blue, spec->color.alpha);
        return nullptr;
    }
    if (!g) return nullptr;
    t_jrgba second = spec->color2;
    if (spec->autogradient != 0) {
        const double f = spec->autogradient;
        second = t_jrgba{spec->color1.red * f, spec->color1.green * f, spec->color1.blue * f, spec->color1.alpha};
    }
    t_jpattern *p = nullptr;
    if (spec->haspoints) {
        jgraphics_gradient_with_points(nullptr, &spec->color1, &second, r, &p, spec->pt1x, spec->pt1y, spec->pt2x,
                                       spec->pt2y, spec->proportion);
    } else {
        const double theta = -std::fmod(spec->angle, 360.0) / 360.0 * 2 * pi;
        jgraphics_gradient_with_points(nullptr, &spec->color1, &second, r, &p, 0.5 + 0.5 * std::cos(theta - pi),
                                       0.5 + 0.5 * std::sin(theta - pi), 0.5 + 0.5 * std::cos(theta),
                                       0.5 + 0.5 * std::sin(theta), spec->proportion);
    }
    if (p) jgraphics_set_source(g, p);
    return p;
}

t_jpattern *jgraphics_attr_setfill(object *x, t_jgraphics *g, symbol *attrname, t_rect r) {
    t_fillspec spec{};
    if (object_attr_getfillspec(x, attrname, &spec) != 0) return nullptr;
    return jgraphics_setfill_fromfillspec(g, &spec, r);
}

void jgraphics_attr_fillrect(object *x, t_jgraphics *g, symbol *attrname, t_rect r) {
    if (!g) return;
    t_fillspec spec{};
    if (object_attr_getfillspec(x, attrname, &spec) != 0) return;
    jgraphics_translate(g, r.x, r.y);
    const t_rect local{0, 0, r.width, r.height};
    if (t_jpattern *p = jgraphics_setfill_fromfillspec(g, &spec, local)) {
        jgraphics_rectangle(g, 0, 0, r.width, r.height);
        jgraphics_fill(g);
        jgraphics_pattern_destroy(p);
    } else {
        jgraphics_rectangle_fill_fast(g, 0, 0, r.width, r.height);
    }
    jgraphics_translate(g, -r.x, -r.y);
}

t_jpattern *jgraphics_attr_setfill_transformed(object *x, t_jgraphics *g, symbol *attrname, t_rect r,
                                               t_dictionary *transforms) {
    t_fillspec spec{};
    if (object_attr_getfillspec(x, attrname, &spec) != 0) return nullptr;
    if (transforms) {
        if (spec.gradient) {
            transform_colour(transforms, &spec.color1);
            transform_colour(transforms, &spec.color2);
        } else {
            transform_colour(transforms, &spec.color);
        }
    }
    return jgraphics_setfill_fromfillspec(g, &spec, r);
}

namespace qor::graphics {

bool filltype_from_fillspec(const t_fillspec *spec, double x, double y, double w, double h, juce::FillType *out) {
    if (!spec || !out) return false;
    if (!spec->gradient) {
        *out = juce::FillType(juce_color_from_jrgba(&spec->color));
        return true;
    }
    juce::ColourGradient gradient(juce_color_from_jrgba(&spec->color1), static_cast<float>(spec->pt1x * w + x),
                                  static_cast<float>(spec->pt1y * h + y), juce_color_from_jrgba(&spec->color2),
                                  static_cast<float>(spec->pt2x * w + x), static_cast<float>(spec->pt2y * h + y),
                                  false);
    if (spec->proportion != 0.5) gradient.addColour(spec->proportion, gradient.getColourAtPosition(0.5));
    *out = juce::FillType(gradient);
    return true;
}

bool filltype_from_dictionary(t_dictionary *d, double x, double y, double w, double h, juce::FillType *out) {
    if (!d) return false;
    t_fillspec spec{};
    fillspec_fromdictionary(d, &spec);
    double v = 0;
    if (read_float(d, "width", &v)) w = v;
    if (read_float(d, "height", &v)) h = v;
    return filltype_from_fillspec(&spec, x, y, w, h, out);
}

}  // namespace qor::graphics
