// The parameter hub's registry: creation and lookup, the name tables of a hub
// holder, gathering and swapping the sorted list and its dense indexes, the
// notifications the hub hears, and the read-only info getters.
#include "editor/parameters/hub/param_hub.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "editor/parameters/host/plug_device.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_notices.h"
#include "qor/qor.h"
#include "qor/qor_accessors.h"
#include "qor/qor_jpatcher.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_jpatcher_walks.h"

using namespace qor::parameters;
using qor::kernel::as_method;
using qor::kernel::is_object;

namespace {

symbol *ns_parameter() {
    static symbol *const name = gensym("\"parameter\"");
    return name;
}

bool indexable(const t_param_object *p) {
    return p->owner && is_numeric(p->type) && p->bogus == bogus_alive && p->invisible == vis_automated;
}

}  // namespace

extern "C" {

// --- Name tables ------------------------------------------------------------------

symbol *param_object_patcher_to_hashtab_name(object *holder) {
    if (!holder) return gensym("");
    return pointer_symbol("__parameter_", holder);
}

t_hashtab *param_hub_name_table(object *holder) {
    if (!holder) return nullptr;
    return static_cast<t_hashtab *>(object_findregistered(ns_parameter(), param_object_patcher_to_hashtab_name(holder)));
}

t_param_object *object_parameter_getparameter(object *x) {
    object *p = nullptr;
    if (!x || object_obex_lookup(x, psym().p_parameter, &p) != 0 || !p) return nullptr;
    return reinterpret_cast<t_param_object *>(p);
}

long object_parameter_is_parameter(object *x) {
    return x && object_attr_getlong(x, psym().parameter_enable) != 0 && object_parameter_getparameter(x) ? 1 : 0;
}

object *parameter_get_hub_for_patcher(object *patcher, long create) {
    if (!patcher) return nullptr;
    object *hub = nullptr;
    if (object_obex_lookup(patcher, psym().p_parameter_hub, &hub) == 0 && hub) return hub;
    if (!create) return nullptr;
    param_hub_initclass();
    symbol *regname = param_object_patcher_to_hashtab_name(patcher);
    if (!param_hub_name_table(patcher)) {
        t_hashtab *table = hashtab_new(0);
        hashtab_flags(table, OWNFLAG_DATA);
        object_register(ns_parameter(), regname, table);
        object_obex_storeflags(patcher, psym().p_parameter_hash, reinterpret_cast<object *>(table), OWNFLAG_DATA);
        t_hashtab *reverse = hashtab_new(0);
        hashtab_flags(reverse, OWNFLAG_DATA);
        regname->binding = reverse;
    }
    atom a;
    atom_setobj(&a, patcher);
    hub = static_cast<object *>(object_new_typed(gensym("nobox"), psym().param_hub, 1, &a));
    if (!hub) return nullptr;
    object_obex_store(patcher, psym().p_parameter_hub, hub);
    if (object_attach_byptr_register(patcher, hub, gensym("nobox")) == 0)
        qor::patcher::patcher_attach_takes(patcher, hub);
    object_notify(hub, gensym("parameter_hub_added"), patcher);
    // A top-level patcher with a hub has a mapping engine.
    using initpatcher_fn = long (*)(object *);
    if (auto init = qor::kernel::bound_function<initpatcher_fn>("parameter_map_initpatcher")) init(patcher);
    return hub;
}

object *param_hub_get_device_hub(t_param_hub *x) {
    if (!x || !x->plugdevice) return nullptr;
    object *patcher = object_attr_getobj(x->plugdevice, gensym("patcher"));
    object *holder = patcher ? jpatcher_get_hubholder_ext(patcher, 0) : nullptr;
    object *hub = nullptr;
    if (holder) object_obex_lookup(holder, psym().p_parameter_hub, &hub);
    return hub;
}

long param_hub_register_parameter(t_param_object *p) {
    if (!p || !p->owner) return -1;
    object *patcher = param_owner_patcher(p->owner);
    if (!patcher || !jpatcher_get_hubholder_ext(patcher, 0)) return -1;
    param_object_loadfn(p);
    object *holder = jpatcher_get_hubholder_ext(patcher, 0);
    if (t_hashtab *table = param_hub_name_table(holder)) {
        // The tables widen with their parameters (to twice as many slots each
        // time their number doubles), so a lookup stays short.
        auto *hub = reinterpret_cast<t_param_hub *>(parameter_get_hub_for_patcher(holder, 0));
        if (!hub || ++hub->names_at_most >= hub->names_widen_at) {
            const t_atom_long size = hashtab_getsize(table);
            t_atom_long next = 64;
            while (next <= size) next *= 2;
            if (size >= 64) {
                hashtab_setslotcount(table, static_cast<long>(size * 2 + 1));
                // The reverse table (companion -> name) holds as many.
                if (auto *reverse = p->regname ? static_cast<t_hashtab *>(p->regname->binding) : nullptr)
                    hashtab_setslotcount(reverse, static_cast<long>(size * 2 + 1));
            }
            if (hub) {
                hub->names_at_most = static_cast<long>(size);
                hub->names_widen_at = static_cast<long>(next);
            }
        }
    }
    return param_object_initialized(p) ? 0 : -1;
}

t_param_object *object_parameter_get_param_object(object *x, symbol *name) {
    auto *hub = reinterpret_cast<t_param_hub *>(object_parameter_get_hub(x));
    return hub ? param_hub_first_named(param_hub_current(hub), name, nullptr) : nullptr;
}

long param_hub_get_param_index(t_param_hub *x, symbol *name) {
    if (!x) return -1;
    t_param_object *p = param_hub_first_named(param_hub_current(x), name, nullptr);
    const t_atom_long index = p ? param_object_index(p) : -1;
    return p && is_numeric(p->type) && index >= 0 ? static_cast<long>(index) : -1;
}

namespace {

std::atomic<uint64_t> g_names_epoch{1};
std::atomic<uint64_t> g_registry_epoch{1};

void names_epoch_bump() { g_names_epoch.fetch_add(1, std::memory_order_acq_rel); }

void rebuild_names(name_index &ix, const std::vector<t_param_object *> &list, uint64_t epoch) {
    ix.first.clear();
    ix.first.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) ix.first.emplace(param_object_longname(list[i]), i);  // keeps the first
    ix.size = list.size();
    ix.epoch = epoch;
    ix.built = true;
}

// Where the first of that name stands in the list, as far as the index
// knows: the list's length when it does not (the caller then walks it all).
// The caller holds the index's lock.
size_t indexed_position(hub_data *d, symbol *name) {
    const std::vector<t_param_object *> &list = d->list;
    name_index &ix = *d->names;
    const uint64_t epoch = g_names_epoch.load(std::memory_order_acquire);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!ix.built || ix.size != list.size() || ix.epoch != epoch) rebuild_names(ix, list, epoch);
        auto it = ix.first.find(name);
        if (it == ix.first.end()) return list.size();
        if (it->second < list.size() && param_object_longname(list[it->second]) == name) return it->second;
        ix.built = false;  // out of date in a way the checks did not see
    }
    return list.size();
}

