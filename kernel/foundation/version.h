// The application's version as the build gives it ("9.1.2"), and its code
// for the legacy interface: one hexadecimal digit each for the major, minor
// and patch numbers (0x912).
#pragma once

#include <string>

#ifndef QOR_VERSION_TEXT
#define QOR_VERSION_TEXT "9.1.2"
#endif

namespace qor::kernel {

struct version_numbers {
    int major = 0, minor = 0, patch = 0;
};

// Reads "%d.%d.%d" from the start of text; missing parts stay 0.
constexpr version_numbers version_parse(const char *text) {
    version_numbers v;
    int *parts[3] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        if (!text || *text < '0' || *text > '9') break;
        int n = 0;
        while (*text >= '0' && *text <= '9' && n < 100000) n = n * 10 + (*text++ - '0');
        *parts[i] = n;
        if (*text != '.') break;
        ++text;
    }
    return v;
}

constexpr long version_code(const version_numbers &v) { return (v.major << 8) | (v.minor << 4) | v.patch; }

inline constexpr version_numbers kVersion = version_parse(QOR_VERSION_TEXT);
inline constexpr long kVersionCode = version_code(kVersion);
static_assert(kVersion.minor < 16 && kVersion.patch < 16, "the version code keeps one digit for each");

// The base name of the versioned user folders for a major version: "Qor "
// and the number ("Qor 9"). The log folder and the file layer's standard
// folders are named with it.
inline std::string versioned_folder_name(long major) { return "Qor " + std::to_string(major); }

}  // namespace qor::kernel
