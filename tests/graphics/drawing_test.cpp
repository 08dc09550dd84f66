// The drawing context over image surfaces: defaults, fills, strokes and
// their widths under transforms, dashes and their offset, save and restore
// with clips, sources and their placement, colour modulation, groups, image
// drawing under zoom, patterns and matrices, and the module's settings.
#include <array>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_jgraphics.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

namespace {

constexpr double kPi = 3.14159265358979323846;

double alpha_at(t_jsurface *s, long x, long y) {
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(s, x, y, &c);
    return c.alpha;
}

t_jrgba colour_at(t_jsurface *s, long x, long y) {
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(s, x, y, &c);
    return c;
}

// Rounds to the nearest byte without clamping, for comparing colours that were read back from an
// image.
long byte_of(double v) { return std::lround(v * 255); }

// The pixels of the surface with any coverage, and those fully covered.
struct coverage {
    long touched = 0, full = 0;
};
coverage coverage_of(t_jsurface *s) {
    coverage c;
    for (long y = 0; y < jgraphics_image_surface_get_height(s); y++)
        for (long x = 0; x < jgraphics_image_surface_get_width(s); x++) {
            const double a = alpha_at(s, x, y);
            // The comparisons add 0 or 1. Testing for exactly 1.0 works because a full byte reads
            // back as 255 / 255.
            c.touched += a > 0;
            c.full += a == 1.0;
        }
    return c;
}

// A context over a fresh transparent surface, both freed at the end.
class Drawing : public ::testing::Test {
protected:
    // The size is in pixels whatever the zoom; a zoom of 0 means a plain context. Nothing made
    // earlier is freed here, so a test that calls this twice must call TearDown() in between.
    void make(long w, long h, double zoom = 0) {
        surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, w, h);
        g = zoom > 0 ? jgraphics_create_zoomed(surface, zoom) : jgraphics_create(surface);
    }
    void TearDown() override {
        // The context goes before the surface it draws into. A test that never calls make()
        // arrives here with both pointers null, so both calls have to accept null.
        jgraphics_destroy(g);
        jgraphics_surface_destroy(surface);
    }
    t_jsurface *surface = nullptr;
    t_jgraphics *g = nullptr;
};

TEST_F(Drawing, ANewContextFillsOpaqueBlackWithTheDefaultSettings) {
    make(20, 20);
    EXPECT_EQ(jgraphics_get_line_width(g), 1.0);
    EXPECT_EQ(jgraphics_get_line_cap(g), JGRAPHICS_LINE_CAP_BUTT);
    EXPECT_EQ(jgraphics_get_line_join(g), JGRAPHICS_LINE_JOIN_MITER);
    EXPECT_EQ(jgraphics_get_fill_rule(g), JGRAPHICS_FILL_RULE_WINDING);
    EXPECT_EQ(jgraphics_get_target(g), surface);

    jgraphics_rectangle(g, 3, 4, 5, 6);
    jgraphics_fill(g);
    const coverage c = coverage_of(surface);
    // 5 by 6 pixels: columns 3 to 7 and rows 4 to 9. Column 8, probed below, is the first one
    // outside.
    EXPECT_EQ(c.touched, 30);  // exactly the rectangle's pixels
    EXPECT_EQ(c.full, 30);
    const t_jrgba inside = colour_at(surface, 3, 4);
    EXPECT_EQ(inside.red, 0.0);
    EXPECT_EQ(inside.alpha, 1.0);
    EXPECT_EQ(alpha_at(surface, 8, 4), 0.0);

    // The fill consumed the path: a second fill draws nothing new.
    jgraphics_set_source_rgb(g, 1, 1, 1);
    jgraphics_fill(g);
    EXPECT_EQ(colour_at(surface, 3, 4).red, 0.0);
}

TEST_F(Drawing, WindingRulesDecideTheHoleOfOverlappingRectangles) {
    make(10, 10);
    jgraphics_rectangle(g, 0, 0, 10, 10);
    jgraphics_rectangle(g, 2, 2, 4, 4);  // same direction: inside under non-zero winding
    // Keeps the path, so that the same two rectangles can be filled again under the other rule.
    jgraphics_fill_preserve(g);
    EXPECT_EQ(alpha_at(surface, 3, 3), 1.0);
    jgraphics_image_surface_clear(surface, 0, 0, 10, 10);
    // The inner square is enclosed twice, which is not zero but is even, so it is filled under the
    // first rule and is a hole under this one. The point (1, 1) is enclosed once and is filled
    // under both.
    jgraphics_set_fill_rule(g, JGRAPHICS_FILL_RULE_EVEN_ODD);
    jgraphics_fill(g);
    EXPECT_EQ(alpha_at(surface, 3, 3), 0.0);
    EXPECT_EQ(alpha_at(surface, 1, 1), 1.0);
}

