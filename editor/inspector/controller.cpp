// The inspector controller: follows the selection of one patcher view and
// keeps an inspector box on it (or on the patcher when nothing is selected)
// in a small locked patcher, shown in the program-wide Inspector window or
// in the sidebar of a patcher window.
#include "editor/inspector/controller.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "editor/canvas/patcher_component.h"
#include "editor/dataview/dataview.h"
#include "editor/inspector/inspector.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_clue.h"
#include "qor/qor_controller.h"
#include "qor/qor_menus.h"
#include "qor/qor_preferences.h"

namespace qor::editor::inspector {

using qor::kernel::as_method;

namespace {

// Null until inspectorcontroller_initclass() has registered the class, so it is also the test for
// whether setup has run.
qorclass *g_class = nullptr;
// The controller with sidebar 0. It is made at the end of class setup, and ic_free() clears the
// pointer.
t_inspectorcontroller *g_window = nullptr;

// One sidebar controller per holder, the object a patcher view returns from "getholder". The table
// is allocated and never deleted, so it is still usable by controllers freed while the program
// exits.
std::unordered_map<object *, t_inspectorcontroller *> &sidebars() {
    static auto *table = new std::unordered_map<object *, t_inspectorcontroller *>;
    return *table;
}
// Controllers between make_controller() and ic_free(). A lookup compares addresses only, so
// inspectorcontroller_alive() can be asked about a pointer whose controller has already been
// freed.
std::unordered_set<t_inspectorcontroller *> &live() {
    static auto *set = new std::unordered_set<t_inspectorcontroller *>;
    return *set;
}

// Left, top, width and height. A width of 0 means no rectangle has been kept yet, and
// make_patcher() then uses its own default.
double g_rect[4] = {0, 0, 0, 0};  // the window's last rectangle ("inspectorwindow_rect")

object *receiver() { return static_cast<object *>(S("qor")->binding); }
object *valid(object *o) { return o && qor::kernel::is_object(o) ? o : nullptr; }
// The inspector box as its own type, or null when there is none or it is no longer alive. Callers
// test this result instead of reading x->inspector directly.
t_jinspector *insp(t_inspectorcontroller *x) {
    auto *i = reinterpret_cast<t_jinspector *>(x->inspector);
    return i && inspector_alive(i) ? i : nullptr;
}

void tab_clicked(t_inspectorcontroller *x, object *tab, symbol *name, double offset) {
    if (t_jinspector *i = insp(x)) inspector_tabdragcallback(i, tab, name, offset);
}

// The interface font's name (systemfontname() is the same name quoted for
// box text).
symbol *system_font() {
    symbol *name = systemfontsym();
    return name && name->name[0] ? name : S("Arial");
}

// Wraps text in double quotes for attribute text such as that given to dictionary_sprintf(), with
// a backslash before each quote or backslash: a"b becomes "a\"b". Null gives an empty pair of
// quotes.
std::string quoted(const char *text) {
    std::string out = "\"";
    for (const char *p = text ? text : ""; *p; ++p) {
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    return out + "\"";
}

// Always fills r. Without a view, or with fewer than four values, it is all zeros, and callers
// read a width of 0 or less as "no size known yet".
void getrect(object *view, double r[4]) {
    r[0] = r[1] = r[2] = r[3] = 0;
    if (!view) return;
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(view, S("rect"), &ac, &av) == 0 && ac >= 4)
        for (int i = 0; i < 4; ++i) r[i] = atom_getfloat(av + i);
    if (av) sysmem_freeptr(av);
}

// The view's selected boxes, newly allocated (null and 0 for none).
long selected_boxes(object *view, atom **out) {
    *out = nullptr;
    long ac = 0;
    if (!valid(view) || !object_attr_get(view, S("selectedboxes"))) return 0;
    if (object_attr_getvalueof(view, S("selectedboxes"), &ac, out) != 0) {
        // On failure a partly returned array is released here, so the caller gets 0 and null
        // together. After success the caller owns the array and frees it.
        if (*out) sysmem_freeptr(*out);
        *out = nullptr;
        return 0;
    }
    return ac;
}

bool is_patcherview_object(object *o) { return valid(o) && object_classname(o) == S("patcherview"); }

object *view_patcher(object *view) { return valid(view) ? object_attr_getobj(view, S("patcher")) : nullptr; }

// Deletes a box of the inspector's patcher at once: a box that is replaced
// does not fade out over its successor (and the fade would snapshot the
// whole list first).
void delete_box(t_inspectorcontroller *x, object *box) {
    if (!x->patcher) return;
    // The fade time is a static shared by all patcher components, so it is set to 0 only for this
    // one deletion and put back straight after.
    const int fade = qor::editor::PatcherComponent::s_boxfadetime;
    qor::editor::PatcherComponent::s_boxfadetime = 0;
    object_method(x->patcher, S("deleteobj"), box);
    qor::editor::PatcherComponent::s_boxfadetime = fade;
}

void forget_tab(t_inspectorcontroller *x) {
    if (x->tab) {
        object_detach_byptr(x, x->tab);
        object *box = x->tab;
        x->tab = nullptr;
        delete_box(x, box);
    }
    if (x->line) {
        object *box = x->line;
        x->line = nullptr;
        delete_box(x, box);
    }
}

void forget_inspector(t_inspectorcontroller *x) {
    if (!x->inspector) return;
    object *box = x->inspector;
    // Cleared before the box is deleted, so any code reached from the deletion finds no inspector
    // through insp().
    x->inspector = nullptr;
    object_detach_byptr(x, box);
    delete_box(x, box);
}

// Moves the controller's attachment from the old view to the new one, so that ic_notify() hears
// one inspected view at a time. The holder is looked up afresh and is null when there is no view;
// setup() and ic_free() have to allow for that.
void set_inspectedview(t_inspectorcontroller *x, object *view) {
    if (x->inspectedview == view) return;
    if (x->inspectedview) object_detach_byptr(x, x->inspectedview);
    x->inspectedview = view;
    x->holder = nullptr;
    if (view) {
        object_attach_byptr_register(x, view, S("nobox"));
        object_method(view, S("getholder"), &x->holder);
    }
}

// Names the patcher after what is inspected. A patcher gives its "helpname" or else its class
// name; a box gives its description or else the class name of the object inside it. It reads
// inspectedpatcher and inspected, so both must be set before the call.
void set_title(t_inspectorcontroller *x) {
    if (!x->patcher) return;
    std::string name;
    bool several = false;
    if (x->inspectedpatcher) {
        char text[512] = {0};
        if (zgetfn(x->inspectedpatcher, S("helpname")))
            object_method(x->inspectedpatcher, S("helpname"), text);
        name = text[0] ? text : object_classname(x->inspectedpatcher)->name;
    } else if (x->inspected && objectlist_count(x->inspected) > 0) {
        long ac = 0;
        atom *av = nullptr;
        objectlist_toatoms(x->inspected, &ac, &av);
        for (long i = 0; i < ac; ++i) {
            object *o = atom_getobj(av + i);
            symbol *d = valid(o) ? object_attr_getsym(o, S("description")) : nullptr;
            if (!d || !d->name[0]) d = valid(o) ? object_classname(jbox_get_object(o) ? jbox_get_object(o) : o) : nullptr;
            const std::string n = d ? d->name : "";
            // The first name is the one compared against: "toggle", "toggle", "dial" sets several
            // at the third object, while three toggles keep the plain name "toggle".
            if (i == 0) name = n;
            else if (n != name) several = true;
        }
        if (av) sysmem_freeptr(av);
    }
    // In a sidebar the empty name falls through to the plain "inspector" title below.
    if (several) name = x->sidebar ? "" : str_tr("multiple objects");
    char title[600];
    if (!name.empty()) sprintf_tr(title, sizeof title, "%s inspector", name.c_str());
    else std::snprintf(title, sizeof title, "%s", str_tr("inspector"));
    jpatcher_set_title(x->patcher, S(title));
}

// Without a tab the bar height is given as 0, so the inspector box fills the whole view. The last
// 0 selects the bar along the top rather than a side column.
void layout(t_inspectorcontroller *x) {
    inspector_layout_parts(x->view, x->tab, x->line, x->inspector, x->tab ? x->barheight : 0, 0);
}

// Picks the starting view: 0 or more is an index into the tabs, and -2 leaves the inspector on the
// view it chose itself. An object's own "inspector_tab" comes first, then a tab remembered for the
// class, then the tab last picked in this controller. With none of these it is 1 when the
// inspector lists objects and 0 otherwise.
long viewindex_for(t_inspectorcontroller *x, t_jinspector *i) {
    if (!x->inspected || objectlist_count(x->inspected) == 0) return 0;
    object *first = objectlist_getfirst(x->inspected);
    if (objectlist_count(x->inspected) == 1 && valid(first)) {
        object *o = nullptr;
        if (object_obex_lookup(first, S("inspector_tab"), &o) == 0 && o) return -2;  // the inspector chose it
    }
    if (objectlist_sameclass(x->inspected) && inspector_remembered_tab(objectlist_classname(x->inspected)))
        return -2;
    // -1 is the value from make_controller() and means no tab has been picked or restored yet.
    if (x->viewindex != -1) return x->viewindex;
    return i && i->objects && objectlist_count(i->objects) > 0 ? 1 : 0;
}

void make_patcher(t_inspectorcontroller *x) {
    if (x->patcher) return;
    double r[4] = {200, 200, 500, 400};
    // The rectangle kept from the last window replaces the default once its width is not 0.
    if (g_rect[2] != 0)
        for (int i = 0; i < 4; ++i) r[i] = g_rect[i];
    // The controller is passed as owner and so attached to the patcher, which is how ic_notify()
    // learns that the patcher was freed.
    x->patcher = inspector_make_patcher(&x->ob, r, S(x->sidebar ? "inspector" : "inspectorwindow_standalone"));
}

// Builds the inspector box from a dictionary and attaches the controller to it. On failure
// x->inspector stays null, which the rest of the code handles through insp().
void make_inspector(t_inspectorcontroller *x, long count, atom *objects) {
    double r[4];
    getrect(x->view, r);
    // Before the view exists or has a size, the patcher's default rectangle stands in, so the box
    // does not start with zero width.
    if (r[2] <= 0 && x->patcher) {
        t_rect d{};
        jpatcher_get_defrect(x->patcher, &d);
        r[2] = d.width, r[3] = d.height;
    }
    const double b = x->barheight;
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("qorclass"), S("inspector"));
    dictionary_appendatoms_flags(d, S("inspectees"), count, objects, DICTIONARY_FLAG_REFERENCE);
    atom rect[4];
    atom_setfloat(rect, 0), atom_setfloat(rect + 1, b), atom_setfloat(rect + 2, std::max(1.0, r[2]));
    // The box starts below the tab bar: a 500 by 400 view with a bar of 30 gives 0, 30, 500, 370.
    // The lower limit of 1 keeps the size positive when the view is shorter than the bar.
    atom_setfloat(rect + 3, std::max(1.0, r[3] - b));
    dictionary_appendatoms(d, S("patching_rect"), 4, rect);
    dictionary_appendlong(d, S("autosize"), 1);
    dictionary_appendsym(d, S("fontname"), system_font());
    dictionary_appendfloat(d, S("fontsize"), 14);
    dictionary_appendfloat(d, S("rowheight"), 24);
    const bool patcher = x->inspectedpatcher != nullptr;
    dictionary_appendlong(d, S("boxtarget"), patcher ? 0 : 1);
    dictionary_appendlong(d, S("attrvisible"), preferences_getlong("inspector_showattrs") ? 1 : 0);
    dictionary_appendlong(d, S("sectionheaders"), 1);
    dictionary_appendlong(d, S("justify"), 0);
    dictionary_appendsym(d, S("varname"), S("insp"));
    t_jbox *box = x->patcher ? newobject_fromdictionary(x->patcher, d) : nullptr;
    // Freed whether or not a box was made; the box no longer needs it.
    object_free(d);
    // A box of another class stands in when the inspector's class is missing.
    if (box && object_classname(&box->b_ob) != S("inspector")) {
        object_method(x->patcher, S("deleteobj"), box);
        box = nullptr;
    }
    if (!box) {
        object_error(&x->ob, "could not make inspector");
        return;
    }
    object *o = &box->b_ob;
    x->inspector = o;
    object_attach_byptr_register(x, o, S("nobox"));
    object_attr_setobj(o, S("controller"), &x->ob);
    jcolor_linkcolor(o, S("inspector_background"), S("frgba"));
    jcolor_linkcolor(o, S("refbar_stripe2"), S("brgba"));
    object_attr_setlong(o, S("objtype"), 1);
    object_attr_setlong(o, S("showsaveable"), 1);
    object_attr_setlong(o, S("top_inset"), 0);
    object_attr_setlong(o, S("bottom_inset"), 0);
    // ic_notify() keeps a newly clicked tab in x->viewindex only when the inspector has this set.
    object_attr_setlong(o, S("savelasttab"), 1);
}

// The view the tab starts on.
void select_first_view(t_inspectorcontroller *x) {
    t_jinspector *i = insp(x);
    if (!i) return;
    const long index = viewindex_for(x, i);
    // A result of -2 skips this call and keeps the inspector's own view. The tab is then set from
    // i->viewindex either way, so the bar shows the view really in use.
    if (index >= 0) inspector_selectview(i, index, nullptr);
    if (x->tab) object_attr_setlong(x->tab, S("activetab"), std::max<long>(0, i->viewindex));
}

// Stores the inspector's state on the inspected object itself, so that it can be picked up when
// the object is inspected again. Only a single inspectee has state; a multiple selection is left
// alone. It reads the inspector box, so setup() calls it before forget_inspector().
void save_state(t_inspectorcontroller *x) {
    t_jinspector *i = insp(x);
    if (!i || !i->inspectees || objectlist_count(i->inspectees) != 1) return;
    object *first = objectlist_getfirst(i->inspectees);
    t_dictionary *state = inspector_getstate(i);
    if (!state || !valid(first)) return;
    dictionary_appendlong(state, S("tabview"), i->viewindex);
    object_obex_store(first, S("inspectorstate"), reinterpret_cast<object *>(state));
}

// The counterpart of save_state(), run last in setup() so that the tab kept with the object wins
// over the one select_first_view() chose.
void restore_state(t_inspectorcontroller *x) {
    t_jinspector *i = insp(x);
    if (!i || !i->inspectees || objectlist_count(i->inspectees) != 1) return;
    object *state = nullptr;
    if (object_obex_lookup(objectlist_getfirst(i->inspectees), S("inspectorstate"), &state) != 0 || !state) return;
    auto *d = reinterpret_cast<t_dictionary *>(state);
    // Stays -1 when the stored state has no tab, and then neither the tab nor x->viewindex is
    // changed.
    t_atom_long tab = -1;
    if (dictionary_getlong(d, S("tabview"), &tab) == 0 && tab >= 0) x->viewindex = tab;
    symbol *text = nullptr;
    if (dictionary_getsym(d, S("filtertext"), &text) == 0 && text && text->name[0]) {
        inspector_setfilter(i, text);
        // Selecting the current view again rebuilds its rows with the filter applied. The text is
        // also put back in the search bar, so that what the user sees matches the rows.
        inspector_selectview(i, i->viewindex, nullptr);
        if (x->view)
            if (auto set = qor::kernel::bound_function<long (*)(object *, const char *)>("patcherview_setsearchbartext"))
                set(x->view, text->name);
    } else if (tab >= 0) {
        inspector_update_disclosure(i);
        inspector_selectview(i, tab, nullptr);
        inspector_restore_disclosure(i);
    }
    // The tab first: choosing it shows its view from the top, and the
    // scroll position kept for the object comes after.
    if (x->tab) object_attr_setlong(x->tab, S("activetab"), i->viewindex);
    inspector_restorestate(i, d);
}

// The list belongs to the controller. The pointer is cleared as well, because a null list is how
// other code sees that nothing is inspected.
void free_list(t_inspectorcontroller *x) {
    if (x->inspected) object_free(x->inspected);
    x->inspected = nullptr;
}

}  // namespace

