// Unicode text services: UTF-8 and UTF-16 conversion and composition to the
// precomposed normal form (NFC), over ICU.
#pragma once

#include <cstddef>
#include <string>

namespace qor::platform {

// Strict conversions: false (out unchanged) when the input is not well formed.
bool utf8_to_utf16(const char *s, std::size_t n, std::u16string &out);
bool utf16_to_utf8(const char16_t *u, std::size_t n, std::string &out);

// Composes UTF-16 text to NFC in place; false when it cannot be done.
bool compose_nfc(std::u16string &text);

}  // namespace qor::platform
