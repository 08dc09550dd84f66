// Transports: named musical time lines with their event lists, the clock
// sources they follow, and the sync record published for a plug-in host.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "kernel/model/object_model.h"
#include "kernel/scheduling/scheduler.h"
#include "kernel/scheduling/transport.h"
#include "qor/qor.h"

namespace qor::kernel {

using evlist = std::vector<t_itmclock *>;

// A transport's lists: the one-shot events, the permanent events and the
// named event lists. A map keeps its lists in place while others come and go.
struct itm_lists {
    // Sorted by time, so the front is the next one due. itm_tick takes an event out before firing
    // it.
    evlist events;
    // Also sorted by time, but an event stays here after it has fired, so it fires again whenever
    // the position passes it anew.
    evlist permanent;
    // A list is made on first use of its name, by an install or by a switch to it. The transport's
    // current pointer may point at one of these lists.
    std::map<symbol *, evlist> named;
};

}  // namespace qor::kernel

// The sync record's layout, which plug-in hosts read.
static_assert(sizeof(t_itm_syncinfo) == 128);
// These checks stop the build when a field moves, since a reader of the record goes by its
// offsets.
static_assert(offsetof(t_itm_syncinfo, quarters) == 24);
static_assert(offsetof(t_itm_syncinfo, numerator) == 32);
static_assert(offsetof(t_itm_syncinfo, denominator) == 40);
static_assert(offsetof(t_itm_syncinfo, beatfraction) == 48);
static_assert(offsetof(t_itm_syncinfo, beat) == 56);
static_assert(offsetof(t_itm_syncinfo, bar) == 64);
static_assert(offsetof(t_itm_syncinfo, beatquarters) == 72);
static_assert(offsetof(t_itm_syncinfo, samplesperquarter) == 80);
static_assert(offsetof(t_itm_syncinfo, running) == 88);
static_assert(offsetof(t_itm_syncinfo, validflags) == 96);
static_assert(offsetof(t_itm_syncinfo, syncproc) == 104);
static_assert(offsetof(t_itm_syncinfo, transport) == 112);
static_assert(offsetof(t_itm_syncinfo, tempo) == 120);

using namespace qor::kernel;

