// What the library offers its owners of text layouts beyond the drawing
// API. Internal to the library.
#pragma once

#include "qor/qor_jfont.h"

namespace qor::graphics {

// Lets the layout keep an image of its glyphs between draws (for a layout
// that lives as long as what it shows and is set again with the same text,
// as a box's painting layout); without, it lets go of the one it has.
void keep_text_image(t_jtextlayout *layout, bool keep);

// Characters a face has no glyph for ("▾" in the interface font) are drawn in
// a face that covers most of Unicode, instead of the toolkit's default sans
// serif, which lacks them too. Called by the drawing
// layer's start-up, on the main thread.
void choose_fallback_face();

}  // namespace qor::graphics
