// Theme colours as the toolkit's colours: red, green and blue are truncated
// to bytes (not rounded as by the standard conversion), and the second
// colour is given only when the entry has one. The test's copy of the colour
// functions finds the theme colours here.
#include <gtest/gtest.h>

#include <cstring>

#include "app/pending_services.h"
#include "qor/qor.h"
#include "qor/qor_jgraphics.h"

extern "C" {

const t_jcolor_entry *jcolor_lookup(symbol *name) {
    static const t_jcolor_entry single{{0.999, 0.5, 1.2, 0.5}, {1, 1, 1, 1}, 1};
    static const t_jcolor_entry pair{{0.999, 0.5, 1.2, 0.5}, {0.2, 0.0, 1.0, 1.0}, 0};
    if (name == gensym("test_single")) return &single;
    if (name == gensym("test_pair")) return &pair;
    return nullptr;
}

long object_attr_dynamiccolor_setsym_setup(object *, symbol *, long, atom *) { return 0; }

}  // extern "C"

namespace {

TEST(ThemeColours, ComponentsAreTruncatedToBytes) {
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

TEST(ThemeColours, TheSecondColourOnlyWhenTheEntryHasOne) {
    uint32_t first = 0, second = 0x01020304;
    jcolor_getjucecolors(gensym("test_single"), &first, &second);
    EXPECT_EQ(first >> 16 & 255, 254u);
    EXPECT_EQ(second, 0x01020304u);
    jcolor_getjucecolors(gensym("test_pair"), &first, &second);
    EXPECT_EQ(second, 0xff3300ffu);  // 0.2 x 255 = 51
}

}  // namespace
