// Outside text (files, messages, patchers, other programs, the network) as
// the toolkit's strings. The toolkit takes well-formed UTF-8 only: given a
// C text, String::fromUTF8 sizes its buffer by the characters it decodes and
// then copies the bytes, so an overlong or cut sequence writes past the
// buffer; sized, it keeps the bad bytes for later operations to trip on.
// These make strings of well-formed UTF-8 only, with each ill-formed
// sequence replaced by U+FFFD. Texts the program wrote itself (literals) need
// not come through here.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

namespace qor::platform {

// The text up to its NUL (a null text is empty).
juce::String toolkit_string(const char *text);
// At most length bytes of the text, up to a NUL among them.
juce::String toolkit_string(const char *text, std::size_t length);
inline juce::String toolkit_string(const std::string &text) { return toolkit_string(text.data(), text.size()); }

}  // namespace qor::platform
