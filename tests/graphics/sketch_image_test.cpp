// The editable image object: creation, size (and the sizes it refuses),
// pixels and channels, mirroring, transposing, resampling, alpha
// conversion, files, matrices; and composing: pixel rectangles copied and
// blended from images and from a drawing surface drawn at twice its size,
// channels copied and blended, chroma keying.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_bitwrap.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

namespace {

using bgra = std::array<int, 4>;  // memory order: blue, green, red, alpha

// Takes the arguments by value because the call needs a pointer to atoms that are not const. The
// object is not recorded for TearDown: the caller frees it or passes it to keep.
object *make(std::vector<atom> args = {}) {
    return static_cast<object *>(
        object_new_typed(gensym("nobox"), gensym("sketch_image"), static_cast<long>(args.size()), args.data()));
}

// Gives the method's direct return, where 0 is success and -1 failure in the tests below. Whatever
// it leaves in rv is dropped, so a message that answers through rv, such as getpixel, needs its
// own helper.
long call(object *x, const char *message, std::vector<atom> args = {}) {
    atom rv{};
    return static_cast<long>(object_method_typed(x, gensym(message), static_cast<long>(args.size()), args.data(), &rv));
}

// The surface stays the image's own, so nothing here releases it. Messages that resize the image
// can replace it, so the tests ask again each time. Null means the image has no pixels.
t_jsurface *surface_of(object *x) { return static_cast<t_jsurface *>(object_method(x, gensym("get_image_surface"))); }

// Reads the size the object reports, while pixels_of measures the real surface. Tests compare both
// so that the two cannot drift apart unnoticed.
std::pair<long, long> size_of(object *x) {
    t_atom_long v[2] = {0, 0};
    object_attr_getlong_array(x, gensym("size"), 2, v);
    return {static_cast<long>(v[0]), static_cast<long>(v[1])};
}

std::pair<long, long> pixels_of(object *x) {
    t_jsurface *s = surface_of(x);
    return {jgraphics_image_surface_get_width(s), jgraphics_image_surface_get_height(s)};
}

// Locks a single pixel and copies its four bytes before unlocking, since the pointer is valid only
// while locked. If the lock fails the result is -1 four times, which no stored byte can equal, so
// a comparison with real values fails visibly.
bgra raw(t_jsurface *s, long x, long y) {
    long stride = 0, bytes = 0;
    unsigned char *p = jgraphics_image_surface_lockpixels_readonly(s, x, y, 1, 1, &stride, &bytes);
    if (!p) return {-1, -1, -1, -1};
    bgra v{p[0], p[1], p[2], p[3]};
    jgraphics_image_surface_unlockpixels_readonly(s, p);
    return v;
}
bgra raw(object *x, long px, long py) { return raw(surface_of(x), px, py); }

// Stores the bytes exactly as given, without scaling colour by alpha. Values must be 0 to 255, as
// the cast wraps anything else. A failed assertion leaves just this helper; the calling test goes
// on.
void put(t_jsurface *s, long x, long y, bgra v) {
    long stride = 0, bytes = 0;
    unsigned char *p = jgraphics_image_surface_lockpixels(s, x, y, 1, 1, &stride, &bytes);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v[static_cast<size_t>(i)]);
    jgraphics_image_surface_unlockpixels(s, p);
}
void put(object *x, long px, long py, bgra v) { put(surface_of(x), px, py, v); }

// Every pixel of the image set to v.
void fill(object *x, bgra v) {
    const auto [w, h] = pixels_of(x);
    for (long y = 0; y < h; ++y)
        for (long px = 0; px < w; ++px) put(x, px, y, v);
}

// The answer arrives through rv as an atom array that this helper must free. Its numbers are
// copied out first because av points into that array. The order is red, green, blue, alpha, unlike
// bgra, and an answer without an object gives an empty vector.
std::vector<double> getpixel(object *x, std::vector<atom> args) {
    atom rv{};
    object_method_typed(x, gensym("getpixel"), static_cast<long>(args.size()), args.data(), &rv);
    std::vector<double> out;
    auto *a = reinterpret_cast<t_atomarray *>(atom_getobj(&rv));
    if (!a) return out;
    long ac = 0;
    atom *av = nullptr;
    atomarray_getatoms(a, &ac, &av);
    for (long i = 0; i < ac; ++i) out.push_back(atom_getfloat(av + i));
    object_free(a);
    return out;
}

