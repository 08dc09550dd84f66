// Text cut to a byte limit without splitting a character: a UTF-8 text cut
// in the middle of a character would read as a broken one.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace qor::patcher {

// The length of the longest start of text, at most limit bytes, that ends
// at a character boundary.
inline std::size_t utf8_cut_length(const char *text, std::size_t limit) {
    if (!text) return 0;
    std::size_t n = ::strnlen(text, limit + 1);
    if (n <= limit) return n;
    n = limit;
    // Back off over continuation bytes (10xxxxxx) to the start of the
    // character that the limit splits.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

inline std::string utf8_cut(const char *text, std::size_t limit) {
    return std::string(text ? text : "", utf8_cut_length(text, limit));
}

// Copies text into a buffer of size bytes (terminated), cut at a character.
inline void utf8_copy(char *out, std::size_t size, const char *text) {
    if (!out || size == 0) return;
    const std::size_t n = utf8_cut_length(text, size - 1);
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

}  // namespace qor::patcher