// The parameters whose long name or order changed, the last ones in a ring:
// a join index that missed more than the ring holds is made again.
struct listing_changes {
    std::mutex lock;
    uint64_t end = 0;
    std::array<t_param_object *, 1024> ring{};
};

// One log for the process: every copy of this code (a test program's among
// them) finds the first one made by its name.
listing_changes &noted_changes() {
    static listing_changes *const log = [] {
        std::atomic_ref<void *> bound(gensym("##parameter_listing_changes##")->binding);
        auto *made = new listing_changes;
        void *found = nullptr;
        if (bound.compare_exchange_strong(found, made)) return made;
        delete made;
        return static_cast<listing_changes *>(found);
    }();
    return *log;
}

void join_count(join_index &j, symbol *name, unsigned times, bool add) {
    if (add) {
        j.named[name] += times;
    } else if (auto it = j.named.find(name); it != j.named.end()) {
        it->second -= std::min(it->second, times);
        if (!it->second) j.named.erase(it);
    }
}

// One more listing of p.
void join_add(join_index &j, t_param_object *p) {
    join_index::member &m = j.members[p];
    if (!m.times) {
        m.name = param_object_longname(p);
        m.order = p->order;
    }
    ++m.times;
    join_count(j, m.name, 1, true);
}

// The buffer's join index, brought up to date with the changes noted since
// it last looked (or made again from the list).
join_index &joins_of(hub_data *d) {
    join_index &j = d->joins;
    listing_changes &c = noted_changes();
    std::lock_guard<std::mutex> hold(c.lock);
    if (j.valid && c.end - j.seen <= c.ring.size()) {
        for (uint64_t k = j.seen; k < c.end; ++k) {
            auto it = j.members.find(c.ring[k % c.ring.size()]);
            if (it == j.members.end()) continue;
            join_index::member &m = it->second;
            if (symbol *name = param_object_longname(it->first); name != m.name) {
                join_count(j, m.name, m.times, false);
                join_count(j, name, m.times, true);
                m.name = name;
            }
            if (it->first->order != m.order) {
                m.order = it->first->order;
                j.by_order = false;  // known again once the list is sorted
            }
        }
    } else {
        j.members.clear();
        j.named.clear();
        j.by_order = true;
        for (size_t i = 0; i < d->list.size(); ++i) {
            join_add(j, d->list[i]);
            if (i && d->list[i]->order < d->list[i - 1]->order) j.by_order = false;
        }
        j.valid = true;
    }
    j.seen = c.end;
    return j;
}

}  // namespace

}  // extern "C"

