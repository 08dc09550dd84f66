// Clocks, qelems, the global scheduler's poll and queue services, the idle
// queue of a hosted process, private schedulers, deferred calls, quit tasks,
// the timer thread, MIDI parsing and closing the scheduler.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/scheduling/scheduler.h"
#include "probe_objects.h"
#include "race.h"
#include "test_support.h"
#include "qor/qor.h"
#include "qor/qor_logging.h"
#include "qor/qor_scheduler.h"

using qor::test::as_method;
using qor::test::log_caught_up;
using qor::test::log_count;

namespace {

// Far beyond the timer's real time, so that only the test's own polls fire these.
constexpr double kFar = 1e9;

struct recorder {
    std::mutex m;
    std::vector<std::string> calls;
    std::vector<double> times;
    void add(const std::string &s, double t = 0) {
        std::lock_guard<std::mutex> g(m);
        calls.push_back(s);
        times.push_back(t);
    }
};

recorder &rec() {
    static recorder r;
    return r;
}

struct tag {
    std::string name;
};

// A clock function: records its owner's name and the scheduler time it sees.
void record_fn(tag *t) { rec().add(t->name, clock_returntime()); }

void reset() {
    std::lock_guard<std::mutex> g(rec().m);
    rec().calls.clear();
    rec().times.clear();
}

std::vector<std::string> calls() {
    std::lock_guard<std::mutex> g(rec().m);
    return rec().calls;
}

std::vector<double> times() {
    std::lock_guard<std::mutex> g(rec().m);
    return rec().times;
}

// Installs counting trigger hooks for the length of a test, then puts the
// application's pumps back.
struct counting_triggers {
    static inline std::atomic<int> dequeue{0}, sysqueue{0}, poll{0};
    counting_triggers() {
        dequeue = sysqueue = poll = 0;
        sched_set_triggerscheddequeuemethod([] { ++dequeue; });
        sysqelem_set_triggersysqelemdequeuemethod([] { ++sysqueue; });
    }
    ~counting_triggers() {
        sched_set_triggerscheddequeuemethod(qorapplication_triggerscheddequeue);
        sysqelem_set_triggersysqelemdequeuemethod(qorapplication_triggersysqelemdequeue);
    }
};

// Polls at the timer's real time, which puts the global scheduler's time back
// after a test that polled at times of its own.
struct real_time_after {
    ~real_time_after() { sched_takepoll(0, systimer_gettime()); }
};

// Serves the main queue until it is empty.
void drain_queue() {
    for (int i = 0; i < 100; ++i) sched_dequeue();
}

}  // namespace

// --- Clocks and the global poll --------------------------------------------------

TEST(GlobalPoll, ClocksRunInTimeOrderTiesFirstInAndOffsetsLast) {
    real_time_after restore;
    reset();
    tag a{"a"}, b{"b"}, c{"c"}, d{"d"};
    void *ca = clock_new(&a, as_method(record_fn));
    void *cb = clock_new(&b, as_method(record_fn));
    void *cc = clock_new(&c, as_method(record_fn));
    void *cd = clock_new(&d, as_method(record_fn));
    clock_fset2(cc, kFar, 5.0);  // set first, but its offset sorts it after the others
    clock_fset(cd, kFar + 1);
    clock_fset(ca, kFar);
    clock_fset(cb, kFar);
    EXPECT_EQ(clock_isset_nolock(ca), 1);
    sched_takepoll(0, kFar + 10);
    EXPECT_EQ(calls(), (std::vector<std::string>{"a", "b", "d", "c"}));
    EXPECT_EQ(clock_isset_nolock(ca), 0);
    // The offset moves only the position: the clock still sees its requested time.
    EXPECT_DOUBLE_EQ(times()[3], kFar);
    for (void *x : {ca, cb, cc, cd}) object_free(x);
}

TEST(GlobalPoll, ResettingMovesAClockAndUnsetOrTooLateTimesDropIt) {
    real_time_after restore;
    reset();
    tag a{"a"}, b{"b"}, c{"c"};
    void *ca = clock_new(&a, as_method(record_fn));
    void *cb = clock_new(&b, as_method(record_fn));
    void *cc = clock_new(&c, as_method(record_fn));
    clock_fset(ca, kFar);
    clock_fset(cb, kFar + 1);
    clock_fset(ca, kFar + 2);  // moved behind b
    clock_fset(cc, kFar);
    clock_unset(cc);
    clock_fset(cc, 4e10);  // never reached: stays unscheduled
    EXPECT_EQ(clock_isset_nolock(cc), 0);
    sched_takepoll(0, kFar + 10);
    EXPECT_EQ(calls(), (std::vector<std::string>{"b", "a"}));
    for (void *x : {ca, cb, cc}) object_free(x);
}

TEST(GlobalPoll, LateClocksSeeTheirTimeWithinTheSlopAndNowBeyondIt) {
    real_time_after restore;
    reset();
    tag late10{"late10"}, late30{"late30"};
    void *c10 = clock_new(&late10, as_method(record_fn));
    void *c30 = clock_new(&late30, as_method(record_fn));
    clock_fset(c10, kFar - 10);
    clock_fset(c30, kFar - 30);
    sched_takepoll(0, kFar);
    ASSERT_EQ(calls(), (std::vector<std::string>{"late30", "late10"}));
    EXPECT_DOUBLE_EQ(times()[0], kFar);       // 30 ms late: now
    EXPECT_DOUBLE_EQ(times()[1], kFar - 10);  // 10 ms late: its own time
    object_free(c10);
    object_free(c30);
}

namespace {
std::atomic<int> g_fired{0};
void count_fn(void *) { ++g_fired; }

}  // namespace

TEST(GlobalPoll, ThePollThrottleBoundsOnePollAndIsLogged) {
    real_time_after restore;
    struct row {
        int due;
        int fired;
        bool logged;
    };
    for (row r : {row{100, 40, true}, row{39, 39, false}}) {
        SCOPED_TRACE(r.due);
        g_fired = 0;
        std::vector<void *> clocks;
        for (int i = 0; i < r.due; ++i) {
            clocks.push_back(clock_new(nullptr, as_method(count_fn)));
            clock_fset(clocks.back(), kFar);
        }
        const t_qorlog_level level = logging_get_pref_loglevel();
        logging_set_pref_loglevel(QORLOG_LEVEL_DEBUG);
        const int before = log_count("global scheduler throttled!");
        sched_takepoll(0, kFar + 1);
        EXPECT_EQ(g_fired.load(), r.fired);
        const bool caught_up = log_caught_up();
        logging_set_pref_loglevel(level);
        ASSERT_TRUE(caught_up);
        EXPECT_EQ(log_count("global scheduler throttled!") - before, r.logged ? 1 : 0);
        for (void *c : clocks) object_free(c);
    }
}