// A curve far larger than any surface (an exponent typed wrong) is left out
// with a word on the console instead of being cut into endless segments; a
// curve of a size the toolkit can cut still fills.
TEST_F(Drawing, ACurveTooLargeToCutIntoLinesIsLeftOutAndSaidSo) {
    make(64, 64);
    console heard;
    // Sends console posts to heard, so the message can be checked below.
    core_table_scope scope(&heard);
    jgraphics_ellipse(g, 0, 0, 1e30, 1e30);
    jgraphics_fill(g);
    EXPECT_EQ(alpha_at(surface, 32, 32), 0.0);
    // Centred on the origin, and this time stroked, so the limit is tried on outlines as well as
    // on fills.
    jgraphics_ellipse(g, -1e30, -1e30, 2e30, 2e30);
    jgraphics_set_line_width(g, 4);
    jgraphics_stroke(g);
    EXPECT_TRUE(heard.heard("too large to draw")) << "said nothing";
    // A circle of radius 1e6 around the origin holds the whole surface, so the middle pixel must
    // be covered once it is filled.
    jgraphics_ellipse(g, -1e6, -1e6, 2e6, 2e6);
    jgraphics_fill(g);
    EXPECT_EQ(alpha_at(surface, 32, 32), 1.0);
}

TEST_F(Drawing, ANullTargetDrawsIntoAPrivateSurface) {
    // The fixture's own context stays unused and null in this test.
    t_jgraphics *own = jgraphics_create(nullptr);
    t_jsurface *target = jgraphics_get_target(own);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(target), 1);
    EXPECT_EQ(alpha_at(target, 0, 0), 0.0);
    jgraphics_paint(own);
    EXPECT_EQ(alpha_at(target, 0, 0), 1.0);
    // Returns the same pointer with one more hold on it, which is why two destroys follow. After
    // the first one the context must still answer.
    EXPECT_EQ(jgraphics_reference(own), own);
    jgraphics_destroy(own);
    EXPECT_EQ(jgraphics_get_target(own), target);  // still held once
    jgraphics_destroy(own);
    jgraphics_destroy(nullptr);
}

// Clips to rectangles, alone and one inside another, at whole and
// fractional places, with and without a scale: a paint afterwards covers the
// clips' overlap, its partly covered edge pixels included.
TEST(DrawingClips, APaintCoversTheOverlapOfTheClips) {
    // A clip is x, y, width and height in user units; touched and full are the pixel counts
    // expected on a surface of 20 by 20.
    struct row {
        const char *name;
        double scale;
        std::vector<std::array<double, 4>> clips;
        long touched, full;
    };
    // With half-pixel edges, 0.5 to 5.5 touches pixels 0 to 5 and fully covers 1 to 4, hence 36
    // and 16. A quarter unit in at scale 2 runs from 0.5 to 10.5 across and 0 to 10 down, so it
    // touches 11 by 10 pixels and fills 9 by 10. Nested clips must give the same counts in either
    // order.
    const row rows[] = {
        {"the whole surface", 1, {{0, 0, 20, 20}}, 400, 400},
        {"more than the surface", 1, {{-3, -3, 30, 30}}, 400, 400},
        {"a corner", 1, {{0, 0, 5, 5}}, 25, 25},
        {"a corner, then a rectangle holding it", 1, {{0, 0, 5, 5}, {-1, -1, 10, 10}}, 25, 25},
        {"a rectangle, then a corner inside it", 1, {{-1, -1, 10, 10}, {0, 0, 5, 5}}, 25, 25},
        {"half-pixel edges", 1, {{0.5, 0.5, 5, 5}}, 36, 16},
        {"a corner, then half-pixel edges inside it", 1, {{0, 0, 6, 6}, {0.5, 0.5, 5, 5}}, 36, 16},
        {"half-pixel edges, then a rectangle holding them", 1, {{0.5, 0.5, 5, 5}, {0, 0, 6, 6}}, 36, 16},
        {"scaled twice: a corner", 2, {{0, 0, 5, 5}}, 100, 100},
        {"scaled twice: a quarter unit in", 2, {{0.25, 0, 5, 5}}, 110, 90},
        {"scaled twice: the surface, then a corner", 2, {{-1, -1, 20, 20}, {0, 0, 2.5, 2.5}}, 25, 25},
    };
    for (const row &r : rows) {
        t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 20, 20);
        t_jgraphics *g = jgraphics_create(surface);
        // The scale has to come before the clips, as they are read in user units: 5 units at scale
        // 2 are 10 pixels, giving 100.
        jgraphics_scale(g, r.scale, r.scale);
        for (const auto &c : r.clips) jgraphics_clip(g, c[0], c[1], c[2], c[3]);
        jgraphics_set_source_rgb(g, 0, 0, 0);
        // A paint needs no path, so the clips alone limit what it covers.
        jgraphics_paint(g);
        const coverage got = coverage_of(surface);
        EXPECT_EQ(got.touched, r.touched) << r.name;
        EXPECT_EQ(got.full, r.full) << r.name;
        jgraphics_destroy(g);
        jgraphics_surface_destroy(surface);
    }
}

