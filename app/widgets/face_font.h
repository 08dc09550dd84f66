// A toolkit font of one face of a family ("Lato" and "Regular", "DejaVu Sans"
// and "Bold"), with the bold, italic and underline flags asked for on top of
// what the face already is.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qor::app {

inline juce::Font face_font(const juce::String &family, const juce::String &face, float height, int flags) {
    juce::Font font(family, face.isEmpty() ? juce::String("Regular") : face, height);
    if ((flags & juce::Font::bold) && !font.isBold()) font.setBold(true);
    if ((flags & juce::Font::italic) && !font.isItalic()) font.setItalic(true);
    if (flags & juce::Font::underlined) font.setUnderline(true);
    return font;
}

}  // namespace qor::app