TEST(GlobalPoll, AClockSetFromItsOwnCallbackInThePastRunsInTheSamePoll) {
    real_time_after restore;
    g_fired = 0;
    struct again {
        void *clock;
        int left;
    } state{nullptr, 2};
    auto fn = +[](again *s) {
        ++g_fired;
        if (s->left-- > 0) clock_fset(s->clock, kFar);
    };
    state.clock = clock_new(&state, as_method(fn));
    clock_fset(state.clock, kFar);
    sched_takepoll(0, kFar + 1);
    EXPECT_EQ(g_fired.load(), 3);
    object_free(state.clock);
}

// --- Qelems and the queue services --------------------------------------------------

TEST(Qelems, SetsCoalesceUnsetCancelsAndOnlyTheFirstSetTriggers) {
    counting_triggers hooks;
    drain_queue();
    g_fired = 0;
    void *q = qelem_new(nullptr, as_method(count_fn));
    void *r = qelem_new(nullptr, as_method(count_fn));
    for (int i = 0; i < 5; ++i) qelem_set(q);
    qelem_set(r);
    EXPECT_EQ(counting_triggers::dequeue.load(), 1);
    sched_dequeue();
    EXPECT_EQ(g_fired.load(), 2);
    qelem_set(q);
    qelem_unset(q);
    qelem_unset(q);  // idle: nothing changes
    sched_dequeue();
    EXPECT_EQ(g_fired.load(), 2);
    qelem_set(q);
    qelem_free(q);  // freed while queued: the pump never sees it
    sched_dequeue();
    EXPECT_EQ(g_fired.load(), 2);
    qelem_free(r);
}

TEST(Qelems, TheQueueThrottleBoundsOneRunAndAsksAgain) {
    counting_triggers hooks;
    drain_queue();
    g_fired = 0;
    std::vector<void *> qs;
    for (int i = 0; i < 250; ++i) {
        qs.push_back(qelem_new(nullptr, as_method(count_fn)));
        qelem_set(qs.back());
    }
    counting_triggers::dequeue = 0;
    sched_dequeue();
    EXPECT_EQ(g_fired.load(), 100);
    EXPECT_EQ(counting_triggers::dequeue.load(), 1);
    sched_dequeue();
    sched_dequeue();
    EXPECT_EQ(g_fired.load(), 250);
    EXPECT_EQ(counting_triggers::dequeue.load(), 2);  // the run that emptied it does not ask
    void *old = sched_disablequeue(reinterpret_cast<void *>(1));
    qelem_set(qs[0]);
    sched_dequeue();
    EXPECT_EQ(g_fired.load(), 250);
    EXPECT_EQ(counting_triggers::dequeue.load(), 4);  // the set on an empty queue, then the disabled run
    sched_disablequeue(old);
    sched_dequeue();
    EXPECT_EQ(g_fired.load(), 251);
    for (void *q : qs) qelem_free(q);
}

TEST(Qelems, AQelemSetFromItsOwnFunctionRunsOnceMore) {
    drain_queue();
    struct self {
        void *q;
        int runs;
    } s{nullptr, 0};
    auto fn = +[](self *x) {
        if (++x->runs == 1) qelem_set(x->q);
    };
    s.q = qelem_new(&s, as_method(fn));
    qelem_set(s.q);
    sched_dequeue();
    EXPECT_EQ(s.runs, 1);
    sched_dequeue();
    EXPECT_EQ(s.runs, 2);
    qelem_free(s.q);
}

TEST(SystemQueue, ServesUpToTheThrottleAndAsksAgain) {
    counting_triggers hooks;
    g_fired = 0;
    auto fn = +[](void *, void *) { ++g_fired; };
    std::vector<void *> elements;
    for (int i = 0; i < 1500; ++i) {
        elements.push_back(sysqelem_new(nullptr, as_method(fn), 0, 0));
        sysqelem_set(elements.back());
        sysqelem_set(elements.back());
    }
    void *unset = elements[1499];
    EXPECT_EQ(sysqelem_unset(unset), 1);
    EXPECT_EQ(sysqelem_unset(unset), 0);
    counting_triggers::sysqueue = 0;
    sysqelem_dequeue();
    EXPECT_EQ(g_fired.load(), 1000);
    EXPECT_EQ(counting_triggers::sysqueue.load(), 1);
    sysqelem_dequeue();
    EXPECT_EQ(g_fired.load(), 1499);
    EXPECT_EQ(counting_triggers::sysqueue.load(), 1);
    sysqelem_dequeue();  // empty: no trigger
    EXPECT_EQ(counting_triggers::sysqueue.load(), 1);
    for (void *e : elements) object_free(e);
}

// --- Private schedulers ---------------------------------------------------------------

TEST(PrivateScheduler, ARunFiresDueClocksAtTheirOwnTimesAndEndsAtItsTarget) {
    reset();
    void *s = scheduler_new(nullptr, nullptr, nullptr);
    scheduler_is_run_by_pluginterface(s);  // its time is its logical time
    tag a{"10"}, b{"20"}, c{"30"};
    void *ca = clock_new_withscheduler(&a, as_method(record_fn), s);
    void *cb = clock_new_withscheduler(&b, as_method(record_fn), s);
    void *cc = clock_new_withscheduler(&c, as_method(record_fn), s);
    clock_fset(cc, 30);
    clock_fset(ca, 10);
    clock_fset(cb, 20);
    scheduler_run(s, 25);
    EXPECT_EQ(calls(), (std::vector<std::string>{"10", "20"}));
    EXPECT_EQ(times(), (std::vector<double>{10, 20}));
    double t = 0;
    scheduler_gettime(s, &t);
    EXPECT_DOUBLE_EQ(t, 25);
    EXPECT_EQ(clock_isset_nolock(cc), 1);

    // Shifting delays what is pending; chaining moves it to the global list and back.
    scheduler_shift(s, 100);
    scheduler_run(s, 100);
    EXPECT_EQ(calls().size(), 2u);
    scheduler_chaintoglobal(s, 1);
    scheduler_run(s, 1000);  // a chained scheduler's clocks fire with the global poll
    EXPECT_EQ(calls().size(), 2u);
    scheduler_chaintoglobal(s, 0);
    scheduler_run(s, 130);
    EXPECT_EQ(calls(), (std::vector<std::string>{"10", "20", "30"}));

    clock_fset(ca, 500);
    object_free(s);  // unsets its clocks
    EXPECT_EQ(clock_isset_nolock(ca), 0);
    clock_unset(ca);
    for (void *x : {ca, cb, cc}) object_free(x);
}