TEST_F(Drawing, RestoreUndoesTheClipAndBringsBackColourWidthAndDashes) {
    make(20, 20);
    jgraphics_save(g);
    jgraphics_set_source_rgb(g, 1, 0, 0);
    jgraphics_set_line_width(g, 5);
    const double dashes[] = {1, 3};
    jgraphics_set_dash(g, dashes, 2, 0);
    // The path is begun before the clip and continued after it, so a clip that replaced the
    // current path would disturb it.
    jgraphics_move_to(g, 0, 0);
    jgraphics_clip(g, 0, 0, 5, 5);
    jgraphics_line_to(g, 4, 0);  // the clip left the path alone
    jgraphics_paint(g);
    EXPECT_EQ(coverage_of(surface).full, 25);
    // Clears the line begun above, so the stroke after the restore holds nothing but its own line.
    jgraphics_new_path(g);
    jgraphics_restore(g);

    EXPECT_EQ(jgraphics_get_line_width(g), 1.0);
    jgraphics_move_to(g, 0, 10.5);
    jgraphics_line_to(g, 20, 10.5);
    jgraphics_stroke(g);
    // Solid again, 1 wide (the toolkit leaves 253 of 255 in the image's last column).
    for (long x = 0; x < 19; x++) EXPECT_EQ(alpha_at(surface, x, 10), 1.0) << x;
    EXPECT_EQ(alpha_at(surface, 5, 9), 0.0);
    EXPECT_EQ(colour_at(surface, 5, 10).red, 0.0);  // black again

    // No colour is set after the restore, so this paint also shows that the black from before the
    // save is back.
    jgraphics_paint(g);  // the clip is gone
    EXPECT_EQ(coverage_of(surface).full, 400);
    EXPECT_EQ(colour_at(surface, 19, 19).red, 0.0);

    // Restore with nothing saved changes nothing.
    jgraphics_set_line_width(g, 3);
    jgraphics_restore(g);
    EXPECT_EQ(jgraphics_get_line_width(g), 3.0);
}

TEST_F(Drawing, TransformsMoveTheUserSpaceButNotTheBaseTransform) {
    make(40, 40, 2);
    jgraphics_translate(g, 10, 0);
    t_jmatrix m{};
    jgraphics_get_matrix(g, &m);
    // The translation reads 10 and not 20: the matrix handed out leaves the zoom of 2 aside, and
    // so do the device coordinates below.
    EXPECT_EQ(m.x0, 10);
    EXPECT_EQ(m.xx, 1);
    double x = 0, y = 0;
    jgraphics_user_to_device(g, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 0);
    jgraphics_device_to_user(g, &x, &y);
    EXPECT_EQ(x, 0);

    // The newest transform applies first: (1, 0) is turned to (0, 1) and then moved by 10, giving
    // (10, 1).
    jgraphics_rotate(g, kPi / 2);
    x = 1, y = 0;
    jgraphics_user_to_device(g, &x, &y);
    EXPECT_NEAR(x, 10, 1e-6);
    EXPECT_NEAR(y, 1, 1e-6);
    jgraphics_device_to_user(g, &x, &y);
    EXPECT_NEAR(x, 1, 1e-6);
    EXPECT_NEAR(y, 0, 1e-6);

    // Resets the user matrix alone. The zoom survives, as the fill at the end of the test shows.
    jgraphics_identity_matrix(g);
    jgraphics_scale(g, 2, 4);
    x = 1, y = 1;
    jgraphics_device_to_user(g, &x, &y);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(y, 0.25);

    const t_jmatrix shift{1, 0, 0, 1, 3, 4};
    // Setting replaces the scale left from above, while transforming adds to what is there: 3 + 3
    // gives 6 and 4 + 4 gives 8.
    jgraphics_set_matrix(g, &shift);
    jgraphics_transform(g, &shift);
    jgraphics_get_matrix(g, &m);
    EXPECT_EQ(m.x0, 6);
    EXPECT_EQ(m.y0, 8);

    // Drawing goes through the base transform (zoom 2): user (0, 0, 1, 1) is
    // device (6, 8) and pixels (12..13, 16..17).
    jgraphics_rectangle(g, 0, 0, 1, 1);
    jgraphics_fill(g);
    EXPECT_EQ(coverage_of(surface).full, 4);
    EXPECT_EQ(alpha_at(surface, 12, 16), 1.0);
    EXPECT_EQ(alpha_at(surface, 13, 17), 1.0);
}