namespace qor::parameters {

std::vector<t_param_object *>::iterator param_hub_join_first_named(hub_data *d, symbol *name) {
    join_index &j = joins_of(d);
    auto it = j.named.find(name);
    if (it == j.named.end()) return d->list.end();
    return std::find_if(d->list.begin(), d->list.end(),
                        [name](const t_param_object *q) { return param_object_longname(q) == name; });
}

std::vector<t_param_object *>::iterator param_hub_join_first_order(hub_data *d, t_atom_long order) {
    if (joins_of(d).by_order)
        return std::lower_bound(d->list.begin(), d->list.end(), order,
                                [](const t_param_object *q, t_atom_long o) { return q->order < o; });
    return std::find_if(d->list.begin(), d->list.end(), [order](const t_param_object *q) { return q->order >= order; });
}

void param_hub_join_listed(hub_data *d, t_param_object *p) {
    if (d->joins.valid) join_add(d->joins, p);
}

void param_hub_join_unlisted(hub_data *d, t_param_object *p) {
    join_index &j = d->joins;
    if (!j.valid) return;
    auto it = j.members.find(p);
    if (it == j.members.end()) return;
    join_count(j, it->second.name, 1, false);
    if (!--it->second.times) j.members.erase(it);
}

void param_hub_join_placed(hub_data *d, std::vector<t_param_object *>::iterator at) {
    join_index &j = d->joins;
    if (!j.by_order || at == d->list.end()) return;
    const t_atom_long order = (*at)->order;
    if ((at != d->list.begin() && (*(at - 1))->order > order) || (at + 1 != d->list.end() && (*(at + 1))->order < order))
        j.by_order = false;
}

void param_hub_join_sorted(hub_data *d) { d->joins.by_order = true; }

}  // namespace qor::parameters