// Threads chaining and unchaining one scheduler at once take the two list
// locks in one order (no deadlock), and its clock moves with every change
// without being lost or doubled.
TEST(PrivateScheduler, ChainingFromSeveralThreadsAtOnceKeepsOneLockOrder) {
    reset();
    void *s = scheduler_new(nullptr, nullptr, nullptr);
    scheduler_is_run_by_pluginterface(s);
    tag a{"pending"};
    void *ca = clock_new_withscheduler(&a, as_method(record_fn), s);
    clock_fset(ca, kFar);

    constexpr int kThreads = 4, kChanges = 50000;
    qor::test::run_unless_stuck(kThreads, std::chrono::seconds(30), "scheduler_chaintoglobal deadlocked", [&](int t) {
        for (int i = 0; i < kChanges; ++i) scheduler_chaintoglobal(s, (i + t) % 2);
    });

    scheduler_chaintoglobal(s, 0);
    EXPECT_EQ(clock_isset_nolock(ca), 1);
    scheduler_run(s, kFar);
    EXPECT_EQ(calls(), std::vector<std::string>{"pending"});
    object_free(s);
    object_free(ca);
}

// A clock unset while another thread chains or unchains its scheduler stays
// unset: the chaining, which moves the scheduler's clocks to the other list,
// does not put it back.
TEST(PrivateScheduler, AClockUnsetWhileItsSchedulerIsChainedStaysUnset) {
    void *s = scheduler_new(nullptr, nullptr, nullptr);
    tag a{"moved"};
    void *ca = clock_new_withscheduler(&a, as_method(record_fn), s);
    constexpr int kRounds = 5000;
    long chain = 0;  // each round chains or unchains: the other of the round before
    int lag = 0;     // and the unset comes a little later each round, to meet the chaining at every step
    std::atomic<int> ready{0};
    int came_back = 0;
    qor::test::race_rounds(
        2, kRounds,
        [&](int round) {
            clock_fset(ca, kFar);
            chain = 1 - round % 2;
            lag = round % 400;
            ready = 0;
        },
        [&](int thread) {
            // Both threads leave the round's start within a few instructions of each other.
            ready.fetch_add(1);
            while (ready.load() < 2) std::this_thread::yield();
            if (thread == 0) {
                scheduler_chaintoglobal(s, chain);
            } else {
                for (int i = 0; i < lag; ++i) ready.load(std::memory_order_relaxed);
                clock_unset(ca);
            }
        },
        [&](int) { came_back += clock_isset_nolock(ca) != 0; });
    EXPECT_EQ(came_back, 0) << "unset clocks set again in " << came_back << " of " << kRounds << " rounds";
    object_free(s);
    object_free(ca);
}

// --- Freeing an owner purges its clocks and queued calls --------------------------------

TEST(Purge, FreeingAnOwnerDropsItsClocksScheduledAndDeferredCalls) {
    real_time_after restore;
    drain_queue();
    g_fired = 0;
    auto *p = static_cast<qor::test::probe *>(object_alloc(qor::test::probe_class()));
    void *c = clock_new(p, as_method(count_fn));
    clock_fset(c, kFar);
    auto call = +[](void *, symbol *, short, atom *) { ++g_fired; };
    atom av[2];
    atom_setlong(av, 1);
    atom_setlong(av + 1, 2);
    schedulef(p, as_method(call), kFar, nullptr, 2, av);
    defer_low(p, as_method(call), nullptr, 2, av);
    object_free(p);
    sched_takepoll(0, kFar + 1);
    drain_queue();
    EXPECT_EQ(g_fired.load(), 0);
    EXPECT_EQ(clock_isset_nolock(c), 0);
    object_free(c);
}

// --- Deferred and scheduled calls, quit tasks -----------------------------------------

namespace {
struct deferred_log {
    std::mutex m;
    std::vector<std::string> calls;
};
deferred_log &dlog() {
    static deferred_log d;
    return d;
}
void note_call(void *, symbol *s, short argc, atom *argv) {
    std::lock_guard<std::mutex> g(dlog().m);
    std::string text = s ? s->name : "-";
    for (short i = 0; i < argc; ++i) text += " " + std::to_string(atom_getlong(argv + i));
    dlog().calls.push_back(text);
}
std::vector<std::string> take_calls() {
    std::lock_guard<std::mutex> g(dlog().m);
    std::vector<std::string> out;
    out.swap(dlog().calls);
    return out;
}
}  // namespace

TEST(Defer, OnTheMainThreadAtOnceElsewhereQueued) {
    real_time_after restore;
    drain_queue();
    take_calls();
    atom a;
    atom_setlong(&a, 7);
    EXPECT_EQ(defer(nullptr, as_method(note_call), gensym("now"), 1, &a), nullptr);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"now 7"}));

    void *record = nullptr;
    std::thread other([&] { record = defer(nullptr, as_method(note_call), gensym("later"), 1, &a); });
    other.join();
    EXPECT_NE(record, nullptr);
    EXPECT_TRUE(take_calls().empty());
    defer_low(nullptr, as_method(note_call), gensym("low"), 0, nullptr);
    defer_front(nullptr, as_method(note_call), gensym("front"), 0, nullptr);
    sched_dequeue();
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"front", "later 7", "low"}));

    defer_sys_low(nullptr, as_method(note_call), gensym("sys"), 0, nullptr);
    sysqelem_dequeue();
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"sys"}));

    // No function: nothing is called, at once or from the queue.
    EXPECT_EQ(defer(nullptr, nullptr, gensym("none"), 1, &a), nullptr);
    EXPECT_NE(defer_low(nullptr, nullptr, gensym("none"), 1, &a), nullptr);
    sched_dequeue();
    EXPECT_TRUE(take_calls().empty());
}

TEST(Defer, ScheduledCallsRunOnTheSchedulerWithTheirAtoms) {
    real_time_after restore;
    take_calls();
    atom av[2];
    atom_setlong(av, 3);
    atom_setlong(av + 1, 4);
    schedulef(nullptr, as_method(note_call), kFar, gensym("at"), 2, av);
    atom_setlong(av, 99);  // the atoms were copied
    sched_takepoll(0, kFar - 1);
    EXPECT_TRUE(take_calls().empty());
    sched_takepoll(0, kFar);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"at 3 4"}));
}

// The time of schedule and schedulef is absolute: the clock is set for it, on
// the scheduler that serves the object, however far that scheduler's time is
// from the caller's; a time already past is the scheduler's time then.
TEST(Defer, AScheduledCallAtAnAbsoluteTimeFiresAtExactlyThatTime) {
    real_time_after restore;
    static std::vector<double> seen;
    seen.clear();
    auto fn = +[](void *, symbol *, short, atom *) { seen.push_back(clock_returntime()); };
    schedulef(nullptr, as_method(fn), kFar + 0.25, nullptr, 0, nullptr);
    schedule(nullptr, as_method(fn), static_cast<t_atom_long>(kFar) + 1, nullptr, 0, nullptr);
    sched_takepoll(0, kFar + 0.24);
    EXPECT_TRUE(seen.empty());
    sched_takepoll(0, kFar + 0.25);
    sched_takepoll(0, kFar + 1);
    EXPECT_EQ(seen, (std::vector<double>{kFar + 0.25, kFar + 1}));

    seen.clear();
    void *s = scheduler_new(nullptr, nullptr, nullptr);
    scheduler_is_run_by_pluginterface(s);
    scheduler_settime(s, 10);
    auto *p = static_cast<qor::test::probe *>(object_alloc(qor::test::probe_class()));
    object_obex_storeflags(p, gensym("#S"), static_cast<object *>(s), OWNFLAG_KEEP);
    schedulef(p, as_method(fn), 100, nullptr, 0, nullptr);
    scheduler_run(s, 99.5);
    EXPECT_TRUE(seen.empty());
    scheduler_run(s, 100);
    schedulef(p, as_method(fn), 50, nullptr, 0, nullptr);  // past: at 100
    scheduler_run(s, 100);
    EXPECT_EQ(seen, (std::vector<double>{100, 100}));
    object_free(p);
    object_free(s);
}

