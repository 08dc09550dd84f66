// The console's search rows: see search_rows.h.
#include "editor/console/search_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/console/postrow.h"
#include "app/console/qorwindow.h"
#include "editor/console/list_view.h"
#include "editor/console/viewer_box.h"
#include "kernel/model/object_model.h"
#include "qor/qor_boxcreation.h"
#include "qor/qor_colors.h"
#include "qor/qor_popupmenu.h"

namespace qor::editor::console {

namespace {

using qor::kernel::as_method;

symbol *S(const char *s) { return gensym(s); }

qorclass *g_row_class = nullptr;
t_atom_long g_row_serial = 0;

constexpr const char *kSuffix = "  \xe2\x96\xbe";  // two blanks and a small down arrow

object *console_object() { return static_cast<object *>(S("__qorwindow__")->binding); }
object *app_receiver() { return static_cast<object *>(S("qor")->binding); }

bool hostsequencer() { return (qor_target_flags_get() & QOR_TARGET_QTX) != 0; }

// The host sequencer's major version as the application knows it (0 when it
// does not, or outside the host).
long host_version() {
    object *receiver = app_receiver();
    if (!hostsequencer() || !receiver || !object_attr_get(receiver, S("hostversion"))) return 0;
    return static_cast<long>(object_attr_getlong(receiver, S("hostversion")));
}
bool offers_devices() { return hostsequencer() && host_version() >= 11; }

bool is_any(const atom &a) { return atom_gettype(&a) == ATOM_LONG && atom_getlong(&a) == -1; }
object *value_object(const atom &a) { return atom_gettype(&a) == ATOM_OBJ ? atom_getobj(&a) : nullptr; }

// The object a referent's posts are about (a print object's helper answers
// with its print object); the referent itself when it names none.
object *post_reference(object *o) {
    if (!o || !zgetfn(o, S("postreference"))) return o;
    auto *r = static_cast<object *>(object_method(o, S("postreference")));
    return r ? r : o;
}

bool alive_referent(object *o) { return o && qor::app::referent_serial(o) != 0; }

symbol *shown_class(object *o) {
    symbol *cls = object_classname(o);
    return cls == S("printobj") ? S("print") : cls;
}

const char *patcher_name(object *p) {
    symbol *name = p ? jpatcher_get_name(p) : nullptr;
    return name ? name->name : "";
}

// Text quoted for a box text.
std::string quoted(const char *text) {
    std::string out = "\"";
    for (const char *p = text ? text : ""; *p; ++p) {
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    return out + "\"";
}

bool row_is_listed(t_qorwindowcontroller *x, const t_searchrow *row) {
    return x && x->searchrows && row && linklist_objptr2index(x->searchrows, const_cast<t_searchrow *>(row)) >= 0;
}

t_searchrow *row_by_serial(t_qorwindowcontroller *x, t_atom_long serial) {
    const long n = x->searchrows ? static_cast<long>(linklist_getsize(x->searchrows)) : 0;
    for (long i = 0; i < n; ++i)
        if (auto *row = static_cast<t_searchrow *>(linklist_getindex(x->searchrows, i)); row && row->serial == serial)
            return row;
    return nullptr;
}

// --- The rows' boxes ------------------------------------------------------------------------------

object *make_box(object *patcher, const std::string &text) {
    return patcher ? newobject_sprintf(patcher, "%s", text.c_str()) : nullptr;
}

object *make_area(object *patcher, t_searchrow *row) {
    object *box = make_box(patcher, "@qorclass clickscreen @patching_rect 0. 0. 100. 100.");
    if (box) object_attr_setobj(box, S("listener"), &row->ob);
    return box;
}

object *make_label(object *patcher, const char *extra) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "@qorclass comment @patching_rect 0. 0. 100. 100. @fontname %s @fontsize %.2f @textcolor 0.9 0.9 "
                  "0.9 1 @bgcolor 0.8 0. 0. 0. 1 @fontface 1%s",
                  quoted(systemfontsym()->name).c_str(), 12.0, extra);
    object *box = make_box(patcher, text);
    if (box) jcolor_linkcolor(box, S("qorwindow_posttext"), S("textcolor"));
    return box;
}

object *make_icon(object *patcher, const char *file) {
    object *box = make_box(patcher, std::string("@qorclass svgcolor @patching_rect -100 -100 1 1 @filename ") + file +
                                        " @draggable 0");
    if (!box) return nullptr;
    auto remap = [box](const char *table, const t_jrgba &from, const t_jrgba &to) {
        atom a[8];
        const double v[8] = {from.red, from.green, from.blue, from.alpha, to.red, to.green, to.blue, to.alpha};
        for (int i = 0; i < 8; ++i) atom_setfloat(a + i, v[i]);
        object_method_typed(box, S(table), 8, a, nullptr);
    };
    const t_jrgba white{1, 1, 1, 1}, clear{1, 1, 1, 0}, black{0, 0, 0, 1}, light{0.9, 0.9, 0.9, 1};
    remap("remap_global", white, clear);
    remap("remap_off", black, light);
    remap("remap_mouseover", black, light);
    jcolor_linkcolor(box, S("qorwindow_posttext"), S("off_remap"));
    jcolor_linkcolor(box, S("qorwindow_posttext"), S("mouseover_remap"));
    return box;
}

void make_boxes(t_searchrow *row) {
    object *p = row->controller ? row->controller->patcher : nullptr;
    if (!p) return;
    row->criterionarea = make_area(p, row);
    row->criterionlabel = make_label(p, "");
    row->islabel = make_label(p, " @text is");
    row->valuearea = make_area(p, row);
    row->valuelabel = make_label(p, "");
    row->minusarea = make_area(p, row);
    row->minusicon = make_icon(p, "minus.svg");
    row->plusarea = make_area(p, row);
    row->plusicon = make_icon(p, "plus.svg");
    char text[256];
    std::snprintf(text, sizeof text, "@qorclass tarv.line @patching_rect 0 0 100. 100. @linecolor %.2f %.2f %.2f %.2f",
                  0.5, 0.5, 0.5, 1.0);
    row->separator = make_box(p, text);
    std::snprintf(text, sizeof text,
                  "@qorclass panel @patching_rect 0. 0. 100. 100. @rounded 0 @bgcolor %.2f %.2f %.2f %.2f", 0.37,
                  0.38, 0.39, 1.0);
    row->background = make_box(p, text);
    if (row->background) {
        jcolor_linkcolor(row->background, S("inspector_background"), S("bgcolor"));
        // Behind the row's other boxes.
        object_method(row->background, S("sendtoback"));
    }
    // The click areas lie over their labels and icons.
    for (object *area : {row->criterionarea, row->valuearea, row->minusarea, row->plusarea})
        if (area) object_method(area, S("bringtofront"));
}

object **boxes_of(t_searchrow *row, int *count) {
    *count = 11;
    return &row->criterionlabel;
}

void free_boxes(t_searchrow *row) {
    int n = 0;
    object **boxes = boxes_of(row, &n);
    for (int i = 0; i < n; ++i)
        if (object *box = boxes[i]) {
            boxes[i] = nullptr;
            object_free(box);
        }
}

// --- The row object ----------------------------------------------------------------------------------

t_searchrow *row_new(t_qorwindowcontroller *x) {
    if (!g_row_class) return nullptr;
    auto *row = static_cast<t_searchrow *>(object_alloc(g_row_class));
    if (!row) return nullptr;
    int n = 0;
    object **boxes = boxes_of(row, &n);
    for (int i = 0; i < n; ++i) boxes[i] = nullptr;
    row->criterion = kCriterionClass;
    atom_setlong(&row->value, -1);
    row->followsthispatcher = 0;
    row->controller = x;
    row->serial = ++g_row_serial;
    make_boxes(row);
    return row;
}

// Freeing a row frees nothing else: its boxes are the patcher's.
void row_free(t_searchrow *) {}

// --- Labels --------------------------------------------------------------------------------------

std::string criterion_text(t_searchrow *row) {
    switch (row->criterion) {
        case kCriterionClass: return str_tr("Class");
        case kCriterionPatcher: return str_tr("Patcher");
        case kCriterionObject: return str_tr("Object");
        case kCriterionDevice: return str_tr("Qor for Tarv Device");
        default: return "";
    }
}

std::string value_text(t_searchrow *row) {
    if (is_any(row->value)) return str_tr("Any");
    if (atom_gettype(&row->value) == ATOM_SYM) return atom_getsym(&row->value)->name;
    object *o = post_reference(value_object(row->value));
    if (!o) return "";
    if (object_classname(o) == S("jpatcher")) return patcher_name(o);
    if (row->criterion == kCriterionDevice) {
        symbol *name = object_attr_getsym(o, S("name"));
        return name ? name->name : "";
    }
    return shown_class(o)->name;
}

void set_label(object *label, const std::string &text) {
    if (!label) return;
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(label, S("patching_rect"), 4, r);
    atom a[3];
    atom_setsym(a, S(text.c_str()));
    atom_setlong(a + 1, static_cast<t_atom_long>(std::lround(r[2] - 4)));
    atom_setsym(a + 2, S(kSuffix));
    object_method_typed(label, S("setwithtruncation"), 3, a, nullptr);
}

void update_labels(t_searchrow *row) {
    if (row->controller) object_method(&row->controller->ob, S("searchchanged"));
    set_label(row->criterionlabel, criterion_text(row));
    set_label(row->valuelabel, value_text(row));
}

// --- Menus -----------------------------------------------------------------------------------------

std::vector<std::string> criterion_items() {
    std::vector<std::string> items = {str_tr("Class"), str_tr("Patcher"), str_tr("Object")};
    if (offers_devices()) items.push_back(str_tr("Qor for Tarv Device"));
    return items;
}

// The console's referents that are alive, in the table's order.
std::vector<object *> alive_referents() {
    std::vector<object *> out;
    auto *console = reinterpret_cast<t_qorwindow *>(console_object());
    if (!console || !console->referentcounts) return out;
    long n = 0;
    symbol **keys = nullptr;
    if (hashtab_getkeys(console->referentcounts, &n, &keys) != 0 || !keys) return out;
    for (long i = 0; i < n; ++i)
        if (auto *o = reinterpret_cast<object *>(keys[i]); alive_referent(o)) out.push_back(o);
    sysmem_freeptr(keys);
    return out;
}

search_menu value_menu(t_searchrow *row, object *current) {
    search_menu menu;
    auto add = [&menu](const std::string &label, const atom &a) {
        menu.labels.push_back(label);
        menu.entries.push_back(a);
    };
    atom a;
    switch (row->criterion) {
        case kCriterionClass: {
            std::vector<symbol *> seen;
            for (object *o : alive_referents()) {
                symbol *cls = shown_class(o);
                if (!cls || std::find(seen.begin(), seen.end(), cls) != seen.end()) continue;
                seen.push_back(cls);
                atom_setsym(&a, cls);
                add(cls->name, a);
            }
            break;
        }
        case kCriterionPatcher: {
            std::vector<object *> seen;
            if (current) {
                char label[512];
                std::snprintf(label, sizeof label, str_tr("%s (this patcher)"), patcher_name(current));
                atom_setobj(&a, current);
                add(label, a);
                seen.push_back(current);
            }
            for (object *o : alive_referents()) {
                object *p = object_patcher(o);
                if (!p || std::find(seen.begin(), seen.end(), p) != seen.end()) continue;
                seen.push_back(p);
                atom_setobj(&a, p);
                add(patcher_name(p), a);
            }
            break;
        }
        case kCriterionObject: {
            for (object *o : alive_referents()) {
                object *about = post_reference(o);
                const bool print = object_classname(o) == S("printobj");
                std::string name;
                if (print) {
                    symbol *s = static_cast<symbol *>(object_method(o, S("postname")));
                    name = s ? s->name : "";
                }
                const char *cls = print ? "print" : object_classname(o)->name;
                char label[1024];
                std::snprintf(label, sizeof label, "%s %s%s(in %s)", cls, name.c_str(),
                              print && !name.empty() ? " " : "", patcher_name(object_patcher(about)));
                atom_setobj(&a, o);
                add(label, a);
            }
            break;
        }
        case kCriterionDevice: {
            if (!hostsequencer()) break;
            auto *console = reinterpret_cast<t_qorwindow *>(console_object());
            if (!console || !console->referentdevices) break;
            std::vector<object *> seen;
            long n = 0;
            symbol **keys = nullptr;
            if (hashtab_getkeys(console->referentdevices, &n, &keys) != 0 || !keys) break;
            for (long i = 0; i < n; ++i) {
                auto *referent = reinterpret_cast<object *>(keys[i]);
                object *device = nullptr;
                if (!alive_referent(referent) || hashtab_lookup(console->referentdevices, keys[i], &device) != 0 ||
                    !device || std::find(seen.begin(), seen.end(), device) != seen.end())
                    continue;
                seen.push_back(device);
                symbol *name = object_attr_getsym(device, S("name"));
                atom_setobj(&a, device);
                add(name ? name->name : "", a);
            }
            sysmem_freeptr(keys);
            break;
        }
        default: break;
    }
    return menu;
}

void choose_criterion(t_searchrow *row, long item) {
    const long count = static_cast<long>(criterion_items().size());
    if (item < 1 || item > count || static_cast<uint64_t>(item) == row->criterion) return;
    row->criterion = static_cast<uint64_t>(item);
    atom_setlong(&row->value, -1);
    row->followsthispatcher = 0;
    update_labels(row);
}

void choose_value(t_searchrow *row, const search_menu &menu, long item, object *current) {
    if (item == 1) {
        atom_setlong(&row->value, -1);
        row->followsthispatcher = 0;
    } else if (item >= 2 && static_cast<size_t>(item - 2) < menu.entries.size()) {
        row->value = menu.entries[static_cast<size_t>(item - 2)];
        row->followsthispatcher = row->criterion == kCriterionPatcher && item == 2 && current ? 1 : 0;
    } else {
        return;
    }
    update_labels(row);
}

// The patcher of the host window's current tab (none in the standalone console).
object *current_patcher(t_qorwindowcontroller *x) {
    if (!x || !x->rootpatcherview) return nullptr;
    auto *view = static_cast<object *>(object_method(x->rootpatcherview, S("currenttabpatcherview")));
    return view ? object_attr_getobj(view, S("patcher")) : nullptr;
}

// --- Mouse ------------------------------------------------------------------------------------------

t_jpopupmenu *menu_of(const std::vector<std::string> &items, long first) {
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu) return nullptr;
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    for (size_t i = 0; i < items.size(); ++i)
        jpopupmenu_additem(menu, first + static_cast<long>(i), items[i].c_str(), nullptr, 0, 0, nullptr);
    return menu;
}