// --- Shared parts ---------------------------------------------------------------------------------

object *inspector_make_patcher(object *owner, const double r[4], symbol *toolbarid) {
    const std::string title = quoted(str_tr("inspector"));
    // All values become part of one attribute text, so the title is quoted and an empty toolbarid
    // is written as a pair of quotes. Otherwise the words that follow would be read as its value.
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title %s @presentation 0 @noedit 1 @toolbarid %s inspector "
        "@defaultfocusbox insp",
        r[0], r[1], r[2], r[3], title.c_str(), toolbarid && toolbarid->name[0] ? toolbarid->name : "\"\"");
    if (!d) return nullptr;
    atom a;
    atom_setobj(&a, d);
    auto *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 1, &a));
    object_free(d);
    if (!p) return nullptr;
    jcolor_linkcolor(p, S("inspector_background"), S("locked_bgcolor"));
    object_attr_setlong(p, S("locked"), 1);
    // No scroll bars, because inspector_layout_parts() always fits the boxes to the view's size.
    object_attr_setlong(p, S("enablehscroll"), 0);
    object_attr_setlong(p, S("enablevscroll"), 0);
    // With an owner, the patcher's notifications, "free" among them, reach that object. A null
    // owner simply gets none.
    if (owner) object_attach_byptr_register(owner, p, S("nobox"));
    return p;
}

