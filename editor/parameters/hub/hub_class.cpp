// The "param_hub" class: its record's life, the notifications it hears, its
// message table, the info getters by index and the questions by name.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "editor/parameters/host/plug_device.h"
#include "editor/parameters/hub/param_banks.h"
#include "editor/parameters/hub/param_hub.h"
#include "kernel/model/attributes.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_accessors.h"
#include "qor/qor_parameters.h"
#include "qor/qor_jpatcher.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_jpatcher_walks.h"

using namespace qor::parameters;
using qor::kernel::as_method;
using qor::kernel::is_object;

namespace {

// Set by param_hub_initclass and read by hub_new as the class to allocate from, so the class has
// to be set up before the first hub is made.
qorclass *g_class = nullptr;

symbol *hsym(const char *s) { return gensym(s); }

// hub_new leaves the current record empty, so callers of cur test the answer for null before using
// it.
hub_data *cur(t_param_hub *x) { return param_hub_current(x); }

// The indexed parameter at index, or null.
t_param_object *indexed(t_param_hub *x, t_atom_long index) {
    // Both bounds are tested because count and the array are separate fields. With count 3 and
    // three slots, index 2 answers and 3 gives null; a negative count, meaning nothing gathered
    // yet, refuses every index. A slot can itself be null once its parameter was freed, so callers
    // test the answer as well.
    hub_data *d = cur(x);
    if (index < 0 || !d || d->index.empty() || index >= d->count || index >= static_cast<t_atom_long>(d->index.size()))
        return nullptr;
    return d->index[static_cast<size_t>(index)];
}

// A negative count marks a record that no gather has filled; zero is a gathered hub without
// indexed parameters. The second test looks at the record again after the gather, so a gather that
// yields nothing usable answers false.
bool ensure_gathered(t_param_hub *x) {
    if (!cur(x) || cur(x)->count < 0) param_hub_gatherandswap(x);
    return cur(x) && cur(x)->count >= 0;
}

double attr_double(t_param_object *p, symbol *name) { return object_attr_getfloat(p, name); }

// --- Life -------------------------------------------------------------------------

void *hub_new(symbol *, long ac, atom *av) {
    auto *x = static_cast<t_param_hub *>(object_alloc(g_class));
    if (!x) return nullptr;
    // The owner is the first creation argument, and only if that is an object. Without one the hub
    // still works as a record, but every step that needs the owner, its scheduler or its name
    // table is skipped.
    x->owner = ac > 0 && av && av->type == ATOM_OBJ ? static_cast<object *>(av->value.w_obj) : nullptr;
    // Both records belong to the hub for its whole life and go in hub_free. The current pointer
    // only chooses between them, and stays null until a swap or the first add_parameter.
    x->data_a = new hub_data;
    x->data_b = new hub_data;
    x->current = nullptr;
    x->changes_1 = new change_list;
    x->changes_2 = new change_list;
    // The changes pointer is an alias of one of the two lists, so hub_free deletes changes_1 and
    // changes_2 and merely clears this one.
    x->changes = x->changes_1;
    x->enum_names = new std::vector<const char *>;
    x->enum_icons = new std::vector<const char *>;
    x->names = nullptr;
    x->restore_nesting = 0;
    critical_new(&x->mutex);
    // Registering as a client of the owner is what brings its "pupdate" and "free" notices to
    // hub_notify.
    if (x->owner) object_attach_byptr_register(x, x->owner, hsym("nobox"));
    x->scheduler = x->owner ? scheduler_fromobject(x->owner) : nullptr;
    // The device hears of blob changes from this queue element and not from inside blob_check,
    // which runs in the middle of a value notification. The device is tested when the element
    // runs.
    x->blobchanged_request = qelem_new(x, as_method(+[](t_param_hub *h) {
        if (h->plugdevice) object_method(h->plugdevice, psym().blob_changed);
    }));
    x->valuechanged_pending = 0;
    x->valuechanged_request = qelem_new(x, as_method(+[](t_param_hub *h) {
        // Set from whichever thread changed a value. A value changed from
        // here on asks again.
        std::atomic_ref<char>(h->valuechanged_pending).store(0);
        // Reading and clearing in one step means a change made at the same moment is either in
        // this flag or left for the next run. Clearing the pending mark before this matters too:
        // done afterwards, a change arriving in between would find a request already pending and
        // be lost.
        const long flag = std::atomic_ref<char>(h->visible_value_changed).exchange(0);
        object_notify(h, psym().param_valuechanged, reinterpret_cast<void *>(static_cast<t_atom_long>(flag)));
    }));
    if (x->owner) {
        // The interface and its device are taken only when the owner carries an interface whose
        // "plugcontext" is 1. Code further down tests plugdevice before each message to it.
        object *iface = nullptr;
        if (object_obex_lookup(x->owner, hsym("##pluginterface##"), &iface) == 0 && iface &&
            object_attr_getlong(iface, hsym("plugcontext")) == 1) {
            x->pluginterface = iface;
            object *device = nullptr;
            object_obex_lookup(x->owner, hsym("##plugdevice##"), &device);
            x->plugdevice = device;
        }
        // Being attached to the name table is how the hub learns of parameters: an entry added or
        // removed there arrives in hub_notify under the table as sender.
        if (t_hashtab *table = param_hub_name_table(x->owner)) object_attach_byptr(x, table);
    }
    return x;
}

// Parameters keep their hub without listening to it (a hub's news would
// otherwise reach every parameter of it): a hub that goes tells them.
void forget_hub(t_param_hub *x, t_param_object *p) {
    // The comparison with this hub protects a parameter that has meanwhile been given another one:
    // its link is left as it is. The object test comes first, because it must hold before the hub
    // field may be read.
    if (p && is_object(p) && param_object_kept(p->hub) == &x->ob) param_object_keep(p->hub, nullptr);
}

void forget_hub_in_table(t_param_hub *x, t_hashtab *table) {
    if (!table) return;
    // The values are copied out first, so the walk runs over a private vector and not over the
    // table itself.
    std::vector<t_param_object *> held;
    param_hub_table_values(table, held);
    for (t_param_object *p : held) forget_hub(x, p);
}

void delete_registration(t_param_hub *x) {
    // Runs when the owner goes, and needs x->owner still set. The table pointer is fetched before
    // the chuck takes the table from the owner, as the detach, the unregister and the final free
    // all still use it.
    object *owner = x->owner;
    t_hashtab *table = param_hub_name_table(owner);
    forget_hub_in_table(x, table);
    object_obex_chuck(owner, psym().p_parameter_hash);
    symbol *regname = param_object_patcher_to_hashtab_name(owner);
    if (table) {
        object_detach_byptr(x, table);
        object_unregister(table);
    }
    if (auto *reverse = static_cast<t_hashtab *>(regname->binding)) {
        // The symbol outlives the table bound to it, so the binding is cleared before the free; a
        // lookup by that name then finds nothing instead of a freed table.
        regname->binding = nullptr;
        object_free(reverse);
    }
    if (table) object_free(table);  // the parameters stay: the table only holds them
}

void release_data(t_param_hub *x, hub_data *d) {
    if (!d) return;
    // Only a record marked as attached gives up client links here, and entries that are no longer
    // objects are passed over. The parameters themselves are not freed, since the record merely
    // points at them.
    if (d->attached)
        for (t_param_object *p : d->list)
            if (is_object(p)) object_detach_byptr(x, p);
    if (d->filerefs) object_free(d->filerefs);
    delete d;
}

void hub_free(t_param_hub *x) {
    // Parameters are told first, while both lists and the owner's table can still be walked. The
    // table is asked as well as the lists, since a parameter may be registered without being in
    // either record.
    for (hub_data *d : {x->data_a, x->data_b})
        for (t_param_object *p : d->list) forget_hub(x, p);
    if (x->owner) forget_hub_in_table(x, param_hub_name_table(x->owner));
    if (x->parameters_window) object_free(x->parameters_window);
    // If the owner was freed earlier, hub_notify has already cleared this pointer and taken the
    // table down, so there is nothing left to detach from.
    if (x->owner) {
        object_detach_byptr(x, x->owner);
        if (t_hashtab *table = param_hub_name_table(x->owner)) object_detach_byptr(x, table);
    }
    release_data(x, x->data_a);
    release_data(x, x->data_b);
    if (x->restore_cache) object_free(x->restore_cache);
    if (x->restore_applying) object_free(x->restore_applying);
    if (x->saved_parameters) object_free(x->saved_parameters);
    param_hub_free_blobs(x);
    if (x->blob_buffer) sysmem_freeptr(x->blob_buffer);
    if (x->deletion_log) object_free(x->deletion_log);
    // Both queue elements carry the hub as their argument, so they may not outlive it.
    qelem_free(x->blobchanged_request);
    qelem_free(x->valuechanged_request);
    param_banks_free(x);
    // The change lists go under the mutex because param_hub_changelist_count reads them under it
    // from whichever thread asks; a count in progress ends before its list is deleted. The mutex
    // itself can be freed only after it has been left.
    critical_enter(x->mutex);
    delete x->changes_1;
    delete x->changes_2;
    x->changes_1 = x->changes_2 = x->changes = nullptr;
    critical_exit(x->mutex);
    critical_free(x->mutex);
    delete x->enum_names;
    delete x->enum_icons;
    delete x->names;
}

// --- Notifications ------------------------------------------------------------------

bool blob_stored(t_param_object *p) {
    // Decides whether a parameter's value counts as part of the stored blob. Hidden ones do not,
    // numbers only when marked vis_stored, blobs whenever not hidden, files depending on where
    // their owner lives, and other types not at all. So a plainly visible int gives false, while a
    // visible blob gives true.
    if (p->invisible == vis_hidden) return false;
    if (is_numeric(p->type)) return p->invisible == vis_stored;
    if (p->type == type_blob) return true;
    return p->type == type_file && !object_parameter_is_in_Tarv(p->owner);
}

void blob_check(t_param_hub *x, t_param_object *p) {
    // Values set while a state is being restored or a blob is being taken in come from that state,
    // so reporting them back to the device as a change would be an echo. The restore tables and
    // in_setblob mark those times. The parameter must also be one that marks its document dirty.
    if (blob_stored(p) && !x->restore_cache && !x->restore_applying && p->marks_dirty && x->plugdevice &&
        !x->in_setblob)
        qelem_set(x->blobchanged_request);
}

void send_modify(t_param_hub *x, t_param_object *p, symbol *name, void *attr) {
    // The record lives on this stack frame: a listener to param_modify has to read the parameter,
    // name and attribute during the call and may not keep the pointer.
    void *record[3] = {p, name, attr};
    object_notify(x, psym().param_modify, record);
}

void add_parameter(t_param_hub *x, t_param_object *p) {
    change_hold hold(x->owner);
    // Before any swap no record is current. The first parameter makes data_a current, so that
    // names can be found through the list even before a gather has run.
    if (!x->current) param_hub_set_current(x, x->data_a);
    hub_data *d = x->current;
    {
        // Automation reads the index array, the indexes and the change-list
        // slots under the hub mutex; lookups walk the list under its lock.
        // The list's join index answers where the newcomer goes, and follows
        // the change (the list's lock is taken without list_edit for that).
        critical_enter(x->mutex);
        // The hub mutex is taken first and the list's lock second. m_substitute and the free
        // branch of hub_notify nest them the same way; turning the order round in one place could
        // deadlock against the others.
        std::unique_lock<std::mutex> edit(d->names->lock);
        d->has_list = true;
        symbol *name = param_object_longname(p);
        auto same = param_hub_join_first_named(d, name);
        t_param_object *replaced = nullptr;
        // A new name goes straight to its place by order, which spares a sort of the whole list
        // for each parameter of a loading patcher. The join index is told afterwards, when the
        // list already holds the newcomer.
        if (same == d->list.end()) {
            d->list.insert(param_hub_join_first_order(d, p->order), p);
            param_hub_join_listed(d, p);
        } else if (*same == p) {
            // Listed already (a renamed parameter registers again).
        } else if ((*same)->bogus == bogus_alive || (*same)->bogus == bogus_disabled) {
            // A live parameter of that name stays where it is (registration
            // gives newcomers a free name); only placeholders are replaced.
            d->list.push_back(p);
            // The sort is stable and the newcomer starts at the back, so it lands behind entries
            // that the comparison ranks equal to it, and those keep their relative order.
            std::stable_sort(d->list.begin(), d->list.end(), param_hub_sort_byorder);
            param_hub_join_listed(d, p);
            param_hub_join_sorted(d);
            param_hub_names_changed();
        } else {
            // The newcomer takes over the placeholder's position in the list. The join index then
            // drops the old one, learns the new one and is told the place, in that order.
            replaced = *same;
            *same = p;
            param_hub_join_unlisted(d, replaced);
            param_hub_join_listed(d, p);
            param_hub_join_placed(d, same);
        }
        if (replaced) {
            // The newcomer also inherits the placeholder's automation index, so an index already
            // handed out keeps meaning the same parameter. If the placeholder sat in slot 4, slot
            // 4 now holds p and p is told index 4. The change-list slot moves over for the same
            // reason.
            for (t_atom_long i = 0; i < d->count && i < static_cast<t_atom_long>(d->index.size()); ++i)
                if (d->index[static_cast<size_t>(i)] == replaced) {
                    d->index[static_cast<size_t>(i)] = p;
                    param_object_set_index(p, i);
                }
            p->changelist_slot = replaced->changelist_slot;
        }
        // Unlocked by hand because the lock object would otherwise let go at the end of the block,
        // after the mutex; this way the inner lock is released before the outer one.
        edit.unlock();
        critical_exit(x->mutex);
    }
    // The attach and the param_add notice come after both locks are released, since a listener may
    // turn round and ask the hub something that takes them. From the attach on, attribute changes
    // of p reach hub_notify.
    object_attach_byptr(x, p);
    if (x->names) x->names->forget();
    object_notify(x, psym().param_add, p);
}

void hub_notify(t_param_hub *x, symbol *s, symbol *msg, void *sender, void *data) {
    (void)s;
    const param_symbol_table &ps = psym();
    // Each value set of every parameter passes here: the names are looked up once, together.
    static const struct {
        symbol *attr_modified = hsym("attr_modified"), *entry_new = hsym("hashtab_entry_new"),
               *entry_free = hsym("hashtab_entry_free"), *pupdate = hsym("pupdate"), *free = hsym("free");
    } k;
    symbol *cls = class_name_of(sender);
    if (msg == k.attr_modified && cls == ps.param_object) {
        auto *p = static_cast<t_param_object *>(sender);
        // For "attr_modified" the data is the attribute object. Without it the name stays null and
        // the change still goes out to listeners, with a null name.
        symbol *name = data ? qor::kernel::attr_name(static_cast<object *>(data)) : nullptr;
        if (name == ps.parameter_tarvval) {
            // The branch for ordinary value changes stops here: the values are refreshed and the
            // blob is checked, but neither the registry is marked as changed nor param_modify
            // sent.
            param_hub_update_values_for_param(x, p);
            blob_check(x, p);
            return;
        }
        // A change of this attribute is dropped without any notice to the hub's listeners.
        if (name == ps.parameter_qorval) return;
        // The owner's value aside, any of the parameter's attributes may be
        // one that the gather reads (name, order, type, visibility, bogus).
        if (name != ps.valueof) param_hub_registry_changed();
        if (name == ps.parameter_order) {
            if (hub_data *d = x->current) {
                // The inner scope ends the list lock before param_hub_names_changed is called.
                // Only the current record is sorted again.
                std::unique_lock<std::mutex> edit = list_edit(d);
                std::stable_sort(d->list.begin(), d->list.end(), param_hub_sort_byorder);
            }
            param_hub_names_changed();
        } else if (name == ps.parameter_bogus) {
            // A parameter whose bogus state changes loses the hub's focus. Its name is noted only
            // while a log is open, that is between n_logdeletions and n_prunedeletions; the stored
            // 1 is a mere marker, as the keys are what gets read.
            if (x->focused == p) x->focused = nullptr;
            if (x->deletion_log) hashtab_storelong(x->deletion_log, p->longname, 1);
        } else if (name == ps.valueof) {
            // Unlike the value branch above, this one goes on to send_modify, so listeners hear of
            // it too.
            blob_check(x, p);
        } else if (x->names && (name == ps.parameter_longname || name == ps.parameter_shortname)) {
            x->names->forget();
        }
        send_modify(x, p, name, data);
        return;
    }
    if (x->owner && msg == k.entry_new && sender == param_hub_name_table(x->owner)) {
        param_hub_registry_changed();
        // The notice carries only the key, so the parameter is looked up in the table that sent
        // it. A key that finds nothing is ignored.
        object *o = nullptr;
        if (hashtab_lookup(static_cast<t_hashtab *>(sender), static_cast<symbol *>(data), &o) == 0 && o)
            add_parameter(x, reinterpret_cast<t_param_object *>(o));
        return;
    }
    if (x->owner && msg == k.entry_free && sender == param_hub_name_table(x->owner)) {
        param_hub_registry_changed();
        object *o = nullptr;
        // This relies on the entry still being findable while its removal is announced. Listeners
        // are told the parameter is gone, but the lists and the index are not touched here; that
        // is done when the parameter itself is freed.
        if (hashtab_lookup(static_cast<t_hashtab *>(sender), static_cast<symbol *>(data), &o) == 0 && o) {
            object_detach_byptr(x, o);
            if (x->names) x->names->forget();
            object_notify(x, ps.param_remove, o);
        }
        return;
    }
    if (msg == k.pupdate && sender == x->owner) {
        // An update of the owner gathers afresh. Only a hub without a device swaps the result in
        // at once; with a device the swap is left to a separate call, such as the "swap" message.
        param_hub_gather(x, 1);
        if (!x->plugdevice) param_hub_swap(x);
        return;
    }
    if (msg == k.free) {
        if (sender && (sender == x->owner || cls == ps.param_object || cls == ps.tarv_remote || cls == ps.tarv_modulate))
            param_hub_registry_changed();
        if (sender && sender == x->owner) {
            if (jpatcher_get_hubholder_ext(x->owner, 0) == x->owner) x->owner_freed = 1;
            object_detach_byptr(x, x->owner);
            // Must come before the owner pointer is cleared, because it finds the name table
            // through it. Once the pointer is null, the table branches above and the owner steps
            // of hub_free are skipped.
            delete_registration(x);
            x->owner = nullptr;
        } else if (sender && sender == x->parameters_window) {
            // Cleared so that hub_free does not free a window that has already gone.
            x->parameters_window = nullptr;
        } else if (sender && sender == x->banks_window) {
            x->banks_window = nullptr;
        } else if (cls == ps.param_object) {
            auto *p = static_cast<t_param_object *>(sender);
            object_detach_byptr(x, p);
            if (x->names) x->names->forget();
            // Listeners hear of the removal before the lists are cleaned and while the mutex is
            // free, so they may still question the hub about the parameter.
            object_notify(x, ps.param_remove, p);
            if (x->focused == p) x->focused = nullptr;
            // A freed parameter leaves every list it was in: nothing reads it
            // again (a tick skips its slot).
            change_hold hold(x->owner);
            critical_enter(x->mutex);
            // Both records are cleaned, not only the current one, since the other may become
            // current at a later swap and would bring the freed pointer back.
            for (hub_data *d : {x->data_a, x->data_b}) {
                std::unique_lock<std::mutex> edit = list_edit(d);
                d->list.erase(std::remove(d->list.begin(), d->list.end(), p), d->list.end());
                // Index slots are emptied but not removed, because removal would renumber the
                // rest. If slot 1 of three goes, the parameter in slot 2 still answers to index 2,
                // and index 1 finds nothing.
                for (auto &slot : d->index)
                    if (slot == p) slot = nullptr;
            }
            for (change_list *c : {x->changes_1, x->changes_2})
                if (c)
                    for (change_slot &slot : c->slots)
                        if (slot.param == p) {
                            // The slot stays in place with a null parameter and the count follows:
                            // of five filled slots four remain, which is what
                            // param_hub_changelist_count then reports.
                            slot.param = nullptr;
                            --c->filled;
                        }
            critical_exit(x->mutex);
            // Nor does the name table keep a freed parameter.
            if (t_hashtab *table = x->owner ? param_hub_name_table(x->owner) : nullptr) {
                // The entry goes only if the name still leads to this very parameter; a newer one
                // may have taken over the same long name, and its entry must survive.
                object *held = nullptr;
                if (p->longname && hashtab_lookup(table, p->longname, &held) == 0 && held == &p->ob)
                    hashtab_chuckkey(table, p->longname);
            }
        } else if (cls == ps.tarv_remote || cls == ps.tarv_modulate) {
            object_detach_byptr(x, sender);
            if (hub_data *d = x->current) {
                // A freed remote or modulator leaves a null in its place, so the positions given
                // by "getremoteindex" and "getmodulateindex" stay valid for the others. Readers of
                // these vectors have to skip nulls.
                auto &v = cls == ps.tarv_remote ? d->remotes : d->modulators;
                auto it = std::find(v.begin(), v.end(), static_cast<object *>(sender));
                if (it != v.end()) *it = nullptr;
            }
        }
        return;
    }
    if (msg == ps.bankschanged) {
        using edit_fn = void (*)(t_param_hub *, void *, void *);
        // The function is found by its name at run time, so this code does not depend on its
        // module; if nothing is bound, the message is ignored.
        if (auto fn = qor::kernel::bound_function<edit_fn>("param_banks_editbank_direct")) fn(x, nullptr, data);
    }
}

// --- Registry messages -----------------------------------------------------------------

long m_gather(t_param_hub *x, long keep) {
    param_hub_gather(x, keep);
    return 0;
}
long m_swap(t_param_hub *x) {
    param_hub_swap(x);
    return 0;
}
long m_gatherandswap(t_param_hub *x) {
    param_hub_gatherandswap(x);
    return 0;
}
long m_substitute(t_param_hub *x, t_param_object *old, t_param_object *fresh) {
    hub_data *d = cur(x);
    if (!d) return 0;
    param_hub_registry_changed();
    t_hashtab *table = x->owner ? param_hub_name_table(x->owner) : nullptr;
    // Made aside and put in place whole: lookups on other threads walk the
    // list, and automation reads the index array under the hub mutex.
    std::vector<t_param_object *> list;
    // The list is refilled only if the record has one and the owner has a name table; otherwise
    // just the index slot is exchanged.
    const bool relist = table && d->has_list;
    if (relist) param_hub_table_values(table, list);
    critical_enter(x->mutex);
    {
        std::unique_lock<std::mutex> edit = list_edit(d);
        // A swap keeps the time under the lock short. The old entries end up in the local vector
        // and are released on return, after both locks are gone.
        if (relist) d->list.swap(list);
    }
    // The first slot that holds the old parameter gets the new one, and the search stops there. An
    // old parameter without a slot changes nothing.
    for (t_atom_long i = 0; i < d->count && i < static_cast<t_atom_long>(d->index.size()); ++i)
        if (d->index[static_cast<size_t>(i)] == old) {
            d->index[static_cast<size_t>(i)] = fresh;
            break;
        }
    critical_exit(x->mutex);
    if (relist) param_hub_names_changed();
    return 0;
}
long m_has_gathered(t_param_hub *x) { return cur(x) && cur(x)->count >= 0 ? 1 : 0; }
object *m_getowner(t_param_hub *x) { return x->owner; }
void *m_getscheduler(t_param_hub *x) { return x->owner ? x->scheduler : nullptr; }
long m_hasparameters(t_param_hub *x) {
    // Looks at the list and not at the index, so it can answer before any gather. Placeholders and
    // disabled parameters do not count.
    if (!cur(x)) return 0;
    for (t_param_object *p : cur(x)->list)
        if (p->bogus == bogus_alive) return 1;
    return 0;
}
long m_quicksetup(t_param_hub *x) {
    if (!cur(x)) return 0;
    {
        // The scope gives the list lock back before the calls that follow: a std::mutex may not be
        // locked twice by one thread, and those calls work on the same hub.
        std::unique_lock<std::mutex> edit = list_edit(cur(x));
        std::stable_sort(cur(x)->list.begin(), cur(x)->list.end(), param_hub_sort_byorder);
    }
    param_hub_names_changed();
    param_hub_beginrestore(x);
    param_hub_endrestore(x);
    param_hub_gatherandswap(x);
    return 0;
}

// --- Info getters -------------------------------------------------------------------------

long g_count(t_param_hub *x, t_atom_long *out) {
    if (!out) return 0;
    // Asking for the count gathers if need be. The getters by index below do not, so until a
    // gather has filled the array they find no parameter.
    ensure_gathered(x);
    *out = cur(x) ? cur(x)->count : 0;
    return 0;
}
long g_name(t_param_hub *x, t_atom_long index, const char **out) {
    // Cleared first, so a failed call leaves null and not an old pointer. On success the text
    // belongs to the symbol, and the caller must not free it.
    if (out) *out = nullptr;
    t_param_object *p = indexed(x, index);
    if (!p || !out || !p->longname) return -1;
    *out = p->longname->name;
    return 0;
}
long g_shortname(t_param_hub *x, t_atom_long index, const char **out) {
    if (out) *out = nullptr;
    t_param_object *p = indexed(x, index);
    if (!p || !out || !p->shortname) return -1;
    *out = p->shortname->name;
    return 0;
}
long g_type(t_param_hub *x, t_atom_long index, long *out) {
    // Preset to -1, so that an unknown index cannot be taken for a type.
    if (out) *out = -1;
    t_param_object *p = indexed(x, index);
    if (!p || !out) return -1;
    *out = p->type;
    return 0;
}
long g_boxclass(t_param_hub *x, t_atom_long index, const char **out) {
    t_param_object *p = indexed(x, index);
    // The box is found through the owner's "#B" entry. A parameter without owner or box answers -1
    // and leaves the caller's pointer as it was.
    object *box = nullptr;
    if (!p || !p->owner || !out || object_obex_lookup(p->owner, hsym("#B"), &box) != 0 || !box) return -1;
    *out = object_classname(box)->name;
    return 0;
}
long g_valuerange(t_param_hub *x, t_atom_long index, float *lo, float *hi) {
    // Each end may be asked for alone by passing null for the other. An unknown index gives the
    // range 0 to 0 together with -1.
    if (lo) *lo = 0;
    if (hi) *hi = 0;
    t_param_object *p = indexed(x, index);
    if (!p) return -1;
    if (lo) *lo = static_cast<float>(param_object_parameter_do_mmin_get(p));
    if (hi) *hi = static_cast<float>(param_object_parameter_do_mmax_get(p));
    return 0;
}
long g_modmode(t_param_hub *x, t_atom_long index, long *out) {
    if (out) *out = 0;
    t_param_object *p = indexed(x, index);
    if (!p || !out) return -1;
    // Floats report their own mode. Ints know only mod_absolute, and any other mode set on them
    // reads as 0, as it does for the remaining types through the preset above.
    if (p->type == type_float)
        *out = p->modmode;
    else if (p->type == type_int)
        *out = p->modmode == mod_absolute ? static_cast<long>(mod_absolute) : 0L;
    return 0;
}
long g_modrange(t_param_hub *x, t_atom_long index, float *lo, float *hi) {
    // On failure both ends are left untouched, unlike in g_valuerange, so the caller has to look
    // at the result.
    t_param_object *p = indexed(x, index);
    if (!p) return -1;
    if (lo) *lo = static_cast<float>(p->modmin);
    if (hi) *hi = static_cast<float>(p->modmax);
    return 0;
}
long g_default(t_param_hub *x, t_atom_long index, float *value, long *flag) {
    t_param_object *p = indexed(x, index);
    if (!p) return -1;
    if (flag) *flag = 1;
    // Passed through real2linear, like the value g_currentvalue gives, so that both are on the
    // same scale.
    if (value) *value = static_cast<float>(param_object_real2linear(p, attr_double(p, psym().parameter_tarvval)));
    return 0;
}
long g_currentvalue(t_param_hub *x, t_atom_long index, double *out) {
    t_param_object *p = indexed(x, index);
    if (!p) return -1;
    if (out) *out = param_object_real2linear(p, param_object_tarvval(p));
    return 0;
}
long g_value(t_param_hub *x, t_atom_long index, float *out) {
    t_param_object *p = indexed(x, index);
    if (!p) return -1;
    // The last automation value as kept in the parameter, without conversion. A parameter that has
    // lost its owner gives 0 and still counts as a success.
    if (out) *out = p->owner ? static_cast<float>(p->automation_value) : 0.f;
    return 0;
}
// The texts go into the caller's buffer (at least 256 bytes): hosts ask
// from their own threads, so no buffer is shared between calls.
long g_valuestring(t_param_hub *x, t_atom_long index, char *out) {
    if (out) out[0] = '\0';
    t_param_object *p = indexed(x, index);
    if (!p || !out) return -1;
    // Without an owner the text stays empty and the call still answers 0, so an empty text does
    // not by itself mean a wrong index.
    if (p->owner) param_object_format_text(p, param_object_tarvval(p), out, p->owner);
    return 0;
}
long g_valueeditstring(t_param_hub *x, t_atom_long index, char *out) {
    if (out) out[0] = '\0';
    t_param_object *p = indexed(x, index);
    if (!p || !out) return -1;
    if (p->owner) param_object_format_edittext(p, param_object_tarvval(p), out, p->owner);
    return 0;
}
long g_editstringvalue(t_param_hub *x, t_atom_long index, const char *text, float *out) {
    // The way back from g_valueeditstring: the parameter turns typed text into a number. Nothing
    // is written for an unknown index.
    t_param_object *p = indexed(x, index);
    if (!p || !out) return -1;
    *out = static_cast<float>(param_object_parameter_value_get_editstring(p, text));
    return 0;
}
long enum_texts(std::vector<const char *> *buffer, atom *items, long count, const char ***out, long *outcount) {
    // The buffer is reused, so the array handed out holds only until the next call with the same
    // buffer. Names and icons have one each, so asking for icons does not disturb the names.
    buffer->clear();
    for (long i = 0; i < count; ++i) {
        symbol *s = items[i].type == ATOM_SYM ? items[i].value.w_sym : nullptr;
        // Items that are not symbols become text: a long 3 gives "3", a float 0.5 gives "0.5".
        // Making a symbol of the text lets the pointer outlive the local array it was printed
        // into.
        if (!s) {
            char text[64];
            if (items[i].type == ATOM_LONG)
                std::snprintf(text, sizeof text, "%lld", static_cast<long long>(items[i].value.w_long));
            else
                std::snprintf(text, sizeof text, "%g", atom_getfloat(items + i));
            s = gensym(text);
        }
        buffer->push_back(s->name);
    }
    if (out) *out = buffer->data();
    if (outcount) *outcount = count;
    return 0;
}
long g_enumnames(t_param_hub *x, t_atom_long index, const char ***out, long *count) {
    t_param_object *p = indexed(x, index);
    // Other types have no list of names, and for them neither the array nor the count is written.
    if (!p || p->type != type_enum) return -1;
    return enum_texts(x->enum_names, p->enumvals, p->enumcount, out, count);
}
long g_enumicons(t_param_hub *x, t_atom_long index, const char ***out, long *count) {
    t_param_object *p = indexed(x, index);
    if (!p || p->type != type_enum) return -1;
    return enum_texts(x->enum_icons, p->enumicons, p->enumiconcount, out, count);
}
long g_isshowing(t_param_hub *x, t_atom_long index, long *out) {
    if (out) *out = 0;
    t_param_object *p = indexed(x, index);
    object *box = nullptr;
    if (!p || !p->owner || object_obex_lookup(p->owner, hsym("#B"), &box) != 0 || !box) return -1;
    // Only the first view of the patcher is asked. With no view open, or one that cannot answer,
    // the result is 0 and the call succeeds; -1 means there is no parameter or no box.
    object *patcher = jbox_get_patcher(reinterpret_cast<t_jbox *>(box));
    object *view = patcher ? jpatcher_get_firstview(patcher) : nullptr;
    if (view && out && zgetfn(view, hsym("isboxshowing")))
        *out = reinterpret_cast<t_atom_long>(object_method(view, hsym("isboxshowing"), box)) ? 1 : 0;
    return 0;
}
long g_rect(t_param_hub *x, t_atom_long index, double *out) {
    t_param_object *p = indexed(x, index);
    object *box = nullptr;
    // No parameter, owner or box ends with 0 and leaves the caller's four doubles unwritten; -1 is
    // kept for a box whose rectangle cannot be read.
    if (!p || !p->owner || object_obex_lookup(p->owner, hsym("#B"), &box) != 0 || !box) return 0;
    long n = 0;
    atom *v = nullptr;
    if (object_attr_getvalueof(box, hsym("presentation_rect"), &n, &v) != 0 || n < 4) {
        if (v) sysmem_freeptr(v);
        return -1;
    }
    double r[4] = {atom_getfloat(v), atom_getfloat(v + 1), atom_getfloat(v + 2), atom_getfloat(v + 3)};
    sysmem_freeptr(v);
    // Walks outwards from the box's patcher until one has no "#B" box, adding each enclosing box's
    // position and offset. A box at 10, 20 sized 50 by 15, inside a box at 100, 40 with offset -5,
    // 0, gives 105, 60, 50, 15: only the corner moves, the size stays.
    for (object *pt = jbox_get_patcher(reinterpret_cast<t_jbox *>(box)); pt;) {
        object *outer = nullptr;
        if (object_obex_lookup(pt, hsym("#B"), &outer) != 0 || !outer) break;
        long m = 0;
        atom *w = nullptr;
        if (object_attr_getvalueof(outer, hsym("presentation_rect"), &m, &w) == 0 && m >= 2) {
            r[0] += atom_getfloat(w);
            r[1] += atom_getfloat(w + 1);
        }
        if (w) sysmem_freeptr(w);
        // Both are reset because the first pointer has just been freed; if the second question
        // failed without writing them, the free below would hit it again.
        m = 0;
        w = nullptr;
        if (object_attr_getvalueof(outer, hsym("offset"), &m, &w) == 0 && m >= 2) {
            r[0] += atom_getfloat(w);
            r[1] += atom_getfloat(w + 1);
        }
        if (w) sysmem_freeptr(w);
        pt = jbox_get_patcher(reinterpret_cast<t_jbox *>(outer));
    }
    if (out) std::memcpy(out, r, sizeof r);
    return 0;
}
long g_buttonmode(t_param_hub *x, t_atom_long index, long *out) {
    if (out) *out = -1;
    t_param_object *p = indexed(x, index);
    if (!p) return -1;
    if (out) {
        // Any mode other than the two named ones, an unset one included, reads as 0; -1 stands
        // only for an unknown index.
        symbol *m = p->button_mode;
        *out = m == hsym("Momentary") ? 2 : (m == hsym("Cycle") ? 1 : 0);
    }
    return 0;
}
long g_annotation(t_param_hub *x, t_atom_long index, symbol **name, symbol **text) {
    t_param_object *p = indexed(x, index);
    if (!p || !p->owner) return -1;
    // The name is written only if it is not empty and the text only if there is a box, yet the
    // call still answers 0. Callers therefore set both pointers beforehand.
    symbol *n = object_attr_getsym(p->owner, hsym("annotation_name"));
    if (name && n && n->name[0]) *name = n;
    object *box = nullptr;
    if (text && object_obex_lookup(p->owner, hsym("#B"), &box) == 0 && box) *text = object_attr_getsym(box, hsym("annotation"));
    return 0;
}

// --- By name --------------------------------------------------------------------------------

t_param_object *indexed_byname(t_param_hub *x, symbol *name) {
    if (!cur(x)) return nullptr;
    // Searches only what a gather has indexed, in index order, and passes over slots emptied by
    // freed parameters. Names are compared as symbol pointers, which works because equal texts
    // share one symbol.
    for (t_atom_long i = 0; i < cur(x)->count && i < static_cast<t_atom_long>(cur(x)->index.size()); ++i) {
        t_param_object *p = cur(x)->index[static_cast<size_t>(i)];
        if (p && param_object_longname(p) == name) return p;
    }
    return nullptr;
}
t_param_object *listed_byname(t_param_hub *x, symbol *name) {
    // Searches the list instead of the index, so parameters without an automation index are found
    // too. The null means no filter: placeholders also match.
    return cur(x) ? param_hub_first_named(cur(x), name, nullptr) : nullptr;
}
bool alive(const t_param_object *p) { return param_object_bogus(p) == bogus_alive; }
// This and alive are the filters handed to param_hub_first_named: the search goes on past a
// parameter of the right name that the filter refuses.
bool alive_number(const t_param_object *p) { return is_numeric(p->type) && param_object_bogus(p) == bogus_alive; }
long n_getnamedparameter(t_param_hub *x, symbol *name, t_param_object **out) {
    // No gather is started here and the result is 0 either way; a null in out is what says that
    // the name was not found.
    if (out) *out = indexed_byname(x, name);
    return 0;
}
long n_setvalue(t_param_hub *x, symbol *name, double *value) {
    if (!ensure_gathered(x)) return -1;
    t_param_object *p = indexed_byname(x, name);
    if (!p || !p->owner || !value) return -1;
    // The caller's number goes in as the real value, and the normalized one is sent along as 0. It
    // is read through a pointer, so a null value is refused above together with an unknown name.
    double normalized = 0, real = *value;
    return object_parameter_value_set(p->owner, 1, &normalized, &real, 1);
}
long n_getvalue(t_param_hub *x, symbol *name, double *out) {
    if (!ensure_gathered(x)) return -1;
    t_param_object *p = indexed_byname(x, name);
    if (!p || !p->owner) return -1;
    return object_parameter_value_get(p->owner, 0, 2, out);
}
long n_getinfo(t_param_hub *x, symbol *name, long *ac, atom **av) {
    if (!ensure_gathered(x)) return 0;
    t_param_object *p = indexed_byname(x, name);
    if (!p || !p->owner || !ac || !av) return 0;
    *av = reinterpret_cast<atom *>(sysmem_newptrclear(6 * sizeof(atom)));
    // Each way out of this function returns 0, so callers recognise success by the atoms and
    // should preset the pointer. The six atoms are three pairs, such as min 0, max 127, units Hz,
    // and they belong to the caller, who frees them.
    if (!*av) return 0;
    *ac = 6;
    atom_setsym(*av, hsym("min"));
    atom_setfloat(*av + 1, param_object_parameter_do_mmin_get(p));
    atom_setsym(*av + 2, hsym("max"));
    atom_setfloat(*av + 3, param_object_parameter_do_mmax_get(p));
    atom_setsym(*av + 4, hsym("units"));
    atom_setsym(*av + 5, p->units ? p->units : gensym(""));
    return 0;
}
long n_count(t_param_hub *x, long filter) {
    // Only the low four bits matter, and only whether one is set: filter 0x2 counts all living
    // parameters just as 0xF does, while 0x10 gives 0.
    if (!(filter & 0xF) || !cur(x)) return 0;
    return static_cast<long>(std::count_if(cur(x)->list.begin(), cur(x)->list.end(),
                                           [](t_param_object *p) { return p->bogus == bogus_alive; }));
}
t_atomarray *n_names(t_param_hub *x, long filter) {
    if (!cur(x) || !cur(x)->has_list) return nullptr;
    // The array passes to the caller. Without a list the answer is null; a filter without any of
    // the low four bits gives an empty array instead.
    t_atomarray *a = atomarray_new(0, nullptr);
    if (filter & 0xF)
        for (t_param_object *p : cur(x)->list)
            if (p->bogus == bogus_alive) {
                atom v;
                atom_setsym(&v, p->longname);
                atomarray_appendatom(a, &v);
            }
    return a;
}
long n_verify(t_param_hub *x, symbol *name) {
    // True only for a living numeric parameter; a blob, a file or a placeholder of that name does
    // not verify.
    return cur(x) && param_hub_first_named(cur(x), name, alive_number) ? 1 : 0;
}
t_param_object *n_fromname(t_param_hub *x, symbol *name) { return listed_byname(x, name); }
object *n_boxfromname(t_param_hub *x, symbol *name) {
    t_param_object *p = listed_byname(x, name);
    if (!p || !p->owner) return nullptr;
    object *box = nullptr;
    // An owner that has no box of its own is returned itself, so the result is not necessarily a
    // box.
    if (object_obex_lookup(p->owner, hsym("#B"), &box) == 0 && box) return box;
    return p->owner;
}
long n_getinfo_record(t_param_hub *x, symbol *name, t_parameter_info *out) {
    if (!cur(x) || !out) return -1;
    // Only a living parameter is described. On failure the record is left unwritten, so the caller
    // must heed the -1.
    t_param_object *p = param_hub_first_named(cur(x), name, alive);
    if (!p) return -1;
    out->owner = p->owner;
    out->name = name;
    out->shortname = param_object_name(p->shortname);
    out->type = p->type;
    out->min = p->mmin;
    out->max = p->mmax;
    out->numeric = is_numeric(p->type) ? 1 : 0;
    return 0;
}
long n_logdeletions(t_param_hub *x) {
    // A second call keeps the log that is already open, and with it the names noted so far. The
    // flags mark its entries as plain data, since the stored marker is a number and not an object.
    if (!x->deletion_log) {
        x->deletion_log = hashtab_new(0);
        hashtab_flags(x->deletion_log, OWNFLAG_DATA | OWNFLAG_SILENT);
    }
    return 0;
}
long n_prunedeletions(t_param_hub *x) {
    if (!x->deletion_log) return 0;
    long n = 0;
    symbol **keys = nullptr;
    hashtab_getkeys(x->deletion_log, &n, &keys);
    // The log is taken off the hub before pruning, because pruning may change parameters and so
    // bring new bogus notices; these then find no log and cannot alter the one being worked
    // through. Logging stays off until it is asked for again.
    t_hashtab *log = x->deletion_log;
    x->deletion_log = nullptr;
    for (long i = 0; i < n; ++i) param_hub_prune(x, keys[i]);
    if (keys) sysmem_freeptr(keys);
    object_free(log);
    return 0;
}
long bogusify_fn(void *, object *target) {
    object *box = target;
    object *o = jbox_get_object(box);
    object *p = nullptr;
    // The parameter is handled first, while its owner still holds it; only then is it taken off
    // the owner, and the companion is told last.
    if (o && object_obex_lookup(o, psym().p_parameter, &p) == 0 && p) {
        using bogus_fn = void (*)(t_param_object *, object *);
        if (auto fn = qor::kernel::bound_function<bogus_fn>("param_object_bogusify"))
            fn(reinterpret_cast<t_param_object *>(p), o);
        object_obex_chuck(o, psym().p_parameter);
        param_owner_companion_moved(o);
    }
    return 0;
}
long n_bogusify(t_param_hub *, object *patcher) {
    // The patcher comes from the caller and need not be the hub's owner; the hub itself plays no
    // part here.
    if (patcher) jpatcher_iterate_flags(patcher, bogusify_fn, nullptr, 11, nullptr);
    return 0;
}

// --- File references ---------------------------------------------------------------------------

t_param_object *fileref_of(t_param_hub *x, const char *name) {
    hub_data *d = cur(x);
    object *o = nullptr;
    if (!d || !d->filerefs || !name || hashtab_lookup(d->filerefs, gensym(name), &o) != 0 || !o) return nullptr;
    auto *p = reinterpret_cast<t_param_object *>(o);
    // The table may be older than the parameter's present state: one renamed since, or one that
    // has lost its owner, is treated as not found. Callers can therefore use the owner without a
    // further test.
    return p->longname == gensym(name) && p->owner ? p : nullptr;
}

void fileref_load(t_param_hub *x, t_param_object *p, symbol *path) {
    // During a restore the path is not set at once but kept as a one-atom array under the
    // parameter's long name, in the same cache as the other values being restored.
    if (x->restore_cache) {
        atom a;
        atom_setsym(&a, path);
        hashtab_store(x->restore_cache, p->longname, reinterpret_cast<object *>(atomarray_new(1, &a)));
        return;
    }
    // The set runs inside an event context of the parameter, so the begin and the end have to stay
    // paired around it.
    eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, 0x906 | kStateNotify, 0, p);
    object_attr_setsym(p->owner, psym().valueof, path);
    eventcontext_end_checked();
}