void row_mousedown(t_searchrow *row, object *area, object *view, t_pt, long) {
    t_qorwindowcontroller *x = row->controller;
    if (!controller_alive(x) || x->popupguard || !area) return;
    if (area != row->criterionarea && area != row->valuearea) return;
    x->popupguard = 1;
    const t_atom_long serial = row->serial;
    if (area == row->criterionarea) {
        t_jpopupmenu *menu = menu_of(criterion_items(), 1);
        const int chosen = menu ? jpopupmenu_popup_nearbox(menu, row->criterionlabel, view, 0) : 0;
        if (menu) jpopupmenu_destroy(menu);
        // The window may have closed while the menu was open.
        if (controller_alive(x) && row_by_serial(x, serial) == row && chosen > 0) choose_criterion(row, chosen);
    } else {
        object *current = current_patcher(x);
        const search_menu values = value_menu(row, current);
        std::vector<std::string> items = {str_tr("Any")};
        items.insert(items.end(), values.labels.begin(), values.labels.end());
        t_jpopupmenu *menu = menu_of(items, 1);
        const int chosen = menu ? jpopupmenu_popup_nearbox(menu, row->valuelabel, view, 0) : 0;
        if (menu) jpopupmenu_destroy(menu);
        if (controller_alive(x) && row_by_serial(x, serial) == row && chosen > 0)
            choose_value(row, values, chosen, current);
    }
    if (controller_alive(x)) x->popupguard = 0;
}

