// The editable image: an object of the "nobox" name space owning one image
// surface, made blank, from a file or from another object's image; its
// pixels and channels read and written, mirrored, transposed, resampled and
// converted between straight and premultiplied alpha.
#include "graphics/sketch_image.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "qor/qor_bitwrap.h"

namespace qor::graphics {

namespace {

using qor::kernel::as_method;

qorclass *g_class = nullptr;

}  // namespace

// data is set last, once the lock and the layout test have both succeeded, so a non-null data is
// also the sign that the destructor has a lock to give back. The early returns leave it null.
locked_pixels::locked_pixels(t_jsurface *s, bool write) : surface_(s), write_(write) {
    if (!s) return;
    const long w = jgraphics_image_surface_get_width(s), h = jgraphics_image_surface_get_height(s);
    long stride = 0, bytes = 0;
    unsigned char *p = write ? jgraphics_image_surface_lockpixels(s, 0, 0, w, h, &stride, &bytes)
                             : jgraphics_image_surface_lockpixels_readonly(s, 0, 0, w, h, &stride, &bytes);
    if (!p) return;
    // at() steps 4 bytes a pixel and stride bytes a row, so a row of 10 pixels needs a stride of
    // at least 40. A surface that does not fit is unlocked here, because the destructor skips it
    // while data is null.
    if (bytes != 4 || stride < 4 * w) {
        release_lock(p);
        return;
    }
    data = p;
    this->stride = stride;
    width = w;
    height = h;
}

void locked_pixels::release_lock(unsigned char *p) {
    if (write_)
        jgraphics_image_surface_unlockpixels(surface_, p);
    else
        jgraphics_image_surface_unlockpixels_readonly(surface_, p);
}

locked_pixels::~locked_pixels() {
    if (data) release_lock(data);
}

int channel_index(symbol *name) {
    if (name == S("red")) return 2;
    if (name == S("green")) return 1;
    if (name == S("blue")) return 0;
    if (name == S("alpha")) return 3;
    return -1;
}

unsigned char float_to_byte(double v) {
    if (v > 1.0) return 255;
    // Written as a negated >= because comparisons with NaN are false: NaN gets past the test above
    // and is caught here, before a cast that would be undefined for it.
    if (!(v >= 0.0)) return 0;
    return static_cast<unsigned char>(v * 255.0);
}

int64_t clamped_integer(double v) {
    constexpr double kLimit = 1099511627776.0;  // 2^40
    // NaN is taken out first because std::clamp would hand it through unchanged, and casting it to
    // an integer is undefined.
    if (std::isnan(v)) return 0;
    return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
}

int64_t clamped_integer(t_atom_long v) {
    constexpr t_atom_long kLimit = t_atom_long(1) << 40;
    return std::clamp(v, -kLimit, kLimit);
}

// This test is what makes the cast to the image record in copy_object valid. With g_class null,
// before registration, no object matches.
bool is_sketch_image(object *o) { return g_class && qor::kernel::is_object(o) && object_class(o) == g_class; }

namespace {

using image = t_sketch_image;

// Optional arguments.
double float_arg(long argc, atom *argv, long i, double fallback) {
    return i < argc && argv ? atom_getfloat(argv + i) : fallback;
}
t_atom_long long_arg(long argc, atom *argv, long i, t_atom_long fallback) {
    return i < argc && argv ? atom_getlong(argv + i) : fallback;
}
symbol *sym_arg(long argc, atom *argv, long i, const char *fallback) {
    return i < argc && argv ? atom_getsym(argv + i) : S(fallback);
}

// A message's result, also as the returned value.
template <t_qor_err (*F)(t_sketch_image *, long, atom *)>
t_qor_err answering(t_sketch_image *x, symbol *, long argc, atom *argv, atom *rv) {
    // F is a template argument, so each message gets its own plain function with the signature the
    // class calls. The count drops to 0 with a null argv, which lets handlers such as read and
    // scale test argc alone before they dereference argv.
    const t_qor_err result = F(x, argv ? argc : 0, argv);
    if (rv) atom_setlong(rv, result);
    return result;
}

void fill(const locked_pixels &p, const unsigned char bgra[4]) {
    p.each([&](unsigned char *q) { std::memcpy(q, bgra, 4); });
}

// A new surface of the size (at least 1 x 1), or null after posting that
// it could not be made.
t_jsurface *new_surface(long width, long height) {
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, std::max(width, 1L), std::max(height, 1L));
    if (!s) error("sketch_image: could not create image");
    return s;
}

// x takes ownership of s, which may be null. No locked_pixels on the old surface may still be
// alive here, since its destructor would unlock a surface already destroyed.
void replace_surface(image *x, t_jsurface *s) {
    jgraphics_surface_destroy(x->surface);
    x->surface = s;
}

// A new surface of the size cleared to opaque black; the old pixels go.
// Without memory (or past the drawing core's limits) the image has none.
void rebuild(image *x, long width, long height) {
    x->width = width;
    x->height = height;
    replace_surface(x, new_surface(width, height));
    if (locked_pixels p{x->surface, true}) {
        const unsigned char black[4] = {0, 0, 0, 255};
        fill(p, black);
    }
}

// Takes the size and bytes of a surface of 4 bytes a pixel; false (the
// image unchanged) for any other surface.
bool copy_surface(image *x, t_jsurface *source) {
    // source must not be x's own surface: replace_surface destroys that one while from still holds
    // its lock. Locking before x is touched is what leaves the image unchanged on false.
    locked_pixels from{source, false};
    if (!from) return false;
    t_jsurface *s = new_surface(from.width, from.height);
    x->width = from.width;
    x->height = from.height;
    replace_surface(x, s);
    locked_pixels to{s, true};
    if (!to) return true;
    for (long y = 0; y < from.height; ++y) std::memcpy(to.at(0, y), from.at(0, y), static_cast<size_t>(from.width) * 4);
    return true;
}

// The scripting layer's drawing surface: copied, or halved by averaging
// each 2 x 2 block when it draws at twice its size.
bool copy_sketch(image *x, object *sketch) {
    auto *source = static_cast<t_jsurface *>(object_method(sketch, S("getsurface")));
    const bool halved = object_attr_getlong(sketch, S("fsaa")) != 0;
    if (!halved) return copy_surface(x, source);
    locked_pixels from{source, false};
    // At least one whole 2 x 2 block is needed. The division below drops an odd last column or
    // row: 5 x 7 gives 2 x 3, and the highest source column read is 3.
    if (!from || from.width < 2 || from.height < 2) return false;
    const long w = from.width / 2, h = from.height / 2;
    t_jsurface *s = new_surface(w, h);
    x->width = w;
    x->height = h;
    replace_surface(x, s);
    locked_pixels to{s, true};
    if (!to) return true;
    for (long y = 0; y < h; ++y)
        for (long xx = 0; xx < w; ++xx)
            for (int b = 0; b < 4; ++b)
                to.at(xx, y)[b] = block_average(from, 2 * xx, 2 * y, b);
    return true;
}

// The result points into the locked bytes, so it may be used only while p is alive.
t_bitwrap_image describe(const locked_pixels &p) {
    return {p.data, static_cast<int32_t>(p.width), static_cast<int32_t>(p.height), static_cast<int32_t>(p.stride), 4, 8};
}

// Another object's image; an image left without pixels gets a blank one
// when the object has none to give (-1).
t_qor_err copy_object(image *x, object *o) {
    bool copied = false;
    if (qor::kernel::is_object(o)) {
        symbol *name = object_classname(o);
        if (is_sketch_image(o))
            copied = copy_surface(x, reinterpret_cast<image *>(o)->surface);
        else if (name == S("mgraphics") || name == S("mgraphics_pattern"))
            copied = copy_surface(x, static_cast<t_jsurface *>(object_method(o, S("get_surface_private"))));
        else if (name == S("sketch"))
            copied = copy_sketch(x, o);
    }
    if (copied) return 0;
    // x still holds the size sketch_image_new gave it, so an unusable object followed by the sizes
    // 64 48 leaves a blank 64 x 48 image. The answer is -1 all the same.
    if (!x->surface) rebuild(x, x->width, x->height);
    return -1;
}

// Reads an image file found along the search path; -1 and nothing changed
// (said on the console) when it cannot be found or decoded.
t_qor_err read_file(image *x, symbol *name) {
    if (!name || name == S("")) return -1;
    char filename[QOR_PATH_CHARS];
    std::snprintf(filename, sizeof filename, "%s", name->name);
    t_path path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(filename, &path, &type, nullptr, 0) != 0) {
        error("sketch_image: can't find file %s", name->name);
        return -1;
    }
    // loaded is temporary: copy_surface duplicates its pixels, so it is destroyed whether or not
    // the copy worked. A file that gave no usable surface fails the lock in there, and x stays as
    // it was.
    t_jsurface *loaded = jgraphics_image_surface_create_from_file(filename, path);
    const bool ok = copy_surface(x, loaded);
    jgraphics_surface_destroy(loaded);
    if (!ok) error("sketch_image: can't read file %s", name->name);
    return ok ? 0 : -1;
}

