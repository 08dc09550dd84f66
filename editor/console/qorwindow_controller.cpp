/*
 * Builds the console as a patcher holding a row viewer and, if wanted, a command line, and shows
 * it in one standalone window or in a host patcher's sidebar. Creating a controller makes the
 * patcher, show then makes its view, and controller_notify reacts to everything attached: closing,
 * resizing, tab changes and entered lines. The patcher's end normally brings the controller's end,
 * so pointers are detached and cleared before anything is freed. The saved rectangle, font and
 * toggle defaults are process-wide and shared with the preferences. qorwindowcontroller_initclass
 * must run before a controller can be made.
 */
#include "editor/console/qorwindow_controller.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "app/console/console_window.h"
#include "app/console/qorwindow.h"
#include "editor/console/list_view.h"
#include "editor/console/repler.h"
#include "editor/console/viewer_box.h"
#include "editor/fonts/font_panel.h"
#include "kernel/model/object_model.h"
#include "platform/desktop_components.h"
#include "qor/qor_boxcreation.h"
#include "qor/qor_colors.h"
#include "qor/qor_desktop.h"
#include "qor/qor_preferences.h"

namespace qor::editor::console {

namespace {

using qor::kernel::as_method;

symbol *qs(const char *s) { return gensym(s); }

// --- Process-wide state ----------------------------------------------------------------------------

qorclass *g_controller_class = nullptr;
// The console with a window of its own, or null. It is cleared when that controller is freed, when
// its patcher goes, and when a new one takes its place.
t_qorwindowcontroller *g_standalone = nullptr;
// Holds each controller from controller_new until controller_free. controller_alive looks up the
// bare address here, so it can be asked about a controller that may already be freed. The set is
// on the heap and is not destroyed when the program's static objects are.
std::unordered_set<const t_qorwindowcontroller *> *g_live = new std::unordered_set<const t_qorwindowcontroller *>;
// Left, top, width and height of the standalone window. The listener and rect_set write it;
// make_patcher and show read it.
double g_rect[4] = {730, 100, 575, 480};
symbol *g_fontname = nullptr;  // "Arial" until set
double g_fontsize = 12;
// These bytes are handed to the preferences by address and copied into each new controller, which
// then keeps its own values.
char g_showtime = 0;
char g_showonlyerrors = 0;
char g_showrepl = 1;
char g_showreplintarv = 0;

constexpr t_fourcc kConsoleTextType = 0x54455854;  // 'TEXT'

bool hostsequencer() { return (qor_target_flags_get() & QOR_TARGET_QTX) != 0; }
// Two preference names, so that the console's place in the host sequencer and its place elsewhere
// are remembered separately.
const char *rect_preference() { return hostsequencer() ? "qorfortarvwindow_rect" : "qorwindow_rect"; }

// Null until an object is bound to the name, so callers test the result. The same holds for
// app_receiver.
object *console_object() { return static_cast<object *>(qs("__qorwindow__")->binding); }
object *app_receiver() { return static_cast<object *>(qs("qor")->binding); }

void save_preferences_now(void *, symbol *, long, atom *) { preferences_savenow(); }
// Saving is left to the low-priority queue, because the requests come from inside window and clock
// callbacks.
void defer_preference_save() { defer_low(nullptr, as_method(save_preferences_now), nullptr, 0, nullptr); }

// The console object's clients hear of a font change, and the font panel
// shows every console window's font.
void notify_console_font(symbol *name, double size) {
    // A null name or a size of 0 or less means that part did not change, and each controller's own
    // value is shown instead. The set holds const pointers, hence the cast.
    for (const t_qorwindowcontroller *live : *g_live) {
        auto *x = const_cast<t_qorwindowcontroller *>(live);
        qor::editor::fonts::fontpanel_clientwindow_setfontinfo(&x->ob, name ? name : x->fontname, x->fontface,
                                                               size > 0 ? size : x->fontsize);
    }
    object *console = console_object();
    if (!console) return;
    // The order is fixed: name first, size second. A change of name alone arrives from
    // fontname_set with size -1.
    atom a[2];
    atom_setsym(a, name ? name : qs(""));
    atom_setfloat(a + 1, size);
    object_notify(console, qs("font"), a);
}

// --- The standalone window's listener --------------------------------------------------------------

class QorWindowControllerComponentListener final : public juce::ComponentListener {
public:
    // Registers itself on the window's component for as long as it lives. The controller owns it
    // through windowlistener and deletes it in remove_window_listener.
    QorWindowControllerComponentListener(t_qorwindowcontroller *owner, juce::Component *window)
        : x(owner), watched(window) {
        watched->addComponentListener(this);
    }
    ~QorWindowControllerComponentListener() override {
        // The component may have been destroyed before the listener. The safe pointer is null
        // then, and there is nothing left to unregister from.
        if (juce::Component *c = watched.getComponent()) c->removeComponentListener(this);
    }
    void componentMovedOrResized(juce::Component &, bool, bool resized) override {
        // A mere move leaves the inner layout as it is, but both a move and a resize change the
        // rectangle to be stored.
        if (resized) controller_layout(x);
        copy_window_rect();
        defer_preference_save();
    }

private:
    void copy_window_rect() {
        object *window = x->patcherview ? static_cast<object *>(object_method(x->patcherview, qs("getwind"))) : nullptr;
        double r[4] = {0, 0, 0, 0};
        // The stored rectangle is replaced only by a complete one with positive width and height.
        // A window that is closing or not yet sized would otherwise wipe out the last good place.
        if (window && object_attr_getdouble_array(window, qs("rect"), 4, r) == 4 && r[2] > 0 && r[3] > 0)
            std::copy(r, r + 4, g_rect);
    }
    t_qorwindowcontroller *x;
    juce::Component::SafePointer<juce::Component> watched;
};

// The cast back to the real type is needed for the destructor to run and unregister. Since
// deleting null does nothing and the pointer is cleared, it can be called repeatedly.
void remove_window_listener(t_qorwindowcontroller *x) {
    delete static_cast<QorWindowControllerComponentListener *>(x->windowlistener);
    x->windowlistener = nullptr;
}

// --- Preferences ----------------------------------------------------------------------------------

t_qor_err answer_atoms(long count, long *ac, atom **av) {
    if (!ac || !av) return -1;
    if (*ac < count || !*av) {
        *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom)) * count));
        if (!*av) return -1;
    }
    *ac = count;
    return 0;
}

