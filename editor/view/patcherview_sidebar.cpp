// The view's side of the window's frame: the sidebar (drawer) commands and
// their enabling, the reference item, the drawer width, the toolbar refresh,
// the bottom toolbar's progress, and the badges, progress bars and captions
// the view draws over toolbar icons.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "editor/view/patcherview_sidebar.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::editor {

using qor::kernel::as_method;
using qor::kernel::bound_function;

namespace {

symbol *S(const char *s) { return gensym(s); }

patcherview *root_of(patcherview *x) {
    object *r = patcherview_rootview(x);
    return r && is_patcherview(r) ? as_view(r) : x;
}

// The tab the drawer shows, or null when it is closed.
symbol *shown_tab(void *frame) {
    auto tab = patcherframe_table().drawer_tab;
    return frame && tab ? tab(frame) : nullptr;
}

std::string tr(const char *text) { return str_tr(text); }

symbol *tr_sym(const char *text) { return gensym_tr(text); }

using drawer_fn = void (*)(object *controller);
using drawer_named_fn = void (*)(object *controller, symbol *name);

void closepatcherdrawer(patcherview *x, symbol *name);

void close_drawer(patcherview *root) { closepatcherdrawer(root, nullptr); }

// Shows a tab through the drawer controller; without one the window has no
// tabs to show.
void show_tab(patcherview *root, const char *controllerFunction, symbol *name) {
    object *controller = root->drawercontroller;
    if (!controller) return;
    if (name) {
        if (auto f = bound_function<drawer_named_fn>(controllerFunction)) f(controller, name);
    } else if (auto f = bound_function<drawer_fn>(controllerFunction)) {
        f(controller);
    }
}


void *showsidebarsearch(patcherview *x, symbol *, long, atom *, atom *) {
    patcherview_togglesidebartab(x, tr_sym("Search"), "drawercontroller_search", nullptr);
    return nullptr;
}

void *showsidebarcommentary(patcherview *x, symbol *, long, atom *, atom *) {
    patcherview_togglesidebartab(x, tr_sym("Commentary"), "drawercontroller_commentary", nullptr);
    return nullptr;
}

// The sidebar's console and inspector tabs, opened as a click on their tab
// opens them; again while shown, they close the drawer.
void *openqorwindowsidebar(patcherview *x, symbol *, long, atom *, atom *) {
    patcherview_togglesidebartab(x, tr_sym("Qor"), "drawercontroller_clicked", tr_sym("Qor"));
    return nullptr;
}

void *openinspectorsidebar(patcherview *x, symbol *, long, atom *, atom *) {
    patcherview_togglesidebartab(x, tr_sym("Inspector"), "drawercontroller_clicked", tr_sym("Inspector"));
    return nullptr;
}

long openqorwindowsidebar_enable(patcherview *x, symbol *s) {
    return patcherview_sidebartab_enable(x, s, tr_sym("Qor"), false, nullptr, true, false);
}

long openinspectorsidebar_enable(patcherview *x, symbol *s) {
    return patcherview_sidebartab_enable(x, s, tr_sym("Inspector"), false, nullptr, true, false);
}

long showsidebarsearch_enable(patcherview *x, symbol *s) {
    return patcherview_sidebartab_enable(x, s, tr_sym("Search"), false, nullptr, true, false);
}

long showsidebarcommentary_enable(patcherview *x, symbol *s) {
    long shown = 0;
    // A window without a drawer has no tab to show it in.
    if (!patcherview_sidebartab_enable(x, s, tr_sym("Commentary"), false, &shown, true, false)) return 0;
    if (shown) return 1;
    object *tab = patcherview_currenttabview(x);
    object *patcher = tab && is_patcherview(tab) ? as_view(tab)->patcher : x->patcher;
    symbol *commentary = patcher ? object_attr_getsym(patcher, S("commentary")) : nullptr;
    return commentary && *commentary->name ? 1 : 0;
}

object *drawer_activeview(object *controller) {
    return controller ? object_attr_getobj(controller, S("activeview")) : nullptr;
}

// A view the drawer showed goes out of sight; the controller keeps it.
void hide_drawer_view(object *v) {
    if (!v || !is_patcherview(v) || !as_view(v)->visible) return;
    object_method(v, S("activate"), nullptr);
    patcherview_invis(as_view(v));
}

void deactivatedrawerview(patcherview *x) { hide_drawer_view(drawer_activeview(root_of(x)->drawercontroller)); }

void notify_drawer_open(patcherview *x) {
    if (object *attr = object_attr_get(x, S("patcherdraweropen"))) object_notify(x, S("attr_modified"), attr);
}

// Closes the window's drawer (only while it shows the named tab, when one is
// named); the view it showed goes out of sight unless it is the current tab's,
// and the current tab's view is the active one again.
void closepatcherdrawer(patcherview *x, symbol *name) {
    patcherview *root = root_of(x);
    void *frame = root->patcherframe;
    if (!frame) return;
    object *controller = root->drawercontroller;
    // A name other than the controller's tab may still be one the frame
    // opened itself (an extension's view): the frame closes only that.
    const bool named = name && (!controller || name != object_attr_getsym(controller, S("activeviewname")));
    object *tab = patcherview_currenttabview(x);
    if (auto close = patcherframe_table().close_patcher_drawer) close(frame, named ? name : nullptr);
    if (auto open = patcherframe_table().drawer_open; named && open && open(frame)) return;
    if (object *active = drawer_activeview(controller); active && active != tab) hide_drawer_view(active);
    if (tab) object_method(tab, S("activate"), reinterpret_cast<void *>(1));
    notify_drawer_open(x);
}

// Shows a view in the drawer of this view's own frame: the controller's
// active view when none is given, and without one the default tab (the
// reference for a help patcher), which comes back here with its view. The
// drawer's view gets a frame of its own (its toolbars) in this window.
void opendrawerwithpatcherview(patcherview *x, object *shown) {
    void *frame = x->patcherframe;
    auto show = patcherframe_table().show_in_drawer;
    if (!frame || !show) return;
    // The frame of a view that is itself in a drawer has none.
    if (auto inside = patcherframe_table().in_drawer; inside && inside(frame)) return;
    object *controller = root_of(x)->drawercontroller;
    if (!shown) shown = drawer_activeview(controller);
    if (!shown) {
        if (!controller) return;
        if (x->patcher && object_attr_getlong(x->patcher, S("ishelpfile"))) {
            if (auto f = bound_function<drawer_fn>("drawercontroller_reference")) f(controller);
        } else if (auto tab = bound_function<symbol *(*)(object *)>("drawercontroller_defaulttab")) {
            if (auto click = bound_function<drawer_named_fn>("drawercontroller_clicked")) click(controller, tab(controller));
        }
        return;
    }
    if (shown == &x->ob) return;
    if (object *active = drawer_activeview(controller); active && active != shown) hide_drawer_view(active);
    if (is_patcherview(shown)) {
        patcherview *d = as_view(shown);
        if (!d->patcherframe && d->canvas)
            if (auto make = patcherframe_table().make) d->patcherframe = make(shown);
        // It joins this window: its root view is this window's, whose
        // commands and sidebar it reaches. A view with a window of its own
        // keeps that window's holder.
        if (x->holder && d->holder != x->holder && d->ownsholder != 1) {
            if (d->holder) object_detach_byptr(d, d->holder);
            d->holder = x->holder;
            d->ownsholder = 0;
            object_attach_byptr_register(d, x->holder, S("nobox"));
        }
        patcherview_dovisible(d, 0);
    }
    show(frame, shown);
    if (controller) object_attr_setobj(controller, S("activeview"), shown);
    notify_drawer_open(x);
    object_notify(shown, S("indrawer"), x->patcher);
}

t_qor_err patcherdraweropen_get(patcherview *x, object *, long *ac, atom **av) {
    char alloc = 0;
    if (!ac || !av || atom_alloc(ac, av, &alloc) != 0) return -1;
    void *frame = patcherview_framecomponent(x);
    auto open = patcherframe_table().drawer_open;
    atom_setlong(*av, frame && open && open(frame) ? 1 : 0);
    return 0;
}

void *reference(patcherview *x) {
    if (x->canvas) x->canvas->menu_reference();
    return nullptr;
}

long reference_enable(patcherview *x, symbol *command) {
    return patcherview_referenceitem_enable(x, command, tr("Reference").c_str());
}

void refreshtoolbars(patcherview *x) {
    if (!x->toolbarvisible) return;
    void *frame = patcherview_framecomponent(x);
    if (auto changed = patcherframe_table().toolbar_changed; frame && changed) changed(frame);
}

void getdrawerwidth(patcherview *x, long *width) {
    if (!width) return;
    auto w = patcherframe_bars().drawer_width;
    *width = x->patcherframe && w ? w(x->patcherframe) : 0;
}

void setprogress(patcherview *x, double fraction) {
    void *frame = patcherview_framecomponent(x);
    if (auto set = patcherframe_bars().set_progress; frame && set) set(frame, fraction);
}

void setprogresscolor(patcherview *x, symbol *name) {
    void *frame = patcherview_framecomponent(x);
    if (auto set = patcherframe_bars().set_progress_colour; frame && set && name) set(frame, name);
}

// The owner's (or application's) answer to a percent question; -1 when none.
long percent_from(object *o, const char *message) {
    if (!o || !zgetfn(o, S(message))) return -1;
    return static_cast<long>(reinterpret_cast<t_ptr_int>(object_method(o, S(message))));
}

using db_progress_fn = long (*)();
using has_updates_fn = long (*)();

long database_progress() {
    auto f = bound_function<db_progress_fn>("qordb_getprogress");
    return f ? f() : -1;
}

}  // namespace

