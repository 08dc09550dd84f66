// Patterns (solid colours, images, linear and radial gradients) and the
// matrix record. Every matrix passes through the toolkit's single-precision
// transform, so results carry single precision.
#include <cmath>

#include "graphics/jgraphics_internal.h"
#include "qor/qor.h"

namespace qor::graphics {

// The toolkit takes its values row by row, so x becomes xx * x + xy * y + x0 and y becomes yx * x
// + yy * y + y0.
juce::AffineTransform transform_from_matrix(const t_jmatrix &m) {
    return juce::AffineTransform(static_cast<float>(m.xx), static_cast<float>(m.xy), static_cast<float>(m.x0),
                                 static_cast<float>(m.yx), static_cast<float>(m.yy), static_cast<float>(m.y0));
}

t_jmatrix matrix_from_transform(const juce::AffineTransform &t) {
    // The record is filled column by column (xx, yx, xy, yy, x0, y0), unlike the constructor
    // above. Swapping the two middle values would reverse rotations.
    return {t.mat00, t.mat10, t.mat01, t.mat11, t.mat02, t.mat12};
}

}  // namespace qor::graphics

namespace {

using qor::graphics::matrix_from_transform;
using qor::graphics::transform_from_matrix;

// The inverse, or the transform itself when it has none (the toolkit would
// answer the identity).
juce::AffineTransform inverse_of(const juce::AffineTransform &t) {
    return t.isSingularity() ? t : t.inverted();
}

// A single colour, so the transform is ignored. Like the other patterns it rebuilds cached on
// every call, and the reference it returns lasts until the next call or the pattern's end.
struct solid_pattern final : _jpattern {
    double red, green, blue, alpha;
    solid_pattern(double r, double g, double b, double a) : red(r), green(g), blue(b), alpha(a) {}
    int32_t getType() const override { return JGRAPHICS_PATTERN_TYPE_SOLID; }
    const juce::FillType &getFillType(const juce::AffineTransform &, double opacity) override {
        const t_jrgba rgba{red, green, blue, alpha};
        const juce::Colour colour = juce_color_from_jrgba(&rgba);
        cached = std::make_unique<juce::FillType>(colour);
        // setOpacity replaces the alpha of the colour instead of multiplying it, so the colour's
        // own alpha is worked in here: 0.5 at an opacity of 0.5 gives 0.25.
        if (opacity < 1.0) cached->setOpacity(colour.getFloatAlpha() * static_cast<float>(opacity));
        return *cached;
    }
};

// Holds its own reference on the surface for as long as the pattern lives, and gives it back in
// the destructor.
struct image_pattern final : _jpattern {
    t_jsurface *surface;
    juce::Image image;
    double x_offset = 0, y_offset = 0;
    // Reads s->image directly, so s must not be null; jgraphics_pattern_create_for_surface checks
    // that.
    explicit image_pattern(t_jsurface *s) : surface(jgraphics_surface_reference(s)), image(s->image) {}
    ~image_pattern() override { jgraphics_surface_destroy(surface); }
    int32_t getType() const override { return JGRAPHICS_PATTERN_TYPE_SURFACE; }
    const juce::FillType &getFillType(const juce::AffineTransform &transform, double opacity) override {
        // The pattern matrix maps user space to pattern space, so placing the image takes its
        // inverse: a pattern scale of 2 draws the image at half size. The offsets are added last,
        // after the transform, and are not scaled by it.
        const juce::AffineTransform placement =
            inverse_of(matrix).followedBy(transform).translated(static_cast<float>(x_offset),
                                                                static_cast<float>(y_offset));
        cached = std::make_unique<juce::FillType>(image, placement);
        if (opacity < 1.0) cached->setOpacity(static_cast<float>(opacity));
        return *cached;
    }
};

struct gradient_pattern final : _jpattern {
    juce::ColourGradient gradient;
    double radius0 = 0, radius1 = 0;
    gradient_pattern(double x0, double y0, double x1, double y1, bool radial) {
        gradient.point1 = {static_cast<float>(x0), static_cast<float>(y0)};
        gradient.point2 = {static_cast<float>(x1), static_cast<float>(y1)};
        gradient.isRadial = radial;
        extend = JGRAPHICS_EXTEND_PAD;
    }
    int32_t getType() const override {
        return gradient.isRadial ? JGRAPHICS_PATTERN_TYPE_RADIAL : JGRAPHICS_PATTERN_TYPE_LINEAR;
    }
    const juce::FillType &getFillType(const juce::AffineTransform &transform, double opacity) override {
        // The toolkit reads the first and last stops of every gradient it
        // draws: with fewer than two there is nothing or one colour.
        if (gradient.getNumColours() == 0)
            cached = std::make_unique<juce::FillType>(juce::Colours::transparentBlack);
        else if (gradient.getNumColours() == 1)
            cached = std::make_unique<juce::FillType>(gradient.getColour(0));
        else {
            // The fill type takes its own copy of the gradient, so stops added later do not show
            // in it.
            cached = std::make_unique<juce::FillType>(gradient);
            // Same inverse rule as for images: the pattern matrix first, then the caller's
            // transform.
            cached->transform = inverse_of(matrix).followedBy(transform);
        }
        if (opacity < 1.0) cached->setOpacity(static_cast<float>(opacity));
        return *cached;
    }
};

gradient_pattern *as_gradient(t_jpattern *p) {
    // Relies on the linear and radial types having the highest type numbers. A new pattern type
    // numbered above them would be cast to the wrong class here.
    return p && p->getType() >= JGRAPHICS_PATTERN_TYPE_LINEAR ? static_cast<gradient_pattern *>(p) : nullptr;
}

// Accepts a null m, so the init functions need no check of their own. Functions that read *m first
// must still test it.
void set_matrix(t_jmatrix *m, const juce::AffineTransform &t) {
    if (m) *m = matrix_from_transform(t);
}

}  // namespace

