// "thispatcher": hands every message it receives to the patcher it sits in,
// on the main thread, and gives the patcher's replies to window queries and
// to "path" its two outlets while it delivers.
#include <cstdio>

#include "kernel/messaging/symbol_by_text.h"
#include "patcher/model/patcher_tree.h"

namespace qor::patcher {

namespace {

struct t_thispatcher {
    object ob;
    object *patcher;  // attached to it, forgotten when it goes
    void *left;       // window replies
    void *right;      // path replies
    char savewindow;
};

qorclass *g_class = nullptr;

// The thispatcher whose message this thread delivers.
thread_local t_thispatcher *t_current = nullptr;

symbol *pound_Q() {
    static symbol *const s = S("#Q");
    return s;
}

void *thispatcher_new(symbol *, long, atom *) {
    auto *x = static_cast<t_thispatcher *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->patcher = creating_patcher();
    if (x->patcher) object_attach_byptr(x, x->patcher);
    x->right = outlet_new(x, nullptr);
    x->left = outlet_new(x, nullptr);
    // The "#Q" lines of a legacy text that follow reach the newest one.
    pound_Q()->binding = x;
    return x;
}

void thispatcher_free(t_thispatcher *x) {
    if (pound_Q()->binding == x) pound_Q()->binding = nullptr;
    if (x->patcher) object_detach_byptr(x, x->patcher);
    x->patcher = nullptr;
    if (t_current == x) t_current = nullptr;
}

t_qor_err thispatcher_notify(t_thispatcher *x, symbol *, symbol *msg, void *sender, void *) {
    if (msg == psyms().free && sender == x->patcher) {
        object_detach_byptr(x, x->patcher);
        x->patcher = nullptr;
    }
    return 0;
}

// Runs on the main thread: this object is the current one while the
// patcher handles the message.
void deliver(t_thispatcher *x, symbol *s, short argc, atom *argv) {
    object *p = x->patcher;
    if (!is_patcher(p) || !s) return;
    t_thispatcher *previous = t_current;
    t_current = x;
    static symbol *const bgcolor = S("bgcolor");
    static symbol *const locked_bgcolor = S("locked_bgcolor");
    typedmess(p, s == bgcolor ? locked_bgcolor : s, argc, argv);
    t_current = previous;
}

void thispatcher_anything(t_thispatcher *x, symbol *s, long ac, atom *argv) {
    const auto argc = static_cast<short>(ac);
    static symbol *const replace = S("replace");
    static symbol *const patcher = S("patcher");
    static symbol *const wclose = S("wclose");
    static symbol *const window = S("window");
    // Queued work names this object: it is dropped when the object goes.
    if (s == replace || s == patcher || s == wclose || (s == window && pound_Q()->binding != x))
        defer_low(x, as_method(deliver), s, argc, argv);
    else
        defer_medium(x, as_method(deliver), s, argc, argv);
}

void thispatcher_end(t_thispatcher *x) {
    if (pound_Q()->binding == x) pound_Q()->binding = nullptr;
}

void thispatcher_savewindow(t_thispatcher *x, t_atom_long on) { x->savewindow = on ? 1 : 0; }

void thispatcher_save(t_thispatcher *x, t_binbuf *b) {
    if (!b) return;
    binbuf_vinsert(b, const_cast<char *>("ss"), S("#N"), S("thispatcher"));
    if (x->savewindow) {
        if (x->patcher) object_method(x->patcher, S("savewindow"), b, pound_Q());
        binbuf_vinsert(b, const_cast<char *>("ssl"), pound_Q(), S("savewindow"), 1L);
    }
    binbuf_vinsert(b, const_cast<char *>("ss"), pound_Q(), S("end"));
}

void thispatcher_assist(t_thispatcher *, void *, long m, long a, char *s) {
    if (!s) return;
    const char *text = m == 1 ? " Messages (write,dispose,etc.) to Send to Patcher"
                              : (a == 0 ? " Output From window info Messages" : " Pathname If patcher Is a File");
    std::snprintf(s, 500, "%s", text);
}

// The tab host: the top patcher for a patcher shown on its tab, else the parent.
object *tab_host(object *p) {
    object *host = nullptr;
    if (object_attr_getlong(p, S("showontab")) == 2)
        host = jpatcher_gettoppatcher(p);
    else
        host = jpatcher_getparentpatcher(p);
    return is_patcher(host) ? host : p;
}

void show_tab(t_thispatcher *x, symbol *, short argc, atom *argv) {
    if (argc < 1 || !is_patcher(x->patcher)) return;
    object *host = tab_host(x->patcher);
    object *tab = nullptr;
    if (atom_gettype(argv) == ATOM_LONG)
        tab = static_cast<object *>(object_method(host, S("gettabpatcherbyindex"),
                                                  reinterpret_cast<void *>(static_cast<intptr_t>(atom_getlong(argv)))));
    else if (atom_gettype(argv) == ATOM_SYM)
        tab = static_cast<object *>(object_method(host, S("gettabpatcherbyname"), atom_getsym(argv)));
    if (!is_patcher(tab)) return;
    const std::vector<object *> views = views_of(tab);
    if (!views.empty()) object_method(views.front(), S("showtab"));
}

void thispatcher_setactivetab(t_thispatcher *x, symbol *s, long argc, atom *argv) {
    if (argc < 1) return;
    defer_medium(x, as_method(show_tab), s, 1, argv);
}

object *thispatcher_attr_target(t_thispatcher *x) { return x->patcher; }

}  // namespace

}  // namespace qor::patcher

using namespace qor::patcher;

extern "C" {

void thispatcher_initclass(void) {
    if (g_class) return;
    qorclass *c = class_new("thispatcher", as_method(thispatcher_new), as_method(thispatcher_free),
                            sizeof(t_thispatcher), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(thispatcher_end), "end", 0);
    class_addmethod(c, as_method(thispatcher_savewindow), "savewindow", ARG_LONG, 0);
    class_addmethod(c, as_method(thispatcher_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(thispatcher_save), "save", ARG_DIRECT, 0);
    class_addmethod(c, as_method(thispatcher_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(thispatcher_setactivetab), "setactivetab", ARG_ATOMS, 0);
    class_addmethod(c, as_method(thispatcher_attr_target), "attr_target", ARG_DIRECT, 0);
    class_addmethod(c, as_method(thispatcher_notify), "notify", ARG_DIRECT, 0);
    if (class_register(psyms().box, c) != 0) {
        class_free(c);
        return;
    }
    g_class = c;
}

void *thispatcher_getoutlet1(void) { return t_current ? t_current->left : nullptr; }
void *thispatcher_getoutlet2(void) { return t_current ? t_current->right : nullptr; }

}  // extern "C"