TEST_F(Drawing, ASourceStaysWhereItWasSet) {
    make(4, 1);
    t_jsurface *stripes = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 2, 1);
    jgraphics_image_surface_set_pixel(stripes, 0, 0, t_jrgba{1, 0, 0, 1});
    jgraphics_image_surface_set_pixel(stripes, 1, 0, t_jrgba{0, 0, 1, 1});
    // Set while the matrix is still the identity, so red lies on pixel 0 and blue on pixel 1. The
    // translation that follows moves the rectangle but not the stripes. If the source moved too,
    // pixel 1 would be red.
    jgraphics_set_source_surface(g, stripes, 0, 0);
    jgraphics_translate(g, 1, 0);
    jgraphics_rectangle(g, 0, 0, 1, 1);  // device pixel 1
    jgraphics_fill(g);
    EXPECT_EQ(colour_at(surface, 1, 0).blue, 1.0);
    EXPECT_EQ(alpha_at(surface, 0, 0), 0.0);

    // A surface source placed at (1, 0) repeats from there.
    jgraphics_identity_matrix(g);
    // Red now starts at pixel 1 and blue at pixel 2. The repeat also runs backwards, which puts
    // blue on pixel 0.
    jgraphics_set_source_surface(g, stripes, 1, 0);
    jgraphics_paint(g);
    EXPECT_EQ(colour_at(surface, 1, 0).red, 1.0);
    EXPECT_EQ(colour_at(surface, 2, 0).blue, 1.0);
    EXPECT_EQ(colour_at(surface, 0, 0).blue, 1.0);
    jgraphics_surface_destroy(stripes);
}

// The rows a horizontal line covers at column x, and their summed coverage.
struct rows {
    long full = 0, touched = 0;
    double sum = 0;
};
// The sum gives a line's width in pixels even when its edges fall inside a pixel, where the counts
// alone would not.
rows rows_at(t_jsurface *s, long x) {
    rows r;
    for (long y = 0; y < jgraphics_image_surface_get_height(s); y++) {
        const double a = alpha_at(s, x, y);
        r.full += a == 1.0;
        r.touched += a > 0;
        r.sum += a;
    }
    return r;
}

TEST_F(Drawing, LineWidthScalesWithTheUserMatrixDashedOrNot) {
    // The first dash is far longer than the line of 11 units, so the dashed stroke must look just
    // like the solid one.
    const double long_dashes[] = {1000, 1};
    for (bool dashed : {false, true}) {
        SCOPED_TRACE(dashed ? "dashed" : "solid");
        make(40, 40);
        if (dashed) jgraphics_set_dash(g, long_dashes, 2, 0);
        jgraphics_scale(g, 3, 3);
        jgraphics_set_line_width(g, 2);
        jgraphics_move_to(g, 1, 5);
        jgraphics_line_to(g, 12, 5);
        jgraphics_stroke(g);
        // The line runs from x = 3 to 36, so column 20 is well clear of its ends. A width of 2 at
        // scale 3 is 6 pixels around y = 15, which is rows 12 to 17.
        const rows r = rows_at(surface, 20);
        EXPECT_EQ(r.full, 6);
        EXPECT_EQ(r.touched, 6);
        EXPECT_EQ(alpha_at(surface, 20, 12), 1.0);
        EXPECT_EQ(alpha_at(surface, 20, 17), 1.0);
        // Frees this round's context and surface before make() overwrites the pointers. The pair
        // made after the loop is left for the fixture to free.
        TearDown();
    }
    // Scale (3, 1): the factor is the image of the unit diagonal, sqrt 5.
    make(40, 40);
    // The unit diagonal (1, 1) / sqrt 2 becomes (3, 1) / sqrt 2, whose length is sqrt 5. The line
    // is thus about 4.47 pixels wide, and its edges fall inside pixels, so the summed coverage is
    // compared.
    jgraphics_scale(g, 3, 1);
    jgraphics_set_line_width(g, 2);
    jgraphics_move_to(g, 1, 20.3);
    jgraphics_line_to(g, 12, 20.3);
    jgraphics_stroke(g);
    EXPECT_NEAR(rows_at(surface, 20).sum, 2 * std::sqrt(5.0), 0.05);
}

// The columns of row 0 that a dashed 1-wide line over (0, 0.5)-(width, 0.5)
// covers fully, as a text of '#' and '.'.
std::string dash_row(double offset, const std::vector<double> &dashes, long width = 24) {
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, width, 1);
    t_jgraphics *g = jgraphics_create(s);
    jgraphics_set_dash(g, dashes.data(), static_cast<long>(dashes.size()), offset);
    jgraphics_move_to(g, 0, 0.5);
    jgraphics_line_to(g, static_cast<double>(width), 0.5);
    jgraphics_stroke(g);
    std::string row;
    // Half coverage is enough to count, so a last column that falls slightly short of full still
    // shows as drawn.
    for (long x = 0; x < width; x++) row += alpha_at(s, x, 0) > 0.5 ? '#' : '.';
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
    return row;
}

