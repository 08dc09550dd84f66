// The process's own command line and executable.
#include "platform/platform.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qor::platform {

// The file is read on the first call only; later calls return the same vector, which stays empty
// when the file could not be read.
const std::vector<std::string> &command_line() {
    static const std::vector<std::string> args = [] {
        std::vector<std::string> out;
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t start = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            // Each NUL ends one argument, so "a\0\0b\0" gives "a", "" and "b": empty arguments
            // keep their place.
            if (all[i] == '\0') {
                out.emplace_back(all, start, i - start);
                start = i + 1;
            }
        }
        if (start < all.size()) out.emplace_back(all, start);
        return out;
    }();
    return args;
}

std::string executable_path() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminator, so n alone bounds the text below. When it fails, the first
    // argument is returned, which may be a relative name.
    if (n <= 0) return command_line().empty() ? std::string() : command_line().front();
    return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace qor::platform
