// What must hold for any bytes read as a theme file: the bytes are written
// as a file and loaded the way the application loads a theme (flags 2) and
// the style defaults alone (flags 10). No crash; a refused file changes no
// colour; a load adds at most 65,536 colours. Returns "" when all holds, else what failed.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "qor/qor.h"
#include "qor/qor_colors.h"
#include "qor/qor_themefiles.h"

namespace qor::fuzz {

inline long theme_colour_count() {
    long n = 0;
    symbol **ids = nullptr;
    jcolor_getnames(&n, &ids);
    if (ids) sysmem_freeptr(ids);
    return n;
}

// A folder of this process for the file the bytes become.
inline t_path theme_scratch_folder() {
    static t_path folder = [] {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("qor-theme-check-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        t_path p = 0;
        char name[QOR_PATH_CHARS];
        path_frompathname(dir.string().c_str(), &p, name);
        return p;
    }();
    return folder;
}

inline std::string theme_check(const std::uint8_t *data, std::size_t size) {
    const t_path folder = theme_scratch_folder();
    if (!folder) return "no scratch folder";
    char native[QOR_PATH_CHARS];
    if (path_toabsolutesystempath(folder, "input.qortheme", native) != 0) return "no file name";
    {
        std::ofstream out(native, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    for (long flags : {2L, 10L}) {
        const long before = theme_colour_count();
        const long result = jcolor_loadtheme("input.qortheme", folder, flags);
        const long after = theme_colour_count();
        if (result != 0 && after != before) return "a refused file changed the colours";
        if (after - before > 65536) return "more than 65,536 colours were read";
    }
    return "";
}

}  // namespace qor::fuzz
