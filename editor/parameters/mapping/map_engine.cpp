// The mapping engine of a top-level patcher: its stores, inserting and
// removing mappings, the undoable changes through the patcher's edit
// controller, the reactions to parameters that are renamed, re-ranged or go
// away, mapping mode and the refresh of the Mappings windows.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "editor/parameters/api/parameter_api.h"
#include "editor/parameters/hub/param_hub.h"
#include "editor/parameters/mapping/parameter_map.h"
#include "editor/parameters/object/param_object.h"
#include "objects/midi/sysmidi.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_jpatcher_walks.h"

namespace qor::parameters::mapping {

namespace {

using qor::kernel::as_method;

qorclass *g_engine_class = nullptr;

symbol *es(const char *s) { return gensym(s); }
symbol *key_maps() {
    static symbol *const s = gensym("##parameter_maps##");
    return s;
}

thread_local t_parameter_map *t_held_for_change = nullptr;

class read_lock {
public:
    explicit read_lock(t_parameter_map *x) : x_(x) { engine_rdlock(x_); }
    ~read_lock() { engine_rdunlock(x_); }
    read_lock(const read_lock &) = delete;
    read_lock &operator=(const read_lock &) = delete;

private:
    t_parameter_map *x_;
};

class write_lock {
public:
    write_lock(t_parameter_map *x, bool take) : x_(take ? x : nullptr) {
        if (x_) engine_wrlock(x_);
    }
    ~write_lock() {
        if (x_) engine_wrunlock(x_);
    }
    write_lock(const write_lock &) = delete;
    write_lock &operator=(const write_lock &) = delete;

private:
    t_parameter_map *x_;
};

type_store *store_of(t_parameter_map *x, symbol *type) {
    for (type_store &s : *x->types)
        if (s.type == type) return &s;
    return nullptr;
}

bool maps_anywhere(t_parameter_map *x, symbol *name) {
    for (type_store &s : *x->types)
        if (s.by_param.count(name)) return true;
    return false;
}

// The engine hears the notifications of every parameter it maps.
void watch(t_parameter_map *x, symbol *name) {
    if (!systhread_ismainthread() || !x->patcher) return;
    object *p = reinterpret_cast<object *>(object_parameter_get_param_object(x->patcher, name));
    if (!p) return;
    for (object *w : *x->watched)
        if (w == p) return;
    object_attach_byptr(x, p);
    x->watched->push_back(p);
}

void unwatch(t_parameter_map *x, object *p) {
    for (auto it = x->watched->begin(); it != x->watched->end(); ++it)
        if (*it == p) {
            object_detach_byptr(x, p);
            x->watched->erase(it);
            return;
        }
}

void unwatch_name(t_parameter_map *x, symbol *name) {
    for (object *w : *x->watched)
        if (param_object_longname(reinterpret_cast<t_param_object *>(w)) == name) {
            unwatch(x, w);
            return;
        }
}

object *controller_of(t_parameter_map *x) { return x->patcher ? jpatcher_get_controller(x->patcher) : nullptr; }

// Every view of every patcher under the top patcher.
template <typename F>
void each_view(t_parameter_map *x, F &&fn) {
    if (!x->patcher) return;
    struct walk {
        F *fn;
    } w{&fn};
    long result = 0;
    jpatcher_traverse(
        x->patcher,
        [](object *p, void *data) -> long {
            for (object *v = jpatcher_get_firstview(p); v; v = patcherview_get_nextview(v)) (*static_cast<walk *>(data)->fn)(v);
            return 0;
        },
        &w, &result);
}

void update_qfn(t_parameter_map *x) {
    object_notify(x, es("updatewindow"), nullptr);
    each_view(x, [](object *v) { object_method(v, es("repaintlearningfocusbox")); });
}

void *engine_new(symbol *, long ac, atom *av) {
    auto *x = static_cast<t_parameter_map *>(object_alloc(g_engine_class));
    if (!x) return nullptr;
    x->patcher = ac > 0 && av && atom_gettype(av) == ATOM_OBJ ? atom_getobj(av) : nullptr;
    x->types = new std::vector<type_store>;
    systhread_rwlock_new(&x->lock, 1);
    x->update_request = qelem_new(x, as_method(update_qfn));
    x->senders = new std::unordered_map<symbol *, outgoing *>;
    systhread_mutex_new(&x->senders_lock, 0);
    x->watched = new std::vector<object *>;
    x->unrecorded = new std::vector<t_dictionary *>;
    systhread_mutex_new(&x->unrecorded_lock, 0);
    engines_add(x);
    attach_router();
    return x;
}

void free_records(t_parameter_map *x) {
    for (type_store &s : *x->types)
        for (t_parameter_mapinfo *m : s.order) sysmem_freeptr(m);
    x->types->clear();
}

void engine_free(t_parameter_map *x) {
    engines_remove(x);
    while (!x->watched->empty()) unwatch(x, x->watched->back());
    feedback_free_all(x);
    free_records(x);
    delete x->types;
    delete x->watched;
    // The deferred recordings went with the engine (the main thread's queue
    // drops calls to a freed receiver); what they were to record goes too.
    for (t_dictionary *d : *x->unrecorded) object_free(d);
    delete x->unrecorded;
    systhread_mutex_free(x->unrecorded_lock);
    delete x->senders;
    systhread_mutex_free(x->senders_lock);
    systhread_rwlock_free(x->lock);
    qelem_free(x->update_request);
}

// Removes every mapping of the parameter, each an update of its own.
void drop_parameter(t_parameter_map *x, symbol *name) {
    for (symbol *type : {es("midi"), es("key")}) {
        t_parameter_mapinfo id{};
        id.srctype = type;
        id.dstname = name;
        bool had = false;
        {
            read_lock l(x);
            had = lookup_dst(x, type, name) != nullptr;
        }
        if (had && remove_imp(x, &id, true) == 0) request_update(x);
    }
}

void rename_parameter(t_parameter_map *x, symbol *oldname, symbol *newname) {
    for (symbol *type : {es("midi"), es("key")}) {
        t_parameter_mapinfo *copy = nullptr;
        {
            write_lock l(x, true);
            if (t_parameter_mapinfo *m = lookup_dst(x, type, oldname)) {
                copy = mapinfo_copy(m);
                remove_imp(x, m, false);
            }
            if (copy) {
                copy->dstname = newname;
                insert_imp(x, copy, false);
            }
        }
        if (copy) request_update(x);
    }
}

void rerange_parameter(t_parameter_map *x, symbol *name, double lo, double hi) {
    bool changed = false;
    {
        write_lock l(x, true);
        for (type_store &s : *x->types) {
            auto it = s.by_param.find(name);
            if (it == s.by_param.end()) continue;
            t_parameter_mapinfo *m = it->second;
            const bool inverted = m->min > m->max;
            const double low = inverted ? m->max : m->min, high = inverted ? m->min : m->max;
            if (low < lo || high > hi) {
                m->min = inverted ? hi : lo;
                m->max = inverted ? lo : hi;
                changed = true;
            }
        }
    }
    if (changed) request_update(x);
}

// A parameter that changes while this thread applies an event of the same
// engine (a mapped value that renames, re-ranges or removes its own
// parameter) cannot have its mappings changed then: the event holds the
// engine for reading, and the records it walks must stay. The change waits
// on this thread until the event is through.
struct pending_change {
    enum kind_t { drop, rename, rerange } kind;
    t_parameter_map *engine;
    symbol *name;
    symbol *old;
    double lo, hi;
};
thread_local std::vector<pending_change> t_pending;

bool postpone(const pending_change &c) {
    if (!dispatching_here(c.engine)) return false;
    t_pending.push_back(c);
    return true;
}

void engine_notify(t_parameter_map *x, symbol *, symbol *msg, void *sender, void *data) {
    static symbol *const s_event = es("event"), *const s_free = es("free"), *const s_attr = es("attr_modified"),
                         *const s_rename = es("rename"), *const s_bogus = es("parameter_bogus"),
                         *const s_range = es("parameter_range"), *const s_longname = es("parameter_longname"), *const s_param = es("param_object");
    if (msg == s_event && data) {
        parameter_map_event(x, static_cast<t_parameter_map_sourceevent *>(data));
        return;
    }
    auto *o = static_cast<object *>(sender);
    if (!o || object_classname(o) != s_param) return;
    auto *p = reinterpret_cast<t_param_object *>(o);
    if (x->patcher && object_method(x->patcher, es("getfreed"))) {
        unwatch(x, o);
        return;
    }
    symbol *name = param_object_longname(p);
    if (msg == s_free) {
        unwatch(x, o);
        if (p->bogus == 3 && name) {
            if (object *next = reinterpret_cast<object *>(object_parameter_get_param_object(x->patcher, name));
                next && next != o) {
                object_attach_byptr(x, next);
                x->watched->push_back(next);
                return;
            }
        }
        if (name && !postpone({pending_change::drop, x, name, nullptr, 0, 0})) drop_parameter(x, name);
        return;
    }
    if (msg == s_attr && data) {
        auto *attrname = static_cast<symbol *>(object_method(static_cast<object *>(data), es("getname")));
        if (attrname == s_bogus && p->bogus != 0 && p->bogus != 3) {
            unwatch(x, o);
            if (name && !postpone({pending_change::drop, x, name, nullptr, 0, 0})) drop_parameter(x, name);
        } else if (attrname == s_range && name) {
            if (!postpone({pending_change::rerange, x, name, nullptr, p->mmin, p->mmax}))
                rerange_parameter(x, name, p->mmin, p->mmax);
        } else if (attrname == s_longname && name) {
            // The name it had is kept beside it until the rename is announced.
            symbol *old = nullptr;
            if (object_obex_lookupsym(o, es("old_longname"), &old) == 0 && old && old->name[0] && old != name &&
                !postpone({pending_change::rename, x, name, old, 0, 0}))
                rename_parameter(x, old, name);
        }
        return;
    }
    if (msg == s_rename && data) {
        auto *old = static_cast<symbol *>(data);
        if (old->name[0] && name && old != name && !postpone({pending_change::rename, x, name, old, 0, 0}))
            rename_parameter(x, old, name);
    }
}

void engine_updatewindow(t_parameter_map *x, object *window) { parameter_map_updatewindow(x, window); }

void create_deferred_transaction(t_parameter_map *x, symbol *, short ac, atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_OBJ) return;
    auto *d = reinterpret_cast<t_dictionary *>(atom_getobj(av));
    bool mine = false;
    systhread_mutex_lock(x->unrecorded_lock);
    for (auto it = x->unrecorded->begin(); it != x->unrecorded->end(); ++it)
        if (*it == d) {
            x->unrecorded->erase(it);
            mine = true;
            break;
        }
    systhread_mutex_unlock(x->unrecorded_lock);
    if (!mine) return;
    object *controller = controller_of(x);
    object *create = nullptr, *del = nullptr;
    dictionary_getdictionary(d, es("create"), &create);
    dictionary_getdictionary(d, es("delete"), &del);
    if (controller) {
        const bool wrap = del && create;
        if (wrap) interface_jpatchercontroller_wrapper_begin(controller, es("mapping_create_wrapper"));
        if (del) interface_jpatchercontroller_mapping_delete(controller, reinterpret_cast<t_dictionary *>(del), 0);
        long r = 0;
        if (create) r = interface_jpatchercontroller_mapping_create(controller, reinterpret_cast<t_dictionary *>(create), 0);
        if (wrap) interface_jpatchercontroller_wrapper_end(controller, r);
    }
    symbol *name = nullptr;
    if (create && dictionary_getsym(reinterpret_cast<t_dictionary *>(create), es("dstname"), &name) == 0 && name)
        watch(x, name);
    object_free(d);
}

}  // namespace

