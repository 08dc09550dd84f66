// The inspector's views: Basic, the common view ("Layout"), Recent, All and
// single categories. A view and the search text choose the editors that get
// a row; the rows are grouped in one section per category, in category
// order. The chosen view is remembered per class and per object; the All
// tab opens a menu of the categories.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "editor/dataview/dataview.h"
#include "editor/inspector/inspector.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor::inspector {

namespace {


// Wraps one symbol as an object, so that remember_tab can store a view name in the inspected
// object's obex. The header comes first, so the struct's address is also its object address.
struct t_symobj {
    object ob;
    symbol *sym;
};
// Null until symobj_initclass has made the class; until then remember_tab keeps the choice per
// class and skips the per-object part.
qorclass *g_symobj_class = nullptr;

// Class name -> the view last chosen for a selection of that class.
std::unordered_map<symbol *, symbol *> &remembered_tabs() {
    // Allocated on first use and never deleted, so the map can still be used while other statics
    // are being destroyed at exit.
    static auto *m = new std::unordered_map<symbol *, symbol *>;
    return *m;
}

// Category name -> its rendered icon; kept for the program's life.
std::unordered_map<symbol *, t_jsurface *> &icon_cache() {
    static auto *m = new std::unordered_map<symbol *, t_jsurface *>;
    return *m;
}


// Works on bytes and keeps at most the first 511 of them. The cast to unsigned char matters,
// because toupper is undefined for the negative values that a plain char can hold.
std::string upper(const char *s) {
    std::string u(s, std::min<size_t>(std::strlen(s), 511));
    for (char &c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// (Only an attribute of the "Parameter" category can be one: the category
// the editor keeps spares the lookups of the others.)
bool hidden_parameter(t_attreditor *e) {
    return e->list && attreditor_category(e) == sym<"Parameter">() && objectlist_params_purgeable(e->list, e->name);
}

// The controller's own name for the common view wins; a null or empty answer falls back to the
// translated "Layout". The filter compares this name with "Color" to decide what the common view
// lists.
symbol *common_name(t_jinspector *x) {
    if (x->controller)
        if (auto *s = static_cast<symbol *>(object_method(x->controller, sym<"getcommontabname">())); !empty(s)) return s;
    return gensym_tr("Layout");
}

bool is_rgba(t_attreditor *e) {
    object *o = first_of(e);
    return o && object_attr_geteditortype(o, e->name) == sym<"rgba">();
}

// The emptiness and same-class tests come first, so the class name is read just when it holds for
// the whole list.
bool all_one_class_named(t_attreditor *e, symbol *name) {
    return e->list && objectlist_count(e->list) > 0 && objectlist_sameclass(e->list) &&
           objectlist_classname(e->list) == name;
}

t_jsurface *icon_for(symbol *category) {
    auto &cache = icon_cache();
    // A hit may hold a null surface, which means the icon was tried before and could not be made.
    if (auto it = cache.find(category); it != cache.end()) return it->second;
    t_jsurface *surface = nullptr;
    char name[512];
    std::snprintf(name, sizeof name, "%s", category->name);
    t_path path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) == 0) {
        if (t_jsvg *svg = jsvg_create_from_file(name, path)) {
            double w = 0, h = 0;
            jsvg_get_size(svg, &w, &h);
            // The size is truncated to whole pixels, so a side below 1 would become 0: 0.5 gives
            // no surface, while 15.9 gives 15 pixels.
            if (w >= 1 && h >= 1)
                if ((surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, static_cast<long>(w),
                                                              static_cast<long>(h)))) {
                    t_jgraphics *g = jgraphics_create(surface);
                    if (g) {
                        jsvg_render(svg, g);
                        jgraphics_destroy(g);
                    }
                }
            jsvg_destroy(svg);
        }
    }
    // A missing file is remembered too: the title shows without an icon.
    cache[category] = surface;
    return surface;
}

