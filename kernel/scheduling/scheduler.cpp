// The scheduler service: scheduler objects and their runs, the poll of the
// global scheduler, the main-queue and idle-queue services, the tuning
// values, stop and resume, takeover and overdrive, MIDI input parsing, and
// what freeing an object asks of the scheduler.
#include <atomic>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kernel/foundation/threads.h"
#include "kernel/model/obex.h"
#include "kernel/model/object_model.h"
#include "kernel/scheduling/scheduler.h"
#include "qor/qor.h"
#include "qor/qor_scheduler.h"

using namespace qor::kernel;

namespace {

using lock_guard = qor::kernel::systhread_lock_guard;

// --- Settings and state ----------------------------------------------------------

std::atomic<t_atom_long> g_poll_throttle{40};
// Upper limit on the qelems one call of sched_dequeue or sched_idledequeue serves, so a long queue
// is worked off over several calls.
std::atomic<t_atom_long> g_queue_throttle{100};
std::atomic<double> g_slop{25.0};
void *g_queue_disabled = nullptr;
// Nonzero means stopped. sched_stop adds one, but the effects of a stop happen only on the step
// from 0 to 1; sched_restart sets it back to 0 however many stops came before.
std::atomic<int32_t> g_stop_counter{0};
// Set by sched_close and not cleared here; it keeps sched_set_takeover from starting the system
// timer again during shutdown.
char g_closing = 0;
std::atomic<char> g_takeover{0};
// Set by the preference and by the audio engine through the takeover record,
// from its own thread; read on the timer thread and the main thread.
char g_overdrive = 0;
// Written together with g_overdrive by overdrive_record. The two can differ, because the takeover
// record hands out the address of g_overdrive but not of this value.
std::atomic<char> g_overdrive_wanted{0};
std::atomic<char> g_in_poll{0};
std::atomic<char> g_in_queue{0};
std::atomic<uint64_t> g_event_serial{1};

// Counts the scheduler objects, the global one included. g_chained_count leaves the global one
// out, so count == chained + 1 means that no scheduler runs apart from the global poll.
std::atomic<int32_t> g_scheduler_count{0};
std::atomic<int32_t> g_chained_count{0};

t_scheduler *g_global = nullptr;
qorclass *g_scheduler_class = nullptr;
// Per thread: the scheduler whose run is under way on this thread, or the one scheduler_set chose.
// Null makes scheduler_get fall back to g_global.
thread_local t_scheduler *t_current = nullptr;

std::atomic<void (*)(void)> g_trigger_poll{nullptr};
std::atomic<void (*)(void)> g_trigger_dequeue{nullptr};
std::atomic<char (*)(void)> g_should_stop{nullptr};
std::atomic<sched_midiin_method> g_midiin{nullptr};
std::atomic<sched_stdin_method> g_stdin{nullptr};
std::atomic<sched_mapping_method> g_mapping{nullptr};

// sched_init publishes this record through the binding of the symbol "__takeover", so its address
// must stay valid and its fields can change from outside this code. That is why g_overdrive is
// read through atomic_ref.
t_sched_takeover g_takeover_record{&systimer_takeaction, &sched_set_takeover, 0.0, 44100.0, &g_overdrive, 0};

// Under l's list lock: takes the clocks for which take(c) holds out of the
// list and returns them, in list order, chained through next. They are unset
// unless they only move to the other list: those stay marked as set, so that
// a thread that looks without the lock never takes them for unset.
template <typename Take>
t_clock *take_clocks(t_scheduler *l, Take &&take, bool moving = false) {
    t_clock *taken = nullptr;
    t_clock **tail = &taken;
    // link points at the pointer that leads to the current clock, so the head needs no special
    // case. With A, B, C in the list and only B taken, A's next becomes C and B alone is returned.
    for (t_clock **link = &l->clocks; *link;) {
        t_clock *c = *link;
        if (!take(c)) {
            link = &c->next;
            continue;
        }
        *link = c->next;
        // Ends the returned chain at this clock; without it the chain would still run on into
        // clocks that stay in the list.
        c->next = nullptr;
        if (!moving) clock_set_listhead(c, nullptr);
        *tail = c;
        tail = &c->next;
    }
    return taken;
}

// Runs fn on each clock of a chain that take_clocks returned, cut loose first.
template <typename F>
void each_taken(t_clock *chain, F &&fn) {
    while (chain) {
        t_clock *c = chain;
        // The successor is read before fn runs, since fn may put the clock into another list and
        // overwrite next, or free the clock's owner.
        chain = c->next;
        c->next = nullptr;
        fn(c);
    }
}

// Unsets every clock in s's own list without firing or freeing any. For the global scheduler that
// includes the clocks of chained schedulers, which live in the same list.
void empty_list(t_scheduler *s) {
    if (!s) return;
    lock_guard g(s->listmutex);
    each_taken(take_clocks(s, [](t_clock *) { return true; }), [](t_clock *) {});
}

void stop_effects() {
    // Both callers have already raised the counter. It has to be nonzero before the list is
    // emptied, so that a poll starting now sees the stop. The clocks dropped here do not come back
    // with sched_restart; their owners have to set them again.
    g_stop_counter.store(1);
    empty_list(g_global);
    qorcore_ouchstring("Choose Resume to restart the scheduler.");
    if (t_itm *transport = itm_getglobal()) object_notify(transport, gensym("schedsuspended"), nullptr);
}

// --- The scheduler class -------------------------------------------------------------

void scheduler_free_method(t_scheduler *s) { scheduler_free_imp(s); }

void *scheduler_new_imp(void *a, void *b, void *c) { return scheduler_new(a, b, c); }

// The MIDI layer is not present yet: no driver, no packets.
bool midi_driver_in_use() { return false; }

}  // namespace