extern "C" {

t_param_object *param_hub_first_named(hub_data *d, symbol *name, bool (*accept)(const t_param_object *)) {
    if (!d || !name) return nullptr;
    // Lookups come from any thread: the walk holds the lock under which the
    // main thread changes a listed buffer (list_edit).
    std::lock_guard<std::mutex> hold(d->names->lock);
    const std::vector<t_param_object *> &list = d->list;
    const size_t known = indexed_position(d, name);
    // A name the index does not hold is looked for in the whole list, so
    // that a change the index was not told of cannot hide a parameter.
    for (size_t i = known < list.size() ? known : 0; i < list.size(); ++i) {
        t_param_object *p = list[i];
        if (param_object_longname(p) == name && (!accept || accept(p))) return p;
    }
    return nullptr;
}

void param_object_note_listing_change(t_param_object *x) {
    listing_changes &c = noted_changes();
    std::lock_guard<std::mutex> hold(c.lock);
    c.ring[c.end++ % c.ring.size()] = x;
}

void param_hub_names_changed(void) {
    names_epoch_bump();
    param_hub_registry_changed();
}

void param_hub_registry_changed(void) { g_registry_epoch.fetch_add(1, std::memory_order_acq_rel); }

uint64_t param_hub_registry_epoch(void) { return g_registry_epoch.load(std::memory_order_acquire); }

object *object_parameter_getplugdevice(object *x, object **result) {
    object *device = nullptr, *patcher = nullptr;
    if (x) {
        if (object_classname(x) == psym().param_hub)
            patcher = reinterpret_cast<t_param_hub *>(x)->owner;
        else if (object_classname(x) == psym().param_object)
            patcher = param_owner_patcher(reinterpret_cast<t_param_object *>(x)->owner);
        else
            patcher = param_owner_patcher(x);
        if (patcher) {
            device = static_cast<object *>(object_method(patcher, gensym("getplugdevice")));
            if (!device) {
                object *project = static_cast<object *>(object_method(patcher, gensym("getproject")));
                if (project && zgetfn(project, gensym("getplugdevice")))
                    device = static_cast<object *>(object_method(project, gensym("getplugdevice")));
            }
        }
    }
    if (result) *result = device;
    return device;
}

long param_hub_is_in_qor(t_param_hub *x) {
    if (!x) return 1;
    if (x->owner) {
        auto *device = static_cast<object *>(object_method(x->owner, gensym("getplugdevice")));
        if (device && param_plugdevice_is_Tarv(device)) return 0;
    }
    object *device = object_parameter_getplugdevice(reinterpret_cast<object *>(x), nullptr);
    if (device && object_classname(device) == gensym(kPluginDevice)) return 0;
    return 1;
}

// --- Gathering ------------------------------------------------------------------

void param_hub_table_values(t_hashtab *table, std::vector<t_param_object *> &out) {
    out.clear();
    out.reserve(static_cast<size_t>(hashtab_getsize(table)));
    hashtab_funall(
        table,
        [](void *item, void *arg) -> t_atom_long {
            auto *e = static_cast<t_hashtab_entry *>(item);
            if (e && e->value)
                static_cast<std::vector<t_param_object *> *>(arg)->push_back(reinterpret_cast<t_param_object *>(e->value));
            return 0;
        },
        &out);
}

bool param_hub_sort_byorder(const t_param_object *a, const t_param_object *b) {
    if (a->order != b->order) return a->order < b->order;
    return std::strcmp(a->longname ? a->longname->name : "", b->longname ? b->longname->name : "") < 0;
}

void param_hub_prune(t_param_hub *x, symbol *name) {
    t_hashtab *table = x->owner ? param_hub_name_table(x->owner) : nullptr;
    if (!table) return;
    if (!name || !name->name[0]) {
        long n = 0;
        symbol **keys = nullptr;
        hashtab_getkeys(table, &n, &keys);
        for (long i = 0; i < n; ++i) param_hub_prune(x, keys[i]);
        if (keys) sysmem_freeptr(keys);
        return;
    }
    object *o = nullptr;
    if (hashtab_lookup(table, name, &o) != 0 || !o) return;
    auto *p = reinterpret_cast<t_param_object *>(o);
    if (p->bogus != bogus_freed && p->bogus != bogus_replaced) return;
    param_hub_registry_changed();
    change_hold hold(x->owner);
    critical_enter(x->mutex);
    if (hub_data *d = x->current) {
        std::unique_lock<std::mutex> edit = list_edit(d);
        d->list.erase(std::remove(d->list.begin(), d->list.end(), p), d->list.end());
        if (p->index >= 0 && p->index < d->count && p->index < static_cast<t_atom_long>(d->index.size()) &&
            d->index[static_cast<size_t>(p->index)] == p)
            d->index[static_cast<size_t>(p->index)] = nullptr;
    }
    critical_exit(x->mutex);
    hashtab_delete(table, name);
}

void param_hub_gather(t_param_hub *x, long keep) {
    // Placeholders of deleted parameters are not pruned here: an undo of the
    // deletion may still want them back. They carry no index and count for
    // nothing; "prunedeletions" and the end of an edit's transaction
    // (param_hub_prune with no name) take them away.
    // The change lists and slots are made anew below: until the swap the
    // current buffer no longer stands for a fresh gather.
    x->gathered_epoch = 0;
    x->pending_epoch = keep ? 0 : param_hub_registry_epoch();
    hub_data *target = x->current == x->data_a ? x->data_b : x->data_a;
    // Made aside and put in place whole: a lookup on another thread may
    // still walk this buffer, current until the last swap.
    std::vector<t_param_object *> list;
    t_hashtab *table = x->owner ? param_hub_name_table(x->owner) : nullptr;
    if (table) param_hub_table_values(table, list);
    std::sort(list.begin(), list.end(), param_hub_sort_byorder);
    {
        std::unique_lock<std::mutex> edit = list_edit(target);
        target->list.swap(list);
        target->has_list = table != nullptr;
    }
    // The target's list is new to its name index; the registry is as it was.
    names_epoch_bump();
    t_atom_long count = 0;
    for (t_param_object *p : target->list) {
        if (!indexable(p)) continue;
        if (keep && p->index == -1) {
            if (param_owner_patcher(p->owner) == x->owner) continue;
        }
        ++count;
    }
    target->count = count;
    auto *fresh1 = new change_list;
    auto *fresh2 = new change_list;
    fresh1->slots.resize(target->list.size());
    fresh2->slots.resize(target->list.size());
    // The slots index the new lists: both change together, under the mutex
    // that automation on other threads takes.
    critical_enter(x->mutex);
    t_atom_long slot = 0;
    for (t_param_object *p : target->list) p->changelist_slot = slot++;
    change_list *old1 = x->changes_1, *old2 = x->changes_2;
    x->changes_1 = fresh1;
    x->changes_2 = fresh2;
    x->changes = fresh1;
    critical_exit(x->mutex);
    delete old1;
    delete old2;
    param_hub_gather_remotelike(x, keep, 0);
    param_hub_gather_remotelike(x, keep, 1);
    t_atom_long files = 0;
    for (t_param_object *p : target->list)
        if (p->type == type_file && p->bogus == bogus_alive) ++files;
    target->filerefcount = files;
    if (files) {
        target->filerefs = hashtab_new(0);
        hashtab_flags(target->filerefs, OWNFLAG_DATA | OWNFLAG_SILENT);
        t_atom_long seen = 0;
        for (t_param_object *p : target->list) {
            if (seen == files) break;
            if (p->type != type_file || p->bogus != bogus_alive) continue;
            hashtab_store(target->filerefs, p->longname, reinterpret_cast<object *>(p));
            ++seen;
        }
        long n = 0;
        symbol **keys = nullptr;
        hashtab_getkeys(target->filerefs, &n, &keys);
        for (long i = 0; i < n; ++i) {
            object *o = nullptr;
            if (hashtab_lookup(target->filerefs, keys[i], &o) == 0 && o)
                target->fileref_list.push_back(reinterpret_cast<t_param_object *>(o));
        }
        if (keys) sysmem_freeptr(keys);
    }
}

void param_hub_swap(t_param_hub *x) {
    change_hold hold(x->owner);
    // Automation on other threads reads the current index array and the
    // parameters' indexes under the hub mutex: they change under it too.
    critical_enter(x->mutex);
    hub_data *pending = x->current == x->data_a ? x->data_b : x->data_a;
    if (pending->count > 0) {
        pending->index.assign(static_cast<size_t>(pending->count), nullptr);
        t_atom_long next = 0;
        size_t i = 0;
        for (; i < pending->list.size() && next < pending->count; ++i) {
            t_param_object *p = pending->list[i];
            if (p->type > type_enum || p->bogus != bogus_alive || p->invisible != vis_automated) {
                param_object_set_index(p, -1);
                continue;
            }
            param_object_set_index(p, next);
            pending->index[static_cast<size_t>(next++)] = p;
        }
        // Past the filled array an index would name another parameter's
        // slot: such parameters have none until the next gather.
        for (; i < pending->list.size(); ++i) param_object_set_index(pending->list[i], -1);
    } else {
        for (t_param_object *p : pending->list) param_object_set_index(p, -1);
    }
    hub_data *old = x->current;
    // The hub listens to the parameters of the current buffer only. Those in
    // both buffers stay attached (attaching costs a registry look-up each):
    // only those that leave are detached and only newcomers attached.
    std::unordered_set<t_param_object *> kept;
    if (old && old->attached) {
        std::unordered_set<t_param_object *> incoming(pending->list.begin(), pending->list.end());
        for (t_param_object *p : old->list) {
            if (incoming.count(p)) {
                kept.insert(p);
                continue;
            }
            if (is_object(p)) object_detach_byptr(x, p);
        }
        for (object *o : old->remotes)
            if (is_object(o)) object_detach_byptr(x, o);
        for (object *o : old->modulators)
            if (is_object(o)) object_detach_byptr(x, o);
        old->attached = false;
    }
    param_hub_set_current(x, pending);
    if (!pending->attached) {
        for (t_param_object *p : pending->list)
            if (!kept.count(p)) object_attach_byptr(x, p);
        for (size_t i = 0; i < pending->remotes.size(); ++i) {
            object_attach_byptr(x, pending->remotes[i]);
            object_method(pending->remotes[i], gensym("index"), reinterpret_cast<void *>(static_cast<t_atom_long>(i)));
        }
        for (size_t i = 0; i < pending->modulators.size(); ++i) {
            object_attach_byptr(x, pending->modulators[i]);
            object_method(pending->modulators[i], gensym("index"), reinterpret_cast<void *>(static_cast<t_atom_long>(i)));
        }
        pending->attached = true;
    }
    if (old) {
        if (x->owner_freed)
            for (t_param_object *p : old->list)
                if (is_object(p)) object_free(p);
        {
            std::unique_lock<std::mutex> edit = list_edit(old);
            old->list.clear();
            old->has_list = false;
        }
        old->index.clear();
        old->remotes.clear();
        old->modulators.clear();
        if (old->filerefs) object_free(old->filerefs);
        old->filerefs = nullptr;
        old->fileref_list.clear();
        old->count = old->remotecount = old->modulatorcount = old->filerefcount = -1;
    }
    critical_exit(x->mutex);
    // Fresh only when what was gathered is all there is: nothing changed in
    // the registry since the gather began (the swap's own frees included).
    const uint64_t gathered = x->pending_epoch;
    x->pending_epoch = 0;
    x->gathered_epoch = gathered && gathered == param_hub_registry_epoch() ? gathered : 0;
    if (x->plugdevice)
        defer_low(x, as_method(param_hub_gather_automation_state), nullptr, 0, nullptr);
}

void param_hub_gatherandswap(t_param_hub *x) {
    param_hub_gather(x, 0);
    param_hub_swap(x);
}

namespace {

// Whether the current buffer is what "gather" (keep 0) and "swap" would make
// now. The registry's writers move its epoch; remotes and modulators register
// where the hub does not hear it, so a hub with any gathers every time, as
// does a hub in a device (whose swap tells the host) or without its owner.
bool gathered_is_fresh(t_param_hub *x) {
    const hub_data *d = x->current;
    if (!x->owner || x->owner_freed || x->plugdevice || !d || d->count < 0) return false;
    if (!x->gathered_epoch || x->gathered_epoch != param_hub_registry_epoch()) return false;
    if (!d->remotes.empty() || !d->modulators.empty()) return false;
    static symbol *const registries[] = {gensym("_remote_hash"), gensym("_modulate_hash")};
    for (symbol *name : registries) {
        object *o = nullptr;
        if (object_obex_lookup(x->owner, name, &o) == 0 && o && hashtab_getsize(reinterpret_cast<t_hashtab *>(o)) > 0)
            return false;
    }
    return true;
}

}  // namespace

void param_hub_gatherandswap_if_stale(t_param_hub *x) {
    if (!gathered_is_fresh(x)) param_hub_gatherandswap(x);
}

}  // extern "C"

