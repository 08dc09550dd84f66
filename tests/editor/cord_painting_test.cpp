// Cords painting themselves into an image through a windowless view's
// drawing context: the painter chosen by the outlet's message type (signal
// cords dashed in the signal colour with a grey border; matrix, texture and
// geometry cords dashed over their contrast; other cords a filled outline in
// their colour, its border matching the stroked outline's, following the
// cord when it moves), painters added by type and replaced, the cord's
// fallback type, the wider multichannel cord, the dot at a half-made cord's
// free end, the selection halo and the colour a cord paints with.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "test_support.h"

using namespace qor::test;

namespace {

// A box object with one outlet of the type its first argument names
// (untyped without one), reporting the channels of that outlet to a probe,
// taking any message in.
struct typed_object {
    // First member, so a pointer to the struct is also a pointer to its object header.
    object ob;
};

// Returned by reference so that a test can assign the count. It is one value shared by every
// cp.typed object and it outlives a test, which is why SetUp puts it back to 1.
long &channels_reported() {
    static long n = 1;
    return n;
}

void typed_probechannels(typed_object *, long, long *count) { *count = channels_reported(); }
void typed_anything(typed_object *, symbol *, long, atom *) {}

// Declared ahead because typed_class registers this constructor while the constructor itself needs
// typed_class to allocate.
void *typed_new(symbol *, long argc, atom *argv);

qorclass *typed_class() {
    // The initialiser runs on the first call only, so the class is registered once per process
    // although SetUp calls this before each test.
    static qorclass *c = [] {
        qorclass *k = class_new("cp.typed", as_method(typed_new), nullptr, sizeof(typed_object), nullptr, ARG_ATOMS, 0);
        // The name has to be the outlet's type followed by "_probechannels", the form
        // standin_getchannels builds when it looks the method up.
        class_addmethod(k, as_method(typed_probechannels), "multichannelsignal_probechannels", ARG_DIRECT, 0);
        class_addmethod(k, as_method(typed_anything), "anything", ARG_ATOMS, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

void *typed_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<typed_object *>(object_alloc(typed_class()));
    // The outlet is typed only when the first argument is a symbol: "cp.typed signal" gives a
    // "signal" outlet, while no argument or a number passes nullptr.
    outlet_new(x, argc > 0 && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv)->name : nullptr);
    return x;
}

// Until the cords ask their source for its channels themselves: the count of
// the source object's "<type>_probechannels", 1 without one.
t_qor_err standin_getchannels(t_jpatchline *l, symbol *, long, atom *, atom *rv) {
    // Stays 1 when the cord has no source box, no outlet, no outlet type, or a source without the
    // probe method.
    long count = 1;
    object *owner = l->box1 ? jbox_get_object(&l->box1->b_ob) : nullptr;
    symbol *type = l->outlet ? outlet_gets2(l->outlet, nullptr, nullptr) : nullptr;
    if (owner && type) {
        const std::string name = std::string(type->name) + "_probechannels";
        // The pointer is cast back to the probe's real signature before the call, since calling
        // through any other function type is undefined. It must change together with
        // typed_probechannels, which ignores the 0 and writes the count through the pointer.
        if (method m = zgetfn(owner, gensym(name.c_str())))
            reinterpret_cast<void (*)(object *, long, long *)>(reinterpret_cast<void (*)()>(m))(owner, 0, &count);
    }
    // The count travels in the atom, and the return value is only the error code. A caller that
    // passes no atom gets nothing written.
    if (rv) atom_setlong(rv, count);
    return 0;
}

// A painter that covers the whole image in one colour and counts its calls.
struct flood {
    // These counters last for the whole process, so a test sets them to 0 before it paints.
    static inline int first = 0, second = 0;
};
// Fetches the context from the view it is handed, so it draws only while a context is set there.
// Painting without a clip or a path fills the whole surface, which lets a pixel far from the cord
// tell which painter ran.
void paint_flood(object *view, double r, double g, double b) {
    t_jgraphics *ctx = patcherview_get_jgraphics(view);
    jgraphics_set_source_rgba(ctx, r, g, b, 1);
    jgraphics_paint(ctx);
}
void flood_red(t_jpatchline *, object *view, long, long) {
    ++flood::first;
    paint_flood(view, 1, 0, 0);
}
void flood_green(t_jpatchline *, object *view, long, long) {
    ++flood::second;
    paint_flood(view, 0, 1, 0);
}

struct rgb {
    double r, g, b;
};
const rgb kWhite{1, 1, 1};
// 180 / 255 is about 0.706, only 0.006 from the dot's 0.7, so near() cannot tell the two greys
// apart at its default tolerance.
const rgb kBorderGrey{180 / 255.0, 180 / 255.0, 180 / 255.0};
const rgb kDotGrey{0.7, 0.7, 0.7};

// Every channel must be within the tolerance on its own, and alpha is not compared. The default
// 0.03 is a little under 8 steps of 255, which leaves room for rounding to 8-bit pixels.
bool near(const t_jrgba &c, const rgb &want, double tolerance = 0.03) {
    return std::fabs(c.red - want.r) <= tolerance && std::fabs(c.green - want.g) <= tolerance &&
           std::fabs(c.blue - want.b) <= tolerance;
}
bool same_colour(const t_jrgba &c, const t_jrgba &other, double tolerance) {
    return near(c, rgb{other.red, other.green, other.blue}, tolerance);
}

std::string text(const t_jrgba &c) {
    return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " + std::to_string(c.blue) + ")";
}

// An image of the canvas from (0, 0), painted at a zoom on white.
class image {
public:
    // Width and height are in canvas units: 60 by 160 at zoom 8 makes a surface of 480 by 1280
    // pixels.
    image(double width, double height, double zoom) : zoom_(zoom) {
        surface_ = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, std::lround(width * zoom),
                                                  std::lround(height * zoom));
        g_ = jgraphics_create_zoomed(surface_, zoom);
        // White goes in first so that a pixel no painter touched reads as kWhite, which many
        // expectations rely on.
        jgraphics_set_source_rgba(g_, 1, 1, 1, 1);
        jgraphics_paint(g_);
    }
    // The context draws into the surface, so it is released before the surface is.
    ~image() {
        jgraphics_destroy(g_);
        jgraphics_surface_destroy(surface_);
    }
    // The destructor releases both handles, so a copy would release them a second time.
    image(const image &) = delete;
    image &operator=(const image &) = delete;
    t_jgraphics *context() const { return g_; }
    // The pixel under the canvas point.
    t_jrgba at(double x, double y) const {
        t_jrgba c{};
        // Rounds down because pixel n covers n / zoom up to (n + 1) / zoom: at zoom 8, x = 21.3
        // becomes 170.4 and reads pixel 170.
        jgraphics_image_surface_get_pixel(surface_, static_cast<long>(std::floor(x * zoom_)),
                                          static_cast<long>(std::floor(y * zoom_)), &c);
        return c;
    }

private:
    double zoom_;
    t_jsurface *surface_ = nullptr;
    t_jgraphics *g_ = nullptr;
};