patcherframe_bar_calls &patcherframe_bars() {
    static patcherframe_bar_calls calls;
    return calls;
}

// The sidebar commands close the drawer when it shows their tab, else show it.
void patcherview_togglesidebartab(patcherview *x, symbol *tab, const char *controllerFunction, symbol *extension) {
    patcherview *root = root_of(x);
    if (!root->patcherframe) return;
    if (shown_tab(root->patcherframe) == tab)
        close_drawer(root);
    else
        show_tab(root, controllerFunction, extension);
}

// --- The sidebar-tab rule ------------------------------------------------------------------------------

long patcherview_sidebartab_enable(patcherview *x, symbol *command, symbol *tab, bool testSelection, long *shown,
                                   bool setCheck, bool requireEditable) {
    patcherview *root = root_of(x);
    if (!root->patcherframe) return 0;
    object *window = &x->ob;
    if (x->holder) {
        window = zgetfn(x->holder, S("getwind")) ? static_cast<object *>(object_method(x->holder, S("getwind")))
                                                  : nullptr;
        if (!window) return 0;
    }
    // A window without a drawer says so with a zero "hasgrow".
    if (object_attr_get(window, S("hasgrow")) && object_attr_getlong(window, S("hasgrow")) == 0) return 0;
    symbol *open = shown_tab(root->patcherframe);
    long result = 1;
    if (testSelection) {
        _pvselinfo info{};
        if (x->canvas) x->canvas->menu_selectioninfo(&info);
        result = info.boxCount > 0 ? 1 : 0;
    }
    if (requireEditable) {
        if (jpatcher_get_noedit(x->patcher) || !x->holder || object_classname(x->holder) != S("jwind")) return 0;
    }
    if (open && open == tab) {
        if (setCheck && command) jmenu_command_setstate(command, result);
        if (shown) *shown = 1;
        return 1;
    }
    if (setCheck && command) jmenu_command_setstate(command, 0);
    return result;
}

