// Watchers of a patcher's parameters by name: "paramlistener" follows one
// parameter (its value and changes), "paraminfoprovider" lists them,
// describes one and reports the names that came and went. Both find the hub
// of their patcher's hub holder lazily, so one made before the hub works once
// the hub exists.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "editor/parameters/hub/param_hub.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_accessors.h"
#include "qor/qor_jpatcher_tree.h"

using namespace qor::parameters;
using qor::kernel::as_method;
using qor::kernel::is_object;

namespace {

symbol *wsym(const char *s) { return gensym(s); }

struct t_param_watcher {
    object ob;
    object *patcher;
    void *qelem;
    symbol *name;        // the listener's parameter
    object *hub;
    t_hashtab *table;
    std::set<symbol *> *last;  // the provider's last names; null for a listener
    char silent;               // a silent set is under way: its own news is not told
};

qorclass *g_listener_class = nullptr;
qorclass *g_provider_class = nullptr;

void watcher_modified_qfn(t_param_watcher *x) { object_notify(x, wsym("modified"), nullptr); }

// Finds the hub and the name table of the patcher's hub holder; 1 when found.
long param_verifyhub_forpatcher(t_param_watcher *x) {
    if (x->hub && x->table) return 1;
    if (!x->patcher) return 0;
    object *holder = jpatcher_get_hubholder_ext(x->patcher, 0);
    object *hub = holder ? parameter_get_hub_for_patcher(holder, 0) : nullptr;
    if (!holder || !hub) return 0;
    t_hashtab *table = param_hub_name_table(holder);
    if (!table) return 0;
    object_attach_byptr(x, table);
    object_attach_byptr(x, hub);
    x->table = table;
    x->hub = hub;
    x->patcher = holder;
    return 1;
}

// The companion with an owner under a name, or null.
t_param_object *watched(t_param_watcher *x, symbol *name) {
    if (!name || !param_verifyhub_forpatcher(x)) return nullptr;
    object *o = nullptr;
    if (hashtab_lookup(x->table, name, &o) != 0 || !o) return nullptr;
    auto *p = reinterpret_cast<t_param_object *>(o);
    return p->owner ? p : nullptr;
}

void forget(t_param_watcher *x, void *sender) {
    if (sender == x->hub) {
        object_detach_byptr(x, x->hub);
        x->hub = nullptr;
    } else if (sender == x->table) {
        object_detach_byptr(x, x->table);
        x->table = nullptr;
    }
}

void *watcher_new(qorclass *c, object *patcher, symbol *name, bool provider) {
    if (!patcher || (!provider && !name)) return nullptr;
    auto *x = static_cast<t_param_watcher *>(object_alloc(c));
    if (!x) return nullptr;
    object *top = jpatcher_get_toppatcher(patcher);
    x->patcher = top ? top : patcher;
    x->qelem = qelem_new(x, qor::kernel::as_method(watcher_modified_qfn));
    x->name = name;
    x->last = provider ? new std::set<symbol *> : nullptr;
    param_verifyhub_forpatcher(x);
    object_register(wsym("nobox"), symbol_unique(), x);
    return x;
}

void watcher_free(t_param_watcher *x) {
    if (x->table) object_detach_byptr(x, x->table);
    if (x->hub) object_detach_byptr(x, x->hub);
    if (x->qelem) qelem_free(x->qelem);
    delete x->last;
    object_unregister(x);
}

// --- Listener ------------------------------------------------------------------------------

void *listener_new(object *patcher, symbol *name) { return watcher_new(g_listener_class, patcher, name, false); }

long listener_notify(t_param_watcher *x, symbol *, symbol *msg, void *sender, void *data) {
    if (msg == wsym("free")) {
        forget(x, sender);
    } else if (msg == wsym("parameter_valuemodified") && data == x->name && sender == x->hub && !x->silent) {
        qelem_set(x->qelem);
    }
    return 0;
}

long listener_getvalue(t_param_watcher *x, long *ac, atom **av) {
    t_param_object *p = watched(x, x->name);
    if (!p || !ac || !av) return -1;
    if (object_attr_get(p->owner, psym().valueof)) return object_attr_getvalueof(p->owner, psym().valueof, ac, av);
    return object_getvalueof_ext(p->owner, p, ac, av);
}

long listener_set(t_param_watcher *x, long ac, atom *av, bool notice) {
    t_param_object *p = watched(x, x->name);
    if (!p) return -1;
    long r = 0;
    x->silent = !notice;
    if (object_attr_get(p->owner, psym().valueof))
        r = object_attr_setvalueof(p->owner, psym().valueof, ac, av);
    else
        r = object_setvalueof_ext(p->owner, p, ac, av);
    x->silent = 0;
    if (r == 0 && notice) qelem_set(x->qelem);
    return r;
}

long listener_setvalue(t_param_watcher *x, long ac, atom *av) { return listener_set(x, ac, av, true); }
long listener_setvalue_silent(t_param_watcher *x, long ac, atom *av) { return listener_set(x, ac, av, false); }

object *listener_getbox(t_param_watcher *x) {
    t_param_object *p = watched(x, x->name);
    object *box = nullptr;
    if (p) object_obex_lookup(p->owner, wsym("#B"), &box);
    return box;
}

// --- Info provider ---------------------------------------------------------------------------

void *provider_new(object *patcher) { return watcher_new(g_provider_class, patcher, nullptr, true); }

long provider_notify(t_param_watcher *x, symbol *, symbol *msg, void *sender, void *data) {
    if (msg == wsym("free") && (sender == x->hub || sender == x->table)) {
        forget(x, sender);
        qelem_set(x->qelem);
    } else if ((msg == wsym("hashtab_entry_new") || msg == wsym("hashtab_entry_free")) && sender == x->table) {
        qelem_set(x->qelem);
    } else if (msg == psym().param_modify && data) {
        auto **record = static_cast<void **>(data);
        auto *p = static_cast<t_param_object *>(record[0]);
        if (static_cast<symbol *>(record[1]) == psym().parameter_bogus && p && p->bogus == bogus_freed)
            qelem_set(x->qelem);
    }
    return 0;
}

bool current_names(t_param_watcher *x, std::vector<symbol *> &out) {
    out.clear();
    if (!param_verifyhub_forpatcher(x)) return false;
    long n = 0;
    symbol **keys = nullptr;
    hashtab_getkeys(x->table, &n, &keys);
    if (n > 0 && keys) symbolarray_sort(n, keys);
    for (long i = 0; i < n; ++i) {
        object *o = nullptr;
        if (hashtab_lookup(x->table, keys[i], &o) == 0 && o && reinterpret_cast<t_param_object *>(o)->owner)
            out.push_back(keys[i]);
    }
    if (keys) sysmem_freeptr(keys);
    return true;
}

long symbols_out(const std::vector<symbol *> &names, long *ac, atom **av) {
    *ac = 0;
    *av = nullptr;
    if (names.empty()) return 0;
    *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(names.size() * sizeof(atom))));
    if (!*av) return -4;
    for (size_t i = 0; i < names.size(); ++i) atom_setsym(*av + i, names[i]);
    *ac = static_cast<long>(names.size());
    return 0;
}