// A stand-in for the scripting layer's drawing surface: it answers
// "getsurface" and has the attribute "fsaa".
struct t_sketch {
    // Must stay the first field: the struct is allocated and passed around as an object, so both
    // addresses have to be the same.
    object ob;
    // Owned by the sketch and destroyed with it in sketch_free.
    t_jsurface *surface;
    t_atom_long fsaa;
};
// Filled on the first make_sketch and shared by later ones, so the class is registered once per
// run.
qorclass *g_sketch_class = nullptr;

// Lends the pointer without giving it away; an image created from the sketch has to copy the
// pixels.
void *sketch_getsurface(t_sketch *x) { return x->surface; }
void sketch_free(t_sketch *x) { jgraphics_surface_destroy(x->surface); }

// The caller must pass the result to keep, whose object_free also releases the surface through
// sketch_free. With fsaa true, w and h are the doubled size, so the picture it stands for is half
// as wide and high.
t_sketch *make_sketch(long w, long h, bool fsaa) {
    if (!g_sketch_class) {
        qorclass *c = class_new("sketch", nullptr, as_method(sketch_free), sizeof(t_sketch), nullptr, 0);
        class_addmethod(c, as_method(sketch_getsurface), "getsurface", ARG_DIRECT, 0);
        // The attribute is read straight from the field at this offset, so the field's type has to
        // match the declared "long".
        class_addattr(c, attr_offset_new("fsaa", gensym("long"), 0, nullptr, nullptr,
                                         static_cast<long>(offsetof(t_sketch, fsaa))));
        class_register(gensym("nobox"), c);
        g_sketch_class = c;
    }
    auto *x = static_cast<t_sketch *>(object_alloc(g_sketch_class));
    x->surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, w, h);
    x->fsaa = fsaa;
    return x;
}

// Owns the objects handed to keep and frees each once after the test. An object freed by hand must
// therefore never be kept, or it would be freed twice.
class SketchImage : public ::testing::Test {
public:
    void TearDown() override {
        for (void *o : made) object_free(o);
    }
    object *keep(object *x) {
        made.push_back(x);
        return x;
    }
    // Public, so that a helper outside the fixture, such as ramp, can create images the fixture
    // will free.
    object *image(std::vector<atom> args = {}) { return keep(make(std::move(args))); }

protected:
    std::vector<void *> made;
};

// --- The object ------------------------------------------------------------------

TEST_F(SketchImage, CreationSizes) {
    struct row {
        std::vector<atom> args;
        long w, h;
    };
    // No arguments give 32 by 32 and a single number a square. Fractions are cut, so 3.5 becomes
    // 3, and sides below 1 are raised to 1, as 0 and -4 show.
    const row rows[] = {
        {{}, 32, 32}, {{L(1), L(1)}, 1, 1}, {{L(0), L(5)}, 1, 5}, {{L(7)}, 7, 7}, {{F(3.5), L(-4)}, 3, 1}};
    for (const row &r : rows) {
        object *x = image(r.args);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(size_of(x), std::make_pair(r.w, r.h));
        EXPECT_EQ(pixels_of(x), std::make_pair(r.w, r.h));
        EXPECT_EQ(raw(x, r.w - 1, r.h - 1), (bgra{0, 0, 0, 255}));  // opaque black
    }
}

TEST_F(SketchImage, SizeRebuildsOpaqueBlackAndRefusesWhatCannotBeMade) {
    object *x = image({L(4), L(4)});
    // A mark that must be gone after the resize, showing that the picture is rebuilt rather than
    // enlarged or kept. One number sets both sides.
    put(x, 0, 0, {1, 2, 3, 4});
    ASSERT_EQ(object_attr_setlong(x, gensym("size"), 10), 0);
    EXPECT_EQ(size_of(x), std::make_pair(10L, 10L));
    EXPECT_EQ(pixels_of(x), std::make_pair(10L, 10L));
    EXPECT_EQ(raw(x, 0, 0), (bgra{0, 0, 0, 255}));
    EXPECT_EQ(raw(x, 9, 9), (bgra{0, 0, 0, 255}));

    console heard;
    // Declared after heard and so destroyed before it, which keeps the console alive for as long
    // as the scope refers to it.
    core_table_scope scope(&heard);
    // 100000 x 100000 x 4 bytes would be 40 GB; INT64_MAX sides overflow any product.
    const std::vector<std::vector<atom>> vast = {
        {L(100000), L(100000)}, {L(INT64_MAX), L(INT64_MAX)}, {L(70000), L(1)}};
    // The last size, 70000 by 1, needs just 280000 bytes and is still refused, so a side has a
    // limit of its own besides the total.
    for (const auto &args : vast) {
        // Clears the messages of the previous size, so the count of 1 belongs to this attempt
        // alone.
        heard.clear();
        object_attr_setvalueof(x, gensym("size"), static_cast<long>(args.size()), const_cast<atom *>(args.data()));
        EXPECT_EQ(heard.count("sketch_image: could not create image"), 1);
        // A refused size also drops the old picture, unlike a failed read, which keeps it.
        EXPECT_EQ(surface_of(x), nullptr);
        // Without pixels messages do nothing and reading gives the defaults.
        EXPECT_EQ(getpixel(x, {L(0), L(0)}), (std::vector<double>{0, 0, 0, 1}));
        EXPECT_EQ(call(x, "premultiply"), -1);
        call(x, "setpixel", {L(0), L(0), F(1), F(1), F(1), F(1)});
        call(x, "flip");
        call(x, "swapxy");
        // Scaling resamples existing pixels, so it must not bring a surface into being here.
        call(x, "scale", {L(8), L(8)});
        EXPECT_EQ(surface_of(x), nullptr);

        // Uses make because it is freed inside the loop. Creation still succeeds when the picture
        // cannot be made: the object exists, without pixels.
        object *made_vast = make(args);
        ASSERT_NE(made_vast, nullptr);
        EXPECT_EQ(surface_of(made_vast), nullptr);
        object_free(made_vast);
    }
    // The object recovers: a size that can be made gives it pixels again.
    object_attr_setlong(x, gensym("size"), 3);
    EXPECT_EQ(pixels_of(x), std::make_pair(3L, 3L));
}