long f_open(t_param_hub *x, const char *name, const char *displayname, const char *displaypath, const char *path) {
    t_param_object *p = fileref_of(x, name);
    if (!p) return 0;
    // Null texts become empty ones. All three are recorded before the load, because setting the
    // owner's value may run code that looks at them.
    p->fileref_path = gensym(path ? path : "");
    p->fileref_displayname = gensym(displayname ? displayname : "");
    p->fileref_displaypath = gensym(displaypath ? displaypath : "");
    fileref_load(x, p, p->fileref_path);
    return 0;
}

long f_clear(t_param_hub *x, const char *name) {
    t_param_object *p = fileref_of(x, name);
    if (!p) return 0;
    // Clearing takes the same way as opening, with an empty path, so during a restore it is also
    // put in the cache.
    p->fileref_path = p->fileref_displayname = p->fileref_displaypath = gensym("");
    fileref_load(x, p, p->fileref_path);
    return 0;
}

long f_progress(t_param_hub *x, const char *name, long progress) {
    if (t_param_object *p = fileref_of(x, name)) object_attr_setlong(p->owner, hsym("filerefprogress"), progress);
    return 0;
}

long f_decodemode(t_param_hub *x, const char *name, long *out) {
    // Nothing is written if the name leads to no file parameter, so the caller presets the value.
    if (t_param_object *p = fileref_of(x, name); p && out) *out = static_cast<long>(object_attr_getlong(p->owner, hsym("decodemode")));
    return 0;
}