namespace {

// At 120 beats per minute and 480 ticks per quarter a tick lasts about 1.04 ms, so this is roughly
// 3 ms. itm_seek uses the same margin for quantized events.
constexpr double kDueAhead = 3.0;      // ticks: events this close ahead of the position are due
// About 5.2 ms at 120 beats per minute and 480 ticks per quarter.
constexpr double kPermLateMost = 5.0;  // ticks: a permanent run this late keeps its scheduled position
// Bounds the one-shot events fired by one clock call, so that events which keep rescheduling
// themselves at the same position can't hold the scheduler forever. The rest wait for the next
// call.
constexpr t_atom_long kEventsPerTick = 300;

// Symbols are unique per name, so messages and names are compared by pointer against these.
struct itm_symbols {
    symbol *nobox, *internal, *empty, *def, *defaultname, *plugsync, *pluginterface, *plugcontext, *defaultsource,
        *owner_patcher, *sched, *dsp, *getsr, *tempo, *start, *stop, *seek, *timesigchanged, *updatestate,
        *notifymult, *schedsuspended, *schedresumed;
};

// Built on the first call. The initializers are matched to the fields by position, so a new symbol
// must take the same place in both lists.
itm_symbols &isyms() {
    static itm_symbols s{gensym("nobox"),
                         gensym("internal"),
                         gensym(""),
                         gensym("default"),
                         gensym("<default>"),
                         gensym("##plugsync_host##"),
                         gensym("##pluginterface##"),
                         gensym("plugcontext"),
                         gensym("##defaultclocksourcename##"),
                         gensym("#P"),
                         gensym("#S"),
                         gensym("dsp"),
                         gensym("getsr"),
                         gensym("tempo"),
                         gensym("start"),
                         gensym("stop"),
                         gensym("seek"),
                         gensym("timesigchanged"),
                         gensym("updatestate"),
                         gensym("notifymult"),
                         gensym("schedsuspended"),
                         gensym("schedresumed")};
    return s;
}

// Ticks per quarter note. It stays positive, because itm_setresolution ignores other values, and
// beat lengths and tick rates are computed from it.
double g_resolution = 480.0;
qorclass *g_itm_class = nullptr;
qorclass *g_itmclock_class = nullptr;
qorclass *g_source_class = nullptr;
// Made by itm_initclass, which holds two references to it, and cleared by itm_free when this
// transport goes.
t_itm *g_global = nullptr;
// The one source shared by transports that keep their own time. is_internal compares against this
// pointer.
t_itm_clocksource *g_internal = nullptr;
bool g_notevalues_made = false;

// The transports by name (each name's list holds one per scheduler; its
// first is the name table's entry) and the clock sources by name. Transports
// are found from the main thread and the scheduler threads alike.
std::recursive_mutex g_tables_lock;
std::map<symbol *, std::vector<t_itm *>> g_names;
std::map<symbol *, t_itm_clocksource *> g_sources;

// A null symbol, a symbol without text and the symbol of no characters are treated alike.
bool is_empty(symbol *s) { return !s || !s->name || !s->name[0]; }

t_scheduler *scheduler_or_global(void *s) { return s ? static_cast<t_scheduler *>(s) : global_scheduler(); }

// Reads the transport's own scheduler, not the calling thread's, so that base time, clock delays
// and positions are on one time line.
double now_of(t_itm *x) {
    double t = 0;
    scheduler_gettime(x->scheduler, &t);
    return t;
}

// With 480 ticks per quarter, a denominator of 8 gives 4 / 8 * 480 = 240 ticks. A denominator of 0
// counts as 1 and avoids a division by zero.
double beat_ticks(t_atom_long denominator) {
    return 4.0 / static_cast<double>(denominator ? denominator : 1) * g_resolution;
}

// The time signature the transport reads its bars and beats with.
void signature_of(t_itm *x, t_atom_long *n, t_atom_long *d) {
    *n = 4;
    *d = 4;
    if (x) itm_gettimesignature(x, n, d);
    // A source may answer anything. A numerator or denominator of zero or less would spoil the
    // divisions in the callers, so each falls back on its own.
    if (*n <= 0) *n = 4;
    if (*d <= 0) *d = 4;
}

// A count of bars as a 64-bit integer: beyond its range the nearest end, and
// 0 for what is no number.
t_atom_long whole_bars(double b) {
    // The largest 64-bit integer has no exact double, but 2^63 has, so the upper test is "at least
    // 2^63". Casting a double outside the range would be undefined.
    constexpr double kEnd = 9223372036854775808.0;  // 2^63
    // Only a NaN differs from itself.
    if (!(b == b)) return 0;
    if (b >= kEnd) return std::numeric_limits<t_atom_long>::max();
    // Here the comparison is strict, since -2^63 itself fits.
    if (b < -kEnd) return std::numeric_limits<t_atom_long>::min();
    return static_cast<t_atom_long>(b);
}

// Bars, beats and units of a count of beats: the integer parts taken toward
// minus infinity, so that beat and units are never negative and the beat is
// within the bar. Bars beyond the 64-bit range are its ends.
void split_beats(double beats, t_atom_long numerator, double beat, t_atom_long *bars, t_atom_long *inbar,
                 double *units) {
    double n = static_cast<double>(numerator > 0 ? numerator : 1);
    // Example in 4/4 with 480-tick beats: 9.5 beats give bar 2, rest 1.5, beat 1 and 240 units.
    // For -1 beat the floor gives bar -1 and rest 3, so the beat stays within the bar. The 1e-9
    // lets a count such as 3.9999999999, meant as 4, land on bar 1 instead of the end of bar 0.
    double b = std::floor(beats / n + 1e-9);
    double rest = beats - b * n;
    double k = std::floor(rest + 1e-9);
    double u = (rest - k) * beat;
    // When the 1e-9 has rounded a bar or beat up, the remainder is slightly negative.
    if (u < 0) u = 0;
    // Just below a bar line the bar is counted already (the 1e-9 above), and
    // so is the beat; no number, or a count beyond the bars that doubles
    // tell apart, is whole bars too.
    if (!(k >= 0 && k < n)) k = u = 0;
    *bars = whole_bars(b);
    *inbar = static_cast<t_atom_long>(k);
    *units = u;
}

// Whether the calling thread is inside an event of this transport.
bool inside_event_of(t_itm *x) {
    // Walks from the innermost context outward and stops at the first transport context. If an
    // event of one transport fires an event of another, only the inner transport counts as being
    // inside its event.
    for (t_eventcontext *c = eventcontext_get(); c; c = c->previous)
        if (c->kind == EVENTCONTEXT_CLASS_TRANSPORT) return c->object == x;
    return false;
}

// At 120 beats per minute and 480 ticks per quarter this gives 0.96 ticks per ms. itm_gettempo
// answers a positive number, so the reciprocal is defined. Call this after a change of tempo or
// source and before computing delays, which use mspertick.
void compute_factors(t_itm *x) {
    double tempo = itm_gettempo(x);
    x->tickspms = tempo * g_resolution / 60000.0;
    x->mspertick = 1.0 / x->tickspms;
}

// Base ticks = the current position (the event time inside an event), base time = now.
void rebase(t_itm *x) {
    // The position must be read before either base field changes, because the internal source
    // computes it from both.
    double position = itm_getticks(x);
    x->baseticks = position;
    x->basetime = now_of(x);
}

// --- Event lists -----------------------------------------------------------------

void insert_by_time(evlist &l, t_itmclock *e) {
    // The upper bound puts an event behind those of equal time, so simultaneous events fire in the
    // order they were installed. The list must be sorted already.
    auto at = std::upper_bound(l.begin(), l.end(), e->time, [](double t, t_itmclock *a) { return t < a->time; });
    l.insert(at, e);
}

// The return value tells take_out whether to go on searching. The event itself isn't freed.
bool remove_from(evlist &l, t_itmclock *e) {
    auto at = std::find(l.begin(), l.end(), e);
    if (at == l.end()) return false;
    l.erase(at);
    return true;
}

// Takes an event out of the list of the transport it is installed in.
void take_out(t_itmclock *e) {
    // An event that isn't installed has a null transport, which makes this harmless to call twice.
    // An installed event is in one list, so the search ends at the first hit.
    t_itm *x = e->transport;
    e->transport = nullptr;
    if (!x || !x->lists) return;
    itm_lists &ls = *x->lists;
    if (remove_from(ls.events, e) || remove_from(ls.permanent, e)) return;
    for (auto &entry : ls.named)
        if (remove_from(entry.second, e)) return;
}

// A null current pointer means that no list was chosen yet. The caller makes sure that the
// transport still has its lists.
evlist &running_list(t_itm *x) { return x->current ? *x->current : x->lists->permanent; }

// The list is sorted, so the first match is also the earliest. Null means nothing lies ahead.
t_itmclock *first_at_or_after(evlist &l, double position) {
    for (t_itmclock *e : l)
        if (e->time >= position) return e;
    return nullptr;
}

// The target is kept in nextperm so that itm_permtick can tell how late it was called. A position
// already past gives a delay of 0 instead of a negative one.
void poke_perm(t_itm *x, double ticks) {
    x->nextperm = ticks;
    double delay = std::max(0.0, itm_getfuturems(x, ticks) - now_of(x));
    clock_fdelay(x->permclock, delay);
}

// Sets the permanent clock for the first permanent event at or after the
// current position, or unsets it when there is none.
void repoke_perm(t_itm *x) {
    if (t_itmclock *e = first_at_or_after(running_list(x), itm_getticks(x))) {
        poke_perm(x, e->time);
    } else {
        // -1 marks that no permanent event is scheduled; itm_permtick tests for it.
        x->nextperm = -1;
        clock_unset(x->permclock);
    }
}

// Fires one event inside an event context of kind 11 with the event time set.
void fire(t_itm *x, t_itmclock *e) {
    // Everything needed from the event is read before its function runs, and the event isn't
    // touched afterwards, since the function may free it.
    method fn = e->fn;
    object *owner = e->owner;
    void *value = e->value;
    // Saved and put back because firings can nest: an outer event must find its own time and
    // context again when an inner one returns.
    double saved_time = x->eventtime;
    t_eventcontext *saved_context = x->context;
    t_eventcontext *c = eventcontext_begin(EVENTCONTEXT_CLASS_TRANSPORT, 0, 0, x);
    x->context = c;
    // While this is set inside the context, itm_getticks answers the event's exact position
    // instead of the slightly early or late moment at which the clock ran.
    x->eventtime = e->time;
    if (fn) fn_cast<void (*)(void *, void *, void *)>(fn)(owner, nullptr, value);
    x->eventtime = saved_time;
    x->context = saved_context;
    if (c) eventcontext_end_imp(c);
}

// Whether the references from outside a transport are gone while its events
// fire (only the firings' own holds are left): the firing stops.
bool let_go_while_firing(const t_itm *x) { return x->holding > 0 && x->refcount <= x->holding; }

// Keeps a referenced transport alive while its events fire: an event may let
// go of the last reference to it (its owner freed from its own callback).
// The transport then goes when the clock function that fired it returns, and
// no other event fires meanwhile. A transport nobody referenced (freed with
// object_free by whoever made it) is left to its maker.
class firing_hold {
public:
    // The firing's own reference is counted in both fields. With one outside reference, refcount
    // becomes 2 and holding 1; when the callback drops the outside one, refcount is 1, no more
    // than holding, and the firing stops.
    explicit firing_hold(t_itm *x) : x_(x), referenced_(x->refcount > 0) {
        if (!referenced_) return;
        ++x_->refcount;
        ++x_->holding;
    }
    ~firing_hold() {
        // The choice made at construction is kept, so that the counts are undone exactly when they
        // were raised, whatever the callback did to refcount.
        if (!referenced_) return;
        --x_->holding;
        // With nested firings only the one that brings the count to 0 frees the transport. After
        // this the pointer may be dead, so the hold must outlive every use of the transport in its
        // function.
        if (--x_->refcount <= 0) object_free(x_);
    }
    // Whether the references from outside are gone: the caller stops firing.
    bool let_go() const { return referenced_ && let_go_while_firing(x_); }
    // A copy would release the same reference twice.
    firing_hold(const firing_hold &) = delete;
    firing_hold &operator=(const firing_hold &) = delete;

private:
    t_itm *x_;
    bool referenced_;
};

// --- Clock sources ------------------------------------------------------------------

void internal_getticks(t_itm *x, t_atom_long *state, double *ticks) {
    if (state) *state = x->running;
    // While running, the position is the base plus the time elapsed since the base, at the current
    // rate: base 480 and 100 ms at 0.96 ticks per ms give 576. While stopped it stays at the base,
    // however much time passes.
    if (ticks) *ticks = x->running ? x->baseticks + (now_of(x) - x->basetime) * x->tickspms : x->baseticks;
}
t_atom_long internal_getstate(t_itm *x) { return x->running; }
// Answers the transport's own tempo field, which itm_attr_settempo writes only while the internal
// source is in use.
void internal_gettempo(t_itm *x, double *tempo) {
    if (tempo) *tempo = x->internaltempo;
}
void internal_gettimesignature(t_itm *x, t_atom_long *numerator, t_atom_long *denominator) {
    if (numerator) *numerator = x->numerator;
    if (denominator) *denominator = x->denominator;
}
// The audio engine's sample rate; 0 when there is no engine.
void internal_getsamplerate(t_itm *, double *rate) {
    if (!rate) return;
    *rate = 0;
    void *dsp = isyms().dsp->binding;
    // The symbol's binding may be null or something other than an object, and then the rate stays
    // 0. itm_getsr replaces such a rate by its default.
    if (!could_be_object(dsp)) return;
    atom rv{};
    if (object_method_typed(dsp, isyms().getsr, 0, nullptr, &rv) == 0) *rate = atom_getfloat(&rv);
}

// What a named source answers until its owner fills it in.
void named_getticks(t_itm *, t_atom_long *state, double *ticks) {
    // Stopped at position 0, so a transport that follows a source nobody has filled in yet does
    // not move.
    if (state) *state = 0;
    if (ticks) *ticks = 0;
}
t_atom_long named_getstate(t_itm *) { return 0; }
void named_gettempo(t_itm *, double *tempo) {
    if (tempo) *tempo = 127.0;
}
void named_gettimesignature(t_itm *, t_atom_long *numerator, t_atom_long *denominator) {
    if (numerator) *numerator = 4;
    if (denominator) *denominator = 4;
}

// Both kinds share the sample rate function, since the rate comes from the audio engine and not
// from whoever keeps the time.
t_itm_clocksource *source_new(symbol *name, bool internal) {
    auto *s = static_cast<t_itm_clocksource *>(object_alloc(g_source_class));
    if (!s) return nullptr;
    s->name = name;
    if (internal) {
        s->getticks = internal_getticks;
        s->getstate = internal_getstate;
        s->gettempo = internal_gettempo;
        s->gettimesignature = internal_gettimesignature;
    } else {
        s->getticks = named_getticks;
        s->getstate = named_getstate;
        s->gettempo = named_gettempo;
        s->gettimesignature = named_gettimesignature;
    }
    s->getsamplerate = internal_getsamplerate;
    // Registered under a unique name, so that transports can attach to the source and receive what
    // it sends.
    object_register(isyms().nobox, symbol_unique(), s);
    return s;
}

// A transport without a source counts as internal, so the callers need no separate null test.
bool is_internal(t_itm *x) { return !x->source || x->source == g_internal; }

// 0 stands for "no tempo known". The callers test for a positive value and choose their own
// default.
double source_tempo(t_itm *x) {
    double t = 0;
    if (x->source && x->source->gettempo) x->source->gettempo(x, &t);
    return t;
}

// --- The transport class ------------------------------------------------------------

t_qor_err set_one_float(long *ac, atom **av, double v) {
    // When no room for the atom can be had, the getter fails and writes nothing.
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    atom_setfloat(*av, v);
    return 0;
}

t_qor_err itm_attr_getsr(t_itm *x, void *, long *ac, atom **av) { return set_one_float(ac, av, itm_getsr(x)); }
t_qor_err itm_attr_gettempo(t_itm *x, void *, long *ac, atom **av) { return set_one_float(ac, av, itm_gettempo(x)); }

t_qor_err itm_attr_getclocksource(t_itm *x, void *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    atom_setsym(*av, x->sourcename ? x->sourcename : isyms().internal);
    return 0;
}

t_qor_err itm_attr_setclocksource(t_itm *x, void *, long ac, atom *av) {
    // No argument gives the empty name, which itm_clocksource_assign turns into the internal
    // source.
    itm_clocksource_assign(x, (ac > 0 && av) ? atom_getsym(av) : isyms().empty);
    return 0;
}

t_qor_err itm_attr_getexternalsync(t_itm *x, void *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    // Computed from the source in use rather than read from a stored field, so it can't fall out
    // of step with an assignment.
    atom_setlong(*av, is_internal(x) ? 0 : 1);
    return 0;
}

// The setter of the attributes the transport computes ("sr", "externalsync"):
// they are not stored, so nothing may be written.
t_qor_err itm_attr_setreadonly(t_itm *, void *, long, atom *) { return -1; }

long itm_hasseeknotification(t_itm *) { return 1; }

// Fills a sync record for this transport and refreshes it.
void itm_to_plugsync_info(t_itm *x, t_itm_syncinfo *record) {
    if (!record) return;
    record->zero = 0;
    // The function and the transport must be filled in before the call below, since itm_syncproc
    // finds the transport through the record.
    record->syncproc = itm_syncproc;
    record->transport = x;
    itm_syncproc(record);
}

void itm_free(t_itm *x) {
    {
        // The name goes first, so that a lookup on another thread can't find the transport while
        // the rest is taken apart.
        std::lock_guard<std::recursive_mutex> g(g_tables_lock);
        auto named = g_names.find(x->name);
        if (named != g_names.end()) {
            auto &same = named->second;
            same.erase(std::remove(same.begin(), same.end(), x), same.end());
            if (same.empty()) g_names.erase(named);  // otherwise the next one is the table's entry
        }
    }
    // The internal source is never attached to, so there is nothing to detach from it.
    if (!is_internal(x)) object_detach_byptr(x, x->source);
    // The clocks go before the lists, because their functions walk the lists.
    if (x->tickclock) object_free(x->tickclock);
    if (x->permclock) object_free(x->permclock);
    x->tickclock = x->permclock = nullptr;
    if (itm_lists *ls = x->lists) {
        // The events stay their owners'; they are only no longer installed.
        for (t_itmclock *e : ls->events) e->transport = nullptr;
        // Without this an event freed later would look for itself in a transport that is gone.
        for (t_itmclock *e : ls->permanent) e->transport = nullptr;
        for (auto &entry : ls->named)
            for (t_itmclock *e : entry.second) e->transport = nullptr;
        delete ls;
        x->lists = nullptr;
    }
    // It may point into the lists just deleted.
    x->current = nullptr;
    if (g_global == x) {
        g_global = nullptr;
        // The record lives inside the transport. The symbol is cleared only if it still points at
        // this record, so another one published meanwhile stays.
        if (isyms().plugsync->binding == &x->sync) isyms().plugsync->binding = nullptr;
    }
}

// Runs when an event is freed and takes it out of its list, so that no list keeps a dead pointer.
void itmclock_free_method(t_itmclock *e) { take_out(e); }

// A transport tells its clients (time values, objects listening to it) of its
// changes: "start", "stop", "seek", "timesigchanged".
void tell(t_itm *x, symbol *msg, void *data = nullptr) { object_notify(x, msg, data); }

void itm_updatestate(t_itm *x, void *state) {
    if (state) {
        // The source's tempo may have changed while the transport stood still, so the rates are
        // brought up to date before the seek computes delays from them.
        compute_factors(x);
        x->running = 1;
        double position = itm_getticks(x);
        // A seek from the position to itself moves no running event. It is used because it sets
        // the time base to now and sets both clocks.
        itm_seek(x, 1, position, position);
        tell(x, isyms().start);
    } else {
        // Must come before running is cleared: a stopped internal source answers the old base
        // ticks, and the progress since then would be lost. The permanent clock may stay set, as
        // itm_permtick returns at once when the state is 0.
        rebase(x);
        x->running = 0;
        clock_unset(x->tickclock);
        tell(x, isyms().stop);
    }
}

void apply_timesignature(t_itm *x, const t_itm_timesignature_change *t) {
    if (t) itm_settimesignature_base(x, t->numerator, t->denominator, t->bar, t->ticks);
}

}  // namespace

