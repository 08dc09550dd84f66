/*
 * Builds, shows and acts on a box's context menu in a single call. Parameter items and the
 * object's own items are gathered into shared fixed-size arrays, turned into rows, and popped up
 * near the box. Row ids run on from 1 across both groups, so the chosen id alone tells whether the
 * parameter service or the object must act on it. Calls to the service and the popup go through
 * one shared table, and an entry left empty simply drops its step.
 */
#include "editor/boxes/box_context_menu.h"

#include <algorithm>
#include <array>

#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::editor {

namespace {

long popup_near_box(t_jpopupmenu *menu, object *box, object *view, t_jpopupmenu_options options) {
    return jpopupmenu_popup_nearbox_with_options(menu, box, view, options);
}

// An object's own items: (box, pointer to the count or the chosen id, its
// part of the item array, the room left there).
using locked_menu_method = void (*)(object *box, long *count, symbol **items, long room);

// The fallback is returned both when no colour lookup is installed and when the lookup reports
// failure, so c is read only after a success.
t_jrgba menu_colour(object *x, const char *name, t_jrgba fallback) {
    const box_menu_calls &calls = box_menu_table();
    t_jrgba c{};
    if (calls.color_get && calls.color_get(x, gensym(name), &c) == 0) return c;
    return fallback;
}

}  // namespace

box_menu_calls &box_menu_table() {
    // Built on the first call and then shared: an entry filled in through the returned reference
    // is seen by later menus.
    static box_menu_calls table = [] {
        box_menu_calls t;
        t.popup = popup_near_box;
        return t;
    }();
    return table;
}

std::vector<box_menu_entry> box_menu_entries(long count, symbol *const *items, symbol *const *shortcuts,
                                             const char *checks) {
    std::vector<box_menu_entry> rows;
    for (long i = 0; i < count; ++i) {
        symbol *item = items ? items[i] : nullptr;
        const char *text = item && item->name ? item->name : "";
        // Ids start at 1 because 0 means nothing was chosen. Separators use up an id too, so for
        // A, ---, B the last row has id 3 and maps back to index 2.
        box_menu_entry row{i + 1, std::string(text) == "---", text, "", checks && checks[i] != 0};
        if (shortcuts && shortcuts[i] && shortcuts[i]->name) row.shortcut = shortcuts[i]->name;
        rows.push_back(std::move(row));
    }
    return rows;
}

long jbox_boxcontextmenu(t_jbox *b, object *view) {
    if (!b) return 0;
    object *box = &b->b_ob;
    const box_menu_calls &calls = box_menu_table();
    t_jpopupmenu_options options = jpopupmenu_default_options();
    std::array<symbol *, kBoxMenuRoom> items{};
    std::array<symbol *, kBoxMenuRoom> shortcuts{};
    std::array<char, kBoxMenuRoom> checks{};
    long params = 0;
    if (object_attr_getlong(box, gensym("parameter_enable")) && calls.getcontextmenuitems) {
        if (calls.getcontextmenuitems(box, &params, items.data(), shortcuts.data(), checks.data()) != 0) params = 0;
        // Whatever the service claims, only the array's entries are read.
        params = std::clamp(params, 0L, kBoxMenuRoom);
        // Only the low eight bits are replaced by 1; the other default options stay as they were.
        options = (options & ~t_jpopupmenu_options{0xff}) | 1;
    }
    // The object writes its items after the parameter items: it is told the
    // room left, and a count beyond it is cut to it.
    long own = 0;
    const long room = kBoxMenuRoom - params;
    method m = zgetfn(box, gensym("locked_contextmenu"));
    if (m && room > 0) {
        reinterpret_cast<locked_menu_method>(reinterpret_cast<void (*)()>(m))(box, &own, items.data() + params, room);
        own = std::clamp(own, 0L, room);
    }
    const long total = params + own;
    if (total == 0) return 0;

    t_jpopupmenu *menu = jpopupmenu_create();
    t_jfont *font = jfont_create(systemfontsym()->name, 0, 0, 10.5);
    if (font) jpopupmenu_setfont(menu, font);
    const t_jrgba text = menu_colour(box, "control_fg", t_jrgba{0, 0.019608, 0.078431, 1});
    const t_jrgba bg = menu_colour(box, "control_text_bg", t_jrgba{0.909804, 0.909804, 0.909804, 1});
    const t_jrgba highlight = menu_colour(box, "selection", t_jrgba{0.976471, 0.823529, 0.054902, 1});
    jpopupmenu_setcolors(menu, text, bg, text, highlight);
    // The object was handed only the item array, so it cannot set a shortcut or a check mark for
    // its rows.
    for (const box_menu_entry &row : box_menu_entries(total, items.data(), shortcuts.data(), checks.data())) {
        if (row.separator)
            jpopupmenu_addseparator(menu);
        else if (!row.shortcut.empty())
            jpopupmenu_additemwithshortcut(menu, row.id, row.text.c_str(), nullptr, row.checked, 0, nullptr, nullptr,
                                           row.shortcut.c_str());
        else
            jpopupmenu_additem(menu, row.id, row.text.c_str(), nullptr, row.checked, 0, nullptr);
    }
    long chosen = calls.popup ? calls.popup(menu, box, view, options) : 0;
    jpopupmenu_destroy(menu);
    if (font) jfont_destroy(font);
    // With params 3 and two items of the object, id 3 goes to the service as item 2, while id 5
    // goes back to the object as 5, not rebased to its own second item. The same method serves
    // both calls: count comes in as 0 to list and as the id to perform.
    if (chosen > params && chosen <= total && m) {
        reinterpret_cast<locked_menu_method>(reinterpret_cast<void (*)()>(m))(box, &chosen, items.data() + params, room);
    } else if (chosen > 0 && chosen <= params && calls.contextaction) {
        calls.contextaction(box, chosen - 1);
    }
    // The count is returned even when the menu was dismissed without a choice.
    return total;
}

namespace {

// Box classes get the context menu as they are registered.
void jbox_register_gui(qorclass *c) {
    class_addmethod(c, qor::kernel::as_method(jbox_boxcontextmenu), "boxcontextmenu", ARG_DIRECT, 0);
    for (const char *name : {"noautolockunselected", "operateselected", "mt_mousedown"}) gensym(name);
}

const bool g_box_menu_hook_filed = [] {
    register_class_registration_hook("jbox", jbox_register_gui);
    return true;
}();

}  // namespace

}  // namespace qor::editor
