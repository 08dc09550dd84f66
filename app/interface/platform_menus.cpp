// The platform menu model: menus as item lists (text, separator, enabled,
// check mark, header, command id, submenu), one menu-bar model with an
// application menu and the key presses of command ids. Until the toolkit
// shows menus, a popup chooses through a handler that callers may install,
// and nothing otherwise. Main thread only.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kernel/model/object_model.h"
#include "platform/desktop.h"
#include "qor/qor.h"
#include "qor/qor_menus.h"

struct jm_entry {
    std::string text;
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    bool header = false;
    long cmdid = 0;
    t_jm *submenu = nullptr;
};

struct _jm {
    std::string title;
    std::vector<jm_entry> items;
    void *reference = nullptr;
    long id = 0;
};

struct _jm_bar {
    std::vector<t_jm *> menus;
    t_jm *appmenu = nullptr;
};

namespace {

constexpr long kFunctionKeyBase = 63235;
constexpr long kCommandModifier = 8;

struct model_state {
    std::set<t_jm *> menus;
    t_jm_bar *current = nullptr;
    t_jm_bar *installed = nullptr;
    std::map<long, std::pair<long, long>> keypresses;  // id -> key code, modifiers
    t_jm_popuphandler popup = nullptr;
    long modal_windows = 0;
    long option_down = 0;
};

model_state &model() {
    static model_state &s = *new model_state;
    return s;
}

jm_entry *entry_at(t_jm *menu, long position) {
    if (!menu || position < 1 || position > static_cast<long>(menu->items.size())) return nullptr;
    return &menu->items[static_cast<size_t>(position - 1)];
}

void copy_text(const std::string &from, char *to) {
    if (!to) return;
    const size_t n = std::min<size_t>(from.size(), 511);
    std::memcpy(to, from.data(), n);
    to[n] = 0;
}

}  // namespace