// A call for a time the scheduler never reaches (3.2e10 ms on, or no number)
// is never made: its record is not kept for good, and none is returned.
TEST(Defer, ACallForATimeNeverReachedIsNotKept) {
    real_time_after restore;
    static int made = 0;
    made = 0;
    auto fn = +[](void *, symbol *, short, atom *) { ++made; };
    const double never[] = {3.2e10, 1e300, HUGE_VAL, std::nan("")};
    for (double t : never) {
        SCOPED_TRACE(t);
        // An absolute time that is no number is not after now: it is now.
        if (!std::isnan(t)) EXPECT_EQ(schedulef(nullptr, as_method(fn), t, nullptr, 0, nullptr), nullptr);
        EXPECT_EQ(schedule_fdelay(nullptr, as_method(fn), t, nullptr, 0, nullptr), nullptr);
        EXPECT_EQ(schedule_fdefer(nullptr, as_method(fn), t, nullptr, 0, nullptr), nullptr);
    }
    EXPECT_EQ(schedule(nullptr, as_method(fn), INT64_MAX, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(schedule_delay(nullptr, as_method(fn), INT64_MAX, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(schedule_defer(nullptr, as_method(fn), INT64_MAX, nullptr, 0, nullptr), nullptr);
    void *soon = schedule_fdelay(nullptr, as_method(fn), -5.0, nullptr, 0, nullptr);
    EXPECT_NE(soon, nullptr);
    sched_takepoll(0, systimer_gettime());
    EXPECT_EQ(made, 1);
}

TEST(QuitTasks, RunNewestFirstAndRemovalsTakeTheFirstMatch) {
    static std::vector<std::string> ran;
    ran.clear();
    auto task = +[](const char *name) { ran.push_back(name); };
    static char a[] = "A", b[] = "B", c[] = "C";
    quittask_install(as_method(task), a);
    quittask_install(as_method(task), b);
    quittask_install(as_method(task), c);
    quittask_remove2(as_method(task), c);
    quittask_exec();
    EXPECT_EQ(ran, (std::vector<std::string>{"B", "A"}));
    quittask_exec();  // empty now
    EXPECT_EQ(ran.size(), 2u);
}

// --- The idle queue ---------------------------------------------------------------------

namespace {
constexpr const char *kHostedChild = "QOR_SCHEDULER_TEST_HOSTED_CHILD";

std::vector<std::string> g_idle_ran;
struct idle_element {
    std::string name;
    void *q = nullptr;
    std::vector<void *> unsets;  // idle elements it unsets when it runs
};
void idle_run(idle_element *e) {
    g_idle_ran.push_back(e->name);
    for (void *q : e->unsets) qelem_idleunset(q);
}
}  // namespace

// Outside a hosted process idle qelems are ordinary qelems of the main queue.
TEST(IdleQueue, UnhostedIdleQelemsAreMainQueueQelems) {
    ASSERT_EQ(qor_target_flags_get() & QOR_TARGET_HOSTED, 0);
    counting_triggers hooks;
    drain_queue();
    g_idle_ran.clear();
    idle_element a{"a", nullptr, {}}, b{"b", nullptr, {}};
    a.q = qelem_new(&a, as_method(idle_run));
    b.q = qelem_new(&b, as_method(idle_run));
    counting_triggers::dequeue = 0;
    qelem_idleset(a.q);
    qelem_idlefront(b.q);
    EXPECT_EQ(counting_triggers::dequeue.load(), 1);
    EXPECT_EQ(sched_idledequeue(), 1);  // nothing there
    EXPECT_TRUE(g_idle_ran.empty());
    sched_dequeue();
    EXPECT_EQ(g_idle_ran, (std::vector<std::string>{"b", "a"}));
    qelem_idleset(a.q);
    qelem_idleunset(a.q);
    qelem_idleset(b.q);
    qelem_idlefree(b.q);
    sched_dequeue();
    EXPECT_EQ(g_idle_ran.size(), 2u);
    qelem_idlefree(a.q);
}

// In a process hosted by another, idle qelems wait in their own queue, which
// only the host serves (sched_idledequeue); setting them wakes no pump. Runs
// in a child started as a hosted process.
TEST(IdleQueue, HostedTheIdleQueueIsServedOnlyByTheHost) {
    if (!std::getenv(kHostedChild)) {
        auto r = qor::test::run_program("/proc/self/exe",
                                        {"--gtest_filter=IdleQueue.HostedTheIdleQueueIsServedOnlyByTheHost"},
                                        {"QOR_TEST_TARGET_FLAGS=0x16", std::string(kHostedChild) + "=1"});
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
        return;
    }
    ASSERT_NE(qor_target_flags_get() & QOR_TARGET_HOSTED, 0);
    counting_triggers hooks;
    drain_queue();
    g_idle_ran.clear();
    std::vector<idle_element> e(3);
    for (size_t i = 0; i < e.size(); ++i) {
        e[i].name = std::string(1, static_cast<char>('a' + i));
        e[i].q = qelem_new(&e[i], as_method(idle_run));
    }
    counting_triggers::dequeue = 0;
    qelem_idleset(e[0].q);
    qelem_idleset(e[1].q);
    qelem_idleset(e[0].q);  // once
    qelem_idlefront(e[2].q);
    qelem_idlefront(e[1].q);  // from the middle to the head
    EXPECT_EQ(counting_triggers::dequeue.load(), 0);
    drain_queue();
    EXPECT_TRUE(g_idle_ran.empty());
    EXPECT_EQ(sched_idledequeue(), 1);
    EXPECT_EQ(g_idle_ran, (std::vector<std::string>{"b", "c", "a"}));

    g_idle_ran.clear();
    qelem_idleset(e[0].q);
    qelem_idleset(e[1].q);
    qelem_idleunset(e[0].q);
    qelem_idlefree(e[1].q);  // taken out of the idle queue before it goes
    EXPECT_EQ(sched_idledequeue(), 1);
    EXPECT_TRUE(g_idle_ran.empty());

    // A deferred call of idle priority waits there too.
    take_calls();
    defer_front(nullptr, as_method(note_call), gensym("idlepriority"), 0, nullptr);
    drain_queue();
    EXPECT_TRUE(take_calls().empty());
    sched_idledequeue();
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"idlepriority"}));

    // One run serves at most the queue throttle. Its answer is 0 only when ten
    // or more of the elements it counted were gone before their turn.
    std::vector<idle_element> many(150);
    for (size_t i = 0; i < many.size(); ++i) {
        many[i].name = std::to_string(i);
        many[i].q = qelem_new(&many[i], as_method(idle_run));
    }
    g_idle_ran.clear();
    for (idle_element &m : many) qelem_idleset(m.q);
    EXPECT_EQ(sched_idledequeue(), 1);
    EXPECT_EQ(g_idle_ran.size(), 100u);
    EXPECT_EQ(g_idle_ran.back(), "99");
    EXPECT_EQ(sched_idledequeue(), 1);
    EXPECT_EQ(g_idle_ran.size(), 150u);
    struct row {
        size_t unset;
        long answer;
    };
    for (row r : {row{9, 1}, row{10, 0}}) {
        SCOPED_TRACE(r.unset);
        g_idle_ran.clear();
        for (size_t i = 0; i <= 20; ++i) qelem_idleset(many[i].q);
        many[0].unsets.clear();
        for (size_t i = 21 - r.unset; i <= 20; ++i) many[0].unsets.push_back(many[i].q);
        EXPECT_EQ(sched_idledequeue(), r.answer);
        EXPECT_EQ(g_idle_ran.size(), 21 - r.unset);
    }
    many[0].unsets.clear();
    for (idle_element &m : many) qelem_idlefree(m.q);
    qelem_idlefree(e[0].q);
    qelem_idlefree(e[2].q);
}

// --- Stop and resume -----------------------------------------------------------------------

TEST(StopResume, StoppingDropsClocksAndAlertsOnce) {
    real_time_after restore;
    g_fired = 0;
    void *c = clock_new(nullptr, as_method(count_fn));
    clock_fset(c, kFar);
    testing::internal::CaptureStderr();
    sched_stop();
    sched_stop();
    qor::test::serve_posts();
    std::string err = testing::internal::GetCapturedStderr();
    size_t first = err.find("Choose Resume to restart the scheduler.");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(err.find("Choose Resume", first + 1), std::string::npos);
    EXPECT_EQ(clock_isset_nolock(c), 0);
    clock_fset(c, kFar);
    sched_takepoll(0, kFar + 1);  // stopped: dropped, not run
    EXPECT_EQ(g_fired.load(), 0);
    sched_restart();
    clock_fset(c, kFar);
    sched_takepoll(0, kFar + 1);
    EXPECT_EQ(g_fired.load(), 1);
    object_free(c);
}

// --- The timer thread and the pumps ----------------------------------------------------------

TEST(TimerThread, AnEarlierClockWakesTheTimerAndFiresThroughThePumps) {
    static std::atomic<double> fired_at{-1};
    fired_at = -1;
    g_fired = 0;
    void *late = clock_new(nullptr, as_method(count_fn));
    void *soon = clock_new(nullptr, as_method(+[](void *) { fired_at = systimer_gettime(); }));
    clock_fdelay(late, 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the timer now waits for the late one
    double set_at = systimer_gettime();
    clock_fdelay(soon, 1);
    for (int i = 0; i < 50 && fired_at.load() < 0; ++i) qorapplication_pumps_run(20);
    ASSERT_GE(fired_at.load(), 0);
    EXPECT_LT(fired_at.load() - set_at, 300);  // about 1 ms; generous for a loaded machine
    EXPECT_EQ(g_fired.load(), 0);
    object_free(late);
    object_free(soon);
}

TEST(TimerThread, WithOverdriveClocksFireOnTheTimerThread) {
    auto *takeover = static_cast<t_sched_takeover *>(gensym("__takeover")->binding);
    ASSERT_NE(takeover, nullptr);
    static std::atomic<int> on_timer{-1};
    on_timer = -1;
    void *c = clock_new(nullptr, as_method(+[](void *) { on_timer = static_cast<int>(systhread_istimerthread()); }));
    // Set as the engine sets it, from another thread than the timer's.
    std::atomic_ref<char> overdrive(*takeover->overdrive);
    overdrive.store(1);
    clock_fdelay(c, 2);
    for (int i = 0; i < 200 && on_timer.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    overdrive.store(0);
    EXPECT_EQ(on_timer.load(), 1);
    object_free(c);
}

// The timer thread's wait, from the head of the global list: with nothing to
// do it sleeps the idle wake (5 s) and looks again; otherwise it wakes the
// lead (0.1 ms with early wake) before the head clock and spins the rest, and
// a waiting MIDI packet makes it poll at once. A 5 s wait is too long for a
// test, so this pins the wait the thread computes rather than the thread.
TEST(TimerThread, ItSleepsUntilTheLeadBeforeTheHeadClockOrTheIdleWake) {
    using qor::kernel::timer_next;
    struct row {
        const char *what;
        bool clock;
        double ahead;  // of the head clock
        bool packet, early;
        bool sleep;
        long long wait_us;
        double target;
    };
    const double now = 1000;
    for (const row &r : {row{"idle, early wake", false, 0, false, true, true, 4999900, 6000},
                         row{"idle", false, 0, false, false, true, 5000000, 6000},
                         row{"a clock 1 s ahead, early wake", true, 1000, false, true, true, 999900, 2000},
                         row{"a clock 1 s ahead", true, 1000, false, false, true, 1000000, 2000},
                         row{"within the lead: spin", true, 0.05, false, true, false, 0, 1000.05},
                         row{"the same without early wake", true, 0.05, false, false, true, 50, 1000.05},
                         row{"due", true, 0, false, false, false, 0, 1000},
                         row{"late", true, -0.5, false, true, false, 0, 999.5},
                         row{"to the nearest microsecond", true, 1.2345678, false, false, true, 1235, 1001.2345678},
                         row{"a packet waits", true, 1000, true, true, false, 0, 2000}}) {
        SCOPED_TRACE(r.what);
        qor::kernel::t_clock head{};
        head.time = now + r.ahead;
        const auto plan = timer_next(now, r.clock ? &head : nullptr, r.packet, r.early);
        EXPECT_EQ(plan.sleep, r.sleep);
        EXPECT_EQ(plan.wait_us, r.wait_us);
        EXPECT_DOUBLE_EQ(plan.target, r.target);
    }
}

// --- MIDI parsing ---------------------------------------------------------------------------

namespace {
struct midi_event {
    std::string what;
    std::vector<int> bytes;
    bool operator==(const midi_event &) const = default;
};
std::vector<midi_event> g_midi;
}  // namespace

TEST(Midi, PacketsSplitIntoRawAndParsedMessages) {
    sched_set_midiin_sendinput_method([](long kind, void *, t_atom_long *, t_sched_midiport *,
                                         const unsigned char *b, long n) {
        g_midi.push_back({"raw" + std::to_string(kind), std::vector<int>(b, b + n)});
    });
    sched_set_stdin_sendinput_method([](void *, t_atom_long *info, t_sched_midiport *, const unsigned char *b) {
        g_midi.push_back({"parsed" + std::to_string(info[0]) + "/" + std::to_string(info[1]), {b[0]}});
    });
    t_sched_midiport port{};
    port.channel_offset = 16;
    const unsigned char bytes[] = {0x90, 0x3C, 0x64, 0xF8, 0xC0, 0x05};
    sched_midipacket_scheduler(&port, bytes, sizeof bytes, nullptr, 0);
    std::vector<midi_event> want{{"raw2", {0x90, 0x3C, 0x64}}, {"parsed1/16", {0x3C}}, {"raw1", {0xF8}},
                                 {"raw2", {0xC0, 0x05}},       {"parsed4/16", {0x05}}};
    EXPECT_EQ(g_midi, want);

    // A system exclusive message across two buffers, and one cut by a status byte.
    g_midi.clear();
    const unsigned char first[] = {0xF0, 0x01, 0x02};
    const unsigned char second[] = {0x03, 0xF7};
    sched_midipacket_scheduler(&port, first, sizeof first, nullptr, 0);
    EXPECT_EQ(port.in_sysex, 1);
    sched_midipacket_scheduler(&port, second, sizeof second, nullptr, 0);
    EXPECT_EQ(port.in_sysex, 0);
    EXPECT_EQ(g_midi[0], (midi_event{"raw2", {0xF0, 0x01, 0x02}}));
    EXPECT_EQ(g_midi[3], (midi_event{"raw2", {0x03, 0xF7}}));
    g_midi.clear();
    const unsigned char cut[] = {0xF0, 0x01, 0x90, 0x3C, 0x64};
    sched_midipacket_scheduler(&port, cut, sizeof cut, nullptr, 0);
    ASSERT_GE(g_midi.size(), 5u);
    EXPECT_EQ(g_midi[3], (midi_event{"raw2", {0xF7}}));
    EXPECT_EQ(g_midi[4], (midi_event{"raw3", {0xF7}}));
    EXPECT_EQ(port.in_sysex, 0);

    // A channel message cut short by the end of the buffer is not read past it.
    g_midi.clear();
    const unsigned char shorty[] = {0x90, 0x3C};
    sched_midipacket_scheduler(&port, shorty, sizeof shorty, nullptr, 0);
    EXPECT_EQ(g_midi, (std::vector<midi_event>{{"raw2", {0x90, 0x3C}}}));
    sched_set_midiin_sendinput_method(nullptr);
    sched_set_stdin_sendinput_method(nullptr);
}

// --- Background tasks --------------------------------------------------------------------------

namespace {
struct task_log {
    std::mutex m;
    std::vector<std::string> events;
    void add(const std::string &e) {
        std::lock_guard<std::mutex> g(m);
        events.push_back(e);
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> g(m);
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
};
task_log &tlog() {
    static task_log t;
    return t;
}
std::atomic<bool> g_release{false};

void blocking_task(void *, void *args, void *) {
    while (!g_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    tlog().add(std::string("task ") + static_cast<const char *>(args));
}
void plain_task(void *, void *args, void *) { tlog().add(std::string("task ") + static_cast<const char *>(args)); }
void note_completion(void *, void *args, void *) {
    tlog().add(std::string(systhread_ismainthread() ? "main " : "worker ") + static_cast<const char *>(args));
}

struct target {
    object ob;
    std::atomic<int> hits;
};
void target_hit(target *x) { ++x->hits; }
qorclass *target_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("bt_target", nullptr, nullptr, sizeof(target), nullptr, 0);
        class_addmethod(k, as_method(target_hit), "hit", 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Holds all four workers until released.
struct busy_workers {
    void *requests[4] = {};
    busy_workers() {
        g_release = false;
        for (void *&r : requests) backgroundtask_execute(nullptr, const_cast<char *>("blocker"), blocking_task,
                                                         nullptr, &r, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // every worker has taken one
    }
    ~busy_workers() {
        g_release = true;
        for (void *r : requests) backgroundtask_join(r);
        tlog().take();
    }
};
}  // namespace

TEST(BackgroundTasks, CompletionsRunOnTheWorkerOrOnTheMainThread) {
    tlog().take();
    void *worker_side = nullptr, *main_side = nullptr;
    ASSERT_EQ(backgroundtask_execute(nullptr, const_cast<char *>("w"), plain_task, note_completion, &worker_side, 0), 0);
    ASSERT_EQ(backgroundtask_execute(nullptr, const_cast<char *>("m"), plain_task, note_completion, &main_side,
                                     BACKGROUNDTASK_FLAG_MAINTHREAD_COMPLETION),
              0);
    backgroundtask_join(worker_side);
    backgroundtask_join(main_side);
    EXPECT_EQ(backgroundtask_join(worker_side), -1);  // finished: not found any more
    for (int i = 0; i < 100; ++i) {
        std::vector<std::string> seen;
        {
            std::lock_guard<std::mutex> g(tlog().m);
            seen = tlog().events;
        }
        if (std::find(seen.begin(), seen.end(), "main m") != seen.end()) break;
        qorapplication_pumps_run(10);
    }
    std::vector<std::string> events = tlog().take();
    for (const char *e : {"task w", "worker w", "task m", "main m"})
        EXPECT_NE(std::find(events.begin(), events.end(), e), events.end()) << e;
}

TEST(BackgroundTasks, CancellingAndPurgingDropQueuedRequests) {
    tlog().take();
    auto *owner = static_cast<target *>(object_alloc(target_class()));
    {
        busy_workers busy;
        void *queued = nullptr;
        backgroundtask_execute(nullptr, const_cast<char *>("cancelled"), plain_task, note_completion, &queued, 0);
        EXPECT_EQ(backgroundtask_cancel(queued), 0);
        for (int i = 0; i < 3; ++i)
            backgroundtask_execute(owner, const_cast<char *>("purged"), plain_task, note_completion, nullptr, 0);
        backgroundtask_purge_object(&owner->ob);
        // A method request with no reply only sends its message.
        backgroundtask_execute_method(&owner->ob, gensym("hit"), 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0);
    }
    backgroundtask_join_object(&owner->ob);
    EXPECT_EQ(owner->hits.load(), 1);
    EXPECT_TRUE(tlog().take().empty());
    object_free(owner);
}

TEST(BackgroundTasks, CancellingARunningRequestWaitsForIt) {
    tlog().take();
    g_release = false;
    void *r = nullptr;
    backgroundtask_execute(nullptr, const_cast<char *>("slow"), blocking_task, note_completion, &r, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        g_release = true;
    });
    EXPECT_EQ(backgroundtask_cancel(r), 1);
    releaser.join();
    EXPECT_EQ(tlog().take(), (std::vector<std::string>{"task slow", "worker slow"}));
}

TEST(CallQueue, ValuesArriveInBatchesOfAtMost32) {
    real_time_after restore;
    static std::vector<intptr_t> got;
    got.clear();
    auto fn = +[](void *, void *v) { got.push_back(reinterpret_cast<intptr_t>(v)); };
    void *q = schedule_queue_new(nullptr, as_method(fn));
    ASSERT_NE(q, nullptr);
    int accepted = 0;
    for (intptr_t i = 1; i <= 40; ++i) accepted += schedule_queue(q, reinterpret_cast<void *>(i)) == 0;
    EXPECT_EQ(accepted, 32);  // the rest are dropped: the queue is full
    sched_takepoll(0, kFar);
    ASSERT_EQ(got.size(), 32u);
    EXPECT_EQ(got.front(), 1);
    EXPECT_EQ(got.back(), 32);
    std::thread pusher([&] { schedule_queue(q, reinterpret_cast<void *>(41)); });
    pusher.join();
    sched_takepoll(0, kFar + 1e6);
    EXPECT_EQ(got.back(), 41);
    schedule_queue(q, reinterpret_cast<void *>(42));
    schedule_queue_free(q);  // what is left is delivered as it goes
    EXPECT_EQ(got.back(), 42);
}

// The owner frees the queue from its own function, on the value that says it
// is done: the values after it are still delivered, once, by the free, and
// the delivery under way stops there.
TEST(CallQueue, FreeingTheQueueFromItsOwnFunctionEndsTheDeliveryThere) {
    real_time_after restore;
    static std::vector<intptr_t> got;
    static void *queue = nullptr;
    got.clear();
    auto fn = +[](void *, void *v) {
        got.push_back(reinterpret_cast<intptr_t>(v));
        if (reinterpret_cast<intptr_t>(v) == 3) schedule_queue_free(queue);
    };
    queue = schedule_queue_new(nullptr, as_method(fn));
    ASSERT_NE(queue, nullptr);
    for (intptr_t i = 1; i <= 6; ++i) ASSERT_EQ(schedule_queue(queue, reinterpret_cast<void *>(i)), 0);
    sched_takepoll(0, kFar);
    EXPECT_EQ(got, (std::vector<intptr_t>{1, 2, 3, 4, 5, 6}));
}

// Several threads add values at once while the poll delivers them: every
// value that schedule_queue accepted arrives exactly once, and the values of
// one thread arrive in the order it added them.
TEST(CallQueue, ConcurrentProducersHaveEveryAcceptedValueDeliveredOnce) {
    real_time_after restore;
    constexpr int kThreads = 4;
    constexpr intptr_t kPerThread = 20000;
    static std::mutex got_mutex;
    static std::vector<intptr_t> got;
    {
        std::lock_guard<std::mutex> g(got_mutex);
        got.clear();
    }
    auto fn = +[](void *, void *v) {
        std::lock_guard<std::mutex> g(got_mutex);
        got.push_back(reinterpret_cast<intptr_t>(v));
    };
    void *q = schedule_queue_new(nullptr, as_method(fn));
    ASSERT_NE(q, nullptr);
    std::vector<std::vector<intptr_t>> accepted(kThreads);
    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&, t] {
            for (intptr_t i = 1; i <= kPerThread; ++i) {
                const intptr_t value = (static_cast<intptr_t>(t) << 32) | i;
                // A full queue drops the value: offer it again until the poll makes room.
                bool in = false;
                while (!(in = schedule_queue(q, reinterpret_cast<void *>(value)) == 0) &&
                       std::chrono::steady_clock::now() < give_up)
                    std::this_thread::yield();
                if (in) accepted[t].push_back(value);
            }
            ++finished;
        });
    double now = kFar;
    while (finished.load() < kThreads) sched_takepoll(0, now += 1);
    for (std::thread &p : producers) p.join();
    size_t total = 0;
    for (const auto &a : accepted) total += a.size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto delivered = [] {
        std::lock_guard<std::mutex> g(got_mutex);
        return got.size();
    };
    while (delivered() < total && std::chrono::steady_clock::now() < deadline) sched_takepoll(0, now += 1);
    schedule_queue_free(q);
    std::vector<intptr_t> all;
    {
        std::lock_guard<std::mutex> g(got_mutex);
        all = got;
    }
    EXPECT_EQ(total, static_cast<size_t>(kThreads * kPerThread));
    ASSERT_EQ(all.size(), total);
    std::vector<intptr_t> last(kThreads, 0);
    for (intptr_t v : all) {
        const auto t = static_cast<size_t>(v >> 32);
        ASSERT_LT(t, static_cast<size_t>(kThreads));
        EXPECT_GT(v, last[t]) << "thread " << t << " out of order";
        last[t] = v;
    }
    std::vector<intptr_t> expected;
    for (const auto &a : accepted) expected.insert(expected.end(), a.begin(), a.end());
    std::sort(expected.begin(), expected.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, expected);  // each accepted value once, nothing else
}

TEST(Takeover, TheAudioEngineDrivesThePollWithOverdriveOn) {
    auto *takeover = static_cast<t_sched_takeover *>(gensym("__takeover")->binding);
    ASSERT_NE(takeover, nullptr);
    EXPECT_EQ(takeover->samplerate, 44100.0);
    g_fired = 0;
    void *c = clock_new(nullptr, as_method(count_fn));
    EXPECT_EQ(sched_set_takeover(reinterpret_cast<void *>(1)), 1);
    double now = systimer_gettime();
    takeover->time = now + 150;
    systimer_takeaction();  // overdrive off: nothing
    EXPECT_LT(systimer_gettime(), now + 100);
    // Set as the engine sets it, from another thread than the timer's.
    std::atomic_ref<char> overdrive(*takeover->overdrive);
    overdrive.store(1);
    clock_fset(c, now + 140);
    systimer_takeaction();  // the timer moves onto the engine's time, then polls at it
    EXPECT_GE(systimer_gettime(), now + 149);
    EXPECT_EQ(g_fired.load(), 1);
    overdrive.store(0);
    EXPECT_EQ(sched_set_takeover(nullptr), 0);
    object_free(c);
}

// The audio offset is the scheduler's own time less its audio time, asked
// for on the timer thread while the engine drives it. Inside an audio perform
// the scheduler's time must still be its logical time, not the audio time
// that scheduler_gettime answers there.
TEST(Takeover, TheAudioOffsetIsTheSchedulersTimeLessItsAudioTime) {
    auto *takeover = static_cast<t_sched_takeover *>(gensym("__takeover")->binding);
    ASSERT_NE(takeover, nullptr);
    void *s = scheduler_new(nullptr, nullptr, nullptr);
    scheduler_is_run_by_pluginterface(s);  // its time is its logical time on any thread
    scheduler_settime(s, 500);
    scheduler_setaudioschedulertime(s, 480);
    ASSERT_EQ(sched_set_takeover(reinterpret_cast<void *>(1)), 1);
    std::atomic_ref<char> overdrive(*takeover->overdrive);
    overdrive.store(1);
    struct row {
        bool timer, perform;
        long result;
        double offset;
    };
    for (const row &r : {row{false, false, 0, 0}, row{true, false, 1, 20}, row{true, true, 1, 20}}) {
        SCOPED_TRACE(testing::Message() << "timer thread " << r.timer << ", in audio perform " << r.perform);
        if (r.timer) systhread_markastimerthread_begin();
        if (r.perform) systhread_inaudioperform_begin();
        double offset = -1, now = 0;
        EXPECT_EQ(scheduler_getaudiooffset(s, &offset), r.result);
        EXPECT_DOUBLE_EQ(offset, r.offset);
        scheduler_gettime(s, &now);
        EXPECT_DOUBLE_EQ(now, r.perform ? 480 : 500);
        if (r.perform) systhread_inaudioperform_end();
        if (r.timer) systhread_markastimerthread_end();
    }
    overdrive.store(0);
    EXPECT_EQ(sched_set_takeover(nullptr), 0);
    object_free(s);
}

TEST(MainThreadClock, FiringQueuesItsFunctionForTheMainQueue) {
    real_time_after restore;
    drain_queue();
    static std::atomic<void *> seen_object{nullptr};
    static std::atomic<int> on_main{-1};
    tag owner{"owner"};
    void *c = clock_new(&owner, as_method(+[](tag *) {
        on_main = static_cast<int>(systhread_ismainthread());
        t_eventcontext *ec = eventcontext_get();
        seen_object = ec ? ec->object : nullptr;
    }));
    clock_set_mainthread(c, 1);
    clock_fset(c, kFar);
    std::thread poller([] { sched_takepoll(0, kFar + 1); });
    poller.join();
    EXPECT_EQ(on_main.load(), -1);
    sched_dequeue();
    EXPECT_EQ(on_main.load(), 1);
    EXPECT_EQ(seen_object.load(), &owner);
    object_free(c);  // frees its qelem too
}

TEST(SchedulerFromObject, APatchersSchedulerServesItsObjects) {
    auto *patcher = static_cast<qor::test::probe *>(object_alloc(qor::test::probe_class()));
    auto *box = static_cast<qor::test::probe *>(object_alloc(qor::test::probe_class()));
    void *s = scheduler_new(nullptr, nullptr, nullptr);
    void *global = scheduler_fromobject(nullptr);
    long not_an_object[4] = {};
    EXPECT_EQ(scheduler_fromobject(reinterpret_cast<object *>(not_an_object)), global);
    object_obex_storeflags(box, gensym("#P"), &patcher->ob, OWNFLAG_KEEP);
    EXPECT_EQ(scheduler_fromobject(&box->ob), global);  // the patcher has none
    object_obex_storeflags(patcher, gensym("#S"), static_cast<object *>(s), OWNFLAG_KEEP);
    EXPECT_EQ(scheduler_fromobject(&box->ob), s);
    object *cached = nullptr;
    object_obex_lookup(box, gensym("#S"), &cached);
    EXPECT_EQ(cached, s);
    object_free(box);
    object_free(patcher);
    object_free(s);
}

TEST(StopResume, TheStopKeyChordStopsTheSchedulerFromTheQueueRun) {
    real_time_after restore;
    counting_triggers hooks;
    drain_queue();
    g_fired = 0;
    static std::atomic<int> asked{0};
    sched_set_schedshouldstopmethod([]() -> char { return ++asked <= 2 ? 1 : 0; });
    void *c = clock_new(nullptr, as_method(count_fn));
    clock_fset(c, kFar);
    testing::internal::CaptureStderr();
    sched_dequeue();
    sched_dequeue();  // held on: counted, but no second alert
    sched_set_schedshouldstopmethod(nullptr);
    qor::test::serve_posts();
    std::string err = testing::internal::GetCapturedStderr();
    size_t first = err.find("Choose Resume to restart the scheduler.");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(err.find("Choose Resume", first + 1), std::string::npos);
    EXPECT_EQ(clock_isset_nolock(c), 0);
    clock_fset(c, kFar);
    sched_takepoll(0, kFar + 1);
    EXPECT_EQ(g_fired.load(), 0);
    sched_restart();
    clock_fset(c, kFar);
    sched_takepoll(0, kFar + 1);
    EXPECT_EQ(g_fired.load(), 1);
    object_free(c);
}

// --- Closing ---------------------------------------------------------------------------------

namespace {
// Stands in for the audio engine's object, bound to "dsp".
struct dsp_standin {
    object ob;
    t_atom_long state;
    int sets;
};
t_qor_err dsp_setstate(dsp_standin *x, object *, long ac, atom *av) {
    ++x->sets;
    x->state = ac > 0 && av ? atom_getlong(av) : -1;
    return 0;
}
qorclass *dsp_standin_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("sched_dsp_standin", nullptr, nullptr, sizeof(dsp_standin), nullptr, 0);
        class_addattr(k, attr_offset_new("attr_dspstate", gensym("long"), 0, nullptr, as_method(dsp_setstate),
                                         offsetof(dsp_standin, state)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}
}  // namespace

// Closing stops audio through the engine's object, then the timer thread.
// (Last in this program: closing is for good.)
TEST(Closing, SchedCloseTurnsTheDspStateOffAndStopsTheTimer) {
    auto *dsp = static_cast<dsp_standin *>(object_alloc(dsp_standin_class()));
    dsp->state = 1;
    symbol *name = gensym("dsp");
    void *before = name->binding;
    name->binding = dsp;
    sched_close();
    EXPECT_EQ(dsp->sets, 1);
    EXPECT_EQ(dsp->state, 0);
    name->binding = nullptr;
    sched_close();  // without an engine: only the timer
    EXPECT_EQ(dsp->sets, 1);

    // The timer thread is gone: a clock due soon fires only when polled.
    // A poll the thread asked for just before it stopped is served first.
    qorapplication_pumps_run(10);
    g_fired = 0;
    void *c = clock_new(nullptr, as_method(count_fn));
    clock_fdelay(c, 1);
    for (int i = 0; i < 5; ++i) qorapplication_pumps_run(10);
    EXPECT_EQ(g_fired.load(), 0);
    systimer_start();
    for (int i = 0; i < 100 && g_fired.load() == 0; ++i) qorapplication_pumps_run(10);
    EXPECT_EQ(g_fired.load(), 1);
    object_free(c);
    name->binding = before;
    object_free(dsp);
}