// --- Internal entry points ----------------------------------------------------------------

namespace qor::kernel {

void itmclock_install(t_itmclock *e, t_itm *x, symbol *eventlist) {
    if (!e || !x || !x->lists) return;
    // Reinstalling is allowed. The event leaves its former list first, so it is never in two.
    take_out(e);
    e->transport = x;
    if (!e->permanent) {
        // itm_seek needs this later: an event installed while stopped that lies behind the
        // position becomes due at the destination instead of staying behind it.
        e->installedrunning = itm_getstate(x) ? 1 : 0;
        insert_by_time(x->lists->events, e);
        // The clock is set for the front of the list, which need not be the event just put in.
        itm_poke(x, x->lists->events.front()->time);
        return;
    }
    e->eventlist = is_empty(eventlist) ? nullptr : eventlist;
    // A named list that doesn't exist yet is made here.
    insert_by_time(e->eventlist ? x->lists->named[e->eventlist] : x->lists->permanent, e);
    // The clock follows the running list. An event put into a list that isn't running therefore
    // waits until that list is chosen.
    if (t_itmclock *first = first_at_or_after(running_list(x), itm_getticks(x))) {
        poke_perm(x, first->time);
        if (x->debug)
            object_post(&x->ob, "pokeperm %.2f ms (@ %.2f)", itm_getfuturems(x, first->time) - now_of(x), first->time);
    }
}

void itm_tick(t_itm *x) {
    // A stopped transport keeps its events; the seek done on starting sets the clock again.
    if (!itm_getstate(x)) return;
    firing_hold hold(x);
    // Cleared so that only a seek made by an event fired below ends the loop.
    x->seeked = 0;
    // Read once for the whole call. At position 957 an event at 960 still fires now, and its
    // function reads 960 as the position. What a callback installs beyond the limit waits for a
    // later call.
    double due_until = itm_getticks(x) + kDueAhead;
    evlist &l = x->lists->events;
    for (t_atom_long fired = 0; fired < x->eventspertick; ++fired) {
        if (l.empty()) return;
        t_itmclock *e = l.front();
        if (e->time > due_until) {
            itm_poke(x, e->time);
            return;
        }
        // Taken out and marked as not installed before it fires, so that its function may install
        // it again or free it.
        l.erase(l.begin());
        e->transport = nullptr;
        fire(x, e);
        if (hold.let_go()) return;
        if (x->seeked) return;  // the seek has set the clocks again
    }
    // Events still waiting are not left for the next clock setting: the clock
    // is set for the first of them (at once when it is due).
    if (!l.empty()) itm_poke(x, l.front()->time);
}

// Fires the permanent events around a position and returns the next one to set the clock for. Null
// means the list has ended, or that the walk was broken off and itm_permtick must look again.
t_itmclock *itm_runperm(t_itm *x, double position) {
    double previous_end = x->lastpermpos;
    // The end of this run becomes the earliest start of the next. After a run at 480 the next one
    // begins at 481, so an event at 480 isn't fired twice by two runs close together. itm_seek
    // resets this mark.
    x->lastpermpos = position + 1;
    x->seeked = 0;
    x->eventlistchanged = 0;
    evlist *l = &running_list(x);
    size_t i = 0;
    while (i < l->size()) {
        t_itmclock *e = (*l)[i];
        // The list is sorted, so the first event past the window is the next to schedule.
        if (e->time > position + 1) {
            if (x->debug) object_post(&x->ob, "task too late (%.2f) > %.2f", e->time, position + 1);
            return e;
        }
        // A run at 960 accepts events from 959 to 961. Earlier ones are passed over, not fired
        // late.
        if (e->time < position - 1 || e->time < previous_end) {
            if (x->debug)
                object_post(&x->ob, "task too early (%.2f) < %.2f", e->time, std::max(position - 1, previous_end));
            ++i;
            continue;
        }
        if (x->debug) {
            object_post(&x->ob, "-> executing task at %.2f", e->time);
            object_post(&x->ob, "assigning nextperm to %lx", reinterpret_cast<unsigned long>(e));
        }
        // Lets itm_settimesignature_base recognise the event just fired and not set the clock for
        // it again.
        x->lastperm = e;
        // Kept aside because the event may be freed by its own function; from then on its pointer
        // is only compared, never followed.
        double fired_at = e->time;
        fire(x, e);
        if (let_go_while_firing(x)) return nullptr;  // let go from the event: it goes
        if (x->seeked) {
            if (x->debug) object_post(&x->ob, "-- seek as a result of executing task");
            return nullptr;
        }
        if (x->eventlistchanged) return nullptr;  // the list walked may be gone
        // The event's function may have taken events out of the list or put
        // some in: go on after the one fired, where it is now.
        auto at = std::find(l->begin(), l->end(), e);
        if (at != l->end()) {
            i = static_cast<size_t>(at - l->begin()) + 1;
        } else {
            // The fired event is no longer in the list, so the walk goes on at the first event
            // with a later time.
            i = static_cast<size_t>(std::upper_bound(l->begin(), l->end(), fired_at,
                                                     [](double t, t_itmclock *a) { return t < a->time; }) -
                                    l->begin());
        }
    }
    if (x->debug) object_post(&x->ob, "reached END");
    return nullptr;
}

void itm_permtick(t_itm *x) {
    if (!itm_getstate(x)) return;
    firing_hold hold(x);
    double position = itm_getticks(x);
    double scheduled = x->nextperm;
    if (x->debug) object_post(&x->ob, "permtick cur %.2f sched %.2f", position, scheduled);
    // The value has been read, and clearing it now lets a callback that sets the clock leave its
    // own value here.
    x->nextperm = -1;
    // Clocks run a little late. If the call for 960 comes at 963.2, the position is taken as 960
    // and the event falls inside the window of one tick. At 970 the real position is kept, and the
    // event at 960 is passed over.
    if (scheduled >= 0 && std::fabs(position - scheduled) <= kPermLateMost) position = scheduled;
    t_itmclock *next = itm_runperm(x, position);
    if (hold.let_go()) return;
    // An event may have stopped the transport.
    if (!itm_getstate(x)) return;
    // The result of the walk no longer fits after a seek or a change of list, so the next event is
    // looked up in the list that runs now.
    if (x->seeked || x->eventlistchanged) next = first_at_or_after(running_list(x), itm_getticks(x));
    if (next) {
        if (x->debug) object_post(&x->ob, "poking nextperm %.2f", next->time);
        poke_perm(x, next->time);
    }
}

void itm_notify(t_itm *x, symbol *, symbol *msg, void *, void *data) {
    // Transports on different schedulers can follow one source. A message arriving on a scheduler
    // is handled only by the transports that belong to it; outside any scheduler there is no such
    // limit.
    void *current = scheduler_current();
    if (current && current != x->scheduler) return;
    const itm_symbols &s = isyms();
    if (msg == s.updatestate) {
        // The data pointer is itself the state here: null means stopped, anything else means
        // running.
        itm_updatestate(x, data);
    } else if (msg == s.tempo) {
        // Set through the attribute, so that its setter rebases the position and whoever watches
        // the attribute learns of it.
        if (data) object_attr_setfloat(x, s.tempo, *static_cast<double *>(data));
    } else if (msg == s.seek) {
        // The data are two doubles, the position left and the one arrived at. The bar offset is
        // dropped.
        if (data) itm_seek(x, 0, static_cast<double *>(data)[0], static_cast<double *>(data)[1]);
    } else if (msg == s.timesigchanged) {
        apply_timesignature(x, static_cast<t_itm_timesignature_change *>(data));
    } else if (msg == s.notifymult && data) {
        // Several changes in one message, applied in a fixed order: state, tempo, seek, time
        // signature. The signature comes after the seek because the seek clears the bar offset,
        // which the signature then sets.
        auto *m = static_cast<t_itm_notifymult *>(data);
        if (m->flags & ITM_NOTIFY_STATE) itm_updatestate(x, reinterpret_cast<void *>(m->state));
        if (m->flags & ITM_NOTIFY_TEMPO) object_attr_setfloat(x, s.tempo, m->tempo);
        if (m->flags & ITM_NOTIFY_SEEK) {
            itm_seek(x, 0, m->from, m->to);
            if (!(m->flags & ITM_NOTIFY_TIMESIG)) return;
        }
        if (m->flags & ITM_NOTIFY_TIMESIG) apply_timesignature(x, &m->timesignature);
    }
}

void itm_setdebug(t_itm *x, char on) {
    if (x) x->debug = on;
}

}  // namespace qor::kernel

