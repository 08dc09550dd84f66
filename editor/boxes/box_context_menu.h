// The context menu of a box in a locked view: the parameter items of a
// parameter-enabled object, then the items the object supplies through its
// "locked_contextmenu" method, popped up near the box; the chosen item is
// performed by the parameter service or handed back to the object.
#pragma once

#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_popupmenu.h"

namespace qor::editor {

// The room of the menu's item arrays: the parameter items and the object's
// own share it.
constexpr long kBoxMenuRoom = 256;

// What the menu asks of the parameter service and of the popup menus. Until
// the parameter service fills its entries, an object offers no parameter
// items and the menu takes its default colours.
struct box_menu_calls {
    // The parameter items of the object: their count, up to kBoxMenuRoom item
    // symbols, shortcuts and check marks. 0 on success.
    long (*getcontextmenuitems)(object *x, long *count, symbol **items, symbol **shortcuts, char *checks) = nullptr;
    // Performs parameter item `item` (from 0).
    void (*contextaction)(object *x, long item) = nullptr;
    // 0 and the colour of that name when there is one.
    long (*color_get)(object *x, symbol *name, t_jrgba *colour) = nullptr;
    // Shows the menu near the box; the chosen id or 0.
    long (*popup)(t_jpopupmenu *menu, object *box, object *view, t_jpopupmenu_options options) = nullptr;
};
box_menu_calls &box_menu_table();

// One row of the menu.
struct box_menu_entry {
    long id;             // 1, 2, 3... in item order, separators too
    bool separator;      // the item "---"
    std::string text;
    std::string shortcut;
    bool checked;
};
// The rows of `count` items (null items show empty).
std::vector<box_menu_entry> box_menu_entries(long count, symbol *const *items, symbol *const *shortcuts,
                                             const char *checks);

// The "boxcontextmenu" method of every box class: shows the menu and
// performs the chosen item; the number of items offered (0: no menu shown).
long jbox_boxcontextmenu(t_jbox *b, object *view);

}  // namespace qor::editor
