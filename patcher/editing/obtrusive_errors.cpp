// The errors a patcher window's message bar shows. Each patcher with a
// window keeps its list in a holder object of its own; the holder watches
// the objects and owners its errors name and withdraws an error when one of
// them is freed, so the list never names a freed object.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "patcher/editing/editor_services.h"
#include "patcher/model/patcher_records.h"

namespace {

using namespace qor::patcher;

struct error_entry {
    object *object_;
    object *owner;
    long param;
    std::string message;
    std::string linktext, hyperlink;
    bool haslink, hashyperlink;
    symbol *dontshowid;
};

struct t_errorlist {
    object ob;
    object *patcher;
    std::vector<error_entry> *entries;
    std::vector<object *> *watched;  // the objects it is attached to
    char freeing;
};

qorclass *g_errorlist_class = nullptr;

symbol *list_key() {
    static symbol *const k = gensym("##obtrusiveerrors##");
    return k;
}

t_errorlist *list_of(object *p, bool make);

void remove_entry(t_errorlist *l, size_t index, bool notify_patcher) {
    if (index >= l->entries->size()) return;
    error_entry e = (*l->entries)[index];
    l->entries->erase(l->entries->begin() + static_cast<long>(index));
    if (e.owner) object_method(e.owner, gensym("errordismissed"), reinterpret_cast<void *>(e.param));
    if (notify_patcher && !l->freeing) jpatcher_patchernotify(l->patcher, gensym("obtrusiveerror"));
}

// A watched object is being freed: its errors go, without a word to it.
t_qor_err errorlist_notify(t_errorlist *l, symbol *, symbol *msg, void *sender, void *) {
    if (msg != gensym("free") || !sender) return 0;
    auto *gone = static_cast<object *>(sender);
    std::erase(*l->watched, gone);
    bool changed = false;
    for (size_t i = 0; i < l->entries->size();) {
        error_entry &e = (*l->entries)[i];
        if (e.owner == gone) e.owner = nullptr;
        if (e.object_ == gone) {
            remove_entry(l, i, false);
            changed = true;
            continue;
        }
        ++i;
    }
    if (changed && !l->freeing) jpatcher_patchernotify(l->patcher, gensym("obtrusiveerror"));
    return 0;
}

void watch(t_errorlist *l, object *x) {
    if (!x || x == &l->ob || x == l->patcher) return;
    if (std::find(l->watched->begin(), l->watched->end(), x) != l->watched->end()) return;
    if (object_attach_byptr_register(l, x, gensym("nobox")) == 0) l->watched->push_back(x);
}

// Freed with its patcher: every owner hears of each of its errors going.
void errorlist_free(t_errorlist *l) {
    l->freeing = 1;
    while (!l->entries->empty()) remove_entry(l, 0, false);
    for (object *x : *l->watched) object_detach_byptr(l, x);
    delete l->entries;
    delete l->watched;
}

t_errorlist *list_of(object *p, bool make) {
    if (!is_patcher(p)) return nullptr;
    object *found = nullptr;
    if (object_obex_lookup(p, list_key(), &found) == 0 && found) return reinterpret_cast<t_errorlist *>(found);
    if (!make) return nullptr;
    if (!g_errorlist_class) {
        qorclass *c = class_new("jpatcher_errorlist", nullptr, as_method(errorlist_free), sizeof(t_errorlist),
                                nullptr, 0);
        class_addmethod(c, as_method(errorlist_notify), "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), c);
        g_errorlist_class = c;
    }
    auto *l = static_cast<t_errorlist *>(object_alloc(g_errorlist_class));
    if (!l) return nullptr;
    l->patcher = p;
    l->entries = new std::vector<error_entry>;
    l->watched = new std::vector<object *>;
    l->freeing = 0;
    object_obex_store(p, list_key(), &l->ob);
    return l;
}

object *parent_patcher(object *p) { return object_attr_getobj(p, gensym("parentpatcher")); }

// The first visible view of the patcher that has a window of its own.
object *window_view(object *p) {
    for (object *v : views_of(p))
        if (object_attr_getlong(v, psyms().viewownswindow) && object_attr_getlong(v, gensym("visible"))) return v;
    return nullptr;
}

// The patcher whose window shows p: p itself or the nearest ancestor with a
// window; p when none has one.
object *window_patcher(object *p, object **view) {
    *view = nullptr;
    object *q = p;
    for (int depth = 0; q && depth < 4096; ++depth) {
        if (object *v = window_view(q)) {
            *view = v;
            return q;
        }
        object *parent = parent_patcher(q);
        if (parent == q || !is_patcher(parent)) break;
        q = parent;
    }
    return p;
}

bool object_alive(object *x) { return x && x->magic == QOR_MAGIC; }

// A program without its interface never shows a message bar: what would
// have been shown there is an error on the console (and so on the terminal).
bool no_bar_will_show() {
    const auto headless = editor_services_get().runs_without_interface;
    return headless && headless();
}

// An error raised away from the main thread is added there.
void add_deferred(object *p, symbol *, short argc, atom *argv) {
    if (argc < 8 || !is_patcher(p)) return;
    object *x = atom_getobj(argv), *owner = atom_getobj(argv + 1);
    if (x && !object_alive(x)) return;
    if (owner && !object_alive(owner)) owner = nullptr;
    symbol *link = atom_getsym(argv + 4), *hyper = atom_getsym(argv + 5);
    symbol *dontshowid = atom_getsym(argv + 6);
    jpatcher_error_obtrusive_owner_options(p, x, atom_getsym(argv + 2)->name, owner, static_cast<long>(atom_getlong(argv + 3)),
                                           link == gensym("") ? nullptr : link->name,
                                           hyper == gensym("") ? nullptr : hyper->name,
                                           dontshowid == gensym("") ? nullptr : dontshowid,
                                           static_cast<long>(atom_getlong(argv + 7)));
}

// The commands a link may run: those the application attaches itself.
bool link_command_allowed(symbol *s) { return s == gensym("savesingletonspref"); }

}  // namespace

extern "C" {

void jpatcher_error_obtrusive_owner_options(object *patcher, object *x, const char *message, object *owner,
                                            long param, const char *linktext, const char *hyperlink,
                                            symbol *dontshowid, long options) {
    if (!message) return;
    if (!is_patcher(patcher)) {
        // No window to show it in: the console still does.
        object_error(x && x->magic == QOR_MAGIC ? x : nullptr, "%s", message);
        return;
    }
    if (!systhread_ismainthread()) {
        atom a[8];
        atom_setobj(a, x);
        atom_setobj(a + 1, owner);
        atom_setsym(a + 2, gensym(message));
        atom_setlong(a + 3, param);
        atom_setsym(a + 4, gensym(linktext ? linktext : ""));
        atom_setsym(a + 5, gensym(hyperlink ? hyperlink : ""));
        atom_setsym(a + 6, dontshowid ? dontshowid : gensym(""));
        atom_setlong(a + 7, options);
        defer_low(patcher, as_method(add_deferred), nullptr, 8, a);
        return;
    }
    object *view = nullptr;
    object *p = window_patcher(patcher, &view);
    if (no_bar_will_show()) object_error(object_alive(x) ? x : nullptr, "%s", message);
    t_errorlist *l = list_of(p, true);
    if (!l) return;
    for (const error_entry &e : *l->entries)
        if (e.message == message) return;
    error_entry e{x, owner, param, message, linktext ? linktext : "", hyperlink ? hyperlink : "",
                  linktext != nullptr, hyperlink != nullptr, dontshowid};
    l->entries->push_back(std::move(e));
    watch(l, x);
    watch(l, owner);
    jpatcher_patchernotify(p, gensym("obtrusiveerror"));
    if (!(options & 1) && view && zgetfn(view, gensym("vis"))) object_method(view, gensym("vis"));
}

void jpatcher_error_obtrusive_owner(object *patcher, object *x, const char *message, object *owner, long param,
                                    const char *linktext, const char *hyperlink, symbol *dontshowid) {
    jpatcher_error_obtrusive_owner_options(patcher, x, message, owner, param, linktext, hyperlink, dontshowid, 0);
}

void jpatcher_error_obtrusive(object *patcher, object *x, const char *message, const char *linktext,
                              const char *hyperlink, symbol *dontshowid) {
    jpatcher_error_obtrusive_owner_options(patcher, x, message, nullptr, 0, linktext, hyperlink, dontshowid, 0);
}

void jpatcher_clear_obtrusiveerror(object *patcher, long index) {
    t_errorlist *l = list_of(patcher, false);
    if (!l || index < 0) return;
    if (static_cast<size_t>(index) < l->entries->size())
        remove_entry(l, static_cast<size_t>(index), true);
    else
        jpatcher_patchernotify(patcher, gensym("obtrusiveerror"));
}

long jpatcher_clear_obtrusiveerror_matching_dontshowid(object *patcher, symbol *dontshowid) {
    t_errorlist *l = list_of(patcher, false);
    if (!l || !dontshowid) return -1;
    for (size_t i = 0; i < l->entries->size(); ++i)
        if ((*l->entries)[i].dontshowid == dontshowid) {
            remove_entry(l, i, true);
            return 0;
        }
    return -1;
}

long jpatcher_obtrusiveerror_count(object *patcher) {
    t_errorlist *l = list_of(patcher, false);
    return l ? static_cast<long>(l->entries->size()) : 0;
}

long jpatcher_get_obtrusiveerror(object *patcher, long index, object **x, symbol **message, object **owner,
                                 long *param, symbol **linktext, symbol **hyperlink, symbol **dontshowid) {
    if (x) *x = nullptr;
    if (message) *message = nullptr;
    t_errorlist *l = list_of(patcher, false);
    if (!l || index < 0 || static_cast<size_t>(index) >= l->entries->size()) return -1;
    const error_entry &e = (*l->entries)[static_cast<size_t>(index)];
    if (x) {
        if (object_alive(e.object_)) *x = e.object_;
        if (owner && object_alive(e.owner)) *owner = e.owner;
        if (param) *param = e.param;
    }
    if (message) *message = gensym(e.message.c_str());
    if (linktext && e.haslink) *linktext = gensym(e.linktext.c_str());
    if (hyperlink && e.hashyperlink) *hyperlink = gensym(e.hyperlink.c_str());
    if (dontshowid && e.dontshowid) *dontshowid = e.dontshowid;
    return 0;
}

void jpatcher_obtrusiveerror_linkclicked(object *, const char *, const char *hyperlink) {
    if (!hyperlink || std::strncmp(hyperlink, "qor:", 4) != 0) return;
    long argc = 0;
    atom *argv = nullptr;
    if (atom_setparse(&argc, &argv, hyperlink + 4) != 0 || !argv) return;
    if (argc > 0 && atom_gettype(argv) == ATOM_SYM) {
        symbol *command = atom_getsym(argv);
        auto *receiver = static_cast<object *>(gensym("qor")->binding);
        if (!link_command_allowed(command))
            object_error(nullptr, "%s: not a link command", command->name);
        else if (receiver)
            typedmess(receiver, command, static_cast<short>(argc - 1), argv + 1);
    }
    sysmem_freeptr(argv);
}

}  // extern "C"