t_qor_err rect_get(object *, object *, long *ac, atom **av) {
    if (answer_atoms(4, ac, av) != 0) return -1;
    double r[4];
    std::copy(g_rect, g_rect + 4, r);
    // An open standalone window is asked directly and takes precedence, so the preference is right
    // even if g_rect lags behind. The stored rectangle is the fallback.
    if (g_standalone && g_standalone->patcherview) {
        object *window = static_cast<object *>(object_method(g_standalone->patcherview, qs("getwind")));
        double w[4] = {0, 0, 0, 0};
        if (window && object_attr_getdouble_array(window, qs("rect"), 4, w) == 4 && w[2] > 0 && w[3] > 0)
            std::copy(w, w + 4, r);
    }
    for (int i = 0; i < 4; ++i) atom_setfloat(*av + i, r[i]);
    return 0;
}

// Width and height are raised to at least 100, so {50, 60, 20, 300} is stored as {50, 60, 100,
// 300}. With fewer than four atoms nothing is stored. A window already open is not moved.
t_qor_err rect_set(object *, object *, long ac, atom *av) {
    if (ac < 4 || !av) return -1;
    double r[4];
    for (int i = 0; i < 4; ++i) r[i] = atom_getfloat(av + i);
    r[2] = std::max(r[2], 100.0);
    r[3] = std::max(r[3], 100.0);
    std::copy(r, r + 4, g_rect);
    return 0;
}

t_qor_err fontname_get(object *, object *, long *ac, atom **av) {
    if (answer_atoms(1, ac, av) != 0) return -1;
    atom_setsym(*av, controller_fontname());
    return 0;
}

t_qor_err fontname_set(object *, object *, long ac, atom *av) {
    symbol *name = ac > 0 && av && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : nullptr;
    // Anything but a non-empty symbol is ignored without an error, and the font in use stays.
    if (!name || !name->name[0]) return 0;
    g_fontname = name;
    notify_console_font(name, -1);
    return 0;
}

t_qor_err fontsize_get(object *, object *, long *ac, atom **av) {
    if (answer_atoms(1, ac, av) != 0) return -1;
    // The preference is a whole number, so the fraction is cut off: 12.5 is answered as 12.
    atom_setlong(*av, static_cast<t_atom_long>(g_fontsize));
    return 0;
}

t_qor_err fontsize_set(object *, object *, long ac, atom *av) {
    const double size = ac > 0 && av ? atom_getfloat(av) : 0;
    // A missing, zero or negative size is ignored. That also leaves non-positive sizes free to
    // mean "unchanged" elsewhere.
    if (size <= 0) return 0;
    g_fontsize = size;
    notify_console_font(nullptr, size);
    return 0;
}

// The rectangle and font go through getters and setters, since they need checking or have to
// notify others. The toggles are plain bytes whose address is given. The second command line
// option is defined only in the host sequencer, where it is the one in use.
void define_preferences() {
    const bool qtx = hostsequencer();
    preferences_define(rect_preference(), "atom", qtx ? "Qor for Tarv Console Location" : "Qor Console Location",
                       "rect", "Console", 0, as_method(rect_get), as_method(rect_set), PREFERENCES_FLAG_INVISIBLE);
    preferences_define("qorwindow_fontname", "symbol", "Qor Console Font Name", "font", "Console", 0,
                       as_method(fontname_get), as_method(fontname_set), 0);
    preferences_define("qorwindow_fontsize", "long", "Qor Console Font Size", nullptr, "Console", 0,
                       as_method(fontsize_get), as_method(fontsize_set), 0);
    preferences_defineoption("qorwindow_showtime", "Qor Console Show Message Time", "Console", &g_showtime, nullptr,
                             PREFERENCES_FLAG_INVISIBLE);
    preferences_defineoption("qorwindow_showonlyerrors", "Qor Console Show Only Errors", "Console",
                             &g_showonlyerrors, nullptr, PREFERENCES_FLAG_INVISIBLE);
    preferences_defineoption("qorwindow_showrepl", "Qor Console Show REPL", "Console", &g_showrepl, nullptr,
                             PREFERENCES_FLAG_INVISIBLE);
    if (qtx)
        preferences_defineoption("qorwindow_showreplintarv", "Qor Console Show REPL", "Console", &g_showreplintarv,
                                 nullptr, PREFERENCES_FLAG_INVISIBLE);
}

// --- Building the console patcher -----------------------------------------------------------------

std::string console_title(bool sidebar) {
    // The host sequencer's title is returned before the sidebar rule is reached. In the editor a
    // sidebar gets a lower-case title, so "Qor Console" becomes "qor console".
    const int flags = qor_target_flags_get();
    if (flags & QOR_TARGET_QTX) return str_tr("Qor for Tarv");
    std::string title = str_tr("Qor Console");
    if ((flags & QOR_TARGET_EDITOR) && sidebar)
        for (char &c : title) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return title;
}