// The tab names as quoted, space-separated text. Their order fixes the view indices used
// elsewhere: 0 basic, 1 the common name or "Layout", 2 recent, 3 all. Changing it would break
// viewindex_for() and the fixed 3 in inspectorcontroller_vis().
std::string inspector_tabs_text(symbol *commonname) {
    std::string out;
    for (symbol *n : {view_basic(), commonname ? commonname : gensym_tr("Layout"), view_recent(), view_all_tab()}) {
        if (!out.empty()) out += ' ';
        out += quoted(n->name);
    }
    return out;
}

// Makes the separating line and then the tab bar. Each result stays null if its box could not be
// made, so callers must test both.
void inspector_make_tab(object *patcher, double width, double b, object **tab, object **line, symbol *commonname) {
    *tab = *line = nullptr;
    if (!patcher) return;
    // The line is 2 high and starts one above the bar's lower edge: a bar of 30 puts it at 29 to
    // 31, across the border with the inspector.
    if (auto *l = newobject_sprintf(patcher, "@qorclass tarv.line @patching_rect 0. %.2f %.2f 2.", b - 1, width)) {
        *line = l;
        // Colours belong to the object inside the box when there is one, and to the box itself
        // otherwise.
        jcolor_linkcolor(jbox_get_object(l) ? jbox_get_object(l) : l, S("toolbar_disabled_active"), S("linecolor"));
    }
    const std::string font = quoted(systemfontname_bold() ? systemfontname_bold() : "Arial");
    const std::string annotation = quoted(str_tr("Use this tab to filter the attributes you are viewing"));
    const std::string name = quoted(str_tr("View Selector"));
    auto *t = newobject_sprintf(patcher,
                                "@qorclass tab @patching_rect 0. 0. %.2f %.2f @fontsize 11.6 @fontname %s @tabs %s "
                                "@mode 1 @valign 1 @segmented 1 @textcolorselected 1 @annotation_name %s "
                                "@annotation %s",
                                width, b, font.c_str(), inspector_tabs_text(commonname).c_str(), name.c_str(),
                                annotation.c_str());
    if (!t) return;
    *tab = t;
    object *o = jbox_get_object(t) ? jbox_get_object(t) : t;
    jcolor_linkcolor(o, S("toolbar_enabled_off"), S("tabcolor"));
    jcolor_linkcolor(o, S("inspector_tab"), S("htabcolor"));
}

