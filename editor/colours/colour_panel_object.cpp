// The shared colour panel and its colour proxies. The panel stands between
// the desktop's colour window and whichever client owns it through a proxy;
// with no owner, a picked colour goes to the selection of the front patcher
// window as one undoable change.
#include <juce_events/juce_events.h>

#include <vector>

#include "editor/colours/colour_tools.h"
#include "kernel/model/object_model.h"
#include "qor/qor_panels.h"

using qor::kernel::as_method;

namespace qor::editor::colours {

namespace {

struct t_colorpanel;

// Finds the end of a drag by polling the mouse button. "armed" makes the release be told once: the
// tick that sees the button up clears it, and later ticks do nothing until start_tracking arms it
// again.
class ColorPanelMouseTrackTimer final : public juce::Timer {
public:
    explicit ColorPanelMouseTrackTimer(t_colorpanel *panel) : panel_(panel) {}
    void timerCallback() override;
    t_colorpanel *panel_;
    long armed = 0;
};

// The one panel object. "ob" comes first so that a pointer to the panel is also a pointer to its
// object header. "proxy" is the current owner, or null when colours go to the selection, and
// "timer" stays null until the first tracking.
struct t_colorpanel {
    object ob;
    t_colorproxy *proxy;
    t_jrgba colour;
    char shown;
    char tracking;
    ColorPanelMouseTrackTimer *timer;
};

qorclass *g_panel_class = nullptr;
qorclass *g_proxy_class = nullptr;
t_colorpanel *s_colorpanel_instance = nullptr;
// Null until colorpanel_initclass sets them. Messages are compared with them by pointer.
symbol *ps_colorchanged, *ps_paneldetaching, *ps_panelattaching, *ps_colormouseup;

void stop_tracking(t_colorpanel *x) {
    if (!x || !x->tracking) return;
    if (x->timer) x->timer->stopTimer();
    x->tracking = 0;
}

// Notifies before detaching, since the proxy hears the panel only while it is attached. It can
// then close an open gesture with its client. Without an owner this does nothing.
void detach_proxy(t_colorpanel *x) {
    t_colorproxy *old = x->proxy;
    if (!old) return;
    object_notify(x, ps_paneldetaching, nullptr);
    object_detach_byptr(old, x);
    x->proxy = nullptr;
}

void ColorPanelMouseTrackTimer::timerCallback() {
    if (!armed) return;
    // Without a button service the button counts as up, so the gesture ends at the first tick.
    const bool down = services().left_button_down && services().left_button_down();
    if (down) return;
    armed = 0;
    object_notify(panel_, ps_colormouseup, nullptr);
}

void start_tracking(t_colorpanel *x) {
    if (!x->timer) x->timer = new ColorPanelMouseTrackTimer(x);  // kept for the life of the program
    x->timer->armed = 1;
    x->timer->startTimer(100);
    x->tracking = 1;
}

// --- The panel's messages ---------------------------------------------------------------------

// Two lists of objects from a view's attribute.
long object_list(object *view, const char *name, long *count, atom **atoms) {
    *count = 0;
    *atoms = nullptr;
    // Count and pointer start at zero and null, so the attribute call supplies the memory, which
    // append_listed frees.
    return object_attr_getvalueof(view, S(name), count, atoms);
}

// The patcher view of the front window, or null.
object *front_view() {
    object *wind = interface_gettopnonfloatingwindow();
    if (!wind || object_classname(wind) != S("jwind")) return nullptr;
    object *view = object_attr_getobj(wind, S("commandtarget"));
    // Null too when the front window's command target is something other than a patcher view, so
    // colours then go nowhere.
    return view && object_classname(view) == S("patcherview") ? view : nullptr;
}

// The objects of a view's attribute that lists objects, appended.
void append_listed(object *view, const char *name, std::vector<object *> &objects) {
    long n = 0;
    atom *listed = nullptr;
    object_list(view, name, &n, &listed);
    for (long i = 0; i < n; ++i)
        if (atom_gettype(listed + i) == ATOM_OBJ && atom_getobj(listed + i)) objects.push_back(atom_getobj(listed + i));
    if (listed) sysmem_freeptr(listed);
}

// The attribute that holds an object's colour: the one its "colorattrname"
// names, "color" without one, or the style map's "color" attribute when the
// object has no attribute of that name.
symbol *colour_attr_of(object *o) {
    symbol *name = object_attr_get(o, S("colorattrname")) ? object_attr_getsym(o, S("colorattrname")) : nullptr;
    if (!name || name == S("")) name = S("color");
    if (!object_attr_get(o, name)) {
        if (symbol *styled = object_attr_attrname_forstylemap(o, S("color"))) name = styled;
    }
    return name;
}

// The colour of the front window's selection (its first cord, else its
// first box); false without a selection.
bool selection_colour(t_jrgba *c) {
    // "c" is written only on success, which lets colorpanel_show_unowned preload it with a
    // fallback colour.
    object *view = front_view();
    if (!view) return false;
    std::vector<object *> objects;
    append_listed(view, "selectedlines", objects);
    append_listed(view, "selectedboxes", objects);
    t_jrgba read{};
    if (objects.empty() || object_attr_getjrgba(objects.front(), colour_attr_of(objects.front()), &read) != 0)
        return false;
    *c = read;
    return true;
}

// Gives the colour to each selected box and cord, through the patcher's controller when there is
// one. An empty selection returns before a transaction is opened, so no empty undo step arises.
void colour_selection(const t_jrgba *c) {
    object *view = front_view();
    if (!view) return;
    std::vector<object *> objects;
    append_listed(view, "selectedboxes", objects);
    append_listed(view, "selectedlines", objects);
    if (objects.empty()) return;
    object *patcher = patcherview_get_patcher(view);
    object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (controller) jpatchercontroller_coalesce_next_transaction(controller);
    // "editactive" is raised on the objects that have it for the time of the change and lowered
    // again before the transaction ends.
    for (object *o : objects)
        if (object_attr_get(o, S("editactive"))) object_attr_setlong(o, S("editactive"), 1);
    if (controller) jpatchercontroller_begintransaction_localized(controller, S("colorchange"));
    for (object *o : objects) {
        symbol *name = colour_attr_of(o);
        if (controller) {
            jpatchercontroller_setcolorattr(controller, 1, &o, name, 0, c->red, c->green, c->blue, c->alpha);
        } else {
            t_jrgba copy = *c;
            object_attr_setcolor(o, name, &copy);  // no controller: applied directly, not undoable
        }
    }
    for (object *o : objects)
        if (object_attr_get(o, S("editactive"))) object_attr_setlong(o, S("editactive"), 0);
    if (controller) jpatchercontroller_endtransaction(controller);
}

// With an owner the colour goes to that proxy alone and the selection stays untouched. Without one
// it goes to the selection.
void colorpanel_colorchanged(t_colorpanel *x, t_jrgba *c) {
    if (!c) return;
    if (x->proxy) {
        object_notify(x, ps_colorchanged, c);
        return;
    }
    colour_selection(c);
}

void panel_closed(t_colorpanel *x) {
    // Closing can be reported by "panelclosing" and by "free"; the flag lets just the first of
    // them do the work.
    if (!x->shown) return;
    cocoa_utils_colorpanel_init(nullptr);
    stop_tracking(x);
    detach_proxy(x);
    x->shown = 0;
}

void colorpanel_panelclosing(t_colorpanel *x) { panel_closed(x); }

t_qor_err colorpanel_notify(t_colorpanel *x, symbol *, symbol *msg, void *, void *) {
    if (msg == S("free")) panel_closed(x);
    return 0;
}

void *colorpanel_new() {
    auto *x = static_cast<t_colorpanel *>(object_alloc(g_panel_class));
    if (!x) return nullptr;
    x->proxy = nullptr;
    x->colour = {0, 0, 0, 1};
    x->shown = 0;
    x->tracking = 0;
    x->timer = nullptr;
    object_register(S("nobox"), symbol_unique(), x);
    return x;
}

void colorpanel_free(t_colorpanel *) {}

// --- The proxy -------------------------------------------------------------------------------------

void report(t_colorproxy *p, long type, t_jrgba *c) {
    // A proxy has no callback until colorproxy_new sets it, hence the test.
    if (p->callback) p->callback(p->data, type, c);
}

// Turns the panel's notices into gestures. State 1 means the next colour begins one, 2 that one is
// running, 3 that it has ended. Three colours, a release and another colour are reported as 1, 2,
// 2, kGestureEnds, 1.
t_qor_err colorproxy_notify(t_colorproxy *p, symbol *, symbol *msg, void *, void *data) {
    if (msg == ps_panelattaching) {
        p->state = 1;
    } else if (msg == ps_colorchanged) {
        long type = p->state;
        // After an ended gesture the next colour starts a new one, so the state goes back to 1
        // before the report.
        if (p->state >= 3) type = p->state = 1;
        report(p, type, static_cast<t_jrgba *>(data));
        // The first colour of a gesture starts the timer, which will notice the release. Later
        // colours are in state 2 and skip this.
        if (p->state == 1 && s_colorpanel_instance) {
            start_tracking(s_colorpanel_instance);
            p->state = 2;
        }
    } else if (msg == ps_paneldetaching) {
        // A running gesture is closed before the client hears that the panel has left. In states 1
        // and 3 none is open, so only kPanelLeft is sent.
        if (p->state != 1 && p->state != 3) {
            report(p, kGestureEnds, nullptr);
            p->state = 3;
        }
        report(p, kPanelLeft, nullptr);
    } else if (msg == ps_colormouseup) {
        if (p->state <= 2) {
            report(p, kGestureEnds, nullptr);
            p->state = 3;
        }
    }
    return 0;
}

// While suppressed() holds, the request is dropped, and that includes one that would release the
// panel.
void colorproxy_enable(t_colorproxy *p, t_jrgba *c, long show) {
    if (suppressed()) return;
    colorpanel_enable(p, c, show);
}

void *colorproxy_construct(symbol *, long, atom *) {
    auto *p = static_cast<t_colorproxy *>(object_alloc(g_proxy_class));
    if (!p) return nullptr;
    p->callback = nullptr;
    p->data = nullptr;
    p->state = 1;
    return p;
}

void colorproxy_free(t_colorproxy *p) {
    t_colorpanel *x = s_colorpanel_instance;
    if (!x) return;
    stop_tracking(x);
    // If this proxy owns the panel, detaching it calls the client's callback one last time, so the
    // client's data must still be alive when it frees its proxy.
    if (x->proxy == p) detach_proxy(x);
}

}  // namespace

// Hooks for the surrounding program, returned by reference so it can fill them in. One left empty
// is tolerated by the timer.
outside_services &services() {
    static outside_services s;
    return s;
}

void colorpanel_initclass() {
    // Makes a second call harmless: the classes and the panel are made once.
    if (g_panel_class) return;
    qorclass *c = class_new("colorpanel", as_method(colorpanel_new), as_method(colorpanel_free),
                            sizeof(t_colorpanel), nullptr, 0);
    class_addmethod(c, as_method(colorpanel_colorchanged), "colorchanged", ARG_DIRECT, 0);
    class_addmethod(c, as_method(colorpanel_panelclosing), "panelclosing", 0);
    class_addmethod(c, as_method(colorpanel_notify), "notify", ARG_DIRECT, 0);
    class_register(S("nobox"), c);
    g_panel_class = c;

    qorclass *pc = class_new("colorproxy", as_method(colorproxy_construct), as_method(colorproxy_free),
                             sizeof(t_colorproxy), nullptr, ARG_ATOMS, 0);
    class_addmethod(pc, as_method(colorproxy_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(pc, as_method(colorproxy_enable), "enable", ARG_DIRECT, 0);
    class_register(S("nobox"), pc);
    g_proxy_class = pc;

    colorselector_register();

    ps_colorchanged = S("colorchanged");
    ps_paneldetaching = S("paneldetaching");
    ps_panelattaching = S("panelattaching");
    ps_colormouseup = S("colormouseup");
    // Comes last, as colorpanel_new allocates from g_panel_class and the notices use the symbols
    // set above.
    s_colorpanel_instance = static_cast<t_colorpanel *>(colorpanel_new());
}

object *colorpanel_instance() { return s_colorpanel_instance ? &s_colorpanel_instance->ob : nullptr; }

t_colorproxy *colorproxy_new(colorproxy_callback callback, void *data) {
    if (!g_proxy_class) return nullptr;
    // Calls the constructor directly, then fills in the client. The proxy does not own the panel
    // yet; colorpanel_enable gives it that.
    auto *p = static_cast<t_colorproxy *>(colorproxy_construct(nullptr, 0, nullptr));
    if (!p) return nullptr;
    p->callback = callback;
    p->data = data;
    p->state = 1;
    return p;
}

void colorpanel_enable(t_colorproxy *proxy, const t_jrgba *colour, long show) {
    t_colorpanel *x = s_colorpanel_instance;
    if (!x) return;
    // A null colour means release. The panel is given up only if this proxy is the owner, so a
    // former client cannot take it from the present one.
    if (!colour) {
        stop_tracking(x);
        if (proxy && x->proxy == proxy) detach_proxy(x);
        return;
    }
    // The old owner is told it lost the panel before the new one is attached. When the owner stays
    // the same, this is skipped and its gesture state is kept.
    if (proxy != x->proxy) {
        detach_proxy(x);
        x->proxy = proxy;
        if (proxy) {
            object_attach_byptr(proxy, x);
            // Sent after attaching, so the new proxy hears it and returns to state 1.
            object_notify(x, ps_panelattaching, nullptr);
        }
    }
    x->colour = *colour;
    // Without "show" just the colour in the window is updated; whether it is open stays as it was.
    // The panel keeps its own copy of the colour, so the caller's may go.
    if (!show) {
        cocoa_utils_colorpanel_setcolor(&x->colour);
    } else {
        cocoa_utils_colorpanel_init(&x->ob);
        cocoa_utils_colorpanel_show(&x->colour, 1);
        x->shown = 1;
    }
}

// Opened on a selection, the panel shows its colour (it follows the
// selection only from then on).
void colorpanel_show_unowned(const t_jrgba *colour) {
    if (!s_colorpanel_instance) return;
    // The given colour, or else the panel's last one, is the fallback; the selection's colour
    // replaces it if there is a selection. Passing a null proxy then detaches a former owner.
    t_jrgba shown = colour ? *colour : s_colorpanel_instance->colour;
    selection_colour(&shown);
    colorpanel_enable(nullptr, &shown, 1);
}

t_colorproxy *colorpanel_attached() { return s_colorpanel_instance ? s_colorpanel_instance->proxy : nullptr; }
t_jrgba colorpanel_colour() { return s_colorpanel_instance ? s_colorpanel_instance->colour : t_jrgba{0, 0, 0, 1}; }
bool colorpanel_shown() { return s_colorpanel_instance && s_colorpanel_instance->shown; }
void colorpanel_stoptracking() { stop_tracking(s_colorpanel_instance); }
bool colorpanel_tracking() { return s_colorpanel_instance && s_colorpanel_instance->tracking; }

// Runs one tick by hand, without waiting for the timer's 100 ms. Does nothing before the first
// tracking.
void colorpanel_track_tick() {
    if (s_colorpanel_instance && s_colorpanel_instance->timer) s_colorpanel_instance->timer->timerCallback();
}

void colorpanel_notify_selection_changed(const t_jrgba *selection_colour) {
    t_colorpanel *x = s_colorpanel_instance;
    // The panel follows the selection only while it is open and unowned; otherwise a change of
    // selection would overwrite the colour its owner is editing.
    if (!x || !x->shown || x->proxy || !selection_colour) return;
    x->colour = *selection_colour;
    cocoa_utils_colorpanel_setcolor(&x->colour);
}

}  // namespace qor::editor::colours
