// The quit road and the window services around it. Windows answer through
// their class, "jwind" in "nobox": "closeall" asks every window to close
// (non-zero when one refused, for example when a save prompt was
// cancelled) and "iterate" calls a function for each window. Without that
// class nothing is there to refuse, and the road goes straight on to quit.
#include "app/shell/quit_road.h"

#include <algorithm>
#include <vector>

#include "app/console/console_window.h"
#include "app/pending_services.h"
#include "app/qor_receiver.h"
#include "app/shell/shell.h"
#include "app/shell/workspace.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using qor::kernel::fn_cast;

// Set only while the road runs, on the main thread.
bool g_quit_in_progress = false;

// The window class's method, or null.
method window_class_method(const char *name) {
    qorclass *c = class_getifloaded(gensym("nobox"), gensym("jwind"), nullptr);
    if (!c) return nullptr;
    method m = class_method(c, gensym(name));
    return m && m != reinterpret_cast<method>(method_false) ? m : nullptr;
}

void set_quitting(char on) {
    if (object *x = qor::app::bound_receiver()) object_attr_setchar(x, gensym("quitting"), static_cast<unsigned char>(on));
}

// True when every window closed (or there is none to ask).
bool all_windows_closed() {
    method closeall = window_class_method("closeall");
    return !closeall || fn_cast<long (*)()>(closeall)() == 0;
}

long gather_shown_toplevel(object *p, void *arg) {
    if (!jpatcher_get_parentpatcher(p) && jpatcher_get_firstview(p))
        static_cast<std::vector<object *> *>(arg)->push_back(p);
    return 0;
}

std::vector<object *> shown_toplevel_patchers() {
    std::vector<object *> all;
    patcher_eachdo(gather_shown_toplevel, &all);
    return all;
}

// Asked of the patchers that are left, not of p itself, which closing
// another patcher may have freed.
bool still_shown(object *p) {
    const std::vector<object *> open = shown_toplevel_patchers();
    return std::find(open.begin(), open.end(), p) != open.end();
}

// Without the interface a patcher that was opened has views but no window,
// so "closeall" does not reach it: each is closed here as closing its
// window would, every view told "close" (the last frees the patcher), so
// that its closebang and freebang objects bang while the console still
// prints. A view that stays after "close" refused it.
void close_windowless_patchers() {
    for (object *p : shown_toplevel_patchers()) {
        object *refused = nullptr;
        while (still_shown(p)) {
            object *view = jpatcher_get_firstview(p);
            if (view == refused) break;
            object_method(view, gensym("close"));
            refused = view;
        }
    }
}

}  // namespace

namespace qor::app {

// The window class stops at the first function that answers non-zero: the
// function here answers nothing, so it is called through one that answers 0.
void *each_window(void (*fn)(object *window, void *arg), void *arg) {
    method iterate = window_class_method("iterate");
    if (!iterate || !fn) return nullptr;
    struct call {
        void (*fn)(object *, void *);
        void *arg;
    } c{fn, arg};
    auto each = +[](object *window, void *data, object *) -> long {
        auto *k = static_cast<call *>(data);
        k->fn(window, k->arg);
        return 0;
    };
    return fn_cast<void *(*)(long (*)(object *, void *, object *), void *)>(iterate)(each, &c);
}

}  // namespace qor::app

extern "C" {

void wind_quit(void) {
    object *workspace = qorworkspace_getglobal();
    if (g_quit_in_progress) return;
    g_quit_in_progress = true;
    bool decided = false;
    if (msg_debug_intraceloop()) {
        wind_advise_explain(nullptr, "Quitting is not possible now",
                            "Before you can quit, you need to finish debugging", "OK", nullptr, nullptr);
    } else {
        set_quitting(1);
        qorworkspace_notifymightquit(workspace);
        if (!all_windows_closed()) {
            set_quitting(0);
        } else {
            if (qor::app::runs_without_interface()) close_windowless_patchers();
            decided = true;
            qor_quitflag_set(1);
            qorworkspace_notifywillquit(workspace);
            void *app = gensym("qorapplication")->binding;
            if (app && qor::kernel::is_object(app)) object_method(app, gensym("quit"), reinterpret_cast<void *>(1));
        }
    }
    if (!decided) qorworkspace_notifyquitcancelled(workspace);
    g_quit_in_progress = false;
}

void wind_clean(object *wind) {
    if (!wind || !qor::kernel::is_object(wind)) return;
    object *patcher = object_attr_getobj(wind, gensym("patcher"));
    if (patcher && qor::kernel::is_object(patcher)) object_attr_setchar(patcher, gensym("dirty"), 0);
}

void *wind_allclean(void) {
    return qor::app::each_window([](object *window, void *) { wind_clean(window); }, nullptr);
}

object *jpatcher_frontmost_or_qorwindow(void) {
    object *x = qor::app::bound_receiver();
    object *window = x ? object_attr_getobj(x, gensym("activewindow")) : nullptr;
    if (window && qor::kernel::is_object(window)) {
        auto *assoc = static_cast<object *>(object_method(window, gensym("getassoc")));
        object *patcher =
            assoc && qor::kernel::is_object(assoc) ? object_attr_getobj(assoc, gensym("patcher")) : nullptr;
        if (patcher && jpatcher_is_patcher(patcher)) {
            object *view = jpatcher_get_firstview(patcher);
            if (view && object_attr_getlong(view, gensym("visible"))) return patcher;
        }
    }
    qorwindowcontroller_showstandalone();
    return qorwindowcontroller_getstandalonepatcher();
}

}  // extern "C"
