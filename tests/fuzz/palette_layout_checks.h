// What must hold when any bytes are read as a palette dictionary (JSON) and
// laid out as the palette popup lays it out: the text is refused or gives
// categories whose grid holds every icon of the shown category inside the
// popup, at least 240 wide and 49 high, whatever the counts; and any
// class name gives a snippet name proposal that stays in its buffer and
// names no folder.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "content/browser/palette_popup.h"
#include "content/browser/snippet_names.h"
#include "qor/qor.h"

namespace qor::fuzz {

inline std::string palette_layout_check(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    t_dictionary *d = nullptr;
    char error[4096] = "";
    if (dictobj_dictionaryfromstring(&d, text.c_str(), 1, error) != 0 || !d) return "";
    const std::vector<qor::content::palette_category> cats = qor::content::palette_categories_of(d);
    object_free(reinterpret_cast<object *>(d));
    std::vector<int> counts;
    for (const auto &c : cats) counts.push_back(static_cast<int>(c.classes.size()));
    for (int current = 0; current < static_cast<int>(counts.size()) || current == 0; ++current) {
        const qor::content::palette_grid g = qor::content::palette_grid_for(counts, current);
        if (g.width < 240 || g.height < 49) return "a popup smaller than its smallest size";
        const int shown = counts.empty() ? 0 : counts[counts.size() == 1 ? 0 : static_cast<size_t>(current)];
        for (int k = 0; k < shown; ++k) {
            int x = 0, y = 0;
            qor::content::palette_icon_origin(g, k, x, y);
            if (x + 24 > g.width || y + 24 > qor::content::palette_rule_y(g)) return "an icon outside the grid";
        }
        if (counts.size() <= 1) break;
    }
    return "";
}

inline std::string snippet_name_check(const std::uint8_t *data, std::size_t size) {
    const std::string name(reinterpret_cast<const char *>(data), size);
    char out[64];
    std::memset(out, 'x', sizeof out);
    const long serial = size > 0 ? static_cast<long>(data[0]) * 1000003L : 1;
    qor::content::favoritesave_proposal(out, 48, name.c_str(), serial);
    if (std::memchr(out, 0, 48) == nullptr) return "the name is not ended inside its buffer";
    for (std::size_t i = 48; i < sizeof out; ++i)
        if (out[i] != 'x') return "the name ran past its buffer";
    if (std::strncmp(out, "snippet-", 8) != 0) return "the name does not start with snippet-";
    if (std::strchr(out, '/') || std::strchr(out, '\\')) return "the name holds a folder separator";
    return "";
}

}  // namespace qor::fuzz
