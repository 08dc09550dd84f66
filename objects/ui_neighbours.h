// The user-interface services the built-in boxes use: popup menus (the
// window layer's jpopupmenu functions), and, reached by class name in
// "nobox", the data view ("jdataview") and the object database's search
// ("unibrowser_search"). A missing class answers as an empty service does:
// no rows shown, no results.
#pragma once

#include <cstdint>

#include "qor/qor.h"
#include "qor/qor_accessors.h"
#include "qor/qor_desktop.h"
#include "qor/qor_jbox.h"
#include "qor/qor_jgraphics.h"
#include "qor/qor_popupmenu.h"

namespace qor::objects::ui {

inline void *call(object *x, const char *selector, const void *a = nullptr, const void *b = nullptr,
                  const void *c = nullptr, const void *d = nullptr) {
    if (!x) return nullptr;
    return object_method(x, gensym(selector), const_cast<void *>(a), const_cast<void *>(b), const_cast<void *>(c),
                         const_cast<void *>(d), nullptr, nullptr, nullptr, nullptr);
}
inline void *num(t_atom_long n) { return reinterpret_cast<void *>(static_cast<intptr_t>(n)); }

// A service object of the class, or null when no such class is loaded.
inline object *make(const char *classname) {
    if (!class_findbyname(gensym("nobox"), gensym(classname), nullptr)) return nullptr;
    return static_cast<object *>(object_new(gensym("nobox"), gensym(classname)));
}

// --- The data view --------------------------------------------------------
// Direct methods: "setclient" (client), "addcolumn" (name), "column_set"
// (name, setting, symbol or number), "setheight" (double *), "clear",
// "addrows" (count, t_atom_long ids), "redrawcolumn" (name), "selectnone",
// "selectcell" (name, row), "selectmulti" (count, t_atom_long rows),
// "getselectedrows" (a zero-terminated array of rows, freed with
// sysmem_freeptr, or null), "setflag" (name, value).
struct dataview {
    object *view = nullptr;

    void setflag(const char *name, t_atom_long v) { call(view, "setflag", gensym(name), num(v)); }
    void column_set(symbol *column, const char *setting, const void *value) {
        call(view, "column_set", column, gensym(setting), value);
    }
    void setheight(double h) { call(view, "setheight", &h); }
    void clear() { call(view, "clear"); }
    void addrows(t_atom_long count, const t_atom_long *ids) { call(view, "addrows", num(count), ids); }
    void redrawcolumn(symbol *column) { call(view, "redrawcolumn", column); }
    void selectnone() { call(view, "selectnone"); }
    void selectcell(symbol *column, t_atom_long row) { call(view, "selectcell", column, num(row)); }
    void selectmulti(t_atom_long count, const t_atom_long *rows) { call(view, "selectmulti", num(count), rows); }
    t_atom_long *getselectedrows() { return static_cast<t_atom_long *>(call(view, "getselectedrows")); }
};

// --- Popup menus ----------------------------------------------------------
// A menu in the standard style, shown below the mouse pointer; its items'
// ids are the caller's (never 0: 0 is what a dismissed menu answers).
struct popupmenu {
    t_jpopupmenu *menu = jpopupmenu_create();
    popupmenu() { jpopupmenu_setstandardstyle(menu, 1, 0, 0); }
    ~popupmenu() { jpopupmenu_destroy(menu); }
    popupmenu(const popupmenu &) = delete;
    popupmenu &operator=(const popupmenu &) = delete;
    void additem(t_atom_long id, const char *text, bool checked) {
        jpopupmenu_additem(menu, static_cast<long>(id), text, nullptr, checked ? 1 : 0, 0, nullptr);
    }
    // The chosen id, or 0.
    t_atom_long popup_at_mouse(t_atom_long preselect = 0) {
        int x = 0, y = 0;
        jmouse_getposition_global(&x, &y);
        return jpopupmenu_popup(menu, t_pt{static_cast<double>(x), static_cast<double>(y)}, static_cast<int>(preselect));
    }
};

// --- The object database's search -------------------------------------------
// "dosearch" (query text, result dictionary): fills "sqlresult".
inline void search(const char *query, t_dictionary *result) {
    object *s = make("unibrowser_search");
    if (!s) return;
    call(s, "dosearch", query, result);
    object_free(s);
}

}  // namespace qor::objects::ui