// The minus button's deferred deletion: the controller and the row may both
// be gone by the time the queue serves it, so it carries the controller's
// address and the row's serial and looks both up first.
void deferred_delete(void *, symbol *, long argc, atom *argv) {
    if (argc < 2 || !argv) return;
    auto *x = reinterpret_cast<t_qorwindowcontroller *>(atom_getobj(argv));
    if (!controller_alive(x)) return;
    if (t_searchrow *row = row_by_serial(x, atom_getlong(argv + 1)))
        object_method(&x->ob, S("deletesearchrow"), &row->ob);
}

void row_mouseup(t_searchrow *row, object *area, object *, t_pt, long) {
    t_qorwindowcontroller *x = row->controller;
    if (!controller_alive(x) || !area) return;
    if (area == row->minusarea) {
        atom a[2];
        atom_setobj(a, &x->ob);
        atom_setlong(a + 1, row->serial);
        defer_low(nullptr, as_method(deferred_delete), nullptr, 2, a);
    } else if (area == row->plusarea) {
        object_method(&x->ob, S("insertsearchrow"), &row->ob);
    }
}

// --- Direct calls for the menus' logic ----------------------------------------------------------

void row_criterionmenu(t_searchrow *, std::vector<std::string> *items) {
    if (items) *items = criterion_items();
}
void row_valuemenu(t_searchrow *row, object *current, search_menu *menu) {
    if (menu) *menu = value_menu(row, current);
}
void row_choosecriterion(t_searchrow *row, long item) { choose_criterion(row, item); }
void row_choosevalue(t_searchrow *row, search_menu *menu, long item, object *current) {
    if (menu) choose_value(row, *menu, item, current);
}

