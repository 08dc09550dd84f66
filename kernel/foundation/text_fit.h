// Fitting texts into fixed buffers: cuts that never split a UTF-8 character,
// and copies that either fit whole or are cut to size.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace qor::kernel {

// The length of text cut to at most max bytes without splitting a UTF-8
// character (a character that does not fit is left out whole).
inline std::size_t utf8_cut_length(const char *text, std::size_t length, std::size_t max) {
    if (length <= max) return length;
    std::size_t cut = max;
    // Step back over the continuation bytes of a character the cut splits.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

// Copies length bytes of text (which may overlap out) into out, cut as above
// to at most max bytes, and ends it.
inline void copy_cut(char *out, const char *text, std::size_t length, std::size_t max) {
    length = utf8_cut_length(text, length, max);
    std::memmove(out, text, length);
    out[length] = 0;
}

// Copies text and its NUL into a buffer of size bytes; false, copying
// nothing, when it does not fit.
inline bool copy_fitting(char *dst, std::string_view text, std::size_t size) {
    if (text.size() >= size) return false;
    std::memcpy(dst, text.data(), text.size());
    dst[text.size()] = 0;
    return true;
}

}  // namespace qor::kernel
