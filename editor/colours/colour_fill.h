// A fill spec as the toolkit's fill: shared by the colour well and the data
// views' colour cells, which both paint fills over a rectangle.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "qor/qor.h"

namespace qor::editor::colours {

inline juce::Colour fill_colour(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// A fill spec as a toolkit fill over the rectangle: a plain colour, or a
// two-colour gradient along the fill's angle, split at its proportion.
inline juce::FillType fill_of(const t_fillspec &f, juce::Rectangle<float> r) {
    if (!f.gradient) return juce::FillType(fill_colour(f.color));
    double p1[2], p2[2];
    if (f.haspoints) {
        p1[0] = f.pt1x, p1[1] = f.pt1y, p2[0] = f.pt2x, p2[1] = f.pt2y;
    } else {
        fillspec_pointsfromangle(p1, p2, f.angle);
    }
    auto at = [&r](const double *p) {
        return juce::Point<float>(r.getX() + static_cast<float>(p[0]) * r.getWidth(),
                                  r.getY() + static_cast<float>(p[1]) * r.getHeight());
    };
    juce::ColourGradient g(fill_colour(f.color1), at(p1), fill_colour(f.color2), at(p2), false);
    const double proportion = f.proportion;
    if (proportion > 0 && proportion < 1) {
        g.clearColours();
        g.addColour(0.0, fill_colour(f.color1));
        g.addColour(proportion, fill_colour(f.color1).interpolatedWith(fill_colour(f.color2), 0.5f));
        g.addColour(1.0, fill_colour(f.color2));
    }
    return juce::FillType(g);
}

}  // namespace qor::editor::colours
