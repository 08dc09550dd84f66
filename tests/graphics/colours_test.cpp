// Colours: the standard conversion (seen through a surface's pixels), the
// colour operations, hexadecimal text, theme-colour look-ups and the colour
// attribute accessors.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>

#include "atom_builders.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_jgraphics.h"

using namespace qor::test;

namespace {

// Turns components back into the bytes they were read from, so they can be compared as whole
// numbers: 128 / 255 gives 128 again. Nothing is clamped, so a raw 1.5 would give 383.
std::array<long, 4> bytes_of(const t_jrgba &c) {
    return {std::lround(c.red * 255), std::lround(c.green * 255), std::lround(c.blue * 255),
            std::lround(c.alpha * 255)};
}

// Worked through in bytes, 0.5 * 255 is 127.5 and goes up to 128, 1.2 is cut to 255, -0.3 to 0 and
// an alpha of 2 to 255. The last case, 1 / 510, lands exactly on 0.5 and becomes 1.
TEST(StandardConversion, ClampsEachComponentAndRoundsHalfUp) {
    struct Case {
        t_jrgba in;
        std::array<long, 4> out;
    } cases[] = {
        {{0.5, 0.5, 0.5, 1}, {128, 128, 128, 255}},
        {{1.2, -0.3, 0.5, 2}, {255, 0, 128, 255}},  // a negative component leaves the others alone
        {{0.2, 0.4, 0.6, 1}, {51, 102, 153, 255}},
        {{0, 0, 1.0 / 510, 1}, {0, 0, 1, 255}},  // 0.5 of a step goes up
    };
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 2, 2);
    for (const Case &c : cases) {
        jgraphics_image_surface_set_pixel(s, 1, 1, c.in);
        t_jrgba back{};
        jgraphics_image_surface_get_pixel(s, 1, 1, &back);
        EXPECT_EQ(bytes_of(back), c.out) << c.in.red << " " << c.in.green << " " << c.in.blue;
        // Each byte divided by 255, exactly.
        EXPECT_DOUBLE_EQ(back.red, static_cast<double>(c.out[0]) / 255.0);
    }
    jgraphics_surface_destroy(s);
}

TEST(StandardConversion, PixelsOutsideTheImageAreIgnoredAndReadTransparent) {
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 2, 2);
    // In an image of 2 by 2, column 5 is past the right edge and row -1 is above the top.
    jgraphics_image_surface_set_pixel(s, 5, -1, t_jrgba{1, 1, 1, 1});
    // Starts as opaque white, so the zeros below show that the read did write its result.
    t_jrgba back{1, 1, 1, 1};
    jgraphics_image_surface_get_pixel(s, 5, -1, &back);
    EXPECT_EQ(bytes_of(back), (std::array<long, 4>{0, 0, 0, 0}));
    jgraphics_surface_destroy(s);
}

TEST(ColourOperations, HexTextIsUpperCaseWithOrWithoutAlpha) {
    const t_jrgba red{1, 0, 0, 1};
    EXPECT_STREQ(jgraphics_jrgba_tohexstring(&red, 0), "FF0000");
    // With the flag set alpha comes first: FF for alpha, then FF0000 for red.
    EXPECT_STREQ(jgraphics_jrgba_tohexstring(&red, 1), "FFFF0000");
    const t_jrgba mixed{0.5, 0.25, 1.5, 0.5};
    // 0.5 becomes 80, 0.25 is 63.75 and rounds to 64, which is 40, and 1.5 is cut to FF. The alpha
    // of 0.5 gives the leading 80.
    EXPECT_STREQ(jgraphics_jrgba_tohexstring(&mixed, 1), "808040FF");
}

TEST(ColourOperations, BrightnessZeroQuantisesToBytes) {
    t_jrgba c{0.3, 0.6, 0.9, 1};
    jgraphics_jrgba_set_brightness(&c, 0);
    // A change of zero still rounds: 0.3 * 255 is 76.5 and becomes 77, 0.6 gives 153, and 0.9 is
    // 229.5 and becomes 230.
    EXPECT_DOUBLE_EQ(c.red, 77 / 255.0);
    EXPECT_DOUBLE_EQ(c.green, 153 / 255.0);
    EXPECT_DOUBLE_EQ(c.blue, 230 / 255.0);
    EXPECT_DOUBLE_EQ(c.alpha, 1.0);

    // For a real change just the direction is checked, not the amount.
    t_jrgba brighter{0.2, 0.2, 0.2, 1}, darker{0.8, 0.8, 0.8, 1};
    jgraphics_jrgba_set_brightness(&brighter, 0.5);
    jgraphics_jrgba_set_brightness(&darker, -0.5);
    EXPECT_GT(brighter.red, 0.2);
    EXPECT_LT(darker.red, 0.8);
}

