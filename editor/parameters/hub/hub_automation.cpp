// Automation and modulation through the hub: the entries that any thread may
// call, the change lists and the hub's tick, writes to the host, and the
// companion's own tick with its speed limit, deferral and finisher.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "editor/parameters/host/plug_device.h"
#include "editor/parameters/hub/param_hub.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_jpatcher_tree.h"

using namespace qor::parameters;
using qor::kernel::as_method;
using qor::kernel::is_object;

namespace {

// Turns a host index into a live parameter. The index is checked against both the count and the
// vector's size, and an empty place or a dead object gives null, so callers must test the result.
// entry calls it with the hub mutex held, which keeps the current table in place.
t_param_object *automation_target(t_param_hub *x, t_atom_long index) {
    hub_data *d = x->current;
    if (index < 0 || !d || index >= d->count || index >= static_cast<t_atom_long>(d->index.size())) return nullptr;
    t_param_object *p = d->index[static_cast<size_t>(index)];
    return p && is_object(p) ? p : nullptr;
}

// Handed by address to the clients of a parameter's automation notification. It lives on entry's
// stack, so the pointer holds only while the notification runs; fifth is passed through unread.
struct automation_event {
    double time;
    t_atom_long index;
    double value;
    double duration;
    double fifth;
};

// Adds under the hub mutex (held by the caller).
void changelist_add_locked(t_param_hub *x, t_param_object *p, long notify) {
    change_list *c = x->changes;
    // A negative changelist_slot, or one past the end of the slots, means the parameter has no
    // place in the list and is not queued.
    if (!c || p->changelist_slot < 0 || p->changelist_slot >= static_cast<t_atom_long>(c->slots.size())) return;
    change_slot &slot = c->slots[static_cast<size_t>(p->changelist_slot)];
    // One slot per parameter: further writes before the hub's tick keep the first notify flag and
    // add nothing to filled. The values live in the parameter itself, so the tick still finds the
    // latest.
    if (slot.param) return;
    slot.param = p;
    slot.notify = notify;
    ++c->filled;
}

enum which_value { automation = 0, clipmod = 1, parammod = 2 };

// The time now is read here unless the caller has just read it (known_now);
// the hub mutex is taken here unless the caller holds it (held); an automation
// value is clipped and stepped here unless the caller did (clipped). Whether
// the value was handed to the parameter's tick goes to ticked.
long entry(t_param_hub *x, which_value which, t_atom_long index, long manual, double value, double time,
           double duration, double fifth, const double *known_now = nullptr, bool held = false,
           bool *ticked = nullptr, bool clipped = false) {
    // Leaves the mutex on every return path. When the caller already holds the hub mutex, the lock
    // gets null and does nothing.
    struct hub_lock {
        t_critical m;
        explicit hub_lock(t_critical mutex) : m(mutex) {
            if (m) critical_enter(m);
        }
        ~hub_lock() {
            if (m) critical_exit(m);
        }
    } lock(held ? nullptr : x->mutex);
    t_param_object *p = automation_target(x, index);
    if (!p) return 0;
    // Only automation is clipped and stepped; the two modulation amounts go on exactly as given.
    if (which == automation && !clipped) value = param_object_clip_and_step(p, value);
    // While a restore gathers values, nothing is set or ticked: an automation value is kept under
    // the parameter's long name, a later one for the same name being stored under the same key,
    // and modulation is dropped.
    if (x->restore_cache) {
        if (which == automation) {
            atom a;
            atom_setfloat(&a, value);
            t_atomarray *entry_value = atomarray_new(1, &a);
            hashtab_store(x->restore_cache, param_object_longname(p), reinterpret_cast<object *>(entry_value));
        }
        return 0;
    }
    const double now = known_now ? *known_now : param_object_gettime(p);
    double *v = which == automation ? &p->automation_value : (which == clipmod ? &p->clipmod_value : &p->parammod_value);
    t_param_rampstate *ramp = which == automation ? &p->automation_ramp
                                                  : (which == clipmod ? &p->clipmod_ramp : &p->parammod_ramp);
    param_utils_set_rampstate(ramp, *v, value, time, duration);
    const long notify = param_get_notify_state(p);
    // Without a remaining ramp, a value that is not late is delivered here, the tick taking the
    // event's own time. With now at 1000, times 1000 and 1010 tick at once, while 990 is left to
    // param_hub_tick through the change list.
    if (ramp->remaining == 0 && !(time < now)) {
        if (ticked) *ticked = true;
        if (which == automation) {
            // The state holds only inside these braces, where the tick reads it to choose how to
            // deliver. Modulation sets none and ticks under whatever state is current.
            setting_state state(p, manual ? 1 : 0, notify);
            param_object_tick(p, 0, time);
        } else {
            param_object_tick(p, 0, time);
        }
    }
    if (p->autoclients > 0) {
        automation_event e{time, index, value, duration, fifth};
        const param_symbol_table &s = psym();
        object_notify(p, which == automation ? s.param_automate : (which == clipmod ? s.param_clipmodulate : s.param_parammodulate), &e);
    }
    // Queued even after a tick here, so that param_hub_tick carries a running ramp on and sends
    // its own value notification.
    changelist_add_locked(x, p, notify);
    return 0;
}

}  // namespace

