// The palette popup's layout and the reading of its palette dictionary: see
// palette_popup.h. No toolkit here: the fuzz target takes this source alone.
#include <algorithm>

#include "content/browser/palette_popup.h"

namespace qor::content {

// --- Layout ----------------------------------------------------------------------------------------

palette_grid palette_grid_for(const std::vector<int> &counts, int current) {
    // A single category is folded into rows of up to 17 icons; several categories get one row
    // each, shown one at a time. Cells are 32 pixels square.
    palette_grid g;
    g.several = counts.size() >= 2;
    int grid_height = 32, base = 49;
    if (!g.several) {
        const int n = counts.empty() ? 0 : std::max(0, counts[0]);
        int columns = 17;
        int r = n / columns, m = n % columns;
        // If the last row is nearly full, the rows are narrowed to even them out. The division
        // rounds down, so no more places go than were empty, and the row count stays. With 30
        // icons, r is 1 and m is 13: columns = 17 - 4 / 2 = 15, two full rows.
        if (m >= 12 && n >= 17) {
            columns = 17 - (17 - m) / (r + 1);
            r = n / columns;
            m = n % columns;
        }
        // Rounds up: a remainder adds a row. With no icons, rows is 0 and the height is the base
        // alone.
        g.rows = r + 1 - (m == 0 ? 1 : 0);
        if (g.rows == 1) {
            columns = n;
            grid_height = 32;
        } else {
            grid_height = g.rows * 32;
        }
        g.columns = columns;
    } else {
        (void)current;
        // The widest category sets the width, so the window keeps its size when another category
        // is chosen.
        int widest = 0;
        for (int c : counts) widest = std::max(widest, c);
        g.columns = widest;
        g.rows = 1;
        // 33 more than for a single category, the height of the strip of titles above the icons;
        // palette_icon_origin and palette_rule_y add the same 33.
        base = 82;
    }
    // 240 is the width of seven columns (7 * 32 + 16), so fewer columns do not narrow the window
    // further.
    g.width = g.columns < 8 ? 240 : g.columns * 32 + 16;
    g.height = grid_height + base;
    return g;
}

// With 17 columns, icon 18 is in column 1 of row 1, at 44, 44. The lower limit of 1 keeps an empty
// grid from dividing by zero.
void palette_icon_origin(const palette_grid &g, int k, int &x, int &y) {
    const int columns = std::max(1, g.columns);
    x = (k % columns) * 32 + 12;
    y = (k / columns) * 32 + 12 + (g.several ? 33 : 0);
}

// Leaves 32 pixels between the rule and the lower edge of the window, in both layouts.
int palette_rule_y(const palette_grid &g) { return g.rows * 32 + 17 + (g.several ? 33 : 0); }

namespace palette_layout_detail {

symbol *lsym(const char *s) { return gensym(s); }

// Appends to out, so two calls join their lists. Atoms that are not symbols are passed over.
void symbols_of(t_dictionary *d, const char *key, std::vector<std::string> &out) {
    long ac = 0;
    atom *av = nullptr;
    if (!d || dictionary_getatoms(d, lsym(key), &ac, &av) != 0 || !av) return;
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == ATOM_SYM && atom_getsym(av + i)) out.emplace_back(atom_getsym(av + i)->name);
}

}  // namespace palette_layout_detail

std::vector<palette_category> palette_categories_of(t_dictionary *palette) {
    using palette_layout_detail::lsym;
    std::vector<palette_category> out;
    long ac = 0;
    atom *av = nullptr;
    if (!palette || dictionary_getatoms(palette, lsym("categories"), &ac, &av) != 0 || !av) return out;
    for (long i = 0; i < ac; ++i) {
        // Entries that are not dictionaries are dropped, so a category's index counts the ones
        // kept here.
        if (atom_gettype(av + i) != ATOM_OBJ) continue;
        auto *d = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
        if (!d || !object_classname_compare(d, lsym("dictionary"))) continue;
        palette_category c;
        symbol *name = nullptr;
        if (dictionary_getsym(d, lsym("name"), &name) == 0 && name) c.name = name->name;
        // Primary classes come before secondary ones, and the icons follow this order.
        palette_layout_detail::symbols_of(d, "primary_classes", c.classes);
        palette_layout_detail::symbols_of(d, "secondary_classes", c.classes);
        out.push_back(std::move(c));
    }
    return out;
}

// "slider" with key "s" gives "slider  (s)", with thin spaces inside the brackets. Without a key
// the name stands alone.
std::string palette_object_title(const char *classname, const char *keytext) {
    std::string title = classname ? classname : "";
    if (keytext && *keytext) title += std::string("  (\u2009") + keytext + "\u2009)";
    return title;
}

}  // namespace qor::content
