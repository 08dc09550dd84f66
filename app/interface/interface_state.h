// What the commands, menus, enumerations and the interface file share: the
// tables, the item lists behind the records' opaque fields, and the small
// steps every one of them takes.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_menus.h"

namespace qor::app::ui {

using menu_list = std::vector<t_jmenu *>;
using item_list = std::vector<t_jmenuitem *>;

struct tables {
    std::unordered_map<symbol *, t_jcommand *> commands;
    // Commands replaced in the table by a later one of the same name: items
    // made before may still run them.
    std::vector<t_jcommand *> replaced;
    std::unordered_map<t_atom_long, t_jcommand *> command_ids;
    std::unordered_map<t_atom_long, t_jmenuitem *> items;
    std::vector<t_atom_long> free_ids;
    t_atom_long last_id = 0;
    std::unordered_map<symbol *, t_jmenu *> menus;
    std::unordered_map<symbol *, object *> groups;
    bool inhibit = false;
    object *target_window = nullptr;
    object *popup_target = nullptr;
    t_jmenuitem *separator = nullptr;
    t_dictionary *interface = nullptr;
};

tables &ui();

// Makes the classes and the separator item (once).
void ensure_classes();
// The menu, item and menu-bar classes and the separator item.
void menu_classes_init();

inline menu_list &menus_of(t_jcommand *c) { return *static_cast<menu_list *>(c->menus); }
inline menu_list *enummenus_of(t_jcommand *c) { return static_cast<menu_list *>(c->enummenus); }
inline item_list &items_of(t_jmenu *m) { return *static_cast<item_list *>(m->items); }

inline bool is_enumerated(const t_jcommand *c) { return c->enummsg && c->enummsg->name[0]; }
inline bool is_empty(const symbol *s) { return !s || !s->name[0]; }

// Adds the menu to the list when it is not there yet.
void add_once(menu_list &list, t_jmenu *menu);

// The object bound to the name, when it is one.
object *bound_object(symbol *name);

// Whether the object has a method of that name called with pointer
// arguments. Names come from data (an interface file, a command's record):
// a method of another kind, or an attribute, must not be called that way.
bool answers_directly(object *x, symbol *selector);

// The receiver of a command for a target object (given for "owner").
object *command_receiver(t_jcommand *c, object *target);

// Asks the receiver's "updatecommand": its answer, -1 without the method.
long ask_updatecommand(object *receiver, t_jcommand *c);

// A new command id: the standard edit id, a freed one, or the next.
t_atom_long take_id(t_jcommand *c);

// Refreshes the platform item of a menu item: enabled exactly when its flag
// is set and no modal window is open.
void refresh_platform_item(t_jmenuitem *item);

// A new item of the kind.
t_jmenuitem *item_new(t_atom_long kind);
// Frees an item: its platform item is deleted and its id freed.
void item_free(t_jmenuitem *item);
// Renumbers the positions of a menu's items 1, 2, 3 ...
void renumber(t_jmenu *menu);

// The item-clearing rule for one item of a menu.
void clear_item(t_jmenu *menu, t_jmenuitem *item, t_jcommand *command);

// The text of an item as the platform menu shows it.
std::string item_text(t_jmenuitem *item);

// The text of a symbol atom or a string object, else null.
symbol *name_of(const atom &a);

}  // namespace qor::app::ui
