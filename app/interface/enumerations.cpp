// Enumerated items: menus filled at run time by an object (texts, symbol
// lists, callbacks, folders with submenus for subfolders), the file records
// behind folder items, rebuilding, and the one-off popup of a symbol list.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/interface/interface_state.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using namespace qor::app::ui;
using qor::kernel::as_method;
using qor::kernel::fourcc;

qorclass *g_enum_class = nullptr;
qorclass *g_proxy_class = nullptr;

struct t_menu_proxy {
    object ob;
    long count;
    std::vector<symbol *> *symbols;
    long chosen;
};

symbol *id_key(t_atom_long id) { return reinterpret_cast<symbol *>(static_cast<t_ptr_int>(id)); }

void classes() {
    if (g_enum_class) return;
    qorclass *e = class_new("jenum", nullptr, nullptr, sizeof(t_jenum), nullptr, 0);
    class_register(gensym("nobox"), e);
    g_enum_class = e;
}

// Each symbol as an item: "-" a separator, "(text" disabled as "text".
void proxy_enumerate(t_menu_proxy *x, t_jmenu *menu, t_jcommand *command) {
    for (symbol *s : *x->symbols) {
        if (s == gensym("-"))
            jmenu_addseparator(menu);
        else if (s->name[0] == '(')
            jmenu_addenum3(menu, command, s->name + 1, nullptr, 0);
        else
            jmenu_addenum(menu, command, s->name);
    }
}

void proxy_invoke(t_menu_proxy *x, symbol *, long argc, atom *argv) {
    symbol *text = argc > 0 && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : nullptr;
    for (size_t i = 0; text && i < x->symbols->size(); ++i)
        if ((*x->symbols)[i] == text) {
            x->chosen = static_cast<long>(i);
            return;
        }
}

void proxy_free(t_menu_proxy *x) { delete x->symbols; }

qorclass *proxy_class() {
    if (!g_proxy_class) {
        qorclass *c = class_new("menu_proxy", nullptr, as_method(proxy_free), sizeof(t_menu_proxy), nullptr, 0);
        class_addmethod(c, as_method(proxy_enumerate), "enumerate", ARG_DIRECT, 0);
        class_addmethod(c, as_method(proxy_invoke), "invoke", ARG_ATOMS, 0);
        class_register(gensym("nobox"), c);
        g_proxy_class = c;
    }
    return g_proxy_class;
}

// The menus an enumeration without a menu of its own goes into.
menu_list every_menu_of(t_jcommand *command) {
    menu_list all = menus_of(command);
    if (menu_list *enums = enummenus_of(command))
        for (t_jmenu *m : *enums) add_once(all, m);
    return all;
}

void clear_for(t_jmenu *menu, t_jcommand *command) {
    if (menu)
        jmenu_clearcommands(menu, command);
    else
        jmenu_clearenums(nullptr, command);
}

// An enumeration's own submenu, in place of the menu the command is in.
t_jmenu *own_submenu(t_jmenu *menu, t_jcommand *command) {
    char id[1024];
    std::snprintf(id, sizeof id, "%s_%s_submenu", menu->id->name, command->message->name);
    t_jmenuitem *holder = nullptr;
    for (t_jmenuitem *item : items_of(menu))
        if (item != ui().separator && item->command == command) {
            holder = item;
            break;
        }
    if (t_jmenu *old = jmenu_lookup(gensym(id))) jmenu_free(old);
    if (holder && holder->submenu) {
        t_jmenu *other = holder->submenu;
        const t_atom_long flags = command->flags;
        command->flags &= ~static_cast<t_atom_long>(JCOMMAND_FLAG_ENUMSUBMENU);
        jmenu_clearcommands(other, command);
        command->flags = flags;
        jm_assignsubmenu(menu->platform, holder->position, nullptr);
        holder->submenu = nullptr;
        jmenu_free(other);
    }
    t_jmenu *sub = jmenu_new(gensym(id), command->label, gensym(""), nullptr, nullptr, nullptr, nullptr, nullptr,
                             command->navkey, JMENU_FLAG_NOUPDATE, 0, nullptr);
    if (!sub) return nullptr;
    if (holder) {
        holder->submenu = sub;
        jm_assignsubmenu(menu->platform, holder->position, sub->platform);
    } else if (t_jmenuitem *item = jmenu_addsubmenu(menu, sub, command)) {
        item->kind = JMENUITEM_COMMAND;
        item->enumerated |= 1;
    }
    return sub;
}