extern "C" {

// The caller holds a reference to the new pattern and gives it up with jgraphics_pattern_destroy.
t_jpattern *jgraphics_pattern_create_rgba(double red, double green, double blue, double alpha) {
    return new solid_pattern(red, green, blue, alpha);
}

t_jpattern *jgraphics_pattern_create_for_surface(t_jsurface *surface) {
    return surface ? new image_pattern(surface) : nullptr;
}

t_jpattern *jgraphics_pattern_create_linear(double x0, double y0, double x1, double y1) {
    return new gradient_pattern(x0, y0, x1, y1, false);
}

t_jpattern *jgraphics_pattern_create_radial(double cx0, double cy0, double radius0, double cx1, double cy1,
                                            double radius1) {
    auto *p = new gradient_pattern(cx0, cy0, cx1, cy1, true);
    p->radius0 = static_cast<float>(radius0);
    p->radius1 = static_cast<float>(radius1);
    return p;
}

// Patterns that are not gradients, and null, are passed over silently.
void jgraphics_pattern_add_color_stop_rgba(t_jpattern *pattern, double offset, double red, double green,
                                           double blue, double alpha) {
    if (gradient_pattern *g = as_gradient(pattern)) {
        const t_jrgba rgba{red, green, blue, alpha};
        g->gradient.addColour(offset, juce_color_from_jrgba(&rgba));
        // Drops the fill built from the old stops, which also ends any reference getFillType
        // handed out earlier.
        g->cached.reset();
    }
}

void jgraphics_pattern_add_color_for_proportion(t_jpattern *pattern, double proportion) {
    if (gradient_pattern *g = as_gradient(pattern)) {
        // Without stops there is no colour to sample.
        if (g->gradient.getNumColours() == 0) return;
        // Takes the colour now at the middle and pins it at the given proportion. With black at 0
        // and white at 1, a proportion of 0.25 puts the mid grey a quarter of the way along.
        g->gradient.addColour(proportion, g->gradient.getColourAtPosition(0.5));
        g->cached.reset();
    }
}

t_jpattern *jgraphics_pattern_reference(t_jpattern *pattern) {
    if (pattern) pattern->refcount++;
    return pattern;
}

void jgraphics_pattern_destroy(t_jpattern *pattern) {
    // Every reference taken needs one matching call here; the last one deletes the pattern.
    if (pattern && --pattern->refcount <= 0) delete pattern;
}

long jgraphics_pattern_get_type(t_jpattern *pattern) { return pattern ? pattern->getType() : 0; }

void jgraphics_pattern_set_extend(t_jpattern *pattern, long extend) {
    if (pattern) pattern->extend = static_cast<int32_t>(extend);
}

long jgraphics_pattern_get_extend(t_jpattern *pattern) { return pattern ? pattern->extend : 0; }

void jgraphics_pattern_set_matrix(t_jpattern *pattern, const t_jmatrix *matrix) {
    // cached can stay, since getFillType reads the matrix afresh on every call.
    if (pattern && matrix) pattern->matrix = transform_from_matrix(*matrix);
}

void jgraphics_pattern_get_matrix(t_jpattern *pattern, t_jmatrix *matrix) {
    if (pattern) set_matrix(matrix, pattern->matrix);
}

void jgraphics_pattern_translate(t_jpattern *pattern, double tx, double ty) {
    // The shift applies after what the matrix already does: a scale of 2 followed by a translation
    // of 10 maps x to 2x + 10, while the opposite order gives 2x + 20. Scale and rotate are
    // appended in the same way.
    if (pattern) pattern->matrix = pattern->matrix.translated(static_cast<float>(tx), static_cast<float>(ty));
}

void jgraphics_pattern_scale(t_jpattern *pattern, double sx, double sy) {
    if (pattern) pattern->matrix = pattern->matrix.scaled(static_cast<float>(sx), static_cast<float>(sy));
}

// The angle is in radians and the turn is about the origin, so an earlier translation is rotated
// too.
void jgraphics_pattern_rotate(t_jpattern *pattern, double angle) {
    if (pattern) pattern->matrix = pattern->matrix.rotated(static_cast<float>(angle));
}

void jgraphics_pattern_identity_matrix(t_jpattern *pattern) {
    if (pattern) pattern->matrix = juce::AffineTransform();
}

// The pointer is lent without a new reference. To keep it beyond the pattern's life, take one with
// jgraphics_surface_reference.
t_jsurface *jgraphics_pattern_get_surface(t_jpattern *pattern) {
    return pattern && pattern->getType() == JGRAPHICS_PATTERN_TYPE_SURFACE
               ? static_cast<image_pattern *>(pattern)->surface
               : nullptr;
}

// Stores the doubles as they are given; rounding to single precision comes with the first
// operation that goes through the toolkit. Note the column order, yx before xy.
void jgraphics_matrix_init(t_jmatrix *m, double xx, double yx, double xy, double yy, double x0, double y0) {
    if (m) *m = t_jmatrix{xx, yx, xy, yy, x0, y0};
}

void jgraphics_matrix_init_identity(t_jmatrix *m) { set_matrix(m, juce::AffineTransform()); }

void jgraphics_matrix_init_translate(t_jmatrix *m, double tx, double ty) {
    set_matrix(m, juce::AffineTransform::translation(static_cast<float>(tx), static_cast<float>(ty)));
}

void jgraphics_matrix_init_scale(t_jmatrix *m, double sx, double sy) {
    set_matrix(m, juce::AffineTransform::scale(static_cast<float>(sx), static_cast<float>(sy)));
}

void jgraphics_matrix_init_rotate(t_jmatrix *m, double angle) {
    set_matrix(m, juce::AffineTransform::rotation(static_cast<float>(angle)));
}

void jgraphics_matrix_translate(t_jmatrix *m, double tx, double ty) {
    if (m) set_matrix(m, transform_from_matrix(*m).translated(static_cast<float>(tx), static_cast<float>(ty)));
}

void jgraphics_matrix_scale(t_jmatrix *m, double sx, double sy) {
    if (m) set_matrix(m, transform_from_matrix(*m).scaled(static_cast<float>(sx), static_cast<float>(sy)));
}

void jgraphics_matrix_rotate(t_jmatrix *m, double angle) {
    if (m) set_matrix(m, transform_from_matrix(*m).rotated(static_cast<float>(angle)));
}

// A matrix without an inverse keeps its own values, and nothing is reported to the caller.
void jgraphics_matrix_invert(t_jmatrix *m) {
    if (m) set_matrix(m, inverse_of(transform_from_matrix(*m)));
}

// Applies a first and b second: with a scale of 2 and then a translation of 10, x = 3 becomes 16.
// Both inputs are read before the result is written, so result may be the same record as a or b.
void jgraphics_matrix_multiply(t_jmatrix *result, const t_jmatrix *a, const t_jmatrix *b) {
    if (result && a && b) set_matrix(result, transform_from_matrix(*a).followedBy(transform_from_matrix(*b)));
}

void jgraphics_matrix_transform_point(const t_jmatrix *m, double *x, double *y) {
    if (!m || !x || !y) return;
    // The point is worked on in single precision, so whole numbers beyond 16777216 may lose their
    // last digit.
    float px = static_cast<float>(*x), py = static_cast<float>(*y);
    transform_from_matrix(*m).transformPoint(px, py);
    *x = px;
    *y = py;
}

}  // extern "C"