// Places the three boxes in the view. A side above 0 puts the tab in a column of that width on the
// left; otherwise it is a bar of height b on top. For a 500 by 400 view and b of 30 the inspector
// gets 0, 30, 500, 370.
void inspector_layout_parts(object *view, object *tab, object *line, object *inspector, double b, double side) {
    double r[4];
    getrect(view, r);
    const double W = r[2], H = r[3];
    // A view without a size yet leaves the boxes where they are instead of collapsing them to
    // nothing. The "rect" notice in ic_notify() runs the layout again later.
    if (W <= 0 || H <= 0) return;
    auto place = [](object *box, double x, double y, double w, double h) {
        if (!box) return;
        // Negative sizes become 0: a view 20 high with a bar of 30 would otherwise give the
        // inspector a height of -10.
        t_rect rr{x, y, std::max(0.0, w), std::max(0.0, h)};
        jbox_set_patching_rect(reinterpret_cast<t_jbox *>(box), &rr);
        jbox_set_presentation_rect(reinterpret_cast<t_jbox *>(box), &rr);
    };
    if (side > 0) {
        place(tab, 0, 0, side, H);
        place(line, side, 0, 2, H);
        place(inspector, side, 0, W - side, H);
        return;
    }
    place(tab, 0, 0, W, b);
    place(line, 0, b - 1, W, 2);
    place(inspector, 0, b, W, H - b);
}

// --- Setting up -----------------------------------------------------------------------------------

t_inspectorcontroller *inspectorcontroller_window() {
    // Class setup comes first because it is what creates the window controller.
    inspectorcontroller_initclass();
    return g_window;
}

// Only looks up and returns null for a holder without a controller; setup() is what creates one.
t_inspectorcontroller *inspectorcontroller_forholder(object *holder) {
    auto it = sidebars().find(holder);
    return it == sidebars().end() ? nullptr : it->second;
}

bool inspectorcontroller_alive(t_inspectorcontroller *x) { return x && live().count(x) != 0; }

