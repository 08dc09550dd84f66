// Unicode text services: the well-formed UTF-8 test and repair, UTF-8 and
// UTF-16 conversion and composition to the precomposed normal form (NFC),
// over ICU.
#pragma once

#include <cstddef>
#include <string>

namespace qor::platform {

// The length of the well-formed UTF-8 sequence at p (at most left bytes, left
// at least 1), or 0 when none starts there: overlong forms, surrogates,
// values past U+10FFFF, cut sequences and stray continuation bytes are not
// well formed.
std::size_t utf8_sequence_length(const unsigned char *p, std::size_t left);
// Whether all length bytes are well-formed UTF-8 (a NUL byte counts as one).
bool utf8_well_formed(const char *text, std::size_t length);
// The text with each ill-formed sequence replaced by U+FFFD: one replacement
// for the longest start of a sequence that went wrong.
std::string utf8_repaired(const char *text, std::size_t length);

// Strict conversions: false (out unchanged) when the input is not well formed.
bool utf8_to_utf16(const char *s, std::size_t n, std::u16string &out);
bool utf16_to_utf8(const char16_t *u, std::size_t n, std::string &out);

// Composes UTF-16 text to NFC in place; false when it cannot be done.
bool compose_nfc(std::u16string &text);

}  // namespace qor::platform
