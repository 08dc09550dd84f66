// Translated texts for the toolkit's user interface: the symbol of a text,
// replaced by its translation when one is installed, as a toolkit string.
#pragma once

#include <juce_core/juce_core.h>

#include "platform/toolkit_text.h"
#include "qor/qor_symbols.h"

// The text of gensym_tr of the text (UTF-8), as a toolkit string; empty when
// the symbol cannot be made.
inline juce::String String_tr(const char *text) {
    const symbol *s = gensym_tr(text ? text : "");
    return s ? qor::platform::toolkit_string(s->name) : juce::String();
}