TEST(ColourOperations, TransparentOverlayReturnsTheBaseUnconverted) {
    // The base values are chosen so that a trip through bytes would show: it would turn them into
    // 1, 0 and 31 / 255.
    const t_jrgba base{1.5, -0.2, 0.123456, 1}, clear{1, 1, 1, 0};
    t_jrgba out{};
    jgraphics_jrgba_overlay(&out, &base, &clear);
    EXPECT_EQ(out.red, 1.5);
    EXPECT_EQ(out.green, -0.2);
    EXPECT_EQ(out.blue, 0.123456);

    // The other extreme: an opaque overlay hides the base entirely.
    const t_jrgba white{1, 1, 1, 1};
    jgraphics_jrgba_overlay(&out, &base, &white);
    EXPECT_EQ(bytes_of(out), (std::array<long, 4>{255, 255, 255, 255}));
}

TEST(ColourOperations, InterpolationAndHsbGoThroughBytes) {
    const t_jrgba black{0, 0, 0, 1}, white{1, 1, 1, 1};
    t_jrgba mid{};
    jgraphics_jrgba_interpolate(&mid, &black, &white, 0.5);
    // 0.5 lies between the bytes 127 and 128, so the result may be off by up to one step.
    EXPECT_NEAR(mid.red, 0.5, 1.0 / 255);

    double h = -1, s = -1, b = -1;
    const t_jrgba red{1, 0, 0, 1};
    jgraphics_jrgba_gethsb(&red, &h, &s, &b);
    EXPECT_NEAR(h, 0, 1e-6);
    EXPECT_NEAR(s, 1, 1e-6);
    EXPECT_NEAR(b, 1, 1e-6);
    t_jrgba back{};
    // Feeds the computed hue, saturation and brightness straight back, so the two conversions must
    // undo each other.
    jgraphics_jrgba_fromhsb(&back, h, s, b, 1);
    EXPECT_EQ(bytes_of(back), bytes_of(red));
}

TEST(ThemeColours, AnUnknownNameLeavesTheOutputsUntouched) {
    // These values are mere markers. One check after both calls is enough, since either call would
    // disturb them by writing.
    uint32_t first = 0x12345678, second = 0x9abcdef0;
    jcolor_getjucecolor(gensym("no_such_theme_colour"), &first);
    jcolor_getjucecolors(gensym("no_such_theme_colour"), &first, &second);
    EXPECT_EQ(first, 0x12345678u);
    EXPECT_EQ(second, 0x9abcdef0u);
}

// A class with a colour attribute served by the drawing API's accessors.
struct swatch {
    object ob;
    t_jrgba color;
};

