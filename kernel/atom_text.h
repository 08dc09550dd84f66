// Kernel-internal side of the atom text layer: the character class and the
// number rule that the lexers and the writer share.
#pragma once

#include <cstddef>

#include "qor/qor_types.h"

namespace qor::kernel {

// The blank and the control characters 9 to 13.
inline bool is_text_space(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// How the lexers read a token of n characters as a number.
enum class number_kind { none, integer, hex_integer, real };
number_kind classify_number(const char *token, std::size_t n);

}  // namespace qor::kernel