extern "C" {

// --- Finding and lifetime -------------------------------------------------------------------

void itm_initclass(void) {
    // Later calls do nothing.
    if (g_itm_class) return;
    const itm_symbols &s = isyms();
    g_resolution = 480.0;

    g_itmclock_class = class_new("itmclock", nullptr, as_method(itmclock_free_method),
                                 sizeof(t_itmclock), nullptr, 0);
    class_register(s.nobox, g_itmclock_class);
    time_initclass();

    qorclass *c = class_new("itm", nullptr, as_method(itm_free), sizeof(t_itm), nullptr, 0);
    class_addmethod(c, as_method(qor::kernel::itm_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(itm_to_plugsync_info), "to_plugsync_info", ARG_DIRECT, 0);
    class_addmethod(c, as_method(itm_hasseeknotification), "hasseeknotification", ARG_DIRECT, 0);
    // Both flags mark the attribute as closed to writing, and the setter given with it refuses as
    // well.
    const long readonly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;
    class_addattr(c, attr_offset_new("sr", gensym("float64"), readonly, as_method(itm_attr_getsr),
                                     as_method(itm_attr_setreadonly), 0));
    // The getter asks the clock source, while the offset names the field in which the setter keeps
    // the last value set.
    class_addattr(c, attr_offset_new("tempo", gensym("float64"), 0, as_method(itm_attr_gettempo),
                                     as_method(itm_attr_settempo), offsetof(t_itm, tempovalue)));
    class_addattr(c, attr_offset_new("clocksource", gensym("symbol"), 0,
                                     as_method(itm_attr_getclocksource),
                                     as_method(itm_attr_setclocksource), offsetof(t_itm, sourcename)));
    class_addattr(c, attr_offset_new("resetbarcount", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(t_itm, resetbarcount)));
    class_addattr(c, attr_offset_new("externalsync", gensym("char"), readonly,
                                     as_method(itm_attr_getexternalsync), as_method(itm_attr_setreadonly),
                                     offsetof(t_itm, externalsync)));
    class_register(s.nobox, c);
    // Must be set before the global transport is made below, since itm_new answers null without
    // it.
    g_itm_class = c;

    g_source_class = class_new("itm_clocksource", nullptr, nullptr, sizeof(t_itm_clocksource), nullptr, 0);
    class_register(s.nobox, g_source_class);
    // Must exist before any transport is made: itm_new looks it up by name and falls back on it.
    g_internal = source_new(s.internal, true);
    {
        std::lock_guard<std::recursive_mutex> g(g_tables_lock);
        g_sources[s.internal] = g_internal;
    }

    g_global = itm_new(s.internal, nullptr, nullptr);
    if (!g_global) return;
    // Two standing references, so that clients who balance itm_reference with itm_dereference
    // never free the global transport.
    g_global->refcount += 2;
    itm_to_plugsync_info(g_global, &g_global->sync);
    // Makes the record findable through a symbol. It is part of the transport, so itm_free clears
    // the binding.
    s.plugsync->binding = &g_global->sync;
}

// Makes a transport without looking for one of the same name; itm_getnamed does that. No reference
// is taken for the caller.
t_itm *itm_new(symbol *name, void *scheduler, symbol *clocksource) {
    if (!g_itm_class) return nullptr;
    const itm_symbols &s = isyms();
    auto *x = static_cast<t_itm *>(object_alloc(g_itm_class));
    if (!x) return nullptr;
    x->name = is_empty(name) ? s.internal : name;
    x->lists = new itm_lists;
    // Needed before the clocks are made and before the time is read for the base.
    x->scheduler = scheduler_or_global(scheduler);
    object_obex_storeflags(x, s.sched, &x->scheduler->ob, OWNFLAG_DATA);
    x->tickclock = clock_new_withscheduler(x, as_method(qor::kernel::itm_tick), x->scheduler);
    x->permclock = clock_new_withscheduler(x, as_method(qor::kernel::itm_permtick), x->scheduler);
    x->eventspertick = kEventsPerTick;
    x->internaltempo = 120.0;
    x->tempovalue = 120.0;
    x->numerator = 4;
    x->denominator = 4;
    x->nextperm = -1;
    x->basetime = now_of(x);
    symbol *sourcename = (is_empty(clocksource) || clocksource == s.def || clocksource == s.defaultname)
                             ? s.internal
                             : clocksource;
    x->source = itm_clocksource_getnamed(sourcename, 1);
    x->sourcename = sourcename;
    if (!x->source) {
        // Without a source of its own the transport keeps internal time.
        x->source = g_internal;
        x->sourcename = s.internal;
    }
    // Comes after the source is chosen, because the tempo is asked from it.
    compute_factors(x);
    {
        std::lock_guard<std::recursive_mutex> g(g_tables_lock);
        // Added at the back, so the first transport made under a name stays the table's entry.
        g_names[x->name].push_back(x);
    }
    object_register(s.nobox, symbol_unique(), x);
    if (!is_internal(x)) object_attach_byptr(x, x->source);
    if (!g_notevalues_made) {
        // Set before the call, so that the note values are prepared once.
        g_notevalues_made = true;
        itm_notevalues_init();
    }
    return x;
}

t_itm *itm_getglobal(void) { return g_global; }

t_itm *itm_getnamed(symbol *name, void *scheduler, symbol *clocksource, long create) {
    const itm_symbols &s = isyms();
    if (is_empty(name) || name == s.defaultname)
        name = (!is_empty(clocksource) && clocksource != s.defaultname) ? clocksource : s.internal;
    // A transport is known by name and scheduler together: the same name on two schedulers gives
    // two transports.
    t_scheduler *sched = scheduler_or_global(scheduler);
    {
        std::lock_guard<std::recursive_mutex> g(g_tables_lock);
        auto named = g_names.find(name);
        if (named != g_names.end())
            for (t_itm *x : named->second)
                if (x->scheduler == sched) return x;
    }
    // The clock source given matters when a transport is made, or when it lends its name to an
    // empty one. An existing transport keeps the source it has.
    return create ? itm_new(name, scheduler, clocksource) : nullptr;
}

t_itm *itm_getfromarg(object *o, symbol *name) {
    const itm_symbols &s = isyms();
    void *scheduler = nullptr;
    symbol *sourcename = nullptr;
    if (could_be_object(o)) {
        auto *own = static_cast<t_scheduler *>(scheduler_fromobject(o));
        object *pi = nullptr;
        // The object's own scheduler is used only if its owner belongs to a plug-in whose context
        // attribute is 1. In the other cases it stays null, which itm_getnamed reads as the global
        // scheduler.
        if (own && own != global_scheduler() && could_be_object(own->owner) &&
            object_obex_lookup(own->owner, s.pluginterface, &pi) == 0 && could_be_object(pi) &&
            object_attr_getlong(pi, s.plugcontext) == 1)
            scheduler = own;
        object *patcher = nullptr;
        // A patcher may name a default clock source for its objects. Without one the name stays
        // null and the internal transport is found.
        if (object_obex_lookup(o, s.owner_patcher, &patcher) == 0 && could_be_object(patcher))
            object_obex_lookupsym(patcher, s.defaultsource, &sourcename);
    }
    // Creates the transport if needed but takes no reference; a caller that keeps it calls
    // itm_reference.
    return itm_getnamed(name, scheduler, sourcename, 1);
}

void itm_reference(t_itm *x) {
    if (x) ++x->refcount;
}

void itm_dereference(t_itm *x) {
    // Dropping the last reference frees the transport, so the caller must not use the pointer
    // afterwards.
    if (x && --x->refcount <= 0) object_free(x);
}

// --- Reading ------------------------------------------------------------------------------

double itm_getticks(t_itm *x) {
    if (!x) return 0;
    // A callback that schedules relative to the position thus counts from its exact event time,
    // and repeated delays don't drift with the lateness of the clock.
    if (x->eventtime != 0 && inside_event_of(x)) return x->eventtime;
    t_atom_long state = 0;
    double ticks = 0;
    if (x->source && x->source->getticks) x->source->getticks(x, &state, &ticks);
    return ticks;
}

t_atom_long itm_getstate(t_itm *x) {
    return (x && x->source && x->source->getstate) ? x->source->getstate(x) : 0;
}

double itm_gettempo(t_itm *x) {
    double t = x ? source_tempo(x) : 0;
    // Also catches a NaN, as the comparison then fails. Callers may divide by the result.
    return t > 0 ? t : 120.0;
}

double itm_getsr(t_itm *x) {
    double rate = 0;
    if (x && x->source && x->source->getsamplerate) x->source->getsamplerate(x, &rate);
    // Keeps the conversions between ms and samples free of a division by zero when no engine
    // answers.
    return rate > 0 ? rate : 44100.0;
}

void itm_gettimesignature(t_itm *x, t_atom_long *numerator, t_atom_long *denominator) {
    t_atom_long n = 4, d = 4;
    if (x && x->source && x->source->gettimesignature) x->source->gettimesignature(x, &n, &d);
    if (numerator) *numerator = n;
    if (denominator) *denominator = d;
}

double itm_gettime(t_itm *) {
    // Unlike now_of, this reads the scheduler of the calling thread; the transport given plays no
    // part.
    double t = 0;
    scheduler_gettime(scheduler_get(), &t);
    return t;
}

symbol *itm_getname(t_itm *x) { return x ? x->name : nullptr; }

void itm_geteventlistnames(t_itm *x, long *count, symbol ***names) {
    if (count) *count = 0;
    if (names) *names = nullptr;
    // Both results are needed. With no named lists the count stays 0 and the array null.
    if (!x || !x->lists || !count || !names || x->lists->named.empty()) return;
    auto n = static_cast<long>(x->lists->named.size());
    *names = reinterpret_cast<symbol **>(sysmem_newptr(n * static_cast<long>(sizeof(symbol *))));
    // The count is still 0 here, so a failed allocation never promises names. The array is newly
    // allocated for the caller, while the symbols in it are shared.
    if (!*names) return;
    long i = 0;
    for (auto &entry : x->lists->named) (*names)[i++] = entry.first;
    *count = n;
}

void itm_getclocksources(long *count, symbol ***names) {
    if (count) *count = 0;
    if (names) *names = nullptr;
    if (!count || !names) return;
    // Held from counting to copying, so that a source added by another thread can't overrun the
    // array.
    std::lock_guard<std::recursive_mutex> g(g_tables_lock);
    if (g_sources.empty()) return;
    auto n = static_cast<long>(g_sources.size());
    *names = reinterpret_cast<symbol **>(sysmem_newptr(n * static_cast<long>(sizeof(symbol *))));
    if (!*names) return;
    long i = 0;
    for (auto &entry : g_sources) (*names)[i++] = entry.first;
    *count = n;
}

double itm_getfuturems(t_itm *x, double ticks) {
    if (!x) return 0;
    // The internal source moves evenly from its base, so the time follows exactly: base 0 at 1000
    // ms and tick 960 at 120 beats per minute give 2000 ms. Another source may not keep to the
    // base, so its distance is measured from the position it reports now.
    if (is_internal(x)) return (ticks - x->baseticks) * x->mspertick + x->basetime;
    return now_of(x) + (ticks - itm_getticks(x)) * x->mspertick;
}

double itm_nextunit(t_itm *x, double unit) {
    if (!x || !(unit > 0)) return 0;
    double position = itm_getticks(x);
    // At position 1000 with unit 480 the rest is 40 and 440 ticks remain. fmod keeps the sign of
    // the position, so -100 gives -100, which becomes 380 and leaves 100. Exactly on a boundary
    // the answer is 0, not a whole unit.
    double rest = std::fmod(position, unit);
    if (rest < 0) rest += unit;
    return rest == 0 ? 0 : unit - rest;
}

double itm_nextbeat(t_itm *x) {
    t_atom_long n, d;
    signature_of(x, &n, &d);
    return itm_nextunit(x, beat_ticks(d));
}

void itm_setresolution(double ticks_per_quarter) {
    if (ticks_per_quarter > 0) g_resolution = ticks_per_quarter;
}

double itm_getresolution(void) { return g_resolution; }

// --- Conversions ----------------------------------------------------------------------------

void itm_tickstobarbeatunits(t_itm *x, t_atom_long *bars, t_atom_long *beats, double *units, char position,
                             double ticks) {
    t_atom_long n, d;
    signature_of(x, &n, &d);
    double beat = beat_ticks(d);
    // The bar offset, counted in beats, applies to positions but not to durations. In 4/4 without
    // offset, 2640 ticks are 5.5 beats: as a duration 1 bar, 1 beat and 240 units, as a position
    // bar 2, beat 2 and 240 units, since positions count from 1.
    double count = ticks / beat + ((position && x) ? x->baroffset : 0.0);
    t_atom_long b = 0, k = 0;
    double u = 0;
    split_beats(count, n, beat, &b, &k, &u);
    t_atom_long p = position ? 1 : 0;
    if (bars) *bars = b + p;
    if (beats) *beats = k + p;
    if (units) *units = u;
}

void itm_converttickstobbus(t_itm *x, t_bbu *out, char position, double ticks) {
    if (out) itm_tickstobarbeatunits(x, &out->bars, &out->beats, &out->units, position, ticks);
}

void itm_barbeatunitstoticks(t_itm *x, t_atom_long bars, t_atom_long beats, double *ticks, char position,
                             double units) {
    t_atom_long n, d;
    signature_of(x, &n, &d);
    itm_barbeatunitstoticks_timesig(n, d, bars, beats, ticks, position, units);
}

void itm_tickstobarbeatunits_timesig(t_atom_long numerator, t_atom_long denominator, t_atom_long *bars,
                                     t_atom_long *beats, double *units, char position, double ticks) {
    double beat = beat_ticks(denominator);
    t_atom_long b = 0, k = 0;
    double u = 0;
    // Takes the signature from the caller and knows no transport, so no bar offset comes in.
    split_beats(ticks / beat, numerator, beat, &b, &k, &u);
    t_atom_long p = position ? 1 : 0;
    if (bars) *bars = b + p;
    if (beats) *beats = k + p;
    if (units) *units = u;
}

void itm_barbeatunitstoticks_timesig(t_atom_long numerator, t_atom_long denominator, t_atom_long bars,
                                     t_atom_long beats, double *ticks, char position, double units) {
    // In doubles: bars and beats read from text may be as large as a 64-bit
    // integer, whose product with the numerator would not fit one.
    const double p = position ? 1.0 : 0.0;
    // In 3/4 with 480-tick beats, position bar 2, beat 3 and 120 units is ((2 - 1) * 3 + 3 - 1) *
    // 480 + 120 = 2520 ticks.
    if (ticks)
        *ticks = ((static_cast<double>(bars) - p) * static_cast<double>(numerator) + static_cast<double>(beats) - p) *
                     beat_ticks(denominator) +
                 units;
}

double itm_tickstoms(t_itm *x, double ticks) {
    double tempo = x ? source_tempo(x) : 0;
    // Without a tempo the conversion assumes 120 beats per minute, where a quarter note lasts 500
    // ms.
    if (!(tempo > 0)) return ticks / 480.0 * 500.0;
    return ticks / 480.0 * 60000.0 / tempo;
}

double itm_mstoticks(t_itm *x, double ms) { return ms * itm_gettempo(x) / 60000.0 * 480.0; }

// At 44100 samples per second, 10 ms are 441 samples.
double itm_mstosamps(t_itm *x, double ms) { return ms * itm_getsr(x) * 0.001; }

double itm_sampstoms(t_itm *x, double samples) { return samples / (itm_getsr(x) * 0.001); }

// --- Controlling ------------------------------------------------------------------------------

void itm_pause(t_itm *x) {
    // A transport that follows another source is started and stopped by that source, through
    // itm_notify.
    if (!x || !is_internal(x)) return;
    // Stores the position reached while it can still be computed; once running is 0 the base is
    // taken as it stands.
    rebase(x);
    x->running = 0;
    clock_unset(x->tickclock);
    tell(x, isyms().stop);
}

void itm_resume(t_itm *x) {
    if (!x || !is_internal(x)) return;
    // Still stopped here, so the ticks stay and the base time becomes now. Otherwise the time
    // spent in pause would count as progress.
    rebase(x);
    x->running = 1;
    double position = itm_getticks(x);
    // Going nowhere, with the bar offset kept, this gives waiting events their place and sets both
    // clocks.
    itm_seek(x, 1, position, position);
    tell(x, isyms().start);
}

void itm_seek(t_itm *x, long keepoffset, double from, double to) {
    if (!x || !x->lists) return;
    double position = itm_getticks(x);
    // A start of 0 while the position is further on is read as "from here".
    if (from == 0 && position > 0) from = position;
    x->basetime = now_of(x);
    x->baseticks = to;
    // Lets permanent events from the destination onward fire again after a jump back.
    x->lastpermpos = to;
    // The rest of a callback that seeks must read the new position, not its event's old time.
    if (x->eventtime != 0 && inside_event_of(x)) x->eventtime = to;
    if (!keepoffset) x->baroffset = 0;
    bool running = itm_getstate(x) != 0;
    for (t_itmclock *e : x->lists->events) {
        if (e->quantum > 0) {
            // Quantized events stay on their grid rather than keep their distance. With quantum
            // 480 and destination 1000, an event at 2000 moves to 1440. One that lies at most 3
            // ticks before the destination is left there and is due at once.
            if (e->time < to - kDueAhead || e->time > to) e->time = std::ceil(to / e->quantum) * e->quantum;
        } else {
            // The others keep the distance still to go: from 1000 to 0, an event at 1240 moves to
            // 240.
            double distance = e->time - from;
            if (!e->installedrunning && distance < 0) distance = 0;
            e->time = to + distance;
        }
        if (running) e->installedrunning = 1;
    }
    // The two rules above can change the order, and the tick loop relies on the front being
    // earliest. A stable sort keeps ties as they were.
    std::stable_sort(x->lists->events.begin(), x->lists->events.end(),
                     [](t_itmclock *a, t_itmclock *b) { return a->time < b->time; });
    if (running) {
        itm_repoke(x);
        // Tells a tick loop further up the call chain that its position is out of date and the
        // clocks are already set.
        x->seeked = 1;
    }
    tell(x, isyms().seek);
}

void itm_sync(t_itm *x) {
    if (x) rebase(x);
}

void itm_settimesignature(t_itm *x, t_atom_long numerator, t_atom_long denominator) {
    // The two -1 values ask for the bar and position to be worked out from where the transport is
    // now.
    itm_settimesignature_base(x, numerator, denominator, -1, -1);
}

void itm_settimesignature_base(t_itm *x, t_atom_long numerator, t_atom_long denominator, t_atom_long bar,
                               double ticks) {
    if (!x || !x->lists) return;
    if (denominator == 0) denominator = 1;
    double newbeat = 480.0 * 4.0 / static_cast<double>(denominator);
    double units = 0;
    t_atom_long beat = 0;
    if (bar == -1 && ticks == -1) {
        // The bar and beat of the current position under the old signature.
        ticks = itm_getticks(x);
        // The division into bars must use the old signature, so this comes before the fields
        // change.
        double oldbeat = beat_ticks(x->denominator);
        split_beats(ticks / oldbeat + x->baroffset, x->numerator > 0 ? x->numerator : 1, oldbeat, &bar, &beat,
                    &units);
        // The offset formula below counts bars from 1, as a caller giving a bar does.
        bar += 1;
    }
    // Chosen so that the current position keeps its bar number under the new signature. Going from
    // 4/4 to 3/4 at tick 1920, the start of bar 2: 1 * 3 beats minus 4 quarters gives -1.
    // Afterwards 1920 ticks read as 4 - 1 = 3 beats, again the start of bar 2.
    x->baroffset = units / newbeat + static_cast<double>((bar - 1) * numerator + beat) -
                   static_cast<double>(denominator) * 0.25 * ticks / 480.0;
    bool changed = numerator != x->numerator || denominator != x->denominator;
    x->numerator = numerator;
    x->denominator = denominator;
    // The offset has been set even so; only the notice and the moving of events are skipped.
    if (!changed) return;
    tell(x, isyms().timesigchanged);
    // Permanent positions given in bars and beats move with the bars.
    std::vector<t_itmclock *> permanent(x->lists->permanent);
    // A copy is walked, so the lists themselves may change while the time values are updated.
    for (auto &entry : x->lists->named) permanent.insert(permanent.end(), entry.second.begin(), entry.second.end());
    for (t_itmclock *e : permanent)
        if (is_timeobject(e->value)) time_updatetimesignature(static_cast<t_timeobject *>(e->value));
    // The updates change event times in place, while lookups need sorted lists.
    std::stable_sort(x->lists->permanent.begin(), x->lists->permanent.end(),
                     [](t_itmclock *a, t_itmclock *b) { return a->time < b->time; });
    for (auto &entry : x->lists->named)
        std::stable_sort(entry.second.begin(), entry.second.end(),
                         [](t_itmclock *a, t_itmclock *b) { return a->time < b->time; });
    if (x->debug)
        object_post(&x->ob, "about to poke and m_lastperm is %lx", reinterpret_cast<unsigned long>(x->lastperm));
    t_itmclock *first = first_at_or_after(running_list(x), itm_getticks(x));
    // An event that has just fired may still lie at the current position and would fire twice.
    if (first && first != x->lastperm) poke_perm(x, first->time);
    x->timesigchanged = 1;
}

t_qor_err itm_attr_settempo(t_itm *x, void *, long ac, atom *av) {
    if (!x) return -2;
    if (ac < 1 || !av) return -1;
    double tempo = atom_getfloat(av);
    // Written this way round so that a NaN is refused too.
    if (!(tempo > 0)) {
        object_error(&x->ob, "cannot set master clock tempo negative or zero");
        return -1;
    }
    if (std::isinf(tempo)) {
        object_error(&x->ob, "cannot set master clock tempo to infinity");
        return -1;
    }
    if (tempo == x->tempovalue) return 0;
    double position = itm_getticks(x);  // at the old tempo
    // With another source the tempo is that source's to decide, and only the attribute's value is
    // kept.
    if (is_internal(x)) x->internaltempo = tempo;
    // Time already elapsed must keep its old rate. 1000 ms at 120 beats per minute are 960 ticks;
    // without a new base they would read as 480 after a change to 60.
    x->baseticks = position;
    x->basetime = now_of(x);
    // Needs the new tempo and must come before the clocks are set, because their delays use
    // mspertick.
    compute_factors(x);
    if (itm_getstate(x)) itm_repoke(x);
    x->tempovalue = tempo;
    return 0;
}

void itm_clocksource_assign(t_itm *x, symbol *name) {
    if (!x) return;
    const itm_symbols &s = isyms();
    if (is_empty(name) || name == s.def || name == s.defaultname) name = s.internal;
    t_itm_clocksource *source = itm_clocksource_getnamed(name, 1);
    // Assigning the source already in use changes nothing and sends no notice.
    if (!source || source == x->source) return;
    // Read from the old source; the seek below needs it as its starting point.
    double from = itm_getticks(x);
    if (!is_internal(x)) object_detach_byptr(x, x->source);
    if (source != g_internal) object_attach_byptr(x, source);
    x->source = source;
    x->sourcename = name;
    // The setter takes over the new source's tempo and records it as the attribute's value.
    object_attr_setfloat(x, s.tempo, itm_gettempo(x));
    // The two sources may stand at different positions. The seek carries waiting events over with
    // their distance kept, and the bar offset stays.
    itm_seek(x, 1, from, itm_getticks(x));
    compute_factors(x);
}

t_itm_clocksource *itm_clocksource_getnamed(symbol *name, long create) {
    if (!g_source_class) return nullptr;
    if (is_empty(name) || name == isyms().def || name == isyms().defaultname) name = isyms().internal;
    // Held from the search to the insertion, so that two threads asking for a new name get the
    // same source.
    std::lock_guard<std::recursive_mutex> g(g_tables_lock);
    auto found = g_sources.find(name);
    if (found != g_sources.end()) return found->second;
    if (!create) return nullptr;
    t_itm_clocksource *source = source_new(name, false);
    if (source) g_sources[name] = source;
    return source;
}

void itm_poke(t_itm *x, double ticks) {
    if (!x) return;
    x->nexttick = ticks;
    // A position already passed gives 0, so the clock runs as soon as the scheduler can.
    double delay = std::max(0.0, itm_getfuturems(x, ticks) - now_of(x));
    clock_fdelay(x->tickclock, delay);
}

void itm_repoke(t_itm *x) {
    if (!x || !x->lists) return;
    if (!x->lists->events.empty())
        itm_poke(x, x->lists->events.front()->time);
    else
        clock_unset(x->tickclock);
    // Sets or clears the permanent clock as well, so after this neither clock waits for an
    // outdated position.
    repoke_perm(x);
}

void itm_switcheventlist(t_itm *x, symbol *name) {
    if (!x || !x->lists) return;
    // An unknown name makes an empty list, to which events can be added later.
    x->current = is_empty(name) ? &x->lists->permanent : &x->lists->named[name];
    // Ends a walk in itm_runperm, after which itm_permtick schedules from the new list. No clock
    // is set here.
    x->eventlistchanged = 1;
}

void itm_deleteeventlist(t_itm *x, symbol *name) {
    if (!x || !x->lists || is_empty(name)) return;
    auto found = x->lists->named.find(name);
    if (found == x->lists->named.end()) return;
    // The events belong to their owners and are only marked as not installed.
    for (t_itmclock *e : found->second) e->transport = nullptr;
    // Must come before the erase, which would leave the pointer dangling.
    if (x->current == &found->second) x->current = &x->lists->permanent;
    x->lists->named.erase(found);
    x->eventlistchanged = 1;
}

void itm_eventlistseek(t_itm *x) {
    // Makes a walk in progress stop after the event now firing and look up the next one afresh.
    if (x) x->eventlistchanged = 1;
}

void itm_dump(t_itm *x) {
    if (!x || !x->lists) return;
    const char *name = x->name ? x->name->name : "";
    auto dump = [](const evlist &l) {
        for (t_itmclock *e : l) {
            if (!e->owner)
                post("<no owner> %.2f", e->time);
            else if (!could_be_object(e->owner))
                post("BAD OWNER -- this is not good");
            else
                post("%s %.2f", object_classname(e->owner)->name, e->time);
        }
    };
    post("%s regular list:", name);
    dump(x->lists->events);
    post("%s permanent list:", name);
    dump(x->lists->permanent);
    post("%s current eventlist:", name);
    // When the permanent list is the running one it was printed just above, so the heading stands
    // alone.
    if (x->current && x->current != &x->lists->permanent) dump(*x->current);
}

double itm_syncproc(t_itm_syncinfo *record) {
    if (!record) return 0;
    t_itm *x = record->transport;
    std::fill(record->reserved, record->reserved + 8, 0);
    // Nothing is marked valid until the fields are filled, so a record without a transport tells
    // its reader not to use them.
    record->validflags = 0;
    if (!x) return 0;
    t_atom_long n, d;
    signature_of(x, &n, &d);
    record->running = itm_getstate(x);
    record->numerator = n;
    record->denominator = d;
    // The length of a beat in quarter notes: 0.5 for a denominator of 8.
    record->beatfraction = static_cast<float>(4.0 / static_cast<double>(d));
    double position = itm_getticks(x);
    double beat = beat_ticks(d);
    t_atom_long bars = 0, beats = 0;
    double units = 0;
    split_beats(position / beat + x->baroffset, n, beat, &bars, &beats, &units);
    record->quarters = position / g_resolution;
    // Bars and beats are counted from 1 in the record, and the bar offset is already included.
    record->beat = beats + 1;
    record->bar = bars + 1;
    record->beatquarters = units / g_resolution;
    record->validflags = 0x1e;
    double tempo = itm_gettempo(x);
    // At 44100 samples per second and 120 beats per minute a quarter note is 22050 samples. The
    // tempo is positive, so the division is defined.
    record->samplesperquarter = 60.0 * itm_getsr(x) / tempo;
    record->tempo = tempo;
    return record->samplesperquarter;
}

// --- Transport events ---------------------------------------------------------------------

t_itmclock *itmclock_new(object *owner, void *value, method fn, void *extra, long permanent) {
    // The event is not yet installed; itmclock_set or itmclock_delay gives it a time and a
    // transport.
    if (!g_itmclock_class) return nullptr;
    auto *e = static_cast<t_itmclock *>(object_alloc(g_itmclock_class));
    if (!e) return nullptr;
    e->owner = owner;
    e->value = value;
    e->fn = fn;
    e->extra = extra;
    e->permanent = permanent;
    return e;
}

void itmclock_set(t_itmclock *x, t_itm *transport, symbol *eventlist, double ticks) {
    if (!x || !transport) return;
    // Taken out before its time changes, since changing it inside a list would break the sorting.
    take_out(x);
    x->time = ticks;
    // Without a quantum, a seek keeps the event's distance instead of moving it to a grid.
    x->quantum = 0;
    itmclock_install(x, transport, eventlist);
}

void itmclock_delay(t_itmclock *x, t_itm *transport, symbol *eventlist, double quantum, double delay) {
    if (!x || !transport) return;
    take_out(x);
    // Inside an event this counts from the event's own time, so an event that delays itself by 480
    // ticks each time stays exactly on its beat.
    x->time = itm_getticks(transport) + delay;
    x->quantum = quantum;
    itmclock_install(x, transport, eventlist);
}

void itmclock_unset(t_itmclock *x) {
    // The event can be installed again later. The transport's clock may still run for it; the tick
    // function then finds the next event and waits for that.
    if (x) take_out(x);
}

void itmclock_free(t_itmclock *x) {
    // Freeing an installed event is allowed, because the class's free method takes it out of its
    // list.
    if (x) object_free(x);
}

}  // extern "C"