class CordPainting : public ::testing::Test {
protected:
    // Eight pixels to a unit makes a border 0.5 wide cover four pixels, enough to sample it apart
    // from the stroke and the background.
    static constexpr double kZoom = 8;

    void SetUp() override {
        install_patcher_standins();
        typed_class();
        // A fatal failure here ends SetUp with patcher and view still null. GoogleTest then skips
        // the test body but still runs TearDown.
        qorclass *cords = class_findbyname(gensym("nobox"), gensym("jpatchline"), nullptr);
        ASSERT_NE(cords, nullptr);
        if (!class_mess(cords, gensym("getchannels")))
            class_addmethod(cords, as_method(standin_getchannels), "getchannels", ARG_ATOMSRET, 0);
        // The multichannel test leaves this at 2, which would widen cords in a test that runs
        // after it.
        channels_reported() = 1;
        patcher = make_patcher();
        view = make_view(patcher);
    }
    void TearDown() override {
        // The view was made from the patcher, so it goes first.
        object_free(view);
        object_free(patcher);
    }

    // A box sending the type above a box receiving it: the cord between
    // them runs straight down.
    t_jpatchline *vertical_cord(const std::string &type) {
        // The type becomes the box's first argument, which typed_new turns into the outlet's type.
        // Both boxes share x = 20, which is what keeps the cord vertical for across() and
        // runs_down().
        t_jbox *from = make_newobj(patcher, "cp.typed " + type, 20, 20);
        t_jbox *to = make_newobj(patcher, "cp.typed", 20, 120);
        if (!from || !to) return nullptr;
        return connect(patcher, from, 0, to, 0);
    }