namespace qor::kernel {

t_scheduler *global_scheduler() { return g_global; }
void *scheduler_current() { return t_current; }
// The flag is a plain char because the takeover record points to it; atomic_ref lets the timer and
// main threads read it while another thread writes through this or overdrive_record.
char overdrive_flag() { return std::atomic_ref<char>(g_overdrive).load(std::memory_order_relaxed); }
char overdrive_wanted() { return g_overdrive_wanted.load(std::memory_order_relaxed); }
void overdrive_record(char on) {
    std::atomic_ref<char>(g_overdrive).store(on ? 1 : 0, std::memory_order_relaxed);
    g_overdrive_wanted.store(on ? 1 : 0, std::memory_order_relaxed);
}
bool sched_stopped() { return g_stop_counter.load() != 0; }
t_atom_long poll_throttle() { return g_poll_throttle.load(); }
t_atom_long queue_throttle() { return g_queue_throttle.load(); }
void event_serial_increment() { g_event_serial.fetch_add(1); }
bool is_hosted() { return (qor_target_flags_get() & QOR_TARGET_HOSTED) != 0; }
std::atomic<int32_t> &scheduler_count() { return g_scheduler_count; }
std::atomic<int32_t> &chained_count() { return g_chained_count; }

// How late, in milliseconds, a clock may be and still run at its own logical time. When audio
// drives the scheduler in overdrive, the limit is at least one signal vector: 2048 samples at
// 44100 give about 46.4, which replaces a setting of 25, while 512 samples give about 11.6 and
// leave 25 in force.
double effective_slop() {
    double slop = g_slop.load();
    if (g_takeover && overdrive_flag() && g_takeover_record.samplerate > 0) {
        double vector = 1000.0 * static_cast<double>(g_takeover_record.vectorsize) / g_takeover_record.samplerate;
        if (vector > slop) slop = vector;
    }
    return slop;
}

void call_dequeue_trigger() {
    // The hook is loaded once into a local, so clearing it on another thread between the test and
    // the call cannot lead to a call through null.
    if (void (*hook)(void) = g_trigger_dequeue.load()) hook();
}

void scheduler_global_init() {
    // A second call does nothing. If the allocation below fails, g_global stays null and a later
    // call tries again.
    if (g_global) return;
    scheduler_initclass();
    auto *s = static_cast<t_scheduler *>(scheduler_new(nullptr, nullptr, nullptr));
    if (!s) return;
    // The global scheduler's run lock is the global critical region.
    if (t_systhread_mutex region = critical_global_mutex()) {
        // The mutex made by scheduler_new is exchanged for the shared region. The scheduler does
        // not own that one, which is why scheduler_free_imp leaves the global run lock alone.
        systhread_mutex_free(s->runmutex);
        s->runmutex = region;
    }
    // Set directly and not through scheduler_chaintoglobal, so g_chained_count is not raised;
    // sched_isinpoll and scheduler_free_imp rely on the global scheduler not being counted.
    s->chained = 1;
    g_global = s;
}

clock_list_lock::clock_list_lock(t_scheduler *s) {
    // The list that holds s's clocks can change between finding it and locking it, when
    // scheduler_chaintoglobal runs on another thread. So the owner is looked up again under the
    // lock, and on a mismatch the loop tries the new one. Once they agree the answer holds,
    // because that move needs the same lock. With no owner, no lock is held and list() has to be
    // tested for null.
    for (t_scheduler *l = list_owner(s); l;) {
        systhread_mutex_lock(l->listmutex);
        t_scheduler *now = list_owner(s);
        if (now == l) {
            list_ = l;
            return;
        }
        systhread_mutex_unlock(l->listmutex);
        l = now;
    }
}

clock_list_lock::~clock_list_lock() {
    if (list_) systhread_mutex_unlock(list_->listmutex);
}

void scheduler_free_imp(t_scheduler *s) {
    if (t_current == s) t_current = nullptr;
    {
        // The inner block releases the list lock before the mutexes are freed below. The clocks
        // are unset but not freed; leaving them linked would keep pointers to a dead scheduler in
        // the global list when s is chained.
        clock_list_lock g(s);
        if (t_scheduler *l = g.list())
            each_taken(take_clocks(l, [s](t_clock *c) { return c->scheduler == s; }), [](t_clock *) {});
    }
    // The global scheduler was never counted as chained, so it must not be subtracted here.
    if (is_chained(s) && s != g_global) g_chained_count.fetch_sub(1);
    systhread_mutex_free(s->listmutex);
    if (s != g_global) systhread_mutex_free(s->runmutex);
    s->listmutex = s->runmutex = nullptr;
    g_scheduler_count.fetch_sub(1);
    if (s == g_global) g_global = nullptr;
}

void sched_init() {
    // Other code finds the record and the queue switch by looking up these symbols, without
    // linking to this code.
    gensym("__takeover")->binding = &g_takeover_record;
    sysqelem_initclass();
    gensym("sched_disablequeue")->binding = reinterpret_cast<void *>(&sched_disablequeue);
}

// --- What freeing an object asks of the scheduler ---------------------------------------

void *free_lock_scheduler(object *x) {
    // The lock is returned as an opaque handle that must go to free_unlock_scheduler, which
    // accepts the null returned when there is no lock.
    auto m = static_cast<t_systhread_mutex>(scheduler_get_timer_critical(scheduler_fromobject(x)));
    if (m) systhread_mutex_lock(m);
    return m;
}

void free_unlock_scheduler(void *lock) {
    if (lock) systhread_mutex_unlock(static_cast<t_systhread_mutex>(lock));
}

void free_purge_clocks(object *x, void *) {
    void *s = scheduler_fromobject(x);
    // scheduler_purgeclocks removes only clocks that belong to the scheduler it is given, even
    // when several share one list. An object can have clocks on its own scheduler and on the
    // global one, hence the second call, skipped when both are the same.
    scheduler_purgeclocks(s, x);
    if (s != g_global) scheduler_purgeclocks(g_global, x);
}

void purge_qelems_of(object *x);
void free_purge_qelems(object *x) { purge_qelems_of(x); }
void free_owned_scheduler(object *) {}

}  // namespace qor::kernel