// The folders being walked, outermost first, are in inside: a folder reached
// again through a symbolic link is not entered (its submenu, named after the
// same folder, is still being filled further out).
void walk_folder(t_jmenu *menu, t_jcommand *command, t_path path, long flags, t_jmenu_filter_fn filter,
                 t_jmenu_filter_fn folderfilter, long typeflags, t_hashtab *table, long dbmode, const char *suffix,
                 std::vector<t_path> &inside) {
    if (!menu || inside.size() > 32) return;
    t_fourcc types[64];
    short count = 0;
    const bool typelist = !dbmode && typeflags;
    if (typelist) typelist_make(types, typeflags, &count);
    void *folder = path_openfolder(path);
    if (!folder) return;
    char name[QOR_PATH_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(folder, &type, name, 0)) {
        if (name[0] == '.') continue;
        if (!dbmode) {
            bool accepted = true;
            if (typelist) {
                accepted = false;
                for (short i = 0; i < count; ++i) accepted = accepted || types[i] == type;
            }
            if (accepted && filter && filter(type, name, path)) accepted = false;
            if (accepted) {
                std::string shown = name;
                if (flags & JMENU_ENUM_STRIPSUFFIX) {
                    char stripped[QOR_PATH_CHARS];
                    std::snprintf(stripped, sizeof stripped, "%s", name);
                    fileformat_stripsuffix(stripped, typelist ? types : nullptr, typelist ? count : 0);
                    shown = stripped;
                }
                if (flags & JMENU_ENUM_ELLIPSIS) shown += "...";
                const t_atom_long id = jmenu_addenum(menu, command, shown.c_str());
                if (table && id) hashtab_store(table, id_key(id), &jenum_new(type, name, path, 0)->ob);
            }
        }
        if ((flags & JMENU_ENUM_SUBFOLDERS) && type == fourcc("fold")) {
            if (folderfilter && folderfilter(fourcc("fold"), name, path)) continue;
            t_path subpath = 0;
            const bool found = path_getpath(path, name, &subpath) == 0;
            if (found && (subpath == path || std::find(inside.begin(), inside.end(), subpath) != inside.end()))
                continue;
            char id[1024];
            std::snprintf(id, sizeof id, "enumeratepath_%s_%s_%d", name, suffix ? suffix : "", static_cast<int>(path));
            if (t_jmenu *old = jmenu_lookup(gensym(id))) jmenu_free(old);
            if (!found) continue;
            t_jmenu *sub = jmenu_new(gensym(id), gensym(name), gensym(""), nullptr, nullptr, nullptr, nullptr, nullptr,
                                     0, JMENU_FLAG_NOUPDATE | JMENU_FLAG_FOLDER, 0, nullptr);
            if (!sub) continue;
            inside.push_back(path);
            walk_folder(sub, command, subpath, flags, filter, folderfilter, typeflags, table, dbmode, suffix, inside);
            inside.pop_back();
            if (jmenu_getitemcount(sub) > 0)
                jmenu_addsubmenu(menu, sub, command);
            else
                jmenu_free(sub);
        }
    }
    path_closefolder(folder);
}

}  // namespace