void engine_run_postponed(t_parameter_map *x) {
    if (t_pending.empty()) return;
    // Changes of other engines stay for their own events.
    std::vector<pending_change> mine;
    for (auto it = t_pending.begin(); it != t_pending.end();)
        if (it->engine == x) {
            mine.push_back(*it);
            it = t_pending.erase(it);
        } else {
            ++it;
        }
    for (const pending_change &c : mine) {
        if (c.kind == pending_change::drop) drop_parameter(x, c.name);
        else if (c.kind == pending_change::rename) rename_parameter(x, c.old, c.name);
        else rerange_parameter(x, c.name, c.lo, c.hi);
    }
}

void engine_rdlock(t_parameter_map *x) {
    if (t_held_for_change != x) systhread_rwlock_rdlock(x->lock);
}
void engine_rdunlock(t_parameter_map *x) {
    if (t_held_for_change != x) systhread_rwlock_rdunlock(x->lock);
}
void engine_wrlock(t_parameter_map *x) {
    if (t_held_for_change != x) systhread_rwlock_wrlock(x->lock);
}
void engine_wrunlock(t_parameter_map *x) {
    if (t_held_for_change != x) systhread_rwlock_wrunlock(x->lock);
}

bool engine_rdlock_unless_changing(t_parameter_map *x) {
    if (t_held_for_change == x) return true;
    while (systhread_rwlock_tryrdlock(x->lock) != 0) {
        if (std::atomic_ref<char>(x->changing).load()) return false;
        std::this_thread::yield();
    }
    return true;
}

