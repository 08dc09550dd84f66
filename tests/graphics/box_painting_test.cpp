// What the object box, the "inlet" box and the interface placeholder paint,
// probed on an image the view's drawing context draws into.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

using namespace qor::test;

namespace {

symbol *sym(const char *s) { return gensym(s); }

// Allows each channel to be off by 0.02, about five byte steps, so the rounding of colours to
// bytes in an image does not count as a difference. Alpha is not compared: a transparent black
// pixel is near an opaque black one.
bool near(const t_jrgba &a, const t_jrgba &b) {
    return std::fabs(a.red - b.red) < 0.02 && std::fabs(a.green - b.green) < 0.02 && std::fabs(a.blue - b.blue) < 0.02;
}

// A test makes its boxes in the patcher, calls paint() for one of them and then reads the image
// through pixel() or the two counters. The image, width and height belong to the box painted last.
class BoxPainting : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        patcher = make_patcher();
        view = make_view(patcher);
    }
    void TearDown() override {
        release();
        object_free(view);
        object_free(patcher);
    }
    // Takes the context off the view before destroying it, so the view is not left pointing at a
    // freed one. The null checks and resets let this run before the first paint, between paints
    // and again in TearDown.
    void release() {
        patcherview_set_jgraphics(view, nullptr);
        if (g) jgraphics_destroy(g);
        if (surface) jgraphics_surface_destroy(surface);
        g = nullptr;
        surface = nullptr;
    }
    // Paints the box into a fresh image of its size.
    void paint(t_jbox *b) {
        release();
        t_rect r{};
        jbox_get_rect_for_view(b, view, &r);
        // A fractional size is cut to whole pixels, and the counters use the same cut size as
        // their limits.
        width = static_cast<long>(r.width);
        height = static_cast<long>(r.height);
        surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, width, height);
        g = jgraphics_create(surface);
        patcherview_set_jgraphics(view, g);
        // The paint method is handed just the view, so the context has to be set on the view
        // before this call.
        object_method(b, sym("paint"), view);
    }
    t_jrgba pixel(long x, long y) {
        t_jrgba c{};
        jgraphics_image_surface_get_pixel(surface, x, y, &c);
        return c;
    }
    // Pixels of the rows [y0, y1) that differ from the colour.
    long differing(long y0, long y1, const t_jrgba &from) {
        long n = 0;
        // As near() ignores alpha, a pixel counts here when its red, green or blue differs,
        // whatever its coverage.
        for (long y = y0; y < y1; ++y)
            for (long x = 0; x < width; ++x) n += near(pixel(x, y), from) ? 0 : 1;
        return n;
    }
    // Pixels close to the label's grey.
    long grey_label_pixels() {
        // Both loops leave out the outermost pixel on every side, so an outline drawn there is not
        // taken for label text.
        long n = 0;
        for (long y = 1; y < height - 1; ++y)
            for (long x = 1; x < width - 1; ++x) {
                const t_jrgba c = pixel(x, y);
                n += c.alpha > 0.5 && c.red < 0.6 && std::fabs(c.red - c.green) < 0.06 && std::fabs(c.red - c.blue) < 0.06;
            }
        return n;
    }

    console heard;
    // Declared after heard, and so destroyed before it: the scope holds a pointer to the console.
    core_table_scope scope{&heard};
    object *patcher = nullptr, *view = nullptr;
    t_jsurface *surface = nullptr;
    t_jgraphics *g = nullptr;
    long width = 0, height = 0;
};

TEST_F(BoxPainting, AnObjectBoxWhoseTextMadeNothingPaintsInTheFailedColour) {
    t_jbox *failed = make_newobj(patcher, "ob.nosuchclass 1");
    t_jbox *made = make_newobj(patcher, "pt.pass 1", 0, 40);
    ASSERT_TRUE(failed && made);
    t_jrgba bogus{1., 0.5, 0.5, 1.}, off{};
    jcolor_getcolor(sym("object_bogus_color"), &bogus, &off);
    paint(failed);
    EXPECT_TRUE(near(pixel(1, height / 2), bogus));
    paint(made);
    t_jrgba back{};
    object_attr_getjrgba(made, sym("bgcolor"), &back);
    // Left of any text, below the top band.
    const t_jrgba inside = pixel(1, height / 2);
    EXPECT_TRUE(near(inside, back)) << inside.red << " " << inside.green << " " << inside.blue;
    // If the two colours were alike, the checks above could not tell a failed box from a good one.
    EXPECT_FALSE(near(back, bogus));
}

TEST_F(BoxPainting, AnInletBoxNarrowerThan14ShowsOnlyItsTriangle) {
    auto inlet_box = [&](double w) {
        return make_box_from_json(patcher, "inlet",
                                  R"({"qorclass": "inlet", "patching_rect": [10., 10., )" + std::to_string(w) + ", " +
                                      std::to_string(w) + "]}");
    };
    // The two widths lie on either side of 14. The upper half of the wide box is rows 0 to 19,
    // that of the narrow one rows 0 to 5.
    t_jbox *wide = inlet_box(40), *narrow = inlet_box(12);
    ASSERT_TRUE(wide && narrow);
    t_jrgba back{1, 1, 1, 1};
    jpatcher_get_bgcolor(patcher, &back);
    // The number (here "i", at the top) lies above the triangle.
    paint(wide);
    EXPECT_GT(differing(0, height / 2, back), 0);
    paint(narrow);
    EXPECT_EQ(differing(0, height / 2, back), 0);
}

TEST_F(BoxPainting, APlaceholderTooNarrowForItsLabelShowsOnlyOutlineAndHatching) {
    auto placeholder = [&](double w, double h) {
        t_dictionary *d = dictionary_fromjson(
            (R"({"box": {"qorclass": "pn.missingui", "patching_rect": [0., 0., )" + std::to_string(w) + ", " +
             std::to_string(h) + "]}}")
                .c_str());
        t_jbox *b = newobject_fromdictionary(patcher, d);
        // The dictionary is freed as soon as the box exists, so the box must not depend on it
        // afterwards.
        object_free(d);
        return b;
    };
    t_jbox *wide = placeholder(300, 80), *narrow = placeholder(40, 20);
    ASSERT_TRUE(wide && narrow);
    ASSERT_EQ(object_classname(wide), sym("juibogus"));
    paint(wide);
    EXPECT_GT(grey_label_pixels(), 0) << "the label is drawn";
    paint(narrow);
    EXPECT_EQ(grey_label_pixels(), 0) << "no size down to 10 fits";
    // Measured against black with near(), so untouched transparent pixels do not count and some
    // lighter paint must be present.
    EXPECT_GT(differing(0, height, t_jrgba{0, 0, 0, 0}), 0) << "the outline and hatching are";
}

}  // namespace
