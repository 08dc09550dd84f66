// Whole reads and writes on a file descriptor: short transfers are continued
// and interrupted ones retried; false on an error or an early end.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace qor::kernel {

inline bool write_all(int fd, const void *data, std::size_t size) {
    auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

inline bool read_all(int fd, void *data, std::size_t size) {
    auto *p = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace qor::kernel