TEST_F(SketchImage, PixelsAreWrittenAndReadAsFloats) {
    object *x = image({L(8), L(8)});
    // Reading outside the image gives opaque black, the same answer as reading an image without
    // pixels.
    EXPECT_EQ(getpixel(x, {L(-1), L(0)}), (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(getpixel(x, {L(8), L(0)}), (std::vector<double>{0, 0, 0, 1}));
    // Values are limited to 0 to 1, scaled by 255 and cut: 2 becomes 255, -1 becomes 0, and 0.5
    // gives 127.5, stored as 127. Reading back therefore returns 127 / 255, about 0.498, rather
    // than 0.5.
    call(x, "setpixel", {L(3), L(3), F(2), F(-1), F(0.5), F(1)});
    EXPECT_EQ(raw(x, 3, 3), (bgra{127, 0, 255, 255}));
    const std::vector<double> back = getpixel(x, {L(3), L(3)});
    ASSERT_EQ(back.size(), 4u);
    EXPECT_FLOAT_EQ(back[0], 1.0f);
    EXPECT_FLOAT_EQ(back[1], 0.0f);
    EXPECT_FLOAT_EQ(back[2], 127 / 255.0f);
    EXPECT_FLOAT_EQ(back[3], 1.0f);
    call(x, "setpixel", {L(-1), L(3), F(1), F(1), F(1), F(1)});  // outside: nothing
    call(x, "setpixel", {L(3), L(8), F(1), F(1), F(1), F(1)});
    call(x, "setpixel", {L(0), L(0), F(NAN), F(1), F(1)});  // alpha defaults to 1; not-a-number is 0
    EXPECT_EQ(raw(x, 0, 0), (bgra{255, 255, 0, 255}));

    // Red 0.2 * 255 = 51, green 102, blue 153 and alpha 204, which memory order shows as blue
    // first.
    call(x, "clear", {F(0.2), F(0.4), F(0.6), F(0.8)});
    EXPECT_EQ(raw(x, 7, 7), (bgra{153, 102, 51, 204}));
    call(x, "clearchannel", {S("green"), F(1)});
    EXPECT_EQ(raw(x, 5, 2), (bgra{153, 255, 51, 204}));
}

TEST_F(SketchImage, ChannelsAdjustWithSaturationAndUnknownNamesChangeNothing) {
    object *x = image({L(2), L(2)});
    fill(x, {10, 20, 30, 255});
    // The factor applies to the byte and the offset is in units of 255: 255 * 0.5 + 0 = 127.5,
    // kept as 127. For red below, 30 * 1 + 255 = 285 is limited to 255.
    EXPECT_EQ(call(x, "adjustchannel", {S("alpha"), F(0.5), F(0)}), 0);
    EXPECT_EQ(raw(x, 1, 1)[3], 127);
    call(x, "adjustchannel", {S("red"), F(1), F(1)});
    EXPECT_EQ(raw(x, 1, 1)[2], 255);
    call(x, "adjustchannel", {S("blue"), F(-1), F(0.5)});  // 127 + floor(-10) = 117
    EXPECT_EQ(raw(x, 0, 0)[0], 117);
    // The negative offset outweighs the product, so the result is 0. The sum is far beyond any
    // integer type, so it has to be limited before it is converted.
    call(x, "adjustchannel", {S("green"), F(1e300), F(-1e300)});
    EXPECT_EQ(raw(x, 0, 0)[1], 0);
    const bgra before = raw(x, 0, 0);
    EXPECT_EQ(call(x, "adjustchannel", {S("purple"), F(2), F(1)}), -1);
    // Channel names are matched with their case, so "Red" is as unknown as "purple", and neither
    // call may touch a pixel.
    EXPECT_EQ(call(x, "clearchannel", {S("Red"), F(0)}), -1);
    EXPECT_EQ(raw(x, 0, 0), before);
}

TEST_F(SketchImage, FlipSwapAndScale) {
    object *x = image({L(3), L(2)});
    // Each pixel records its own position, x in blue and y in green, so every later check can tell
    // where a pixel came from.
    for (long y = 0; y < 2; ++y)
        for (long px = 0; px < 3; ++px) put(x, px, y, {static_cast<int>(px), static_cast<int>(y), 0, 255});
    // The first argument mirrors left to right and the second, left at 0, top to bottom. Pixel (0,
    // 0) now holds what was at x = 2.
    call(x, "flip", {L(1), L(0)});
    EXPECT_EQ(raw(x, 0, 0), (bgra{2, 0, 0, 255}));
    EXPECT_EQ(raw(x, 2, 1), (bgra{0, 1, 0, 255}));
    // Undoes the first mirroring, so the half turn is measured from the starting picture: (0, 0)
    // then holds what was at (2, 1).
    call(x, "flip", {L(1), L(0)});
    call(x, "flip");  // a half turn
    EXPECT_EQ(raw(x, 0, 0), (bgra{2, 1, 0, 255}));
    EXPECT_EQ(raw(x, 2, 1), (bgra{0, 0, 0, 255}));
    // A second half turn restores the starting picture, which the check after swapxy relies on.
    call(x, "flip");

    call(x, "swapxy");
    EXPECT_EQ(size_of(x), std::make_pair(2L, 3L));
    EXPECT_EQ(pixels_of(x), std::make_pair(2L, 3L));
    // After the swap the pixel at (px, y) came from (y, px), so blue holds y and green holds px.
    for (long y = 0; y < 3; ++y)
        for (long px = 0; px < 2; ++px)
            EXPECT_EQ(raw(x, px, y), (bgra{static_cast<int>(y), static_cast<int>(px), 0, 255}));

    // The arguments are target sizes in pixels, not factors, and a side is at least 4: asking for
    // 2 by 2 gives 4 by 4, while 9 and 17 below are taken as they are.
    call(x, "scale", {L(2), L(2)});
    EXPECT_EQ(pixels_of(x), std::make_pair(4L, 4L));
    EXPECT_EQ(size_of(x), std::make_pair(4L, 4L));
    call(x, "scale", {L(9)});  // the height stays
    EXPECT_EQ(pixels_of(x), std::make_pair(9L, 4L));
    fill(x, {60, 70, 80, 255});
    // Resampling mixes neighbours, and equal neighbours must give the same colour again without
    // rounding drift. Pixel (8, 3) is the centre of 17 by 7.
    call(x, "scale", {L(17), L(7)});
    EXPECT_EQ(raw(x, 8, 3), (bgra{60, 70, 80, 255}));  // a flat image stays flat
    call(x, "scale");                                  // nothing
    EXPECT_EQ(pixels_of(x), std::make_pair(17L, 7L));
}

TEST_F(SketchImage, PremultiplyingAndBackLosesPrecisionAndTransparentColour) {
    object *x = image({L(3), L(1)});
    // 201 * 100 / 255 = 78.8 is stored as 79. Going back, 79 * 255 / 100 = 201.45 comes out as
    // 202, so the round trip is off by one.
    put(x, 0, 0, {0, 0, 201, 100});
    // With alpha 0 the colours become 0 and cannot be recovered. The way back must also handle
    // this pixel without dividing by its alpha. Alpha 255, in the next pixel, changes nothing
    // either way.
    put(x, 1, 0, {50, 60, 70, 0});
    put(x, 2, 0, {50, 60, 70, 255});
    EXPECT_EQ(call(x, "premultiply"), 0);
    EXPECT_EQ(raw(x, 0, 0), (bgra{0, 0, 79, 100}));
    EXPECT_EQ(raw(x, 1, 0), (bgra{0, 0, 0, 0}));
    EXPECT_EQ(call(x, "unpremultiply"), 0);
    EXPECT_EQ(raw(x, 0, 0), (bgra{0, 0, 202, 100}));
    EXPECT_EQ(raw(x, 1, 0), (bgra{0, 0, 0, 0}));
    EXPECT_EQ(raw(x, 2, 0), (bgra{50, 60, 70, 255}));
}

TEST_F(SketchImage, FilesAreReadFromTheSearchPathOrKeepTheImage) {
    const std::string folder = scratch_folder("sketch_image_files");
    t_jsurface *picture = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 5, 3);
    // The mark sits in the last column and row, so a picture read back with a wrong size or row
    // stride would not show it there.
    put(picture, 4, 2, {10, 20, 30, 255});
    t_path path = 0;
    char name[QOR_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, name), 0);
    ASSERT_EQ(jgraphics_image_surface_writepng(picture, "picture.png", path, 72), 0);
    jgraphics_surface_destroy(picture);
    const std::string file = folder + "/picture.png";

    object *x = image({L(2), L(2)});
    // Reading replaces the picture and its size together, so the 2 by 2 image now reports 5 by 3.
    EXPECT_EQ(call(x, "read", {S(file)}), 0);
    EXPECT_EQ(size_of(x), std::make_pair(5L, 3L));
    EXPECT_EQ(raw(x, 4, 2), (bgra{10, 20, 30, 255}));
    // A name as the sole argument creates the image from that file, at the file's size.
    object *y = image({S(file)});
    EXPECT_EQ(pixels_of(y), std::make_pair(5L, 3L));

    console heard;
    core_table_scope scope(&heard);
    EXPECT_EQ(call(x, "read", {S("no_such_picture.png")}), -1);
    EXPECT_EQ(heard.count("sketch_image: can't find file no_such_picture.png"), 1);
    // A read without a file name fails and leaves the picture alone, like the missing file before
    // it.
    EXPECT_EQ(call(x, "read"), -1);
    EXPECT_EQ(raw(x, 4, 2), (bgra{10, 20, 30, 255}));
    // Found but not a picture: a file cut after its signature, a folder.
    {
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before the read below opens it.
        std::ofstream(folder + "/cut.png", std::ios::binary) << "\x89PNG\r\n\x1a\nIHDR";
        std::filesystem::create_directories(folder + "/folder.png");
        for (const std::string &bad : {folder + "/cut.png", folder + "/folder.png"}) {
            heard.clear();
            EXPECT_EQ(call(x, "read", {S(bad)}), -1) << bad;
            EXPECT_EQ(heard.count("sketch_image: can't read file " + bad), 1) << bad;
            EXPECT_EQ(size_of(x), std::make_pair(5L, 3L));
            EXPECT_EQ(raw(x, 4, 2), (bgra{10, 20, 30, 255}));
        }
    }

    // A failed file at creation leaves no pixels at all, not the 32 by 32 black picture given
    // without arguments.
    object *missing = image({S("no_such_picture.png")});
    EXPECT_EQ(surface_of(missing), nullptr);
    EXPECT_EQ(call(missing, "read", {S(file)}), 0);  // a later read gives it pixels
    EXPECT_EQ(pixels_of(missing), std::make_pair(5L, 3L));
}