    void paint(t_jpatchline *l, const image &into, long halo = 0) {
        // The view holds the context only during the call. The image owns it and may be destroyed
        // right after, so leaving it set would give the view a dangling pointer.
        patcherview_set_jgraphics(view, into.context());
        // The halo flag is widened to pointer size because it travels as an untyped message
        // argument.
        object_method(l, gensym("paint"), view, reinterpret_cast<void *>(halo), nullptr);
        patcherview_set_jgraphics(view, nullptr);
    }

    // The pixel d units right of the cord's middle row, at its x.
    t_jrgba across(const image &im, t_jpatchline *l, double d) {
        double x = 0, y = 0, ex = 0, ey = 0;
        jpatchline_getstartpoint(l, &x, &y);
        jpatchline_getendpoint(l, &ex, &ey);
        return im.at(x + d, (y + ey) / 2);
    }

    // The runs of one colour down the middle of a vertical cord, 8 units
    // from each end, their lengths in units.
    struct run {
        t_jrgba colour;
        double length;
    };
    // Steps one pixel at a time, so lengths come in multiples of 0.125. The first and last runs
    // are cut wherever the 8-unit margins fall, so callers measure only the runs between them.
    std::vector<run> runs_down(const image &im, t_jpatchline *l) {
        double x = 0, y0 = 0, x1 = 0, y1 = 0;
        jpatchline_getstartpoint(l, &x, &y0);
        jpatchline_getendpoint(l, &x1, &y1);
        std::vector<run> runs;
        for (double y = y0 + 8; y < y1 - 8; y += 1 / kZoom) {
            const t_jrgba c = im.at(x, y);
            // Compares with the first pixel of the run rather than the previous one, so a slow
            // drift in colour also starts a new run.
            if (runs.empty() || !same_colour(c, runs.back().colour, 0.02)) runs.push_back({c, 0});
            runs.back().length += 1 / kZoom;
        }
        return runs;
    }

    object *patcher = nullptr;
    object *view = nullptr;
};

// Expected contrasts come from the library call, so the tests fix the amount of contrast and not
// the resulting numbers.
t_jrgba contrast_of(const t_jrgba &c, double amount) {
    t_jrgba out{};
    jgraphics_jrgba_contrasting(&out, &c, amount);
    return out;
}