void row_initclass() {
    if (g_row_class) return;
    qorclass *c = class_new("searchrow", nullptr, as_method(row_free), sizeof(t_searchrow), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(row_mousedown), "clickscreen_mousedown", ARG_DIRECT, 0);
    class_addmethod(c, as_method(row_mouseup), "clickscreen_mouseup", ARG_DIRECT, 0);
    class_addmethod(c, as_method(row_criterionmenu), "criterionmenu", ARG_DIRECT, 0);
    class_addmethod(c, as_method(row_valuemenu), "valuemenu", ARG_DIRECT, 0);
    class_addmethod(c, as_method(row_choosecriterion), "choosecriterion", ARG_DIRECT, 0);
    class_addmethod(c, as_method(row_choosevalue), "choosevalue", ARG_DIRECT, 0);
    class_register(S("nobox"), c);
    g_row_class = c;
}

// --- What the controller calls ---------------------------------------------------------------------

object *insert_row(t_qorwindowcontroller *x, object *after) {
    if (!x || !x->searchrows) return nullptr;
    row_initclass();
    t_searchrow *row = row_new(x);
    if (!row) return nullptr;
    const t_atom_long at = after ? linklist_objptr2index(x->searchrows, after) : -1;
    linklist_insertindex(x->searchrows, row, at >= 0 ? static_cast<long>(at + 1) : 0);
    controller_layout(x);
    controller_recompute_filter(x);
    update_labels(row);
    return &row->ob;
}