namespace qor::parameters {

// Every setting of a parameter takes a hold: the functions' names are
// interned once.

change_hold::change_hold(object *patcher) : held_(nullptr) {
    using hold_fn = void *(*)(object *);
    if (!patcher) return;
    static symbol *const name = gensym("parameter_map_holdforchange");
    if (auto fn = bound_to<hold_fn>(name)) held_ = fn(patcher);
}

static object *hub_owner(t_param_object *p) {
    object *hub = p ? param_object_get_hub(p) : nullptr;
    return hub ? reinterpret_cast<t_param_hub *>(hub)->owner : nullptr;
}

change_hold::change_hold(t_param_object *p) : change_hold(hub_owner(p)) {}

change_hold::~change_hold() {
    using end_fn = void (*)(void *);
    if (!held_) return;
    static symbol *const name = gensym("parameter_map_endchange");
    if (auto fn = bound_to<end_fn>(name)) fn(held_);
}

void search_names::fill(const std::vector<t_param_object *> &list) {
    params_ = list;
    texts_.clear();
    starts_.clear();
    starts_.reserve(list.size() + 1);
    for (t_param_object *p : list) {
        starts_.push_back(texts_.size());
        texts_ += p->longname ? p->longname->name : "";
        texts_ += '\0';
        texts_ += p->shortname ? p->shortname->name : "";
        texts_ += '\0';
    }
    starts_.push_back(texts_.size());
}

void search_names::match(const std::vector<t_param_object *> &list, const char *text,
                         std::vector<t_param_object *> &out) {
    out.clear();
    if (!text || !text[0]) {
        out = list;
        return;
    }
    if (stale_.exchange(false, std::memory_order_acq_rel) || params_ != list) fill(list);
    // The text holds no zero, so a match lies within one name: the next
    // search starts at the next parameter's names.
    const std::size_t length = std::strlen(text);
    const char *const all = texts_.data();
    std::size_t from = 0;
    while (from < texts_.size()) {
        const void *hit = memmem(all + from, texts_.size() - from, text, length);
        if (!hit) break;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char *>(hit) - all);
        const std::size_t i =
            static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
        out.push_back(params_[i]);
        from = starts_[i + 1];
    }
}

}  // namespace qor::parameters