namespace {

t_inspectorcontroller *make_controller(long sidebar) {
    auto *x = static_cast<t_inspectorcontroller *>(object_alloc(g_class));
    if (!x) return nullptr;
    // Zeroes everything after the object header, which object_alloc() has already filled in. This
    // is valid only while the struct's own fields are plain data, so a member such as std::string
    // must not be added to it.
    std::memset(reinterpret_cast<char *>(x) + sizeof(object), 0, sizeof(*x) - sizeof(object));
    x->sidebar = sidebar;
    x->barheight = 30;
    x->viewindex = -1;
    // The window always shows the patcher when nothing is selected; a sidebar does so only if this
    // preference is set.
    x->showpatcher = sidebar ? preferences_getchar("patcherinspector") : 1;
    x->prefs = receiver();
    // The "activewindow" and "inspectreadonly" changes handled in ic_notify() come through this
    // attachment.
    if (x->prefs) object_attach_byptr_register(x, x->prefs, S("nobox"));
    live().insert(x);
    return x;
}

// Whether the controller already shows exactly these objects.
bool same_inspection(t_inspectorcontroller *x, long count, atom *objects) {
    // A count of 0 never matches, so setup() always goes through its clearing path for an empty
    // selection. The inspector box must exist too: the same list without a box has to be built
    // again.
    if (count > 0) return x->inspected && objectlist_count(x->inspected) == count && x->inspector &&
                          objectlist_matchatomlist(x->inspected, count, objects);
    return false;
}

// Points a controller at a list of objects: finds or makes the controller, drops the old boxes,
// and builds a new inspector and tab for the list. A count of 0 leaves an empty patcher with the
// plain title. Returns null only when there is no controller to use.
t_inspectorcontroller *setup(object *view, long count, atom *objects, long sidebar) {
    inspectorcontroller_initclass();
    t_inspectorcontroller *x = g_window;
    if (sidebar) {
        object *holder = nullptr;
        if (valid(view)) object_method(view, S("getholder"), &holder);
        x = inspectorcontroller_forholder(holder);
        if (!x) {
            x = make_controller(1);
            if (!x) return nullptr;
            x->holder = holder;
            sidebars()[holder] = x;
        }
    }
    if (!x) return nullptr;
    if (same_inspection(x, count, objects) && x->inspectedview == view) return x;

    // The order matters: the state is read from the old inspector, so it must be saved before the
    // box goes.
    save_state(x);
    forget_inspector(x);
    forget_tab(x);
    // set_inspectedview() resets the holder, but a sidebar controller must keep the one it is
    // filed under, or ic_free() could not find its entry in the table.
    object *holder = x->holder;
    set_inspectedview(x, view);
    if (x->sidebar && !x->holder) x->holder = holder;
    make_patcher(x);
    free_list(x);
    if (count > 0) {
        x->inspected = objectlist_new_fromatoms(count, objects, 0);
        make_inspector(x, count, objects);
        double r[4];
        getrect(x->view, r);
        if (r[2] <= 0 && x->patcher) {
            t_rect d{};
            jpatcher_get_defrect(x->patcher, &d);
            r[2] = d.width;
        }
        inspector_make_tab(x->patcher, r[2], x->barheight, &x->tab, &x->line, nullptr);
        if (x->tab) {
            object *tab = jbox_get_object(x->tab) ? jbox_get_object(x->tab) : x->tab;
            object_attach_byptr_register(x, tab, S("nobox"));
            // Clicks on the tab reach the inspector shown at the time (the All
            // tab's category menu).
            object_method(tab, S("setdragcallback"), reinterpret_cast<void *>(as_method(tab_clicked)), x);
        }
        // Runs after the tab exists because it also sets the tab's active entry.
        select_first_view(x);
        set_title(x);
        if (t_jinspector *i = insp(x); i && x->columnwidths) {
            // Column widths kept while the view was hidden go to the new inspector.
            for (const char *name : {"attrname", "name", "value"}) {
                t_atom_long w = 0;
                // Widths were stored by ic_patcherview_invis(). A missing or zero width leaves the
                // column at its default.
                if (dictionary_getlong(x->columnwidths, S(name), &w) == 0 && w > 0 && i->dv)
                    if (t_jcolumn *c = jdataview_getnamedcolumn(i->dv, S(name))) jcolumn_setwidth(c, static_cast<long>(w));
            }
        }
        layout(x);
    } else {
        if (x->patcher) jpatcher_set_title(x->patcher, S(str_tr("inspector")));
        jclue_clear(0, 0);
    }
    // Put off through the low-priority queue, so the toolbars are refreshed after the current work
    // and not in the middle of the rebuild.
    if (x->view) defer_low(x->view, reinterpret_cast<method>(zgetfn(x->view, S("refreshtoolbars"))),
                           S("refreshtoolbars"), 0, nullptr);
    restore_state(x);
    return x;
}

// Whether the sidebar's view is on screen (in its window's drawer).
bool sidebar_showing(t_inspectorcontroller *x) {
    if (!x->view) return false;
    if (object_attr_getlong(x->view, S("visible"))) return true;
    juce::Component *c = nullptr;
    object_method(x->view, S("getcomponent"), &c);
    // Shown all the way up to a window; whether that window is minimised is
    // not asked (a round trip to the display server on each selection).
    for (; c; c = c->getParentComponent()) {
        if (!c->isVisible()) return false;
        // The topmost component counts as shown only when it is a real desktop window; a component
        // tree not attached to one ends here with false.
        if (!c->getParentComponent()) return c->isOnDesktop();
    }
    return false;
}

// Brings the inspector in line with the view's selection: the selected boxes if there are any,
// else the view's patcher, else nothing. A hidden sidebar does nothing here and catches up when
// its view's "visible" attribute turns on.
void checkselection(t_inspectorcontroller *x, long force) {
    if (x->sidebar && !sidebar_showing(x)) return;
    object *view = valid(x->inspectedview);
    atom *boxes = nullptr;
    const long n = selected_boxes(view, &boxes);
    if (n > 0) {
        // Must be set before setup(), since make_inspector() and set_title() read it to tell a
        // patcher from boxes.
        x->inspectedpatcher = nullptr;
        if (force || !same_inspection(x, n, boxes)) {
            t_jinspector *i = insp(x);
            if (force && i) inspector_update_disclosure(i);
            setup(view, n, boxes, x->sidebar);
            layout(x);
            // The inspector is looked up again because setup() may have replaced the box that i
            // pointed to.
            if (force && (i = insp(x))) inspector_restore_disclosure(i);
        }
        sysmem_freeptr(boxes);
        return;
    }
    if (boxes) sysmem_freeptr(boxes);
    object *patcher = view_patcher(view);
    // This sidebar does not show patchers, so an empty selection empties it.
    if (x->sidebar && !x->showpatcher) {
        x->inspectedpatcher = nullptr;
        setup(view, 0, nullptr, 1);
        return;
    }
    // The patcher is already on show, so nothing needs rebuilding.
    if (patcher && patcher == x->inspectedpatcher && x->inspector && !force) return;
    if (patcher) {
        x->inspectedpatcher = patcher;
        atom a;
        atom_setobj(&a, patcher);
        setup(view, 1, &a, x->sidebar);
    } else {
        x->inspectedpatcher = nullptr;
        setup(view, 0, nullptr, x->sidebar);
    }
}

// Follows a change of the active window. The controller moves to the window's patcher view, is
// emptied for a window without one, or stays as it is for its own windows, modal inspectors and
// panels.
void active_window(t_inspectorcontroller *x, object *window) {
    object *assoc = window && zgetfn(window, S("getassoc")) ? static_cast<object *>(object_method(window, S("getassoc")))
                                                             : nullptr;
    if (x->sidebar) {
        object *holder = nullptr;
        if (assoc && is_patcherview_object(assoc)) object_method(assoc, S("getholder"), &holder);
        // A sidebar answers only to views of its own holder, so activating another patcher's
        // window leaves it unchanged.
        if (holder != x->holder) return;
    }
    t_jinspector *i = insp(x);
    // A value still being edited is finished first, and this window change is not followed any
    // further.
    if (i && i->changing) {
        inspector_value_endchange(i);
        return;
    }
    if (!x->patcher || (assoc && assoc == x->view) || (assoc && assoc == x->inspectedview)) return;
    object *shown = nullptr;
    // The window carries its patcher under "#P", which identifies the inspector's window without
    // needing its view.
    if (window && object_obex_lookup(window, S("#P"), &shown) == 0 && shown == x->patcher) return;
    // The inspector's own window (its view may not be known yet while it opens).
    if (assoc && is_patcherview_object(assoc) && view_patcher(assoc) == x->patcher) return;
    const bool modal = i && i->modal;
    if (!assoc || !is_patcherview_object(assoc)) {
        // A modal inspector keeps its objects whichever window becomes active.
        if (modal) return;
        set_inspectedview(x, nullptr);
        x->inspectedpatcher = nullptr;
        setup(nullptr, 0, nullptr, x->sidebar);
        return;
    }
    if (modal) return;
    // A locked view with an owner is passed over, unless the owner is a "tarvowner". The
    // inspector's own views are of this kind: their patcher is locked and
    // inspectorcontroller_vis() makes the controller their owner.
    if (object_attr_getlong(assoc, S("locked"))) {
        object *owner = object_attr_getobj(assoc, S("owner"));
        if (owner && object_classname(owner) != S("tarvowner")) return;
    }
    object *p = view_patcher(assoc);
    object *panel = nullptr;
    if (p && object_obex_lookup(p, S("colorpanel"), &panel) == 0 && panel) return;
    set_inspectedview(x, assoc);
    checkselection(x, 0);
}

}  // namespace

