// What the library offers its owners of text layouts beyond the drawing
// API. Internal to the library.
#pragma once

#include "qor/qor_jfont.h"

namespace qor::graphics {

// Lets the layout keep an image of its glyphs between draws (for a layout
// that lives as long as what it shows and is set again with the same text,
// as a box's painting layout); without, it lets go of the one it has.
void keep_text_image(t_jtextlayout *layout, bool keep);

}  // namespace qor::graphics