long provider_getnames(t_param_watcher *x, long *ac, atom **av) {
    if (!ac || !av) return -1;
    std::vector<symbol *> names;
    if (!current_names(x, names)) return -1;
    return symbols_out(names, ac, av);
}

const char *type_text(long type) {
    switch (type) {
    case type_float: return "float";
    case type_int: return "int";
    case type_enum: return "enum";
    case type_blob: return "blob";
    case type_file: return "file";
    default: return "<unknown>";
    }
}

const char *visibility_text(long v) {
    switch (v) {
    case vis_automated: return "automated";
    case vis_stored: return "storedonly";
    case vis_hidden: return "hidden";
    default: return "<unknown>";
    }
}

long provider_getinfo(t_param_watcher *x, symbol *name, t_dictionary **out, object **outbox) {
    if (out) *out = nullptr;
    if (outbox) *outbox = nullptr;
    t_param_object *p = watched(x, name);
    if (!p || !out) return -1;
    t_dictionary *d = dictionary_new();
    object *box = nullptr;
    object_obex_lookup(p->owner, wsym("#B"), &box);
    symbol *scriptname = box ? jbox_get_varname(reinterpret_cast<t_jbox *>(box)) : nullptr;
    dictionary_appendsym(d, wsym("longname"), p->longname);
    dictionary_appendsym(d, wsym("shortname"), p->shortname ? p->shortname : psym().empty);
    dictionary_appendsym(d, wsym("scriptname"), scriptname ? scriptname : psym().empty);
    dictionary_appendsym(d, wsym("type"), wsym(type_text(p->type)));
    dictionary_appendsym(d, wsym("visibility"), wsym(visibility_text(p->invisible)));
    if (p->type == type_enum) dictionary_appendatoms(d, wsym("enumvals"), p->enumcount, p->enumvals);
    long in = 0;
    atom *iv = nullptr;
    if (p->initial_enable && p->initial && atomarray_getatoms(p->initial, &in, &iv) == 0 && in > 0)
        dictionary_appendatoms(d, wsym("initial"), in, iv);
    if (is_numeric(p->type)) {
        const bool isenum = p->type == type_enum;
        dictionary_appendfloat(d, wsym("min"), isenum ? 0.0 : p->mmin);
        dictionary_appendfloat(d, wsym("max"), isenum ? static_cast<double>(p->enumcount - 1) : p->mmax);
        dictionary_appendfloat(d, wsym("exponent"), p->exponent);
    }
    *out = d;
    if (outbox) *outbox = box;
    return 0;
}

