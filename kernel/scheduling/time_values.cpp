// Time values ("time"): durations and positions owned by objects, kept in the
// owner's time table ("itm_interface", in the owner's extension under
// "time"), declared as attributes with class_time_addattr and scheduled on
// the scheduler (fixed units) or on the owner's transport (tempo-relative
// units).
#include <cmath>
#include <cstring>
#include <mutex>

#include "kernel/model/attributes.h"
#include "kernel/model/object_model.h"
#include "kernel/scheduling/free_watch.h"
#include "kernel/scheduling/scheduler.h"
#include "kernel/scheduling/time_values.h"
#include "qor/qor_atomarray.h"
#include "qor/qor_atoms.h"
#include "qor/qor_attr.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_memory.h"
#include "qor/qor_obex.h"
#include "qor/qor_object.h"
#include "qor/qor_registration.h"
#include "qor/qor_scheduler.h"
#include "qor/qor_setclock.h"
#include "qor/qor_symbols.h"

using namespace qor::kernel;

namespace {

// The owner's time table: its time values by attribute name, and its transport.
struct itm_interface {
    // Kept first so that a table pointer and an object pointer can be cast into each other, as
    // interface_of and the obex calls do.
    object ob;
    t_hashtab *values;  // owns its time values
    // Referenced when set and dereferenced when replaced or when the table is freed. It may be
    // null, and time_getitm then falls back on the global transport.
    t_itm *transport;   // referenced
    // Set once the table starts to empty itself. time_free reads it and then leaves the table
    // alone, since itm_interface_free is already removing the entries.
    char freeing;
};

// Both class pointers are set by classes_init and stay null if class_new fails, so code that
// allocates from them tests them first.
qorclass *g_time_class = nullptr;
qorclass *g_interface_class = nullptr;
std::once_flag g_classes_once;

// How a time value's callback is called when it fires.
using fire_fn = void (*)(object *, long, t_timeobject *, double, double);
// The owner's answer to "canschedule".
using canschedule_fn = long (*)(object *, t_timeobject *);
using reschedule_fn = void (*)(object *, t_timeobject *);

void classes_init();

// Comparing the class keeps some other object stored under "time" from being cast to a table. Null
// means that the owner has no table yet; interface_enforce is the variant that makes one.
itm_interface *interface_of(object *owner) {
    if (!is_object(owner)) return nullptr;
    object *found = nullptr;
    if (object_obex_lookup(owner, tsyms().time, &found) != 0 || !is_object(found)) return nullptr;
    return object_class(found) == g_interface_class ? reinterpret_cast<itm_interface *>(found) : nullptr;
}

void itm_interface_free(itm_interface *x) {
    x->freeing = 1;
    if (x->values) {
        // The values are taken out one by one before they are freed, so that
        // none of them finds itself in a table being emptied.
        long count = 0;
        symbol **keys = nullptr;
        // The keys come as a separate array, so entries can be removed from the table during the
        // loop. The array has to be released with sysmem_freeptr.
        hashtab_getkeys(x->values, &count, &keys);
        for (long i = 0; i < count; ++i) {
            object *v = nullptr;
            hashtab_lookup(x->values, keys[i], &v);
            hashtab_chuckkey(x->values, keys[i]);
            if (is_object(v)) object_free(v);
        }
        if (keys) sysmem_freeptr(keys);
        object_free(x->values);
        x->values = nullptr;
    }
    // The transport is released after the values because time_free may still have to detach a
    // value from it through x->listening.
    if (x->transport) itm_dereference(x->transport);
    x->transport = nullptr;
}

// A new time table for owner, on the transport of that name (referenced).
itm_interface *itm_interface_new(object *owner, symbol *transport_name) {
    classes_init();
    auto *x = g_interface_class ? static_cast<itm_interface *>(object_alloc(g_interface_class)) : nullptr;
    if (!x) return nullptr;
    x->values = hashtab_new(0);
    x->transport = itm_getfromarg(owner, transport_name ? transport_name : tsyms().empty);
    // This reference is given back by itm_interface_free or, after a change of transport, by
    // time_attr_settransport.
    if (x->transport) itm_reference(x->transport);
    x->freeing = 0;
    return x;
}

// The owner's table, made and stored under "time" when it has none.
itm_interface *interface_enforce(object *owner) {
    if (itm_interface *found = interface_of(owner)) return found;
    itm_interface *x = itm_interface_new(owner, tsyms().empty);
    if (!x) return nullptr;
    // Once stored, the table is found by interface_of from then on. If storing fails, nothing else
    // knows the table, so it is freed here.
    if (object_obex_store(owner, tsyms().time, &x->ob) != 0) {
        object_free(x);
        return nullptr;
    }
    return x;
}

// --- Notifications from transports --------------------------------------------------

void attach(t_timeobject *x, t_itm *transport) {
    if (is_object(transport)) object_attach_byptr(x, transport);
}

void detach(t_timeobject *x, t_itm *transport) {
    if (is_object(transport)) object_detach_byptr(x, transport);
}

// Moves a value's notifications from one transport to another.
void move_notifications(t_timeobject *x, t_itm *from, t_itm *to) {
    t_itm *global = itm_getglobal();
    bool had = false;
    if (x->listening == from) {
        detach(x, from);
        x->listening = nullptr;
        had = true;
    }
    if (x->attached && from == global) {
        // If the value was also listening to this same transport, the branch above has detached it
        // already, and a second detach is skipped.
        if (!had) detach(x, from);
        x->attached = 0;
        had = true;
    }
    // A value that had no subscription to the old transport gets none on the new one.
    if (!had) return;
    if (to == global) {
        if (!x->attached) attach(x, to);
        x->attached = 1;
    } else if (x->listening != to) {
        attach(x, to);
        x->listening = to;
    }
}

// Moves a value from one transport to another: its event leaves the old one's
// lists, its notifications follow, and the owner is asked to reschedule it.
void time_changetransport(t_timeobject *x, t_itm *from, t_itm *to) {
    if (x->event && x->event->transport) itmclock_unset(x->event);
    move_notifications(x, from, to);
    if (!is_object(x->owner)) return;
    // The owner's method may call time_schedule, which finds its transport through the owner's
    // table. time_attr_settransport therefore stores the new transport in the table before it
    // calls this function. An owner without a "reschedule" method is left with the value
    // unscheduled.
    if (method m = zgetfn(x->owner, tsyms().reschedule)) fn_cast<reschedule_fn>(m)(x->owner, x);
}

// --- Clocks and setclocks ---------------------------------------------------------------

// The setclock a clock name names, or null for the scheduler.
object *setclock_of(symbol *name) {
    // A setclock is found through its name's binding, which may hold something else altogether, so
    // both the pointer and the class name are checked. An unknown name thus falls back to the
    // scheduler just as an empty one does.
    if (!name || name == tsyms().empty) return nullptr;
    void *thing = name->binding;
    if (!could_be_object(thing)) return nullptr;
    return object_classname(thing) == tsyms().setclock ? static_cast<object *>(thing) : nullptr;
}

// The time of the base a fixed value's clock runs on.
double base_time(t_timeobject *x, object *setclock) {
    if (setclock) return setclock_fgettime(setclock);
    double now = 0;
    scheduler_gettime(scheduler_fromobject(&x->ob), &now);
    return now;
}

// The field holds the empty symbol when no list is chosen; the itmclock calls are given null in
// that case.
symbol *eventlist_of(t_timeobject *x) {
    return x->eventlist && x->eventlist != tsyms().empty ? x->eventlist : nullptr;
}

// The quantization of a delay: delay + the step to the nearest grid point.
double quantized(double delay, t_itm *transport, t_timeobject *quantize) {
    double q = quantize ? time_getticks(quantize) : 0;
    // A null or zero quantize leaves the delay as it is, and the division below never sees a zero
    // step.
    if (q == 0) return delay;
    double target = itm_getticks(transport) + delay;
    double steps = std::floor(target / q);
    double fraction = target / q - steps;
    // A delay shorter than one step goes up to the next grid point even when the lower one is
    // nearer. At position 1000 with a step of 480 and a delay of 100, the lower point 960 is
    // already past, so 1440 is taken and the result is 440.
    if (fraction > 0.49 || (fraction > 0 && q > delay)) steps += 1;
    double t = q * steps - target;
    return delay + t < 0 ? delay - t : delay + t;
}

// Calls the callback; false when the value was freed meanwhile (the callback
// freed its owner), and x is then no longer to be touched.
bool fire(t_timeobject *x, double next, double now) {
    // Without a callback nothing can have freed x, so the caller may go on using it.
    if (!x->callback) return true;
    // The watch is tied to x->freed, the field time_free reports to. It has to exist before the
    // callback runs, or a free inside the callback would go unnoticed.
    qor::kernel::free_watch watch(x->freed);
    fn_cast<fire_fn>(x->callback)(x->cbowner, x->defer, x, next, now);
    return !watch.freed();
}

// The listened attribute receives milliseconds whatever unit the value is in, so it has to be
// refreshed when the tempo changes as well as when the value does.
void update_listened(t_timeobject *x) {
    if (x->listened && x->listened != tsyms().empty && is_object(x->owner))
        object_attr_setfloat(x->owner, x->listened, time_getms(x));
}

// Schedules a value set with TIME_FLAGS_PERMANENT, when its owner allows it.
void schedule_on_set(t_timeobject *x) {
    // Without the PERMANENT flag, setting a value only stores it, and the owner starts it with
    // time_schedule or a related call.
    if (!(x->flags & TIME_FLAGS_PERMANENT)) return;
    if ((x->flags & TIME_FLAGS_CHECKSCHEDULE) && is_object(x->owner)) {
        method m = zgetfn(x->owner, tsyms().canschedule);
        // An answer of 0 from "canschedule" stops the scheduling. An owner that lacks the method
        // counts as agreeing.
        if (m && !fn_cast<canschedule_fn>(m)(x->owner, x)) return;
    }
    time_schedule(x, nullptr);
}

// The time value a companion attribute serves: the one its "timeobj" names.
t_timeobject *companion_value(object *owner, void *attr) {
    // If class_time_addattr declared an attribute "interval" with a "defer" companion, that
    // companion's "timeobj" is "interval", and the owner's value of that name is returned. Null
    // comes back when the owner has not made the value yet.
    if (!is_object(owner) || !is_object(attr)) return nullptr;
    symbol *name = object_attr_getsym(attr, tsyms().timeobj);
    return name ? time_getnamed(owner, name) : nullptr;
}

// --- The class ---------------------------------------------------------------------------

object *time_method_getowner(t_timeobject *x) { return time_getowner(x); }

void classes_init() {
    // The class pointers are assigned inside the once block, so a thread that returns from
    // classes_init sees them complete even if another thread did the work. Later calls cost
    // little, which is why the entry points below simply call it again.
    std::call_once(g_classes_once, [] {
        const time_symbols &s = tsyms();
        qorclass *c = class_new("time", nullptr, as_method(time_free), sizeof(t_timeobject), nullptr, 0);
        if (c) {
            class_addmethod(c, as_method(time_method_getowner), "getowner", ARG_DIRECT, 0);
            class_addmethod(c, as_method(time_notify), "notify", ARG_DIRECT, 0);
            // The 64 atoms declared here match the most that time_attr_setpositiveminimum stores.
            class_addattr(c, attr_offset_array_new("positiveminimum", s.atom, 64, 0,
                                                   as_method(time_attr_getpositiveminimum),
                                                   as_method(time_attr_setpositiveminimum), 0, 0));
            class_register(s.nobox, c);
        }
        qorclass *i =
            class_new("itm_interface", nullptr, as_method(itm_interface_free), sizeof(itm_interface), nullptr, 0);
        if (i) class_register(s.nobox, i);
        g_time_class = c;
        g_interface_class = i;
    });
}

// Adds an attribute attribute whose value is one symbol (the text may hold spaces).
void addattr_sym(qorclass *c, const char *attr, const char *name, const char *value) {
    atom a;
    atom_setsym(&a, gensym(value));
    class_attr_addattr_atoms(c, attr, name, tsyms().symbol_, 0, 1, &a);
}

void addattr_long(qorclass *c, const char *attr, const char *name, t_atom_long value) {
    atom a;
    atom_setlong(&a, value);
    class_attr_addattr_atoms(c, attr, name, tsyms().long_, 0, 1, &a);
}

// A companion attribute of a time-valued attribute.
void add_companion(qorclass *c, const char *name, symbol *type, method get, method set, const char *timeobj) {
    // The offset is 0 because both accessors are supplied and the data lives in the time value,
    // not in the owner's struct. "timeobj" is the link that companion_value follows back to that
    // value.
    class_addattr(c, attr_offset_new(name, type, 0, get, set, 0));
    addattr_sym(c, name, "timeobj", timeobj);
}

}  // namespace

