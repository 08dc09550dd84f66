// Fill records painted into a context: the direction of gradients
// given by angle and by points, the proportion's middle stop, the
// autogradient factor, solid fills; and fill attributes painted directly and
// with their colours transformed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_jdrawing.h"
#include "atom_builders.h"
#include "quiet_core_table.h"
#include "style_fixtures.h"
#include "test_support.h"

using namespace qor::test;

namespace {

t_jrgba pixel(t_jsurface *s, long x, long y) {
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(s, x, y, &c);
    return c;
}

t_fillspec gradient_fill(double angle, double proportion = 0.5) {
    t_fillspec fill{};
    fill.gradient = 1;
    fill.angle = angle;
    fill.proportion = proportion;
    fill.color1 = t_jrgba{1, 0, 0, 1};
    fill.color2 = t_jrgba{0, 0, 1, 1};
    return fill;
}

class FillPainting : public ::testing::Test {
protected:
    void SetUp() override {
        surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 100, 100);
        g = jgraphics_create(surface);
    }
    void TearDown() override {
        jgraphics_destroy(g);
        jgraphics_surface_destroy(surface);
    }
    // Paints the fill over the whole surface.
    void paint(t_fillspec fill) {
        t_jpattern *p = jgraphics_setfill_fromfillspec(g, &fill, t_rect{0, 0, 100, 100});
        jgraphics_rectangle(g, 0, 0, 100, 100);
        jgraphics_fill(g);
        jgraphics_pattern_destroy(p);
    }
    t_jsurface *surface = nullptr;
    t_jgraphics *g = nullptr;
};

TEST_F(FillPainting, AnglesRunTheGradientAcrossTheRectangle) {
    struct direction {
        double angle;
        long red_x, red_y, blue_x, blue_y;  // where each colour is strongest
    };
    const direction table[] = {
        {0, 1, 50, 98, 50},     // left centre to right centre
        {90, 50, 98, 50, 1},    // bottom centre to top centre
        {270, 50, 1, 50, 98},   // the default: top to bottom
        {-90, 50, 1, 50, 98},   // the remainder keeps the sign
    };
    for (const direction &d : table) {
        paint(gradient_fill(d.angle));
        const t_jrgba near_red = pixel(surface, d.red_x, d.red_y);
        const t_jrgba near_blue = pixel(surface, d.blue_x, d.blue_y);
        EXPECT_GT(near_red.red, 0.95) << d.angle;
        EXPECT_LT(near_red.blue, 0.05) << d.angle;
        EXPECT_GT(near_blue.blue, 0.95) << d.angle;
        EXPECT_LT(near_blue.red, 0.05) << d.angle;
    }
}