// --- The reference item ---------------------------------------------------------------------------------

void patcherview_box_helpnames(object *box, object *patcher, std::string *help, std::string *ref) {
    help->clear();
    ref->clear();
    if (!box) return;
    using names_fn = void (*)(object *box, symbol *ns, char *help, char *ref);
    symbol *ns = patcher ? object_attr_getsym(patcher, S("classnamespace")) : nullptr;
    char h[512] = {0}, r[512] = {0};
    if (auto f = bound_function<names_fn>("jbox_get_helpname_for_namespace")) {
        f(box, ns, h, r);
    } else {
        // The class's help file names both until the documentation says more.
        object *o = jbox_get_object(box);
        symbol *cls = o ? object_classname(o) : object_classname(box);
        if (cls) nametab_helpname(h, cls);
        std::snprintf(r, sizeof r, "%s", h);
    }
    h[sizeof h - 1] = r[sizeof r - 1] = 0;
    *help = h;
    *ref = r;
}

std::string patcherview_referenceitem_text(patcherview *x, symbol *command, const char *base, bool *changed) {
    *changed = true;
    if (!x->canvas) return base;
    _pvselinfo info{};
    x->canvas->menu_selectioninfo(&info);
    if (info.boxCount == 1) {
        SelectableComponent *item = x->canvas->selectedBoxes.getSelectedItem(0);
        const bool boxSpace = jpatcher_is_box_namespace(x->patcher) != 0 || command == S("reference");
        if (!boxSpace) return base;
        std::string help, ref;
        patcherview_box_helpnames(item ? item->getObject() : nullptr, x->patcher, &help, &ref);
        const std::string &name = !ref.empty() ? ref : help;
        if (!name.empty()) return tr("Open") + " " + name + " " + base;
        char out[600];
        sprintf_tr(out, sizeof out, "%s for Selected Object", base);
        return out;
    }
    if (info.editingText) return base;
    *changed = false;
    return {};
}