TEST(Dashes, TheOffsetShiftsThePatternInTheDashesUnits) {
    // An offset of 1 into {4, 2} leaves three units of the first dash, and an offset of 5 leaves
    // the last unit of the gap. -1 is one step back from the period of 6, so it gives the same row
    // as 5. The single length {3} works as {3, 3}; an offset of 2 leaves one unit of the dash and
    // then the gap of 3.
    struct Case {
        double offset;
        std::vector<double> dashes;
        const char *row;
    } cases[] = {
        {0, {4, 2}, "####..####..####..####.."},
        {1, {4, 2}, "###..####..####..####..#"},
        {5, {4, 2}, ".####..####..####..####."},
        {6, {4, 2}, "####..####..####..####.."},   // a whole period
        {-1, {4, 2}, ".####..####..####..####."},  // backwards into the pattern
        {0, {3}, "###...###...###...###..."},     // an odd count alternates
        {2, {3}, "#...###...###...###...##"},
        {0, {0, 0}, "########################"},   // no length at all: solid
        {0, {2, -1}, "########################"},  // a negative length: solid
        {0, {1e-7, 1e-7}, "########################"},  // finer than can be walked: solid
    };
    for (const Case &c : cases) EXPECT_EQ(dash_row(c.offset, c.dashes), c.row) << c.offset;

    // Under a scale the offset is in user units too.
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 24, 2);
    t_jgraphics *g = jgraphics_create(s);
    // Two pixels to a unit: the dash is 4 pixels, the gap 2 and the offset 2, so the row opens
    // with two drawn pixels. The width of 0.5 at y = 0.25 becomes one pixel centred on 0.5, which
    // is row 0.
    jgraphics_scale(g, 2, 2);
    const double d[] = {2, 1};
    jgraphics_set_dash(g, d, 2, 1);
    jgraphics_set_line_width(g, 0.5);
    jgraphics_move_to(g, 0, 0.25);
    jgraphics_line_to(g, 12, 0.25);
    jgraphics_stroke(g);
    std::string row;
    for (long x = 0; x < 24; x++) row += alpha_at(s, x, 0) > 0.5 ? '#' : '.';
    EXPECT_EQ(row, "##..####..####..####..##");
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
}

TEST_F(Drawing, ColourModulationAppliesToColoursSetAfterwards) {
    make(2, 2);
    // The factors take effect when a colour is set, so they have to be in place before the next
    // line.
    jgraphics_scale_source_rgba(g, 0.5, 0.5, 0.5, 1);
    jgraphics_set_source_rgb(g, 1, 1, 1);
    jgraphics_paint(g);
    EXPECT_EQ(byte_of(colour_at(surface, 0, 0).red), 128);
    // Adds to the factors instead of replacing them: red is 1 * 0.5 + 0.25 = 0.75, which is byte
    // 191, while green stays at 128.
    jgraphics_translate_source_rgba(g, 0.25, 0, 0, 0);
    const t_jrgba white{1, 1, 1, 1};
    jgraphics_set_source_jrgba(g, &white);
    jgraphics_paint(g);
    EXPECT_EQ(byte_of(colour_at(surface, 0, 0).red), 191);
    EXPECT_EQ(byte_of(colour_at(surface, 0, 0).green), 128);
    jgraphics_set_source_jrgba(g, nullptr);  // ignored
    // A null context has to be tolerated too; neither of these two calls has a result to check.
    jgraphics_set_source_jrgba(nullptr, &white);
}

TEST_F(Drawing, TheSharedPatternIsACheckerboard) {
    make(8, 8);
    jgraphics_set_source_shared(g);
    jgraphics_paint(g);
    // Pixels whose column and row add up to an even number are black and the others white. Both
    // kinds are opaque.
    EXPECT_EQ(colour_at(surface, 0, 0).red, 0.0);
    EXPECT_EQ(colour_at(surface, 1, 0).red, 1.0);
    EXPECT_EQ(colour_at(surface, 1, 1).red, 0.0);
    EXPECT_EQ(alpha_at(surface, 0, 0), 1.0);
}

TEST_F(Drawing, ImagesDrawnUnderAZoomAreLargerAtTheSourceOpacity) {
    make(10, 10, 2);
    t_jsurface *red = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 2, 2);
    for (long i = 0; i < 4; i++) jgraphics_image_surface_set_pixel(red, i % 2, i / 2, t_jrgba{1, 0, 0, 1});
    // The image takes its opacity from this source but not its colour: the pixels stay red and are
    // not turned black.
    jgraphics_set_source_rgba(g, 0, 0, 0, 0.5);
    // The target of 2 by 2 units at (1, 1) becomes 4 by 4 pixels from (2, 2) to (5, 5), which
    // gives the 16.
    jgraphics_image_surface_draw(g, red, t_rect{0, 0, 2, 2}, t_rect{1, 1, 2, 2});
    EXPECT_EQ(coverage_of(surface).touched, 16);  // 4 x 4 pixels from (2, 2)
    EXPECT_NEAR(alpha_at(surface, 2, 2), 0.5, 0.01);
    EXPECT_NEAR(alpha_at(surface, 5, 5), 0.5, 0.01);
    EXPECT_EQ(alpha_at(surface, 6, 6), 0.0);
    // Leaves room for two byte steps lost when a half-transparent colour is stored and read back.
    EXPECT_GE(byte_of(colour_at(surface, 3, 3).red), 253);

    jgraphics_image_surface_clear(surface, 0, 0, 10, 10);
    // Opaque again, so the fast drawing can be counted as fully covered pixels.
    jgraphics_set_source_rgb(g, 0, 0, 0);
    jgraphics_translate(g, 3, 0);
    // The zoom moves the image but does not enlarge it, so 2 by 2 pixels remain 4 in all.
    jgraphics_image_surface_draw_fast(g, red);  // unscaled, at device (3, 0) zoomed: (6, 0)
    EXPECT_EQ(coverage_of(surface).full, 4);
    EXPECT_EQ(alpha_at(surface, 6, 0), 1.0);
    EXPECT_EQ(alpha_at(surface, 7, 1), 1.0);
    jgraphics_surface_destroy(red);
}