extern "C" {

t_jm *jm_new(long, const char *title) {
    if (!model().current) model().current = new t_jm_bar;
    auto *menu = new t_jm;
    menu->title = title ? title : "";
    model().menus.insert(menu);
    return menu;
}

// Items that show the menu forget it, and so do the bars.
void jm_delete(t_jm *menu) {
    if (!menu || !model().menus.erase(menu)) return;
    for (t_jm *other : model().menus)
        for (jm_entry &e : other->items)
            if (e.submenu == menu) e.submenu = nullptr;
    for (t_jm_bar *bar : {model().current, model().installed}) {
        if (!bar) continue;
        std::erase(bar->menus, menu);
        if (bar->appmenu == menu) bar->appmenu = nullptr;
    }
    delete menu;
}

void jm_appenditem(t_jm *menu, const char *text) {
    if (!menu) return;
    jm_entry e;
    e.text = text ? text : "";
    menu->items.push_back(std::move(e));
}

void jm_appendseparator(t_jm *menu) {
    if (!menu) return;
    jm_entry e;
    e.separator = true;
    menu->items.push_back(std::move(e));
}

long jm_itemcount(t_jm *menu) { return menu ? static_cast<long>(menu->items.size()) : 0; }

void jm_settext(t_jm *menu, long position, const char *text) {
    if (jm_entry *e = entry_at(menu, position)) e->text = text ? text : "";
}

void jm_gettext(t_jm *menu, long position, char *text) {
    if (jm_entry *e = entry_at(menu, position)) copy_text(e->text, text);
}

void jm_gettitle(t_jm *menu, char *text) {
    if (menu) copy_text(menu->title, text);
}

void jm_deleteitem(t_jm *menu, long position) {
    if (entry_at(menu, position)) menu->items.erase(menu->items.begin() + (position - 1));
}

void jm_deleteallitems(t_jm *menu) {
    if (menu) menu->items.clear();
}

void jm_assignsubmenu(t_jm *menu, long position, t_jm *submenu) {
    if (jm_entry *e = entry_at(menu, position)) e->submenu = submenu;
}

void jm_setitem(t_jm *menu, long position, long enabled) {
    if (jm_entry *e = entry_at(menu, position)) e->enabled = enabled != 0;
}

void jm_checkitem(t_jm *menu, long position, long checked) {
    if (jm_entry *e = entry_at(menu, position)) e->checked = checked != 0;
}

void jm_setheader(t_jm *menu, long position, long header) {
    if (jm_entry *e = entry_at(menu, position)) e->header = header != 0;
}

long jm_getcheck(t_jm *menu, long position, long *checked) {
    jm_entry *e = entry_at(menu, position);
    const long state = e && e->checked ? 1 : 0;
    if (checked) *checked = state;
    return state;
}

void jm_setcmdid(t_jm *menu, long position, long id) {
    if (jm_entry *e = entry_at(menu, position)) e->cmdid = id;
}

long jm_getid(t_jm *menu) { return menu ? menu->id : 0; }

void jm_setreference(t_jm *menu, void *reference) {
    if (menu) menu->reference = reference;
}

void *jm_getreference(t_jm *menu) { return menu ? menu->reference : nullptr; }

void jm_setshortcut(t_jm *, long id, long kind, long key, long modifiers, long function, long) {
    long code = 0, mods = modifiers & 7;
    if (kind == 1) {
        code = std::tolower(static_cast<unsigned char>(key));
        mods |= kCommandModifier;
    } else if (kind == 2) {
        code = kFunctionKeyBase + function;
    } else {
        return;
    }
    model().keypresses.emplace(id, std::make_pair(code, mods));
}

long jm_gethelp(void) { return -1; }
void jm_copyitems(void) {}
void jm_initclass(void) {}

t_jm_bar *jm_getbar(void) {
    if (model().installed) return model().installed;
    if (!model().current) model().current = new t_jm_bar;
    return model().current;
}

void jm_setbar(t_jm_bar *bar) {
    model().installed = bar;
    if (bar) model().current = bar;
}

void jm_destroybar(t_jm_bar *bar) {
    if (!bar) return;
    if (model().installed == bar) model().installed = nullptr;
    if (model().current == bar) model().current = nullptr;
    delete bar;
}

void jm_shutdown(void) {
    t_jm_bar *bar = model().current;
    model().installed = nullptr;
    model().current = nullptr;
    delete bar;
}

void jm_insertmenu(t_jm *menu, long position) {
    if (!menu || position == -1) return;
    t_jm_bar *bar = jm_getbar();
    if (menu->title == "<apple>") {
        bar->appmenu = menu;
        return;
    }
    if (std::find(bar->menus.begin(), bar->menus.end(), menu) == bar->menus.end()) bar->menus.push_back(menu);
}

long jm_popup(t_jm *menu, void *, long, long, long item) {
    if (!menu) return 0;
    if (object *qor = static_cast<object *>(gensym("qor")->binding); qor && qor::kernel::is_object(qor))
        if (t_messlist *e = object_mess(qor, gensym("updatemenu")); e && e->argtypes[0] == ARG_DIRECT)
            object_method(qor, gensym("updatemenu"), menu);
    return model().popup ? model().popup(menu, item) : 0;
}

void jm_update(void) {}

long jm_isenabled(t_jm *menu, long position) {
    jm_entry *e = entry_at(menu, position);
    return e && e->enabled ? 1 : 0;
}
long jm_isseparator(t_jm *menu, long position) {
    jm_entry *e = entry_at(menu, position);
    return e && e->separator ? 1 : 0;
}
long jm_isheader(t_jm *menu, long position) {
    jm_entry *e = entry_at(menu, position);
    return e && e->header ? 1 : 0;
}
long jm_getcmdid(t_jm *menu, long position) {
    jm_entry *e = entry_at(menu, position);
    return e ? e->cmdid : 0;
}
t_jm *jm_getsubmenu(t_jm *menu, long position) {
    jm_entry *e = entry_at(menu, position);
    return e ? e->submenu : nullptr;
}

long jm_getkeypress(long id, long *keycode, long *modifiers) {
    auto it = model().keypresses.find(id);
    if (it == model().keypresses.end()) return 0;
    if (keycode) *keycode = it->second.first;
    if (modifiers) *modifiers = it->second.second;
    return 1;
}

long jm_bar_menucount(t_jm_bar *bar) { return bar ? static_cast<long>(bar->menus.size()) : 0; }
t_jm *jm_bar_getmenu(t_jm_bar *bar, long index) {
    return bar && index >= 0 && index < static_cast<long>(bar->menus.size()) ? bar->menus[static_cast<size_t>(index)]
                                                                              : nullptr;
}
t_jm *jm_bar_getappmenu(t_jm_bar *bar) { return bar ? bar->appmenu : nullptr; }
long jm_bar_isinstalled(t_jm_bar *bar) { return bar && model().installed == bar ? 1 : 0; }

void jm_setpopuphandler(t_jm_popuphandler handler) { model().popup = handler; }

long jwind_anymodalwindowsactive(void) { return model().modal_windows > 0 ? 1 : 0; }
void jwind_setmodalwindowcount(long count) { model().modal_windows = count; }
long jm_optionheld(void) { return model().option_down || cocoa_utils_optiondown() ? 1 : 0; }
void jm_setoptionheld(long held) { model().option_down = held; }
void cocoa_utils_updatewindowsmenu(void) {}

}  // extern "C"