long patcherview_referenceitem_enable(patcherview *x, symbol *command, const char *base) {
    bool changed = false;
    const std::string text = patcherview_referenceitem_text(x, command, base ? base : "", &changed);
    if (changed && command) jmenu_command_settext(command, text.c_str());
    return 1;
}

// --- Drawings over toolbar icons --------------------------------------------------------------------------

namespace {

juce::Colour named_colour(symbol *name) {
    uint32_t argb = 0;
    jcolor_getjucecolor(name, &argb);
    return juce::Colour(argb);
}

void draw_badge(juce::Graphics &g, int width, int height, juce::Colour fill) {
    const float d = 0.33f * static_cast<float>(width);
    const juce::Rectangle<float> disc(0.6f * static_cast<float>(width), 0.1f * static_cast<float>(height), d, d);
    g.setColour(fill);
    g.fillEllipse(disc);
    g.setColour(named_colour(S("toolbar_background_active")));
    g.drawEllipse(disc, 1.0f);
}

// Whether the console tab's icon tells of unseen posts.
bool console_badge_shows(patcherview *x) {
    if (!x->console_hasmessages) return false;
    long shown = 0;
    return patcherview_sidebartab_enable(x, nullptr, tr_sym("Qor"), false, &shown, false, false) && !shown;
}

// The application object's answers about a plug-in scan.
object *application() { return static_cast<object *>(S("qor")->binding); }

symbol *&saved_plugin_tooltip() {
    static symbol *saved = nullptr;
    return saved;
}

}  // namespace

void patcherview_drawprogress(patcherview *, symbol *, juce::Graphics &g, int width, int height, double percent,
                              symbol *colourName) {
    juce::Colour track, bar;
    if (!colourName) {
        track = juce::Colour(135, 206, 235);
        bar = juce::Colour(0, 255, 255);
    } else {
        bar = named_colour(colourName);
        track = bar.brighter(0.4f);
    }
    const float w = static_cast<float>(width), x = 0.1f * w, y = 0.725f * static_cast<float>(height);
    g.setColour(track.withAlpha(0.8f));
    g.fillRoundedRectangle(x, y, 0.8f * w, 4.0f, 2.0f);
    g.setColour(bar.withAlpha(0.9f));
    g.fillRoundedRectangle(x, y, static_cast<float>(percent / 100.0) * 0.8f * w, 4.0f, 2.0f);
}