long f_decode(t_param_hub *x, const char *name, long on) {
    // The mark is kept on the parameter itself, whereas the progress goes to an attribute of its
    // owner.
    if (t_param_object *p = fileref_of(x, name)) object_obex_storelong(p, hsym("fileref_indecode"), on);
    return 0;
}

// --- What waits for later layers ------------------------------------------------------------

long answer_none(t_param_hub *) { return -1; }

long m_enablemapping(t_param_hub *x, long flag) {
    if (!x->owner) return 0;
    jpatcher_iterate_flags(
        x->owner,
        +[](void *data, object *box) -> long {
            object *o = jbox_get_object(box);
            // Only objects that have the learning attribute are touched. The flag travels in the
            // data pointer, already reduced to 0 or 1, so the cast to char loses nothing.
            if (o && object_attr_get(o, psym().learning))
                object_attr_setchar(o, psym().learning, static_cast<char>(reinterpret_cast<t_atom_long>(data)));
            return 0;
        },
        reinterpret_cast<void *>(static_cast<t_atom_long>(flag ? 1 : 0)), 5, nullptr);
    return 0;
}

long summon(object *x) {
    // Called with the object that was clicked and not with a hub. Without a hub the user sees an
    // error and the result is -1; a hub that has no "show_window" is passed over quietly.
    object *hub = object_parameter_get_hub(x);
    if (!hub) {
        object_error_obtrusive(x, "parameter: missing parameter hub.");
        return -1;
    }
    // The Parameters window, once its class is there.
    if (zgetfn(hub, hsym("show_window"))) object_method(hub, hsym("show_window"));
    return 0;
}

}  // namespace

