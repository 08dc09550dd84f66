// Resampling: the filters' weights and tables, the two-pass resampler's
// geometry (pixel k of a 16-pixel row lands on 2k of a 31-pixel one,
// triangle enlarging is linear), what it refuses, and sources narrower than
// a filter's reach under every filter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_bitwrap.h"
#include "quiet_core_table.h"

using namespace qor::test;

namespace {

// A 4-byte-per-pixel, 8-bit picture that owns its bytes beside the descriptor the resampler takes.
// bytes must stay declared before desc, because desc takes bytes.data() while the members are
// being initialised. A copied image would have a desc still pointing into the first one's buffer,
// so hand these over by &desc and don't copy them.
struct image {
    std::vector<unsigned char> bytes;
    t_bitwrap_image desc;
    image(int32_t w, int32_t h, unsigned char fill = 0)
        : bytes(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, fill), desc{bytes.data(), w, h, w * 4, 4, 8} {}
    // Rows are packed without padding, so a pixel starts at (y * width + x) * 4: in a 16-wide
    // image, (5, 7) is byte 468. No range check is made; the caller keeps x and y inside.
    unsigned char *at(int32_t x, int32_t y) { return bytes.data() + (y * desc.width + x) * 4; }
};

struct named_filter {
    const char *name;
    t_bitwrap_filter fn;
    double support;
    // The address of the global table pointer, not the table itself: bitwrap_quit() nulls that
    // pointer and bitwrap_init() sets it again, so it must be followed at the time of use.
    double **table;
};

// The order matters: the table test pairs its sizes with these rows by index.
const named_filter kFilters[] = {
    {"lanczos3", bitwrap_lanczos3_filter, 3.0, &bitwrap_lanczos3_kernel},
    {"mitchell", bitwrap_mitchell_filter, 2.0, &bitwrap_mitchell_kernel},
    {"bspline", bitwrap_bspline_filter, 2.0, &bitwrap_bspline_kernel},
    {"bell", bitwrap_bell_filter, 1.5, &bitwrap_bell_kernel},
    {"triangle", bitwrap_triangle_filter, 1.0, &bitwrap_triangle_kernel},
    {"filter", bitwrap_filter_filter, 1.0, &bitwrap_filter_kernel},
    {"box", bitwrap_box_filter, 0.5, &bitwrap_box_kernel},
};

TEST(Filters, WeightsAtTheirKnownPoints) {
    struct point {
        t_bitwrap_filter fn;
        double x, weight;
    };
    // The box is open on one side: 0.5 counts and -0.5 does not, so a sample midway between two
    // pixels takes one of them, not both. Bell at 0.25 is 0.75 - 0.25^2 = 0.6875. The lanczos3
    // weight at 0.5 is written to five places, which the tolerance below allows for.
    const point points[] = {
        {bitwrap_box_filter, 0.5, 1},
        {bitwrap_box_filter, -0.5, 0},
        {bitwrap_box_filter, 0.0, 1},
        {bitwrap_triangle_filter, 0.25, 0.75},
        {bitwrap_triangle_filter, -1.0, 0},
        {bitwrap_bell_filter, 0.25, 0.6875},
        {bitwrap_bell_filter, 1.0, 0.125},
        {bitwrap_bell_filter, 1.5, 0},
        {bitwrap_bspline_filter, 0.0, 2.0 / 3},
        {bitwrap_bspline_filter, 1.0, 1.0 / 6},
        {bitwrap_mitchell_filter, 0.0, 8.0 / 9},
        {bitwrap_mitchell_filter, 1.0, 1.0 / 18},
        {bitwrap_mitchell_filter, -1.0, 1.0 / 18},
        {bitwrap_mitchell_filter, 2.0, 0},
        {bitwrap_lanczos3_filter, 0.0, 1},
        {bitwrap_lanczos3_filter, 1.0, 0},
        {bitwrap_lanczos3_filter, 0.5, 0.60793},
        {bitwrap_lanczos3_filter, 3.0, 0},
        {bitwrap_filter_filter, 0.5, 0.5},
        {bitwrap_filter_filter, 0.0, 1},
    };
    for (const point &p : points) EXPECT_NEAR(p.fn(p.x), p.weight, 1e-5) << "at " << p.x;
    // The doubling test below relies on this: its 201 comes from the mitchell weight 8/9.
    EXPECT_EQ(bitwrap_filter_default(), bitwrap_mitchell_filter);
}

TEST(Filters, TablesSampleEachFilterSixteenThousandTimesAUnit) {
    // Each size is the filter's support x 16384, plus one for the sample at the far end: lanczos3
    // gives 3 x 16384 + 1 = 49153, box 0.5 x 16384 + 1 = 8193.
    const long sizes[] = {49153, 32769, 32769, 24577, 16385, 16385, 8193};
    for (size_t i = 0; i < std::size(kFilters); ++i) {
        const named_filter &f = kFilters[i];
        SCOPED_TRACE(f.name);
        double *table = *f.table;
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(sysmem_ptrsize(table), static_cast<unsigned long>(sizes[i]) * sizeof(double));
        // Every sample but the last is the filter's weight at its place.
        for (long k = 0; k + 1 < sizes[i]; ++k)
            ASSERT_DOUBLE_EQ(table[k], f.fn(static_cast<double>(k) / 16384)) << "sample " << k;
    }
    // The end samples the loop leaves out: index 24576 is x = 1.5 for bell, and 8192 is x = 0.5
    // for box, where the weight is still 1. The mitchell line is an inner sample, at x = 1.
    EXPECT_EQ(bitwrap_bell_kernel[24576], 0.0);
    EXPECT_EQ(bitwrap_triangle_kernel[16384], 0.0);
    EXPECT_EQ(bitwrap_filter_kernel[16384], 0.0);
    EXPECT_EQ(bitwrap_box_kernel[8192], 1.0);
    EXPECT_NEAR(bitwrap_mitchell_kernel[16384], 1.0 / 18, 1e-12);
}

TEST(Filters, WithoutTheTablesTheKnownFiltersAreRefused) {
    // The 0xab fill marks untouched bytes, so a refusal that had written anything would show.
    image src(4, 4, 9), dst(8, 8, 0xab);
    bitwrap_quit();
    EXPECT_EQ(bitwrap_mitchell_kernel, nullptr);
    EXPECT_EQ(bitwrap_interp(&src.desc, &dst.desc, bitwrap_mitchell_filter, 0), -1);
    EXPECT_EQ(dst.bytes, std::vector<unsigned char>(dst.bytes.size(), 0xab));
    // A filter of the caller's own needs no table.
    EXPECT_EQ(bitwrap_interp(
                  &src.desc, &dst.desc, [](double x) { return std::fabs(x) < 0.5 ? 1.0 : 0.0; }, 0.5),
              0);
    // The tables are global, so they must be back before another test resamples. The checks above
    // are EXPECT, not ASSERT, so a failed one still reaches this line.
    bitwrap_init();
    EXPECT_EQ(bitwrap_interp(&src.desc, &dst.desc, bitwrap_mitchell_filter, 0), 0);
}

TEST(Filters, TheOldWrapperIsGone) {
    console heard;
    core_table_scope scope(&heard);
    EXPECT_EQ(bitwrap_wrap_gworld(nullptr, nullptr), 1);
    EXPECT_EQ(heard.count("bitwrap_wrap_gworld: no longer supported"), 1);
}

TEST(Interp, DoublingPlusOneMapsPixelKToTwoK) {
    // Ends map to ends, so the step is (31 - 1) / (16 - 1) = 2 and the one lit pixel (5, 7) lands
    // exactly on (10, 14).
    image src(16, 16), dst(31, 31, 0xab);
    for (int b = 0; b < 4; ++b) src.at(5, 7)[b] = 255;
    ASSERT_EQ(bitwrap_interp(&src.desc, &dst.desc, bitwrap_filter_default(), 0), 0);
    // 255 x (8/9)^2 + 0.5, truncated.
    EXPECT_EQ(dst.at(10, 14)[0], 201);
    // Column 9 falls at source 4.5, half a pixel from the lit one, where the mitchell weight is
    // about 0.53: roughly 121, the same on all four sides by symmetry.
    const unsigned char side = dst.at(9, 14)[0];
    EXPECT_GT(side, 0);
    EXPECT_LT(side, 201);
    EXPECT_EQ(dst.at(11, 14)[0], side);
    EXPECT_EQ(dst.at(10, 13)[0], side);
    EXPECT_EQ(dst.at(10, 15)[0], side);
    for (int b = 1; b < 4; ++b) EXPECT_EQ(dst.at(10, 14)[b], 201);  // every byte alike
    EXPECT_EQ(dst.at(0, 0)[0], 0);
    EXPECT_EQ(dst.at(30, 30)[0], 0);
}

TEST(Interp, TriangleEnlargingIsLinearAndKeepsTheEnds) {
    image src(2, 2), dst(5, 2, 0xab);
    for (int y = 0; y < 2; ++y)
        for (int b = 0; b < 4; ++b) src.at(1, y)[b] = 200;
    ASSERT_EQ(bitwrap_interp(&src.desc, &dst.desc, bitwrap_triangle_filter, 0), 0);
    // Column x reads source position x / 4, so column 1 mixes 0.75 of 0 with 0.25 of 200, giving
    // 50. The height stays 2, so rows pass through unchanged.
    const int expected[] = {0, 50, 100, 150, 200};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            for (int b = 0; b < 4; ++b) EXPECT_EQ(dst.at(x, y)[b], expected[x]) << x << "," << y;
}

TEST(Interp, RefusesWhatItCannotResampleAndWritesNothing) {
    image src(4, 4, 50);
    struct change {
        const char *what;
        void (*apply)(t_bitwrap_image &src, t_bitwrap_image &dst, t_bitwrap_filter &filter, double &support);
    };
    // Each entry spoils one thing in an otherwise valid call. Three bytes a pixel is tried on one
    // side and on both, since matching formats must be refused too. Short rows are 8 bytes where 4
    // pixels need 16.
    const change changes[] = {
        {"3 bytes a pixel",
         [](t_bitwrap_image &, t_bitwrap_image &d, t_bitwrap_filter &, double &) { d.bytesperpixel = 3; }},
        {"3 bytes both", [](t_bitwrap_image &s, t_bitwrap_image &d, t_bitwrap_filter &,
                            double &) { s.bytesperpixel = d.bytesperpixel = 3; }},
        {"bits differ",
         [](t_bitwrap_image &, t_bitwrap_image &d, t_bitwrap_filter &, double &) { d.bitspercomponent = 16; }},
        {"no filter", [](t_bitwrap_image &, t_bitwrap_image &, t_bitwrap_filter &f, double &) { f = nullptr; }},
        {"no data", [](t_bitwrap_image &s, t_bitwrap_image &, t_bitwrap_filter &, double &) { s.data = nullptr; }},
        {"no width", [](t_bitwrap_image &, t_bitwrap_image &d, t_bitwrap_filter &, double &) { d.width = 0; }},
        {"short rows", [](t_bitwrap_image &s, t_bitwrap_image &, t_bitwrap_filter &, double &) { s.rowbytes = 8; }},
        {"support not a number",
         [](t_bitwrap_image &, t_bitwrap_image &, t_bitwrap_filter &f, double &support) {
             // The known filters are called with support 0 throughout, so the bad support is
             // paired with a filter of the caller's own.
             f = [](double) { return 1.0; };
             support = NAN;
         }},
    };
    for (const change &c : changes) {
        SCOPED_TRACE(c.what);
        image dst(6, 6, 0xab);
        // Copies of the descriptors, so one change does not carry into the next; d still points at
        // dst's bytes, which the last check reads.
        t_bitwrap_image s = src.desc, d = dst.desc;
        t_bitwrap_filter filter = bitwrap_mitchell_filter;
        double support = 0;
        c.apply(s, d, filter, support);
        EXPECT_EQ(bitwrap_interp(&s, &d, filter, support), -1);
        EXPECT_EQ(dst.bytes, std::vector<unsigned char>(dst.bytes.size(), 0xab));
    }
}

// Sources narrower than a filter's reach, and one-pixel sources (whose
// scale would divide by zero), stay inside the source under every filter;
// a one-pixel axis repeats its pixel.
TEST(Interp, NarrowSourcesStayInsideUnderEveryFilter) {
    const int32_t sources[][2] = {{1, 1}, {1, 5}, {5, 1}, {2, 2}, {3, 2}};
    const int32_t targets[][2] = {{1, 1}, {3, 3}, {7, 4}, {31, 2}, {1, 9}};
    for (const named_filter &f : kFilters)
        for (const auto &sz : sources)
            for (const auto &tz : targets) {
                SCOPED_TRACE(::testing::Message()
                             << f.name << " " << sz[0] << "x" << sz[1] << " to " << tz[0] << "x" << tz[1]);
                image src(sz[0], sz[1]);
                // The largest source has 24 bytes, so values run from 40 to at most 201: no
                // wrap-round, and every byte differs, which would expose mixed-up channels.
                for (size_t i = 0; i < src.bytes.size(); ++i) src.bytes[i] = static_cast<unsigned char>(40 + i * 7);
                image dst(tz[0], tz[1], 0xab);
                ASSERT_EQ(bitwrap_interp(&src.desc, &dst.desc, f.fn, 0), 0);
                // Only a 1x1 source has an answer known beforehand under every filter; for the
                // others the call need only succeed.
                if (sz[0] != 1 || sz[1] != 1) continue;
                for (int32_t y = 0; y < tz[1]; ++y)
                    for (int32_t x = 0; x < tz[0]; ++x)
                        for (int b = 0; b < 4; ++b) ASSERT_EQ(dst.at(x, y)[b], src.bytes[static_cast<size_t>(b)]);
            }
    // A caller's filter with a vast support still samples inside the source.
    image src(2, 2, 100), dst(3, 3);
    // 1e300 fits no integer type, so the reach has to be bounded before it becomes a pixel count.
    // The weights also add up to zero here, and only the return value is checked.
    EXPECT_EQ(bitwrap_interp(
                  &src.desc, &dst.desc, [](double) { return 0.0; }, 1e300),
              0);
}

}  // namespace