namespace qor::kernel {

void time_initclass() { classes_init(); }

bool is_timeobject(void *x) {
    classes_init();
    // The class pointer is tested too, because it stays null when the class could not be made.
    return could_be_object(x) && g_time_class && object_class(x) == g_time_class;
}

}  // namespace qor::kernel

extern "C" {

// --- Declaring and making -------------------------------------------------------------------

void class_time_addattr(qorclass *c, const char *name, const char *label, long flags) {
    // This declares attributes on the owner's class but makes no value. Each owner must still call
    // time_new with the same name, or the accessors find nothing and return an error.
    if (!c || !name || !*name) return;
    classes_init();
    const time_symbols &s = tsyms();
    class_addattr(c, attr_offset_array_new(name, s.atom, 10, 0, as_method(time_attr_getvalue),
                                           as_method(time_attr_setvalue), 0, 0));
    addattr_sym(c, name, "style", "time");
    if (label && *label) addattr_sym(c, name, "label", label);
    // TICKSONLY is tested first and wins when FIXEDONLY is set as well. The default two lines down
    // follows the same flag, so a ticks-only attribute starts at "0 ticks" and the others at "0
    // ms".
    const char *units = (flags & TIME_FLAGS_TICKSONLY)   ? "ticks bars.beats.units notevalues"
                        : (flags & TIME_FLAGS_FIXEDONLY) ? "ms hh:mm:ss hz samples"
                                                         : "ms hh:mm:ss ticks bars.beats.units notevalues hz samples";
    class_attr_addattr_parse(c, name, "units", s.atom, 0, units);
    class_attr_addattr_parse(c, name, "default", s.atom, 0, (flags & TIME_FLAGS_TICKSONLY) ? "0 ticks" : "0 ms");
    addattr_long(c, name, "save", 1);
    addattr_sym(c, name, "category", "Timing");
    // time_attr_setvalue reads this mark to take a lone number as samples.
    if (flags & TIME_FLAGS_SAMPLEDEFAULT) addattr_long(c, name, "sampledefault", 1);
    if (flags & TIME_FLAGS_LOOKAHEAD) {
        add_companion(c, "lookahead", s.float64, as_method(time_attr_getlookahead),
                      as_method(time_attr_setlookahead), name);
        addattr_sym(c, "lookahead", "label", "Lookahead");
        addattr_long(c, "lookahead", "invisible", 1);
    }
    if (flags & TIME_FLAGS_TIMETICK) {
        add_companion(c, "defer", s.long_, as_method(time_attr_getdefer), as_method(time_attr_setdefer), name);
        addattr_sym(c, "defer", "label", "Defer");
        addattr_sym(c, "defer", "style", "onoff");
        class_attr_addattr_parse(c, "defer", "default", s.atom, 0, "0");
        addattr_sym(c, "defer", "category", "Timing");
    }
    // Unlike the other companions, this one's accessors ignore "timeobj". They work on the owner's
    // table, so a change reaches all the values kept in it.
    if (flags & TIME_FLAGS_TRANSPORT) {
        add_companion(c, "transport", s.symbol_, as_method(time_attr_gettransport),
                      as_method(time_attr_settransport), name);
        addattr_sym(c, "transport", "label", "Transport");
        addattr_sym(c, "transport", "category", "Timing");
        addattr_sym(c, "transport", "default", "internal");
    }
    if (flags & TIME_FLAGS_EVENTLIST) {
        add_companion(c, "eventlist", s.symbol_, as_method(time_attr_geteventlist),
                      as_method(time_attr_seteventlist), name);
        addattr_sym(c, "eventlist", "label", "Event List");
        addattr_sym(c, "eventlist", "default", "");
    }
}

// A named value goes into the owner's table, which then owns it and frees it. One with a null or
// empty name is not stored, so whoever made it must free it. Null is returned when the owner is no
// object or an allocation fails.
t_timeobject *time_new(object *owner, symbol *name, method callback, long flags) {
    if (!is_object(owner)) return nullptr;
    classes_init();
    const time_symbols &s = tsyms();
    itm_interface *table = interface_enforce(owner);
    if (!table || !g_time_class) return nullptr;
    auto *x = static_cast<t_timeobject *>(object_alloc(g_time_class));
    if (!x) return nullptr;
    x->ticks = x->ms = x->samples = x->lookahead = 0;
    x->unit = (flags & TIME_FLAGS_TICKSONLY) ? s.ticks : s.ms;
    x->flags = flags;
    // The FIXEDUNIT flag is derived from the unit, overriding what the caller passed. It decides
    // between the two ways of scheduling: set means the clock, clear means the itmclock event.
    if (itm_isunitfixed(x->unit)) {
        x->flags |= TIME_FLAGS_FIXEDUNIT;
    } else {
        x->flags &= ~static_cast<int64_t>(TIME_FLAGS_FIXEDUNIT);
    }
    x->name = name ? name : s.empty;
    x->owner = owner;
    // fire passes cbowner to the callback and time_getowner returns it. Table lookups, attribute
    // updates and "reschedule" go on using owner. The two differ only after time_new_custom.
    x->cbowner = owner;
    x->callback = callback;
    x->eventlist = s.empty;
    x->listened = nullptr;
    x->clockname = s.empty;
    x->nextallowed = 0;
    x->quantize = nullptr;
    x->defer = 0;
    x->attached = 0;
    x->pending = 0;
    x->bars = x->beats = 0;
    x->units = 0;
    x->minimum = nullptr;
    x->listening = nullptr;
    x->clock = nullptr;
    x->event = nullptr;
    x->freed = nullptr;
    // The value keeps its owner's scheduler in its own extension, and base_time later asks for the
    // scheduler through the value.
    object_obex_storeflags(x, s.pound_S, static_cast<object *>(scheduler_fromobject(owner)), OWNFLAG_KEEP);
    // Clock and event are both made, whatever the unit, because the unit can change later. With
    // TIMETICK they call time_tick with the value, which then calls the callback through fire;
    // otherwise they call the callback directly. Without USECLOCK both stay null and time_schedule
    // has no effect.
    if (flags & TIME_FLAGS_USECLOCK) {
        const bool timetick = flags & TIME_FLAGS_TIMETICK;
        object *arg = timetick ? &x->ob : owner;
        method fn = timetick ? as_method(time_tick) : callback;
        x->clock = clock_new(arg, fn);
        x->event = itmclock_new(arg, x, fn, nullptr, (flags & TIME_FLAGS_PERMANENT) ? 1 : 0);
    }
    // This subscription brings tempo, time signature and resume messages to time_notify. The flag
    // records it so that time_free and move_notifications know there is something to detach.
    t_itm *global = itm_getglobal();
    if (is_object(global)) {
        attach(x, global);
        x->attached = 1;
    }
    if (name && name != s.empty && table->values) {
        // A value already kept under the name is taken out before it is freed.
        object *old = nullptr;
        if (hashtab_lookup(table->values, name, &old) == 0 && old) {
            hashtab_chuckkey(table->values, name);
            // Pointers to the earlier value that a caller has kept are dangling after this, so
            // making a second value under the same name means dropping the first pointer.
            if (is_object(old)) object_free(old);
        }
        hashtab_store(table->values, name, &x->ob);
    }
    return x;
}

t_timeobject *time_new_custom(object *owner, symbol *name, method callback, long flags, object *cbowner) {
    t_timeobject *x = time_new(owner, name, callback, flags);
    // The callback owner is replaced after construction, so the value still lives in owner's table
    // and not in cbowner's.
    if (x) x->cbowner = cbowner;
    return x;
}

t_timeobject *time_getnamed(object *owner, symbol *name) {
    itm_interface *table = interface_of(owner);
    if (!table || !table->values || !name) return nullptr;
    object *v = nullptr;
    if (hashtab_lookup(table->values, name, &v) != 0) return nullptr;
    return is_timeobject(v) ? reinterpret_cast<t_timeobject *>(v) : nullptr;
}

// The transport is looked up through the owner on each call and not cached in the value, so a
// change made by time_attr_settransport takes effect at once.
t_itm *time_getitm(t_timeobject *x) {
    if (!x) return itm_getglobal();
    itm_interface *table = interface_of(x->owner);
    return table && table->transport ? table->transport : itm_getglobal();
}

object *time_getowner(t_timeobject *x) { return x ? x->cbowner : nullptr; }

void time_free(t_timeobject *x) {
    if (!x) return;
    // Done before anything is torn down, so that a fire still on the stack learns that x must not
    // be touched again.
    qor::kernel::free_watch::tell(x->freed);
    itm_interface *table = interface_of(x->owner);
    if (table && !table->freeing && table->values && x->name != tsyms().empty) {
        object *kept = nullptr;
        // The entry is removed only if it is this very value; another one may be stored under the
        // same name by now.
        if (hashtab_lookup(table->values, x->name, &kept) == 0 && kept == &x->ob)
            hashtab_chuckkey(table->values, x->name);
    }
    // Both subscriptions have to end here, or a transport would go on notifying freed memory.
    if (x->attached) detach(x, itm_getglobal());
    if (x->listening) detach(x, x->listening);
    x->attached = 0;
    x->listening = nullptr;
    if (x->clock) object_free(x->clock);
    x->clock = nullptr;
    if (x->event) itmclock_free(x->event);
    x->event = nullptr;
    if (x->minimum) object_free(x->minimum);
    x->minimum = nullptr;
}

// --- Reading and writing ---------------------------------------------------------------------

void time_setvalue(t_timeobject *x, symbol *s, long ac, atom *av) {
    if (!x) return;
    constexpr long kMost = 63;
    atom list[kMost];
    long n = 0;
    // A selector that is a real word is part of the value, so it becomes the first atom: a message
    // "4n" without arguments is parsed as the one-atom list "4n". "list" and the empty symbol
    // carry no value and are dropped. Atoms beyond 63 in total are ignored.
    if (s && s != tsyms().list && s != tsyms().empty) atom_setsym(&list[n++], s);
    for (long i = 0; av && i < ac && n < kMost; ++i) list[n++] = av[i];
    // Input that cannot be parsed ends here, so nothing is rescheduled and no listener is told.
    if (itm_object_setparse(time_getitm(x), x, n, list) != 0) return;
    schedule_on_set(x);
    update_listened(x);
    // This announces the change to whoever watches the owner's attribute. time_attr_setvalue,
    // being the attribute's own setter, has no such step.
    if (is_object(x->owner) && x->name != tsyms().empty) object_attr_touch(x->owner, x->name);
}

t_qor_err time_attr_setvalue(object *owner, void *attr, long ac, atom *av) {
    if (!is_object(attr)) return QOR_ERR_INVALID_PTR;
    t_timeobject *x = time_getnamed(owner, attr_name(static_cast<object *>(attr)));
    if (!x) return QOR_ERR_GENERIC;
    // Declared outside the block below because av may point at it until the parse is done.
    atom pair[2];
    if (ac == 1 && av && (av[0].type == ATOM_LONG || av[0].type == ATOM_FLOAT) &&
        object_attr_getlong(attr, tsyms().sampledefault) == 1) {
        // With "sampledefault" set, a single number 441 is parsed as "441 samples". A number that
        // comes with a unit has two atoms and is left alone.
        pair[0] = av[0];
        atom_setsym(&pair[1], tsyms().samples);
        ac = 2;
        av = pair;
    }
    if (itm_object_setparse(time_getitm(x), x, ac, av) != 0) return QOR_ERR_GENERIC;
    schedule_on_set(x);
    update_listened(x);
    return QOR_ERR_NONE;
}

t_qor_err time_attr_getvalue(object *owner, void *attr, long *ac, atom **av) {
    if (!is_object(attr) || !ac || !av) return QOR_ERR_INVALID_PTR;
    t_timeobject *x = time_getnamed(owner, attr_name(static_cast<object *>(attr)));
    if (!x) return QOR_ERR_GENERIC;
    return itm_object_format(time_getitm(x), x, ac, av);
}

double time_getms(t_timeobject *x) {
    if (!x) return 0;
    t_itm *transport = time_getitm(x);
    // Fixed values are answered from storage, with samples converted at the transport's rate. The
    // others are converted from ticks on each call, so the result changes with the tempo.
    if (x->flags & TIME_FLAGS_FIXEDUNIT)
        return x->unit == tsyms().samples ? itm_sampstoms(transport, x->samples) : x->ms;
    return itm_tickstoms(transport, time_getticks(x));
}

double time_getticks(t_timeobject *x) {
    if (!x) return 0;
    // A bars.beats.units value may have no tick count stored yet, and then it is worked out from
    // its parts under the transport's present time signature. The result is not written back. No
    // conversion from ms takes place, so a fixed value simply returns its ticks field.
    if (x->ticks == 0 && is_bbu_unit(x->unit)) {
        double ticks = 0;
        itm_barbeatunitstoticks(time_getitm(x), x->bars, x->beats, &ticks,
                                (x->flags & TIME_FLAGS_POSITION) ? 1 : 0, x->units);
        return ticks;
    }
    return x->ticks;
}

void time_setticks(t_timeobject *x, double ticks) {
    // Only the field changes: ms, the listened attribute and an event already scheduled stay as
    // they were.
    if (x) x->ticks = ticks;
}

long time_isfixedunit(t_timeobject *x) { return x && (x->flags & TIME_FLAGS_FIXEDUNIT) ? 1 : 0; }

void time_listen(t_timeobject *x, symbol *attribute) {
    if (!x) return;
    x->listened = attribute;
    t_itm *transport = time_getitm(x);
    // The global transport needs no extra subscription, since time_new already attached the value
    // to it. For another transport, the previous subscription is dropped first, because
    // x->listening can name just one.
    if (transport != itm_getglobal() && x->listening != transport) {
        if (x->listening) detach(x, x->listening);
        attach(x, transport);
        x->listening = transport;
    }
    // The attribute is filled right away instead of waiting for the first change.
    update_listened(x);
}

void time_enable_attributes(t_timeobject *x) {
    if (!x || !is_object(x->owner)) return;
    // Quantization and transport have no effect on the scheduling of fixed units, so those two
    // attributes are disabled while the value has one, and enabled again otherwise. The call is
    // needed after the unit changes.
    long fixed = time_isfixedunit(x);
    if (object_attr_get(x->owner, tsyms().quantize)) object_attr_setdisabled(x->owner, tsyms().quantize, fixed);
    if (object_attr_get(x->owner, tsyms().transport)) object_attr_setdisabled(x->owner, tsyms().transport, fixed);
}

t_qor_err time_attr_setpositiveminimum(t_timeobject *x, void *, long ac, atom *av) {
    if (!x) return QOR_ERR_INVALID_PTR;
    // A minimum is accepted only by values made with the POSITIVE flag.
    if (!(x->flags & TIME_FLAGS_POSITIVE)) return QOR_ERR_GENERIC;
    // The parse works on local copies, so testing a candidate minimum does not alter the current
    // value.
    double ticks = x->ticks, ms = x->ms;
    symbol *unit = x->unit;
    bool positive = ac > 0 && av &&
                    itm_parse(time_getitm(x), ac, av, static_cast<long>(x->flags), &ticks, &ms, &unit, nullptr,
                              nullptr) == 0 &&
                    (itm_isunitfixed(unit) ? ms > 0 : ticks > 0);
    // The old minimum goes in either case. Input that is empty, unparsable or not above zero
    // therefore clears it and still returns no error.
    if (x->minimum) object_free(x->minimum);
    x->minimum = nullptr;
    if (!positive) return QOR_ERR_NONE;
    // The atoms are kept as given rather than as a number, so the getter returns the same unit
    // that was set.
    x->minimum = atomarray_new(ac < 64 ? ac : 64, av);
    // The current value must now honour the minimum: it is set again.
    long cac = 0;
    atom *cav = nullptr;
    // The value is written out and parsed again through time_setvalue, so this may also reschedule
    // it and notify listeners. The formatted atoms belong to this function and are freed below.
    if (itm_object_format(time_getitm(x), x, &cac, &cav) == 0) time_setvalue(x, nullptr, cac, cav);
    if (cav) sysmem_freeptr(cav);
    return QOR_ERR_NONE;
}

t_qor_err time_attr_getpositiveminimum(t_timeobject *x, void *, long *ac, atom **av) {
    if (!x || !ac || !av) return QOR_ERR_INVALID_PTR;
    long mac = 0;
    atom *mav = nullptr;
    if (x->minimum) atomarray_getatoms(x->minimum, &mac, &mav);
    if (mac > 0 && mav) {
        long err = atom_alloc_array(mac, ac, av, nullptr);
        if (err) return err;
        atom_copy(mac, mav, *av);
        return QOR_ERR_NONE;
    }
    // Without a minimum the attribute reads as the single number 0.0.
    long err = atom_alloc(ac, av, nullptr);
    if (err) return err;
    *ac = 1;
    atom_setfloat(*av, 0.0);
    return QOR_ERR_NONE;
}

// --- Companion attributes -----------------------------------------------------------------

t_qor_err time_attr_getlookahead(object *owner, void *attr, long *ac, atom **av) {
    t_timeobject *x = companion_value(owner, attr);
    if (!x || !ac || !av) return QOR_ERR_GENERIC;
    if (long err = atom_alloc(ac, av, nullptr)) return err;
    *ac = 1;
    // The field holds the negated number: setting 20 stores -20, and reading turns it back to 20.
    // Code that uses x->lookahead directly must expect the negative form.
    atom_setfloat(*av, -x->lookahead);
    return QOR_ERR_NONE;
}

t_qor_err time_attr_setlookahead(object *owner, void *attr, long ac, atom *av) {
    t_timeobject *x = companion_value(owner, attr);
    if (!x || ac < 1 || !av) return QOR_ERR_GENERIC;
    x->lookahead = -atom_getfloat(av);
    return QOR_ERR_NONE;
}

t_qor_err time_attr_getdefer(object *owner, void *attr, long *ac, atom **av) {
    t_timeobject *x = companion_value(owner, attr);
    if (!x || !ac || !av) return QOR_ERR_GENERIC;
    if (long err = atom_alloc(ac, av, nullptr)) return err;
    *ac = 1;
    atom_setlong(*av, x->defer);
    return QOR_ERR_NONE;
}

t_qor_err time_attr_setdefer(object *owner, void *attr, long ac, atom *av) {
    t_timeobject *x = companion_value(owner, attr);
    if (!x || ac < 1 || !av) return QOR_ERR_GENERIC;
    // The number is narrowed to a short here, and fire hands it to the callback as its second
    // argument.
    x->defer = static_cast<short>(atom_getlong(av));
    return QOR_ERR_NONE;
}

t_qor_err time_attr_geteventlist(object *owner, void *attr, long *ac, atom **av) {
    t_timeobject *x = companion_value(owner, attr);
    if (!x || !ac || !av) return QOR_ERR_GENERIC;
    if (long err = atom_alloc(ac, av, nullptr)) return err;
    *ac = 1;
    atom_setsym(*av, x->eventlist ? x->eventlist : tsyms().empty);
    return QOR_ERR_NONE;
}

t_qor_err time_attr_seteventlist(object *owner, void *attr, long ac, atom *av) {
    t_timeobject *x = companion_value(owner, attr);
    if (!x) return QOR_ERR_GENERIC;
    symbol *s = ac > 0 && av ? atom_getsym(av) : nullptr;
    // An event already in a list stays there; the new name is read the next time the value is
    // scheduled.
    x->eventlist = s ? s : tsyms().empty;
    return QOR_ERR_NONE;
}

t_qor_err time_attr_gettransport(object *owner, void *, long *ac, atom **av) {
    if (!ac || !av) return QOR_ERR_INVALID_PTR;
    itm_interface *table = interface_of(owner);
    symbol *name = table && table->transport ? itm_getname(table->transport) : nullptr;
    if (!name) name = tsyms().empty;
    // The master clock's internal name is not shown to the user, who sees the default name
    // instead.
    if (name == tsyms().masterclock) name = tsyms().default_;
    if (long err = atom_alloc(ac, av, nullptr)) return err;
    *ac = 1;
    atom_setsym(*av, name);
    return QOR_ERR_NONE;
}

t_qor_err time_attr_settransport(object *owner, void *, long ac, atom *av) {
    if (!is_object(owner)) return QOR_ERR_INVALID_PTR;
    const time_symbols &s = tsyms();
    // Anything but a symbol as first atom counts as the empty name.
    symbol *name = ac > 0 && av && av[0].type == ATOM_SYM && av[0].value.w_sym ? av[0].value.w_sym : s.empty;
    itm_interface *table = interface_of(owner);
    if (!table) {
        // An owner without a table has no values to move, so the table is simply made on the
        // requested transport.
        table = itm_interface_new(owner, name);
        if (!table) return QOR_ERR_GENERIC;
        if (object_obex_store(owner, s.time, &table->ob) != 0) {
            object_free(table);
            return QOR_ERR_GENERIC;
        }
        return QOR_ERR_NONE;
    }
    t_itm *to = itm_getfromarg(owner, name);
    if (!to) return QOR_ERR_GENERIC;
    // The new transport is referenced before the old one is released. If both are the same, the
    // count then cannot drop to zero in between.
    itm_reference(to);
    t_itm *from = table->transport;
    table->transport = to;
    if (table->values) {
        long count = 0;
        symbol **keys = nullptr;
        hashtab_getkeys(table->values, &count, &keys);
        for (long i = 0; i < count; ++i) {
            // Each value is looked up again by its key because the owner's "reschedule" runs
            // inside this loop and may free values. A pointer collected beforehand could be stale.
            if (t_timeobject *x = time_getnamed(owner, keys[i])) time_changetransport(x, from, to);
        }
        if (keys) sysmem_freeptr(keys);
    }
    // Released only now, since the loop above still detaches values and unsets events on the old
    // transport.
    if (from) itm_dereference(from);
    return QOR_ERR_NONE;
}

// --- Scheduling ----------------------------------------------------------------------------------

void time_schedule(t_timeobject *x, t_timeobject *quantize) {
    if (!x) return;
    if (x->flags & TIME_FLAGS_FIXEDUNIT) {
        // For fixed units the quantize argument is ignored, and an empty clock name means the
        // scheduler itself.
        if (x->clock) setclock_fdelay(setclock_of(x->clockname), x->clock, time_getms(x));
        return;
    }
    if (!x->event) return;
    t_itm *transport = time_getitm(x);
    double delay = time_getticks(x);
    // A permanent position is an absolute place on the transport, so it is set as such and not as
    // a delay from now. Quantization does not apply to it.
    if ((x->flags & TIME_FLAGS_PERMANENT) && (x->flags & TIME_FLAGS_POSITION)) {
        itmclock_set(x->event, transport, eventlist_of(x), delay);
        return;
    }
    double quantum = 0;
    if (quantize) {
        // The delay passed on already ends on the grid; the quantum tells the event what the grid
        // is.
        delay = quantized(delay, transport, quantize);
        quantum = time_getticks(quantize);
    }
    itmclock_delay(x->event, transport, eventlist_of(x), quantum, delay);
}

void time_now(t_timeobject *x, t_timeobject *quantize) {
    if (!x) return;
    if (x->flags & TIME_FLAGS_FIXEDUNIT) {
        // Even "now" goes through the clock with a delay of 0, so the callback is not called from
        // inside this function.
        if (x->clock) setclock_fdelay(setclock_of(x->clockname), x->clock, 0);
        return;
    }
    if (!x->event) return;
    t_itm *transport = time_getitm(x);
    // With a grid of 480 at position 1000 the delay is 440, which lands on 1440. Exactly on a grid
    // point, say 960, it is 0.
    double delay = quantize ? quantized(0, transport, quantize) : 0;
    itmclock_delay(x->event, transport, eventlist_of(x), quantize ? time_getticks(quantize) : 0, delay);
}

void time_stop(t_timeobject *x) {
    if (!x) return;
    // Both: the unit may have changed since the value was scheduled.
    if (x->clock) setclock_unset(setclock_of(x->clockname), x->clock);
    if (x->event) itmclock_unset(x->event);
}

// Limits how often the callback runs. With an interval of 100 ms, a call at 1000 fires at once and
// sets nextallowed to 1100. A call at 1040 arms the clock for another 60 ms, and further calls are
// ignored while that is pending. time_tick then fires at 1100 and moves nextallowed on to 1200.
void time_schedule_limit(t_timeobject *x, t_timeobject *quantize) {
    if (!x || x->pending) return;
    // time_tick uses this pointer after the wait, so the quantize value has to live at least that
    // long.
    x->quantize = quantize;
    if (x->flags & TIME_FLAGS_FIXEDUNIT) {
        object *setclock = setclock_of(x->clockname);
        double now = base_time(x, setclock);
        if (now < x->nextallowed) {
            x->pending = 1;
            if (x->clock) setclock_fdelay(setclock, x->clock, x->nextallowed - now);
            return;
        }
        x->nextallowed = now + time_getms(x);
        // When the callback has freed the value, returning at once is essential: even clearing
        // pending would write to freed memory.
        if (!fire(x, x->nextallowed, now)) return;
        x->pending = 0;
        return;
    }
    t_itm *transport = time_getitm(x);
    double delay = quantized(time_getticks(x), transport, quantize);
    double position = itm_getticks(transport);
    // Detects a transport that has jumped back. With nextallowed at 5000 and a delay of 480,
    // position 0 is below 4420, so nextallowed becomes 0 and the value fires now. Otherwise it
    // would be held back until the transport reached 5000 again.
    if (position < x->nextallowed - (100 + delay)) x->nextallowed = position;
    if (position >= x->nextallowed) {
        if (!fire(x, position + delay, position)) return;
        x->pending = 0;
        x->nextallowed = position + delay;
        return;
    }
    x->pending = 1;
    if (x->event) {
        // nextallowed is an absolute position, so it is written straight into the event, which is
        // then installed instead of being set with a delay.
        x->event->time = x->nextallowed;
        x->event->quantum = quantize ? time_getticks(quantize) : 0;
        itmclock_install(x->event, transport, eventlist_of(x));
    }
}

void time_tick(t_timeobject *x) {
    if (!x) return;
    // Read before the callback runs, because pending is cleared afterwards. It tells a tick that
    // ends a wait in time_schedule_limit from one started by time_schedule or time_now.
    const bool was_pending = x->pending;
    const bool fixed = x->flags & TIME_FLAGS_FIXEDUNIT;
    t_itm *transport = time_getitm(x);
    double now = fixed ? base_time(x, setclock_of(x->clockname)) : itm_getticks(transport);
    if (!fire(x, x->nextallowed, now)) return;
    // While a waiting tick fires, pending is still set, so a time_schedule_limit call made by the
    // callback returns without effect. From here on new calls are accepted.
    x->pending = 0;
    // An ordinary tick leaves the rate limit untouched.
    if (!was_pending) return;
    if (fixed) {
        // The time is read again instead of reusing now, so the next interval counts from after
        // the callback. The interval is read again too, as the callback may have changed it.
        x->nextallowed = base_time(x, setclock_of(x->clockname)) + time_getms(x);
    } else {
        x->nextallowed = itm_getticks(transport) + quantized(time_getticks(x), transport, x->quantize);
    }
}

double time_calcquantize(t_timeobject *x, t_itm *transport, t_timeobject *quantize) {
    // This only computes: nothing is scheduled and x is not changed. A null transport stands for
    // the value's own.
    if (!x) return 0;
    return quantized(time_getticks(x), transport ? transport : time_getitm(x), quantize);
}

void time_setclock(t_timeobject *x, symbol *clockname) {
    if (!x) return;
    if (!clockname) clockname = tsyms().empty;
    object *from = setclock_of(x->clockname);
    object *to = setclock_of(clockname);
    x->clockname = clockname;
    auto *c = static_cast<t_clock *>(x->clock);
    if (!c || !clock_isset_nolock(c)) return;
    // The time left is measured on the old base before the clock is taken off it, then applied as
    // a delay on the new one. With the clock due at 5000 and the old base at 4800, 200 remain,
    // wherever the new base stands. A clock that is already overdue is unset and not started
    // again.
    double remaining = c->logical_time - base_time(x, from);
    setclock_unset(from, c);
    if (remaining >= 0) setclock_fdelay(to, c, remaining);
}

void time_updatetimesignature(t_timeobject *x) {
    if (!x) return;
    t_itm *transport = time_getitm(x);
    if (x->flags & TIME_FLAGS_BBUSOURCE) {
        // A position the transport has already gone past keeps its old tick count; one still ahead
        // is recalculated for the new signature.
        const bool passed = (x->flags & TIME_FLAGS_POSITION) && time_comparecounter(x, transport) < 0;
        if (!passed) {
            double ticks = 0;
            itm_barbeatunitstoticks(transport, x->bars, x->beats, &ticks, (x->flags & TIME_FLAGS_POSITION) ? 1 : 0,
                                    x->units);
            // Ticks and ms are updated together, because time_getticks returns a nonzero stored
            // count without looking at the bars and beats again.
            x->ticks = ticks;
            x->ms = itm_tickstoms(transport, ticks);
        }
    }
    update_listened(x);
    // The event was placed using the old tick count, so a permanent value is scheduled anew. Fixed
    // units do not depend on the signature.
    if (!(x->flags & TIME_FLAGS_FIXEDUNIT)) schedule_on_set(x);
}

t_qor_err time_notify(t_timeobject *x, symbol *, symbol *msg, void *sender, void *data) {
    if (!x) return QOR_ERR_INVALID_PTR;
    const time_symbols &s = tsyms();
    if (msg == s.attr_modified) {
        // Messages from other senders are ignored, and so are changes to attributes other than the
        // tempo. A tempo change leaves the stored ticks alone but alters their length in ms, which
        // is what the listened attribute shows.
        if (sender && (sender == itm_getglobal() || sender == x->listening) && could_be_object(data) &&
            attr_name(static_cast<object *>(data)) == s.tempo)
            update_listened(x);
    } else if (msg == s.timesigchanged) {
        time_updatetimesignature(x);
    } else if (msg == s.schedresumed) {
        // A set pending flag makes time_schedule_limit return at once, so it is cleared here to
        // let the next call through after the scheduler resumes.
        x->pending = 0;
    }
    return QOR_ERR_NONE;
}

// Bars decide first, then beats, then units: 5.1.0 compared with a transport at 4.3.240 gives 1,
// still ahead, although its beat is lower. The result is -1 when the transport is past the value
// and 0 when all three parts are equal.
long time_comparecounter(t_timeobject *x, t_itm *transport) {
    if (!x) return 0;
    transport = itm_or_global(transport);
    t_atom_long bars = 0, beats = 0;
    double units = 0;
    itm_tickstobarbeatunits(transport, &bars, &beats, &units, 1, itm_getticks(transport));
    if (x->bars != bars) return x->bars > bars ? 1 : -1;
    if (x->beats != beats) return x->beats > beats ? 1 : -1;
    if (x->units != units) return x->units > units ? 1 : -1;
    return 0;
}

void time_getphase(t_timeobject *x, double *phase, double *slope, double *ticks) {
    // A null x still reports the global transport's position, with phase and slope 0. A fixed
    // value gives zeros for those two as well, since it has no place in musical time.
    t_itm *transport = x ? time_getitm(x) : itm_getglobal();
    double position = itm_getticks(transport);
    double p = 0, sl = 0;
    if (x && !(x->flags & TIME_FLAGS_FIXEDUNIT)) {
        double period = time_getticks(x);
        // A value of exactly one bar is measured inside the current bar, so its phase starts at
        // the bar line. A plain remainder of the position would drift from the bar lines once the
        // time signature had changed along the way.
        if (is_bbu_unit(x->unit) && x->bars == 1 && x->beats == 0 && x->units == 0) {
            t_atom_long numerator = 4, denominator = 4;
            itm_gettimesignature(transport, &numerator, &denominator);
            // A whole note is 1920 ticks, so 6/8 gives 240 * 6 = 1440 and 7/8 gives 1680. A
            // denominator of 0 is replaced by 1 to avoid dividing by zero.
            period = 1920.0 / static_cast<double>(denominator ? denominator : 1) * static_cast<double>(numerator);
            t_atom_long bar = 0, beat = 0;
            double units = 0;
            itm_tickstobarbeatunits(transport, &bar, &beat, &units, 1, position);
            double beat_ticks = 1920.0 / static_cast<double>(denominator ? denominator : 1);
            // Beats count from 1, hence the subtraction. In 3/4, beat 3 plus 240 units is (2 * 480
            // + 240) / 1440, or about 0.83.
            p = period > 0 ? (static_cast<double>(beat - 1) * beat_ticks + units) / period : 0;
        } else if (period > 0) {
            double within = std::fmod(position, period);
            // fmod keeps the sign of the position: -100 with a period of 480 gives -100, which
            // becomes 380, so the phase stays between 0 and 1.
            if (within < 0) within += period;
            p = within / period;
        }
        // The slope is the phase gained per sample, so a period lasting 22050 samples gives 1 /
        // 22050. It stays 0 while the transport is stopped, though the phase is still reported.
        if (period > 0 && itm_getstate(transport)) {
            double samples = itm_mstosamps(transport, itm_tickstoms(transport, period));
            sl = samples > 0 ? 1.0 / samples : 0;
        }
    }
    // Each output is optional, and a null pointer is skipped.
    if (phase) *phase = p;
    if (slope) *slope = sl;
    if (ticks) *ticks = position;
}

}  // extern "C"
