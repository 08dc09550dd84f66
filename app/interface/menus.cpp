// Menus and menu items: building them from name lists, numbering their
// platform items, clearing a command's items, updating before they are
// shown, choosing by id, popups, and the menu bar.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/interface/interface_state.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

// Keeps two structures in step: each menu's own list of items, and a platform menu whose entries
// are addressed by position, counted from 1. Commands, submenus and separators all enter through
// jmenu_appenditem, which fills both sides and enters a command item in the id tables of ui().
// Taking an item out goes through item_free and must be followed by renumber, because stored
// positions are the link to the platform entries. Before display jmenu_update asks each command's
// receiver for its state. A choice comes back as an id, which jmenu_process turns into a command
// and runs.
struct _jmenubar {
    object ob;
    symbol *id;
    std::vector<t_jmenu *> *menus;
};

namespace qor::app::ui {

using qor::kernel::as_method;

namespace {

// The three classes stay null until menu_classes_init has run; g_menu_class doubles as the mark
// that it has.
qorclass *g_menu_class = nullptr;
qorclass *g_item_class = nullptr;
qorclass *g_bar_class = nullptr;

// Every menu that exists, registered or not.
std::set<t_jmenu *> &live_menus() {
    // Allocated once and not deleted, so a menu freed late in the program's exit still finds the
    // set.
    static auto &m = *new std::set<t_jmenu *>;
    return m;
}

// Gives at most 511 bytes, leaving room for a terminator in a 512-byte buffer; a 600-byte label
// loses its last 89. Null gives an empty string.
std::string clipped(const char *text) {
    std::string t = text ? text : "";
    if (t.size() > 511) t.resize(511);
    return t;
}

// A later menu with the same id replaces the earlier one in the table, so the entry is erased just
// when it still points at this menu. Otherwise freeing the old menu would hide the new one.
void drop_from_table(t_jmenu *menu) {
    auto it = ui().menus.find(menu->id);
    if (it != ui().menus.end() && it->second == menu) ui().menus.erase(it);
}

// Menus made by an expansion belong to it and go with their holder.
bool made_by_expansion(const t_jmenu *menu) { return menu && (menu->flags & JMENU_FLAG_NOUPDATE); }

// Runs inside object_free. Everything that points at the menu is cleared first, then its items go,
// and the platform menu last. The menu leaves live_menus before the scan, so its own items are not
// visited there and need their submenu cleared separately below.
void menu_free(t_jmenu *x) {
    if (x->platform) jm_setreference(x->platform, nullptr);
    drop_from_table(x);
    live_menus().erase(x);
    // Whoever shows or lists this menu forgets it.
    for (t_jmenu *other : live_menus())
        for (t_jmenuitem *item : items_of(other))
            if (item->submenu == x) item->submenu = nullptr;
    for (const auto &[name, command] : ui().commands) {
        std::erase(menus_of(command), x);
        if (menu_list *enums = enummenus_of(command)) std::erase(*enums, x);
    }
    // Works on a copy with the real list already empty. With item->menu null, item_free skips
    // deleting platform entries one by one; jm_delete drops them together at the end.
    const item_list items = items_of(x);
    items_of(x).clear();
    for (t_jmenuitem *item : items) {
        // The separator is a single object shared by all menus, so no menu may free it.
        if (item == ui().separator) continue;
        item->menu = nullptr;
        t_jmenu *sub = item->submenu;
        item->submenu = nullptr;
        // A submenu made by an expansion has no other owner and is freed here. An ordinary submenu
        // is merely unlinked and lives on.
        if (made_by_expansion(sub)) object_free(sub);
        item_free(item);
    }
    delete &items_of(x);
    if (x->platform) jm_delete(x->platform);
}

// Empty because item_free does all the unlinking before it calls object_free. Items should
// therefore be released through item_free, or the id tables keep a dead pointer.
void item_free_method(t_jmenuitem *) {}

// Deletes the list alone; the menus named in it are not owned by the bar.
void bar_free(t_jmenubar *bar) { delete bar->menus; }

// The update of one item, for a target (the popup target or the given one).
void update_item(t_jmenuitem *item, object *target) {
    const bool modal = jwind_anymodalwindowsactive() != 0;
    if (item->kind == JMENUITEM_COMMAND) {
        if (!item->menu || (item->menu->flags & JMENU_FLAG_NOUPDATE) || !item->command) return;
        t_jcommand *c = item->command;
        // A changed label is sent to the platform once, at the next update, and the mark is then
        // cleared.
        if (item->relabelled) {
            jm_settext(item->menu->platform, item->position, c->label->name);
            item->relabelled = 0;
        }
        const long answer = ask_updatecommand(command_receiver(c, target), c);
        // An answer of -1 means no opinion and keeps the previous state; 0 disables and any other
        // value enables.
        if (answer != -1) item->enabled = answer != 0;
        refresh_platform_item(item);
        return;
    }
    if (item->kind != JMENUITEM_SUBMENU || !item->menu) return;
    t_jcommand *governing = item->command;
    if (!governing && item->submenu && !is_empty(item->submenu->enabler))
        governing = jcommand_lookup(item->submenu->enabler);
    // For an "owner" command the target itself is asked. A target without "updatecommand" gets an
    // error posted and the answer stays 0, which disables the submenu.
    if (governing && governing->target == gensym("owner") && target) {
        long answer = 0;
        if (answers_directly(target, gensym("updatecommand")))
            answer = ask_updatecommand(target, governing);
        else
            object_error(target, "doesn't understand \"updatecommand\"");
        item->enabled = answer != 0;
        // A modal window greys the platform entry without touching item->enabled. With answer 1
        // and a modal window open, the item keeps 1 while the platform gets 0, so the first update
        // after the window closes restores it.
        jm_setitem(item->menu->platform, item->position, item->enabled && !modal ? 1 : 0);
        return;
    }
    if (item->submenu && is_empty(item->submenu->enabler) && !ui().inhibit) jmenu_update(item->submenu, target);
}

// Searches depth first and returns the first match. The limit of 64 levels ends the search when
// submenus lead back to a menu already visited.
t_jmenuitem *find_item(t_jmenu *menu, t_atom_long id, int depth) {
    if (!menu || depth > 64) return nullptr;
    for (t_jmenuitem *item : items_of(menu)) {
        if (item == ui().separator) continue;
        if (item->id == id && item->kind != JMENUITEM_SEPARATOR) return item;
        if (item->kind == JMENUITEM_SUBMENU)
            if (t_jmenuitem *found = find_item(item->submenu, id, depth + 1)) return found;
    }
    return nullptr;
}

}  // namespace

// Repeated calls return at the first line, so the classes are registered once.
void menu_classes_init() {
    if (g_menu_class) return;
    qorclass *m = class_new("menu", nullptr, as_method(menu_free), sizeof(t_jmenu), nullptr, 0);
    class_addmethod(m, as_method(jmenu_update), "update", ARG_DIRECT, 0);
    class_addmethod(m, as_method(jmenu_addenum), "addenum", ARG_DIRECT, 0);
    class_register(gensym("nobox"), m);
    g_menu_class = m;
    qorclass *i = class_new("jmenuitem", nullptr, as_method(item_free_method), sizeof(t_jmenuitem), nullptr, 0);
    class_register(gensym("nobox"), i);
    g_item_class = i;
    qorclass *b = class_new("jmenubar", nullptr, as_method(bar_free), sizeof(_jmenubar), nullptr, 0);
    class_register(gensym("nobox"), b);
    g_bar_class = b;
    // Must come after g_item_class is set, since item_new allocates from it. item_new also calls
    // ensure_classes, and with g_menu_class already set a nested call of this function returns at
    // once.
    ui().separator = item_new(JMENUITEM_SEPARATOR);
}

// The new item belongs to no menu yet and has no id; jmenu_add or jmenu_addsubmenu completes it.
// Returns null when allocation fails.
t_jmenuitem *item_new(t_atom_long kind) {
    ensure_classes();
    auto *item = static_cast<t_jmenuitem *>(object_alloc(g_item_class));
    if (!item) return nullptr;
    item->kind = kind;
    item->enabled = 1;
    return item;
}

// Null and the shared separator are ignored. Later items in the same menu keep their old
// positions: after removing 2 of 1, 2, 3, the last item still says 3 while its platform entry is
// now 2. Callers that keep the menu must call renumber.
void item_free(t_jmenuitem *item) {
    if (!item || item == ui().separator) return;
    if (item->menu) {
        jm_deleteitem(item->menu->platform, item->position);
        std::erase(items_of(item->menu), item);
        item->menu = nullptr;
    }
    if (item->id) {
        auto it = ui().items.find(item->id);
        // An id is released just by the item the table holds for it. If another item has since
        // been entered under the same id, the tables stay as they are and the id is not handed out
        // again.
        if (it != ui().items.end() && it->second == item) {
            ui().items.erase(it);
            auto c = ui().command_ids.find(item->id);
            if (c != ui().command_ids.end() && c->second == item->command) ui().command_ids.erase(c);
            // An id that jmenu_jucecommandid knows for the command's message is fixed, so it never
            // joins the ids for reuse.
            if (!jmenu_jucecommandid(item->command ? item->command->message : nullptr))
                ui().free_ids.push_back(item->id);
        }
    }
    object_free(item);
}

// The shared separator takes up a number but stores none, because one object stands in many
// places. For item, separator, item the stored positions are 1 and 3, matching the platform
// entries.
void renumber(t_jmenu *menu) {
    short n = 0;
    for (t_jmenuitem *item : items_of(menu)) {
        ++n;
        if (item != ui().separator) item->position = n;
    }
}

// Removes one item if it belongs to the command. Three cases follow: a submenu governed by the
// command, a command item carrying a submenu, and a plain command item.
void clear_item(t_jmenu *menu, t_jmenuitem *item, t_jcommand *command) {
    if (!item || item == ui().separator || !command) return;
    if (item->kind == JMENUITEM_SUBMENU && item->command == command) {
        // Kept in a local because the item is gone by the time the submenu may be freed. The
        // platform link is cut while item->position is still valid.
        t_jmenu *sub = item->submenu;
        if (sub) {
            drop_from_table(sub);
            jmenu_clearcommands(sub, command);
            jm_assignsubmenu(menu->platform, item->position, nullptr);
        }
        item->submenu = nullptr;
        item_free(item);
        renumber(menu);
        if (made_by_expansion(sub)) object_free(sub);
        return;
    }
    if (item->kind != JMENUITEM_COMMAND || item->command != command) return;
    if (t_jmenu *sub = item->submenu) {
        const t_atom_long flags = command->flags;
        // With the flag set, the check near the end of this function would keep enumerated items.
        // It is cleared for the nested call, so the submenu's items really go, and then restored.
        command->flags &= ~static_cast<t_atom_long>(JCOMMAND_FLAG_ENUMSUBMENU);
        jmenu_clearcommands(sub, command);
        command->flags = flags;
        drop_from_table(sub);
        item->submenu = nullptr;
        jm_assignsubmenu(menu->platform, item->position, nullptr);
        object_free(sub);
        return;
    }
    // Enumerated items of such a command survive a direct clearing; they go when the item holding
    // their submenu is cleared.
    if ((command->flags & JCOMMAND_FLAG_ENUMSUBMENU) && (item->enumerated & 1)) return;
    item_free(item);
    renumber(menu);
}

}  // namespace qor::app::ui