TEST_F(SketchImage, WithoutTheMatrixLayerMatricesAnswerMinusOne) {
    object *x = image();
    ASSERT_EQ(obex_brz_init(), 0);
    // Both matrix messages fail without altering the picture, which keeps its default 32 by 32
    // size.
    EXPECT_EQ(call(x, "fromnamedmatrix", {S("m")}), -1);
    EXPECT_EQ(call(x, "tonamedmatrix", {S("m")}), -1);
    EXPECT_EQ(pixels_of(x), std::make_pair(32L, 32L));
}

TEST_F(SketchImage, CreatedFromAnotherObjectsImage) {
    object *a = image({L(3), L(2)});
    put(a, 2, 1, {1, 2, 3, 4});
    // The bytes are copied as they are, alpha 4 included, into a surface of the new image's own,
    // so later changes to one do not reach the other.
    object *b = image({O(a)});
    EXPECT_EQ(pixels_of(b), std::make_pair(3L, 2L));
    EXPECT_EQ(raw(b, 2, 1), (bgra{1, 2, 3, 4}));
    EXPECT_NE(surface_of(a), surface_of(b));
    object *c = image({O(a), L(9), L(9)});  // the object's size wins
    EXPECT_EQ(size_of(c), std::make_pair(3L, 2L));

    t_sketch *plain = make_sketch(4, 2, false);
    keep(&plain->ob);
    put(plain->surface, 3, 1, {9, 8, 7, 6});
    object *d = image({O(plain)});
    EXPECT_EQ(pixels_of(d), std::make_pair(4L, 2L));
    // Creation keeps a sketch's alpha, here 6. Copying from a sketch with copypixels makes the
    // pixels opaque instead.
    EXPECT_EQ(raw(d, 3, 1), (bgra{9, 8, 7, 6}));

    // Drawn at double size, so 5 by 4 becomes 2 by 2: the odd fifth column has no partner and is
    // dropped.
    t_sketch *doubled = make_sketch(5, 4, true);
    keep(&doubled->ob);
    put(doubled->surface, 0, 0, {4, 8, 255, 255});
    put(doubled->surface, 1, 0, {0, 0, 255, 255});
    put(doubled->surface, 0, 1, {0, 0, 255, 255});
    put(doubled->surface, 1, 1, {0, 0, 255, 1});
    object *e = image({O(doubled)});
    EXPECT_EQ(pixels_of(e), std::make_pair(2L, 2L));
    // Blue is 4 >> 2 = 1 and green 8 >> 2 = 2. Alpha sums to 255 * 3 + 1 = 766, and 766 >> 2 =
    // 191.
    EXPECT_EQ(raw(e, 0, 0), (bgra{1, 2, 255, 191}));  // each byte: the block's sum >> 2

    // Anything else leaves a blank image of the size asked for.
    object *other = keep(reinterpret_cast<object *>(atomarray_new(0, nullptr)));
    object *g = image({O(other), L(6), L(2)});
    EXPECT_EQ(pixels_of(g), std::make_pair(6L, 2L));
    EXPECT_EQ(raw(g, 5, 1), (bgra{0, 0, 0, 255}));
}

