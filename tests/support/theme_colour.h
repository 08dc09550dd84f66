// A named theme colour made (or changed) for a test, as the theme files
// would make it.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "qor/qor.h"

namespace qor::test {

inline void define_colour(const char *name, juce::Colour c) {
    const t_jrgba rgba{c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha()};
    if (jcolor_lookup(gensym(name)))
        jcolor_setcolor(gensym(name), &rgba, nullptr);
    else
        jcolor_new(gensym(name), &rgba, nullptr, JCOLOR_FLAG_NO_OFFCOLOR, nullptr, nullptr, nullptr);
}

}  // namespace qor::test