// Text quoted for a box or dictionary text.
std::string quoted(const char *text) {
    // The name is inserted into a line of attributes, where a space would end it early. Quotes and
    // backslashes get a backslash in front, so My "Mono" becomes "My \"Mono\"". Null gives an
    // empty pair of quotes.
    std::string out = "\"";
    for (const char *p = text ? text : ""; *p; ++p) {
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    return out + "\"";
}

void make_command_line(t_qorwindowcontroller *x) {
    // Also guards against a second command line when one is already there.
    if (!x->patcher || x->repler) return;
    const std::string font = quoted(controller_fontname()->name);
    // The rectangle is a placeholder that controller_layout replaces. The text is 1.1 times the
    // console's size, so 12 gives 13.20; controller_notify divides by the same factor on the way
    // back.
    auto *box = reinterpret_cast<t_jbox *>(newobject_sprintf(
        x->patcher,
        "@qorclass repler @patching_rect %.6f %.6f %.6f %.6f @fontname %s @fontsize %.2f @showmagnifier 0 "
        "@deboss 0 @indent 3 @has_history_popup 0 @shape rectangular @varname qorwindowrepler",
        0.0, 0.0, 100.0, 100.0, font.c_str(), 1.1 * controller_fontsize()));
    if (!box) return;
    object *o = jbox_get_object(&box->b_ob);
    // Set before init is called, so anything that looks at the controller during init finds its
    // command line.
    x->repler = reinterpret_cast<t_repler *>(o);
    object_attr_setsym(o, qs("fontname"), controller_fontname());
    jcolor_linkcolor(o, qs("toolbar_background_active"), qs("bgcolor"));
    jcolor_linkcolor(o, qs("toolbar_enabled_off"), qs("textcolor"));
    jcolor_linkcolor(o, qs("toolbar_enabled_off"), qs("buttoncolor"));
    jcolor_linkcolor(o, qs("toolbar_searchbar_emptytext"), qs("framecolor"));
    // Passes on the state that cmd_showrepl saved when it last hid the command line, or null the
    // first time. The sidebar flag travels widened to pointer size, as the message takes untyped
    // arguments.
    object_method(o, qs("init"), &x->ob, reinterpret_cast<void *>(static_cast<intptr_t>(x->sidebar)), x->replstate);
    // Attaching is what brings the command line's entered text, font changes and end to
    // controller_notify.
    object_attach_byptr_register(x, o, qs("nobox"));
}

void make_patcher(t_qorwindowcontroller *x) {
    const std::string title = console_title(x->sidebar != 0);
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 "
        "@toolbarid %s @defaultfocusbox theqorviewer",
        g_rect[0], g_rect[1], g_rect[2], g_rect[3], title.c_str(), 0.999, 0.999, 0.999, 1.0,
        x->sidebar ? "sidebarqorwindow" : "standaloneqorwindow");
    if (!d) return;
    atom a;
    atom_setobj(&a, d);
    x->patcher = static_cast<object *>(object_new_typed(qs("nobox"), qs("jpatcher"), 1, &a));
    // The dictionary only carries the arguments to the constructor, so it is released whether or
    // not a patcher came of it.
    object_free(d);
    if (!x->patcher) return;
    object_attr_setlong(x->patcher, qs("locked"), 1);
    object_attr_setlong(x->patcher, qs("enablehscroll"), 0);
    object_attr_setlong(x->patcher, qs("enablevscroll"), 0);

    const std::string font = quoted(controller_fontname()->name);
    auto *box = reinterpret_cast<t_jbox *>(newobject_sprintf(
        x->patcher,
        "@qorclass qorviewerbox @patching_rect %.6f %.6f %.6f %.6f @fontname %s @fontsize %.2f "
        "@globalqorwindow 1 @showcontextmenu 1 @varname theqorviewer ",
        0.0, 0.0, g_rect[2], g_rect[3], font.c_str(), controller_fontsize()));
    // The box wraps the viewer object and the controller keeps the object. If the box could not be
    // made the viewer is null, which later code tests for.
    x->viewer = box ? reinterpret_cast<t_qorviewerbox *>(jbox_get_object(&box->b_ob)) : nullptr;
    if (box) object_attr_setsym(box, qs("fontname"), controller_fontname());
    // Relies on controller_new having set showrepl, sidebar and replstate before it calls this
    // function.
    if (x->showrepl) make_command_line(x);
    // From here on the patcher's end is reported to controller_notify, which ends the controller
    // too.
    object_attach_byptr_register(x, x->patcher, qs("nobox"));
    // The back pointer is not an owning one. controller_free clears it if it still points here.
    if (x->viewer) x->viewer->controller = &x->ob;
}

// --- Showing ---------------------------------------------------------------------------------------

object *show(t_qorwindowcontroller *x, bool sidebar) {
    if (!x->patcher) return nullptr;
    // Already shown: the existing view is brought up again and returned, so a controller has at
    // most one view at a time.
    if (x->patcherview) {
        object_method(x->patcher, qs("vis"));
        return x->patcherview;
    }
    atom a[2];
    atom_setobj(a, x->patcher);
    atom_setsym(a + 1, qs(""));
    // A sidebar view gets the second atom as well, a window view only the patcher.
    x->patcherview = static_cast<object *>(object_new_typed(qs("nobox"), qs("patcherview"), sidebar ? 2 : 1, a));
    if (!x->patcherview) return nullptr;
    // The owner leads from a view back to its controller. controller_showoutput depends on it to
    // find the console in a sidebar.
    object_attr_setobj(x->patcherview, qs("owner"), &x->ob);
    object_attr_setchar(x->patcherview, qs("listwindow"), 0);
    object_attach_byptr_register(x, x->patcherview, qs("nobox"));
    if (!sidebar) {
        object_method(x->patcher, qs("vis"));
        object *window = static_cast<object *>(object_method(x->patcherview, qs("getwind")));
        // The saved location is the window's own rectangle (what a move or
        // resize stores), toolbars included: the window takes it as it is,
        // or it would come back taller by its toolbars every time.
        if (window) object_attr_setdouble_array(window, qs("rect"), 4, g_rect);
        // A place kept from a larger or a second screen is brought back
        // onto a display.
        object_method(x->patcherview, qs("moveifoffdisplay"));
        juce::Component *component = nullptr;
        // The window writes its component through the pointer. Without a window it stays null and
        // no listener is made.
        if (window) object_method(window, qs("getcomponent"), &component);
        // The listener comes after the window has been placed, so the moves made above do not pass
        // through it and trigger a save.
        if (component) x->windowlistener = new QorWindowControllerComponentListener(x, component);
    }
    // The first layout: the boxes were created with provisional rectangles before the size of the
    // view was known.
    controller_layout(x);
    return x->patcherview;
}

// "vis": shows the console (in a window of its own, or for a drawer when
// sidebar is 1); the view.
object *controller_vis(t_qorwindowcontroller *x, long sidebar) { return show(x, sidebar != 0); }