long remove_row(t_qorwindowcontroller *x, object *o) {
    auto *row = reinterpret_cast<t_searchrow *>(o);
    if (!x || !row_is_listed(x, row)) return -1;
    free_boxes(row);
    linklist_deleteobject(x->searchrows, row);
    controller_layout(x);
    controller_recompute_filter(x);
    return 0;
}

void recompute(t_qorwindowcontroller *x) {
    t_qorviewerbox *viewer = x ? x->viewer : nullptr;
    if (!viewer || !viewer->model) return;
    qorviewerbox_clearfilterlist(viewer);
    QorWindowEventViewerModel &model = *viewer->model;
    const long n = x->searchrows ? static_cast<long>(linklist_getsize(x->searchrows)) : 0;
    for (long i = 0; i < n; ++i) {
        auto *row = static_cast<t_searchrow *>(linklist_getindex(x->searchrows, i));
        if (!row || is_any(row->value)) continue;
        switch (row->criterion) {
            case kCriterionClass:
                if (atom_gettype(&row->value) == ATOM_SYM && atom_getsym(&row->value) != S(""))
                    model.classList.push_back(reinterpret_cast<object *>(atom_getsym(&row->value)));
                break;
            case kCriterionPatcher:
                if (object *p = value_object(row->value)) model.patcherList.push_back(p);
                break;
            case kCriterionObject:
                if (object *o = value_object(row->value)) model.objectList.push_back(o);
                break;
            case kCriterionDevice:
                if (object *d = value_object(row->value); d && hostsequencer()) model.deviceList.push_back(d);
                break;
            default: break;
        }
    }
    model.updateData();
    qorviewerbox_refresh(viewer);
}