t_parameter_map *engine_of(object *patcher, bool create) {
    // A patcher's top patcher is asked directly rather than through its
    // attribute (which answers the same): every parameter setting passes here.
    static symbol *const jpatcher = gensym("jpatcher");
    object *top = !patcher ? nullptr
                  : object_classname(patcher) == jpatcher ? jpatcher_gettoppatcher(patcher)
                                                          : jpatcher_get_toppatcher(patcher);
    if (!top) top = patcher;
    if (!top) return nullptr;
    object *x = nullptr;
    if (object_obex_lookup(top, key_maps(), &x) == 0 && x) return reinterpret_cast<t_parameter_map *>(x);
    if (!create || !g_engine_class) return nullptr;
    atom a;
    atom_setobj(&a, top);
    x = static_cast<object *>(engine_new(nullptr, 1, &a));
    if (!x) return nullptr;
    if (object_obex_store(top, key_maps(), x) != 0) {
        object_free(x);
        return nullptr;
    }
    return reinterpret_cast<t_parameter_map *>(x);
}

t_parameter_mapinfo *mapinfo_new() {
    auto *m = reinterpret_cast<t_parameter_mapinfo *>(sysmem_newptrclear(sizeof(t_parameter_mapinfo)));
    if (!m) return nullptr;
    m->max = 1;
    m->scale = 1;
    m->active = 1;
    m->pickuparmed = 1;
    return m;
}