object *inspectorcontroller_setup(object *view, long count, atom *objects, long sidebar) {
    return reinterpret_cast<object *>(setup(view, count, objects, sidebar));
}

// Puts the controller's patcher on screen, in its window or in the drawer of the inspected view's
// window, and returns the view used. A controller that is no longer alive gives null.
object *inspectorcontroller_vis(object *controller, long select) {
    auto *x = reinterpret_cast<t_inspectorcontroller *>(controller);
    if (!inspectorcontroller_alive(x)) return nullptr;
    make_patcher(x);
    if (!x->patcher) return nullptr;
    if (!x->sidebar) {
        object_method(x->patcher, S("ownervis"), &x->ob);
        if (!x->view) {
            // The window's view is made by the patcher, so it is fetched after "ownervis" and then
            // kept until it is freed.
            x->view = jpatcher_get_firstview(x->patcher);
            if (x->view) {
                object_attr_setobj(x->view, S("owner"), &x->ob);
                object_attach_byptr_register(x, x->view, S("nobox"));
            }
        }
        if (object *w = x->view ? static_cast<object *>(object_method(x->view, S("getwind"))) : nullptr) {
            atom c[4];
            atom_setlong(c, 310), atom_setlong(c + 1, 280), atom_setlong(c + 2, 3000), atom_setlong(c + 3, 3000);
            object_method(w, S("jw_constraincontent"), nullptr, reinterpret_cast<void *>(4), c);
        }
    } else {
        if (!x->view) {
            atom a[2];
            atom_setobj(a, x->patcher);
            atom_setsym(a + 1, S(""));
            // A sidebar has no window of its own, so it makes the view itself; that is why
            // ic_free() frees the view only for sidebars.
            x->view = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 2, a));
            if (x->view) {
                object_attr_setobj(x->view, S("owner"), &x->ob);
                object_attr_setchar(x->view, S("listwindow"), 0);
                object_attach_byptr_register(x, x->view, S("nobox"));
            }
        }
        // The view answers with its window's root view, whose drawer shows the inspector.
        object *root = valid(x->inspectedview)
                           ? static_cast<object *>(object_method(x->inspectedview, S("rootpatcherview")))
                           : nullptr;
        if (!root) root = valid(x->inspectedview);
        if (root && x->view) object_method(root, S("opendrawerwithpatcherview"), x->view);
    }
    layout(x);
    t_jinspector *i = insp(x);
    if (select && i && !i->modal) {
        // 3 is the last tab, which lists all attributes. The tab bar is set to match, and editing
        // then starts on "varname" if the view has an editor for it.
        inspector_selectview(i, 3, nullptr);
        if (x->tab) object_attr_setlong(x->tab, S("activetab"), 3);
        if (inspector_editor(i, S("varname"))) object_method(x->inspector, S("editattr"), S("varname"));
    }
    return x->view;
}

// Sets up, shows and returns the inspector for the view's current selection.
object *inspectorcontroller_open(object *view, long select, long sidebar) {
    atom *boxes = nullptr;
    const long n = selected_boxes(view, &boxes);
    auto *x = reinterpret_cast<t_inspectorcontroller *>(inspectorcontroller_setup(view, n, boxes, sidebar));
    if (boxes) sysmem_freeptr(boxes);
    if (!x) return nullptr;
    object *shown = inspectorcontroller_vis(&x->ob, select);
    // With no boxes selected, setup() has only emptied the controller, so the patcher is put in
    // now. This must follow inspectorcontroller_vis(), because checkselection() ignores a sidebar
    // that is not yet on screen.
    if (n == 0) checkselection(x, 0);
    return shown;
}

// --- Messages -------------------------------------------------------------------------------------