using namespace qor::app::ui;

extern "C" {

void jmenu_init(void) { ensure_classes(); }

// Null id, label or enabler become the empty symbol, so the code may read their names without a
// test. The names in atoms are added last, since that needs both the item list and the platform
// menu.
t_jmenu *jmenu_new(symbol *id, symbol *label, symbol *enabler, symbol *icon, symbol *downicon, symbol *caption,
                   symbol *downcaption, symbol *defaultcommand, t_atom_long navkey, t_atom_long flags, long count,
                   atom *atoms) {
    ensure_classes();
    auto *x = static_cast<t_jmenu *>(object_alloc(g_menu_class));
    if (!x) return nullptr;
    symbol *empty = gensym("");
    x->id = id ? id : empty;
    x->label = label ? label : empty;
    x->enabler = enabler ? enabler : empty;
    x->icon = icon;
    x->downicon = downicon;
    x->caption = caption;
    x->downcaption = downcaption;
    x->defaultcommand = defaultcommand;
    x->navkey = navkey;
    x->flags = flags;
    x->items = new item_list;
    live_menus().insert(x);
    // A second menu with the same id takes over the table entry; the first still exists but can no
    // longer be looked up.
    ui().menus[x->id] = x;
    x->platform = sysmenu_new(0, clipped(x->label->name).c_str());
    sysmenu_setreference(x->platform, 0, x);
    jmenu_addsymarray(x, count, atoms);
    return x;
}

void jmenu_free(t_jmenu *x) {
    if (x) object_free(x);
}

t_jmenu *jmenu_lookup(symbol *id) {
    auto it = ui().menus.find(id);
    return it == ui().menus.end() ? nullptr : it->second;
}

// Each symbol is tried as "-", then as a command, then as a menu, so a command hides a menu of the
// same name. Submenus must exist before the menu that names them. Unknown names are reported and
// skipped and the rest are still added; atoms that are not symbols are passed over silently.
void jmenu_addsymarray(t_jmenu *x, long count, atom *atoms) {
    if (!x) return;
    for (long i = 0; i < count && atoms; ++i) {
        if (atom_gettype(atoms + i) != ATOM_SYM) continue;
        symbol *name = atom_getsym(atoms + i);
        if (name == gensym("-")) {
            jmenu_addseparator(x);
        } else if (t_jcommand *c = jcommand_lookup(name)) {
            jmenu_add(x, c);
        } else if (t_jmenu *sub = jmenu_lookup(name)) {
            if (sub == x) {
                object_error(nullptr, "jmenu: %s: a menu cannot be its own submenu", name->name);
                continue;
            }
            t_jcommand *enabler = is_empty(sub->enabler) ? nullptr : jcommand_lookup(sub->enabler);
            jmenu_addsubmenu(x, sub, enabler);
        } else {
            object_error(nullptr, "jmenu: %s: reference to undefined command or submenu", name->name);
        }
    }
}

// Null does not always mean failure: an enumerated command is expanded into the menu by
// jmenu_enumerate and has no single item to return.
t_jmenuitem *jmenu_add(t_jmenu *x, t_jcommand *command) {
    if (!x || !command) return nullptr;
    if (is_enumerated(command)) {
        if (menu_list *enums = enummenus_of(command)) add_once(*enums, x);
        jmenu_enumerate(x, command);
        return nullptr;
    }
    add_once(menus_of(command), x);
    t_jmenuitem *item = item_new(JMENUITEM_COMMAND);
    if (!item) return nullptr;
    item->command = command;
    // The id must be in place before jmenu_appenditem, which copies it to the platform entry and
    // both tables.
    item->id = take_id(command);
    item->shortcut = command->shortcut;
    // Without a default given to jmenu_new, the first plain command added becomes the default.
    if (!x->defaultcommand) x->defaultcommand = command->message;
    jmenu_appenditem(x, item, command->label->name);
    return item;
}

// The item shows the submenu's own label. command may be null; update_item then tries the
// submenu's enabler name.
t_jmenuitem *jmenu_addsubmenu(t_jmenu *x, t_jmenu *submenu, t_jcommand *command) {
    if (!x || !submenu) return nullptr;
    t_jmenuitem *item = item_new(JMENUITEM_SUBMENU);
    if (!item) return nullptr;
    item->submenu = submenu;
    item->command = command;
    jmenu_appenditem(x, item, submenu->label->name);
    if (command && !is_enumerated(command)) add_once(menus_of(command), submenu);
    return item;
}

void jmenu_addseparator(t_jmenu *x) {
    ensure_classes();
    jmenu_appenditem(x, ui().separator, nullptr);
}

// The single point where items join a menu. The platform entry is appended first, since its
// position is needed by all the settings that follow.
void jmenu_appenditem(t_jmenu *x, t_jmenuitem *item, const char *text) {
    if (!x || !item) return;
    if (item != ui().separator) {
        if (item->menu && item->menu != x) std::erase(items_of(item->menu), item);
        item->menu = x;
    }
    items_of(x).push_back(item);
    if (item == ui().separator || item->kind == JMENUITEM_SEPARATOR) {
        jm_appendseparator(x->platform);
        return;
    }
    const std::string t = clipped(text);
    // A label beginning with '-' is drawn as a separator, yet the item keeps its position, its id
    // and its command.
    if (!t.empty() && t[0] == '-')
        jm_appendseparator(x->platform);
    else
        jm_appenditem(x->platform, t.c_str());
    // The new entry is the last one, so the count is its position: appended to a menu of 3, it
    // gets 4.
    item->position = static_cast<short>(jm_itemcount(x->platform));
    if (item->submenu) jm_assignsubmenu(x->platform, item->position, item->submenu->platform);
    if (item->kind == JMENUITEM_COMMAND && item->command) {
        t_jcommand *c = item->command;
        jm_setcmdid(x->platform, item->position, item->id);
        if (item->shortcut.kind != 0) jmenuitem_setshortcut(item);
        if (c->state) jm_checkitem(x->platform, item->position, 1);
        if (c->flags & JCOMMAND_FLAG_HEADER) jm_setheader(x->platform, item->position, 1);
        // When several items share an id the latest one is found by jmenuitem_fromid.
        ui().command_ids[item->id] = c;
        ui().items[item->id] = item;
        c->id = item->id;
    }
    // Platform entries start enabled, so just the disabled state has to be sent.
    if (!item->enabled) jm_setitem(x->platform, item->position, 0);
}

void jmenu_clearcommands(t_jmenu *x, t_jcommand *command) {
    if (!x || !command) return;
    // Walks a copy, because clear_item changes the real list. The search skips an item that an
    // earlier step has already removed, without reading it.
    const item_list items = items_of(x);
    for (t_jmenuitem *item : items)
        if (std::find(items_of(x).begin(), items_of(x).end(), item) != items_of(x).end())
            clear_item(x, item, command);
    renumber(x);
    std::erase(menus_of(command), x);
}

// A null menu stands for all menus listed for the command. That list is copied first, as
// jmenu_clearcommands takes menus out of it.
void jmenu_clearenums(t_jmenu *x, t_jcommand *command) {
    if (!command) return;
    if (x) {
        jmenu_clearcommands(x, command);
        return;
    }
    const menu_list menus = menus_of(command);
    for (t_jmenu *m : menus) jmenu_clearcommands(m, command);
}

void jmenu_update(t_jmenu *x, object *target) {
    // Submenus are updated in turn; a chain of them that comes back to a
    // menu (code may attach any menu anywhere) ends at a fixed depth.
    static int depth = 0;
    // depth counts the nested calls in progress. The outermost runs at 0, so 33 levels are updated
    // and the next returns.
    if (!x || ui().inhibit || depth > 32) return;
    ++depth;
    // While a popup shows, its target takes precedence over the one passed in.
    object *t = ui().popup_target ? ui().popup_target : target;
    const item_list items = items_of(x);
    for (t_jmenuitem *item : items)
        if (item != ui().separator) update_item(item, t);
    --depth;
}

long jmenu_getitemcount(t_jmenu *x) { return x ? static_cast<long>(items_of(x).size()) : 0; }

// The index counts from 0 and includes separators, whereas item positions count from 1.
t_jmenuitem *jmenu_getitem(t_jmenu *x, long index) {
    return x && index >= 0 && index < jmenu_getitemcount(x) ? items_of(x)[static_cast<size_t>(index)] : nullptr;
}

t_jmenuitem *jmenuitem_fromid(t_atom_long id) {
    auto it = ui().items.find(id);
    return it == ui().items.end() ? nullptr : it->second;
}

// Passing -1 keeps the stored state and just sends it to the platform again.
void jmenuitem_enable(t_jmenuitem *item, long enabled) {
    if (!item) return;
    if (enabled != -1) item->enabled = enabled != 0;
    refresh_platform_item(item);
}

void jmenuitem_getcheck(t_jmenuitem *item, long *state) {
    if (!item || !item->menu) {
        if (state) *state = 0;
        return;
    }
    jm_getcheck(item->menu->platform, item->position, state);
}

void jmenuitem_setshortcut(t_jmenuitem *item) {
    if (!item || !item->menu) return;
    const t_jshortcut &s = item->shortcut;
    sysmenu_setshortcut(item->menu->platform, item->id, item->position, s.kind, s.key, s.modifiers, s.function,
                        s.extra);
}

void jmenu_checkitem(t_jmenu *x, long position, long state) {
    if (!x) return;
    for (t_jmenuitem *item : items_of(x))
        if (item != ui().separator && item->position == position) {
            jm_checkitem(x->platform, position, state);
            return;
        }
}

void jmenu_enableitem(t_jmenu *x, long position, long enabled) {
    if (!x) return;
    for (t_jmenuitem *item : items_of(x))
        if (item != ui().separator && item->position == position) {
            jmenuitem_enable(item, enabled);
            return;
        }
}

// Returns -1 for an id with no command. The event context must enclose the processing, because
// other code looks for it to learn that a menu command is running.
long jmenu_process(t_atom_long id, object *window) {
    auto it = ui().command_ids.find(id);
    if (it == ui().command_ids.end()) return -1;
    t_jcommand *command = it->second;
    eventcontext_begin(EVENTCONTEXT_CLASS_UI, EVENTCONTEXT_VARIANT_COMMAND, 0, window);
    const long result = jmenuitem_process(command, jmenuitem_fromid(id), id, window);
    eventcontext_end();
    return result;
}

t_jmenuitem *jmenu_finditemwithid(t_jmenu *x, t_atom_long id) { return find_item(x, id, 0); }

// Looks inside x and its submenus instead of the global table, and passes 0 as the id. The result
// is 0 whether or not a command ran.
long jmenu_processitem(t_jmenu *x, t_atom_long id, object *window) {
    t_jmenuitem *item = jmenu_finditemwithid(x, id);
    if (item && item->command) jmenuitem_process(item->command, item, 0, window);
    return 0;
}

long jmenu_popup(t_jmenu *x, object *window, long px, long py, symbol *command) {
    if (!x) return 0;
    long position = 0;
    // Picks the entry to open on: the first one with this command, or 0 when there is none.
    if (command)
        for (t_jmenuitem *item : items_of(x))
            if (item != ui().separator && item->command && item->command->message == command) {
                position = item->position;
                break;
            }
    if (window) {
        ui().target_window = window;
        ui().popup_target = answers_directly(window, gensym("getassoc"))
                                ? static_cast<object *>(object_method(window, gensym("getassoc")))
                                : nullptr;
    }
    const long chosen = sysmenu_cmdid_popup(x->platform, px, py, position);
    // The popup target and window stay set until the chosen command has run, and are then cleared
    // together. A choice of 0 means the menu was dismissed.
    const long result = chosen ? jmenu_process(chosen, window) : 0;
    ui().popup_target = nullptr;
    ui().target_window = nullptr;
    return result;
}

void jmenu_startup(void) { sysmenu_setbar(sysmenu_getbar()); }

// Names that match no menu are skipped silently. All the menus are inserted with the same position
// value.
t_jmenubar *jmenubar_new(symbol *id, long position, long count, atom *atoms) {
    ensure_classes();
    auto *bar = static_cast<t_jmenubar *>(object_alloc(g_bar_class));
    if (!bar) return nullptr;
    bar->id = id ? id : gensym("");
    bar->menus = new std::vector<t_jmenu *>;
    for (long i = 0; i < count && atoms; ++i)
        if (atom_gettype(atoms + i) == ATOM_SYM)
            if (t_jmenu *menu = jmenu_lookup(atom_getsym(atoms + i))) jmenubar_addmenu(bar, menu, position);
    return bar;
}

void jmenubar_addmenu(t_jmenubar *bar, t_jmenu *menu, long position) {
    if (!bar || !menu) return;
    bar->menus->push_back(menu);
    sysmenu_insert(menu->platform, position);
}

void jmenubar_free(t_jmenubar *bar) {
    if (bar) object_free(bar);
}

}  // extern "C"