void patcherview_paintovericon(patcherview *x, symbol *command, long draw, long, juce::Graphics *g, long width,
                               long height) {
    if (!draw || !g || !command) return;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    if (command == S("openqorwindowsidebar")) {
        if (!console_badge_shows(x)) return;
        const char *fill = x->console_error     ? "toolbar_badge"
                           : x->console_warning ? "qorwindow_warningtext"
                                                : "toolbar_enabled_off";
        draw_badge(*g, w, h, named_colour(S(fill)));
    } else if (command == S("packagemanager")) {
        auto updates = bound_function<has_updates_fn>("packages_hasupdates");
        if (updates && updates()) draw_badge(*g, w, h, named_colour(S("toolbar_enabled_on")));
    } else if (command == S("dbstatus")) {
        const long percent = database_progress();
        if (percent >= 0) patcherview_drawprogress(x, command, *g, w, static_cast<int>(0.6 * h), double(percent), nullptr);
    } else if (command == S("velkremotebuild") || command == S("velkstatus")) {
        const long percent =
            percent_from(x->owner, command == S("velkstatus") ? "getstatuspercent" : "getremotetargetpercent");
        if (percent >= 0) patcherview_drawprogress(x, command, *g, w, h, double(percent), nullptr);
    } else if (command == S("browser_plugin")) {
        object *app = application();
        const long percent = percent_from(app, "vstscan_getprogress");
        t_jcommand *record = jcommand_lookup(command);
        symbol *&saved = saved_plugin_tooltip();
        if (percent < 0 || percent > 98) {
            if (record && saved) record->caption = saved;
            saved = nullptr;
            return;
        }
        if (record) {
            if (!saved) saved = record->caption ? record->caption : S("");
            // The application answers the scan's message as a text.
            const auto *tip = app && zgetfn(app, S("vstscan_gettooltip"))
                                  ? static_cast<const char *>(object_method(app, S("vstscan_gettooltip")))
                                  : nullptr;
            if (tip) record->caption = gensym(tip);
        }
        patcherview_drawprogress(x, command, *g, w, h, double(percent), nullptr);
    }
}

char *patcherview_toolbarcaption(patcherview *x, symbol *command) {
    std::string text;
    if (command == S("dbstatus")) {
        const long percent = database_progress();
        if (percent < 0) return nullptr;
        char out[256];
        sprintf_tr(out, sizeof out, "%ld%% Complete", percent);
        text = out;
    } else if (command == S("openqorwindowsidebar")) {
        if (!console_badge_shows(x)) return nullptr;
        text = tr("New Messages");
    } else {
        return nullptr;
    }
    char *out = sysmem_newptr(static_cast<t_ptr_size>(text.size() + 1));
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

namespace {
void gettoolbarcaptioninfo(patcherview *x, symbol *command, char **out) {
    if (out) *out = patcherview_toolbarcaption(x, command);
}
}  // namespace

// --- Registration ---------------------------------------------------------------------------------------

void patcherview_register_sidebar(qorclass *c) {
    class_addcommand(c, as_method(showsidebarsearch), as_method(showsidebarsearch_enable),
                     as_method(patcherview_command), "showsidebarsearch");
    class_addcommand(c, as_method(showsidebarcommentary), as_method(showsidebarcommentary_enable),
                     as_method(patcherview_command), "showsidebarcommentary");
    class_addcommand(c, as_method(openqorwindowsidebar), as_method(openqorwindowsidebar_enable),
                     as_method(patcherview_command), "openqorwindowsidebar");
    class_addcommand(c, as_method(openinspectorsidebar), as_method(openinspectorsidebar_enable),
                     as_method(patcherview_command), "openinspectorsidebar");
    auto direct = [c](const char *name, method m) { class_addmethod(c, m, name, ARG_DIRECT, 0); };
    direct("deactivatedrawerview", as_method(deactivatedrawerview));
    direct("opendrawerwithpatcherview", as_method(opendrawerwithpatcherview));
    direct("closepatcherdrawer", as_method(closepatcherdrawer));
    // Whether the window's drawer is open; its change is announced.
    class_addattr(c, attr_offset_new("patcherdraweropen", S("char"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER,
                                     as_method(patcherdraweropen_get), nullptr, 0));
    // The sidebar's own "Close Sidebar" (inspector, console, mappings): the
    // window's drawer closes, whatever it shows.
    direct("closesidebar", as_method(+[](patcherview *x) { close_drawer(root_of(x)); }));
    direct("reference", as_method(reference));
    direct("reference_enable", as_method(reference_enable));
    direct("refreshtoolbars", as_method(refreshtoolbars));
    direct("getdrawerwidth", as_method(getdrawerwidth));
    direct("paintovericon", as_method(patcherview_paintovericon));
    direct("gettoolbarcaptioninfo", as_method(gettoolbarcaptioninfo));
    class_addmethod(c, as_method(setprogress), "setprogress", ARG_FLOAT, 0);
    class_addmethod(c, as_method(setprogresscolor), "setprogresscolor", ARG_SYM, 0);
}

}  // namespace qor::editor