TEST_F(Drawing, AGroupOverAnImageSurfaceCoversTheImage) {
    make(30, 20);
    jgraphics_push_group(g);
    // While the group is open drawing goes to this surface, which has the size of the image and
    // not that of the drawing.
    t_jsurface *group = jgraphics_get_group_target(g);
    ASSERT_NE(group, surface);
    EXPECT_EQ(jgraphics_image_surface_get_width(group), 30);
    EXPECT_EQ(jgraphics_image_surface_get_height(group), 20);
    jgraphics_set_source_rgb(g, 0, 1, 0);
    jgraphics_rectangle(g, 20, 10, 5, 5);
    jgraphics_fill(g);
    EXPECT_EQ(alpha_at(surface, 22, 12), 0.0);  // not on the target yet
    // Makes the group the source without drawing it; the paint that follows puts it on the target.
    // The rest of the group is transparent, so just the 25 pixels of the rectangle arrive.
    jgraphics_pop_group_to_source(g);
    jgraphics_paint(g);
    EXPECT_EQ(colour_at(surface, 22, 12).green, 1.0);  // the drawing is not lost
    EXPECT_EQ(coverage_of(surface).full, 25);

    // The group surface outlives the group when asked for.
    jgraphics_push_group(g);
    jgraphics_set_source_rgb(g, 0, 0, 0);
    jgraphics_paint(g);
    // The surface now belongs to the caller, who has to destroy it. The group is closed by this
    // call, which leaves nothing pushed for the next pop.
    t_jsurface *kept = jgraphics_pop_group_surface(g);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(alpha_at(kept, 0, 0), 1.0);
    jgraphics_surface_destroy(kept);
    t_jpattern *none = jgraphics_pop_group(g);  // nothing pushed: a pattern over the target
    jgraphics_pattern_destroy(none);
}

TEST_F(Drawing, AGroupUnderAZoomPaintsBackOntoThePixelsItWasDrawnFor) {
    make(20, 20, 2);
    jgraphics_translate(g, 1, 0);
    jgraphics_push_group(g);
    // The group is as wide as the image in pixels, 20, and not the 10 units that the zoom makes of
    // it.
    EXPECT_EQ(jgraphics_image_surface_get_width(jgraphics_get_group_target(g)), 20);
    jgraphics_rectangle(g, 1, 1, 2, 2);  // device (2, 1)-(4, 3): pixels 4..7, 2..5
    jgraphics_fill(g);
    jgraphics_pop_group_to_source(g);
    // The translation and the zoom are still in force here and were already applied when the group
    // was drawn. Applying them again would move and enlarge the square, so the 16 pixels prove
    // that they are cancelled out.
    jgraphics_paint(g);
    EXPECT_EQ(coverage_of(surface).full, 16);
    EXPECT_EQ(alpha_at(surface, 4, 2), 1.0);
    EXPECT_EQ(alpha_at(surface, 7, 5), 1.0);
    EXPECT_EQ(alpha_at(surface, 8, 6), 0.0);
}

using Patterns = Drawing;

TEST_F(Patterns, SolidAlphaAppliesToEachFillAlone) {
    make(4, 1);
    t_jsurface *s = surface;
    t_jpattern *p = jgraphics_pattern_create_rgba(1.5, -1, 0, 1);  // kept unclamped, drawn clamped
    jgraphics_set_source(g, p);
    jgraphics_rectangle(g, 0, 0, 1, 1);
    // The alpha must last for this fill alone. The plain fill after it has to be fully opaque, and
    // the third fill is half again rather than a quarter.
    jgraphics_fill_with_alpha(g, 0.5);
    jgraphics_rectangle(g, 1, 0, 1, 1);
    jgraphics_fill(g);
    jgraphics_rectangle(g, 2, 0, 1, 1);
    jgraphics_fill_with_alpha(g, 0.5);
    EXPECT_NEAR(alpha_at(s, 0, 0), 0.5, 0.01);
    EXPECT_EQ(alpha_at(s, 1, 0), 1.0);
    EXPECT_NEAR(alpha_at(s, 2, 0), 0.5, 0.01);
    EXPECT_EQ(colour_at(s, 1, 0).red, 1.0);
    EXPECT_EQ(colour_at(s, 1, 0).green, 0.0);

    EXPECT_EQ(jgraphics_pattern_get_type(p), JGRAPHICS_PATTERN_TYPE_SOLID);
    jgraphics_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, 1);  // not a gradient: nothing
    jgraphics_set_source(g, p);                                  // the same: nothing
    // Fills the remaining pixels, among them pixel 3. If the white stop had taken hold, its green
    // would be 1.
    jgraphics_paint(g);
    EXPECT_EQ(colour_at(s, 3, 0).green, 0.0);
    EXPECT_EQ(jgraphics_pattern_get_surface(p), nullptr);
    jgraphics_pattern_destroy(p);
}