// --- Composing ---------------------------------------------------------------

// A row whose pixel k holds k in every colour byte.
object *ramp(SketchImage &t, long w) {
    // The fixture t owns the result. A byte holds k only up to 255, so w must not exceed 256 or
    // the values would repeat.
    object *x = t.image({L(w), L(1)});
    for (long k = 0; k < w; ++k) put(x, k, 0, {static_cast<int>(k), static_cast<int>(k), static_cast<int>(k), 255});
    return x;
}

TEST_F(SketchImage, CopyPixelsCutsTheRectangleAtBothImages) {
    object *src = ramp(*this, 20);
    object *dst = image({L(20), L(1)});
    // After the source come the target x and y, the source x and y, then width and height, where 0
    // takes the whole source. At target x -10 the first ten source pixels fall off the left edge,
    // so target pixel k gets k + 10 and pixels from 10 on stay black.
    EXPECT_EQ(call(dst, "copypixels", {O(src), L(-10), L(0), L(0), L(0), L(0), L(0)}), 0);
    for (long k = 0; k < 10; ++k) EXPECT_EQ(raw(dst, k, 0)[0], k + 10);
    EXPECT_EQ(raw(dst, 10, 0), (bgra{0, 0, 0, 255}));

    object *big = image({L(5), L(5)});
    fill(big, {7, 7, 7, 7});
    object *small = image({L(3), L(3)});
    // With just a position given, the 5 by 5 source goes to (1, 1) and is cut to the 2 by 2 area
    // left in the target.
    call(small, "copypixels", {O(big), L(1), L(1)});
    EXPECT_EQ(raw(small, 0, 0), (bgra{0, 0, 0, 255}));
    EXPECT_EQ(raw(small, 0, 2), (bgra{0, 0, 0, 255}));
    EXPECT_EQ(raw(small, 1, 1), (bgra{7, 7, 7, 7}));
    EXPECT_EQ(raw(small, 2, 2), (bgra{7, 7, 7, 7}));
    fill(small, {0, 0, 0, 255});
    // Source columns 18 and 19 are all that remain of the five asked for, so target pixels 0 and 1
    // are written and pixel 2 keeps its 0.
    call(small, "copypixels", {O(src), L(0), L(0), L(18), L(0), L(5), L(5)});  // cut at the source's edge
    EXPECT_EQ(raw(small, 1, 0)[0], 19);
    EXPECT_EQ(raw(small, 2, 0)[0], 0);

    // Vast integers neither overflow nor reach outside either image.
    const t_atom_long extremes[] = {INT64_MIN, INT64_MIN + 1, -4294967296LL, 4294967295LL, INT64_MAX};
    // Each pair is tried in both roles, as position and as size, so sums such as position plus
    // width would overflow 64 bits if added plainly. The values near 2^32 would turn into 0 or -1
    // if cut to 32 bits.
    for (t_atom_long a : extremes)
        for (t_atom_long b : extremes) {
            EXPECT_EQ(call(small, "copypixels", {O(big), L(a), L(0), L(b), L(0), L(b), L(a)}), 0);
            EXPECT_EQ(call(small, "blendpixels", {O(big), F(0.5), L(0), L(a), L(0), L(b), L(a), L(b)}), 0);
        }
    // An image copying from itself reads the pixels as they were.
    object *self = ramp(*this, 6);
    // Source and target overlap, shifted by one. Copying in place from left to right would spread
    // pixel 0 along the whole row, while the expected row holds 0 to 4 moved up by one.
    call(self, "copypixels", {O(self), L(1), L(0), L(0), L(0), L(5), L(1)});
    for (long k = 1; k < 6; ++k) EXPECT_EQ(raw(self, k, 0)[0], k - 1);

    // No source, or something that is not an object, counts as nothing to do and answers 0. The
    // channel messages answer -1 for a bad source.
    EXPECT_EQ(call(dst, "copypixels"), 0);
    EXPECT_EQ(call(dst, "copypixels", {S("nothing")}), 0);
}

