// Kernel-internal side of the character-set layer.
#pragma once

namespace qor::kernel {

// Lead-byte rule of the UTF-8 walking functions: the bytes of the character
// that a byte starts, 0 for a continuation byte (0x80 to 0xBF), 1 for ASCII
// and for the bytes from 0xF8 up.
constexpr long utf8_lead_length(unsigned char c) {
    if (c < 0x80) return 1;
    if (c < 0xC0) return 0;
    if (c < 0xE0) return 2;
    if (c < 0xF0) return 3;
    if (c < 0xF8) return 4;
    return 1;
}

// Mac Roman text (len bytes) as a new UTF-8 block freed with sysmem_freeptr,
// its length in *outlen (when given); the process-wide converter that
// charset_macromantoutf8_sym uses. Null when the converter cannot be made.
char *charset_macromantoutf8(const char *src, long len, long *outlen);

}  // namespace qor::kernel