// --- Life ------------------------------------------------------------------------------------------

void *controller_new(symbol *, long argc, atom *argv) {
    // The class pointer is null until qorwindowcontroller_initclass has registered the class.
    if (!g_controller_class) return nullptr;
    auto *x = static_cast<t_qorwindowcontroller *>(object_alloc(g_controller_class));
    if (!x) return nullptr;
    // The one argument: 1 for a console in a sidebar, 0 or nothing for one in its own window.
    x->sidebar = argc > 0 && argv ? atom_getlong(argv) : 0;
    // These are cleared before make_patcher runs, because it and the later code use null to mean
    // "not there yet".
    x->patcher = x->patcherview = x->rootpatcher = x->rootpatcherview = x->activepatcher = nullptr;
    x->viewer = nullptr;
    x->repler = nullptr;
    x->replstate = nullptr;
    x->windowlistener = nullptr;
    x->activeview = nullptr;
    x->showonlyerrors = g_showonlyerrors;
    x->currentpatcheronly = 0;
    x->popupguard = 0;
    x->now = 1;
    x->showtimestamps = g_showtime;
    // Each mode has its own default: the command line starts hidden in the host sequencer and
    // shown elsewhere, until the preferences say otherwise.
    x->showrepl = hostsequencer() ? g_showreplintarv : g_showrepl;
    x->fontguard = 0;
    x->fontname = nullptr;
    x->fontsize = 0;
    x->fontface = 0;
    qor::editor::fonts::fontpanel_clientwindow_setfontinfo(&x->ob, controller_fontname(), 0, controller_fontsize());
    x->searchrows = linklist_new();
    // controller_notify starts this clock after the standalone view's rectangle changes in the
    // host sequencer. When it fires it only queues the save.
    x->saveclock = clock_new(x, as_method(+[](t_qorwindowcontroller *) { defer_preference_save(); }));
    // Registered under a unique name, so that the attachments made in make_patcher have a
    // registered client.
    object_register(qs("nobox"), symbol_unique(), x);
    g_live->insert(x);
    // Comes last, as it needs the fields and the registration above. It can fail and leave patcher
    // null, so whoever creates a controller checks that field.
    make_patcher(x);
    return x;
}

// Reached in two ways: from patcher_gone, which has already cleared the patcher, view, viewer and
// command line, or directly while the patcher still lives. Only in the second case is the patcher
// freed here.
void controller_free(t_qorwindowcontroller *x) {
    // Leaves the live set first, so controller_alive already answers false while the rest is being
    // taken apart.
    g_live->erase(x);
    remove_window_listener(x);
    if (x == g_standalone) g_standalone = nullptr;
    if (x->viewer && x->viewer->controller == &x->ob) x->viewer->controller = nullptr;
    if (x->patcherview) {
        // Detached before the patcher is freed, so the view's end is not reported to a controller
        // that is itself being freed. The owner is cleared only if it still names this controller.
        object_detach_byptr(x, x->patcherview);
        if (object_attr_getobj(x->patcherview, qs("owner")) == &x->ob)
            object_attr_setobj(x->patcherview, qs("owner"), nullptr);
    }
    if (x->rootpatcherview) object_detach_byptr(x, x->rootpatcherview);
    if (x->repler) object_detach_byptr(x, x->repler);
    if (object *patcher = x->patcher) {
        // Freed while its patcher lives (the program quits): the patcher goes too.
        x->patcher = nullptr;
        // Detaching first keeps the patcher's free notice from reaching patcher_gone, which would
        // free this controller a second time.
        object_detach_byptr(x, patcher);
        object_free(patcher);
    }
    if (x->searchrows) object_free(x->searchrows);
    if (x->saveclock) object_free(x->saveclock);
    if (x->replstate) object_free(x->replstate);
}

// Frees the standalone console when the program quits. controller_free clears g_standalone and
// takes the patcher along.
void quit_task(void *) {
    if (t_qorwindowcontroller *x = g_standalone) {
        if (object *receiver = app_receiver()) object_detach_byptr(x, receiver);
        object_free(x);
    }
}

// The console's own patcher goes: so does the controller.
void patcher_gone(t_qorwindowcontroller *x) {
    // Each attachment is released and each pointer cleared before object_free, so that
    // controller_free finds no patcher to free again and does not touch a viewer that goes with
    // the patcher.
    object_detach_byptr(x, x->patcher);
    // Its view goes with the patcher, after this controller.
    if (x->patcherview) {
        object_detach_byptr(x, x->patcherview);
        if (object_attr_getobj(x->patcherview, qs("owner")) == &x->ob)
            object_attr_setobj(x->patcherview, qs("owner"), nullptr);
    }
    if (x->rootpatcherview) object_detach_byptr(x, x->rootpatcherview);
    if (x->repler) object_detach_byptr(x, x->repler);
    x->rootpatcherview = nullptr;
    x->patcher = nullptr;
    x->patcherview = nullptr;
    x->viewer = nullptr;
    x->repler = nullptr;
    if (x == g_standalone) {
        // The window's listener goes now, so a late move or resize cannot reach this controller.
        remove_window_listener(x);
        if (object *receiver = app_receiver()) {
            object_detach_byptr(x, receiver);
            // Closing the console by hand turns off its opening at the next start. If the program
            // is quitting the setting stays, so a console that was open comes back.
            if (!object_attr_getchar(receiver, qs("quitting"))) object_attr_setlong(receiver, qs("qoratstartup"), 0);
        }
        g_standalone = nullptr;
        // The task belongs to one standalone console. show_standalone_now installs it again for
        // the next.
        quittask_remove2(as_method(quit_task), nullptr);
    }
    // The controller no longer exists after this line, so the caller must return without using it.
    object_free(x);
}