TEST_F(SketchImage, BlendPixelsMixesByTheSourceAlpha) {
    object *src = image({L(2), L(1)});
    fill(src, {200, 200, 200, 255});
    object *dst = image({L(2), L(1)});
    fill(dst, {100, 100, 100, 77});
    // The weight is 0.5 * 255 cut to 127: (127 * 200 + 129 * 100) >> 8 = 38300 >> 8 = 149.
    call(dst, "blendpixels", {O(src), F(0.5)});
    EXPECT_EQ(raw(dst, 1, 0), (bgra{149, 149, 149, 77}));  // (127 s + 129 d) >> 8; alpha kept
    fill(dst, {100, 100, 100, 77});
    // A full amount has to reach the source exactly. The same sum with a weight of 255 would give
    // 51100 >> 8 = 199, one short of 200.
    call(dst, "blendpixels", {O(src), F(1)});
    EXPECT_EQ(raw(dst, 0, 0), (bgra{200, 200, 200, 77}));
    fill(dst, {100, 100, 100, 77});
    call(dst, "blendpixels", {O(src), F(7)});  // limited to 1
    EXPECT_EQ(raw(dst, 0, 0), (bgra{200, 200, 200, 77}));
    put(src, 0, 0, {200, 200, 200, 0});
    fill(dst, {100, 100, 100, 77});
    call(dst, "blendpixels", {O(src), F(1)});
    EXPECT_EQ(raw(dst, 0, 0), (bgra{100, 100, 100, 77}));  // a transparent source leaves it
}

