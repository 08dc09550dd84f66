// Kept images of laid-out text: a layout that is drawn again and again (a
// box's text between repaints) keeps what its glyphs draw and copies it in,
// where that gives exactly the pixels that drawing the glyphs gives.
// Internal to the library.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace qor::graphics {

// A range of a layout's glyphs drawn in one colour.
struct glyph_run {
    int first, count;
    juce::Colour colour;
};

// What a layout's glyphs drew: those that share no pixel with an earlier
// one blended into a transparent image, copied in; the others drawn after.
class text_image;
struct text_image_deleter {
    void operator()(text_image *image) const;
};
using text_image_ptr = std::unique_ptr<text_image, text_image_deleter>;

// Draws the glyphs (the runs' glyphs in their colours; without runs every
// glyph in the graphics context's colour, as the arrangement draws itself)
// through the kept image, made first when there is none or it was made at
// another phase or in another colour. False when an image would not give
// the same pixels or cannot be made: then nothing is drawn, and the caller
// draws the glyphs itself.
bool draw_through_text_image(text_image_ptr &kept, const juce::GlyphArrangement &glyphs,
                             const std::vector<glyph_run> &runs, juce::Graphics &tk,
                             const juce::AffineTransform &transform);

}  // namespace qor::graphics