TEST_F(CordPainting, ASignalCordIsTwoWideInTheSignalColourWithAContrastingDashAndAGreyBorder) {
    t_jpatchline *l = vertical_cord("signal");
    ASSERT_NE(l, nullptr);
    t_jrgba signal{};
    // Read from the patcher rather than written out, so the test still holds if the default colour
    // changes.
    ASSERT_EQ(object_attr_getjrgba(patcher, gensym("default_sigplcolor"), &signal), 0);
    const t_jrgba dash = contrast_of(signal, 0.75);
    const rgb body{signal.red, signal.green, signal.blue}, dashed{dash.red, dash.green, dash.blue};
    image im(60, 160, kZoom);
    paint(l, im);

    double x = 0, y0 = 0, x1 = 0, y1 = 0;
    jpatchline_getstartpoint(l, &x, &y0);
    jpatchline_getendpoint(l, &x1, &y1);
    ASSERT_DOUBLE_EQ(x, x1);
    // Down the middle: runs of 4 in the colour and 4 in the contrast, in turn.
    const std::vector<run> runs = runs_down(im, l);
    // Guards the loop below, which would pass without checking anything on a cord with two runs or
    // fewer. Six runs leave four whole ones to measure.
    ASSERT_GE(runs.size(), 6u);
    for (size_t i = 1; i + 1 < runs.size(); ++i) {
        EXPECT_TRUE(near(runs[i].colour, body) || near(runs[i].colour, dashed)) << text(runs[i].colour);
        // One pixel of slack, because a dash may begin partway through a pixel.
        EXPECT_NEAR(runs[i].length, 4, 1 / kZoom) << "run " << i;
    }
    // Across: the stroke reaches 1 to each side, the border lies on its edge.
    for (double side : {-1.0, 1.0}) {
        const t_jrgba inside = across(im, l, side * 0.5);
        EXPECT_TRUE(near(inside, body) || near(inside, dashed)) << text(inside);
        // The border line is thin and lies over the edge of the stroke, so it gets twice the usual
        // tolerance.
        EXPECT_TRUE(near(across(im, l, side * 1.0), kBorderGrey, 0.06)) << text(across(im, l, side * 1.0));
        EXPECT_TRUE(near(across(im, l, side * 1.5), kWhite)) << text(across(im, l, side * 1.5));
    }
}

TEST_F(CordPainting, MatrixTextureAndGeometryCordsAreDashedFourOnTwoOffOverTheirContrastWithAContrastingBorder) {
    t_jrgba matrix{};
    ASSERT_EQ(object_attr_getjrgba(patcher, gensym("default_matrixplcolor"), &matrix), 0);
    struct row {
        const char *type;
        rgb colour;
    };
    for (const row &r : {row{"brz_matrix", {matrix.red, matrix.green, matrix.blue}},
                         row{"brz_gl_texture", {142 / 255.0, 198 / 255.0, 243 / 255.0}},
                         row{"brz_geometry", {240 / 255.0, 74 / 255.0, 90 / 255.0}}}) {
        // Each pass adds another cord at the same place, but only this one is painted, into an
        // image of its own, so earlier cords do not show.
        t_jpatchline *l = vertical_cord(r.type);
        ASSERT_NE(l, nullptr);
        const t_jrgba c{r.colour.r, r.colour.g, r.colour.b, 1};
        const t_jrgba k = contrast_of(c, 0.75);
        const rgb contrast{k.red, k.green, k.blue};
        image im(60, 160, kZoom);
        paint(l, im);
        const std::vector<run> runs = runs_down(im, l);
        ASSERT_GE(runs.size(), 6u) << r.type;
        for (size_t i = 1; i + 1 < runs.size(); ++i) {
            // Each run is classed by its colour before its length is checked, so it does not
            // matter whether the sampled column begins on a dash or on a gap.
            const bool dash = near(runs[i].colour, r.colour);
            EXPECT_TRUE(dash || near(runs[i].colour, contrast)) << r.type << ": " << text(runs[i].colour);
            EXPECT_NEAR(runs[i].length, dash ? 4 : 2, 1 / kZoom) << r.type << " run " << i;
        }
        for (double side : {-1.0, 1.0}) {
            EXPECT_TRUE(near(across(im, l, side * 1.0), contrast, 0.06)) << r.type << ": " << text(across(im, l, side));
            EXPECT_TRUE(near(across(im, l, side * 1.5), kWhite)) << r.type;
        }
    }
}