void place(object *box, double x, double y, double w, double h) {
    if (!box) return;
    t_rect r{x, y, w, h};
    jbox_set_patching_rect(reinterpret_cast<t_jbox *>(box), &r);
}

// Fits the nine items of a row (criterion, gap, "is", gap, value, gap,
// minus, gap, plus) into the width: the stretchable gap before the buttons
// takes what is left over (up to its maximum, then the value and the
// criterion), and gives back first what is missing (down to its minimum,
// then the value, then the criterion).
void fit_items(double (&size)[9], const double (&lo)[9], const double (&hi)[9], double width) {
    double used = 0;
    for (double s : size) used += s;
    double rest = width - used;
    const int order[3] = {5, 4, 0};
    for (int i : order) {
        if (rest > 0) {
            const double grow = std::min(rest, hi[i] - size[i]);
            size[i] += grow;
            rest -= grow;
        } else if (rest < 0) {
            const double shrink = std::min(-rest, size[i] - lo[i]);
            size[i] -= shrink;
            rest += shrink;
        }
    }
}

void layout_row(t_qorwindowcontroller *, object *o, long index, double width) {
    auto *row = reinterpret_cast<t_searchrow *>(o);
    const double t = offers_devices() ? 150 : 100;
    double size[9] = {t, 5, 12, 5, 100, 25, 14, 8, 14};
    const double lo[9] = {t, 5, 12, 5, 50, 4, 14, 8, 14};
    const double hi[9] = {150, 5, 12, 5, 150, 32768, 14, 8, 14};
    fit_items(size, lo, hi, std::max(0.0, width - 10));
    const double top = kSearchRowHeight * static_cast<double>(index);
    place(row->background, 0, top, width, 30);
    place(row->separator, 0, top + 29, width, 1);
    const double cx = 5, ix = cx + size[0] + size[1], vx = ix + size[2] + size[3];
    place(row->criterionlabel, cx, top + 4, size[0], 20);
    place(row->criterionarea, cx, top + 4, size[0], 20);
    place(row->islabel, ix, top + 4, size[2], 20);
    place(row->valuelabel, vx, top + 4, size[4], 20);
    place(row->valuearea, vx, top + 4, size[4], 20);
    const double mx = vx + size[4] + size[5], px = mx + size[6] + size[7];
    place(row->minusicon, mx, top + 8, size[6], 14);
    place(row->minusarea, mx, top + 8, size[6], 14);
    place(row->plusicon, px, top + 8, size[8], 14);
    place(row->plusarea, px, top + 8, size[8], 14);
}

bool follow(t_qorwindowcontroller *, object *o, object *patcher) {
    auto *row = reinterpret_cast<t_searchrow *>(o);
    if (!row->followsthispatcher || row->criterion != kCriterionPatcher || !patcher) return false;
    if (value_object(row->value) == patcher) return false;
    atom_setobj(&row->value, patcher);
    set_label(row->valuelabel, value_text(row));
    return true;
}

void filter_to_one(t_qorwindowcontroller *x, long criterion, object *value) {
    if (!x || !x->searchrows) return;
    while (linklist_getsize(x->searchrows) > 0)
        if (remove_row(x, static_cast<object *>(linklist_getindex(x->searchrows, 0))) != 0) break;
    auto *row = reinterpret_cast<t_searchrow *>(insert_row(x, nullptr));
    if (!row) return;
    controller_recompute_filter(x);
    row->criterion = static_cast<uint64_t>(criterion);
    atom_setobj(&row->value, value);
    row->followsthispatcher = 0;
    update_labels(row);
    controller_recompute_filter(x);
}

const bool g_filled = [] {
    search_row_calls &calls = search_row_table();
    calls.insert = insert_row;
    calls.remove = remove_row;
    calls.recompute = recompute;
    calls.layout = layout_row;
    calls.follow = follow;
    calls.filter_to_one = filter_to_one;
    return true;
}();

}  // namespace

}  // namespace qor::editor::console