namespace {

void ic_free(t_inspectorcontroller *x) {
    // Taken out first, so inspectorcontroller_alive() already answers false while the rest is torn
    // down.
    live().erase(x);
    if (x == g_window) g_window = nullptr;
    if (x->sidebar) {
        // Must run before set_inspectedview() below, which clears the holder used as the key. The
        // entry is erased only if it really is this controller.
        auto it = sidebars().find(x->holder);
        if (it != sidebars().end() && it->second == x) sidebars().erase(it);
    }
    if (x->prefs) object_detach_byptr(x, x->prefs);
    set_inspectedview(x, nullptr);
    if (x->tab) object_detach_byptr(x, jbox_get_object(x->tab) ? jbox_get_object(x->tab) : x->tab);
    x->tab = x->line = nullptr;
    if (x->inspector) {
        object_detach_byptr(x, x->inspector);
        x->inspector = nullptr;
    }
    if (x->view) {
        object_detach_byptr(x, x->view);
        // The owner is cleared only if it is still this controller, so a view that has been given
        // another owner keeps it.
        if (object_attr_getobj(x->view, S("owner")) == &x->ob) object_attr_setobj(x->view, S("owner"), nullptr);
    }
    object *view = x->view;
    x->view = nullptr;
    if (object *p = x->patcher) {
        x->patcher = nullptr;
        // Detached before it is freed. Otherwise the patcher's "free" notice would come back to
        // ic_notify(), which frees a sidebar controller and would do so a second time.
        object_detach_byptr(x, p);
        if (view && x->sidebar) object_free(view);
        object_free(p);
    }
    free_list(x);
    if (x->columnwidths) object_free(x->columnwidths);
}

// Receives notices from all attached objects and tells them apart by sender. The extra "&& from"
// tests keep a null sender from matching a field that is null.
void ic_notify(t_inspectorcontroller *x, symbol *, symbol *msg, void *sender, void *data) {
    auto *from = static_cast<object *>(sender);
    if (msg == S("free")) {
        if (from == x->inspector) {
            x->inspector = nullptr;
        } else if (x->tab && (from == x->tab || from == jbox_get_object(x->tab))) {
            x->tab = nullptr;
        } else if (from == x->patcher) {
            double r[4];
            // The view is still attached here, so the window's rectangle is taken now for the next
            // window. The window's own "rect" is preferred, with the view's as fallback.
            getrect(x->view, r);
            if (!x->sidebar && r[2] > 0) {
                object *w = x->view ? static_cast<object *>(object_method(x->view, S("getwind"))) : nullptr;
                long ac = 0;
                atom *av = nullptr;
                if (w && object_attr_getvalueof(w, S("rect"), &ac, &av) == 0 && ac >= 4)
                    for (int i = 0; i < 4; ++i) g_rect[i] = atom_getfloat(av + i);
                else
                    for (int i = 0; i < 4; ++i) g_rect[i] = r[i];
                if (av) sysmem_freeptr(av);
            }
            // The boxes go with the patcher, so the pointers are only dropped and nothing is
            // deleted through them.
            x->patcher = x->line = x->tab = x->inspector = nullptr;
            x->inspectedpatcher = nullptr;
            if (x->view) object_detach_byptr(x, x->view);
            x->view = nullptr;
            set_inspectedview(x, nullptr);
            free_list(x);
            // A sidebar controller does not outlive its patcher. Nothing may touch x after this.
            if (x->sidebar) object_free(x);
        } else if (from == x->view) {
            x->view = nullptr;
        } else if (from == x->inspectedview) {
            if (x->sidebar) {
                object_free(x);
                return;
            }
            // The window controller outlives the views it inspects: it lets go of this one and is
            // emptied.
            set_inspectedview(x, nullptr);
            x->inspectedpatcher = nullptr;
            setup(nullptr, 0, nullptr, 0);
        }
        return;
    }
    if (from == x->inspectedview && from) {
        if (msg == S("startdrag")) {
            x->dragging = 1;
        } else if (msg == S("enddrag")) {
            x->dragging = 0;
            // Selection changes during a drag, such as a lasso, are skipped, so one check at the
            // end brings the inspector up to date.
            checkselection(x, 0);
        } else if (msg == S("begintransaction")) {
            x->intransaction = 1;
        } else if (msg == S("endtransaction")) {
            x->intransaction = 0;
            // Changes inside a transaction are folded into one: three changes of the selection set
            // pending to 1 and lead to a single check here.
            if (x->pending) {
                x->pending = 0;
                checkselection(x, 0);
            }
        } else if (msg == S("attr_modified") && data &&
                   static_cast<symbol *>(object_method(data, S("getname"))) == S("selectedboxes") && !x->dragging) {
            if (x->intransaction)
                x->pending = 1;
            else
                checkselection(x, 0);
        }
        return;
    }
    if (from == x->inspector && from) {
        if (msg == S("redraw")) {
            if (t_jinspector *i = insp(x)) inspector_selectview(i, i->viewindex, nullptr);
        } else if ((msg == S("selectedrow") || msg == S("unselected")) && x->view) {
            object_method(x->view, S("commandupdate"));
        }
        return;
    }
    if (msg == S("class_attr_disabled") && x->inspector && data) {
        // The data is an array of two symbols, passed on to the inspector as they are.
        auto *names = static_cast<symbol **>(data);
        object_method(x->inspector, S("checkattrdisabled"), names[0], names[1]);
        return;
    }
    if (msg == S("attr_modified") && data) {
        symbol *name = static_cast<symbol *>(object_method(data, S("getname")));
        if (from == x->prefs && from) {
            if (name == S("activewindow")) active_window(x, object_attr_getobj(from, S("activewindow")));
            // Only an inspector on show is rebuilt: the preferences read at
            // start-up must open nothing (a program with nothing open quits).
            else if (name == S("inspectreadonly") && x->inspector) checkselection(x, 1);
        } else if (x->tab && from == (jbox_get_object(x->tab) ? jbox_get_object(x->tab) : x->tab) && name == S("activetab")) {
            t_jinspector *i = insp(x);
            if (!i) return;
            const long index = static_cast<long>(object_attr_getlong(from, S("activetab")));
            // The open and closed sections are recorded before the view changes and put back after
            // it.
            inspector_update_disclosure(i);
            inspector_selectview(i, index, nullptr);
            inspector_restore_disclosure(i);
            if (i->savelasttab) x->viewindex = index;
        } else if (from == x->view && from) {
            if (name == S("visible") && object_attr_getlong(from, S("visible"))) {
                // A hidden sidebar ignores selection changes, so it catches up as soon as it is
                // shown.
                checkselection(x, 0);
                layout(x);
            } else if (name == S("rect")) {
                layout(x);
            }
        }
    }
}

void ic_checkselection(t_inspectorcontroller *x, symbol *, long argc, atom *argv) {
    // The argument is optional and counts as 0 when it is left out.
    checkselection(x, argc > 0 ? atom_getlong(argv) : 0);
}

// Keeps the column widths while the view is hidden; setup() gives them to the next inspector it
// builds. Columns the current view does not have are skipped, and an earlier width kept for them
// stays.
void ic_patcherview_invis(t_inspectorcontroller *x) {
    t_jinspector *i = insp(x);
    if (!i || !i->dv) return;
    if (!x->columnwidths) x->columnwidths = dictionary_new();
    for (const char *name : {"attrname", "name", "value"})
        if (t_jcolumn *c = jdataview_getnamedcolumn(i->dv, S(name)))
            dictionary_appendlong(x->columnwidths, S(name), jcolumn_getwidth(c));
}

void ic_performsearch(t_inspectorcontroller *x, symbol *text) {
    t_jinspector *i = insp(x);
    if (!i) return;
    inspector_update_disclosure(i);
    // Null text clears the filter. The view is then selected again so that its rows follow the new
    // filter.
    inspector_setfilter(i, text ? text : S(""));
    inspector_selectview(i, i->viewindex, nullptr);
    inspector_restore_disclosure(i);
}

symbol *ic_getcommontabname(t_inspectorcontroller *) { return gensym_tr("Layout"); }
void *ic_matchinspectees(t_inspectorcontroller *x, long count, atom *objects) {
    // The controller itself serves as "yes" and null as "no".
    return same_inspection(x, count, objects) ? x : nullptr;
}
object *ic_getfontview(t_inspectorcontroller *x) { return x->inspectedview; }
void ic_updatelookandfeel(t_inspectorcontroller *x) {
    if (x->tab) object_attr_setsym(x->tab, S("fontname"), system_font());
}
long ic_toolbarcommandvisible(t_inspectorcontroller *x, symbol *command) {
    // Shown when nothing or a patcher is inspected, and hidden while boxes are.
    if (command == S("sidebarpatcherinspector")) return !x->inspected || x->inspectedpatcher ? 1 : 0;
    return 1;
}
symbol *ic_viewnameforindex(t_inspectorcontroller *x, long index) {
    if (!x->tab) return S("");
    long ac = 0;
    atom *av = nullptr;
    // The name returned when the index is out of range or the tabs cannot be read; without a tab
    // bar the name is empty.
    symbol *name = gensym_tr("Layout");
    if (object_attr_getvalueof(x->tab, S("tabs"), &ac, &av) == 0 && index >= 0 && index < ac)
        name = atom_getsym(av + index);
    if (av) sysmem_freeptr(av);
    return name;
}

}  // namespace

