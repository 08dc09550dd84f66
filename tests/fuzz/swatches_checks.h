// What must hold for any bytes read as the swatches file and as a font list
// file: the bytes are written as "swatches.qorswatches" and as
// "recentfonts.qorfonts" in a scratch Settings folder and read as the
// program reads them at first use. No crash; the palette still has 56
// colours whose components are all within 0..1; the recent fonts hold only
// font names (keys) whose values are the empty symbol. Returns "" when all
// holds, else what failed.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "desktop/panels/settings_folder.h"
#include "desktop/panels/swatches.h"
#include "editor/fonts/font_panel.h"
#include "qor/qor.h"

namespace qor::fuzz {

inline const std::filesystem::path &swatches_scratch() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("qor_swatches_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

inline t_path swatches_scratch_folder() {
    t_path path = 0;
    char name[512];
    return path_frompathname(swatches_scratch().c_str(), &path, name) == 0 ? path : 0;
}

inline std::string swatches_check(const std::uint8_t *data, std::size_t size) {
    qor::desktop::set_settings_folder_finder(swatches_scratch_folder);
    for (const char *name : {"swatches.qorswatches", "recentfonts.qorfonts"})
        std::ofstream(swatches_scratch() / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    qor::desktop::swatches_reset();
    qor::desktop::swatches_ensure_loaded();
    for (int i = 0; i < qor::desktop::kSwatchCount; ++i) {
        const t_jrgba c = qor::desktop::swatches_get(i);
        for (double v : {c.red, c.green, c.blue, c.alpha})
            if (!(v >= 0 && v <= 1)) return "swatch " + std::to_string(i + 1) + " has a component outside 0..1";
    }
    qor::editor::fonts::fontpanel_reset();
    t_dictionary *recent = qor::editor::fonts::fontpanel_getrecent(0);
    if (!recent) return "no recent fonts";
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(recent, &n, &keys);
    std::string failure;
    for (long i = 0; i < n && failure.empty(); ++i) {
        symbol *value = nullptr;
        if (!keys[i] || !*keys[i]->name) failure = "an empty font name";
        else if (dictionary_getsym(recent, keys[i], &value) != 0 || value != gensym(""))
            failure = std::string("font ") + keys[i]->name + " is not a name with the empty symbol";
    }
    if (keys) dictionary_freekeys(recent, n, keys);
    qor::editor::fonts::fontpanel_reset();
    return failure;
}

}  // namespace qor::fuzz