t_parameter_mapinfo *mapinfo_copy(const t_parameter_mapinfo *m) {
    auto *c = reinterpret_cast<t_parameter_mapinfo *>(sysmem_newptr(sizeof(t_parameter_mapinfo)));
    if (c && m) std::memcpy(c, m, sizeof *c);
    return c;
}

void request_update(t_parameter_map *x) {
    if (x && x->update_request) qelem_set(x->update_request);
}

t_parameter_mapinfo *lookup_dst(t_parameter_map *x, symbol *type, symbol *name) {
    type_store *s = store_of(x, type);
    if (!s) return nullptr;
    auto it = s->by_param.find(name);
    return it == s->by_param.end() ? nullptr : it->second;
}

long insert_imp(t_parameter_map *x, t_parameter_mapinfo *m, bool lock, long place) {
    if (!m) return -1;
    if (!type_registered(m->srctype) || !m->srcname || !m->dstname) {
        sysmem_freeptr(m);
        return -1;
    }
    {
        write_lock l(x, lock);
        type_store *s = store_of(x, m->srctype);
        if (!s) {
            x->types->emplace_back();
            s = &x->types->back();
            s->type = m->srctype;
        }
        if (auto it = s->by_param.find(m->dstname); it != s->by_param.end()) remove_imp(x, it->second, false);
        // At its place in the list (a mapping given back by undo), else last;
        // the source's list keeps the list's order.
        const size_t at = place >= 0 && static_cast<size_t>(place) < s->order.size() ? static_cast<size_t>(place)
                                                                                       : s->order.size();
        auto &same = s->sources[m->srcname];
        const auto before = std::count_if(s->order.begin(), s->order.begin() + static_cast<std::ptrdiff_t>(at),
                                          [&](const t_parameter_mapinfo *o) { return o->srcname == m->srcname; });
        s->order.insert(s->order.begin() + static_cast<std::ptrdiff_t>(at), m);
        s->by_param[m->dstname] = m;
        same.insert(same.begin() + std::min<std::ptrdiff_t>(before, static_cast<std::ptrdiff_t>(same.size())), m);
    }
    request_update(x);
    watch(x, m->dstname);
    return 0;
}

long remove_imp(t_parameter_map *x, const t_parameter_mapinfo *id, bool lock) {
    if (!id) return -1;
    symbol *dst = id->dstname;
    {
        write_lock l(x, lock);
        type_store *s = store_of(x, id->srctype);
        auto it = s ? s->by_param.find(dst) : decltype(s->by_param.end()){};
        if (!s || it == s->by_param.end()) {
            cpost("parameter_map: error deleting MEMORY %s -> %s (%s)\n", id->srcname ? id->srcname->name : "",
                  dst ? dst->name : "", id->srctype ? id->srctype->name : "");
            return -1;
        }
        t_parameter_mapinfo *stored = it->second;
        auto src = s->sources.find(stored->srcname);
        bool found = false;
        if (src != s->sources.end()) {
            auto &v = src->second;
            for (auto r = v.begin(); r != v.end(); ++r)
                if (*r == stored) {
                    v.erase(r);
                    found = true;
                    break;
                }
            if (v.empty()) s->sources.erase(src);
        }
        s->by_param.erase(it);
        for (auto r = s->order.begin(); r != s->order.end(); ++r)
            if (*r == stored) {
                s->order.erase(r);
                break;
            }
        sysmem_freeptr(stored);
        // A kind left without mappings keeps its place among the kinds, so
        // that a mapping given back by undo finds it where it was.
        if (!found) {
            cpost("parameter_map: error deleting REF %s -> %s (%s)\n", id->srcname ? id->srcname->name : "",
                  dst ? dst->name : "", id->srctype ? id->srctype->name : "");
            return -1;
        }
    }
    if (systhread_ismainthread() && !maps_anywhere(x, dst)) unwatch_name(x, dst);
    return 0;
}

bool any_mapping(t_parameter_map *x) {
    for (const type_store &s : *x->types)
        if (!s.order.empty()) return true;
    return false;
}