void entered_drawer(t_qorwindowcontroller *x, object *rootpatcher) {
    x->rootpatcher = rootpatcher;
    object *root = x->patcherview ? static_cast<object *>(object_method(x->patcherview, qs("rootpatcherview"))) : nullptr;
    // A view not yet inside its host's window names itself: the host is the
    // root patcher's first view.
    if ((!root || root == x->patcherview) && rootpatcher) root = jpatcher_get_firstview(rootpatcher);
    // Moving to another host must release the old root view, or its tab changes would still arrive
    // here.
    if (x->rootpatcherview && x->rootpatcherview != root) object_detach_byptr(x, x->rootpatcherview);
    x->rootpatcherview = root;
    if (root) object_attach_byptr_register(x, root, qs("nobox"));
    // The root patcher is the fallback; if the host shows tabs, the current tab's patcher is the
    // one that commands act on.
    object *patcher = rootpatcher;
    if (root)
        if (auto *tab = static_cast<object *>(object_method(root, qs("currenttabpatcherview"))))
            if (object *p = object_attr_getobj(tab, qs("patcher"))) patcher = p;
    x->activepatcher = patcher;
    if (x->repler) object_attr_setobj(x->repler, qs("controllee"), patcher);
    controller_layout(x);
}

void command_line_entered(t_qorwindowcontroller *x, t_string *line) {
    if (!x->repler || !line) return;
    const char *text = string_getptr(line);
    if (!text) return;
    object *repler = reinterpret_cast<object *>(x->repler);
    // The line is posted before it runs, so it stands above whatever output it produces.
    object_poststring(repler, 0, 7, text);
    // The interpreter is found by name. If none is bound the line is not run, but the command line
    // is still cleared below.
    if (object *dispatcher = static_cast<object *>(qs("##genericrepl##")->binding))
        object_method(dispatcher, qs("exec"), x->activepatcher, repler, const_cast<char *>(text), nullptr, nullptr,
                      nullptr);
    // The line may have hidden the command line, or closed the console's
    // window (or the window whose sidebar it is): then this controller has
    // gone with its patcher.
    if (!controller_alive(x) || !x->repler) return;
    object_method(repler, qs("clear"));
    object_method(repler, qs("inserthilitedshortcut"));
}

t_qor_err controller_notify(t_qorwindowcontroller *x, symbol *, symbol *msg, void *sender, void *data) {
    // The sender's pointer is forgotten so it is not used after its end. The patcher is the
    // exception, as its end also frees this controller; that is why nothing follows but the
    // return.
    if (msg == qs("free")) {
        if (sender == x->patcher) {
            patcher_gone(x);
        } else if (sender == x->patcherview) {
            // The window was closed. A standalone controller left without a view is how
            // show_standalone_now recognises one that is on its way out.
            x->patcherview = nullptr;
            remove_window_listener(x);
        } else if (sender == x->rootpatcherview) {
            x->rootpatcherview = nullptr;
        } else if (sender == reinterpret_cast<object *>(x->repler)) {
            x->repler = nullptr;
        }
        return QOR_ERR_NONE;
    }
    if (msg == qs("attr_modified") && data) {
        // The notice's data is the attribute object, which is asked for its name.
        auto *name = static_cast<symbol *>(object_method(data, qs("getname")));
        if (sender == x->patcherview && name == qs("rect")) {
            controller_layout(x);
            // The save is put off by 200 through the clock, not made inside the notification.
            if (hostsequencer() && x == g_standalone && x->saveclock) clock_fdelay(x->saveclock, 200);
        } else if (sender == app_receiver() && name == qs("activewindow")) {
            object *window = object_attr_getobj(sender, qs("activewindow"));
            object *assoc = window ? static_cast<object *>(object_method(window, qs("getassoc"))) : nullptr;
            // If the window that became active is this console's own, the console object tells its
            // clients so.
            if (x->patcherview && assoc == x->patcherview)
                if (object *console = console_object()) object_notify(console, qs("qorwindow_updated"), nullptr);
        } else if (x->repler && sender == reinterpret_cast<object *>(x->repler) &&
                   (name == qs("fontname") || name == qs("fontsize")) && !x->fontguard) {
            // controller_setfont sets the command line's font, which would send this same notice
            // again. The guard breaks that loop. Dividing by 1.1 turns the command line's size
            // back into the console's, so 13.2 becomes 12.
            x->fontguard = 1;
            controller_setfont(x, object_attr_getsym(sender, qs("fontname")),
                               object_attr_getfloat(sender, qs("fontsize")) / 1.1);
            x->fontguard = 0;
        }
        return QOR_ERR_NONE;
    }
    if (msg == qs("activetabviewchanged") && sender == x->rootpatcherview) {
        object *view = static_cast<object *>(data);
        // A null view is passed on as a null patcher, so the command line lets go of the patcher
        // it was acting on.
        controller_set_active_patcher(x, view ? object_attr_getobj(view, qs("patcher")) : nullptr);
    } else if (msg == qs("indrawer") && sender == x->patcherview) {
        entered_drawer(x, static_cast<object *>(data));
    } else if (msg == qs("repler_enter") && sender == reinterpret_cast<object *>(x->repler)) {
        command_line_entered(x, static_cast<t_string *>(data));
    }
    return QOR_ERR_NONE;
}

// --- Direct-call messages --------------------------------------------------------------------------

long controller_saveto(t_qorwindowcontroller *x, object *, char *name, void *path, void *) {
    if (!x->viewer || !name) return 0;
    qorviewerbox_savetotext(x->viewer, name, static_cast<t_path>(reinterpret_cast<intptr_t>(path)));
    return 0;
}

long controller_caninspect(t_qorwindowcontroller *) { return 1; }

// The list is one type long and newly allocated, so the caller has to free it. If the allocation
// fails, the count is left alone.
long controller_gettypelist(t_qorwindowcontroller *, short *count, t_fourcc **types) {
    if (!count || !types) return -1;
    *types = reinterpret_cast<t_fourcc *>(sysmem_newptr(sizeof(t_fourcc)));
    if (!*types) return -1;
    **types = kConsoleTextType;
    *count = 1;
    return 0;
}

// The caller's buffer must hold at least five characters, the terminating zero included.
long controller_getdefext(t_qorwindowcontroller *, char *ext) {
    if (!ext) return -1;
    std::strcpy(ext, ".txt");
    return 0;
}

