// The records behind the drawing API's opaque types, and the toolkit-typed
// functions the views and the other drawing sources share. Internal to the
// library.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "qor/qor_jgraphics.h"

// A reference-counted bitmap that contexts draw into and image patterns
// paint with; or, for a context over a graphics context a view lends, an
// image-less stand-in pointing at that graphics context.
struct _jsurface {
    juce::Image image;
    juce::Graphics *graphics = nullptr;
    int32_t owns_graphics = 0;
    // The logical size of a context over a borrowed graphics context; 0 for
    // image surfaces.
    double width = 0, height = 0;
    double device_offset_x = 0, device_offset_y = 0;
    int32_t refcount = 1;
    symbol *cache_key = nullptr;
    std::unique_ptr<juce::Image::BitmapData> locked;
};

// What a context paints with. Each subclass turns itself into a toolkit fill
// for the transform from pattern space's user side to the pixels.
struct _jpattern {
    int32_t refcount = 1;
    juce::AffineTransform matrix;  // user space to pattern space
    int32_t extend = JGRAPHICS_EXTEND_NONE;
    std::unique_ptr<juce::FillType> cached;

    virtual ~_jpattern() = default;
    virtual int32_t getType() const = 0;
    // transform: the source matrix followed by the base transform.
    virtual const juce::FillType &getFillType(const juce::AffineTransform &transform, double alpha) = 0;
};

// A free-standing path: the toolkit's path alone.
struct _jpath {
    juce::Path path;
};

// The standard conversion: each component clamped to 0..1, times 255,
// rounded half up; and back, each byte divided by 255.
juce::Colour juce_color_from_jrgba(const t_jrgba *c);
t_jrgba jrgba_from_juce_color(juce::Colour c);

// A surface sharing the toolkit image's pixels, and a surface's image.
t_jsurface *jgraphics_image_surface_create_from_juce_image(const juce::Image &image);
juce::Image jgraphics_image_from_surface(t_jsurface *s);

namespace qor::graphics {

uint8_t colour_byte(double component);
// value + 1.5e-8 rounded to nearest: half up.
long round_half_up(double value);

juce::AffineTransform transform_from_matrix(const t_jmatrix &m);
t_jmatrix matrix_from_transform(const juce::AffineTransform &t);

// The surface's toolkit graphics context, made over its image (and owned by
// it) when it has none yet; null for a surface without image or context.
juce::Graphics *surface_graphics(t_jsurface *s);
// A new surface sharing the image's pixels (an image without alpha channel
// stays as it is).
t_jsurface *surface_from_image(const juce::Image &image);
// Whether an image of that size may be made.
bool image_size_allowed(long width, long height);
// Whether a picture of whole pixels at least 1 by 1, of any size, may be
// made; when it is too large, the console says so for `owner`.
bool picture_size_allowed(object *owner, double width, double height);

// A context drawing into a graphics context a view lends while it paints,
// through the base transform; width and height are the view's logical size.
t_jgraphics *jgraphics_create_internal(juce::Graphics &g, const juce::AffineTransform &base, double width,
                                       double height);

// The toolkit's joint and end of a stroke for the drawing API's codes
// (JGRAPHICS_LINE_JOIN_..., JGRAPHICS_LINE_CAP_...; other codes bevel and
// square).
inline juce::PathStrokeType::JointStyle stroke_joint(long join) {
    return join == JGRAPHICS_LINE_JOIN_MITER   ? juce::PathStrokeType::mitered
           : join == JGRAPHICS_LINE_JOIN_ROUND ? juce::PathStrokeType::curved
                                               : juce::PathStrokeType::beveled;
}
inline juce::PathStrokeType::EndCapStyle stroke_end(long cap) {
    return cap == JGRAPHICS_LINE_CAP_BUTT    ? juce::PathStrokeType::butt
           : cap == JGRAPHICS_LINE_CAP_ROUND ? juce::PathStrokeType::rounded
                                             : juce::PathStrokeType::square;
}

// The dash lengths a stroke uses so that the pattern starts offset units
// into the dashes (the lengths cycle with on and off alternating, as the
// toolkit reads them); the lengths themselves when the offset is 0.
std::vector<float> dashes_from_offset(const std::vector<float> &dashes, double offset);


// One drawing state of a context: what save copies and restore brings back.
struct jgraphics_state {
    t_jsurface *target = nullptr;
    juce::AffineTransform base;
    juce::AffineTransform user;
    juce::AffineTransform inverse;
    juce::AffineTransform source_matrix;
    double modulation[8] = {1, 0, 1, 0, 1, 0, 1, 0};  // (scale, offset) for red, green, blue, alpha
    int32_t fill_rule = JGRAPHICS_FILL_RULE_WINDING;
    int32_t line_cap = JGRAPHICS_LINE_CAP_BUTT;
    int32_t line_join = JGRAPHICS_LINE_JOIN_MITER;
    double line_width = 1.0;
    std::vector<float> dashes;
    double dash_offset = 0.0;
    juce::Font font;
    t_jpattern *source = nullptr;
    juce::Colour source_colour = juce::Colours::black;