TEST_F(SketchImage, DrawingSurfacesGiveOpaquePixelsAveragedWhenDrawnDouble) {
    t_sketch *plain = make_sketch(2, 1, false);
    keep(&plain->ob);
    // Alpha 0 in a drawing surface does not make the pixel transparent: copying it gives alpha
    // 255, and blending uses the amount alone.
    put(plain->surface, 0, 0, {10, 20, 30, 0});
    object *dst = image({L(2), L(1)});
    call(dst, "copypixels", {O(plain)});
    EXPECT_EQ(raw(dst, 0, 0), (bgra{10, 20, 30, 255}));
    fill(dst, {100, 100, 100, 9});
    call(dst, "blendpixels", {O(plain), F(0.5)});  // K = 127, whatever the source alpha
    // (1270 + 12900) >> 8 = 14170 >> 8 = 55; the target's alpha of 9 is kept.
    EXPECT_EQ(raw(dst, 0, 0)[0], (127 * 10 + 129 * 100) >> 8);
    EXPECT_EQ(raw(dst, 0, 0)[3], 9);

    t_sketch *doubled = make_sketch(4, 2, true);
    keep(&doubled->ob);
    // The 4 by 2 surface stands for 2 by 1. Target pixel 1 averages columns 2 and 3 over both
    // rows: (40 + 0 + 0 + 40) / 4 = 20. Its alpha is 255 although the block's alphas are all 0.
    put(doubled->surface, 2, 0, {40, 0, 0, 0});
    put(doubled->surface, 3, 1, {40, 0, 0, 0});
    fill(dst, {1, 1, 1, 1});
    call(dst, "copypixels", {O(doubled)});
    EXPECT_EQ(raw(dst, 0, 0), (bgra{0, 0, 0, 255}));
    EXPECT_EQ(raw(dst, 1, 0), (bgra{20, 0, 0, 255}));
}