// --- Messages ------------------------------------------------------------------

t_qor_err read(image *x, long argc, atom *argv) { return argc > 0 ? read_file(x, atom_getsym(argv)) : -1; }

t_qor_err setpixel(image *x, long argc, atom *argv) {
    locked_pixels p{x->surface, true};
    const t_atom_long px = long_arg(argc, argv, 0, 0), py = long_arg(argc, argv, 1, 0);
    // The range is tested on the full t_atom_long before the casts to long, which could otherwise
    // cut a huge coordinate down to a valid one. A position outside the image is ignored and still
    // answers 0.
    if (!p || px < 0 || py < 0 || px >= p.width || py >= p.height) return 0;
    unsigned char *q = p.at(static_cast<long>(px), static_cast<long>(py));
    q[2] = float_to_byte(float_arg(argc, argv, 2, 0));
    q[1] = float_to_byte(float_arg(argc, argv, 3, 0));
    q[0] = float_to_byte(float_arg(argc, argv, 4, 0));
    q[3] = float_to_byte(float_arg(argc, argv, 5, 1));
    return 0;
}

// Registered without answering because its result is an array, not an error code. A position
// outside the image, or an image without pixels, reads as 0 0 0 1. A component set as 0.5 is
// stored as 127 and comes back as about 0.498.
t_qor_err sketch_image_getpixel(image *x, symbol *, long argc, atom *argv, atom *rv) {
    float rgba[4] = {0, 0, 0, 1};
    locked_pixels p{x->surface, false};
    const t_atom_long px = long_arg(argc, argv, 0, 0), py = long_arg(argc, argv, 1, 0);
    if (p && px >= 0 && py >= 0 && px < p.width && py < p.height) {
        const unsigned char *q = p.at(static_cast<long>(px), static_cast<long>(py));
        rgba[0] = q[2] / 255.0f;
        rgba[1] = q[1] / 255.0f;
        rgba[2] = q[0] / 255.0f;
        rgba[3] = q[3] / 255.0f;
    }
    atom values[4];
    for (int i = 0; i < 4; ++i) atom_setfloat(values + i, rgba[i]);
    if (rv) {
        if (t_atomarray *a = atomarray_new(4, values)) atom_setobj(rv, a);
    }
    return 0;
}