// The sections and the category menu both take their order from here, so the two list categories
// alike.
std::vector<symbol *> categories_in_order(t_jinspector *x) {
    std::vector<symbol *> v;
    for (auto &[name, c] : *x->categories) v.push_back(name);
    std::sort(v.begin(), v.end(), category_before);
    return v;
}

// Whether every editor's attribute-attributes were read from the attribute
// its first object answers now (one it took a copy of since tells nobody).
bool editors_current(t_jinspector *x) {
    for (auto &[name, e] : *x->editors) {
        // With no first object the comparison is against null, so such an editor counts as current
        // if it was also read from nothing.
        object *o = first_of(e);
        if (e->reread || (o ? object_attr_get(o, name) : nullptr) != e->read_from) return false;
    }
    return true;
}

// Two objects of one class set the class memory only, a single object sets both memories, and a
// selection of mixed classes sets neither.
void remember_tab(t_jinspector *x, symbol *view) {
    t_objectlist *l = x->inspectees;
    if (!l || objectlist_count(l) <= 0) return;
    if (objectlist_sameclass(l)) remembered_tabs()[objectlist_classname(l)] = view;
    if (objectlist_count(l) == 1 && g_symobj_class) {
        auto *o = static_cast<t_symobj *>(object_alloc(g_symobj_class));
        if (!o) return;
        o->sym = view;
        object_obex_store(objectlist_getfirst(l), sym<"inspector_tab">(), &o->ob);
    }
}

}  // namespace

symbol *view_basic() { return gensym_tr("Basic"); }
symbol *view_recent() { return gensym_tr("Recent"); }
symbol *view_all() { return gensym_tr("All"); }
symbol *view_uncategorized() { return gensym_tr("Uncategorized"); }
// Appends a space and a small down-pointing triangle in UTF-8. The added text makes this symbol
// differ from view_all(), which is how the code tells the All tab from the "All" category view.
// Symbols are interned, so comparing pointers is enough.
symbol *view_all_tab() {
    std::string s = str_tr("All");
    s += " \xE2\x96\xBE";
    return gensym(s.c_str());
}

void symobj_initclass() {
    if (g_symobj_class) return;
    qorclass *c = class_new("symobj", nullptr, nullptr, sizeof(t_symobj), nullptr, 0);
    if (!c) return;
    if (!class_getifloaded(sym<"nobox">(), sym<"symobj">(), nullptr)) class_register(sym<"nobox">(), c);
    g_symobj_class = c;
}

// Names without a leading '#' come first, then those with one, each group in byte order without
// the mark: "Value" precedes "#Color", and "#Color" precedes "#Value". std::sort relies on this
// staying a strict ordering, false for equal names.
bool category_before(symbol *a, symbol *b) {
    const bool ha = a->name[0] == '#', hb = b->name[0] == '#';
    if (ha != hb) return hb;
    return std::strcmp(a->name + (ha ? 1 : 0), b->name + (hb ? 1 : 0)) < 0;
}

// Turns a category name into the text shown: "#Color" gives "Color" and "gear.svg" gives "gear".
// The name branch for icons returns first, so a '#' in front of such a name is kept. Null gives an
// empty title.
std::string category_title(symbol *category) {
    std::string t = category ? category->name : "";
    if (t.find(".svg") != std::string::npos) {
        if (t.size() >= 4) t.resize(t.size() - 4);
        return t;
    }
    if (!t.empty() && t[0] == '#') t.erase(0, 1);
    return t;
}