TEST_F(SketchImage, ChannelsCopyAndBlendOverTheCommonArea) {
    object *src = image({L(2), L(2)});
    fill(src, {0, 0, 200, 55});
    object *dst = image({L(3), L(3)});
    fill(dst, {0, 0, 9, 255});
    // The last argument inverts the value on its way: 255 - 55 = 200 goes from alpha into red. The
    // source is 2 by 2, so column 2 and row 2 of the target keep their 9.
    EXPECT_EQ(call(dst, "copychannel", {O(src), S("alpha"), S("red"), L(1)}), 0);
    EXPECT_EQ(raw(dst, 1, 1)[2], 200);
    EXPECT_EQ(raw(dst, 2, 1)[2], 9);
    EXPECT_EQ(raw(dst, 0, 2)[2], 9);

    struct row {
        double amount;
        int s, d, expected;
    };
    // The result is d + amount * (s - d), limited to 0 to 255. Unlike in blendpixels the amount is
    // not limited: 3 gives 100 + 3 * 100 = 400, stored as 255, and -2 gives 100 - 200 = -100,
    // stored as 0.
    const row rows[] = {{0.5, 200, 100, 150}, {1, 200, 100, 200}, {0, 200, 100, 100},
                        {3, 200, 100, 255},   {3, 100, 200, 0},   {-2, 200, 100, 0}};
    for (const row &r : rows) {
        fill(src, {0, 0, r.s, 255});
        fill(dst, {0, r.d, 0, 255});
        EXPECT_EQ(call(dst, "blendchannel", {O(src), F(r.amount), S("red"), S("green")}), 0);
        EXPECT_EQ(raw(dst, 0, 0)[1], r.expected) << "amount " << r.amount;
    }

    const bgra before = raw(dst, 0, 0);
    // A wrong channel name on either side, or a source that is not an object, fails before any
    // pixel is written.
    EXPECT_EQ(call(dst, "copychannel", {O(src), S("alpha"), S("cyan")}), -1);
    EXPECT_EQ(call(dst, "blendchannel", {O(src), F(1), S("x"), S("red")}), -1);
    EXPECT_EQ(call(dst, "copychannel", {S("src")}), -1);
    EXPECT_EQ(raw(dst, 0, 0), before);
}

TEST_F(SketchImage, ChromaKeyingSetsAlphaByDistanceAndKeepsColours) {
    object *x = image({L(4), L(1)});
    // Measured from a green key: an exact match, blue off by 38 / 255 = 0.149, blue off by 50 /
    // 255 = 0.196, and a colour far away.
    const bgra pixels[] = {{0, 255, 0, 255}, {0, 255, 38, 255}, {0, 255, 50, 255}, {200, 30, 10, 255}};
    // Keying overwrites alpha in the image itself, so each row has to start again from the same
    // pixels.
    auto reset = [&] {
        for (long k = 0; k < 4; ++k) put(x, k, 0, pixels[k]);
    };
    struct row {
        std::vector<atom> args;
        std::array<int, 4> alphas;
    };
    // The arguments are the key's red, green and blue, the tolerance, the fade width, then the
    // alpha at the key and the alpha far from it. Swapping the last two in the second row reverses
    // the result. In the third row no tolerance or fade is left, so just the exact match is keyed.
    // The fourth shows limiting: 3 and 5 act as 1 and a fade of -0.1 as 0.1 would.
    const row rows[] = {
        {{F(0), F(1), F(0), F(0.1), F(0.1), F(0), F(1)}, {0, 132, 255, 255}},
        {{F(0), F(1), F(0), F(0.1), F(0.1), F(1), F(0)}, {255, 122, 0, 0}},
        {{F(0), F(1), F(0), F(-0.1), F(0), F(0), F(1)}, {0, 255, 255, 255}},
        {{F(0), F(3), F(0), F(0.1), F(-0.1), F(0), F(5)}, {0, 132, 255, 255}},
        // A value that is not a number counts as not given.
        {{F(NAN), F(1), F(0), F(0.1), F(0.1), F(0), F(1)}, {0, 132, 255, 255}},
        {{F(0), F(1), F(0), F(NAN), F(0.1), F(0), F(1)}, {0, 255, 255, 255}},
    };
    for (const row &r : rows) {
        reset();
        call(x, "alphachroma", r.args);
        for (long k = 0; k < 4; ++k) {
            // Starts from the original pixel and replaces only alpha, so the comparison also fails
            // if keying altered a colour.
            bgra expected = pixels[k];
            expected[3] = r.alphas[static_cast<size_t>(k)];
            EXPECT_EQ(raw(x, k, 0), expected) << "pixel " << k;
        }
    }
}

}  // namespace