long controller_getdeftype(t_qorwindowcontroller *, t_fourcc *type) {
    if (!type) return -1;
    *type = kConsoleTextType;
    return 0;
}

void controller_refreshcommands(t_qorwindowcontroller *x) {
    if (object *view = x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr)
        object_method(view, qs("commandupdate"));
}

void controller_performsearch(t_qorwindowcontroller *x, const char *text) {
    if (!x->viewer) return;
    qorviewerbox_textfilter(x->viewer, text ? text : "");
    qorviewerbox_refresh(x->viewer);
}

// The font chosen in the font panel for the console.
void controller_fontinfochanged(t_qorwindowcontroller *x) {
    // Values the panel leaves untouched stay null and 0, which controller_setfont takes as "keep
    // the present one".
    symbol *name = nullptr;
    double size = 0;
    long face = 0;
    qor::editor::fonts::fontpanel_clientwindow_getfontinfo(&x->ob, &name, &size, &face);
    controller_setfont(x, name, size);
}

object *controller_rootpatcherview(t_qorwindowcontroller *x, object **out) {
    if (out) *out = x->rootpatcherview;
    return x->rootpatcherview;
}

// Gives the view both as the result and through out, which may be null. A console outside any host
// has no root view and answers null.
object *controller_currenttabpatcherview(t_qorwindowcontroller *x, object **out) {
    object *view = x->rootpatcherview
                       ? static_cast<object *>(object_method(x->rootpatcherview, qs("currenttabpatcherview")))
                       : nullptr;
    if (out) *out = view;
    return view;
}

object *controller_insertsearchrow(t_qorwindowcontroller *x, object *after) {
    // The table entry is null until the search rows fill it in; null is then returned. Deletion
    // below answers -1 in the same case.
    auto insert = search_row_table().insert;
    return insert ? insert(x, after) : nullptr;
}

long controller_deletesearchrow(t_qorwindowcontroller *x, object *row) {
    auto remove = search_row_table().remove;
    return remove ? remove(x, row) : -1;
}

void controller_searchchanged(t_qorwindowcontroller *x) { controller_recompute_filter(x); }

// The row menu's "Filter By This Object" (and by device in the host
// sequencer): one search row on it.
void filter_to_one(t_qorwindowcontroller *x, long criterion, object *value) {
    // The criterion tells the search rows what the value is: 3 for an object, 4 for a device. A
    // null value is ignored, so a filter on nothing cannot be set.
    if (auto filter = search_row_table().filter_to_one; filter && value) filter(x, criterion, value);
}
void controller_filterbyobject(t_qorwindowcontroller *x, object *o) { filter_to_one(x, 3, o); }
void controller_filterbydevice(t_qorwindowcontroller *x, object *device) { filter_to_one(x, 4, device); }

t_qor_err showonlyerrors_get(t_qorwindowcontroller *x, object *, long *ac, atom **av) {
    if (answer_atoms(1, ac, av) != 0) return -1;
    atom_setlong(*av, x->showonlyerrors);
    return 0;
}

// The box of the first selected row's live referent.
t_qor_err selectedboxes_get(t_qorwindowcontroller *x, object *, long *ac, atom **av) {
    // Fails with -1 if there is no selection, the first row's object has gone, or it has no box.
    // Space for the answer is requested last, so none of these failures leaves an allocated block
    // behind.
    if (!x->viewer) return -1;
    std::vector<t_postrow *> rows;
    qorviewerbox_makeselectedarray(x->viewer, rows);
    if (rows.empty() || !postrow_alive(rows.front())) return -1;
    object *box = nullptr;
    object_obex_lookup(rows.front()->referent, qs("#B"), &box);
    if (!box || answer_atoms(1, ac, av) != 0) return -1;
    atom_setobj(*av, box);
    return 0;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define QWC_OFF(field) offsetof(t_qorwindowcontroller, field)
// Most attributes read the controller's fields directly at their offset, so each type name must
// match the field's size and kind. The last two are worked out by getters instead.
void add_attributes(qorclass *c) {
    struct row {
        const char *name;
        const char *type;
        size_t offset;
        long flags;
    };
    // Closes the attribute to setting from both code and user, as the controller itself manages
    // these pointers.
    constexpr long kReadOnly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;
    const row rows[] = {
        {"patcher", "object", QWC_OFF(patcher), kReadOnly},
        {"patcherview", "object", QWC_OFF(patcherview), kReadOnly},
        {"rootpatcher", "object", QWC_OFF(rootpatcher), kReadOnly},
        {"activeview", "object", QWC_OFF(activeview), 0},
        {"now", "char", QWC_OFF(now), 0},
        {"showtimestamps", "char", QWC_OFF(showtimestamps), 0},
        {"fontname", "symbol", QWC_OFF(fontname), 0},
        {"fontsize", "float64", QWC_OFF(fontsize), 0},
        {"fontface", "char", QWC_OFF(fontface), 0},
    };
    for (const row &r : rows)
        class_addattr(c, attr_offset_new(r.name, qs(r.type), r.flags, nullptr, nullptr, static_cast<long>(r.offset)));
    class_addattr(c, attribute_new("showonlyerrors", qs("char"), kReadOnly, as_method(showonlyerrors_get), nullptr));
    class_addattr(c, attribute_new("selectedboxes", qs("object"), kReadOnly, as_method(selectedboxes_get), nullptr));
}
#undef QWC_OFF
#pragma GCC diagnostic pop

long show_standalone_now(bool from_interface) {
    if (qor_target_flags_get() & QOR_TARGET_EDITOR_NODB) return -1;
    // Without a display nothing opens: the rows go to the terminal.
    if (!juce::MessageManager::getInstanceWithoutCreating() && !qor::platform::ensure_toolkit()) return -1;
    t_qorwindowcontroller *x = g_standalone;
    if (x && !x->patcherview) {
        // Its window was closed and its patcher is on its way out (the
        // controller goes with it): a new console takes its place.
        if (object *receiver = app_receiver()) object_detach_byptr(x, receiver);
        // Its quit task goes too, as a fresh one is installed for the new console below.
        quittask_remove2(as_method(quit_task), nullptr);
        // With g_standalone cleared, patcher_gone will not treat the old controller as the
        // standalone one when it runs. It therefore leaves the new console's quit task and the
        // startup setting alone.
        g_standalone = x = nullptr;
    }
    if (!x) {
        atom a;
        atom_setlong(&a, 0);
        x = static_cast<t_qorwindowcontroller *>(object_new_typed(qs("nobox"), qs("qorwindowcontroller"), 1, &a));
        // A controller without a patcher cannot show anything, so it is freed and the failure
        // reported.
        if (!x || !x->patcher) {
            if (x) object_free(x);
            return -1;
        }
        // Set before show, so that the layout and notifications it sets off already see this
        // controller as the standalone one.
        g_standalone = x;
        if (object *receiver = app_receiver()) object_attach_byptr_register(x, receiver, qs("nobox"));
        quittask_install(as_method(quit_task), nullptr);
    } else if (from_interface && x->patcherview && (jkeyboard_getcurrentmodifiers() & 0x08)) {
        // Only when asked for from the interface, with the modifier key held and a window already
        // open: this fetches a console that has ended up on another screen.
        if (object *window = static_cast<object *>(object_method(x->patcherview, qs("getwind"))))
            object_method(window, qs("movetomainscreen"));
    }
    show(x, false);
    // The counterpart to patcher_gone: an open console is opened again at the next start.
    if (object *receiver = app_receiver()) object_attr_setlong(receiver, qs("qoratstartup"), 1);
    return 0;
}

void show_standalone_deferred(void *, symbol *, long, atom *) { show_standalone_now(false); }

}  // namespace