// Tries exact matches first and builds upper-case copies only when those fail. It reads
// x->viewname, so the view must be set before rows are tested.
bool inspector_search_matches(t_jinspector *x, t_attreditor *e, symbol *text) {
    if (empty(text)) return true;
    const char *t = text->name;
    const char *n = e->name->name;
    const char *label = attreditor_label(e)->name;
    if (std::strstr(n, t) || std::strstr(label, t)) return true;
    symbol *v = x->viewname;
    const bool fixed = v == sym<"Basic">() || v == sym<"Common">() || v == sym<"Recent">() || v == view_all_tab() ||
                       v == view_basic() || v == view_recent();
    // In a category view or the common view, category names count only in
    // the "All" category view.
    const bool category_counts = fixed || v == view_all();
    symbol *c = attreditor_category(e);
    if (category_counts && std::strstr(c->name, t)) return true;
    const std::string T = upper(t);
    if (upper(n).find(T) != std::string::npos || upper(label).find(T) != std::string::npos) return true;
    return category_counts && upper(c->name).find(T) != std::string::npos;
}

// Index 1 is the common view, 2 Recent, 3 the All tab and 4 a view known by its name; 0 and other
// values fall to the basic test.
bool inspector_filter_passes(t_jinspector *x, long index, t_attreditor *e) {
    switch (index) {
    case 1:
        if (common_name(x) == gensym_tr("Color")) return is_rgba(e);
        return e->boxattr && e->name != sym<"ignoreclick">() && e->name != sym<"varname">() && e->name != sym<"hint">() &&
               e->name != sym<"annotation">();
    case 2: {
        if (e->name == sym<"patching_rect">()) return false;
        object *o = first_of(e);
        return inspector_is_recent(e->name, e->boxattr, o ? object_classname(o) : nullptr);
    }
    case 3:
        return !hidden_parameter(e);
    case 4: {
        if (hidden_parameter(e)) return false;
        symbol *v = x->viewname;
        if (v == gensym_tr("Color")) return is_rgba(e);
        // A named view takes the editors of that category, and also those whose whole selection is
        // of a class with that name.
        return attreditor_category(e) == v || v == view_all_tab() || all_one_class_named(e, v);
    }
    default:
        return e->basic != 0;
    }
}