TEST_F(CordPainting, ACordOfAnUnknownTypeIsAFilledOutlineInItsColourWithAContrastingBorder) {
    t_jpatchline *l = vertical_cord("cp.unregistered");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(object_attr_getsym(l, gensym("defpaintmethod")), gensym(""));
    t_jrgba colour{};
    jpatchline_getcolor(l, &colour);
    // The contrast amount here is 0.4, where the dashed painters use 0.75.
    const t_jrgba border = contrast_of(colour, 0.4);
    image im(60, 160, kZoom);
    paint(l, im);
    for (double side : {-1.0, 1.0}) {
        EXPECT_TRUE(near(across(im, l, side * 0.5), {colour.red, colour.green, colour.blue}))
            << text(across(im, l, side * 0.5));
        EXPECT_TRUE(near(across(im, l, side * 1.0), {border.red, border.green, border.blue}, 0.06))
            << text(across(im, l, side * 1.0));
        EXPECT_TRUE(near(across(im, l, side * 1.5), kWhite)) << text(across(im, l, side * 1.5));
    }
    EXPECT_TRUE(near(across(im, l, 0), {colour.red, colour.green, colour.blue})) << "no dashes";
}

// The default painter's pixels against the outline filled and its border
// stroked as they read: the stroked path (2 wide, mitred, round ends) filled
// in the cord colour, then stroked 0.5 wide in the contrasting colour.
TEST_F(CordPainting, TheDefaultPaintersBorderIsTheStrokedPathsOutlineOnACurvedCordWithBends) {
    t_jbox *from = make_newobj(patcher, "cp.typed", 10, 10);
    t_jbox *to = make_newobj(patcher, "cp.typed", 70, 100);
    ASSERT_TRUE(from && to);
    t_jpatchline *l = connect(patcher, from, 0, to, 0);
    ASSERT_NE(l, nullptr);
    atom bends[4];
    // Midpoints are a flat list of x, y pairs, here (40, 60) and (30, 80). Going back from 40 to
    // 30 before heading for the lower box makes the cord bend both ways.
    atom_setfloat(bends, 40);
    atom_setfloat(bends + 1, 60);
    atom_setfloat(bends + 2, 30);
    atom_setfloat(bends + 3, 80);
    ASSERT_EQ(object_attr_setvalueof(l, gensym("midpoints"), 4, bends), 0);
    image ours(120, 140, 3), reference(120, 140, 3);
    paint(l, ours);

    // Taking the path from the cord itself means a difference between the images comes from how it
    // is drawn, not from where it runs. Only the stroked path made from it is destroyed here.
    auto *path = static_cast<t_jpath *>(object_method(l, gensym("getpath")));
    ASSERT_NE(path, nullptr);
    t_jpath *stroked = jgraphics_path_createstroked(path, 2.0, 0, 1);
    t_jrgba colour{};
    jpatchline_getcolor(l, &colour);
    const t_jrgba border = contrast_of(colour, 0.4);
    t_jgraphics *g = reference.context();
    jgraphics_append_path(g, stroked);
    jgraphics_set_source_jrgba(g, &colour);
    // Filling with preserve keeps the outline in the context, so the stroke below follows the very
    // same edge. At 0.5 wide it covers 0.75 to 1.25 from the centre line.
    jgraphics_fill_preserve(g);
    jgraphics_set_source_jrgba(g, &border);
    jgraphics_set_line_width(g, 0.5);
    jgraphics_stroke(g);
    jgraphics_path_destroy(stroked);

    double worst = 0, total = 0;
    long drawn = 0;
    // Steps by one pixel of the zoom-3 images. Rounding in the running sum may land on a
    // neighbouring pixel, but both images are read at the same point, so the comparison stays
    // fair.
    for (double y = 0; y < 140; y += 1 / 3.0)
        for (double x = 0; x < 120; x += 1 / 3.0) {
            const t_jrgba a = ours.at(x, y), b = reference.at(x, y);
            const double d = std::max({std::fabs(a.red - b.red), std::fabs(a.green - b.green),
                                       std::fabs(a.blue - b.blue)});
            worst = std::max(worst, d);
            total += d;
            drawn += !near(b, kWhite);
        }
    // Fails if the reference came out blank, when two white images would otherwise agree, and
    // keeps the division below away from zero.
    ASSERT_GT(drawn, 300);
    EXPECT_LT(worst, 0.05);
    // The average is taken over the drawn pixels, not over all 151200, since the white background
    // would hide a faint but widespread difference.
    EXPECT_LT(total / static_cast<double>(drawn), 0.005);
}