// --- Shared with the commands and the search rows ----------------------------------------------------

search_row_calls &search_row_table() {
    // Created on first use, so the search rows can fill it in whatever the order of static
    // initialisation. Entries start out null, and callers test each before calling it.
    static search_row_calls calls;
    return calls;
}

void controller_layout(t_qorwindowcontroller *x) {
    if (!x || !x->patcherview) return;
    double r[4] = {0, 0, 0, 0};
    if (object_attr_getdouble_array(x->patcherview, qs("rect"), 4, r) < 4) return;
    const double width = r[2], height = r[3];
    // A view not yet given a size is skipped, leaving the boxes as they were until the next change
    // of rectangle.
    if (height < 1) return;
    const long rows = x->searchrows ? static_cast<long>(linklist_getsize(x->searchrows)) : 0;
    if (auto layout = search_row_table().layout)
        for (long i = 0; i < rows; ++i)
            if (auto *row = static_cast<object *>(linklist_getindex(x->searchrows, i))) layout(x, row, i, width);
    double lineheight = 0;
    if (x->repler) object_method(x->repler, qs("getheight"), &lineheight);
    // Search rows are stacked at the top, the command line sits at the bottom and the viewer takes
    // what is left. With height 480, no rows and a line height of 20, the viewer is 459 high and
    // the command line starts at 459 with a height of 21.
    const double top = kSearchRowHeight * static_cast<double>(rows);
    if (x->viewer) {
        // The height is kept from going below zero when the rows and command line need more than a
        // small sidebar has.
        t_rect vr{0, top, width, std::max(0.0, height - top - (x->repler ? lineheight + 1 : 0))};
        jbox_set_patching_rect(&x->viewer->box, &vr);
    }
    if (x->repler) {
        auto *box = reinterpret_cast<t_jbox *>(x->repler);
        t_rect cr{0, height - lineheight - 1, width, lineheight + 1};
        jbox_set_patching_rect(box, &cr);
        // Sent after the new rectangle is set, so the command line can adapt to it.
        object_method(x->repler, qs("resized"));
    }
}

void controller_recompute_filter(t_qorwindowcontroller *x) {
    if (!x) return;
    // If the search rows supply this function, it takes over the whole job, updating included. The
    // plain update below is for when they do not.
    if (auto recompute = search_row_table().recompute) {
        recompute(x);
        return;
    }
    if (!x->viewer || !x->viewer->model) return;
    x->viewer->model->updateData();
    qorviewerbox_refresh(x->viewer);
}

void controller_set_active_patcher(t_qorwindowcontroller *x, object *patcher) {
    if (!x) return;
    x->activepatcher = patcher;
    bool changed = false;
    if (auto follow = search_row_table().follow) {
        const long n = x->searchrows ? static_cast<long>(linklist_getsize(x->searchrows)) : 0;
        // follow is called for each row before the result is combined, so a change in one row does
        // not keep the later ones from following the patcher.
        for (long i = 0; i < n; ++i)
            if (auto *row = static_cast<object *>(linklist_getindex(x->searchrows, i)))
                changed = follow(x, row, patcher) || changed;
    }
    if (x->currentpatcheronly) {
        // With no patcher the model keeps the last one. Storing null would lift the filter
        // although the toggle is still on.
        if (patcher && x->viewer && x->viewer->model) x->viewer->model->currentPatcher = patcher;
        controller_recompute_filter(x);
    } else if (changed) {
        controller_recompute_filter(x);
    }
    if (x->repler) object_attr_setobj(x->repler, qs("controllee"), patcher);
}

void controller_show_command_line(t_qorwindowcontroller *x) {
    if (!x || x->repler) return;
    make_command_line(x);
    // A new command line starts with nothing to act on, so it is given the current patcher, if
    // there is one.
    if (x->repler && x->activepatcher) object_attr_setobj(x->repler, qs("controllee"), x->activepatcher);
}