// With a null v the index decides the view and its name is derived: 0 and below Basic, 1 common, 2
// Recent, 3 All, higher ones asked of the controller. With a name given, the index is kept except
// for the two All names.
void inspector_selectview(t_jinspector *x, long i, symbol *v) {
    if (!x->dv) return;
    // Runs before the sections are cleared below; its counterpart, inspector_restore_disclosure,
    // runs once the new sections exist.
    inspector_update_disclosure(x);
    if (!v) {
        if (i < 1) i = 0;
        if (i > 3)
            v = x->controller ? static_cast<symbol *>(object_method(x->controller, sym<"viewnameforindex">(),
                                                                    reinterpret_cast<void *>(i)))
                              : nullptr;
        else if (i == 1)
            v = common_name(x);
        else
            v = i == 0 ? view_basic() : (i == 2 ? view_recent() : view_all_tab());
    }
    // Either All name forces index 3, so inspector_selectcategory's call with 4 and "All" ends up
    // as index 3 with the plain name.
    if (v == view_all_tab() || v == view_all()) i = 3;
    if (v && empty(v) && x->controller)
        v = static_cast<symbol *>(object_method(x->controller, sym<"viewnameforindex">(), reinterpret_cast<void *>(i)));
    if (!v) v = sym<"">();
    // Both fields are set before the filtering below, because the filter and the search read the
    // view name from x.
    x->viewname = v;
    x->viewindex = i;

    // The rows are those of this pass already when nothing that could
    // change them happened since the last one (the opening's, then the
    // view asked for at once): only its scroll to the top is left.
    if (x->shown && x->shown_index == i && x->shown_view == v && x->shown_filter == x->filtertext &&
        x->shown_inputs == inspector_view_inputs() && editors_current(x)) {
        jdataview_scrolltotop(x->dv);
        // Index 4 is left to inspector_selectcategory, which remembers the category's name itself
        // after this returns.
        if (i != 4) remember_tab(x, i > 3 ? sym<"">() : v);
        return;
    }

    // Brackets the clearing and refilling; an early return before the matching end would leave the
    // pair unbalanced.
    jdataview_init_nonotify_begin(x->dv);
    jdataview_clear(x->dv);
    // The section pointers belong to the rows just cleared. A null section afterwards means that
    // the category is not in this view, which inspector_scrolltonamedcategory depends on.
    for (auto &[name, c] : *x->categories) {
        c.marked = 0;
        c.section = nullptr;
    }
    const std::vector<t_attreditor *> sorted = inspector_sorted_editors(x);
    // The category of each listed row, read once for the marking and the fill.
    std::vector<symbol *> category(sorted.size(), nullptr);
    // Marking needs a pass of its own: sections are created in category order, while the editors
    // come in the order of inspector_sorted_editors. A category that is marked here but not yet in
    // the map is added to it before the names are collected.
    for (size_t k = 0; k < sorted.size(); ++k) {
        t_attreditor *e = sorted[k];
        e->listed = static_cast<char>(inspector_filter_passes(x, i, e) && inspector_search_matches(x, e, x->filtertext));
        if (e->listed) {
            category[k] = attreditor_category(e);
            (*x->categories)[category[k]].marked = 1;
        }
    }
    for (symbol *name : categories_in_order(x)) {
        t_category &c = (*x->categories)[name];
        if (!c.marked) continue;
        const bool svg = std::strstr(name->name, ".svg") != nullptr;
        c.section = jdataview_newsection(x->dv, category_title(name).c_str(), name, svg ? icon_for(name) : nullptr,
                                         1, 1);
    }
    for (size_t k = 0; k < sorted.size(); ++k)
        if (sorted[k]->listed) {
            t_category &c = (*x->categories)[category[k]];
            if (c.section) jdataview_addrowtosection(x->dv, c.section, sorted[k]);
        }
    jdataview_resort(x->dv);
    jdataview_init_nonotify_end(x->dv);
    inspector_restore_disclosure(x);
    jdataview_scrolltotop(x->dv);
    if (i != 4) remember_tab(x, i > 3 ? sym<"">() : v);
    // Records what this pass was built from, so that the test above can skip the next one if
    // nothing differs.
    x->shown = 1;
    x->shown_index = i;
    x->shown_view = v;
    x->shown_filter = x->filtertext;
    x->shown_inputs = inspector_view_inputs();
}

// Fixed views are accepted by their plain key, and Basic and Recent by their translated name too;
// any other name is shown as a view of its own.
void inspector_selectcategory(t_jinspector *x, symbol *name) {
    if (!name) return;
    if (name == sym<"Basic">() || name == view_basic()) {
        inspector_selectview(x, 0, nullptr);
    } else if (name == sym<"Common">()) {
        inspector_selectview(x, 1, nullptr);
    } else if (name == sym<"Recent">() || name == view_recent()) {
        inspector_selectview(x, 2, nullptr);
    } else if (name == view_all_tab()) {
        inspector_selectview(x, 3, nullptr);
    } else {
        inspector_selectview(x, 4, name);
        if (name == view_all())
            jdataview_sortcolumn(x->dv, sym<"name">(), 1);
        else
            jdataview_resort(x->dv);
        remember_tab(x, name);
    }
}

// Opens the wanted section, closes the others and scrolls to it. Nothing happens if the current
// view has no section for the name.
void inspector_scrolltonamedcategory(t_jinspector *x, symbol *name) {
    if (!x->dv || !name) return;
    auto it = x->categories->find(name);
    if (it == x->categories->end() || !it->second.section) return;
    for (auto &[n, c] : *x->categories)
        if (c.section) jdataview_section_setopen(x->dv, c.section, c.section == it->second.section);
    jdataview_scrolltosection(x->dv, it->second.section);
}

void inspector_setfilter(t_jinspector *x, symbol *text) {
    x->filtertext = text ? text : sym<"">();
    // Index 4 cannot derive its name from the number, so the current one is passed along; the
    // other indices derive theirs again.
    inspector_selectview(x, x->viewindex, x->viewindex == 4 ? x->viewname : nullptr);
}

