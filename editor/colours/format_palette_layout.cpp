// The format palette's geometry, the texts its controls show, and its style
// and font name menus built from what the targets hold.
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editor/colours/format_palette.h"

namespace qor::editor::colours {

namespace {

// The format is translated here, so callers pass the untranslated text, while value goes in as
// given. A translation must keep the one %s. Results beyond 1023 bytes are cut.
std::string fl_formatted(const char *format, const char *value) {
    char text[1024];
    std::snprintf(text, sizeof text, str_tr(format), value);
    return text;
}

palette_menu_row fl_row(long id, const std::string &text, bool checked = false, bool disabled = false) {
    palette_menu_row r;
    r.id = id;
    r.text = text;
    r.checked = checked;
    r.disabled = disabled;
    return r;
}

// For rows that carry no command: the id stays 0.
palette_menu_row fl_of_kind(palette_menu_row::kind_t kind, const std::string &text = {}) {
    palette_menu_row r;
    r.kind = kind;
    r.text = text;
    return r;
}

}  // namespace

const char *const kMenuArrow = "  \xE2\x96\xBE";

// Works leftwards from the right edge; b is the left edge of what is placed so far and moves only
// for groups whose bit is set. Width 400 with all bits gives justify 306, face 256, size 206 and
// name 86. With name and size only, size is 321 and name 201.
font_places formatpalette_fontplaces(double width, long bits) {
    font_places p;
    long b = static_cast<long>(width - 19 - 10);
    // Each x is filled in even when its group is absent, so the bits must be checked before a
    // place is used.
    p.justify = b - 65;
    if (bits & kHasJustification) b = p.justify;
    p.face = b - 50;
    if (bits & kHasFontFace) b = p.face;
    p.size = b - 50;
    if (bits & kHasFontSize) b = p.size;
    p.name = b - 120;
    // Without a font name the font area begins at the last group placed, or at the right margin
    // when there is none.
    p.fontleft = (bits & kHasFontName) ? p.name : b;
    return p;
}

long formatpalette_colorleft(bool patchertarget, bool stylemode) {
    // Style mode needs the wider start: 150, or 170 for a patcher; without it the values are 20
    // and 40.
    return (patchertarget ? 20 : 0) + (stylemode ? 150 : 20);
}

// Picks the widest gap from 20 down to 2 at which all wells of 20 pixels fit. With fontleft 400
// and colorleft 150, 240 pixels are free; 8 colours with mapped ones among them take 9 places, and
// 9 * 26 = 234 gives a gap of 6.
colour_spacing formatpalette_colorspacing(long fontleft, long colorleft, long colorcount, long mappedcount,
                                          long previous) {
    colour_spacing out;
    // Set first so that the early return below keeps the caller's last gap.
    out.spacing = previous;
    const auto avail = static_cast<int32_t>(fontleft - colorleft - 10);
    if (avail < 20) {
        out.fits = false;
        return out;
    }
    // When mapped and plain colours are both shown, one more place is reserved beside the wells.
    long n = colorcount + (mappedcount ? 1 : 0);
    long s = 20;
    while (s >= 2 && n * (20 + s) > avail) --s;
    // Even a gap of 2 is too wide, so the gap becomes 1 and only what fits is shown: 20 plain
    // colours in 240 pixels give 240 / 21 = 11 wells.
    if (s < 2) {
        s = 1;
        n = avail / 21;
    }
    // Takes the extra place off again, so visible counts wells only.
    out.visible = mappedcount ? std::max(0L, n - 1) : n;
    out.spacing = s;
    return out;
}

std::string formatpalette_sizetext(double size) {
    char text[64];
    // A whole size a long holds is written as one; one beyond (or no number
    // at all, as a document may bring) as the number it is.
    if (!std::isfinite(size) || std::fabs(size) >= 1e15)
        std::snprintf(text, sizeof text, "%g", size);
    else if (size == std::floor(size))
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(size));
    else
        std::snprintf(text, sizeof text, "%.1f", size);
    return std::string(text) + kMenuArrow;
}

std::string formatpalette_styletext(symbol *name, bool found, bool allinherited) {
    // An empty name is handled before found is looked at, so a target without a style never reads
    // as missing.
    if (!name || !*name->name) return str_tr("no style");
    if (!found) {
        char text[1024];
        std::snprintf(text, sizeof text, str_tr("%s (%s)"), name->name, str_tr("missing"));
        return text;
    }
    if (!allinherited) return std::string(name->name) + "\xEF\xBC\x8B";  // a full-width plus
    return name->name;
}

// Bit 1 is bold and bit 2 italic. Face 3 clicked at x 10 becomes 2, and face 2 clicked there
// becomes 3. Turning a bit off keeps only the other of the two, while turning one on keeps all
// that was set.
long formatpalette_toggleface(long face, double x) {
    if (x < 20) return (face & 1) ? (face & 2) : (face | 1);
    return (face & 2) ? (face & 1) : (face | 2);
}