void controller_setfont(t_qorwindowcontroller *x, symbol *name, double size) {
    if (name && !name->name[0]) name = nullptr;
    // With no controller, or with the standalone one, the font also becomes the default for new
    // consoles. A sidebar changes only its own.
    if (!x || x == g_standalone) {
        if (name) g_fontname = name;
        if (size > 0) g_fontsize = size;
        if (!x) {
            notify_console_font(name, size);
            return;
        }
    }
    if (x->viewer) qorviewerbox_setfont(x->viewer, name, size);
    if (x->repler) {
        // The previous guard is restored, not cleared, because controller_notify may have set it
        // before calling and still counts on it.
        const char guard = x->fontguard;
        x->fontguard = 1;
        atom a[2];
        atom_setsym(a, name ? name : qs(""));
        // The command line gets 1.1 times the size, so 10 becomes 11. A size of 0 is sent when
        // only the name changes.
        atom_setfloat(a + 1, size > 0 ? 1.1 * size : 0);
        object_method_typed(x->repler, qs("setfont"), 2, a, nullptr);
        x->fontguard = guard;
    }
    // The font panel shows what the console now has.
    qor::editor::fonts::fontpanel_clientwindow_setfontinfo(&x->ob, name ? name : x->fontname, x->fontface,
                                                           size > 0 ? size : x->fontsize);
    // The command line's height depends on its font, so the viewer's share has to be worked out
    // again.
    controller_layout(x);
}

long controller_showstandalone(bool from_interface) {
    if (qor_target_flags_get() & QOR_TARGET_EDITOR_NODB) return -1;
    if (hostsequencer()) {
        // In the host sequencer the window opens later from the queue, so the 0 returned says only
        // that the request was accepted. The interface flag is dropped on this path.
        defer_low(nullptr, as_method(show_standalone_deferred), nullptr, 0, nullptr);
        return 0;
    }
    return show_standalone_now(from_interface);
}

t_qorwindowcontroller *controller_standalone() { return g_standalone; }

// Only the address is looked up and the pointer is not followed, so command_line_entered can ask
// after running a line that may have freed the controller.
bool controller_alive(const t_qorwindowcontroller *x) { return x && g_live->count(x) != 0; }

object *controller_standalonepatcher() { return g_standalone ? g_standalone->patcher : nullptr; }

// Makes a new sidebar console for the host view and returns its view, or null. Once the patcher
// exists the controller is not freed here; it goes with its patcher.
object *qorwindowcontroller_drawer(object *hostview) {
    if (!hostview) return nullptr;
    atom a;
    atom_setlong(&a, 1);
    auto *x = static_cast<t_qorwindowcontroller *>(object_new_typed(qs("nobox"), qs("qorwindowcontroller"), 1, &a));
    if (!x) return nullptr;
    if (!x->patcher) {
        object_free(x);
        return nullptr;
    }
    object *hostpatcher = object_attr_getobj(hostview, qs("patcher"));
    // The host's patcher serves as the active one until the view is placed in the drawer, when
    // entered_drawer works out the current tab.
    x->activepatcher = hostpatcher;
    if (x->repler) object_attr_setobj(x->repler, qs("controllee"), hostpatcher);
    return show(x, true);
}

void controller_showoutput(object *o) {
    if (!o) return;
    object *patcher = nullptr;
    object_obex_lookup(o, qs("#P"), &patcher);
    object *view = patcher ? jpatcher_get_firstview(patcher) : nullptr;
    if (!view) return;
    // Goes from the object to its patcher, to that patcher's first view, and on to the sidebar's
    // view, whose owner is the controller. A missing link ends it quietly.
    auto *sidebar = static_cast<object *>(object_method(view, qs("keepopenqorsidebar")));
    object *owner = sidebar ? object_attr_getobj(sidebar, qs("owner")) : nullptr;
    // The class is checked before the cast below, because a view's owner can be another kind of
    // object.
    if (!owner || object_classname(owner) != qs("qorwindowcontroller")) return;
    filter_to_one(reinterpret_cast<t_qorwindowcontroller *>(owner), 3, o);
}

namespace {
// The console is looked up when the task runs, not when it is queued, so one that has gone in the
// meantime is skipped.
void clear_console(void *, symbol *, long, atom *) {
    if (object *console = console_object()) object_method(console, qs("clear"));
}
}  // namespace

void qorwindowcontroller_clearall() { defer(nullptr, as_method(clear_console), nullptr, 0, nullptr); }

void controller_saved_rect(double r[4]) { std::copy(g_rect, g_rect + 4, r); }
symbol *controller_fontname() { return g_fontname ? g_fontname : qs("Arial"); }
double controller_fontsize() { return g_fontsize; }

void qorwindowcontroller_initclass() {
    // Further calls do nothing, so the class and the preferences are defined once.
    if (g_controller_class) return;
    qorclass *c = class_new("qorwindowcontroller", as_method(controller_new), as_method(controller_free),
                            sizeof(t_qorwindowcontroller), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    struct direct {
        method m;
        const char *name;
    };
    // These are called directly with untyped arguments, so each function's parameters must match
    // what its senders pass; the casts hide a mismatch from the compiler.
    const direct rows[] = {
        {as_method(controller_notify), "notify"},
        {as_method(controller_saveto), "saveto"},
        {as_method(controller_caninspect), "caninspect"},
        {as_method(controller_gettypelist), "gettypelist"},
        {as_method(controller_getdefext), "getdefext"},
        {as_method(controller_getdeftype), "getdeftype"},
        {as_method(controller_refreshcommands), "refreshcommands"},
        {as_method(controller_performsearch), "performsearch"},
        {as_method(controller_fontinfochanged), "fontinfochanged"},
        {as_method(controller_rootpatcherview), "rootpatcherview"},
        {as_method(controller_currenttabpatcherview), "currenttabpatcherview"},
        {as_method(controller_insertsearchrow), "insertsearchrow"},
        {as_method(controller_deletesearchrow), "deletesearchrow"},
        {as_method(controller_searchchanged), "searchchanged"},
        {as_method(controller_vis), "vis"},
        {as_method(controller_filterbyobject), "filterbyobject"},
        {as_method(controller_filterbydevice), "filterbydevice"},
    };
    for (const direct &r : rows) class_addmethod(c, r.m, r.name, ARG_DIRECT, 0);
    add_attributes(c);
    qor::editor::fonts::fontpanel_clientwindow_initclass(c);
    // Commands, attributes and font panel support are added before the class is registered.
    // g_controller_class is set after that, so controller_new works only with the finished class.
    controller_register_commands(c);
    class_register(qs("nobox"), c);
    g_controller_class = c;
    define_preferences();
}

}  // namespace qor::editor::console