TEST_F(CordPainting, ACordRepaintedAfterItsBoxesMovedIsDrawnWhereItNowIs) {
    t_jpatchline *l = vertical_cord("");
    ASSERT_NE(l, nullptr);
    double x = 0, y0 = 0, x1 = 0, y1 = 0;
    jpatchline_getstartpoint(l, &x, &y0);
    jpatchline_getendpoint(l, &x1, &y1);
    image before(60, 160, kZoom);
    paint(l, before);
    // Shows that the cord really covers this point before the move, so that finding white there
    // afterwards means something.
    ASSERT_FALSE(near(before.at(x, (y0 + y1) / 2), kWhite));
    // Moving both boxes by the same 20 keeps the cord vertical, so it should reappear at x + 20 on
    // the same row. The x in use was read before the move.
    for (t_jbox *b : {l->box1, l->box2}) {
        t_rect r{};
        jbox_get_patching_rect(b, &r);
        r.x += 20;
        ASSERT_EQ(jbox_set_patching_rect(b, &r), 0);
    }
    // A new image is needed because painting again into the first would leave the old cord's
    // pixels in place.
    image after(60, 160, kZoom);
    paint(l, after);
    EXPECT_TRUE(near(after.at(x, (y0 + y1) / 2), kWhite));
    EXPECT_FALSE(near(after.at(x + 20, (y0 + y1) / 2), kWhite));
}

TEST_F(CordPainting, ACordWithoutATypeTakesItsFallbackTypesPainter) {
    t_jpatchline *l = vertical_cord("");
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(object_attr_setsym(l, gensym("defpaintmethod"), gensym("signal")), 0);
    // Symbols are interned, so comparing the pointers compares the names.
    EXPECT_EQ(object_attr_getsym(l, gensym("defpaintmethod")), gensym("signal"));
    image im(60, 160, kZoom);
    paint(l, im);
    EXPECT_TRUE(near(across(im, l, 1.0), kBorderGrey, 0.06)) << text(across(im, l, 1.0));
    // A typed outlet wins over the fallback.
    t_jpatchline *typed = vertical_cord("cp.unregistered");
    // This outlet's type has no painter of its own, yet the fallback must still not be used:
    // having a type is what counts, not whether a painter was found.
    ASSERT_EQ(object_attr_setsym(typed, gensym("defpaintmethod"), gensym("signal")), 0);
    image plain(60, 160, kZoom);
    paint(typed, plain);
    EXPECT_FALSE(near(across(plain, typed, 1.0), kBorderGrey, 0.06));
}

TEST_F(CordPainting, AddingAPainterForATypeAgainReplacesTheFirst) {
    jpatchline_addpaintmethod(gensym("cp.flood"), flood_red, 1.0, 2.0);
    jpatchline_addpaintmethod(gensym("cp.flood"), flood_green, 3.0, 4.0);
    flood::first = flood::second = 0;
    t_jpatchline *l = vertical_cord("cp.flood");
    ASSERT_NE(l, nullptr);
    image im(60, 160, kZoom);
    paint(l, im);
    EXPECT_EQ(flood::first, 0);
    EXPECT_EQ(flood::second, 1);
    // Row 10 lies above the upper box at y = 20, so green here can only come from the flood.
    EXPECT_TRUE(near(im.at(50, 10), {0, 1, 0}));
    // A painter or a type missing is refused, the registered one stays.
    jpatchline_addpaintmethod(gensym("cp.flood"), nullptr, 0, 0);
    jpatchline_addpaintmethod(nullptr, flood_red, 0, 0);
    // Asks the cord to set up its painter again, so that the second paint does not rest on one it
    // may already hold. The counters are not reset in between, hence the total of 2.
    object_method(l, gensym("initpaintmethod"));
    paint(l, im);
    EXPECT_EQ(flood::second, 2);
    EXPECT_EQ(flood::first, 0);
}