// Answers from the class memory alone; a view stored on the object itself is not looked up here.
symbol *inspector_remembered_tab(symbol *classname) {
    auto it = remembered_tabs().find(classname);
    return it == remembered_tabs().end() ? nullptr : it->second;
}

namespace {

// The category menu below the All tab; the chosen item's number, 0 for none.
object *g_tab = nullptr;  // the tab box of the click being handled

// Expects the item numbers to be set already by inspector_tabclick_at; the answer is one of them,
// or 0.
long popup_categories(t_jinspector *x, double offset) {
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu) return 0;
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    for (symbol *name : categories_in_order(x))
        jpopupmenu_additem(menu, (*x->categories)[name].item, category_title(name).c_str(), nullptr, 0, 0,
                           std::strstr(name->name, ".svg") ? icon_for(name) : nullptr);
    // Stays all zero when the tab has no box or view, so the popup is then placed by the offset
    // alone.
    t_rect r{};
    auto *tab = reinterpret_cast<t_jbox *>(g_tab);
    object *view = tab && jbox_get_patcher(tab) ? jpatcher_get_firstview(jbox_get_patcher(tab)) : nullptr;
    if (view && jbox_get_rect_for_view(tab, view, &r) == 0) {
        long sx = 0, sy = 0;
        patcherview_canvas_to_screen(view, r.x, r.y, &sx, &sy);
        r.x = static_cast<double>(sx);
        r.y = static_cast<double>(sy);
    }
    // Moves the left edge and keeps the right one: an offset of 30 on a width of 100 leaves 70,
    // and an offset of 120 leaves 0.
    r.x += offset;
    r.width = r.width > offset ? r.width - offset : 0;
    const long chosen = jpopupmenu_popup_belowrect(menu, r, 0);
    jpopupmenu_destroy(menu);
    return chosen;
}

}  // namespace

// x->tabclick is 0 when idle, 1 while the menu is open, and otherwise the time the menu closed. If
// it opened at 5000 ms and stayed up 2000 ms, it closed at 7000: a click at 7500 is ignored, one
// at 8001 opens it again. An empty tab name resets the wait.
void inspector_tabclick_at(t_jinspector *x, symbol *tabname, double offset, t_atom_long now_ms,
                           long (*popup)(t_jinspector *, double)) {
    if (empty(tabname)) {
        x->tabclick = 0;
        return;
    }
    if (tabname != view_all_tab()) return;
    // A click that closed the popup does not open it again.
    if (x->tabclick > 1 && now_ms - x->tabclick < 1001) return;
    x->tabclick = 1;
    long n = 0;
    // Numbering starts at 1, because 0 is the answer for no choice.
    for (symbol *name : categories_in_order(x)) (*x->categories)[name].item = ++n;
    const uint32_t opened = systime_ms();
    const long chosen = popup(x, offset);
    // The menu has closed when it answers: the chosen category is shown now.
    if (chosen > 0)
        for (auto &[name, c] : *x->categories)
            if (c.item == chosen) {
                inspector_scrolltonamedcategory(x, name);
                break;
            }
    // The click's time plus the time spent in the popup gives the closing time. The unsigned
    // subtraction stays right even if the millisecond counter wraps meanwhile.
    x->tabclick = now_ms + static_cast<t_atom_long>(systime_ms() - opened);
}

void inspector_tabdragcallback(t_jinspector *x, object *tab, symbol *tabname, double offset) {
    // The popup's signature has no room for the tab, so it is passed through g_tab, and cleared
    // afterwards so that no pointer to the box outlives the click.
    g_tab = tab;
    inspector_tabclick_at(x, tabname, offset, static_cast<t_atom_long>(systime_ms()), popup_categories);
    g_tab = nullptr;
}

}  // namespace qor::editor::inspector
