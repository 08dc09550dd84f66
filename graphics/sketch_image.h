// The editable image object's record and the pixel access its two sources
// (the object, and its compositing messages) share. Internal to the library.
#pragma once

#include <cstdint>

#include "qor/qor.h"
#include "qor/qor_jgraphics.h"

namespace qor::graphics {

struct t_sketch_image {
    object ob;
    void *obex;
    long width, height;    // the "size" attribute
    t_jsurface *surface;  // owned; null while the image has no pixels
};

// The bytes of a whole surface of 4 bytes a pixel (blue, green, red, alpha),
// locked for the lifetime of the value; data is null when the surface is
// missing, cannot be locked or has another pixel size.
class locked_pixels {
public:
    locked_pixels(t_jsurface *s, bool write);
    ~locked_pixels();
    locked_pixels(const locked_pixels &) = delete;
    locked_pixels &operator=(const locked_pixels &) = delete;

    explicit operator bool() const { return data != nullptr; }
    unsigned char *at(long x, long y) const { return data + y * stride + x * 4; }
    // Calls fn with the four bytes of every pixel.
    template <typename F>
    void each(F fn) const {
        for (long y = 0; y < height; ++y)
            for (long x = 0; x < width; ++x) fn(at(x, y));
    }

    unsigned char *data = nullptr;
    long stride = 0, width = 0, height = 0;

private:
    void release_lock(unsigned char *p);
    t_jsurface *surface_;
    bool write_;
};

// The byte b of the 2 x 2 block whose top-left pixel is (x, y), averaged
// (the sum shifted right by 2).
inline unsigned char block_average(const locked_pixels &p, long x, long y, int b) {
    return static_cast<unsigned char>((p.at(x, y)[b] + p.at(x + 1, y)[b] + p.at(x, y + 1)[b] + p.at(x + 1, y + 1)[b]) >>
                                      2);
}

// Byte positions of the channels "red" 2, "green" 1, "blue" 0, "alpha" 3;
// -1 for anything else.
int channel_index(symbol *name);

// A component (0..1) as a byte: above 1 is 255, below 0 (or not a number) 0,
// else times 255, truncated.
unsigned char float_to_byte(double v);

// A double limited to +-2^40 and truncated: integer arithmetic on it cannot
// overflow 64 bits.
int64_t clamped_integer(double v);
int64_t clamped_integer(t_atom_long v);

// Whether the object is an editable image.
bool is_sketch_image(object *o);

// The compositing messages: their result.
t_qor_err copypixels(t_sketch_image *x, long argc, atom *argv);
t_qor_err blendpixels(t_sketch_image *x, long argc, atom *argv);
t_qor_err copychannel(t_sketch_image *x, long argc, atom *argv);
t_qor_err blendchannel(t_sketch_image *x, long argc, atom *argv);
t_qor_err alphachroma(t_sketch_image *x, long argc, atom *argv);

}  // namespace qor::graphics