t_qor_err clear(image *x, long argc, atom *argv) {
    if (locked_pixels p{x->surface, true}) {
        // The bytes are in memory order, blue first, while the arguments come as red, green, blue,
        // alpha; hence the indices 2, 1, 0, 3. No arguments give opaque black.
        const unsigned char bgra[4] = {
            float_to_byte(float_arg(argc, argv, 2, 0)), float_to_byte(float_arg(argc, argv, 1, 0)),
            float_to_byte(float_arg(argc, argv, 0, 0)), float_to_byte(float_arg(argc, argv, 3, 1))};
        fill(p, bgra);
    }
    return 0;
}

// Without arguments this sets red to 255 in the whole image. An unknown channel name returns -1
// before the surface is locked.
t_qor_err clearchannel(image *x, long argc, atom *argv) {
    const int c = channel_index(sym_arg(argc, argv, 0, "red"));
    if (c < 0) return -1;
    const unsigned char v = float_to_byte(float_arg(argc, argv, 1, 1));
    if (locked_pixels p{x->surface, true}) p.each([&](unsigned char *q) { q[c] = v; });
    return 0;
}

t_qor_err adjustchannel(image *x, long argc, atom *argv) {
    const int c = channel_index(sym_arg(argc, argv, 0, "red"));
    if (c < 0) return -1;
    // Fixed point with 8 fraction bits: a scale of 1.5 becomes 384 and an offset of 0.1 becomes
    // 25, so the byte 100 turns into 150 + 25 = 175, while 200 would reach 325 and is held at 255.
    // The 2^40 limit keeps scale times a byte inside 64 bits.
    const int64_t scale = clamped_integer(float_arg(argc, argv, 1, 1) * 256.0);
    const int64_t offset = clamped_integer(float_arg(argc, argv, 2, 0) * 255.0);
    if (locked_pixels p{x->surface, true})
        p.each([&](unsigned char *q) {
            q[c] = static_cast<unsigned char>(std::clamp<int64_t>(offset + ((scale * q[c]) >> 8), 0, 255));
        });
    return 0;
}

