// Composing editable images: rectangles of pixels copied or blended from
// another image, one channel copied or blended into another, and alpha made
// from each pixel's distance to a key colour.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/sketch_image.h"
#include "kernel/model/object_model.h"

namespace qor::graphics {

namespace {

// Where the pixels come from: another editable image, or the scripting
// layer's drawing surface ("sketch"), which may draw at twice its logical
// size.
struct source_image {
    // Borrowed from the source object, not owned.
    t_jsurface *surface = nullptr;
    bool sketch = false;
    // Coordinates stay logical; snapshot() doubles them when this is set.
    bool halved = false;
};

// False for anything but the two kinds of source, and for a source without a surface, so callers
// can use the surface unchecked.
bool resolve(const atom *a, source_image &out) {
    object *o = atom_getobj(a);
    if (!qor::kernel::is_object(o)) return false;
    if (is_sketch_image(o)) {
        out.surface = reinterpret_cast<t_sketch_image *>(o)->surface;
    } else if (object_classname(o) == gensym("sketch")) {
        out.surface = static_cast<t_jsurface *>(object_method(o, gensym("getsurface")));
        out.sketch = true;
        out.halved = object_attr_getlong(o, gensym("fsaa")) != 0;
    }
    return out.surface != nullptr;
}

// A number that is not one (NaN) counts as not given.
double float_arg(long argc, atom *argv, long i, double fallback) {
    const double v = i < argc ? atom_getfloat(argv + i) : fallback;
    return std::isnan(v) ? fallback : v;
}
// A missing argument reads as 0, which rectangle() takes as full size for width and height, and
// channel() as no inversion.
int64_t long_arg(long argc, atom *argv, long i) { return i < argc ? clamped_integer(atom_getlong(argv + i)) : 0; }
// A channel name left out counts as red, for source and destination alike.
symbol *sym_arg(long argc, atom *argv, long i) { return i < argc ? atom_getsym(argv + i) : gensym("red"); }

// A snapshot of the source's pixels at its logical size (averaged 2 x 2
// blocks for a surface drawn at twice its size), so that an image may copy
// from itself.
struct source_pixels {
    std::vector<unsigned char> bytes;
    long width = 0, height = 0;
    // Rows are packed without padding: in a snapshot 10 wide, (2, 1) starts at byte 48. The
    // coordinates are not checked.
    const unsigned char *at(long x, long y) const { return bytes.data() + (y * width + x) * 4; }
};

// The rectangle must already lie within the source, as nothing is clipped here. The source's
// pixels are held only until the return, before the callers lock the destination, which may be the
// same surface.
bool snapshot(const source_image &src, long x0, long y0, long w, long h, source_pixels &out) {
    locked_pixels p{src.surface, false};
    if (!p) return false;
    out.width = w;
    out.height = h;
    out.bytes.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            unsigned char *q = out.bytes.data() + (y * w + x) * 4;
            if (!src.halved) {
                std::memcpy(q, p.at(x0 + x, y0 + y), 4);
                continue;
            }
            // Logical pixel (3, 2) is averaged from the block that starts at (6, 4), one byte of
            // the pixel at a time.
            for (int b = 0; b < 4; ++b) q[b] = block_average(p, 2 * (x0 + x), 2 * (y0 + y), b);
        }
    return true;
}

enum class pixel_rule { copy, blend };

// The rectangle shared by copypixels and blendpixels; arguments from index
// first: destination x, y, source x, y, width, height.
t_qor_err rectangle(t_sketch_image *x, long argc, atom *argv, long first, const source_image &src, pixel_rule rule,
                    double alpha) {
    const long sw_full = jgraphics_image_surface_get_width(src.surface);
    const long sh_full = jgraphics_image_surface_get_height(src.surface);
    const int64_t sw = src.halved ? sw_full / 2 : sw_full, sh = src.halved ? sh_full / 2 : sh_full;
    const int64_t dw = jgraphics_image_surface_get_width(x->surface);
    const int64_t dh = jgraphics_image_surface_get_height(x->surface);
    int64_t dx = long_arg(argc, argv, first), dy = long_arg(argc, argv, first + 1);
    int64_t sx = long_arg(argc, argv, first + 2), sy = long_arg(argc, argv, first + 3);
    int64_t w = long_arg(argc, argv, first + 4), h = long_arg(argc, argv, first + 5);
    // A size below 1 means the whole source, decided before clipping so that the limits below
    // still apply.
    if (w < 1) w = sw;
    if (h < 1) h = sh;
    // Nothing overlaps, which is not an error. A start exactly on the far edge passes here and
    // ends at the size test below.
    if (dx > dw || dy > dh || sx > sw || sy > sh) return 0;
    sx = std::max<int64_t>(sx, 0);
    sy = std::max<int64_t>(sy, 0);
    // The part that hangs off the left edge is skipped in the source too: dx = -10 with sx = 0 and
    // w = 50 becomes dx = 0, sx = 10 and w = 40. A negative source start, by contrast, just moved
    // to 0.
    if (dx < 0) {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    // The size is cut to what is left of both images: w = 50 at dx = 80 in a destination 100 wide
    // leaves 20.
    w = std::min({w, dw - dx, sw - sx});
    h = std::min({h, dh - dy, sh - sy});
    if (w < 1 || h < 1) return 0;

    source_pixels from;
    if (!snapshot(src, static_cast<long>(sx), static_cast<long>(sy), static_cast<long>(w), static_cast<long>(h), from))
        return -1;
    locked_pixels to{x->surface, true};
    if (!to) return -1;
    const double a = std::clamp(alpha, 0.0, 1.0);
    // For a sketch, j is itself an alpha byte, so it must stop at 255. For an image it multiplies
    // the pixel's alpha, and 256 keeps that alpha exact after the shift by 8.
    const int j = static_cast<int>(a * (src.sketch ? 255 : 256));
    for (long y = 0; y < from.height; ++y)
        for (long xx = 0; xx < from.width; ++xx) {
            const unsigned char *s = from.at(xx, y);
            unsigned char *d = to.at(static_cast<long>(dx) + xx, static_cast<long>(dy) + y);
            if (rule == pixel_rule::copy) {
                std::memcpy(d, s, 3);
                // A sketch's own alpha is not used; copypixels passes 1.0, so its pixels arrive
                // opaque.
                d[3] = src.sketch ? static_cast<unsigned char>(j) : s[3];
                continue;
            }
            int n = src.sketch ? j : (j * s[3]) >> 8;
            // Weights are out of 256, so 255 would fall just short of full: 200 over 0 would give
            // 199 instead of 200.
            if (n == 255) n = 256;
            // With n = 64, 200 over 100 gives (12800 + 19200) >> 8 = 125. The destination's alpha
            // is left alone.
            for (int b = 0; b < 3; ++b) d[b] = static_cast<unsigned char>((n * s[b] + (256 - n) * d[b]) >> 8);
        }
    return 0;
}

// The channel messages: source, [amount,] source channel, destination
// channel, invert; the top-left area both images cover.
t_qor_err channel(t_sketch_image *x, long argc, atom *argv, bool blend) {
    source_image src;
    if (argc < 1 || !resolve(argv, src)) return -1;
    // The blend form has the amount at index 1, which moves the channel names along by one.
    const long first = blend ? 2 : 1;
    const double amount = blend ? float_arg(argc, argv, 1, 1) : 1;
    const int from_channel = channel_index(sym_arg(argc, argv, first));
    const int to_channel = channel_index(sym_arg(argc, argv, first + 1));
    const bool invert = long_arg(argc, argv, first + 2) != 0;
    if (from_channel < 0 || to_channel < 0 || !x->surface) return -1;
    const long w =
        std::min(jgraphics_image_surface_get_width(src.surface), jgraphics_image_surface_get_width(x->surface));
    const long h =
        std::min(jgraphics_image_surface_get_height(src.surface), jgraphics_image_surface_get_height(x->surface));
    source_image whole = src;
    // Channels work on the surface's real pixels, the size measured above, so no averaging takes
    // place.
    whole.halved = false;
    source_pixels from;
    if (!snapshot(whole, 0, 0, w, h, from)) return -1;
    locked_pixels to{x->surface, true};
    if (!to) return -1;
    // Amounts past 0..1 extrapolate; the result is limited to a byte.
    const int64_t g = clamped_integer(amount * 256.0);
    for (long y = 0; y < h; ++y)
        for (long xx = 0; xx < w; ++xx) {
            int64_t s = from.at(xx, y)[from_channel];
            if (invert) s = 255 - s;
            unsigned char &d = to.at(xx, y)[to_channel];
            d = blend ? static_cast<unsigned char>(std::clamp<int64_t>((g * s + (256 - g) * d) >> 8, 0, 255))
                      : static_cast<unsigned char>(s);
        }
    return 0;
}

}  // namespace

// An unusable source is quietly ignored with 0, whereas the channel messages return -1.
t_qor_err copypixels(t_sketch_image *x, long argc, atom *argv) {
    source_image src;
    if (argc < 1 || !resolve(argv, src) || !x->surface) return 0;
    return rectangle(x, argc, argv, 1, src, pixel_rule::copy, 1.0);
}

t_qor_err blendpixels(t_sketch_image *x, long argc, atom *argv) {
    source_image src;
    if (argc < 1 || !resolve(argv, src) || !x->surface) return 0;
    // The amount sits at index 1 and defaults to 1, so the rectangle starts at index 2.
    return rectangle(x, argc, argv, 2, src, pixel_rule::blend, float_arg(argc, argv, 1, 1));
}

t_qor_err copychannel(t_sketch_image *x, long argc, atom *argv) { return channel(x, argc, argv, false); }

t_qor_err blendchannel(t_sketch_image *x, long argc, atom *argv) { return channel(x, argc, argv, true); }

// Arguments are the key's red, green and blue, tolerance, fade, then the alpha at the key and the
// alpha far from it.
t_qor_err alphachroma(t_sketch_image *x, long argc, atom *argv) {
    auto unit = [&](long i, double fallback) { return std::clamp(float_arg(argc, argv, i, fallback), 0.0, 1.0); };
    const auto kr = static_cast<int64_t>(unit(0, 0) * 255), kg = static_cast<int64_t>(unit(1, 0) * 255),
               kb = static_cast<int64_t>(unit(2, 0) * 255);
    // Distances add up three channels, up to 765, so the tolerance is not limited to 1: a value of
    // 3 gives 768 and takes in every colour. The sign is ignored.
    const int64_t tol = clamped_integer(std::fabs(float_arg(argc, argv, 3, 0)) * 256);
    const int64_t fade = clamped_integer(std::fabs(float_arg(argc, argv, 4, 0)) * 256);
    const auto lo = static_cast<int64_t>(unit(5, 0) * 255), hi = static_cast<int64_t>(unit(6, 1) * 255);
    locked_pixels p{x->surface, true};
    if (!p) return 0;
    p.each([&](unsigned char *q) {
        // Pixel bytes run blue, green, red, alpha.
        const int64_t d = std::llabs(q[2] - kr) + std::llabs(q[1] - kg) + std::llabs(q[0] - kb);
        int64_t a;
        if (d <= tol) {
            a = lo;
        } else if (d >= tol + fade) {
            // With a fade of 0, the two tests cover every distance, so the division below never
            // meets a zero.
            a = hi;
        } else {
            const int64_t qd = ((d - tol) * 256) / fade;
            const int64_t span = qd * (hi - lo);
            // Division truncates towards zero, so a falling ramp needs its own form. Halfway, qd =
            // 128: from 0 to 255 gives 32640 / 256 = 127, and from 255 to 0 gives 255 - 128 = 127.
            a = lo + (span >= 0 ? span / 256 : -((-span + 255) / 256));  // rounded down
        }
        q[3] = static_cast<unsigned char>(a);
    });
    return 0;
}

}  // namespace qor::graphics