    jgraphics_state(t_jsurface *surface, const juce::AffineTransform &base_transform)
        : target(jgraphics_surface_reference(surface)),
          base(base_transform),
          source(jgraphics_pattern_create_rgba(0, 0, 0, 1)) {
        qor::graphics::surface_graphics(target);
    }
    jgraphics_state(const jgraphics_state &other)
        : target(jgraphics_surface_reference(other.target)),
          base(other.base),
          user(other.user),
          inverse(other.inverse),
          source_matrix(other.source_matrix),
          fill_rule(other.fill_rule),
          line_cap(other.line_cap),
          line_join(other.line_join),
          line_width(other.line_width),
          dashes(other.dashes),
          dash_offset(other.dash_offset),
          font(other.font),
          source(jgraphics_pattern_reference(other.source)),
          source_colour(other.source_colour) {
        std::copy(std::begin(other.modulation), std::end(other.modulation), modulation);
    }
    jgraphics_state &operator=(const jgraphics_state &) = delete;
    ~jgraphics_state() {
        jgraphics_pattern_destroy(source);
        jgraphics_surface_destroy(target);
    }

    juce::Graphics *graphics() const { return target ? target->graphics : nullptr; }
};

}  // namespace qor::graphics

// A drawing context: its state, the current path in device space, and the
// saved states.
struct _jgraphics {
    qor::graphics::jgraphics_state *state = nullptr;
    juce::Path path;
    std::vector<qor::graphics::jgraphics_state *> saved;
    t_jsurface *own = nullptr;
    int64_t refcount = 1;
};

namespace qor::graphics {

// A user-space point mapped through the user matrix (single precision).
inline juce::Point<float> to_device(const jgraphics_state &st, double x, double y) {
    return juce::Point<float>(static_cast<float>(x), static_cast<float>(y)).transformedBy(st.user);
}

// The target's toolkit context with the source's fill at the alpha (null
// without one).
juce::Graphics *source_fill(t_jgraphics *g, double alpha);

// Whether the path holds any element, a lone move included (the toolkit's
// own emptiness test ignores moves).
inline bool has_elements(const juce::Path &path) {
    juce::Path::Iterator it(path);
    return it.next();
}

// The bubble outline (body x, y, w, h; corner size; arrow tip; side; edge
// proportion; arrow width) added to the toolkit path as it stands.
void jgraphics_juce3_addbubble(juce::Path &path, float x, float y, float w, float h, float cornersize, float tipx,
                               float tipy, int side, float proportion, float arrowwidth);

}  // namespace qor::graphics

struct _fillspec;
namespace qor::graphics {

// A fill record (or a fill dictionary, whose "width" and "height" override the
// size) as a toolkit fill over the rectangle: the fill's points as read, the
// second colour as stored; false without a fill.
bool filltype_from_fillspec(const _fillspec *fill, double x, double y, double w, double h, juce::FillType *out);
bool filltype_from_dictionary(t_dictionary *d, double x, double y, double w, double h, juce::FillType *out);

}  // namespace qor::graphics

// In-box editing: the runs (text, font, colour) of a coloured text.
struct _jstring;
namespace qor::graphics {
const juce::AttributedString *jstring_attributed(const ::_jstring *s);
}