extern "C" {

void jmenu_enumerate(t_jmenu *x, t_jcommand *command) {
    if (!x || !command || (x->flags & JMENU_FLAG_NOUPDATE)) return;
    object *target = bound_object(command->enumtarget);
    t_jmenu *into = x;
    if (command->flags & JCOMMAND_FLAG_ENUMSUBMENU) {
        into = own_submenu(x, command);
        if (!into) return;
    }
    if (target) {
        object *owner = object_attr_get(target, gensym("owner")) ? object_attr_getobj(target, gensym("owner")) : nullptr;
        if (answers_directly(owner, command->enummsg))
            object_method(owner, command->enummsg, into, command);
        else if (answers_directly(target, command->enummsg))
            object_method(target, command->enummsg, into, command);
        return;
    }
    t_jmenuitem *item = nullptr;
    jmenu_addenum2(into, command, "standin", &item);
    if (item) item->enumerated |= 1;
}

t_atom_long jmenu_addenum(t_jmenu *x, t_jcommand *command, const char *text) {
    return jmenu_addenum3(x, command, text, nullptr, 1);
}

t_atom_long jmenu_addenum2(t_jmenu *x, t_jcommand *command, const char *text, t_jmenuitem **item) {
    return jmenu_addenum3(x, command, text, item, 1);
}

t_atom_long jmenu_addenum3(t_jmenu *x, t_jcommand *command, const char *text, t_jmenuitem **item, long enabled) {
    if (item) *item = nullptr;
    if (!x || !command) return 0;
    t_jmenuitem *made = item_new(JMENUITEM_COMMAND);
    if (!made) return 0;
    made->command = command;
    made->id = take_id(command);
    made->enabled = enabled ? 1 : 0;
    add_once(menus_of(command), x);
    jmenu_appenditem(x, made, text);
    if (item) *item = made;
    return made->id;
}

void jmenu_enumerate_symbolarray(t_jmenu *x, t_jcommand *command, long count, symbol **symbols, t_atom_long *ids) {
    for (long i = 0; i < count && symbols; ++i) {
        symbol *s = symbols[i] ? symbols[i] : gensym("");
        const t_atom_long id = jmenu_addenum(x, command, s->name);
        if (ids) ids[i] = s == gensym("-") ? 0 : id;
    }
}

void jmenu_enumerate_data(t_jmenu *x, t_jcommand *command, long, t_jmenu_enumerate_fn fn, void *data,
                          t_hashtab *table) {
    if (!command || !fn) return;
    const menu_list into = x ? menu_list{x} : every_menu_of(command);
    clear_for(x, command);
    for (long index = 0;; ++index) {
        char text[512] = "";
        void *extra = nullptr;
        if (!fn(index, data, text, &extra)) break;
        text[511] = 0;
        for (t_jmenu *m : into) {
            const t_atom_long id = jmenu_addenum(m, command, text);
            if (table && extra && id) hashtab_storeflags(table, id_key(id), static_cast<object *>(extra), OWNFLAG_DATA);
        }
    }
}

void jmenu_enumerate_path(t_jmenu *x, t_jcommand *command, t_path path, long flags, t_jmenu_filter_fn filter,
                          long typeflags, t_hashtab *table, const char *suffix) {
    if (!command) return;
    const menu_list into = x ? menu_list{x} : every_menu_of(command);
    if (!(flags & JMENU_ENUM_KEEP)) clear_for(x, command);
    for (t_jmenu *m : into)
        jmenu_enumerate_path_ext(m, command, path, flags, filter, nullptr, typeflags, table, 0, suffix);
}

void jmenu_enumerate_path_ext(t_jmenu *x, t_jcommand *command, t_path path, long flags, t_jmenu_filter_fn filter,
                              t_jmenu_filter_fn folderfilter, long typeflags, t_hashtab *table, long dbmode,
                              const char *suffix) {
    if (!command) return;
    // The object database is not there to list the files: in its mode too
    // the folder itself is the list.
    (void)dbmode;
    std::vector<t_path> inside;
    walk_folder(x, command, path, flags, filter, folderfilter, typeflags, table, 0, suffix, inside);
}

t_jenum *jenum_new(t_fourcc type, const char *name, t_path path, t_ptr_int extra) {
    classes();
    auto *x = static_cast<t_jenum *>(object_alloc(g_enum_class));
    if (!x) return nullptr;
    x->type = type;
    x->name = gensym(name ? name : "");
    x->path = path;
    x->extra = extra;
    return x;
}

namespace {
void file_out(t_jenum *e, t_fourcc *type, char *name, t_path *path, t_ptr_int *extra) {
    if (type) *type = e->type;
    if (name) std::snprintf(name, QOR_FILENAME_CHARS, "%s", e->name->name);
    if (path) *path = e->path;
    if (extra) *extra = e->extra;
}
}  // namespace

long jmenu_enumerate_getfile(t_hashtab *table, t_atom_long id, t_fourcc *type, char *name, t_path *path,
                             t_ptr_int *extra) {
    object *found = nullptr;
    if (!table) return -1;
    const long err = hashtab_lookup(table, id_key(id), &found);
    if (err || !found) return err ? err : -1;
    file_out(reinterpret_cast<t_jenum *>(found), type, name, path, extra);
    return 0;
}

long jmenu_enumerate_getfilebyname(t_hashtab *table, symbol *name, t_fourcc *type, char *outname, t_path *path,
                                   t_ptr_int *extra) {
    if (!table || !name) return -1;
    long count = 0;
    symbol **keys = nullptr;
    hashtab_getkeys(table, &count, &keys);
    long result = -1;
    for (long i = 0; i < count && result; ++i) {
        object *found = nullptr;
        if (hashtab_lookup(table, keys[i], &found) == 0 && found && reinterpret_cast<t_jenum *>(found)->name == name) {
            file_out(reinterpret_cast<t_jenum *>(found), type, outname, path, extra);
            result = 0;
        }
    }
    if (keys) sysmem_freeptr(keys);
    return result;
}

void jmenu_command_invalidate(symbol *message, t_jmenu *x, object *target) {
    if (ui().inhibit) return;
    t_jcommand *command = jcommand_lookup(message);
    if (!command || !is_enumerated(command)) return;
    symbol *owner = gensym("owner");
    const bool rebind = target && command->enumtarget == owner;
    void *previous = owner->binding;
    if (rebind) owner->binding = target;
    if (x) {
        jmenu_clearcommands(x, command);
        jmenu_enumerate(x, command);
    } else {
        jmenu_clearenums(nullptr, command);
        if (menu_list *enums = enummenus_of(command)) {
            const menu_list menus = *enums;
            for (t_jmenu *m : menus) jmenu_enumerate(m, command);
        }
    }
    if (rebind) owner->binding = previous;
}

void jmenu_invalidate(t_jmenu *x, object *target) {
    if (!x || ui().inhibit) return;
    std::vector<t_jcommand *> commands;
    for (t_jmenuitem *item : items_of(x))
        if (item != ui().separator && item->command && is_enumerated(item->command) &&
            std::find(commands.begin(), commands.end(), item->command) == commands.end())
            commands.push_back(item->command);
    for (t_jcommand *c : commands) jmenu_command_invalidate(c->message, x, target);
}

long jmenu_proxy_popup(long count, symbol **symbols, object *requester, long x, long y) {
    object *window = answers_directly(requester, gensym("getwind"))
                         ? static_cast<object *>(object_method(requester, gensym("getwind")))
                         : nullptr;
    if (!window) return -1;
    auto *proxy = static_cast<t_menu_proxy *>(object_alloc(proxy_class()));
    if (!proxy) return -1;
    proxy->count = count;
    proxy->symbols = new std::vector<symbol *>;
    for (long i = 0; i < count && symbols; ++i) proxy->symbols->push_back(symbols[i] ? symbols[i] : gensym(""));
    proxy->chosen = -1;
    symbol *proxyname = gensym("__jmenu_proxy__");
    void *previous_binding = proxyname->binding;
    proxyname->binding = proxy;
    // The popup's command stays out of the command table: a command of the
    // same name elsewhere keeps its place.
    symbol *invoke = gensym("invoke");
    t_jcommand *previous = jcommand_lookup(invoke);
    ui().commands.erase(invoke);
    t_jcommand *command = jcommand_new(invoke, gensym("Inv"), proxyname, proxyname, gensym("enumerate"), nullptr,
                                       nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, 0, nullptr);
    ui().commands.erase(invoke);
    if (previous) ui().commands[invoke] = previous;
    t_jmenu *menu = jmenu_new(gensym("proxypop"), gensym("proxypop"), gensym(""), nullptr, nullptr, nullptr, nullptr,
                              nullptr, 0, 0, 0, nullptr);
    if (menu && command) {
        jmenu_add(menu, command);
        ui().target_window = window;
        ui().popup_target = answers_directly(window, gensym("getassoc"))
                                ? static_cast<object *>(object_method(window, gensym("getassoc")))
                                : nullptr;
        const long chosen = sysmenu_cmdid_popup(menu->platform, x, y, 0);
        if (chosen) jmenu_process(chosen, window);
        ui().popup_target = nullptr;
        ui().target_window = nullptr;
    }
    const long result = proxy->chosen;
    if (menu) jmenu_free(menu);
    if (command) jcommand_free(command);
    proxyname->binding = previous_binding;
    object_free(proxy);
    return result;
}

}  // extern "C"