t_dictionary *stored_todictionary(t_parameter_map *x, const t_parameter_mapinfo *m) {
    type_store *s = m ? store_of(x, m->srctype) : nullptr;
    auto it = s ? s->by_param.find(m->dstname) : decltype(s->by_param.end()){};
    if (!s || it == s->by_param.end()) return mapinfo_todictionary(m, true);
    t_dictionary *d = mapinfo_todictionary(it->second, true);
    const auto at = std::find(s->order.begin(), s->order.end(), it->second) - s->order.begin();
    dictionary_appendlong(d, gensym(kPlaceKey), static_cast<t_atom_long>(at));
    return d;
}

void clear_imp(t_parameter_map *x) { free_records(x); }

object *learning_focus_box(t_parameter_map *x) {
    if (!x->patcher) return nullptr;
    object *found = nullptr;
    long result = 0;
    jpatcher_traverse(
        x->patcher,
        [](object *p, void *data) -> long {
            auto **out = static_cast<object **>(data);
            if (*out) return 0;
            if (object *v = jpatcher_get_firstview(p))
                *out = static_cast<object *>(object_method(v, es("getlearningfocusbox")));
            return 0;
        },
        &found, &result);
    return found;
}

long docreate(t_parameter_map *x, t_parameter_mapinfo *m) {
    if (!x || !m) return -1;
    t_dictionary *full = mapinfo_todictionary(m, true);
    t_dictionary *old = nullptr;
    {
        read_lock l(x);
        if (lookup_dst(x, m->srctype, m->dstname)) old = stored_todictionary(x, m);
    }
    long r = 0;
    if (systhread_ismainthread()) {
        if (object *controller = controller_of(x)) {
            if (old) {
                interface_jpatchercontroller_wrapper_begin(controller, es("mapping_create_wrapper"));
                r = interface_jpatchercontroller_mapping_delete(controller, old, 1);
                if (r == 0) r = interface_jpatchercontroller_mapping_create(controller, full, 1);
                interface_jpatchercontroller_wrapper_end(controller, r);
            } else {
                r = interface_jpatchercontroller_mapping_create(controller, full, 1);
            }
        } else {
            // A patcher without an edit controller changes without undo.
            r = insert_imp(x, mapinfo_copy(m), true);
        }
        if (old) object_free(old);
        object_free(full);
        request_update(x);
        return r;
    }
    // Off the main thread the change is made now and recorded later.
    t_dictionary *t = dictionary_new();
    dictionary_appenddictionary(t, es("create"), reinterpret_cast<object *>(full));
    if (old) {
        dictionary_appenddictionary(t, es("delete"), reinterpret_cast<object *>(old));
        remove_imp(x, m, true);
    }
    r = insert_imp(x, mapinfo_copy(m), true);
    request_update(x);
    systhread_mutex_lock(x->unrecorded_lock);
    x->unrecorded->push_back(t);
    systhread_mutex_unlock(x->unrecorded_lock);
    atom a;
    atom_setobj(&a, reinterpret_cast<object *>(t));
    defer_low(x, as_method(create_deferred_transaction), nullptr, 1, &a);
    return r;
}

long dodelete(t_parameter_map *x, t_parameter_mapinfo *m, bool update) {
    if (!x || !m || !type_registered(m->srctype)) return -1;
    long r;
    if (object *controller = systhread_ismainthread() ? controller_of(x) : nullptr) {
        t_dictionary *full = nullptr;
        {
            read_lock l(x);
            full = stored_todictionary(x, m);
        }
        r = interface_jpatchercontroller_mapping_delete(controller, full, 1);
        object_free(full);
    } else {
        r = remove_imp(x, m, true);
    }
    if (r == 0 && update) request_update(x);
    return r;
}

void engine_init() {
    if (g_engine_class) return;
    qorclass *c = class_new("_parameter_map", as_method(engine_new), as_method(engine_free), sizeof(t_parameter_map),
                            nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(engine_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(engine_updatewindow), "updatewindow", ARG_DIRECT, 0);
    class_register(es("nobox"), c);
    g_engine_class = c;
}

}  // namespace qor::parameters::mapping

using namespace qor::parameters::mapping;

namespace {

t_parameter_map *existing(object *patcher) { return engine_of(patcher, false); }
t_parameter_map *created(object *patcher) { return engine_of(patcher, true); }
symbol *S2(const char *s) { return gensym(s); }

}  // namespace