void inspectorcontroller_register_commands(qorclass *c);

// Can be called repeatedly: once g_class is set it returns at once. The inspector's class is set
// up first because the controllers create boxes of it.
void inspectorcontroller_initclass() {
    if (g_class) return;
    jinspector_initclass();
    qorclass *c = class_new("inspectorcontroller", nullptr, as_method(ic_free), sizeof(t_inspectorcontroller), nullptr, 0);
    if (!c) return;
    struct entry {
        const char *name;
        method m;
    };
    for (const entry &e : {entry{"notify", as_method(ic_notify)}, entry{"patcherview_invis", as_method(ic_patcherview_invis)},
                           entry{"performsearch", as_method(ic_performsearch)},
                           entry{"getcommontabname", as_method(ic_getcommontabname)},
                           entry{"matchinspectees", as_method(ic_matchinspectees)},
                           entry{"getfontview", as_method(ic_getfontview)},
                           entry{"updatelookandfeel", as_method(ic_updatelookandfeel)},
                           entry{"toolbarcommandvisible", as_method(ic_toolbarcommandvisible)},
                           entry{"viewnameforindex", as_method(ic_viewnameforindex)}})
        class_addmethod(c, e.m, e.name, ARG_DIRECT, 0);
    class_addmethod(c, as_method(ic_checkselection), "checkselection", ARG_ATOMS, 0);
    inspectorcontroller_register_commands(c);
    if (class_register(S("nobox"), c) != 0) {
        // g_class is still null here, so a later call tries the registration again.
        class_free(c);
        return;
    }
    g_class = c;
    // The entry points are also bound to symbols, so code elsewhere can find them by name without
    // linking to this module.
    S("inspectorcontroller_open")->binding = reinterpret_cast<void *>(&inspectorcontroller_open);
    S("inspectorcontroller_setup")->binding = reinterpret_cast<void *>(&inspectorcontroller_setup);
    S("inspectorcontroller_vis")->binding = reinterpret_cast<void *>(&inspectorcontroller_vis);
    S("inspectorcontroller_window")->binding = reinterpret_cast<void *>(&inspectorcontroller_window);
    S("inspectorcontroller_forholder")->binding = reinterpret_cast<void *>(&inspectorcontroller_forholder);
    // Comes after g_class is set, because make_controller() allocates from that class.
    g_window = make_controller(0);
}

}  // namespace qor::editor::inspector
