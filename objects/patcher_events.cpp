// Objects that bang when something happens to their patcher: "closebang"
// when one of its windows closes or hides (or its top-level patcher goes),
// "freebang" when it is freed, "savebang" when it is saved. A bang or a
// double-click bangs at once.
#include <unordered_map>

#include "kernel/messaging/symbol_by_text.h"
#include "objects/builtin_helpers.h"
#include "patcher/model/patcher_tree.h"
#include "qor/qor.h"

namespace {

using qor::objects::as_method;
using qor::objects::assist_text;

// --- closebang -----------------------------------------------------------------------------------

struct t_closebang {
    object ob;
    void *out;
    object *patcher;                               // attached; null once it goes
    std::unordered_map<object *, char> *views;     // attached views -> hidden
};

qorclass *g_closebang_class = nullptr;

void closebang_bang(t_closebang *x) { outlet_bang(x->out); }

bool first_view_of_top(t_closebang *x, object *view) {
    object *top = x->patcher ? jpatcher_gettoppatcher(x->patcher) : nullptr;
    const std::vector<object *> views = qor::patcher::views_of(top);
    return !views.empty() && views.front() == view;
}

// A view need not be registered yet: it is registered to be heard.
void attach_view(t_closebang *x, object *view) { object_attach_byptr_register(x, view, S("nobox")); }

void attach_views(t_closebang *x) {
    for (object *v : qor::patcher::views_of(x->patcher)) {
        if (x->views->contains(v)) continue;
        (*x->views)[v] = 0;
        attach_view(x, v);
    }
}

void *closebang_new(symbol *, long, atom *) {
    auto *x = static_cast<t_closebang *>(object_alloc(g_closebang_class));
    if (!x) return nullptr;
    object *p = nullptr;
    object_obex_lookup(x, S("#P"), &p);
    if (!qor::patcher::is_patcher(p)) p = qor::patcher::creating_patcher();
    if (p) {
        x->patcher = p;
        object_attach_byptr(x, p);
    }
    x->views = new std::unordered_map<object *, char>;
    attach_views(x);
    x->out = outlet_new(x, "bang");
    return x;
}

void closebang_free(t_closebang *x) {
    if (x->patcher) object_detach_byptr(x, x->patcher);
    for (auto &[view, hidden] : *x->views) object_detach_byptr(x, view);
    delete x->views;
}

void closebang_closebang(t_closebang *, symbol *) {}

// A view leaving: it bangs unless it was hidden (which banged already) or is
// the first view of the top-level patcher (whose freeing bangs).
void view_gone(t_closebang *x, object *view) {
    object_detach_byptr(x, view);
    auto it = x->views->find(view);
    if (it == x->views->end()) return;
    const char hidden = it->second;
    x->views->erase(it);
    if (!hidden && !first_view_of_top(x, view)) closebang_bang(x);
}

t_qor_err closebang_notify(t_closebang *x, symbol *, symbol *msg, void *sender, void *data) {
    const qor::patcher::patcher_symbols &k = qor::patcher::psyms();
    auto *from = static_cast<object *>(sender);
    if (from && from == x->patcher) {
        if (msg == k.linkview && data) {
            auto *view = static_cast<object *>(data);
            if (!x->views->contains(view)) attach_view(x, view);
            (*x->views)[view] = 0;
        } else if (msg == k.unlinkview && data) {
            view_gone(x, static_cast<object *>(data));
        } else if (msg == k.free) {
            object *p = x->patcher;
            object_detach_byptr(x, p);
            const bool top = jpatcher_gettoppatcher(p) == p;
            // The patcher's first window bangs through this; it may still be
            // freed after the patcher has gone, and must not bang again then.
            if (top) {
                const std::vector<object *> views = qor::patcher::views_of(p);
                if (!views.empty())
                    if (auto it = x->views->find(views.front()); it != x->views->end()) {
                        object_detach_byptr(x, views.front());
                        x->views->erase(it);
                    }
            }
            x->patcher = nullptr;
            if (top) closebang_bang(x);
        }
        return 0;
    }
    if (!from || !x->views->contains(from)) return 0;
    if (msg == k.attr_modified && data) {
        auto *name = static_cast<symbol *>(object_method(data, k.getname));
        if (name != S("visible")) return 0;
        const bool hidden = !patcherview_get_visible(from);
        (*x->views)[from] = hidden ? 1 : 0;
        if (hidden && !first_view_of_top(x, from)) closebang_bang(x);
    } else if (msg == k.free) {
        // A view may be freed before its patcher lets it go: the first view of
        // the top-level patcher waits for the patcher here too.
        view_gone(x, from);
    }
    return 0;
}

void closebang_assist(t_closebang *, void *, long, long a, char *s) {
    if (a == 0) assist_text(s, " Sends bang When Patcher Window Is Closed");
}

// --- freebang and savebang -----------------------------------------------------------------------

struct t_banger {
    object ob;
    void *out;
};

qorclass *g_freebang_class = nullptr;
qorclass *g_savebang_class = nullptr;

void *banger_new(qorclass *c) {
    auto *x = c ? static_cast<t_banger *>(object_alloc(c)) : nullptr;
    if (x) x->out = outlet_new(x, "bang");
    return x;
}

void *freebang_new(symbol *, long, atom *) { return banger_new(g_freebang_class); }
void *savebang_new(symbol *, long, atom *) { return banger_new(g_savebang_class); }

void banger_bang(t_banger *x) { outlet_bang(x->out); }

void freebang_assist(t_banger *, void *, long, long a, char *s) {
    if (a == 0) assist_text(s, " Sends bang When Patcher Is Freed");
}

void savebang_assist(t_banger *, void *, long, long a, char *s) {
    if (a == 0) assist_text(s, " Sends bang When Patcher Is Saved");
}

// bang, the traversal's own message (not sendable), double-click, assist.
void banger_initclass(qorclass *&slot, const char *name, method maker, const char *event, method assist) {
    if (slot) return;
    qorclass *c = class_new(name, maker, nullptr, sizeof(t_banger), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(banger_bang), "bang", 0);
    class_addmethod(c, as_method(banger_bang), event, ARG_DIRECT, 0);
    class_addmethod(c, as_method(banger_bang), "dblclick", ARG_DIRECT, 0);
    class_addmethod(c, assist, "assist", ARG_DIRECT, 0);
    qor::objects::register_box_class(slot, c);
}

}  // namespace

extern "C" {

void closebang_initclass(void) {
    if (g_closebang_class) return;
    qorclass *c = class_new("closebang", as_method(closebang_new), as_method(closebang_free), sizeof(t_closebang),
                            nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(closebang_bang), "bang", 0);
    class_addmethod(c, as_method(closebang_closebang), "closebang", ARG_DIRECT, 0);
    class_addmethod(c, as_method(closebang_bang), "dblclick", ARG_DIRECT, 0);
    class_addmethod(c, as_method(closebang_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(attach_views), "loadbang", ARG_DIRECT, 0);
    class_addmethod(c, as_method(closebang_notify), "notify", ARG_DIRECT, 0);
    qor::objects::register_box_class(g_closebang_class, c);
}

void freebang_initclass(void) {
    banger_initclass(g_freebang_class, "freebang", as_method(freebang_new), "freebang", as_method(freebang_assist));
}

void savebang_initclass(void) {
    banger_initclass(g_savebang_class, "savebang", as_method(savebang_new), "savebang", as_method(savebang_assist));
}

}  // extern "C"