// Rows are identified by id alone: 1 to 8 are the commands, 9 and up the local styles, 1000 the
// factory, 2000 the greenroom and 3000 the library styles, each plus its index in the facts' list.
// A handler must count in the same order.
palette_menu formatpalette_stylemenu_rows(const style_menu_facts &f, bool option) {
    palette_menu m;
    symbol *name = f.name ? f.name : gensym("");
    const bool empty = !*name->name;
    // No style has nothing to differ from, so it counts as unchanged whatever the facts say.
    const bool allinherited = empty || f.allinherited;
    m.push_back(fl_row(1, str_tr("Define New Style"), false, !f.define));
    // Redefine needs local changes to a found style that is not a factory one, and stays greyed
    // unless a new style may be defined. Revert needs only the local changes, so it also works for
    // factory styles.
    if (!empty && !allinherited && !f.factory && f.found)
        m.push_back(fl_row(2, fl_formatted("Redefine %s", name->name), false, !f.define));
    else
        m.push_back(fl_row(2, str_tr("Redefine"), false, true));
    if (!empty && !allinherited)
        m.push_back(fl_row(3, fl_formatted("Revert to %s", name->name)));
    else
        m.push_back(fl_row(3, str_tr("Revert"), false, true));
    m.push_back(fl_row(4, str_tr("Rename"), false, f.factory || !f.found || empty));
    m.push_back(fl_row(5, str_tr("Clear Style"), false, empty));
    m.push_back(fl_of_kind(palette_menu_row::separator));
    // Copy requires that there are no local changes, so it and Redefine are never both enabled.
    const bool copy = !empty && f.found && !f.factory && allinherited;
    m.push_back(fl_row(6, copy ? fl_formatted("Copy %s to Library", name->name) : str_tr("Copy to Library"), false,
                       !copy));
    if (f.library.empty()) {
        m.push_back(fl_row(7, str_tr("Library"), false, true));
    } else {
        m.push_back(fl_of_kind(palette_menu_row::submenu_begin, str_tr("Library")));
        for (size_t k = 0; k < f.library.size(); ++k) {
            palette_menu_row r = fl_row(3000 + static_cast<long>(k), f.library[k].second);
            r.kind = palette_menu_row::deletable;
            // The symbol travels with the row because its text is a title, which may hold more
            // than the style's name.
            r.data = f.library[k].first;
            m.push_back(r);
        }
        m.push_back(fl_of_kind(palette_menu_row::submenu_end));
    }
    if (!f.local.empty()) {
        m.push_back(fl_of_kind(palette_menu_row::separator));
        m.push_back(fl_row(8, str_tr("Remove Unused Styles")));
        m.push_back(fl_of_kind(palette_menu_row::separator));
        for (size_t k = 0; k < f.local.size(); ++k) {
            // Symbols from gensym are unique per name, so comparing pointers is enough to tick the
            // current style.
            palette_menu_row r = fl_row(9 + static_cast<long>(k), f.local[k].second, f.local[k].first == name);
            r.kind = palette_menu_row::deletable;
            r.data = f.local[k].first;
            m.push_back(r);
        }
    }
    if (!f.factories.empty()) {
        m.push_back(fl_of_kind(palette_menu_row::separator));
        // A greyed row that serves as the heading of the list below it.
        m.push_back(fl_row(8000, str_tr("Factory Styles"), false, true));
        for (size_t k = 0; k < f.factories.size(); ++k)
            m.push_back(fl_row(1000 + static_cast<long>(k), f.factories[k]->name, f.factories[k] == name));
    }
    // The greenroom styles appear only when option is set, even if the facts hold some.
    if (option && !f.greenroom.empty()) {
        m.push_back(fl_of_kind(palette_menu_row::separator));
        m.push_back(fl_row(9000, str_tr("Factory Greenroom Styles"), false, true));
        for (size_t k = 0; k < f.greenroom.size(); ++k)
            m.push_back(fl_row(2000 + static_cast<long>(k), f.greenroom[k]->name, f.greenroom[k] == name));
    }
    return m;
}

palette_menu formatpalette_fontnamemenu(t_objectlist *targets, const std::vector<symbol *> &recent_in,
                                        const std::vector<symbol *> &favorites_in) {
    palette_menu m;
    object *first = targets ? objectlist_firstwithattr(targets, gensym("fontname"), 1) : nullptr;
    if (!first) return m;
    symbol *current = object_attr_getsym(first, gensym("fontname"));
    // Takes the vector by value, so the caller's lists keep their order.
    auto sorted = [](std::vector<symbol *> v) {
        std::sort(v.begin(), v.end(), [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
        return v;
    };
    // Row ids count in sorted order: recent fonts Times and Arial give Arial id 2 and Times id 3.
    // Turning an id back into a font needs the same sorting.
    const std::vector<symbol *> recent = sorted(recent_in), favorites = sorted(favorites_in);
    m.push_back(fl_row(1, str_tr("Show Fonts")));
    if (!recent.empty()) {
        m.push_back(fl_of_kind(palette_menu_row::separator));
        m.push_back(fl_of_kind(palette_menu_row::header, fl_formatted("%s:", str_tr("Recently Used"))));
        for (size_t k = 0; k < recent.size(); ++k)
            m.push_back(fl_row(2 + static_cast<long>(k), recent[k]->name, recent[k] == current));
    }
    if (!favorites.empty()) {
        m.push_back(fl_of_kind(palette_menu_row::separator));
        m.push_back(fl_of_kind(palette_menu_row::header, fl_formatted("%s:", str_tr("Favorites"))));
        for (size_t k = 0; k < favorites.size(); ++k) m.push_back(fl_row(1000 + static_cast<long>(k), favorites[k]->name));
        // The current font is a favourite already, so the menu ends here without the row that adds
        // it.
        if (std::find(favorites.begin(), favorites.end(), current) != favorites.end()) return m;
        m.push_back(fl_of_kind(palette_menu_row::separator));
    }
    m.push_back(fl_row(2000, fl_formatted("Add %s to Favorites", current ? current->name : "")));
    return m;
}

}  // namespace qor::editor::colours