TEST_F(Patterns, GradientsRunBetweenTheirPointsAndNeedTwoStops) {
    make(101, 1);
    t_jsurface *s = surface;
    // The gradient spans 100 units on an image 101 pixels wide, so a pixel's column is nearly its
    // position in percent.
    t_jpattern *p = jgraphics_pattern_create_linear(0, 0, 100, 0);
    EXPECT_EQ(jgraphics_pattern_get_type(p), JGRAPHICS_PATTERN_TYPE_LINEAR);
    EXPECT_EQ(jgraphics_pattern_get_extend(p), JGRAPHICS_EXTEND_PAD);
    EXPECT_EQ(jgraphics_pattern_get_surface(p), nullptr);
    // The source is set once, before there are any stops. The stops added later still show, so the
    // context must follow the pattern and not a snapshot of it.
    jgraphics_set_source(g, p);
    jgraphics_paint(g);  // no stops: nothing drawn, no crash
    EXPECT_EQ(alpha_at(s, 50, 0), 0.0);
    jgraphics_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 1);
    jgraphics_paint(g);  // one stop: its colour
    EXPECT_EQ(alpha_at(s, 50, 0), 1.0);
    jgraphics_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 1);
    jgraphics_paint(g);
    EXPECT_LT(colour_at(s, 10, 0).red, 0.15);
    EXPECT_NEAR(colour_at(s, 50, 0).red, 0.5, 0.02);
    EXPECT_GT(colour_at(s, 90, 0).red, 0.85);
    // The midpoint colour moved to 0.25.
    jgraphics_pattern_add_color_for_proportion(p, 0.25);
    jgraphics_paint(g);
    EXPECT_NEAR(colour_at(s, 25, 0).red, 0.5, 0.02);
    jgraphics_pattern_destroy(p);

    t_jpattern *radial = jgraphics_pattern_create_radial(0, 0, 5, 10, 0, 20);
    EXPECT_EQ(jgraphics_pattern_get_type(radial), JGRAPHICS_PATTERN_TYPE_RADIAL);
    jgraphics_pattern_destroy(radial);
}

TEST_F(Patterns, APatternTranslatedBy10IsDrawn10UnitsLeft) {
    t_jsurface *marker = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 20, 1);
    jgraphics_image_surface_set_pixel(marker, 15, 0, t_jrgba{1, 0, 0, 1});
    t_jpattern *p = jgraphics_pattern_create_for_surface(marker);
    EXPECT_EQ(jgraphics_pattern_get_surface(p), marker);
    EXPECT_EQ(jgraphics_pattern_get_extend(p), JGRAPHICS_EXTEND_NONE);
    // The matrix leads from drawing positions to pattern positions: pixel 5 looks up column 15,
    // where the marker is. Pixel 15 looks up column 25, past the end of the marker image, and as
    // the pattern does not extend nothing is drawn there.
    jgraphics_pattern_translate(p, 10, 0);
    make(20, 1);
    t_jsurface *s = surface;
    jgraphics_set_source(g, p);
    jgraphics_paint(g);
    EXPECT_EQ(alpha_at(s, 5, 0), 1.0);
    EXPECT_EQ(alpha_at(s, 15, 0), 0.0);

    t_jmatrix m{};
    jgraphics_pattern_get_matrix(p, &m);
    EXPECT_EQ(m.x0, 10);
    jgraphics_pattern_identity_matrix(p);
    jgraphics_pattern_get_matrix(p, &m);
    EXPECT_EQ(m.x0, 0);
    jgraphics_pattern_translate(nullptr, 1, 1);  // ignored
    jgraphics_surface_destroy(marker);  // the pattern keeps it
    // Asking for the width after the caller has let go shows that the pattern has its own hold on
    // the surface.
    EXPECT_EQ(jgraphics_image_surface_get_width(jgraphics_pattern_get_surface(p)), 20);
    jgraphics_pattern_destroy(p);
}