TEST_F(FillPainting, TheProportionMovesTheMiddleColour) {
    // 0.25: the colour of the midpoint sits a quarter of the way along.
    paint(gradient_fill(0, 0.25));
    EXPECT_NEAR(pixel(surface, 25, 50).red, 0.5, 0.03);
    EXPECT_NEAR(pixel(surface, 25, 50).blue, 0.5, 0.03);
    // 0.5 adds no stop: the middle is half way.
    paint(gradient_fill(0, 0.5));
    EXPECT_NEAR(pixel(surface, 50, 50).red, 0.5, 0.03);
    // 1.4 is clamped: the middle colour is added at 1.0.
    t_fillspec fill = gradient_fill(0, 1.4);
    t_jpattern *p = nullptr;
    jgraphics_gradient_with_points(nullptr, &fill.color1, &fill.color2, t_rect{0, 0, 100, 100}, &p, 0, 0.5, 1, 0.5,
                                   1.4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(jgraphics_pattern_get_type(p), JGRAPHICS_PATTERN_TYPE_LINEAR);
    EXPECT_EQ(jgraphics_pattern_get_extend(p), JGRAPHICS_EXTEND_PAD);
    jgraphics_set_source(g, p);
    jgraphics_rectangle(g, 0, 0, 100, 100);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(p);
    // The stop lands on the end: the middle is still half way, the end blue.
    EXPECT_NEAR(pixel(surface, 50, 50).red, 0.5, 0.03);
    EXPECT_GT(pixel(surface, 99, 50).blue, 0.95);
}

TEST_F(FillPainting, PointsAutogradientAndSolidFills) {
    // Points as proportions of the rectangle's size, its origin not added.
    t_fillspec fill = gradient_fill(0);
    fill.haspoints = 1;
    fill.pt1x = 0.5, fill.pt1y = 0, fill.pt2x = 0.5, fill.pt2y = 1;
    t_jpattern *p = jgraphics_setfill_fromfillspec(g, &fill, t_rect{40, 40, 100, 100});
    jgraphics_rectangle(g, 0, 0, 100, 100);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(p);
    EXPECT_GT(pixel(surface, 50, 1).red, 0.95);
    EXPECT_GT(pixel(surface, 50, 98).blue, 0.95);

    // The autogradient factor scales the first colour into the second, alpha kept.
    fill = gradient_fill(0);
    fill.color1 = t_jrgba{0.8, 0.8, 0.8, 1};
    fill.autogradient = 0.5;
    paint(fill);
    EXPECT_NEAR(pixel(surface, 99, 50).red, 0.4, 0.02);
    EXPECT_NEAR(pixel(surface, 99, 50).alpha, 1.0, 0.01);

    // A solid fill sets the colour and answers no pattern; without context nothing happens.
    t_fillspec solid{};
    solid.color = t_jrgba{0, 1, 0, 1};
    EXPECT_EQ(jgraphics_setfill_fromfillspec(g, &solid, t_rect{0, 0, 100, 100}), nullptr);
    jgraphics_rectangle(g, 0, 0, 100, 100);
    jgraphics_fill(g);
    EXPECT_GT(pixel(surface, 50, 50).green, 0.99);
    EXPECT_EQ(jgraphics_setfill_fromfillspec(nullptr, &solid, t_rect{0, 0, 1, 1}), nullptr);
    EXPECT_EQ(jgraphics_setfill_fromfillspec(nullptr, &fill, t_rect{0, 0, 1, 1}), nullptr);
    EXPECT_EQ(jgraphics_setfill_fromfillspec(g, nullptr, t_rect{0, 0, 1, 1}), nullptr);
}

class AttributeFills : public FillPainting {
protected:
    void SetUp() override {
        FillPainting::SetUp();
        install_style_classes();
        patcher = make_patcher();
        box = &style_box(patcher)->b_ob;
        ASSERT_NE(box, nullptr);
    }
    void TearDown() override {
        object_free(patcher);
        FillPainting::TearDown();
    }
    void set(const char *name, std::vector<atom> value) {
        object_attr_setvalueof(box, gensym(name), static_cast<long>(value.size()), value.data());
    }
    void make_gradient() {
        set("bgfillcolor_type", {S("gradient")});
        set("bgfillcolor_color1", colour(1, 0, 0, 1));
        set("bgfillcolor_color2", colour(0, 0, 1, 1));
        set("bgfillcolor_angle", {F(0)});
        set("bgfillcolor_proportion", {F(0.5)});
    }
    object *patcher = nullptr;
    object *box = nullptr;
};

TEST_F(AttributeFills, FillRectPaintsTheAttributesFillInItsRectangle) {
    make_gradient();
    jgraphics_attr_fillrect(box, g, gensym("bgfillcolor"), t_rect{20, 20, 60, 60});
    EXPECT_EQ(pixel(surface, 10, 50).alpha, 0);  // outside
    EXPECT_GT(pixel(surface, 21, 50).red, 0.95);
    EXPECT_GT(pixel(surface, 78, 50).blue, 0.95);
    // Translated back: the matrix is the identity again.
    t_jmatrix m{};
    jgraphics_get_matrix(g, &m);
    EXPECT_EQ(m.x0, 0);
    EXPECT_EQ(m.y0, 0);

    set("bgfillcolor_type", {S("color")});
    set("bgfillcolor_color", colour(0, 1, 0, 1));
    jgraphics_set_source_rgba(g, 0, 1, 0, 1);
    jgraphics_attr_fillrect(box, g, gensym("bgfillcolor"), t_rect{0, 0, 10, 10});
    EXPECT_GT(pixel(surface, 5, 5).green, 0.99);
    // No such attribute: nothing.
    EXPECT_EQ(jgraphics_attr_setfill(box, g, gensym("nosuchfill"), t_rect{0, 0, 1, 1}), nullptr);
}

TEST_F(AttributeFills, TransformsApplyToBothGradientColoursInOrder) {
    make_gradient();
    t_dictionary *d = dictionary_new();
    dictionary_appendfloat(d, gensym("withalpha"), 0.5);
    t_jpattern *p = jgraphics_attr_setfill_transformed(box, g, gensym("bgfillcolor"), t_rect{0, 0, 100, 100}, d);
    ASSERT_NE(p, nullptr);
    jgraphics_rectangle(g, 0, 0, 100, 100);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(p);
    EXPECT_NEAR(pixel(surface, 1, 50).alpha, 0.5, 0.02);
    EXPECT_NEAR(pixel(surface, 98, 50).alpha, 0.5, 0.02);
    object_free(d);

    // "withalpha" comes last: after "overlay" of an opaque colour the alpha is still the one given.
    set("bgfillcolor_type", {S("color")});
    set("bgfillcolor_color", colour(1, 0, 0, 1));
    d = dictionary_new();
    dictionary_appendfloat(d, gensym("withalpha"), 0.25);
    std::vector<atom> blue = colour(0, 0, 1, 1);
    dictionary_appendatoms(d, gensym("overlay"), 4, blue.data());
    EXPECT_EQ(jgraphics_attr_setfill_transformed(box, g, gensym("bgfillcolor"), t_rect{0, 0, 10, 10}, d), nullptr);
    jgraphics_image_surface_clear(surface, 0, 0, 100, 100);
    jgraphics_rectangle(g, 0, 0, 10, 10);
    jgraphics_fill(g);
    const t_jrgba c = pixel(surface, 5, 5);
    EXPECT_NEAR(c.alpha, 0.25, 0.01);
    EXPECT_GT(c.blue, 0.95);
    object_free(d);
}

}  // namespace
