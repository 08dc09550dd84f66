// Kernel-internal view of clocks, qelems and schedulers: the records, the
// global scheduler, the qelem lock and the services the scheduler files share.
#pragma once

#include <atomic>
#include <cstdint>

#include "kernel/foundation/atomic_fields.h"
#include "qor/qor_scheduler.h"
#include "qor/qor_threads.h"
#include "qor/qor_types.h"

namespace qor::kernel {

struct t_qelem;
struct t_scheduler;

// A clock: an object with the two-word header.
struct t_clock {
    void *messlist;
    t_ptr_int magic;
    t_clock *next;
    void *owner;
    method fn;
    t_clock **listhead;  // the list's head slot while set, else null
    double time;          // the sort key: logical_time + offset
    double logical_time;  // the time asked for
    t_scheduler *scheduler;
    object *purge_owner;
    t_qelem *main_qelem;
};

// Whether a clock is set (in a list). The marker changes under the list's
// lock; threads that only look, such as an unset of a clock that is not set,
// read it without the lock. A clock that leaves a setclock's list does so
// under a lock that the next thread to set it need not take: that thread
// finds the marker cleared, and the clearing publishes what was written to
// the clock before it.
inline bool clock_is_listed(t_clock *c) {
    return std::atomic_ref<t_clock **>(c->listhead).load(std::memory_order_acquire) != nullptr;
}
inline void clock_set_listhead(t_clock *c, t_clock **head) {
    std::atomic_ref<t_clock **>(c->listhead).store(head, std::memory_order_release);
}
inline t_clock **clock_listhead(t_clock *c) {
    return std::atomic_ref<t_clock **>(c->listhead).load(std::memory_order_acquire);
}

// Clock lists. A clock hangs from its scheduler's list (the global one when
// chained) or from a setclock's list of waiting clocks. Setclock lists share
// one lock, taken after the lock of a scheduler list, never before: a clock
// goes into a setclock's list only while both the lock of its scheduler's
// list and the setclock lock are held, and leaves it with the setclock lock
// held. So whoever holds the lock of a clock's scheduler list sees the clock
// in no list, in that list, or in a setclock's list that it may leave
// meanwhile, never going into one.
//
// Under the lock of the list that head starts: links c in at time + offset,
// after clocks with the same time, and marks it as hanging there. True when
// c became the head.
bool clock_list_insert(t_clock **head, t_clock *c, double time, double offset);
// Under the lock of the list c hangs from: takes it out and marks it unset.
void clock_list_unlink(t_clock *c);
// Under the lock of the list of s (the list of c's scheduler; null when it
// has none): takes c out of whatever list it hangs from.
void clock_unlink_listed(t_scheduler *s, t_clock *c);
// Takes c out of a setclock's list under the setclock lock; false when it
// hangs from none. Called with the lock of its scheduler's list held.
bool setclock_take_waiting(t_clock *c);
// The object maker's "setclock" constructor: the class is set up on first use.
void *setclock_construct(symbol *s, long argc, atom *argv);

struct t_qelem {
    t_qelem *next;
    void *owner;
    method fn;
    int16_t queued;
    object *purge_owner;
    int64_t *stats;
};

// time, audiotime and runstart are written by the thread that runs the
// scheduler (or sets its time) and read by any thread that sets a clock or
// asks the time: they are reached with load_relaxed and store_relaxed only.
struct t_scheduler {
    object ob;
    object *owner;
    t_clock *clocks;
    double time;
    double audiotime;
    double runstart;
    double cached;
    t_systhread_mutex listmutex;  // normal
    t_systhread_mutex runmutex;   // recursive; the global one is the global critical region
    t_atom_long chained;
    char pluginrun;
};

// The calling thread's current scheduler as set, null when none was set.
void *scheduler_current();

// The global scheduler, made by obex_init; null before.
t_scheduler *global_scheduler();
void scheduler_global_init();

// Whether s is chained to the global scheduler. The flag changes only while
// both its own and the global list's locks are held; others read it any time.
inline bool is_chained(t_scheduler *s) { return load(s->chained) != 0; }

// The scheduler whose list holds the clocks of s.
inline t_scheduler *list_owner(t_scheduler *s) { return (s && is_chained(s)) ? global_scheduler() : s; }

// Holds the lock of the list that keeps the clocks of s. The list is found
// again once its lock is held, since chaining may have moved the clocks
// meanwhile; while either lock is held it cannot change.
class clock_list_lock {
public:
    explicit clock_list_lock(t_scheduler *s);
    ~clock_list_lock();
    clock_list_lock(const clock_list_lock &) = delete;
    clock_list_lock &operator=(const clock_list_lock &) = delete;
    // The scheduler whose list is locked; null when s has none.
    t_scheduler *list() const { return list_; }

private:
    t_scheduler *list_ = nullptr;
};

// The clock class's free function.
void clock_dofree(t_clock *c);

// The scheduler's current time (the global scheduler's for null): inside the
// scheduler's time its logical time (the global one's when chained); outside
// it an estimate from the timer that advances in steps of more than 2 ms and
// does not go back. Unlike scheduler_gettime it never answers the audio time.
void scheduler_gettime_nocache(void *scheduler, double *time);

// Inserts (or moves) a clock: the one routine behind every clock setter.
void clock_insert2(t_clock *c, double time, double offset);
// Whether a clock set for this firing time is ever reached: one set from
// 3.2e10 ms on, or for no number, is left as it was.
bool clock_time_reachable(double time);
// With the lock of s held: links a clock that chaining took out of the other
// list into the list of s, at its logical time.
void clock_relink(t_scheduler *s, t_clock *c);

// Process-wide scheduler state read by several files.
// Overdrive in force: set by the "overdrive" preference and by the audio
// engine through the takeover record. Overdrive wanted: what the preference
// last asked for.
char overdrive_flag();
char overdrive_wanted();
// What the "overdrive" preference records when it changes: both values.
void overdrive_record(char on);
bool sched_stopped();
double effective_slop();
t_atom_long poll_throttle();
t_atom_long queue_throttle();
void event_serial_increment();
bool is_hosted();
std::atomic<int32_t> &scheduler_count();
std::atomic<int32_t> &chained_count();
void scheduler_free_imp(t_scheduler *s);

// The qelem lock and the two main-thread queues.
t_systhread_mutex qelem_lock();
struct qelem_queue {
    t_qelem *head = nullptr;
    t_qelem **tail = &head;
};
qelem_queue &main_queue();
qelem_queue &idle_queue();
// Under the qelem lock: unlinks q from the queue when it is in it.
bool queue_unlink(qelem_queue &queue, t_qelem *q);
void call_dequeue_trigger();
// Runs one qelem's function inside a context of kind 3.
void qelem_run(t_qelem *q);
// The function of a main-thread clock's qelem.
void clock_doexecute(t_clock *c);
// Runs a clock taken off its list: its main-thread qelem, or its function in a
// context of kind 4.
void clock_execute(t_clock *c);

// Deferred and scheduled calls that freeing their receiver drops.
bool is_defer_exec(method fn);
bool is_schedule_record(void *x);
void schedule_purgefree(void *record);
void defer_exec_record(void *record);

// Sets or clears the object's clocks-to-purge flag; -1 when it has no extension.
long object_obex_needsschedpurge_set(object *x, long flag);

// What the timer thread does next, at the timer's time now: the target is
// the firing time of the global list's head clock, or now + the idle wake
// when the list is empty; with no MIDI packet waiting and the target further
// away than the lead (0.1 ms with early wake, else 0) it sleeps until the
// lead before the target, for the given whole microseconds; otherwise it
// spins the rest of the way and polls.
constexpr double kTimerIdleWakeMs = 5000.0;
constexpr double kTimerEarlyWakeMs = 0.1;
struct timer_plan {
    double target;
    bool sleep;
    long long wait_us;
};
inline timer_plan timer_next(double now, const t_clock *head, bool packet, bool early_wake) {
    timer_plan p{head ? head->time : now + kTimerIdleWakeMs, false, 0};
    const double lead = early_wake ? kTimerEarlyWakeMs : 0.0;
    if (!packet && p.target - now > lead) {
        p.sleep = true;
        p.wait_us = static_cast<long long>((p.target - now - lead) * 1000.0 + 0.5);
    }
    return p;
}

// sched_init and sched_start of core start-up.
void sched_init();
void sched_start();
void sched_midi_reset_for_poll();

}  // namespace qor::kernel