TEST(Matrices, OperationsFollowTheToolkitInSinglePrecision) {
    t_jmatrix m{};
    jgraphics_matrix_init_rotate(&m, kPi / 2);
    // A tolerance is needed because the cosine of a quarter turn does not come out as exactly
    // zero.
    EXPECT_NEAR(m.xx, 0, 1e-7);
    EXPECT_NEAR(m.yx, 1, 1e-7);
    EXPECT_NEAR(m.xy, -1, 1e-7);
    EXPECT_NEAR(m.yy, 0, 1e-7);
    double x = 1, y = 0;
    jgraphics_matrix_transform_point(&m, &x, &y);
    EXPECT_NEAR(x, 0, 1e-7);
    EXPECT_NEAR(y, 1, 1e-7);

    jgraphics_matrix_init_scale(&m, 2, 2);
    // Being added after the scale, the 10 stays 10; added before it, it would have been doubled to
    // 20.
    jgraphics_matrix_translate(&m, 10, 0);  // after the scale
    EXPECT_EQ(m.x0, 10);
    EXPECT_EQ(m.xx, 2);

    t_jmatrix zero{0, 0, 0, 0, 0, 0};
    // A matrix without an inverse is left as it was.
    jgraphics_matrix_invert(&zero);
    EXPECT_EQ(zero.xx, 0);
    EXPECT_EQ(zero.x0, 0);

    t_jmatrix a{}, b{};
    jgraphics_matrix_init_translate(&a, 1, 2);
    jgraphics_matrix_init_scale(&b, 3, 3);
    // The result is written over one of the inputs, so the product must be complete before it is
    // stored. Moving by (1, 2) and then scaling by 3 gives an offset of (3, 6).
    jgraphics_matrix_multiply(&a, &a, &b);  // a then b, into a
    EXPECT_EQ(a.x0, 3);
    EXPECT_EQ(a.y0, 6);
    // The inverse must take (3, 6), the image of the origin, back to the origin.
    jgraphics_matrix_invert(&a);
    x = 3, y = 6;
    jgraphics_matrix_transform_point(&a, &x, &y);
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, 0, 1e-6);

    // The arguments follow the order xx, yx, xy, yy, x0, y0.
    jgraphics_matrix_init(&m, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(m.yx, 2);
    EXPECT_EQ(m.y0, 6);
    jgraphics_matrix_init_identity(&m);
    jgraphics_matrix_scale(&m, 2, 3);
    // Turning by nothing must leave the scale intact.
    jgraphics_matrix_rotate(&m, 0);
    EXPECT_EQ(m.yy, 3);
}

TEST(Settings, RetiredSettingsPostThatTheyAreNoLongerSupported) {
    console heard;
    core_table_scope scope(&heard);
    jgraphics_setdebugrepaints(1);
    jgraphics_setcoalescerepaintrectangles(1);
    jgraphics_settriggerrepaintsfrommainthread(1);
    // Unlike the three calls before it this one posts nothing, hence three lines for four calls.
    jgraphics_setscrollmultiplier(2);
    EXPECT_TRUE(heard.heard("debugrepaints message is no longer supported!"));
    EXPECT_TRUE(heard.heard("coalescerepaintrectangles message is no longer supported!"));
    EXPECT_TRUE(heard.heard("triggerrepaintsfrommainthread message is no longer supported!"));
    EXPECT_EQ(heard.lines().size(), 3u);
    EXPECT_EQ(jgraphics_system_canantialiastexttotransparentbg(), 1);
}

TEST(Settings, TheDisplayQueryIsPublishedAtStartUp) {
    // The function is reached through the symbol's binding, a plain pointer, so the type in this
    // cast has to match the function exactly.
    auto query = reinterpret_cast<long (*)(long, long, t_rect *)>(gensym("i_hate_qorpatcher_unit_tests")->binding);
    ASSERT_NE(query, nullptr);
    t_rect r{};
    EXPECT_EQ(query(0, 0, &r), 0);
    EXPECT_EQ(r.width, 1920);
    EXPECT_EQ(r.height, 1080);
}

// Set in the environment of the child alone; it tells the test below which half to run.
constexpr const char *kQtxChild = "QOR_DRAWING_QTX_CHILD";

// The host-sequencer edition keeps the zoom factor (checked in a child
// started as that edition).
TEST(Settings, TheGlobalZoomFactorIsKeptInTheHostSequencerEdition) {
    // The parent checks its own edition first, where a factor that is set is kept. It then runs
    // this same executable again with the filter narrowed to this test.
    if (!std::getenv(kQtxChild)) {
        jgraphics_setglobalzoomfactor(1.5);
        EXPECT_EQ(jgraphics_getglobalzoomfactor(), 1.5);
        // The factor is shared by the whole process, so it is put back for the tests that follow.
        jgraphics_setglobalzoomfactor(1.0);
        auto r = run_program("/proc/self/exe", {"--gtest_filter=Settings.TheGlobalZoomFactorIsKept*"},
                             {"QOR_TEST_TARGET_FLAGS=0x0E", std::string(kQtxChild) + "=1"});
        EXPECT_EQ(r.exit_code, 0) << r.out;
        // The exit code alone could also be zero if the filter matched no test, so the output must
        // say that one test ran and passed.
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
        return;
    }
    // From here on this is the child. It first makes sure that it really was started as the other
    // edition, since the check below would mean nothing otherwise.
    ASSERT_NE(qor_target_flags_get() & QOR_TARGET_QTX, 0);
    // In this edition the call has no effect, so the factor still reads 1 and not 2.
    jgraphics_setglobalzoomfactor(2.0);
    EXPECT_EQ(jgraphics_getglobalzoomfactor(), 1.0);
}

}  // namespace
