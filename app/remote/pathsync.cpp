// The path-sync object: keeps this process's search path in step with a
// peer process's. The search path tells the first instance of a folder added
// or about to be removed, and the instances pass it on to their peers; the
// peers' changes arrive as "addpath", "removepath" and "addpaths" and are not
// echoed back.
#include <cstddef>
#include <mutex>
#include <vector>

#include "app/remote/remote.h"
#include "files/paths/path_lists.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using qor::kernel::as_method;

struct t_remoteqorpathsync {
    object ob;
    symbol *localobjid;
    symbol *remoteobjid;
    object *peer;
    char applying;
    t_atom_long pid;
    t_remoteqorpathsync *next;
};

qorclass *g_class = nullptr;
t_critical g_chain = nullptr;

symbol *first_name() {
    static symbol *const name = gensym("##remoteqorpathsync_instance##");
    return name;
}

void *remoteqorpathsync_new(symbol *, long argc, atom *argv) {
    if (argc < 1 || !argv || argv[0].type != ATOM_LONG) {
        qorlogger_log(nullptr, QORLOG_LEVEL_ERROR, "remoteqorpathsync: needs at least one long arg!");
        return nullptr;
    }
    auto *x = static_cast<t_remoteqorpathsync *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->pid = atom_getlong(argv);
    if (argc > 1 && argv[1].type == ATOM_SYM) x->remoteobjid = argv[1].value.w_sym;
    x->localobjid = symbol_unique();
    x->localobjid->binding = x;
    critical_enter(g_chain);
    auto **at = reinterpret_cast<t_remoteqorpathsync **>(&first_name()->binding);
    while (*at) at = &(*at)->next;
    *at = x;
    critical_exit(g_chain);
    return x;
}

void remoteqorpathsync_free(t_remoteqorpathsync *x) {
    critical_enter(g_chain);
    auto **at = reinterpret_cast<t_remoteqorpathsync **>(&first_name()->binding);
    while (*at && *at != x) at = &(*at)->next;
    if (*at) *at = x->next;
    critical_exit(g_chain);
    if (x->localobjid && x->localobjid->binding == x) x->localobjid->binding = nullptr;
    if (x->peer) object_free(x->peer);
    x->peer = nullptr;
}

void pass_on(t_remoteqorpathsync *x, const char *selector, t_path path, long recursive) {
    for (t_remoteqorpathsync *i = x; i; i = i->next) {
        if (i->applying) return;  // the change came from this instance's peer
        if (!i->peer && i->remoteobjid) {
            symbol *url = qorserver_getremoteurl(i->pid);
            i->peer = remote_object_get(url, i->remoteobjid, 0, nullptr);
            qorlogger_log(nullptr, QORLOG_LEVEL_TRACE,
                          "remoteqorpathsync_getremoteobject: got remote object %p for url %s",
                          static_cast<void *>(i->peer), url->name);
        }
        char name[QOR_PATH_CHARS];
        if (i->peer && path_topathname(path, "", name) == 0) {
            atom a[2];
            atom_setsym(a, gensym(name));
            atom_setlong(a + 1, recursive);
            remote_object_method_typed(i->peer, gensym(selector), 2, a, nullptr, 0, nullptr);
        }
    }
}

void remoteqorpathsync_notifypathadded(t_remoteqorpathsync *x, t_atom_long path, t_atom_long recursive) {
    pass_on(x, "addpath", static_cast<t_path>(path), static_cast<long>(recursive));
}

void remoteqorpathsync_notifypathwillberemoved(t_remoteqorpathsync *x, t_atom_long path) {
    pass_on(x, "removepath", static_cast<t_path>(path), 0);
}

void add_named(t_remoteqorpathsync *x, symbol *name, long recursive) {
    x->applying = 1;
    path_addnamed(1, name->name, recursive ? 1 : 0);
    x->applying = 0;
}

void set_result(atom *rv, long value) {
    if (rv) atom_setlong(rv, value);
}

long remoteqorpathsync_addpath(t_remoteqorpathsync *x, symbol *, long argc, atom *argv, atom *rv) {
    if (argc < 1 || argv[0].type != ATOM_SYM) {
        set_result(rv, -1);
        return -1;
    }
    add_named(x, argv[0].value.w_sym, argc > 1 ? static_cast<long>(atom_getlong(argv + 1)) : 0);
    set_result(rv, 0);
    return 0;
}

long remoteqorpathsync_removepath(t_remoteqorpathsync *x, symbol *, long argc, atom *argv, atom *rv) {
    if (argc < 1 || argv[0].type != ATOM_SYM) {
        set_result(rv, -1);
        return -1;
    }
    x->applying = 1;
    path_removenamed(1, argv[0].value.w_sym->name);
    x->applying = 0;
    set_result(rv, 0);
    return 0;
}

long remoteqorpathsync_addpaths(t_remoteqorpathsync *x, symbol *, long argc, atom *argv, atom *rv) {
    for (long i = 0; i + 1 < argc; i += 2)
        if (argv[i].type == ATOM_SYM) add_named(x, argv[i].value.w_sym, static_cast<long>(atom_getlong(argv + i + 1)));
    set_result(rv, 0);
    return 0;
}

long remoteqorpathsync_getallpaths(t_remoteqorpathsync *, symbol *, long, atom *, atom *rv) {
    std::vector<atom> pairs;
    {
        std::lock_guard<std::recursive_mutex> l(qor::files::path_lists_lock());
        for (pathlink *e = *qor::files::path_list_head(qor::files::path_list::search); e; e = e->next) {
            if (e->root != e->path) continue;
            char name[QOR_PATH_CHARS];
            if (path_topathname(e->path, "", name) != 0) continue;
            atom a[2];
            atom_setsym(a, gensym(name));
            atom_setlong(a + 1, e->recursive);
            pairs.push_back(a[0]);
            pairs.push_back(a[1]);
        }
    }
    if (!pairs.empty() && rv) atom_setobj(rv, atomarray_new(static_cast<long>(pairs.size()), pairs.data()));
    return 0;
}

}  // namespace

extern "C" void remoteqorpathsync_initclass(void) {
    if (g_class) return;
    critical_new(&g_chain);
    qorclass *c = class_new("remoteqorpathsync", as_method(remoteqorpathsync_new), as_method(remoteqorpathsync_free),
                            sizeof(t_remoteqorpathsync), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(remoteqorpathsync_notifypathadded), "notifypathadded", ARG_DIRECT, 0);
    class_addmethod(c, as_method(remoteqorpathsync_notifypathwillberemoved), "notifypathwillberemoved", ARG_DIRECT,
                    0);
    class_addmethod(c, as_method(remoteqorpathsync_addpath), "addpath", ARG_ATOMSRET, 0);
    class_addmethod(c, as_method(remoteqorpathsync_removepath), "removepath", ARG_ATOMSRET, 0);
    class_addmethod(c, as_method(remoteqorpathsync_addpaths), "addpaths", ARG_ATOMSRET, 0);
    class_addmethod(c, as_method(remoteqorpathsync_getallpaths), "getallpaths", ARG_ATOMSRET, 0);
    class_addattr(c, attr_offset_new("localobjid", gensym("symbol"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_remoteqorpathsync, localobjid))));
    class_addattr(c, attr_offset_new("remoteobjid", gensym("symbol"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_remoteqorpathsync, remoteobjid))));
    class_register(gensym("nobox"), c);
    g_class = c;
}
