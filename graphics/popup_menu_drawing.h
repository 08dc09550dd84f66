// What the popup menus of the desktop layer take from the drawing layer:
// fonts, surface images and SVG drawings as the toolkit's.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "qor/qor_jfont.h"

namespace qor::graphics {

// The toolkit font of a drawing font; false for null.
bool toolkit_font(t_jfont *font, juce::Font &out);
// Gives the popup menus the conversions (at start-up).
void install_popup_drawing();

}  // namespace qor::graphics