TEST_F(CordPainting, AMultichannelCordOfTwoChannelsIsOneAndAHalfWider) {
    struct profile {
        long channels;
        bool reaches_beyond_one;
    };
    for (const profile &p : {profile{1, false}, profile{2, true}}) {
        // Set before the boxes and the cord exist, so the count is right whenever the cord first
        // asks for it.
        channels_reported() = p.channels;
        t_jpatchline *l = vertical_cord("multichannelsignal");
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(object_attr_getlong(l, gensym("channels")), p.channels);
        image im(60, 160, kZoom);
        paint(l, im);
        for (double side : {-1.0, 1.0}) {
            // The stroke is 2 wide with one channel, 3.5 with two; the grey
            // border follows a 3-wide outline in both and covers the wider
            // stroke's last quarter on each side.
            EXPECT_FALSE(near(across(im, l, side * 0.8), kWhite)) << p.channels;
            // The grey border, centred at 1.5 and 0.5 wide, begins at 1.25. One channel ends at 1,
            // so 1.125 falls in a white gap; two channels reach 1.75, so the same pixel is
            // covered.
            EXPECT_EQ(!near(across(im, l, side * 1.125), kWhite), p.reaches_beyond_one)
                << p.channels << ": " << text(across(im, l, side * 1.125));
            EXPECT_TRUE(near(across(im, l, side * 1.5), kBorderGrey, 0.06)) << text(across(im, l, side * 1.5));
            EXPECT_TRUE(near(across(im, l, side * 2.0), kWhite)) << text(across(im, l, side * 2.0));
        }
    }
}

TEST_F(CordPainting, AHalfMadeCordShowsAGreyDotAtItsFreeEndAndAConnectedOneNone) {
    t_jbox *from = make_newobj(patcher, "cp.typed", 20, 20);
    ASSERT_NE(from, nullptr);
    atom a[3];
    // The arguments are the patcher, the source box and the outlet index. With no destination
    // given, the cord's end stays free.
    atom_setobj(a, patcher);
    atom_setobj(a + 1, from);
    atom_setlong(a + 2, 0);
    auto *half = static_cast<t_jpatchline *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 3, a));
    ASSERT_NE(half, nullptr);
    double sx = 0, sy = 0;
    jpatchline_getstartpoint(half, &sx, &sy);
    atom trail[2];
    // A single x, y pair 60 units below the start draws the cord straight down to its free end.
    atom_setfloat(trail, sx);
    atom_setfloat(trail + 1, sy + 60);
    ASSERT_EQ(object_attr_setvalueof(half, gensym("midpoints"), 2, trail), 0);
    double fx = 0, fy = 0;
    ASSERT_EQ(jpatchline_getendpoint(half, &fx, &fy), 0);
    image im(60, 160, kZoom);
    paint(half, im);
    // The samples at 2.5 and 3.5 place the dot's radius between those distances, and 2.5 is clear
    // of the cord's own width. Nothing is sampled above the end, where the cord itself comes in.
    for (double dx : {-2.5, 2.5}) EXPECT_TRUE(near(im.at(fx + dx, fy), kDotGrey)) << text(im.at(fx + dx, fy));
    EXPECT_TRUE(near(im.at(fx, fy + 2.5), kDotGrey)) << text(im.at(fx, fy + 2.5));
    EXPECT_TRUE(near(im.at(fx + 3.5, fy), kWhite));
    EXPECT_TRUE(near(im.at(fx, fy + 3.5), kWhite));

    t_jpatchline *whole = vertical_cord("");
    ASSERT_NE(whole, nullptr);
    image full(60, 160, kZoom);
    paint(whole, full);
    double ex = 0, ey = 0;
    jpatchline_getendpoint(whole, &ex, &ey);
    EXPECT_TRUE(near(full.at(ex + 2.5, ey), kWhite)) << text(full.at(ex + 2.5, ey));
    EXPECT_TRUE(near(full.at(ex, ey + 2.5), kWhite)) << text(full.at(ex, ey + 2.5));
}