t_qor_err flip(image *x, long argc, atom *argv) {
    const bool horizontal = long_arg(argc, argv, 0, 1) != 0, vertical = long_arg(argc, argv, 1, 1) != 0;
    locked_pixels p{x->surface, true};
    if (!p) return 0;
    // The swaps run inwards from both ends: of 5 columns, 0 and 4, then 1 and 3 change places, and
    // 2 stays.
    if (horizontal)
        for (long y = 0; y < p.height; ++y)
            for (long l = 0, r = p.width - 1; l < r; ++l, --r) std::swap_ranges(p.at(l, y), p.at(l, y) + 4, p.at(r, y));
    if (vertical)
        for (long t = 0, b = p.height - 1; t < b; ++t, --b)
            std::swap_ranges(p.at(0, t), p.at(0, t) + p.width * 4, p.at(0, b));
    return 0;
}

t_qor_err swapxy(image *x, long, atom *) {
    t_jsurface *s = nullptr;
    {
        // The inner block ends both locks before replace_surface destroys the old surface.
        locked_pixels from{x->surface, false};
        if (!from) return 0;
        s = new_surface(from.height, from.width);
        locked_pixels to{s, true};
        if (!to) {
            jgraphics_surface_destroy(s);
            return -1;
        }
        // Column and row change places: a 3 x 2 image becomes 2 x 3, and its pixel (2, 1) lands at
        // (1, 2).
        for (long y = 0; y < to.height; ++y)
            for (long xx = 0; xx < to.width; ++xx) std::memcpy(to.at(xx, y), from.at(y, xx), 4);
    }
    x->width = jgraphics_image_surface_get_width(s);
    x->height = jgraphics_image_surface_get_height(s);
    replace_surface(x, s);
    return 0;
}