namespace qor::parameters {

// Takes the hub mutex before the hand-over lock, the order in which entry and param_hub_tick reach
// param_object_tick. The opposite order could deadlock with them. The class is compared first
// because the hub may be an object of another class, whose memory has no such mutex.
handover_hold::handover_hold(t_param_object *p) : p_(p), hub_mutex_(nullptr) {
    object *hub = param_object_get_hub(p);
    if (hub && class_name_of(hub) == psym().param_hub) hub_mutex_ = reinterpret_cast<t_param_hub *>(hub)->mutex;
    if (hub_mutex_) critical_enter(hub_mutex_);
    critical_enter(p_->handover);
}

// Releases in reverse order, through the mutex pointer kept at construction:
// param_object_forget_owner clears the parameter's hub while the hold is alive, so it could not be
// looked up again here.
handover_hold::~handover_hold() {
    critical_exit(p_->handover);
    if (hub_mutex_) critical_exit(hub_mutex_);
}

}  // namespace qor::parameters

extern "C" {

long param_hub_set_automation_value_imp(t_param_hub *x, t_atom_long index, long manual, double value, double time,
                                        double duration, double fifth) {
    return entry(x, automation, index, manual, value, time, duration, fifth);
}

// The index arrives as a double and is cut toward zero, so 2.9 addresses parameter 2. Values from
// here count as manual, unlike those of param_hub_set_automation_value_imp, whose caller decides.
long param_hub_setautomationvalue(t_param_hub *x, double index, double value, double time, double duration,
                                  double fifth) {
    return entry(x, automation, static_cast<t_atom_long>(index), 1, value, time, duration, fifth);
}

// The manual argument is 0 here but has no effect, since entry reads it for automation only.
long param_hub_setclipmodulationvalue(t_param_hub *x, double index, double value, double time, double duration,
                                      double fifth) {
    return entry(x, clipmod, static_cast<t_atom_long>(index), 0, value, time, duration, fifth);
}

long param_hub_setparammodulationvalue(t_param_hub *x, double index, double value, double time, double duration,
                                       double fifth) {
    return entry(x, parammod, static_cast<t_atom_long>(index), 0, value, time, duration, fifth);
}

// For callers that do not hold the hub mutex; code already inside it uses changelist_add_locked
// directly.
void param_hub_changelist_add(t_param_hub *x, t_param_object *p, long notify) {
    critical_enter(x->mutex);
    changelist_add_locked(x, p, notify);
    critical_exit(x->mutex);
}

// Drains the change list and advances each queued parameter to one common time, holding the hub
// mutex throughout so that writes from other threads wait for the next round.
long param_hub_tick(t_param_hub *x) {
    critical_enter(x->mutex);
    if (!x->current || x->current->count == 0) {
        critical_exit(x->mutex);
        return 0;
    }
    change_list *old = x->changes;
    if (old && old->filled > 0) {
        // The lists are swapped before the walk. A parameter whose ramp still runs is queued again
        // below, and in the same list it would be wiped by the clearing at the end.
        x->changes = old == x->changes_1 ? x->changes_2 : x->changes_1;
        bool timed = false;
        double now = 0;
        for (change_slot &slot : old->slots) {
            t_param_object *p = slot.param;
            if (!p || !is_object(p)) continue;
            // The time is read once, from the first live parameter, so that all ramps in this
            // round move to the same moment.
            if (!timed) {
                now = param_object_gettime(p);
                timed = true;
            }
            setting_state state(p, 1, slot.notify);
            param_object_tick(p, 0, now);
            // A rate other than 0 means a ramp has not finished; the parameter goes into the other
            // list with the same notify flag and is ticked again next time.
            if (p->automation_ramp.rate != 0 || p->clipmod_ramp.rate != 0 || p->parammod_ramp.rate != 0)
                changelist_add_locked(x, p, slot.notify);
            static symbol *const valuemodified = gensym("parameter_valuemodified");
            object_notify(x, valuemodified, param_object_longname(p));
        }
        // Clears every slot, including those of parameters that died while queued, since a slot
        // left filled would refuse new entries.
        for (change_slot &slot : old->slots) slot = change_slot{};
        old->filled = 0;
    }
    critical_exit(x->mutex);
    return 0;
}

static double hub_time(object *hub);

// Sets a linear value from the program's side: clips it, sends it through the same path as host
// automation, then reports it to the host after leaving the mutex. Without a hub nothing happens.
long param_object_set_automation_value(t_param_object *p, double linear) {
    auto *x = reinterpret_cast<t_param_hub *>(param_object_get_hub(p));
    if (!x) return 0;
    // During a restore a visible parameter takes a value only once it is marked restored; hidden
    // ones are let through.
    if ((x->restore_cache || x->restore_applying) && !p->restored && p->invisible != vis_hidden) return 0;
    const double v = param_object_clip_and_step(p, linear);
    const double now = hub_time(reinterpret_cast<object *>(x));
    // Under the hub mutex, as automation from other threads is.
    critical_enter(x->mutex);
    // Without an index the parameter is not in the hub's table and entry would refuse it. The
    // value is stored directly and the ramp stopped; the tick is forced because no ramp and no
    // change mark would otherwise make it deliver.
    if (p->index < 0) {
        p->automation_value = v;
        p->automation_ramp.rate = 0;
        p->automation_ramp.remaining = 0;
        param_object_tick(p, 1, now);
    } else {
        // A value that the entry handed over at once was ticked there: a
        // second tick would only find it done, or arm the speed limit's
        // clock again for the same time.
        bool ticked = false;
        entry(x, automation, p->index, 0, v, now, 0, 0, &now, true, &ticked, true);
        // Reached when entry did not tick, for example because the restore cache took the value or
        // the index no longer finds an object.
        if (!ticked) param_object_tick(p, 0, now);
    }
    critical_exit(x->mutex);
    param_hub_create_param_automation(x, p);
    return 0;
}

// Writes to the host only for a visible, indexed parameter, outside the applying phase of a
// restore, and only from the hub that is its own device hub. The value sent is the automation
// value alone, without modulation.
void param_hub_create_param_automation(t_param_hub *x, t_param_object *p) {
    const t_atom_long index = param_object_index(p);
    if (index < 0 || x->restore_applying || !x->pluginterface) return;
    hub_data *d = param_hub_current(x);
    if (!d || d->index.empty() || index >= d->count || !param_object_is_visible(p)) return;
    if (param_hub_get_device_hub(x) != reinterpret_cast<object *>(x)) return;
    param_hub_write_param_automation(x, index, static_cast<float>(p->automation_value));
}

// Returns -1 when there is no interface or output, or when the host's buffer is full; the record
// is then dropped, with no second attempt here. Gestures can pass through too, with kGestureIndex
// as the index.
long param_hub_write_param_automation(t_param_hub *x, t_atom_long index, float value) {
    if (!x->pluginterface) return -1;
    auto *output = static_cast<object *>(object_method(x->pluginterface, gensym("automationoutput")));
    if (!output) return -1;
    automation_write record{};
    if (auto *buffer = static_cast<object *>(object_method(x->pluginterface, gensym("audiobuffer")))) {
        double time = 0;
        object_method(buffer, gensym("server_getschedtime"), &time);
        record.time = time;
    }
    record.index = index;
    record.value = value;
    if (!object_method(output, gensym("write"), reinterpret_cast<void *>(1), reinterpret_cast<void *>(1), &record)) {
        cpost("create_param_automation: parambuffer is full!\n");
        return -1;
    }
    return 0;
}

void param_hub_gather_automation_state(t_param_hub *x) {
    if (!is_object(x) || !x->current || x->current->count < 1) return;
    t_param_object *first = x->current->index.empty() ? nullptr : x->current->index[0];
    // The first parameter's device is asked about all of them, so the hub's parameters are taken
    // to share one device.
    object *device = first ? param_object_get_plugdevice(first) : nullptr;
    if (!device) return;
    for (t_atom_long i = 0; i < x->current->count; ++i) {
        t_param_object *p = x->current->index[static_cast<size_t>(i)];
        if (!p) continue;
        atom arg, rv;
        atom_setlong(&arg, p->index);
        atom_setlong(&rv, 0);
        object_method_typed(device, psym().getparameterstate, 1, &arg, &rv);
        // The call into the device can run code that frees the hub or the parameter, so both are
        // tested again before the answer is stored.
        if (!is_object(x) || !is_object(p)) return;
        p->automation_state = rv.type == ATOM_LONG ? static_cast<long>(rv.value.w_long) : 0;
    }
}

void param_hub_notify_valuemodified(t_param_hub *x, t_param_object *p) {
    // The flags are reached through atomic references because values may be set on any thread.
    // Hidden parameters leave the visible flag alone but still ask for the request below.
    if (param_object_is_visible(p)) std::atomic_ref<char>(x->visible_value_changed).store(1);
    // Asked once until the request begins (every value set passes here).
    if (x->valuechanged_request && !std::atomic_ref<char>(x->valuechanged_pending).exchange(1))
        qelem_set(x->valuechanged_request);
}

void param_hub_update_values_for_param(t_param_hub *x, t_param_object *p) {
    // The finisher raises applying while it sets a value. Without this test, automation coming
    // from the host would be written straight back to it.
    if (p->applying.load() == 0) param_hub_create_param_automation(x, p);
    // Values the host does not follow as automation: numeric ones that are only stored, blobs, and
    // files outside the host sequencer. A change to one is announced through blobchanged_request,
    // unless a restore or a blob being set caused it.
    const bool blob_stored = p->invisible != vis_hidden &&
                             ((is_numeric(p->type) && p->invisible == vis_stored) || p->type == type_blob ||
                              (p->type == type_file && !object_parameter_is_in_Tarv(p->owner)));
    if (blob_stored && p->marks_dirty && !x->restore_cache && !x->restore_applying && x->plugdevice && !x->in_setblob)
        qelem_set(x->blobchanged_request);
    static symbol *const valuemodified = gensym("parameter_valuemodified");
    symbol *name = param_object_longname(p);
    object_notify(x, valuemodified, name);
    param_hub_notify_valuemodified(x, p);
    // The mapping engine, when one is bound.
    static symbol *const mapping = gensym("parameter_map_valueof_set");
    using map_fn = void (*)(object *, symbol *);
    // The binding may hold a plain function or an object; it is called as a function only when it
    // cannot be an object.
    if (void *bound = mapping->binding; bound && !qor::kernel::could_be_object(bound))
        reinterpret_cast<map_fn>(bound)(x->owner, name);
}

// Rebuilds the remote or modulator list in the data that is not current, reading the current one
// for the entries to keep.
void param_hub_gather_remotelike(t_param_hub *x, long keep, long which) {
    hub_data *pending = x->current == x->data_a ? x->data_b : x->data_a;
    auto &table = which ? pending->modulators : pending->remotes;
    t_atom_long &count = which ? pending->modulatorcount : pending->remotecount;
    count = 0;
    object *registered = nullptr;
    if (x->owner) object_obex_lookup(x->owner, gensym(which ? "_modulate_hash" : "_remote_hash"), &registered);
    std::vector<object *> list;
    auto all = [&](auto take) {
        if (!registered) return;
        long n = 0;
        symbol **keys = nullptr;
        // hashtab_getkeys allocates the key array, which is freed after the walk.
        hashtab_getkeys(reinterpret_cast<t_hashtab *>(registered), &n, &keys);
        for (long i = 0; i < n; ++i) {
            object *o = nullptr;
            if (hashtab_lookup(reinterpret_cast<t_hashtab *>(registered), keys[i], &o) == 0 && o && take(o))
                list.push_back(o);
        }
        if (keys) sysmem_freeptr(keys);
    };
    auto patcher_of = [](object *o) {
        object *pp = nullptr;
        object_obex_lookup(o, gensym("#P"), &pp);
        return pp;
    };
    hub_data *now = x->current;
    const auto &current = now ? (which ? now->modulators : now->remotes) : table;
    // With keep, entries in the owner's own patcher come from the current list and those of other
    // patchers from the registry, so none is taken twice by the two passes. Without it, or with
    // nothing current, the whole registry is taken.
    if (keep && now && !current.empty()) {
        for (object *o : current)
            if (o && patcher_of(o) == x->owner) list.push_back(o);
        all([&](object *o) { return patcher_of(o) != x->owner; });
    } else {
        all([](object *) { return true; });
    }
    if (list.empty()) return;
    // The stable sort leaves entries with equal lastindex in the order gathered, kept ones before
    // newly found ones.
    std::stable_sort(list.begin(), list.end(), [](object *a, object *b) {
        return object_attr_getlong(a, gensym("lastindex")) < object_attr_getlong(b, gensym("lastindex"));
    });
    table = list;
    count = static_cast<t_atom_long>(list.size());
}

// --- The companion's tick -----------------------------------------------------------

// The time on the scheduler of the hub (which may be of another class, or none).
static double hub_time(object *hub) {
    double now = 0;
    void *scheduler = nullptr;
    if (hub && class_name_of(hub) == psym().param_hub)
        scheduler = reinterpret_cast<t_param_hub *>(hub)->scheduler;
    else if (hub)
        scheduler = object_method(hub, gensym("getscheduler"));
    if (scheduler)
        scheduler_gettime(scheduler, &now);
    else
        clock_getftime(&now);
    return now;
}

double param_object_gettime(t_param_object *p) { return hub_time(param_object_get_hub(p)); }

long param_object_is_visible(t_param_object *p) { return p->invisible != vis_hidden; }

long param_object_is_automated(t_param_object *p) {
    return is_numeric(p->type) && param_object_index(p) >= 0 && p->invisible == vis_automated;
}

// Besides answering the patcher, this fills in regname the first time a holder is found while the
// name is missing or empty.
object *param_object_toplevelpatcher(t_param_object *p) {
    object *patcher = p->owner ? param_owner_patcher(p->owner) : nullptr;
    object *holder = patcher ? jpatcher_get_hubholder_ext(patcher, 0) : nullptr;
    if (holder && (!p->regname || !p->regname->name[0])) p->regname = param_object_patcher_to_hashtab_name(holder);
    return holder;
}

object *param_object_get_plugdevice(t_param_object *p) {
    std::atomic_ref<char> known(p->plugdevice_known);
    // The acquire load pairs with the release store below, so a thread that sees the flag also
    // sees the device. A null result is remembered as well and is not looked up again until
    // param_object_forget_owner clears the flag.
    if (known.load(std::memory_order_acquire)) return param_object_kept(p->plugdevice);
    // Found through the owner, under the lock under which it is dropped.
    critical_enter(p->handover);
    if (!known.load(std::memory_order_relaxed)) {
        param_object_keep(p->plugdevice, p->owner ? object_parameter_getplugdevice(p->owner, nullptr) : nullptr);
        known.store(1, std::memory_order_release);
    }
    object *device = param_object_kept(p->plugdevice);
    critical_exit(p->handover);
    return device;
}

// Drops everything derived from the owner, and the owner itself when asked. The known flag is
// cleared before the device, so a later param_object_get_plugdevice goes through the lock and
// waits for this to finish.
void param_object_forget_owner(t_param_object *x, bool owner) {
    handover_hold hold(x);
    if (owner) x->owner = nullptr;
    x->valueof = nullptr;
    x->valueof_known = 0;
    std::atomic_ref<char>(x->plugdevice_known).store(0, std::memory_order_release);
    param_object_keep(x->plugdevice, nullptr);
    param_object_keep(x->hub, nullptr);
}

// Combines automation and both modulations into one value and hands it to the setter. The time
// recorded first is what the speed limit measures from.
void param_object_tick_finisher(t_param_object *p, double time) {
    p->last_output_time = time;
    double a = p->automation_value + p->parammod_value;
    const double m = p->clipmod_value, lo = p->lmin, hi = p->lmax;
    // Written with a negated comparison so that a value that is not a number gives the lower
    // limit.
    auto clip = [&](double v) { return !(v > lo) ? lo : std::min(v, hi); };
    switch (p->modmode) {
    case mod_unipolar:
        // Scales toward the minimum: with range 0 to 100 and a at 80, m of 1 leaves 80, 0.5 gives
        // 60 and -1 gives 0.
        a = a * (0.5 + 0.5 * m) + lo * (0.5 - 0.5 * m);
        break;
    case mod_bipolar: {
        // The swing is the distance to the nearer limit. With range 0 to 100 and a at 80, d is 20,
        // so m of 0.5 gives 90 and -1 gives 60.
        const double d = a <= (lo + hi) / 2 ? a - lo : hi - a;
        a = clip(a + m * d);
        break;
    }
    case mod_additive:
        // Here m is a share of half the range: 80 with m of 0.5 in 0 to 100 gives 105, clipped to
        // 100.
        a = clip(a + m * (hi - lo) / 2);
        break;
    case mod_absolute:
        // Here m is already in the parameter's linear units.
        a = clip(a + m);
        break;
    default:
        break;
    }
    // While this count is raised, param_object_tick returns at once and
    // param_hub_update_values_for_param writes nothing to the host.
    p->applying.fetch_add(1);
    if (p->owner && param_object_initialized(p)) {
        // Every finisher runs under the hand-over lock.
        param_object_parameter_tarvval_setter_held(p, a);
        param_object_update_values(p);
    }
    p->applying.fetch_sub(1);
    p->changed_since_tick = 0;
}

void param_object_make_speedlim_clock(t_param_object *p) {
    object *hub = param_object_get_hub(p);
    static symbol *const getscheduler = gensym("getscheduler");
    void *scheduler = hub ? object_method(hub, getscheduler) : nullptr;
    // A tick on another thread uses the clock under the hand-over lock. A
    // clock on that scheduler is kept (a renamed parameter registers
    // again), with any hand-over it has pending.
    critical_enter(p->handover);
    t_param_dataclock *old = p->speedlim_clock;
    if (old && param_dataclock_scheduler(old) == scheduler) {
        critical_exit(p->handover);
        return;
    }
    // The new clock is in place before the lock is left and the old one freed, so a tick cannot
    // pick up a freed clock.
    p->speedlim_clock = param_dataclock_new(p, +[](void *owner, unsigned char *bytes) -> long {
        param_object_speedlim_cfn(static_cast<t_param_object *>(owner), bytes);
        return 0;
    }, scheduler);
    critical_exit(p->handover);
    param_dataclock_free(old);
}

// Runs the finisher away from the tick that asked for it. That tick's setting state is gone by
// now, so it is rebuilt from the payload: byte 0 is the notify flag, byte 1 whether it was
// automation. The values come from the parameter as they stand now, so several quick changes end
// in one output of the latest.
static void run_finisher_in_state(t_param_object *p, const unsigned char *bytes) {
    const double now = param_object_gettime(p);
    setting_state state(p, bytes[1] ? 1 : 0, bytes[0]);
    critical_enter(p->handover);
    (p->finisher ? p->finisher : param_object_tick_finisher)(p, now);
    critical_exit(p->handover);
}

// The speed limit comes first and deferral second: a deferring parameter passes the same two bytes
// on to its qelem.
void param_object_speedlim_cfn(t_param_object *p, unsigned char *bytes) {
    if (p->defer) {
        param_object_defer_set(p, bytes);
        return;
    }
    run_finisher_in_state(p, bytes);
}

long param_object_defer_qfn(void *owner, unsigned char *bytes) {
    run_finisher_in_state(static_cast<t_param_object *>(owner), bytes);
    return 0;
}

void param_object_defer_set(t_param_object *p, unsigned char *bytes) {
    // Made once, on the first need, under the hand-over lock.
    critical_enter(p->handover);
    if (!p->defer_request) p->defer_request = param_dataqelem_new(p, param_object_defer_qfn);
    t_param_dataclock *request = p->defer_request;
    critical_exit(p->handover);
    param_dataqelem_set(request, bytes, 2);
}

static void tick_locked(t_param_object *p, long force, double now);

// The whole tick holds the hand-over lock (recursive), which the speed-limit
// clock and the defer request take around their finisher: the ramps, the
// last output time and the hand-over never run on two threads at once.
void param_object_tick(t_param_object *p, long force, double now) {
    // Stops a tick reached from within the finisher, which would otherwise start setting the value
    // again.
    if (!param_object_initialized(p) || p->applying.load() != 0) return;
    critical_enter(p->handover);
    tick_locked(p, force, now);
    critical_exit(p->handover);
}

static void tick_locked(t_param_object *p, long force, double now) {
    const double dt = now - p->last_output_time;
    // The cast cuts off fractions, so only a step back of at least one whole unit resets the last
    // output time; -0.4 does not.
    if (static_cast<long long>(dt) < 0) p->last_output_time = 0;
    // This tick takes over from the waiting hand-over. If it is too early as well, it arms the
    // clock again below.
    if (p->speedlim_pending) {
        param_dataclock_unset(p->speedlim_clock);
        p->speedlim_pending = 0;
    }
    bool ran = false;
    if (p->automation_ramp.rate != 0) {
        param_utils_update_value_from_rampstate(&p->automation_value, &p->automation_ramp, now);
        // Stays set until the finisher runs, so a value held back by the speed limit or the
        // deferral still counts as a change at the next tick.
        p->changed_since_tick = 1;
        ran = true;
    }
    if (p->parammod_ramp.rate != 0) {
        param_utils_update_value_from_rampstate(&p->parammod_value, &p->parammod_ramp, now);
        p->changed_since_tick = 1;
        ran = true;
    }
    bool clipran = false;
    if (p->clipmod_ramp.rate != 0) {
        param_utils_update_value_from_rampstate(&p->clipmod_value, &p->clipmod_ramp, now);
        p->changed_since_tick = 1;
        clipran = true;
    }
    if (!clipran && !force && !ran && !p->changed_since_tick) return;
    const long state = param_current_setting_state(p);
    // The tick holds the hand-over lock already.
    auto finish = [&] { (p->finisher ? p->finisher : param_object_tick_finisher)(p, now); };
    // A state without the notify bit delivers at once, past the speed limit and the deferral. A
    // negative state means none is set and is treated as notifying.
    if (state >= 0 && !(state & kStateNotify)) {
        finish();
        return;
    }
    // Everything that reaches this line notifies, so byte 0 is always 1.
    unsigned char bytes[2] = {1, static_cast<unsigned char>(state >= 0 && (state & 0xFFFF) == kStateAutomation ? 1 : 0)};
    // A second tick at the very time of the last output goes straight to the finisher on this
    // thread.
    if (dt != 0) {
        if (dt < p->speedlim) {
            if (!p->speedlim_clock) param_object_make_speedlim_clock(p);
            // Waits only for the rest of the interval: with a speedlim of 20, the last output at
            // 100 and now at 105, the delay is 15 and delivery falls at 120.
            param_dataclock_delay(p->speedlim_clock, bytes, 2, p->speedlim - dt);
            p->speedlim_pending = 1;
            return;
        }
        if (p->defer && !systhread_ismainthread()) {
            param_object_defer_set(p, bytes);
            return;
        }
    }
    finish();
}

// Looks the device up again, since it may have been dropped between the request and this call.
void param_object_tarv_gesture_begin_qfn(t_param_object *p) {
    if (object *device = param_object_get_plugdevice(p)) object_method(device, gensym("begingesture"));
}

void param_object_tarv_gesture_begin(t_param_object *p) {
    if (!p->owner) return;
    object *device = param_object_get_plugdevice(p);
    if (!device || !param_plugdevice_is_Tarv(device)) return;
    // Off the main thread the message goes through a qelem, made once under the hand-over lock so
    // that two threads cannot each create one.
    if (!systhread_ismainthread()) {
        critical_enter(p->handover);
        if (!p->gesture_request) p->gesture_request = qelem_new(p, as_method(param_object_tarv_gesture_begin_qfn));
        void *request = p->gesture_request;
        critical_exit(p->handover);
        qelem_set(request);
        return;
    }
    object_method(device, gensym("begingesture"));
}

}  // extern "C"