extern "C" {

// --- Scheduler objects -------------------------------------------------------------

t_qor_err scheduler_attrsetchaintoglobal(void *scheduler, object *, long ac, atom *av) {
    if (!scheduler || ac <= 0 || !av) return -1;
    long long v = 0;
    if (av[0].type == ATOM_LONG) {
        v = av[0].value.w_long;
    } else if (av[0].type == ATOM_FLOAT) {
        // The fraction is cut off before the test for nonzero, so 0.5 becomes 0 and unchains the
        // scheduler.
        v = static_cast<long long>(av[0].value.w_float);
    } else if (av[0].type == ATOM_SYM) {
        const char *text = av[0].value.w_sym ? av[0].value.w_sym->name : "";
        // Leading digits are enough: "1" and "1x" both give 1. Text without a number warns and
        // counts as 0, so it unchains the scheduler and does not leave the setting as it was.
        if (std::sscanf(text, "%lld", &v) != 1) {
            warn("%s: bad number", text);
            v = 0;
        }
    }
    scheduler_chaintoglobal(scheduler, v != 0);
    return 0;
}

t_qor_err scheduler_attrgetchaintoglobal(void *scheduler, object *, long *ac, atom **av) {
    auto *s = static_cast<t_scheduler *>(scheduler);
    if (!s || !ac || !av) return -1;
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    atom_setlong(*av, is_chained(s) ? 1 : 0);
    return 0;
}

void scheduler_initclass(void) {
    if (g_scheduler_class) return;
    qorclass *c = class_new("scheduler", as_method(scheduler_new_imp), as_method(scheduler_free_method),
                            sizeof(t_scheduler), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(scheduler_purgeclocks), "purgeclocks", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_new("owner", gensym("object"), 0, nullptr, nullptr, offsetof(t_scheduler, owner)));
    // The offset is 0 because the accessors do the work: a change has to move clocks between
    // lists, which a plain write to the field would not do.
    class_addattr(c, attr_offset_new("chaintoglobal", gensym("long"), 0, as_method(scheduler_attrgetchaintoglobal),
                                     as_method(scheduler_attrsetchaintoglobal), 0));
    class_register(gensym("nobox"), c);
    // Stored last, so a failed class_new leaves it null and the next scheduler_new tries again.
    g_scheduler_class = c;
}

void *scheduler_new(void *, void *, void *) {
    if (!g_scheduler_class) scheduler_initclass();
    auto *s = g_scheduler_class ? static_cast<t_scheduler *>(object_alloc(g_scheduler_class)) : nullptr;
    if (!s) return nullptr;
    // The run lock is recursive so that a clock's function can run the same scheduler again on the
    // same thread: the trylock succeeds for the thread that already holds it.
    if (systhread_mutex_new(&s->listmutex, SYSTHREAD_MUTEX_NORMAL) ||
        systhread_mutex_new(&s->runmutex, SYSTHREAD_MUTEX_RECURSIVE)) {
        // The list lock exists if it was the second call that failed. The memory is released
        // directly, without going through scheduler_free_imp, since that would lower a count not
        // yet raised.
        if (s->listmutex) systhread_mutex_free(s->listmutex);
        s->listmutex = nullptr;
        s->ob.magic = 0;
        sysmem_freeptr(s);
        return nullptr;
    }
    g_scheduler_count.fetch_add(1);
    return s;
}

void *scheduler_get(void) { return t_current ? t_current : g_global; }

void *scheduler_set(void *scheduler) {
    // The value returned is never the bare null of an unset thread but what scheduler_get would
    // have answered, so a caller can hand it back later to restore the same result.
    t_scheduler *previous = t_current ? t_current : g_global;
    t_current = static_cast<t_scheduler *>(scheduler);
    return previous;
}

void scheduler_settime(void *scheduler, double time) {
    // Moves the time alone; clocks keep theirs. scheduler_shift is the one that moves both
    // together.
    if (auto *s = static_cast<t_scheduler *>(scheduler)) store_relaxed(s->time, time);
}

void scheduler_setaudioschedulertime(void *scheduler, double time) {
    auto *s = static_cast<t_scheduler *>(scheduler);
    if (!s) return;
    // Chained schedulers share the global audio time; scheduler_getaudiooffset reads it from the
    // same place.
    if (is_chained(s) && g_global) s = g_global;
    store_relaxed(s->audiotime, time);
}

long scheduler_getaudiooffset(void *scheduler, double *offset) {
    if (offset) *offset = 0;
    // The offset has meaning only while audio drives the scheduler in overdrive and the caller is
    // on the timer thread. Otherwise the result is 0 with an offset of 0.
    if (!(overdrive_flag() && g_takeover && systhread_istimerthread())) return 0;
    auto *s = static_cast<t_scheduler *>(scheduler);
    double now = 0;
    scheduler_gettime(s, &now);  // inside the timer's time: its logical time
    double audio = !s                            ? (g_global ? load_relaxed(g_global->time) : 0.0)
                   : is_chained(s) && g_global ? load_relaxed(g_global->audiotime)
                                               : load_relaxed(s->audiotime);
    // With a logical time of 1005 and an audio time of 1000 the offset is 5: the event belongs 5
    // ms after the audio time.
    if (offset) *offset = now - audio;
    return 1;
}

void scheduler_shift(void *scheduler, double delta) {
    auto *s = static_cast<t_scheduler *>(scheduler);
    clock_list_lock g(s);
    t_scheduler *l = g.list();
    if (!l) return;
    // Time and clocks move by the same amount, so waiting times are kept: at time 100 with a clock
    // due at 150, a shift of 50 gives 150 and 200, still 50 apart.
    store_relaxed(s->time, load_relaxed(s->time) + delta);
    if (l != s) return;  // a chained scheduler's clocks stay where they are
    for (t_clock *c = s->clocks; c; c = c->next) {
        if (c->scheduler != s) continue;
        c->time += delta;
        c->logical_time += delta;
    }
}

void scheduler_purgeclocks(void *scheduler, object *owner) {
    auto *s = static_cast<t_scheduler *>(scheduler);
    t_clock *removed = nullptr;
    {
        clock_list_lock g(s);
        t_scheduler *l = g.list();
        if (!l) return;
        removed = take_clocks(l, [s, owner](t_clock *c) { return c->purge_owner == owner && c->scheduler == s; });
    }
    // Runs after the list lock is released, so freeing schedule records happens outside it. Other
    // clocks are only unset and remain with their owner.
    each_taken(removed, [](t_clock *c) {
        if (is_schedule_record(c->owner)) schedule_purgefree(c->owner);
    });
}

void scheduler_chaintoglobal(void *scheduler, long flag) {
    auto *s = static_cast<t_scheduler *>(scheduler);
    if (!s || s == g_global || !g_global) return;
    t_atom_long want = flag ? 1 : 0;
    // Both list locks, always the private one first, whichever way the clocks
    // move; whether there is anything to do is known only once they are held.
    systhread_mutex_lock(s->listmutex);
    systhread_mutex_lock(g_global->listmutex);
    // A repeated request must stop here, or g_chained_count would drift away from the number of
    // chained schedulers.
    if (s->chained == want) {
        systhread_mutex_unlock(g_global->listmutex);
        systhread_mutex_unlock(s->listmutex);
        return;
    }
    t_clock *moved = take_clocks(want ? s : g_global, [s](t_clock *c) { return c->scheduler == s; }, true);
    if (want) g_chained_count.fetch_add(1);
    else g_chained_count.fetch_sub(1);
    // The flag changes while both locks are held and the clocks are in neither list.
    // clock_list_lock on another thread waits for one of these locks, then looks up the owner
    // again and goes to the right list.
    store(s->chained, want);
    // Into the other list before the locks go: a clock unset or set meanwhile
    // on another thread finds it in one list or the other.
    t_scheduler *after = want ? g_global : s;
    each_taken(moved, [after](t_clock *c) { clock_relink(after, c); });
    systhread_mutex_unlock(g_global->listmutex);
    systhread_mutex_unlock(s->listmutex);
}

void scheduler_run(void *scheduler, double until) { scheduler_run_flags(scheduler, 0, until); }

void scheduler_run_flags(void *scheduler, long flags, double until) {
    auto *s = static_cast<t_scheduler *>(scheduler);
    if (!s) return;
    // Flag 2 leaves out both the run lock and the list locks of the loop; the caller then has to
    // keep other threads away from this scheduler.
    const bool locking = (flags & 2) == 0;
    double slop = effective_slop();
    t_atom_long passes = g_poll_throttle.load();
    store_relaxed(s->runstart, systimer_gettime());
    if (sched_stopped()) {
        // A chained scheduler has no clocks in its own list; the global poll empties theirs.
        if (!is_chained(s)) empty_list(s);
        return;
    }
    t_systhread_mutex run = s->runmutex ? s->runmutex : (g_global ? g_global->runmutex : nullptr);
    // If another thread is running this scheduler, the call gives up without waiting and leaves
    // the scheduler's time unchanged. It returns before the timer-thread mark is set, so begin and
    // end stay paired.
    if (locking && run && systhread_mutex_trylock(run) != 0) return;
    systhread_markastimerthread_begin();
    t_scheduler *remembered = t_current;
    t_current = s;
    t_scheduler *l = is_chained(s) ? nullptr : s;  // a chained scheduler's clocks fire with the global poll
    while (l && passes > 0) {
        if (locking) systhread_mutex_lock(l->listmutex);
        t_clock *c = l->clocks;
        // A clock due exactly at until still fires. The list is in time order as far as this loop
        // is concerned: if the head is not due, nothing behind it is looked at.
        if (!c || until < c->logical_time) {
            if (locking) systhread_mutex_unlock(l->listmutex);
            break;
        }
        --passes;
        // A clock within the slop sees its own logical time; a later one sees until, so time does
        // not reach far back. With a slop of 25 and the time at 200, a clock at 190 is 10 late and
        // gets its logical time, one at 150 is 50 late and gets until.
        store_relaxed(s->time, (load_relaxed(s->time) - c->time < slop) ? c->logical_time : until);
        // The clock is taken out and marked unset before it fires, and the list lock is released,
        // so its function can set this clock again or change others without deadlock.
        l->clocks = c->next;
        c->next = nullptr;
        clock_set_listhead(c, nullptr);
        if (locking) systhread_mutex_unlock(l->listmutex);
        clock_execute(c);
    }
    // The time reaches until even when the passes ran out; clocks still due wait for the next run.
    store_relaxed(s->time, until);
    systhread_markastimerthread_end();
    if (locking && run) systhread_mutex_unlock(run);
    // Restores what was current before, so a run nested inside a clock's function does not change
    // the outer run's scheduler.
    t_current = remembered;
}

void scheduler_is_run_by_pluginterface(void *scheduler) {
    if (auto *s = static_cast<t_scheduler *>(scheduler)) s->pluginrun = 1;
}

// --- Settings --------------------------------------------------------------------------

t_atom_long sched_setpollthrottle(t_atom_long newval, t_atom_long *oldval) {
    t_atom_long old = g_poll_throttle.load();
    if (oldval) *oldval = old;
    // -1 asks for the current value without changing it; the queue throttle and the slop follow
    // the same convention.
    if (newval != -1) g_poll_throttle.store(newval);
    return old;
}

t_atom_long sched_setqueuethrottle(t_atom_long newval, t_atom_long *oldval) {
    t_atom_long old = g_queue_throttle.load();
    if (oldval) *oldval = old;
    if (newval != -1) g_queue_throttle.store(newval);
    return old;
}

double sched_setslop(double *oldval, double newval) {
    double old = g_slop.load();
    if (oldval) *oldval = old;
    if (newval != -1.0) g_slop.store(newval);
    return old;
}

void *sched_disablequeue(void *flag) {
    // Any non-null flag disables sched_dequeue. The old value is returned so that nested callers
    // can put it back; the idle queue is not affected.
    void *old = g_queue_disabled;
    g_queue_disabled = flag;
    return old;
}

long isr(void) { return systhread_istimerthread(); }

long sched_isinpoll(void) {
    // Without overdrive and with every other scheduler chained, events come from the global poll,
    // so the main thread's poll flag decides. Three schedulers with two chained satisfy 3 == 2 +
    // 1; with one chained the test fails and the thread mark decides.
    if (!overdrive_flag() && g_scheduler_count.load() == g_chained_count.load() + 1)
        return (systhread_ismainthread() && g_in_poll.load()) ? 1 : 0;
    return systhread_istimerthread();
}

long sched_isinqueue(void) { return (g_in_queue.load() && systhread_ismainthread()) ? 1 : 0; }

uint64_t sched_eventserial(void) { return g_event_serial.load(); }

// --- The poll --------------------------------------------------------------------------

void sched_poll(long signal) { sched_takepoll(signal, systimer_gettime()); }

long sched_takepoll(long signal, double now) {
    t_scheduler *g = g_global;
    if (!g) return 0;
    double slop = effective_slop();
    t_atom_long passes = g_poll_throttle.load();
    bool midi = midi_driver_in_use();
    if (sched_stopped()) {
        empty_list(g);
        return 0;
    }
    // A poll already under way on another thread, or anything else holding the global critical
    // region, makes this call return at once and not wait.
    if (systhread_mutex_trylock(g->runmutex) != 0) return 0;
    systhread_markastimerthread_begin();
    store_relaxed(g->runstart, systimer_gettime());
    g_in_poll.store(1);
    bool throttled = false;
    for (;;) {
        // A pass that finds nothing due counts too. With a throttle of 40, 39 due clocks end with
        // an empty fortieth pass, while 40 due clocks use up the passes and are logged as
        // throttled even if none is left.
        if (passes == 0) {
            throttled = true;
            break;
        }
        --passes;
        // Reset on every pass, because the previous clock may have left its logical time here and
        // the lateness below is measured from now.
        store_relaxed(g->time, now);
        bool busy = false;
        (void)midi;  // packets join the passes here once the MIDI layer delivers them
        systhread_mutex_lock(g->listmutex);
        t_clock *c = g->clocks;
        if (c && c->time <= now) {
            store_relaxed(g->time, (load_relaxed(g->time) - c->time < slop) ? c->logical_time : now);
            g->clocks = c->next;
            c->next = nullptr;
            clock_set_listhead(c, nullptr);
            systhread_mutex_unlock(g->listmutex);
            clock_execute(c);
            busy = true;
        } else {
            systhread_mutex_unlock(g->listmutex);
        }
        if (!busy) break;
    }
    store_relaxed(g->time, now);
    g_in_poll.store(0);
    // Only tests whether the head is null and never follows it, so the list lock is not needed.
    if (signal && std::atomic_ref<t_clock *>(g->clocks).load()) systimer_signal();
    systhread_markastimerthread_end();
    systhread_mutex_unlock(g->runmutex);
    if (throttled) qorlogger_log(nullptr, 1, "global scheduler throttled!");
    return 0;
}

// --- The queue services -------------------------------------------------------------

void sched_dequeue(void) {
    if (g_queue_disabled) {
        // The trigger is called even though nothing is served, so that a request made while the
        // queue is disabled is passed on to the hook again.
        call_dequeue_trigger();
        return;
    }
    event_serial_increment();
    // In a hosted setup the thread that services the queue is marked as the main thread, which
    // sched_isinqueue and sched_isinpoll test for.
    if (is_hosted()) systhread_setmainthread();
    if (char (*stop)(void) = g_should_stop.load())
        if (stop() && g_stop_counter.fetch_add(1) + 1 == 1) stop_effects();
    g_in_queue.store(1);
    t_systhread_mutex lock = qelem_lock();
    qelem_queue &queue = main_queue();
    systhread_mutex_lock(lock);
    t_atom_long n = 0, limit = g_queue_throttle.load();
    // The number to serve is fixed before anything runs. A qelem that queues itself again
    // therefore cannot keep the loop going: with 3 queued, 3 are served, and what was added
    // meanwhile leads to the trigger at the end.
    for (t_qelem *q = queue.head; q && n < limit; q = q->next) ++n;
    for (t_atom_long i = 0; i < n; ++i) {
        // The head is read afresh each time, since the lock was released while a qelem ran and
        // others may have been removed or freed; a stored next pointer could be stale.
        t_qelem *q = queue.head;
        if (!q) {
            systhread_mutex_unlock(lock);
            g_in_queue.store(0);
            return;
        }
        queue_unlink(queue, q);
        systhread_mutex_unlock(lock);
        qelem_run(q);
        systhread_mutex_lock(lock);
    }
    bool left = queue.head != nullptr;
    systhread_mutex_unlock(lock);
    g_in_queue.store(0);
    // Called after the lock is released and the flag cleared, so a hook that services the queue
    // directly does not block on the lock.
    if (left) call_dequeue_trigger();
}

long sched_idledequeue(void) {
    t_systhread_mutex lock = qelem_lock();
    qelem_queue &queue = idle_queue();
    systhread_mutex_lock(lock);
    t_atom_long n = 0, limit = g_queue_throttle.load();
    for (t_qelem *q = queue.head; q && n < limit; q = q->next) ++n;
    t_atom_long served = 0;
    for (; served < n; ++served) {
        t_qelem *q = queue.head;
        if (!q) break;
        queue_unlink(queue, q);
        systhread_mutex_unlock(lock);
        qelem_run(q);
        systhread_mutex_lock(lock);
    }
    // -1 says that the counted qelems were served and more are waiting; 0 that the queue is empty.
    // A positive value arises when the queue ran dry early: 20 counted and 5 served leave 15,
    // which makes the result 0.
    t_atom_long remainder = (served == n && queue.head) ? -1 : n - served;
    systhread_mutex_unlock(lock);
    return remainder < 10 ? 1 : 0;
}

void sched_triggerschedpoll(void) {
    if (void (*hook)(void) = g_trigger_poll.load()) hook();
}

// --- Stop, resume, close --------------------------------------------------------------

void sched_stop(void) {
    if (g_stop_counter.fetch_add(1) + 1 == 1) stop_effects();
}

void sched_restart(void) {
    g_stop_counter.store(0);
    if (t_itm *transport = itm_getglobal()) object_notify(transport, gensym("schedresumed"), nullptr);
}

void sched_close(void) {
    // Set before audio is turned off: if that ends the takeover, sched_set_takeover must not start
    // the timer that is stopped below.
    g_closing = 1;
    // Audio stops first: the audio engine's object answers "attr_dspstate".
    static symbol *const dsp = gensym("dsp");
    if (auto *engine = static_cast<object *>(dsp->binding); could_be_object(engine)) {
        atom off;
        atom_setlong(&off, 0);
        object_attr_setvalueof(engine, gensym("attr_dspstate"), 1, &off);
    }
    systimer_stop();
}

// --- Takeover and overdrive -----------------------------------------------------------

char sched_set_takeover(void *on) {
    // In overdrive the system timer stops before its time is read, so the record starts from the
    // value where the timer ended. Without overdrive the timer keeps running beside the audio
    // engine.
    if (on && !g_takeover) {
        if (overdrive_flag()) systimer_stop();
        g_takeover_record.time = systimer_gettime();
        g_takeover = 1;
        return 1;
    }
    if (!on && g_takeover) {
        if (overdrive_flag()) {
            // The timer takes over the record's time before it starts, so scheduler time continues
            // where audio left it and does not jump back to where the timer stopped.
            systimer_settime(g_takeover_record.time);
            if (!g_closing) systimer_start();
        }
        g_takeover = 0;
        return 0;
    }
    // A request for the state already in force changes nothing and reports that state.
    return g_takeover;
}

void sched_preempt(short old_overdrive, short new_overdrive) {
    if (!g_takeover) return;
    // Does for an overdrive change during takeover what sched_set_takeover does for a change of
    // takeover: the timer is stopped while both are on, and the time is handed across at each
    // switch. Equal old and new values do nothing.
    if (old_overdrive && !new_overdrive) {
        systimer_settime(g_takeover_record.time);
        systimer_start();
    } else if (!old_overdrive && new_overdrive) {
        systimer_stop();
        g_takeover_record.time = systimer_gettime();
    }
}

// --- Hooks ------------------------------------------------------------------------------

void sched_set_triggerschedpollmethod(void (*fn)(void)) { g_trigger_poll.store(fn); }
// Null removes a hook: the places that use these pointers load them once and test them before
// calling.
void sched_set_triggerscheddequeuemethod(void (*fn)(void)) { g_trigger_dequeue.store(fn); }
void sched_set_schedshouldstopmethod(char (*fn)(void)) { g_should_stop.store(fn); }
void sched_set_midiin_sendinput_method(sched_midiin_method fn) { g_midiin.store(fn); }
void sched_set_stdin_sendinput_method(sched_stdin_method fn) { g_stdin.store(fn); }
void sched_set_stdin_handlemapping_method(sched_mapping_method fn) { g_mapping.store(fn); }

// --- MIDI input ----------------------------------------------------------------------------

void sched_midipacket_scheduler(t_sched_midiport *port, const unsigned char *bytes, long length, void *scheduler,
                                double time) {
    sched_midipacket_scheduler_impl(port, bytes, length, scheduler, 0, time);
}

void sched_midipacket_scheduler_impl(t_sched_midiport *port, const unsigned char *bytes, long length,
                                     void *scheduler, long mapping, double time) {
    t_scheduler *s = scheduler ? static_cast<t_scheduler *>(scheduler) : g_global;
    if (!port) return;
    // The time is set even when the packet turns out to be empty, so a call without bytes still
    // moves the scheduler's time.
    if (s) store_relaxed(s->time, time);
    if (length <= 0 || !bytes) return;
    sched_midiin_method raw = g_midiin.load();
    sched_stdin_method parsed = g_stdin.load();
    sched_mapping_method map = g_mapping.load();
    auto deliver_raw = [&](long kind, const unsigned char *b, long n) {
        if (raw) raw(kind, s, port->info, port, b, n);
    };
    // The index of the next status byte at or after i (length when none).
    auto next_status = [&](long i) {
        while (i < length && bytes[i] < 0x80) ++i;
        return i;
    };
    long i = 0;
    while (i < length) {
        // Points into the caller's buffer, from this message to the end of the packet and not just
        // to the end of the message; it must not be used after the call.
        port->msg = bytes + i;
        port->msg_length = length - i;
        unsigned char b = bytes[i];
        if (port->in_sysex && b >= 0x80 && b != 0xF7) {
            // A status byte ends the system exclusive message under way.
            static const unsigned char eox = 0xF7;
            deliver_raw(2, &eox, 1);
            deliver_raw(3, &eox, 1);
            // The index stays put, so the same byte is parsed again as the start of a new message.
            // For F0 01 90 3C 40 the chunk F0 01 is delivered, then an F7 to close it, then the
            // note 90 3C 40.
            port->in_sysex = 0;
            continue;
        }
        if (!port->in_sysex && b < 0x80) {
            i = next_status(i);  // running status is not supported
            continue;
        }
        if (!port->in_sysex && b >= 0xF8) {
            deliver_raw(1, bytes + i, 1);
            ++i;
            continue;
        }
        if (b >= 0x80 && b <= 0xEF) {
            // Status bytes 0xC0 to 0xDF carry one data byte, the other channel messages two.
            long n = (b >= 0xC0 && b <= 0xDF) ? 2 : 3;
            if (n > length - i) n = length - i;  // never read past the buffer
            deliver_raw(2, bytes + i, n);
            // The type is the status nibble without its top bit: 0x92 gives 1 here and 2 plus the
            // port's offset as the channel.
            port->info[0] = (b >> 4) & 0x7;
            port->info[1] = (b & 0x0F) + port->channel_offset;
            // A message cut off by the end of the packet goes to the raw hook alone; the other two
            // would read data bytes beyond the buffer.
            if (n == ((b >= 0xC0 && b <= 0xDF) ? 2 : 3)) {
                if (mapping && !port->in_sysex && map) map(port->info, port, bytes + i + 1);
                if (parsed) parsed(s, port->info, port, bytes + i + 1);
            }
            i += n;
            continue;
        }
        if (!port->in_sysex && b >= 0xF1 && b <= 0xF6) {
            long end = next_status(i + 1);
            // Goes out raw only, with the data bytes up to the next status byte: F2 10 20 is one
            // delivery of three bytes.
            deliver_raw(2, bytes + i, end - i);
            i = end;
            continue;
        }
        // 0xF0, 0xF7, or data inside a system exclusive message: one chunk.
        long end = next_status(i + 1);
        bool ended = false;
        // An F7 stands as a chunk of its own; data after it is no longer part of the message.
        if (b == 0xF7) {
            ended = true;
            end = i + 1;
        } else if (end < length && bytes[end] == 0xF7) {
            ended = true;
            ++end;
        }
        long n = end - i;
        // Kept in the port across calls, so a message can span packets: F0 7E leaves it at 1, and
        // a following 01 F7 is taken as the rest and ends it. It is cleared after the hooks have
        // run, so they still see it set for the last chunk.
        port->in_sysex = 1;
        deliver_raw(2, bytes + i, n);
        // 7 is what the channel formula gives for an F0 status. Here the hook gets the chunk from
        // its first byte, while channel messages are passed from the byte after the status.
        port->info[0] = 7;
        port->info[1] = (b >= 0x80 ? (b & 0x0F) : 0) + port->channel_offset;
        if (parsed) parsed(s, port->info, port, bytes + i);
        deliver_raw(3, bytes + i, n);
        if (ended) port->in_sysex = 0;
        i = end;
    }
}

// --- Diagnostics ------------------------------------------------------------------------------

void sched_takedump(void) {
    t_scheduler *g = g_global;
    if (!g) return;
    post("time %.4f", load_relaxed(g->time));
    // Held while printing, so no clock can leave the list under the loop. Clocks of chained
    // schedulers appear here too.
    lock_guard l(g->listmutex);
    long i = 1;
    for (t_clock *c = g->clocks; c; c = c->next, ++i) post("%3ld: t %8.2f %8.2f", i, c->time, c->logical_time);
}

void sched_printqueue(void) {
    lock_guard l(qelem_lock());
    long i = 0;
    for (t_qelem *q = main_queue().head; q; q = q->next, ++i)
        post("%ld: %lx", i, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(q)));
}

void sched_printthreads(void) {}

void debug_printf(const char *fmt, ...) {
    // No debugger-message service here: the text goes to standard error.
    char text[200];
    va_list args;
    va_start(args, fmt);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Longer text is cut to 199 characters and a terminator; a null format gives empty text, as
    // does a formatting error.
    if (std::vsnprintf(text, sizeof text, fmt ? fmt : "", args) < 0) text[0] = 0;
#pragma GCC diagnostic pop
    va_end(args);
    // Printed through "%s" because the finished text may itself contain percent signs.
    std::fprintf(stderr, "%s", text);
}

}  // extern "C"
