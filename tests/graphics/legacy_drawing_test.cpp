// The old pixel-model drawing calls: 16-bit colours both ways (clamped on
// the way back), integer rectangles and their saturation, the pen's lines,
// polygons and regions and the widths they are stroked with, pixels.
#include <gtest/gtest.h>

#include "qor/qor.h"
#include "qor/qor_jpaths.h"
#include "qor/qor_qd.h"
#include "test_support.h"

namespace {

// Reads back only the alpha of one pixel; on a surface that starts empty that is enough to tell
// drawn from undrawn.
double alpha_at(t_jsurface *s, long x, long y) {
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(s, x, y, &c);
    return c.alpha;
}

class Legacy : public ::testing::Test {
protected:
    void SetUp() override {
        surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 40, 40);
        g = jgraphics_create(surface);
        q = qd_new(g);
        ASSERT_NE(q, nullptr);
    }
    // Frees in reverse order of creation: q was made from g, and g from surface.
    void TearDown() override {
        object_free(q);
        jgraphics_destroy(g);
        jgraphics_surface_destroy(surface);
    }
    t_jsurface *surface = nullptr;
    t_jgraphics *g = nullptr;
    t_qd *q = nullptr;
};

TEST_F(Legacy, ColoursConvertExactlyAndClampOnTheWayBack) {
    const RGBColor c{65535, 32768, 0};
    qd_RGBForeColor(q, &c);
    t_jrgba j{};
    qd_GetForeJColor(q, &j);
    EXPECT_EQ(j.red, 1.0);
    // 32768 / 65535, not 32768 / 65536, which would be exactly 0.5: full scale is 65535, so that
    // 65535 maps to 1.0.
    EXPECT_EQ(j.green, 0.5000076295109483);
    EXPECT_EQ(j.blue, 0.0);
    EXPECT_EQ(j.alpha, 1.0);
    RGBColor back{};
    qd_GetForeColor(q, &back);
    EXPECT_EQ(back.red, 65535);
    EXPECT_EQ(back.green, 32768);
    EXPECT_EQ(back.blue, 0);

    // Red would scale to about 65535.66, one past the 16-bit range once rounded. Green lies below
    // zero. Blue gives 32767.5, and the expected 32768 shows rounding rather than truncation.
    const t_jrgba over{1.00001, -0.2, 0.5, 1};
    qd_JRGBAToRGBColor(&over, &back);
    EXPECT_EQ(back.red, 65535);  // not wrapped round to black
    EXPECT_EQ(back.green, 0);
    EXPECT_EQ(back.blue, 32768);
}

TEST_F(Legacy, RectanglesConvertInsetAndSaturate) {
    Rect r{};
    // The fields are x, y, width and height. The top 10.9 is cut to 10 and the bottom becomes 110;
    // the right edge, about -39900, is still below the 16-bit range, so it lands on -32768
    // together with the left.
    const t_rect far{-40000.7, 10.9, 100, 100};
    qd_TRectToRect(q, &far, &r);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.left, -32768);
    EXPECT_EQ(r.bottom, 110);
    EXPECT_EQ(r.right, -32768);

    const t_rect wide{0, 0, 70000, 20};
    qd_TRectToRectZero(q, &wide, &r);
    EXPECT_EQ(r.right, 32767);  // saturated like qd_TRectToRect
    EXPECT_EQ(r.bottom, 20);

    qd_SetRect(q, &r, 0, 0, 10, 10);
    // The insets differ so that swapped axes would show: 3 moves left and right to 3 and 7, 4
    // moves top and bottom to 4 and 6.
    qd_InsetRect(q, &r, 3, 4);
    EXPECT_EQ(r.top, 4);
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.bottom, 6);
    EXPECT_EQ(r.right, 7);

    const t_rect box{0, 0, 10, 10};
    // The two hit tests disagree on the edge: x = 10 on a box ending at 10 is inside for
    // qd_TPtInTRect and outside for jgraphics_ptinrect.
    EXPECT_EQ(qd_TPtInTRect(q, &box, 10, 5), 1);
    EXPECT_EQ(jgraphics_ptinrect({10, 5}, box), 0);
    EXPECT_EQ(qd_TPtInTRect(q, &box, 10.5, 5), 0);
}