t_qor_err scale(image *x, long argc, atom *argv) {
    if (argc < 1 || !x->surface) return 0;
    long w = static_cast<long>(clamped_integer(atom_getlong(argv)));
    long h = argc > 1 ? static_cast<long>(clamped_integer(atom_getlong(argv + 1)))
                      : jgraphics_image_surface_get_height(x->surface);
    // The smallest side is 4: 4 stays as it is, and 0 or a negative number becomes 4.
    if (w < 5) w = 4;
    if (h < 5) h = 4;
    t_jsurface *s = new_surface(w, h);
    if (!s) return -1;
    // Starting from -1 sends a failed lock down the same path as a failed interpolation: the new
    // surface is destroyed and x keeps its old pixels and size.
    long result = -1;
    {
        locked_pixels from{x->surface, false};
        locked_pixels to{s, true};
        if (from && to) {
            t_bitwrap_image a = describe(from), b = describe(to);
            result = bitwrap_interp(&a, &b, bitwrap_filter_default(), 0);
        }
    }
    if (result != 0) {
        jgraphics_surface_destroy(s);
        return -1;
    }
    replace_surface(x, s);
    x->width = w;
    x->height = h;
    return 0;
}

t_qor_err premultiply(image *x, long, atom *) {
    locked_pixels p{x->surface, true};
    if (!p) return -1;
    p.each([](unsigned char *q) {
        const unsigned a = q[3];
        // Opaque pixels must skip the formula below, which would turn 255 into (255 * 255 + 127)
        // >> 8 = 254.
        if (a == 255) return;
        // The division by 255 is approximated by a shift: 200 at alpha 128 gives 25727 >> 8 = 100.
        // At alpha 0 the colour is cleared, and unpremultiply cannot bring it back.
        for (int c = 0; c < 3; ++c) q[c] = a ? static_cast<unsigned char>((q[c] * a + 127) >> 8) : 0;
    });
    return 0;
}

t_qor_err unpremultiply(image *x, long, atom *) {
    locked_pixels p{x->surface, true};
    if (!p) return -1;
    p.each([](unsigned char *q) {
        const unsigned a = q[3];
        if (a == 0 || a == 255) return;
        // m is the reciprocal of alpha in fixed point, so the shift leaves about q * 256 / a. At
        // alpha 128 m is 512, and 100 becomes 51200 >> 8 = 200. A colour byte above its alpha
        // overshoots: 200 would give 400 and is held at 255.
        const unsigned m = 65536 / a;
        for (int c = 0; c < 3; ++c) q[c] = static_cast<unsigned char>(std::min(255u, (m * q[c]) >> 8));
    });
    return 0;
}

// The matrix layer is a separate product: without it (or without a matrix
// of the name) there is nothing to exchange with; its matrix records are
// its own and not known here, so a matrix found is left as it is.
t_qor_err matrix_exchange(image *x, long argc, atom *argv) {
    if (!x->surface || argc < 1 || !obex_brz_init()) return -1;
    (void)object_findregistered(S("brizel"), atom_getsym(argv));
    return -1;
}

t_qor_err fromnamedmatrix(image *x, long argc, atom *argv) { return matrix_exchange(x, argc, argv); }

t_qor_err tonamedmatrix(image *x, long argc, atom *argv) { return matrix_exchange(x, argc, argv); }

// Hands out the object's own surface, not a copy, and null when there are no pixels. The pointer
// goes stale once read, scale, swapxy or a new size replaces the surface.
t_jsurface *sketch_image_getsurface(image *x) { return x->surface; }

// --- The size attribute -----------------------------------------------------------

t_qor_err sketch_image_size_get(image *x, object *, long *ac, atom **av) {
    char alloc;
    if (atom_alloc_array(2, ac, av, &alloc) != 0) return -1;
    *ac = 2;
    atom_setlong(*av, x->width);
    atom_setlong(*av + 1, x->height);
    return 0;
}

// One number makes a square. The pixels are replaced by opaque black even when the size stays the
// same.
t_qor_err sketch_image_size_set(image *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    const auto w = static_cast<long>(clamped_integer(atom_getlong(av)));
    const auto h = ac > 1 ? static_cast<long>(clamped_integer(atom_getlong(av + 1))) : w;
    rebuild(x, w, h);
    return 0;
}

// --- Life ----------------------------------------------------------------------