extern "C" {

t_atom_long param_hub_changelist_count(t_param_hub *x) {
    critical_enter(x->mutex);
    // The count is kept up to date when slots are emptied, so it gives the filled slots and not
    // the length of the list.
    const t_atom_long n = x->changes ? x->changes->filled : 0;
    critical_exit(x->mutex);
    return n;
}

void param_hub_initclass(void) {
    // Further calls do nothing. A class of this name that is already loaded is adopted as it
    // stands, and in that case none of the methods and bindings below are added.
    if (g_class) return;
    if (qorclass *made = class_getifloaded(gensym("nobox"), gensym("param_hub"), nullptr)) {
        g_class = made;
        return;
    }
    qorclass *c = class_new("param_hub", as_method(hub_new), as_method(hub_free), sizeof(t_param_hub), nullptr,
                            ARG_ATOMS, 0);
    struct entry {
        const char *name;
        method fn;
    };
    // Stands in the table for messages that must exist but have no work of their own here; senders
    // get -1.
    const method none = as_method(answer_none);
    const entry table[] = {
        {"notify", as_method(hub_notify)},
        {"gather", as_method(m_gather)},
        {"gatherandswap", as_method(m_gatherandswap)},
        {"substitute_curdata", as_method(m_substitute)},
        {"swap", as_method(m_swap)},
        {"getparamcount", as_method(g_count)},
        {"getparamname", as_method(g_name)},
        {"getparamshortname", as_method(g_shortname)},
        {"getparamtype", as_method(g_type)},
        {"getparamboxclass", as_method(g_boxclass)},
        {"getparamvaluerange", as_method(g_valuerange)},
        {"getparammodmode", as_method(g_modmode)},
        {"getparammodrange", as_method(g_modrange)},
        {"getparamdefault", as_method(g_default)},
        {"getparamcurrentvalue", as_method(g_currentvalue)},
        {"getparamvaluestring", as_method(g_valuestring)},
        {"getparamvalueeditstring", as_method(g_valueeditstring)},
        {"geteditstringparamvalue", as_method(g_editstringvalue)},
        {"paramautomationstate", as_method(+[](t_param_hub *x, t_atom_long index, long bits, long set) -> long {
             // With set, the bits are added, otherwise taken away: a state of 5 becomes 7 when 2
             // is set, and 1 when 4 is cleared.
             if (t_param_object *p = indexed(x, index)) p->automation_state = set ? (p->automation_state | bits) : (p->automation_state & ~bits);
             return 0;
         })},
        {"assignment_changed", as_method(+[](t_param_hub *x, t_atom_long index, long kind, const char *text) -> long {
             t_param_object *p = indexed(x, index);
             if (!p) return 0;
             // Kinds 1, 2 and 3 choose the field and any other kind is ignored. A null text
             // becomes an empty symbol, which removes the assignment.
             symbol *s = gensym(text ? text : "");
             if (kind == 1) p->assign_midi = s;
             else if (kind == 2) p->assign_key = s;
             else if (kind == 3) p->assign_macro = s;
             return 0;
         })},
        {"getparamenumnames", as_method(g_enumnames)},
        {"getparamenumicons", as_method(g_enumicons)},
        {"getparamisshowing", as_method(g_isshowing)},
        {"getparamrect", as_method(g_rect)},
        {"getparambuttonmode", as_method(g_buttonmode)},
        {"devicestate", as_method(+[](t_param_hub *x, long bits, long set) -> long {
             const uint32_t next = set ? (x->devicestate | static_cast<uint32_t>(bits)) : (x->devicestate & ~static_cast<uint32_t>(bits));
             // The new state is kept only if it differs and there is a list of parameters to tell.
             // It is stored before the notices, so a listener that asks the hub sees the new one.
             if (next != x->devicestate && cur(x) && cur(x)->has_list) {
                 x->devicestate = next;
                 for (t_param_object *p : cur(x)->list)
                     object_notify(p, psym().devicestatechanged, reinterpret_cast<void *>(static_cast<t_atom_long>(next)));
             }
             return 0;
         })},
        {"getdevicestate", as_method(+[](t_param_hub *x) -> long {
             // The device, if there is one, is asked each time and its answer kept; without one
             // the state last kept is returned.
             if (x->plugdevice)
                 x->devicestate = static_cast<uint32_t>(reinterpret_cast<t_atom_long>(object_method(x->plugdevice, psym().getdevicestate)));
             return static_cast<long>(x->devicestate);
         })},
        {"getparamvalue", as_method(g_value)},
        {"getnamedparameter", as_method(n_getnamedparameter)},
        {"setautomationvalue", as_method(param_hub_setautomationvalue)},
        {"setclipmodulationvalue", as_method(param_hub_setclipmodulationvalue)},
        {"setparammodulationvalue", as_method(param_hub_setparammodulationvalue)},
        {"tick", as_method(param_hub_tick)},
        {"setparamvaluebyname", as_method(n_setvalue)},
        {"getparamvaluebyname", as_method(n_getvalue)},
        {"getparaminfobyname", as_method(n_getinfo)},
        {"getremotecount", as_method(+[](t_param_hub *x, t_atom_long *out) -> long {
             ensure_gathered(x);
             if (out) *out = cur(x) && cur(x)->remotecount > 0 ? cur(x)->remotecount : 0;
             return 0;
         })},
        {"getremoteindex", as_method(+[](t_param_hub *x, const char *path, t_atom_long *out) -> long {
             if (out) *out = -1;
             object *o = x->owner && path ? jpatcher_resolveobj_boxpath(x->owner, gensym(path)) : nullptr;
             if (o && cur(x)) {
                 // The position in the vector is the index, counted with the nulls of freed
                 // remotes. A path that resolves to something else leaves the -1.
                 auto it = std::find(cur(x)->remotes.begin(), cur(x)->remotes.end(), o);
                 if (it != cur(x)->remotes.end() && out) *out = it - cur(x)->remotes.begin();
             }
             return 0;
         })},
        {"resendremotes", as_method(+[](t_param_hub *x) -> long {
             if (cur(x))
                 for (object *o : cur(x)->remotes)
                     if (o) object_method(o, psym().relink);
             return 0;
         })},
        {"getmodulatecount", as_method(+[](t_param_hub *x, t_atom_long *out) -> long {
             ensure_gathered(x);
             if (out) *out = cur(x) && cur(x)->modulatorcount > 0 ? cur(x)->modulatorcount : 0;
             return 0;
         })},
        {"getmodulateindex", as_method(+[](t_param_hub *x, const char *path, t_atom_long *out) -> long {
             if (out) *out = -1;
             object *o = x->owner && path ? jpatcher_resolveobj_boxpath(x->owner, gensym(path)) : nullptr;
             if (o && cur(x)) {
                 auto it = std::find(cur(x)->modulators.begin(), cur(x)->modulators.end(), o);
                 if (it != cur(x)->modulators.end() && out) *out = it - cur(x)->modulators.begin();
             }
             return 0;
         })},
        {"getfilerefcount", as_method(+[](t_param_hub *x, t_atom_long *out) -> long {
             // File references have a count of their own, where -1 means not gathered yet, so
             // ensure_gathered is not enough here.
             if (!cur(x) || cur(x)->filerefcount == -1) param_hub_gatherandswap(x);
             if (out) *out = cur(x) && cur(x)->filerefcount > 0 ? cur(x)->filerefcount : 0;
             return 0;
         })},
        {"getfilerefname", as_method(+[](t_param_hub *x, t_atom_long index, const char **out) -> long {
             if (!out) return 0;
             *out = "";
             // Outside the list the caller gets an empty text and no null.
             if (cur(x) && index >= 0 && index < static_cast<t_atom_long>(cur(x)->fileref_list.size()))
                 *out = cur(x)->fileref_list[static_cast<size_t>(index)]->longname->name;
             return 0;
         })},
        {"openfileref", as_method(f_open)},
        {"clearfileref", as_method(f_clear)},
        {"filerefprogress", as_method(f_progress)},
        {"filerefdecodemode", as_method(f_decodemode)},
        {"filerefdecode_begin", as_method(+[](t_param_hub *x, const char *name) -> long { return f_decode(x, name, 1); })},
        {"filerefdecode_end", as_method(+[](t_param_hub *x, const char *name) -> long { return f_decode(x, name, 0); })},
        {"unselectdevice", as_method(+[](t_param_hub *x) -> long {
             if (object *view = x->owner ? jpatcher_get_firstview(x->owner) : nullptr) object_method(view, hsym("unfocusall"));
             if (x->focused) object_attr_setlong(x->focused, psym().parameter_focus, 0);
             x->focused = nullptr;
             return 0;
         })},
        {"has_gathered", as_method(m_has_gathered)},
        {"wantsfocus", as_method(+[](t_param_hub *x, t_param_object *p) -> long {
             // The old parameter gives up its focus before the new one takes it, so that two are
             // not focused together. A null p stops after this, which is the way to drop the
             // focus.
             if (x->focused && x->focused->focus) object_attr_setlong(x->focused, psym().parameter_focus, 0);
             x->focused = nullptr;
             if (!p) return 0;
             object_attr_setlong(p, psym().parameter_focus, 1);
             x->focused = p;
             if (x->plugdevice) {
                 // The device knows parameters by index. One without an index cannot be named to
                 // it, so the device is told only that it has been selected.
                 if (p->index >= 0)
                     object_method(x->plugdevice, psym().focus, reinterpret_cast<void *>(p->index));
                 else
                     object_method(x->plugdevice, psym().deviceselected, nullptr);
             }
             return 0;
         })},
        {"setparamactive", as_method(+[](t_param_hub *x, t_param_object *p, long active) -> long {
             // The cast to signed char keeps negative values apart from 0 and 1: -1 arrives as -1.
             // A parameter without an index is unknown to the device, so nothing is sent.
             if (x->plugdevice && p && p->index >= 0)
                 object_method(x->plugdevice, hsym("setparamactive"), reinterpret_cast<void *>(p->index),
                               reinterpret_cast<void *>(static_cast<t_atom_long>(static_cast<signed char>(active))));
             return 0;
         })},
        {"selectparambyindex", as_method(+[](t_param_hub *x, t_atom_long index) -> long {
             // The old focus is dropped before the new index is examined, so even a call that ends
             // in -1 leaves no parameter focused.
             if (x->focused) object_attr_setlong(x->focused, psym().parameter_focus, 0);
             x->focused = nullptr;
             t_param_object *p = indexed(x, index);
             object *box = nullptr;
             if (!p || !p->owner || object_obex_lookup(p->owner, hsym("#B"), &box) != 0 || !box) return -1;
             object *patcher = jbox_get_patcher(reinterpret_cast<t_jbox *>(box));
             object *view = patcher ? jpatcher_get_firstview(patcher) : nullptr;
             if (!view || !zgetfn(view, hsym("isboxshowing")) || !object_method(view, hsym("isboxshowing"), box)) return -1;
             jbox_grabfocus(reinterpret_cast<t_jbox *>(box));
             return 0;
         })},
        {"boxclicked", as_method(+[](t_param_hub *x, object *box) -> long {
             object *o = box ? jbox_get_object(box) : nullptr;
             // A user interface object that can take the focus and has its parameter enabled is
             // left alone here. For other boxes, or none, the focused parameter is released and
             // the device is selected instead.
             if (o && (object_class(o)->flags & CLASS_FLAG_UIOBJECT) && zgetfn(o, hsym("focusgained")) &&
                 object_attr_getlong(o, psym().parameter_enable) && object_parameter_getparameter(o))
                 return 0;
             if (x->focused) object_attr_setlong(x->focused, psym().parameter_focus, 0);
             x->focused = nullptr;
             object *patcher = nullptr;
             if (o && !zgetfn(o, hsym("focusgained")) && object_obex_lookup(o, hsym("#P"), &patcher) == 0 && patcher)
                 if (object *view = jpatcher_get_firstview(patcher)) object_method(view, hsym("select"), box);
             if (x->plugdevice) object_method(x->plugdevice, psym().deviceselected, nullptr);
             return 0;
         })},
        {"getscheduler", as_method(m_getscheduler)},
        {"begingesture", as_method(+[](t_param_hub *x) -> long {
             // A gesture is written like a parameter value at the reserved kGestureIndex: 1 when
             // it begins, 0 when it ends, so senders have to keep the two messages paired.
             if (x->pluginterface && param_plugdevice_is_Tarv(x->plugdevice)) param_hub_write_param_automation(x, kGestureIndex, 1.f);
             return 0;
         })},
        {"endgesture", as_method(+[](t_param_hub *x) -> long {
             if (x->pluginterface && param_plugdevice_is_Tarv(x->plugdevice)) param_hub_write_param_automation(x, kGestureIndex, 0.f);
             return 0;
         })},
        {"is_in_endrestorepreset", as_method(+[](t_param_hub *x) -> long {
             return x->plugdevice ? object_parameter_is_in_endrestorepreset(x->plugdevice) : 0;
         })},
        {"getowner", as_method(m_getowner)},
        {"hasparameters", as_method(m_hasparameters)},
        {"getbankcount", none},
        {"getbankname", none},
        {"getbankparameters", none},
        {"getbankparamnames", none},
        {"getbankbuttonparameters", none},
        {"getbankparameters_array", none},
        {"getbankbuttonparameters_array", none},
        {"enablemapping", as_method(m_enablemapping)},
        {"bogusify", as_method(n_bogusify)},
        {"api_getparamcount", as_method(n_count)},
        {"api_getparamnames", as_method(n_names)},
        {"api_verify_paramname", as_method(n_verify)},
        {"api_param_object_fromparamname", as_method(n_fromname)},
        {"api_box_fromparamname", as_method(n_boxfromname)},
        {"api_getinfo", as_method(n_getinfo_record)},
        {"logdeletions", as_method(n_logdeletions)},
        {"prunedeletions", as_method(n_prunedeletions)},
        {"quicksetup", as_method(m_quicksetup)},
        {"getparamannotation", as_method(g_annotation)},
    };
    // A message added to or taken from the table needs this number changed with it, so a row lost
    // by accident stops the build.
    static_assert(sizeof(table) / sizeof(table[0]) == 80, "the hub's message table");
    // The functions lose their types on the way into the table, so the compiler cannot check what
    // senders pass. Changing the arguments of one means changing its senders as well.
    for (const entry &e : table) class_addmethod(c, e.fn, e.name, ARG_DIRECT, 0);
    // The editor's additions.
    for (const char *name : {"newbank", "editbank", "deletebank", "showbankswindow"})
        class_addmethod(c, none, name, ARG_DIRECT, 0);
    param_hub_add_persistence_methods(c);
    param_banks_init(c);
    class_addattr(c, attr_offset_new("floatprecision", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(t_param_hub, floatprecision)));
    // The windows' modules add their ways to open them ("show_window",
    // "showbankswindow"), whichever of them was set up first.
    run_class_registration_with_name(c, "param_hub");
    class_register(gensym("nobox"), c);
    // Set last, so that hub_new only sees a class whose methods and attributes are complete.
    g_class = c;
    // The tester's double click shows the Parameters window of its hub.
    if (qorclass *tester = class_findbyname(gensym("box"), gensym("param_tester"), nullptr))
        class_addmethod(tester, as_method(summon), "dblclick", ARG_DIRECT, 0);
    // Bound to symbols so that other modules can find these functions by name, the way hub_notify
    // finds the one for editing banks.
    gensym("parameter_get_hub_for_patcher")->binding = reinterpret_cast<void *>(&parameter_get_hub_for_patcher);
    gensym("param_hub_update_values_for_param")->binding = reinterpret_cast<void *>(&param_hub_update_values_for_param);
    // The edit controller finds a patcher's parameter by name through it.
    gensym("object_parameter_get_param_object")->binding = reinterpret_cast<void *>(&object_parameter_get_param_object);
}

long param_hub_summon(object *x) { return summon(x); }

void param_object_fileref_changed(t_param_object *p) {
    auto *x = reinterpret_cast<t_param_hub *>(param_object_get_hub(p));
    if (!x || !x->current || !x->current->filerefs || !p->longname) return;
    object *o = nullptr;
    // The device hears of it only if the current record lists this very parameter under its name;
    // another one of the same name, or one not gathered yet, stays silent.
    if (hashtab_lookup(x->current->filerefs, p->longname, &o) != 0 || o != &p->ob || !x->plugdevice) return;
    object_method(x->plugdevice, hsym("fileref_changed"), p->longname, p->fileref_path);
}

}  // extern "C"
