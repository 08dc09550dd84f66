// "palettepopup": a palette of object icons in categories, shown in a small
// popup hanging from a toolbar button (or, without a toolbar command, in a
// plain patcher window). Pointing at an icon shows the object's name, key
// shortcut and description; releasing the mouse on one inserts the object in
// the middle of the owner view. The palette is a locked patcher of icon,
// comment, line and click-area boxes that the popup lays out. "webtest" is
// an empty box class made with it.
#pragma once

#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::content {

// The icon grid and popup size for categories of the given icon counts,
// showing the current one.
struct palette_grid {
    int columns = 0;
    int rows = 0;
    int width = 0;
    int height = 0;
    bool several = false;  // two or more categories: titles above the icons
};

palette_grid palette_grid_for(const std::vector<int> &counts, int current);
// Icon k of the shown category: x, y, 24 by 24.
void palette_icon_origin(const palette_grid &g, int k, int &x, int &y);
// The y of the rule under the icons (and of the object's name beside it).
int palette_rule_y(const palette_grid &g);

// A palette dictionary's categories: name and class names, primary then
// secondary. Entries that are not symbols are skipped.
struct palette_category {
    std::string name;
    std::vector<std::string> classes;
};
std::vector<palette_category> palette_categories_of(t_dictionary *palette);

// The object title shown for a class: the name, and "  (\u2009key\u2009)"
// when a key command inserts it.
std::string palette_object_title(const char *classname, const char *keytext);

}  // namespace qor::content

extern "C" {
// Registers "palettepopup" and "webtest" in "box".
void palettepopup_initclass(void);
// Called when a popup serving a toolbar command hides.
void popchecker_hide(symbol *command);
}