void *sketch_image_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<image *>(object_alloc(g_class));
    if (!x) return nullptr;
    // The surface must be null before the paths below run: replace_surface destroys whatever is
    // there, and copy_object tests it.
    x->width = x->height = 32;
    x->surface = nullptr;
    if (argc <= 0 || !argv) {
        rebuild(x, 32, 32);
        return x;
    }
    const bool leading = argv[0].type == ATOM_OBJ || argv[0].type == ATOM_SYM;
    if (argc == 1 && argv[0].type == ATOM_OBJ) {
        copy_object(x, atom_getobj(argv));
        return x;
    }
    if (argc == 1 && argv[0].type == ATOM_SYM) {
        read_file(x, atom_getsym(argv));
        return x;
    }
    const long first = leading ? 1 : 0;
    if (argc > first) {
        // Sides below 2, zero and negative ones included, become 1. A lone width serves as the
        // height too.
        auto side = [](t_atom_long v) { return v < 2 ? 1L : static_cast<long>(clamped_integer(v)); };
        x->width = side(atom_getlong(argv + first));
        x->height = argc > first + 1 ? side(atom_getlong(argv + first + 1)) : x->width;
    }
    // A successful copy or read replaces these sizes with the source's own. If the read fails, the
    // object is still returned, with the sizes kept and no pixels.
    if (argv[0].type == ATOM_OBJ)
        copy_object(x, atom_getobj(argv));
    else if (argv[0].type == ATOM_SYM)
        read_file(x, atom_getsym(argv));
    else
        rebuild(x, x->width, x->height);
    return x;
}

void sketch_image_free(image *x) { replace_surface(x, nullptr); }

void register_class() {
    if (g_class) return;
    qorclass *c = class_new("sketch_image", as_method(sketch_image_new), as_method(sketch_image_free),
                            sizeof(t_sketch_image), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_obexoffset_set(c, offsetof(t_sketch_image, obex));
    struct entry {
        const char *name;
        method fn;
    };
    const entry messages[] = {
        {"read", as_method(answering<read>)},
        {"setpixel", as_method(answering<setpixel>)},
        {"getpixel", as_method(sketch_image_getpixel)},
        {"clear", as_method(answering<clear>)},
        {"clearchannel", as_method(answering<clearchannel>)},
        {"adjustchannel", as_method(answering<adjustchannel>)},
        {"flip", as_method(answering<flip>)},
        {"swapxy", as_method(answering<swapxy>)},
        {"scale", as_method(answering<scale>)},
        {"premultiply", as_method(answering<premultiply>)},
        {"unpremultiply", as_method(answering<unpremultiply>)},
        {"fromnamedmatrix", as_method(answering<fromnamedmatrix>)},
        {"tonamedmatrix", as_method(answering<tonamedmatrix>)},
        {"copypixels", as_method(answering<copypixels>)},
        {"blendpixels", as_method(answering<blendpixels>)},
        {"copychannel", as_method(answering<copychannel>)},
        {"blendchannel", as_method(answering<blendchannel>)},
        {"alphachroma", as_method(answering<alphachroma>)},
    };
    for (const entry &m : messages) class_addmethod(c, m.fn, m.name, ARG_ATOMSRET, 0);
    class_addmethod(c, as_method(sketch_image_getsurface), "getsurface", ARG_DIRECT, 0);
    class_addmethod(c, as_method(sketch_image_getsurface), "get_image_surface", ARG_DIRECT, 0);
    // With a setter of its own, a new size also rebuilds the surface instead of just changing the
    // two numbers in the record.
    class_addattr(c, attr_offset_array_new("size", gensym("long"), 2, 0, as_method(sketch_image_size_get),
                                           as_method(sketch_image_size_set), 0,
                                           static_cast<long>(offsetof(t_sketch_image, width))));
    class_register(gensym("nobox"), c);
    // Set last, so a failed class_new leaves it null and a later call tries again; once set,
    // further calls do nothing.
    g_class = c;
}

}  // namespace

}  // namespace qor::graphics

extern "C" void sketch_image_init(void) { qor::graphics::register_class(); }
