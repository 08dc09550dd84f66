// SVG images: what the library's other drawing code shares.
#pragma once

#include <cstddef>
#include <string>

#include "qor/qor_jdrawing.h"

namespace juce {
class Drawable;
}

namespace qor::graphics {

// What an SVG document may hold.
struct svg_limits {
    static constexpr size_t max_bytes = 8u << 20;
    static constexpr long max_depth = 256;
    static constexpr long max_elements = 100000;
    // Elements once references are expanded; and how deep the reading
    // nests, counting elements, references and the search for each target.
    static constexpr long max_expanded = 400000;
    static constexpr long max_reference_depth = 512;
    // The largest declared side of an embedded image.
    static constexpr long max_image_side = 4096;
    // The farthest a shape may reach, by its numbers or by scaling.
    static constexpr double max_extent = 1e6;
    // The most dashes a dash pattern may lay along the longest outline.
    static constexpr double max_dashes = 100000;
};

// An image from SVG text of that size; images are linked only inside the
// folder (none without one). Null for text that is refused or not SVG; a
// refusal for its references is posted, naming the document by what.
t_jsvg *svg_from_text(const char *text, size_t size, const std::string &folder, const char *what);
juce::Drawable *svg_drawable(t_jsvg *svg);

}  // namespace qor::graphics
