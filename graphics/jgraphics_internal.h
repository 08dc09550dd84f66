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

// A context drawing into a graphics context a view lends while it paints,
// through the base transform; width and height are the view's logical size.
t_jgraphics *jgraphics_create_internal(juce::Graphics &g, const juce::AffineTransform &base, double width,
                                       double height);

// The dash lengths a stroke uses so that the pattern starts offset units
// into the dashes (the lengths cycle with on and off alternating, as the
// toolkit reads them); the lengths themselves when the offset is 0.
std::vector<float> dashes_from_offset(const std::vector<float> &dashes, double offset);

}  // namespace qor::graphics