qorclass *swatch_class() {
    // The static initialiser runs once per process, so the class is registered a single time
    // however many tests ask for it.
    static qorclass *c = [] {
        qorclass *k = class_new("colours_test_swatch", nullptr, nullptr, sizeof(swatch), nullptr, 0);
        class_addattr(k, attr_offset_array_new("color", gensym("float64"), 4, 0,
                                               as_method(jgraphics_attr_getrgba),
                                               as_method(jgraphics_attr_setrgba), 0,
                                               offsetof(swatch, color)));
        // Shares the storage of "color": setting three integers here changes what "color" reads.
        // No getter is given.
        class_addattr(k, attr_offset_array_new("legacycolor", gensym("long"), 3, 0, nullptr,
                                               as_method(jgraphics_attr_setrgb_alias), 0,
                                               offsetof(swatch, color)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class ColourAttributes : public ::testing::Test {
protected:
    void SetUp() override {
        x = static_cast<swatch *>(object_alloc(swatch_class()));
        // 9 is in none of the expected results, so a component the setter fails to write stands
        // out.
        x->color = t_jrgba{9, 9, 9, 9};
    }
    void TearDown() override { object_free(x); }
    swatch *x = nullptr;
};

TEST_F(ColourAttributes, MissingComponentsBecomeZeroAndAlphaOne) {
    struct Case {
        std::vector<atom> in;
        t_jrgba out;
    } cases[] = {
        {{}, {0, 0, 0, 1}},
        {{F(0.25)}, {0.25, 0, 0, 1}},
        {{F(0.25), F(0.5)}, {0.25, 0.5, 0, 1}},
        {{F(0.25), F(0.5), F(0.75)}, {0.25, 0.5, 0.75, 1}},
        {{F(0.25), F(0.5), F(0.75), F(0.1), F(0.9)}, {0.25, 0.5, 0.75, 0.1}},
    };
    object *attr = object_attr_get(x, gensym("color"));
    ASSERT_NE(attr, nullptr);
    // The record is not reset between cases. The empty list therefore comes first: it has to
    // replace the nines with 0, 0, 0 and 1. The last case passes five values, and the fifth must
    // be ignored.
    for (Case &c : cases) {
        EXPECT_EQ(jgraphics_attr_setrgba(&x->ob, attr, static_cast<long>(c.in.size()), c.in.data()), 0);
        EXPECT_EQ(x->color.red, c.out.red);
        EXPECT_EQ(x->color.green, c.out.green);
        EXPECT_EQ(x->color.blue, c.out.blue);
        EXPECT_EQ(x->color.alpha, c.out.alpha);
    }
}

TEST_F(ColourAttributes, ValuesRoundTripThroughTheAttribute) {
    const t_jrgba set{0.1, 0.2, 0.3, 0.4};
    EXPECT_EQ(object_attr_setjrgba(x, gensym("color"), &set), 0);
    t_jrgba got{};
    EXPECT_EQ(object_attr_getjrgba(x, gensym("color"), &got), 0);
    // Exact equality holds because the values stay doubles; by way of bytes 0.1 would come back as
    // 26 / 255.
    EXPECT_EQ(got.red, 0.1);
    EXPECT_EQ(got.alpha, 0.4);

    t_jrgba untouched{7, 7, 7, 7};
    // A failed look-up reports an error and leaves the caller's colour alone.
    EXPECT_NE(object_attr_getjrgba(x, gensym("no_such_attribute"), &untouched), 0);
    EXPECT_EQ(untouched.red, 7);
}

TEST_F(ColourAttributes, LegacyIntegersAreDividedBy255) {
    atom av[] = {L(255), L(128), L(0)};
    // The setter is called directly with the "color" attribute; the call further down reaches it
    // by name through "legacycolor".
    EXPECT_EQ(jgraphics_attr_setrgb_alias(&x->ob, object_attr_get(x, gensym("color")), 3, av), 0);
    EXPECT_EQ(x->color.red, 1.0);
    EXPECT_DOUBLE_EQ(x->color.green, 128 / 255.0);
    EXPECT_EQ(x->color.blue, 0.0);
    EXPECT_EQ(x->color.alpha, 1.0);

    atom out_of_range[] = {L(300), L(-5)};
    // 300 is cut to 1 and -5 to 0, and the missing blue becomes 0. Green held 128 / 255 before, so
    // its zero proves that the negative value was stored.
    EXPECT_EQ(object_attr_setvalueof(x, gensym("legacycolor"), 2, out_of_range), 0);
    EXPECT_EQ(x->color.red, 1.0);
    EXPECT_EQ(x->color.green, 0.0);
    EXPECT_EQ(x->color.blue, 0.0);
}

TEST_F(ColourAttributes, WithoutARecordNothingIsStored) {
    atom av[] = {F(0.5)};
    // The object x is needed here just to supply the attribute. With a null record the setter
    // still reports success, while the getter reports -1.
    EXPECT_EQ(jgraphics_attr_setrgba(nullptr, object_attr_get(x, gensym("color")), 1, av), 0);
    long ac = 0;
    atom *out = nullptr;
    EXPECT_EQ(jgraphics_attr_getrgba(nullptr, object_attr_get(x, gensym("color")), &ac, &out), -1);
}

}  // namespace
