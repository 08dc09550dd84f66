// printf-style formatting into a fixed buffer, shared by posting and logging.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace qor::kernel {

// Formats into buf (size > 0), cutting what does not fit; a formatting error
// leaves whatever was written. Returns the length of the text in buf.
inline std::size_t format_into(char *buf, std::size_t size, const char *fmt, va_list args) {
    buf[0] = 0;
    buf[size - 1] = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::vsnprintf(buf, size, fmt ? fmt : "", args);
#pragma GCC diagnostic pop
    if (n < 0) return std::strlen(buf);
    return static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1;
}

}  // namespace qor::kernel
