// Theme colours as the toolkit's colours: red, green and blue are truncated
// to bytes (not rounded as by the standard conversion), and the second
// colour is given only when the colour has one.
#include <gtest/gtest.h>

#include "qor/qor.h"
#include "qor/qor_colors.h"
#include "qor/qor_jgraphics.h"

namespace {

class ThemeColours : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const t_jrgba on{0.999, 0.5, 1.2, 0.5}, white{1, 1, 1, 1}, second{0.2, 0.0, 1.0, 1.0};
        jcolor_new(gensym("test_single"), &on, &white, JCOLOR_FLAG_NO_OFFCOLOR, nullptr, nullptr, nullptr);
        jcolor_new(gensym("test_pair"), &on, &second, 0, nullptr, nullptr, nullptr);
    }
};

TEST_F(ThemeColours, ComponentsAreTruncatedToBytes) {
    uint32_t colour = 0;
    jcolor_getjucecolor(gensym("test_single"), &colour);
    EXPECT_EQ(colour >> 16 & 255, 254u);  // 0.999 x 255 = 254.7
    EXPECT_EQ(colour >> 8 & 255, 127u);   // 127.5
    EXPECT_EQ(colour & 255, 255u);        // clamped
    EXPECT_EQ(colour >> 24, 128u);        // alpha as a fraction
    // The standard conversion rounds the same red up.
    const t_jrgba red{0.999, 0, 0, 1};
    EXPECT_STREQ(jgraphics_jrgba_tohexstring(&red, 0), "FF0000");
}

TEST_F(ThemeColours, TheSecondColourOnlyWhenTheColourHasOne) {
    uint32_t first = 0, second = 0x01020304;
    jcolor_getjucecolors(gensym("test_single"), &first, &second);
    EXPECT_EQ(first >> 16 & 255, 254u);
    EXPECT_EQ(second, 0x01020304u);
    jcolor_getjucecolors(gensym("test_pair"), &first, &second);
    EXPECT_EQ(second, 0xff3300ffu);  // 0.2 x 255 = 51
}

}  // namespace