long provider_getchanges(t_param_watcher *x, long *addc, atom **addv, long *remc, atom **remv) {
    if (!addc || !addv || !remc || !remv) return -1;
    *addc = *remc = 0;
    *addv = *remv = nullptr;
    std::vector<symbol *> names;
    if (!current_names(x, names)) return -1;
    std::vector<symbol *> added, removed;
    std::set<symbol *> now(names.begin(), names.end());
    if (x->last->empty()) {
        added = names;
    } else {
        for (symbol *s : names)
            if (!x->last->count(s)) added.push_back(s);
        for (symbol *s : *x->last)
            if (!now.count(s)) removed.push_back(s);
    }
    std::sort(removed.begin(), removed.end(), [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
    if (symbols_out(added, addc, addv) != 0 || symbols_out(removed, remc, remv) != 0) return -1;
    *x->last = std::move(now);
    return 0;
}

}  // namespace

extern "C" {

void param_watchers_initclass(void) {
    if (g_listener_class) return;
    qorclass *c = class_new("paramlistener", as_method(listener_new), as_method(watcher_free), sizeof(t_param_watcher),
                            nullptr, 0, 0);
    class_addmethod(c, as_method(listener_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(listener_getvalue), "getvalue", ARG_DIRECT, 0);
    class_addmethod(c, as_method(listener_setvalue), "setvalue", ARG_DIRECT, 0);
    class_addmethod(c, as_method(listener_setvalue_silent), "setvalue_silent", ARG_DIRECT, 0);
    class_addmethod(c, as_method(listener_getbox), "getbox", ARG_DIRECT, 0);
    class_register(wsym("nobox"), c);
    g_listener_class = c;
    qorclass *p = class_new("paraminfoprovider", as_method(provider_new), as_method(watcher_free),
                            sizeof(t_param_watcher), nullptr, 0, 0);
    class_addmethod(p, as_method(provider_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(p, as_method(provider_getnames), "getnames", ARG_DIRECT, 0);
    class_addmethod(p, as_method(provider_getinfo), "getinfo", ARG_DIRECT, 0);
    class_addmethod(p, as_method(provider_getchanges), "getchanges", ARG_DIRECT, 0);
    class_register(wsym("nobox"), p);
    g_provider_class = p;
}

}  // extern "C"