extern "C" {

long parameter_map_initpatcher(object *patcher) { return created(patcher) ? 0 : -1; }

long parameter_map_enablemapping(t_parameter_map *x, symbol *type, long on) {
    if (!x) return -1;
    if (on && !type_registered(type)) return -1;
    __atomic_store_n(&x->mappingtype, on ? type : nullptr, __ATOMIC_RELEASE);
    __atomic_store_n(&x->mapping, static_cast<char>(on ? 1 : 0), __ATOMIC_RELEASE);
    if (on && type == S2("midi")) qor::objects::midi::openports();
    double colour[4] = {1, 0, 0, 1};
    if (t_parameter_map_source *s = on ? source_of(type) : nullptr) {
        colour[0] = s->red;
        colour[1] = s->green;
        colour[2] = s->blue;
    }
    const long flag = on ? 1 : 0;
    symbol *kind = on ? type : nullptr;
    if (x->patcher) {
        struct args {
            long on;
            symbol *kind;
            double *colour;
        } a{flag, kind, colour};
        long result = 0;
        jpatcher_traverse(
            x->patcher,
            [](object *p, void *data) -> long {
                auto *a = static_cast<args *>(data);
                for (object *v = jpatcher_get_firstview(p); v; v = patcherview_get_nextview(v))
                    object_method(v, gensym("mappingenabled"), reinterpret_cast<void *>(a->on), a->kind, a->colour);
                return 0;
            },
            &a, &result);
    }
    if (on) object_notify(x, S2("updatefilter"), type);
    return 0;
}

long parameter_map_mappingenabled(object *patcher, symbol *type, long on) {
    t_parameter_map *x = created(patcher);
    if (!x) return -1;
    if (on && !type_registered(type)) return -1;
    return parameter_map_enablemapping(x, type, on);
}

long parameter_map_ismapping(object *patcher, symbol **type) {
    t_parameter_map *x = existing(patcher);
    const bool on = x && x->mapping;
    if (type) *type = on && x->mappingtype ? x->mappingtype : S2("");
    return on ? 1 : 0;
}

long parameter_map_ismapped(object *patcher, symbol *type, symbol *name) {
    t_parameter_map *x = existing(patcher);
    if (!x) return 0;
    engine_rdlock(x);
    const bool found = lookup_dst(x, type, name) != nullptr;
    engine_rdunlock(x);
    return found ? 1 : 0;
}

void *parameter_map_holdforchange(object *patcher) {
    // Already held here (the engine is not looked up again), or read-locked
    // by the event this thread applies (a lock taken for writing then would
    // wait for itself).
    if (t_held_for_change) return nullptr;
    t_parameter_map *x = patcher ? existing(patcher) : nullptr;
    if (!x || dispatching_here(x)) return nullptr;
    systhread_rwlock_wrlock(x->lock);
    std::atomic_ref<char>(x->changing).store(1);
    t_held_for_change = x;
    return x;
}

void parameter_map_endchange(void *held) {
    auto *x = static_cast<t_parameter_map *>(held);
    if (!x || t_held_for_change != x) return;
    t_held_for_change = nullptr;
    std::atomic_ref<char>(x->changing).store(0);
    systhread_rwlock_wrunlock(x->lock);
}

long parameter_map_mapcount_forsource(object *patcher, symbol *type) {
    t_parameter_map *x = existing(patcher);
    if (!x) return 0;
    engine_rdlock(x);
    long n = 0;
    for (auto &s : *x->types)
        if (s.type == type) n = static_cast<long>(s.order.size());
    engine_rdunlock(x);
    return n;
}

long parameter_map_setlearning_forparameter(object *patcher, symbol *name) {
    t_parameter_map *x = existing(patcher);
    if (!x || !x->mapping) return -1;
    object *box = parameter_api_box_fromparamname(x->patcher, name);
    if (!box) return -1;
    long result = 0;
    jpatcher_traverse(
        x->patcher,
        [](object *p, void *data) -> long {
            for (object *v = jpatcher_get_firstview(p); v; v = patcherview_get_nextview(v))
                object_method(v, gensym("setlearningfocusbox"), data);
            return 0;
        },
        box, &result);
    return 0;
}

long parameter_map_deletemap_forsource(object *patcher, symbol *type, symbol *name) {
    t_parameter_map *x = existing(patcher);
    if (!x) return -1;
    t_parameter_mapinfo *copy = nullptr;
    engine_rdlock(x);
    if (t_parameter_mapinfo *m = lookup_dst(x, type, name)) copy = mapinfo_copy(m);
    engine_rdunlock(x);
    if (!copy) return 255;
    const long r = dodelete(x, copy, true);
    sysmem_freeptr(copy);
    return r;
}

long parameter_map_deletemaps(object *patcher, t_linklist *list) {
    t_parameter_map *x = existing(patcher);
    if (!x) return -1;
    object *controller = jpatcher_get_controller(x->patcher);
    if (controller) interface_jpatchercontroller_wrapper_begin(controller, S2("mapping_delete_wrapper"));
    long r = 0;
    if (list) {
        std::vector<t_parameter_mapinfo *> copies;
        for (long i = 0, n = linklist_getsize(list); i < n; ++i)
            if (auto *m = static_cast<t_parameter_mapinfo *>(linklist_getindex(list, i)))
                copies.push_back(mapinfo_copy(m));
        for (t_parameter_mapinfo *m : copies) {
            if (type_registered(m->srctype)) dodelete(x, m, false);
            sysmem_freeptr(m);
        }
    } else if (!any_mapping(x)) {
        r = -1;
    } else {
        t_dictionary *d = dictionary_new();
        dictionary_appenddictionary(d, S2("parameter_map"), reinterpret_cast<object *>(dictionary_new()));
        if (controller) {
            interface_jpatchercontroller_mapping_state(controller, d);
        } else {
            engine_wrlock(x);
            clear_imp(x);
            engine_wrunlock(x);
        }
        object_free(d);
    }
    if (controller) interface_jpatchercontroller_wrapper_end(controller, r);
    request_update(x);
    return r;
}

long parameter_map_active(object *patcher, t_parameter_mapinfo *m, long on) {
    t_parameter_map *x = existing(patcher);
    if (!x || !m || !parameter_api_verify_paramname(x->patcher, m->dstname)) return -1;
    // Switching a mapping on or off is not an undo step of its own.
    engine_wrlock(x);
    if (t_parameter_mapinfo *stored = lookup_dst(x, m->srctype, m->dstname)) stored->active = on ? 1 : 0;
    m->active = on ? 1 : 0;
    engine_wrunlock(x);
    request_update(x);
    return 0;
}

long parameter_map_updatesrcdst(object *patcher, t_parameter_mapinfo *m, symbol *text, long which,
                                t_parameter_mapinfo **out) {
    t_parameter_map *x = existing(patcher);
    if (!x || !m || !text) return -1;
    // The mapping as the engine holds it: the caller's record may be a copy
    // taken before its last change.
    t_parameter_mapinfo *copy = nullptr;
    engine_rdlock(x);
    t_parameter_mapinfo *stored = lookup_dst(x, m->srctype, m->dstname);
    copy = mapinfo_copy(stored ? stored : m);
    engine_rdunlock(x);
    if (!copy) return -1;
    symbol *was = which ? copy->dstname : copy->srcname;
    if (which) {
        if (!parameter_api_verify_paramname(x->patcher, text)) {
            sysmem_freeptr(copy);
            return -1;
        }
        copy->dstname = text;
    } else {
        t_parameter_map_source *s = source_of(m->srctype);
        symbol *name = s ? s->setreadablename(s->srcobj, text) : nullptr;
        if (!name) {
            sysmem_freeptr(copy);
            return -1;
        }
        copy->srcname = name;
    }
    long r;
    // The same source or parameter again changes nothing and records nothing.
    if ((which ? copy->dstname : copy->srcname) == was && stored) {
        r = 0;
    } else if (object *controller = jpatcher_get_controller(x->patcher)) {
        interface_jpatchercontroller_wrapper_begin(controller, S2("mapping_update_wrapper"));
        t_dictionary *old = nullptr;
        engine_rdlock(x);
        old = stored_todictionary(x, m);
        engine_rdunlock(x);
        r = interface_jpatchercontroller_mapping_delete(controller, old, 1);
        object_free(old);
        if (r == 0) r = docreate(x, copy);
        interface_jpatchercontroller_wrapper_end(controller, r);
    } else {
        r = remove_imp(x, m, true);
        if (r == 0) r = insert_imp(x, mapinfo_copy(copy), true);
    }
    if (r == 0 && out) {
        engine_rdlock(x);
        *out = lookup_dst(x, copy->srctype, copy->dstname);
        engine_rdunlock(x);
    }
    sysmem_freeptr(copy);
    return r;
}

long parameter_map_updatemap(object *patcher, t_parameter_mapinfo *o, t_parameter_mapinfo *n) {
    t_parameter_map *x = existing(patcher);
    if (!x || !o || !n) return -1;
    if (o->patcher != n->patcher || o->srctype != n->srctype || o->srcname != n->srcname || o->dstname != n->dstname)
        return -1;
    bool same;
    {
        engine_rdlock(x);
        same = o->pickup == n->pickup && o->trigger == n->trigger && o->relative == n->relative &&
               o->steps == n->steps && std::fabs(o->max - n->max) <= kEpsilon &&
               std::fabs(o->scale - n->scale) <= kEpsilon && std::fabs(o->min - n->min) <= kEpsilon;
        engine_rdunlock(x);
    }
    if (same) return -1;
    // The old settings as the engine holds them, which undo puts back.
    t_dictionary *od = nullptr;
    engine_rdlock(x);
    od = stored_todictionary(x, o);
    engine_rdunlock(x);
    dictionary_appendlong(od, gensym(kRestoreKey), 1);
    t_dictionary *nd = mapinfo_todictionary(n, true);
    long r;
    if (object *controller = jpatcher_get_controller(x->patcher))
        r = interface_jpatchercontroller_mapping_update(controller, od, nd);
    else
        r = parameter_map_doupdate_direct(x->patcher, od, nd);
    object_free(od);
    object_free(nd);
    return r;
}

long parameter_map_docreate_direct(object *patcher, t_dictionary *d) {
    t_parameter_map *x = existing(patcher);
    if (!x || !d) return -1;
    t_parameter_mapinfo *m = mapinfo_fromdictionary(x->patcher, nullptr, nullptr, d);
    if (!m) return -1;
    // A mapping given back by undo returns to its place.
    t_atom_long place = -1;
    if (dictionary_getlong(d, gensym(kPlaceKey), &place) != 0) place = -1;
    const long r = insert_imp(x, m, true, static_cast<long>(place));
    request_update(x);
    return r;
}

long parameter_map_dodelete_direct(object *patcher, t_dictionary *d) {
    t_parameter_map *x = existing(patcher);
    if (!x || !d) return -1;
    t_parameter_mapinfo *m = mapinfo_fromdictionary(x->patcher, nullptr, nullptr, d);
    if (!m) return -1;
    const long r = remove_imp(x, m, true);
    sysmem_freeptr(m);
    request_update(x);
    return r;
}

long parameter_map_doupdate_direct(object *patcher, t_dictionary *id, t_dictionary *d) {
    t_parameter_map *x = existing(patcher);
    if (!x || !id || !d) return -1;
    symbol *type = nullptr, *name = nullptr;
    if (dictionary_getsym(id, S2("srctype"), &type) != 0 || dictionary_getsym(id, S2("dstname"), &name) != 0)
        return -1;
    t_parameter_mapinfo *parsed = mapinfo_fromdictionary(x->patcher, type, name, d);
    if (!parsed) return -1;
    // Settings that undo puts back were the mapping's own: they go back as
    // they were, a range outside the parameter's too.
    t_atom_long restore = 0;
    if (dictionary_getlong(d, gensym(kRestoreKey), &restore) != 0) restore = 0;
    t_parameter_info info{};
    const bool haveinfo = parameter_api_getinfo(x->patcher, name, &info) == 0;
    long r = -1;
    {
        engine_wrlock(x);
        if (t_parameter_mapinfo *stored = lookup_dst(x, type, name)) {
            const bool ranged =
                std::fabs(stored->min - parsed->min) > kEpsilon || std::fabs(stored->max - parsed->max) > kEpsilon;
            // The record keeps its place in the source index: only a change
            // of source moves it, and that is a delete and a create.
            symbol *src = stored->srcname;
            std::memcpy(stored, parsed, sizeof *stored);
            stored->srcname = src;
            if (ranged && haveinfo && !restore) {
                const double lo = std::fmin(info.min, info.max), hi = std::fmax(info.min, info.max);
                stored->min = std::fmin(std::fmax(stored->min, lo), hi);
                stored->max = std::fmin(std::fmax(stored->max, lo), hi);
            }
            r = 0;
        }
        engine_wrunlock(x);
    }
    sysmem_freeptr(parsed);
    if (r == 0) request_update(x);
    return r;
}

object *parameter_map_showwindow(t_parameter_map *x) {
    if (!x) return nullptr;
    atom a;
    atom_setobj(&a, x->patcher);
    auto *w = static_cast<object *>(object_new_typed(S2("nobox"), S2("parameter_map_window"), 1, &a));
    if (!w) return nullptr;
    object_attach_byptr_register(w, x, es("nobox"));
    object_attach_byptr_register(x, w, es("nobox"));
    parameter_map_updatewindow(x, w);
    return w;
}

object *parameter_map_showmappings(object *patcher) { return parameter_map_showwindow(created(patcher)); }

void parameter_map_updatewindow(t_parameter_map *x, object *window) {
    if (!x || !window) return;
    object_method(window, S2("clear"));
    // Copies, taken under the lock: a mapping deleted meanwhile (on the
    // scheduler thread too) frees its record.
    t_linklist *list = linklist_new();
    linklist_flags(list, OWNFLAG_MEMORY);
    engine_rdlock(x);
    for (auto &s : *x->types)
        for (t_parameter_mapinfo *m : s.order) linklist_append(list, mapinfo_copy(m));
    engine_rdunlock(x);
    if (linklist_getsize(list) > 0) object_method(window, S2("addsomerows"), list);
    object_free(list);
}

}  // extern "C"