TEST_F(Legacy, LineToFillsTheRowFromStartToEnd) {
    qd_MoveTo(q, 0, 0);
    qd_LineTo(q, 10, 0);
    // Both ends are painted, so a line from 0 to 10 covers eleven pixels.
    for (long x = 0; x <= 10; x++) EXPECT_EQ(alpha_at(surface, x, 0), 1.0) << x;
    EXPECT_EQ(alpha_at(surface, 11, 0), 0.0);
    EXPECT_EQ(alpha_at(surface, 5, 1), 0.0);
    double x = 0, y = 0;
    qd_GetPenLoc(q, &x, &y);
    EXPECT_EQ(x, 10);
}

// The number of covered pixels in column 20 after stroking a horizontal
// line through y = 20.5.
long thickness_at_column(t_jsurface *s) {
    long n = 0;
    // Counting only pixels more than half covered keeps faint antialiased edges out of the
    // thickness.
    for (long y = 0; y < 40; y++) n += alpha_at(s, 20, y) > 0.5;
    return n;
}

TEST_F(Legacy, RegionsStrokeWithTheContextsWidthPolygonsWithThePens) {
    qd_OpenRgn(q);
    // The refused close must leave the recording open, or the move and line below would not end up
    // in the region.
    EXPECT_EQ(qd_ClosePoly(q), nullptr);  // the other kind: still recording
    qd_MoveTo(q, 5, 20.5);
    qd_LineTo(q, 35, 20.5);
    t_jpath *rgn = qd_CloseRgn(q);
    ASSERT_NE(rgn, nullptr);
    EXPECT_EQ(qd_CloseRgn(q), nullptr);

    // Around y = 20.5 a width of 5 spans 18 to 23, exactly five whole rows.
    jgraphics_set_line_width(g, 5);
    qd_FrameRgn(q, rgn);
    EXPECT_EQ(thickness_at_column(surface), 5);

    jgraphics_image_surface_clear(surface, 0, 0, 40, 40);
    // The context is still 5 wide and the path is the same one, so a thickness of 1 can only come
    // from the pen.
    jgraphics_set_line_width(g, 5);
    qd_FramePoly(q, rgn);  // the pen is 1 wide
    EXPECT_EQ(thickness_at_column(surface), 1);
    qd_DisposeRgn(q, rgn);
}

TEST_F(Legacy, PixelsOutsideTheImageAreIgnored) {
    const RGBColor white{65535, 65535, 65535};
    qd_SetCPixel(surface, 3, 4, &white);
    qd_SetCPixel(surface, -1, 4, &white);
    qd_SetCPixel(surface, 40, 4, &white);
    RGBColor c{1, 2, 3};
    // Fractions are cut, not rounded: 3.7 reads column 3, the white pixel.
    qd_GetCPixel(surface, 3.7, 4.2, &c);
    EXPECT_EQ(c.red, 65535);
    // Marker values: a read outside the image must leave the caller's colour as it was.
    c = {1, 2, 3};
    qd_GetCPixel(surface, 40, 0, &c);
    qd_GetCPixel(surface, -3, 0, &c);
    EXPECT_EQ(c.red, 1);
}

TEST_F(Legacy, PaintRectUsesTheForeColourAndEraseTheBackColour) {
    qd_White(q);
    Rect r{};
    qd_SetRect(q, &r, 0, 0, 10, 10);
    qd_PaintRect(q, &r);
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(surface, 5, 5, &c);
    EXPECT_EQ(c.red, 1.0);
    // Blue without red, so the red channel alone tells the back colour from the white foreground.
    const t_jrgba back{0, 0, 1, 1};
    qd_SetBackJColor(q, &back);
    qd_EraseRect(q, &r);
    jgraphics_image_surface_get_pixel(surface, 5, 5, &c);
    EXPECT_EQ(c.blue, 1.0);
    EXPECT_EQ(c.red, 0.0);
    // The source is the foreground again.
    qd_PaintRect(q, &r);
    jgraphics_image_surface_get_pixel(surface, 5, 5, &c);
    EXPECT_EQ(c.red, 1.0);
}

}  // namespace