TEST_F(CordPainting, TheSelectionHaloIsLeftOutWhileTheCordIsBeingEdited) {
    struct row {
        long halo;
        char editactive;
        bool blue;
    };
    // The cases are no halo asked for, a halo asked for, and a halo asked for during editing,
    // which must look like the first.
    for (const row &r : {row{0, 0, false}, row{1, 0, true}, row{1, 1, false}}) {
        t_jpatchline *l = vertical_cord("");
        ASSERT_NE(l, nullptr);
        ASSERT_EQ(object_attr_setchar(l, gensym("editactive"), r.editactive), 0);
        image im(60, 160, kZoom);
        paint(l, im, r.halo);
        // The outline and its border end at about 1.25, so a tint at 2 units can only be the halo.
        const t_jrgba c = across(im, l, 2.0);
        // Tests for a blue tint rather than an exact colour. White has equal red and blue, so it
        // counts as no halo.
        const bool blue = c.blue > c.red + 0.1;
        EXPECT_EQ(blue, r.blue) << "halo " << r.halo << ", editactive " << int(r.editactive) << ": " << text(c);
        EXPECT_TRUE(near(across(im, l, 3.0), kWhite)) << text(across(im, l, 3.0));
    }
}

TEST_F(CordPainting, PaintColourIsTheOwnColourElseThePaintersDefault) {
    t_jpatchline *signal = vertical_cord("signal");
    t_jpatchline *multi = vertical_cord("multichannelsignal");
    ASSERT_TRUE(signal && multi);
    t_jrgba want{}, got{};
    ASSERT_EQ(object_attr_getjrgba(patcher, gensym("default_sigplcolor"), &want), 0);
    ASSERT_EQ(object_attr_getjrgba(signal, gensym("paintcolor"), &got), 0);
    // These colours are read as attributes and never pass through 8-bit pixels, so the tolerance
    // can be tiny.
    EXPECT_TRUE(near(got, {want.red, want.green, want.blue}, 1e-9)) << text(got);
    ASSERT_EQ(object_attr_getjrgba(patcher, gensym("default_multichannelplcolor"), &want), 0);
    ASSERT_EQ(object_attr_getjrgba(multi, gensym("paintcolor"), &got), 0);
    EXPECT_TRUE(near(got, {want.red, want.green, want.blue}, 1e-9)) << text(got);
    // Differs clearly from the default in use before, so the last reading shows that the cord's
    // own colour takes precedence.
    const t_jrgba own{0.9, 0.1, 0.2, 1};
    ASSERT_EQ(object_attr_setjrgba(signal, gensym("patchlinecolor"), &own), 0);
    ASSERT_EQ(object_attr_getjrgba(signal, gensym("paintcolor"), &got), 0);
    EXPECT_TRUE(near(got, {0.9, 0.1, 0.2}, 1e-9)) << text(got);
}

TEST_F(CordPainting, WithoutADrawingContextNothingIsPainted) {
    t_jpatchline *l = vertical_cord("signal");
    ASSERT_NE(l, nullptr);
    // The view was never given a context here, and the next call passes no view at all. There is
    // nothing to compare, so the test passes when both calls return without crashing.
    object_method(l, gensym("paint"), view, nullptr, nullptr);
    object_method(l, gensym("paint"), nullptr, nullptr, nullptr);
}

}  // namespace
