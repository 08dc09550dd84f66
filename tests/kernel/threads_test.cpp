// Threads, priorities, marks, mutexes, critical regions, conditions and keys.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/foundation/threads.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

using clock_type = std::chrono::steady_clock;

// A steady clock never jumps with the wall time, and the fractional milliseconds matter: one bound
// checked with this is 0.45 ms.
double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// Runs fn on a thread started with systhread_create and waits for it.
template <typename F>
void run_in_systhread(F fn, long priority = 0) {
    // The entry point is a plain function pointer and cannot capture, so the callable travels
    // through the void argument. Both the box and fn live in this stack frame, which stays valid
    // because the join below comes before the return.
    struct box {
        F *fn;
    } b{&fn};
    t_systhread t = nullptr;
    // A failed ASSERT returns from this helper only, and the calling test goes on. Callers
    // therefore preset their captured results to values that fail their later checks.
    ASSERT_EQ(systhread_create(
                  [](void *arg) -> void * {
                      (*static_cast<box *>(arg)->fn)();
                      return nullptr;
                  },
                  &b, 0, priority, 0, &t),
              0);
    ASSERT_EQ(systhread_join(t, nullptr), 0);
}

// --- Starting and joining -------------------------------------------------------

TEST(Threads, CreateRunsTheEntryAndJoinGivesTheLow32BitsOfItsResult) {
    // Both fields start at values the checks below reject, so an entry that never ran cannot pass.
    // The join orders the thread's writes before those checks.
    struct seen {
        long main = -1;
        t_systhread self = nullptr;
    } s;
    t_systhread t = nullptr;
    ASSERT_EQ(systhread_create(
                  [](void *arg) -> void * {
                      auto *s = static_cast<seen *>(arg);
                      s->main = systhread_ismainthread();
                      s->self = systhread_self();
                      // The result is wider than the unsigned int that join fills: the upper half
                      // 0x12345678 is dropped and 0xABCDEF01 arrives.
                      return reinterpret_cast<void *>(uintptr_t{0x12345678ABCDEF01});
                  },
                  &s, 0, 0, 0, &t),
              0);
    ASSERT_NE(t, nullptr);
    unsigned int result = 0;
    ASSERT_EQ(systhread_join(t, &result), 0);
    EXPECT_EQ(result, 0xABCDEF01u);
    EXPECT_EQ(s.main, 0);
    EXPECT_EQ(systhread_equal(s.self, t), 1);
    EXPECT_EQ(systhread_ismainthread(), 1);  // the tests run on the thread that started the kernel
    EXPECT_EQ(systhread_equal(systhread_self(), t), 0);
}

TEST(Threads, ExitEndsTheThreadWithItsResult) {
    t_systhread t = nullptr;
    ASSERT_EQ(systhread_create(
                  [](void *) -> void * {
                      // This call does not come back. If it did, the return below would make the
                      // joined result 0 instead of 77.
                      systhread_exit(77);
                      return nullptr;
                  },
                  nullptr, 0, 0, 0, &t),
              0);
    unsigned int result = 0;
    ASSERT_EQ(systhread_join(t, &result), 0);
    EXPECT_EQ(result, 77u);
}

TEST(Threads, NullArgumentsAreRefused) {
    // The handle starts as a non-null value so that the check after the refused create shows it
    // was overwritten with null, not merely left alone.
    t_systhread t = reinterpret_cast<t_systhread>(1);
    EXPECT_EQ(systhread_create(nullptr, nullptr, 0, 0, 0, &t), -1);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(systhread_join(nullptr, nullptr), -1);
    EXPECT_EQ(systhread_timedjoin(nullptr, nullptr, 10), -1);
    EXPECT_EQ(systhread_detach(nullptr), -1);
    EXPECT_EQ(systhread_setpriority(nullptr, 0), -1);
    EXPECT_EQ(systhread_set_name(nullptr), -1);
    // Terminating a null handle counts as success, unlike the calls above, which answer -1.
    EXPECT_EQ(systhread_terminate(nullptr), 0);
}

TEST(Threads, TimedJoinOfAThreadThatEndsInTime) {
    // Ended before the join, and ending while the join waits: either is
    // joined as soon as it has ended, not at the limit.
    for (long runs_ms : {0L, 40L}) {
        t_systhread t = nullptr;
        ASSERT_EQ(systhread_create(
                      [](void *arg) -> void * {
                          // The duration is packed into the argument pointer itself, so no object
                          // has to outlive the loop pass. With 0 the thread has usually ended by
                          // the time of the join; with 40 the join normally has to wait.
                          systhread_sleep(static_cast<long>(reinterpret_cast<uintptr_t>(arg)));
                          return reinterpret_cast<void *>(uintptr_t{42});
                      },
                      reinterpret_cast<void *>(static_cast<uintptr_t>(runs_ms)), 0, 0, 0, &t),
                  0);
        unsigned int result = 0;
        auto start = clock_type::now();
        // The limit of 20000 ms lies far above the 5000 ms accepted below. A join that slept until
        // its limit would still return 0 but fail the time check.
        EXPECT_EQ(systhread_timedjoin(t, &result, 20000), 0) << runs_ms;
        EXPECT_LT(ms_since(start), 5000.0) << runs_ms;
        EXPECT_EQ(result, 42u) << runs_ms;
    }
}

TEST(Threads, TimedJoinPastTheLimitLeavesTheThreadJoinable) {
    // The thread polls this flag and cannot end before it is set, so the timed join is certain to
    // reach its limit. The flag has to become true before the final join, which would otherwise
    // wait forever.
    std::atomic<bool> release{false};
    t_systhread t = nullptr;
    ASSERT_EQ(systhread_create(
                  [](void *arg) -> void * {
                      auto *r = static_cast<std::atomic<bool> *>(arg);
                      while (!r->load()) systhread_sleep(1);
                      return reinterpret_cast<void *>(uintptr_t{9});
                  },
                  &release, 0, 0, 0, &t),
              0);
    // A recognisable value, neither 0 nor the thread's 9, shows whether the timed-out join wrote
    // to it.
    unsigned int result = 1234;
    auto start = clock_type::now();
    EXPECT_EQ(systhread_timedjoin(t, &result, 30), QOR_ERR_TIMEOUT);
    // The bound sits 5 ms under the requested 30 to leave room for timer granularity.
    EXPECT_GE(ms_since(start), 25.0);
    EXPECT_EQ(result, 1234u) << "no result without a join";
    release = true;
    ASSERT_EQ(systhread_join(t, &result), 0);
    EXPECT_EQ(result, 9u);
}

TEST(Threads, SleepTakesMillisecondsOrMicroseconds) {
    struct Case {
        // Positive values are milliseconds and negative ones microseconds: 5 sleeps 5 ms, while
        // -500 sleeps 500 microseconds, which is 0.5 ms. The minimums are a tenth lower to allow
        // for clock rounding, and 0 has no minimum.
        long duration;
        double at_least_ms;
    } cases[] = {{5, 4.5}, {-500, 0.45}, {0, 0}};
    for (const auto &c : cases) {
        auto start = clock_type::now();
        EXPECT_EQ(systhread_sleep(c.duration), 0) << c.duration;
        double took = ms_since(start);
        EXPECT_GE(took, c.at_least_ms) << c.duration;
        // Besides catching a hang, this limit catches a wrong unit: -500 taken as 500 ms would
        // reach it.
        EXPECT_LT(took, 500.0) << c.duration;
    }
}

// --- Floating point ---------------------------------------------------------------

struct denormal_results {
    double product = -1;   // a normal number times a denormal: 0 with denormals-are-zero
    double quotient = -1;  // a result below the normal range: 0 with flush-to-zero
};

// Each operation isolates one processor mode. The product has a denormal input but a normal
// result, so only denormals-are-zero can make it 0. The quotient has a normal input, DBL_MIN, and
// a result of a quarter of that, so only flush-to-zero can.
denormal_results compute_denormals() {
    uint64_t bits = 0x100;  // a denormal, by its bits
    double d;
    // Copying the bits builds the value without arithmetic, so the current floating-point mode
    // cannot change it. 0x100 is 256 times the smallest denormal, about 1.26e-321.
    std::memcpy(&d, &bits, sizeof d);
    // Volatile operands force the multiplication and division to happen at run time on the calling
    // thread. Folded by the compiler, they would give the same answer whatever mode the thread is
    // in.
    volatile double denormal = d;
    volatile double smallest = DBL_MIN;
    denormal_results r;
    r.product = denormal * 1.0e300;  // about 1e-21 when the denormal is read as it is
    r.quotient = smallest / 4.0;
    return r;
}

TEST(Threads, EveryStartedThreadFlushesDenormalsToZero) {
    denormal_results plain;
    // The baseline runs on a thread not started by systhread_create. It has to yield non-zero
    // results, since otherwise the zeros expected below would prove nothing.
    std::thread([&] { plain = compute_denormals(); }).join();
    ASSERT_NE(plain.product, 0.0) << "this machine flushes denormals everywhere: nothing to compare with";
    ASSERT_NE(plain.quotient, 0.0);

    // The default and both ends of the priority scale are tried, because the mode must not depend
    // on the priority a thread is created with.
    for (long priority : {0L, 30L, -30L}) {
        denormal_results started;
        run_in_systhread([&] { started = compute_denormals(); }, priority);
        EXPECT_EQ(started.product, 0.0) << "denormals-are-zero, priority " << priority;
        EXPECT_EQ(started.quotient, 0.0) << "flush-to-zero, priority " << priority;
    }

    denormal_results asked;
    // The call changes the mode of the thread that makes it, so it runs on a short-lived thread
    // and the test's own thread keeps its mode.
    std::thread([&] {
        systhread_eliminatedenormals();
        asked = compute_denormals();
    }).join();
    EXPECT_EQ(asked.product, 0.0);
    EXPECT_EQ(asked.quotient, 0.0);
}

// --- Priorities ---------------------------------------------------------------------

TEST(Priorities, TheScaleMapsLinearlyOntoThePolicysRange) {
    int fifo_min = sched_get_priority_min(SCHED_FIFO);
    int fifo_max = sched_get_priority_max(SCHED_FIFO);
    // The rows agree with min + (priority + 30) * (max - min) / 60 in integers, truncated toward
    // zero. On 1..99, priority 15 gives 45 * 98 / 60 = 73, plus 1 is 74. Priority -32 gives -196 /
    // 60 = -3, plus 1 is -2; rounding down instead would give -3.
    struct Case {
        int min, max;
        long priority;
        int os;
    } cases[] = {
        {fifo_min, fifo_max, 30, fifo_max},
        {fifo_min, fifo_max, -30, fifo_min},
        {1, 99, 0, 50},
        {1, 99, 15, 74},
        {15, 47, 30, 47},
        {15, 47, -30, 15},
        {15, 47, 0, 31},
        // Not clamped: below the scale maps below the range.
        {1, 99, -32, -2},
        {0, 0, 30, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(qor::kernel::systhread_priority_to_os(c.priority, c.min, c.max), c.os)
            << c.priority << " on " << c.min << ".." << c.max;
    }
    EXPECT_EQ(qor::kernel::systhread_priority_from_os(fifo_max, fifo_min, fifo_max), 30);
    EXPECT_EQ(qor::kernel::systhread_priority_from_os(fifo_min, fifo_min, fifo_max), -30);
    // The inverse of a row above: 31 lies 16 steps into a range 32 wide, which is the middle of
    // the scale and so 0.
    EXPECT_EQ(qor::kernel::systhread_priority_from_os(31, 15, 47), 0);
    // A policy with a single priority has no scale to report.
    EXPECT_EQ(qor::kernel::systhread_priority_from_os(0, 0, 0), 0);
}

TEST(Priorities, PriorityZeroKeepsTheOsDefault) {
    // The two policies start at different values, so two reads that never happened cannot compare
    // equal.
    int plain_policy = -1, started_policy = -2;
    sched_param plain{}, started{};
    std::thread([&] { pthread_getschedparam(pthread_self(), &plain_policy, &plain); }).join();
    run_in_systhread([&] { pthread_getschedparam(pthread_self(), &started_policy, &started); }, 0);
    EXPECT_EQ(started_policy, plain_policy);
    EXPECT_EQ(started.sched_priority, plain.sched_priority);
}

TEST(Priorities, SetAndGetOnAFifoThread) {
    // The worker only has to stay alive while its handle is in use. Every way out of the test must
    // set this flag and join, because destroying a joinable std::thread ends the process. The
    // checks that follow are EXPECTs, which do not return early.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    sched_param p{};
    // The worker is moved to FIFO first because the normal policy has a single priority, 0, on
    // Linux. The whole scale would collapse onto it and nothing could be read back.
    p.sched_priority = sched_get_priority_min(SCHED_FIFO);
    if (pthread_setschedparam(worker.native_handle(), SCHED_FIFO, &p) != 0) {
        done = true;
        worker.join();
        GTEST_SKIP() << "this process may not use FIFO scheduling";
    }
    // The kernel's handle is the pthread handle under another type, so a thread the kernel did not
    // start can be passed to its functions.
    auto handle = reinterpret_cast<t_systhread>(worker.native_handle());
    EXPECT_EQ(systhread_setpriority(handle, 30), 0);
    int policy = 0;
    // The result is read through pthread as well, so a setter and getter that were wrong in the
    // same way would not hide each other.
    pthread_getschedparam(worker.native_handle(), &policy, &p);
    EXPECT_EQ(policy, SCHED_FIFO);
    EXPECT_EQ(p.sched_priority, sched_get_priority_max(SCHED_FIFO));
    EXPECT_EQ(systhread_getpriority(handle), 30);
    EXPECT_EQ(systhread_setpriority(handle, -30), 0);
    EXPECT_EQ(systhread_getpriority(handle), -30);
    done = true;
    worker.join();
}

TEST(Priorities, RealTimeThreadRunsOnAndCanStartThreads) {
    int policy = -1;
    long nested = -1;
    run_in_systhread([&] {
        systhread_setrealtime(1.0, 0.5, 1.0);
        // An argument of 0 asks about the calling thread. With the flag left in, FIFO would read
        // as 0x40000001 and match none of the policies compared below.
        policy = sched_getscheduler(0) & ~0x40000000;  // without the reset-on-fork flag
        // A real-time thread may start threads of its own (they begin with
        // the normal policy).
        t_systhread t = nullptr;
        nested = systhread_create([](void *) -> void * { return reinterpret_cast<void *>(uintptr_t{5}); }, nullptr, 0,
                                  0, 0, &t);
        unsigned int r = 0;
        if (nested == 0) systhread_join(t, &r);
        // r stays 0 if the thread could not be created, so -2 stands for either a refused create
        // or a wrong result. A final -1 means the body never ran.
        if (r != 5) nested = -2;
    });
    EXPECT_EQ(nested, 0);
    // Where the OS allows it the thread gets a real-time policy; where it
    // refuses, the thread runs on with what it had.
    EXPECT_TRUE(policy == SCHED_OTHER || policy == SCHED_FIFO || policy == 6 /* deadline */) << policy;
}

TEST(Priorities, FifoFallbackWhereDeadlineSchedulingIsRefused) {
    // No computation time: deadline scheduling refuses that, FIFO takes over.
    int policy = -1, child_policy = -1, priority = 99;
    // The presets, 99 for the priority and -1 for the rest, are results that none of the checks
    // accept.
    long set = -1;
    run_in_systhread([&] {
        systhread_setrealtime(1.0, 0.0, 1.0);
        policy = sched_getscheduler(0) & ~0x40000000;
        // Without FIFO there is nothing to test on this thread. The skip itself happens after the
        // join, in the test body, since skipping returns only from the function it is written in.
        if (policy != SCHED_FIFO) return;
        set = systhread_setpriority(systhread_self(), 30);
        priority = systhread_getpriority(systhread_self());
        // A std::thread inherits its creator's policy by default. Reading the normal policy here
        // therefore shows that the real-time thread does not pass its own on.
        std::thread([&] { child_policy = sched_getscheduler(0); }).join();
    });
    if (policy == SCHED_OTHER) GTEST_SKIP() << "this process may not use real-time scheduling";
    ASSERT_EQ(policy, SCHED_FIFO);
    EXPECT_EQ(set, 0) << "priorities apply on a real-time thread too";
    EXPECT_EQ(priority, 30);
    EXPECT_EQ(child_policy, SCHED_OTHER) << "threads it starts begin with the normal policy";
}

// --- Names and marks ----------------------------------------------------------------

TEST(Threads, NamesLongerThanTheOsKeepsAreCut) {
    std::string name;
    run_in_systhread([&] {
        EXPECT_EQ(systhread_set_name("udpreceiver-with-a-long-name"), 0);
        // The buffer is much larger than the 15 characters plus terminator that Linux keeps, so
        // the cut seen below comes from setting the name and not from reading it.
        char buf[64] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        name = buf;
    });
    EXPECT_EQ(name, "udpreceiver-wit");
}

TEST(Threads, MarksNestPerThread) {
    // The three marks share one shape, so the same nesting sequence can run over each through
    // function pointers.
    struct Mark {
        long (*begin)();
        long (*end)();
        long (*query)();
    } marks[] = {
        {systhread_markastimerthread_begin, systhread_markastimerthread_end, systhread_istimerthread},
        {systhread_markasaudiothread_begin, systhread_markasaudiothread_end, systhread_isaudiothread},
        {systhread_inaudioperform_begin, systhread_inaudioperform_end, systhread_inaudioperform},
    };
    for (const auto &m : marks) {
        EXPECT_EQ(m.query(), 0);
        EXPECT_EQ(m.begin(), 0);
        EXPECT_EQ(m.begin(), 0);
        // The query answers yes or no, not the depth: two begins still give 1.
        EXPECT_EQ(m.query(), 1);
        long elsewhere = -1;
        run_in_systhread([&] { elsewhere = m.query(); });
        EXPECT_EQ(elsewhere, 0) << "a new thread starts unmarked";
        EXPECT_EQ(m.end(), 0);
        EXPECT_EQ(m.query(), 1) << "still inside the outer mark";
        // Each begin is paired with an end, so this thread leaves the loop pass unmarked, as the
        // first query expects of it.
        EXPECT_EQ(m.end(), 0);
        EXPECT_EQ(m.query(), 0);
    }
}

// --- Mutexes, critical regions, conditions --------------------------------------------

TEST(Mutexes, KindsFollowTheFlags) {
    t_systhread_mutex m = nullptr;

    ASSERT_EQ(systhread_mutex_new(&m, SYSTHREAD_MUTEX_RECURSIVE), 0);
    EXPECT_EQ(systhread_mutex_lock(m), 0);
    // The second lock by the same thread succeeds at once and adds a hold, so two unlocks are
    // needed before the mutex can be freed.
    EXPECT_EQ(systhread_mutex_lock(m), 0);
    EXPECT_EQ(systhread_mutex_unlock(m), 0);
    EXPECT_EQ(systhread_mutex_unlock(m), 0);
    EXPECT_EQ(systhread_mutex_free(m), 0);

    // Recursive wins over error-checking.
    ASSERT_EQ(systhread_mutex_new(&m, SYSTHREAD_MUTEX_RECURSIVE | SYSTHREAD_MUTEX_ERRORCHECK), 0);
    EXPECT_EQ(systhread_mutex_lock(m), 0);
    EXPECT_EQ(systhread_mutex_lock(m), 0);
    systhread_mutex_unlock(m);
    systhread_mutex_unlock(m);
    systhread_mutex_free(m);

    ASSERT_EQ(systhread_mutex_new(&m, SYSTHREAD_MUTEX_NORMAL), 0);
    EXPECT_EQ(systhread_mutex_trylock(m), 0);
    // The attempt is made from another thread because the question is whether a mutex held
    // elsewhere is reported. The preset 0 is the success value, so an attempt that never ran fails
    // the check.
    long busy = 0;
    run_in_systhread([&] { busy = systhread_mutex_trylock(m); });
    EXPECT_EQ(busy, EBUSY);
    systhread_mutex_unlock(m);
    systhread_mutex_free(m);

    EXPECT_EQ(systhread_mutex_lock(nullptr), -1);
    EXPECT_EQ(systhread_mutex_free(nullptr), 0);
}

TEST(Mutexes, ErrorCheckingRefusesRelockingAndUnlockingTwice) {
    QOR_SKIP_UNDER_TSAN("it reports the misuse that this test makes on purpose");
    t_systhread_mutex m = nullptr;
    ASSERT_EQ(systhread_mutex_new(&m, SYSTHREAD_MUTEX_ERRORCHECK), 0);
    EXPECT_EQ(systhread_mutex_lock(m), 0);
    // An error-checking mutex reports the relock instead of blocking forever. The refused lock
    // adds no hold, so the first unlock below releases the mutex and the second finds it not
    // owned.
    EXPECT_EQ(systhread_mutex_lock(m), EDEADLK);
    EXPECT_EQ(systhread_mutex_unlock(m), 0);
    EXPECT_EQ(systhread_mutex_unlock(m), EPERM);
    systhread_mutex_free(m);
}

TEST(Mutexes, LazyMutexIsCreatedOnceAcrossRacingThreads) {
    t_systhread_mutex lazy = nullptr;
    long counter = 0;
    constexpr int kThreads = 8, kRounds = 2000;
    // The pointers refer to locals of the test, which stay valid because each thread is joined
    // before the test ends.
    struct shared {
        t_systhread_mutex *lazy;
        long *counter;
        std::atomic<int> go{0};
    } s{&lazy, &counter};
    std::vector<t_systhread> threads(kThreads);
    for (auto &t : threads) {
        ASSERT_EQ(systhread_create(
                      [](void *arg) -> void * {
                          auto *s = static_cast<shared *>(arg);
                          // The threads spin here so that they make their first call nearly
                          // together, while the handle is still null. Released one by one, the
                          // first would have created the mutex before the others looked.
                          while (!s->go.load()) {
                          }
                          for (int i = 0; i < kRounds; ++i) {
                              if (systhread_mutex_newlock(s->lazy, 0) != 0) return reinterpret_cast<void *>(1);
                              // The counter is a plain long protected only by the lazy mutex. If
                              // two threads had each created their own, increments could overlap
                              // and the total fall short of 8 * 2000 = 16000.
                              ++*s->counter;
                              systhread_mutex_unlock(*s->lazy);
                          }
                          return nullptr;
                      },
                      &s, 0, 0, 0, &t),
                  0);
    }
    s.go = 1;
    for (auto t : threads) {
        // The preset 7 shows that the join really delivers 0; the entry returns 1 when a lock
        // fails.
        unsigned int r = 7;
        ASSERT_EQ(systhread_join(t, &r), 0);
        EXPECT_EQ(r, 0u);
    }
    EXPECT_EQ(counter, kThreads * kRounds) << "an update was lost: two mutexes were made";
    ASSERT_NE(lazy, nullptr);
    systhread_mutex_free(lazy);
}

// The one-word mutex of the kernel's lists: updates under it from racing
// threads are never lost, and threads that found it held (sleeping on the
// word while its holder keeps it) are all woken and get it in turn.
TEST(Mutexes, WordMutexExcludesAndWakesEveryWaiter) {
    qor::kernel::word_mutex m;
    long counter = 0;  // plain: only the mutex keeps the updates whole
    constexpr int kThreads = 6, kRounds = 20000;
    std::atomic<int> go{0};
    std::vector<std::thread> racing;
    for (int t = 0; t < kThreads; ++t)
        racing.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i) {
                m.lock();
                ++counter;
                m.unlock();
            }
        });
    go = 1;
    for (std::thread &t : racing) t.join();
    EXPECT_EQ(counter, long{kThreads} * kRounds) << "an update was lost";

    // Held long enough that every waiter goes to sleep on it.
    std::atomic<int> waiting{0}, done{0};
    m.lock();
    std::vector<std::thread> sleepers;
    for (int t = 0; t < kThreads; ++t)
        sleepers.emplace_back([&] {
            // This is counted before the lock, so a full count only shows that the threads are
            // about to ask for the mutex. The 50 ms pause after it gives them time to go to sleep
            // on the word.
            ++waiting;
            m.lock();
            ++counter;
            m.unlock();
            ++done;
        });
    while (waiting.load() < kThreads) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(done.load(), 0) << "a waiter got the mutex while it was held";
    m.unlock();
    // The wait for the waiters is bounded, so a lost wake-up is reported by the check below before
    // the joins, which would block on it.
    const auto start = clock_type::now();
    while (done.load() < kThreads && ms_since(start) < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(done.load(), kThreads) << "a waiter was never woken";
    for (std::thread &t : sleepers) t.join();
    // Both rounds add up: 6 * 20000 from the race and one from each of the 6 sleepers, 120006.
    EXPECT_EQ(counter, long{kThreads} * kRounds + kThreads);
}

TEST(CriticalRegions, NullAndMinusOneNameTheGlobalRegion) {
    // All bits set is -1 as a pointer-sized value.
    const t_critical minus_one = reinterpret_cast<t_critical>(~uintptr_t{0});
    ASSERT_EQ(critical_enter(nullptr), 0);
    EXPECT_EQ(critical_enter(minus_one), 0) << "re-entered by its holder";
    // This is the third hold by the same thread, after the two enters. Each hold needs its own
    // exit, which is why three exits follow, using either name.
    EXPECT_EQ(critical_tryenter(nullptr), 0);

    // The preset 1 is neither the 0 of success nor the -1 of a refusal.
    int other = 1;
    double took = 0;
    run_in_systhread([&] {
        auto start = clock_type::now();
        other = critical_tryenter(minus_one);
        took = ms_since(start);
    });
    EXPECT_EQ(other, -1) << "-1 names the same region the null handle locked";
    EXPECT_LT(took, 100.0) << "tryenter does not wait";

    EXPECT_EQ(critical_exit(nullptr), 0);
    EXPECT_EQ(critical_exit(minus_one), 0);
    EXPECT_EQ(critical_exit(nullptr), 0);
    run_in_systhread([&] {
        other = critical_tryenter(nullptr);
        // The thread must give back what it took before it ends. The region is shared by the whole
        // process, and a hold left behind would keep other threads out.
        if (other == 0) critical_exit(nullptr);
    });
    EXPECT_EQ(other, 0) << "free again once its holder left it";
}

TEST(CriticalRegions, OwnRegionIsRecursiveAndExcludesOthers) {
    t_critical region = nullptr;
    critical_new(&region);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(critical_enter(region), 0);
    EXPECT_EQ(critical_enter(region), 0);
    int other = 1;
    run_in_systhread([&] { other = critical_tryenter(region); });
    EXPECT_EQ(other, -1);
    int global = 1;
    run_in_systhread([&] {
        // The own region is still held twice at this point, so success here shows that the two
        // locks are independent.
        global = critical_tryenter(nullptr);
        if (global == 0) critical_exit(nullptr);
    });
    EXPECT_EQ(global, 0) << "an own region is not the global one";
    critical_exit(region);
    critical_exit(region);
    critical_free(region);
}

// Threads contending for one region, each entering it twice per step: every
// step is alone in it (the count is exact, nobody sees another inside), and a
// thread that does not hold it cannot leave it for the holder.
TEST(CriticalRegions, OwnRegionUnderContention) {
    t_critical region = nullptr;
    critical_new(&region);
    ASSERT_NE(region, nullptr);
    constexpr int kThreads = 4, kSteps = 20000;
    long count = 0;
    // The first counts the threads between the enters and the exits, and the second the times that
    // another was already there.
    std::atomic<int> inside{0}, overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kSteps; ++i) {
                critical_enter(region);
                critical_enter(region);
                // fetch_add returns the value before the addition, so anything but 0 means another
                // thread is inside at the same moment.
                if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
                ++count;
                // This must come before the exits. Lowered after them, the next thread could
                // enter, still see 1 and report an overlap that never happened.
                inside.fetch_sub(1);
                // The first exit gives back only the inner hold; other threads stay out until the
                // second.
                critical_exit(region);
                critical_exit(region);
            }
        });
    for (auto &t : threads) t.join();
    EXPECT_EQ(count, static_cast<long>(kThreads) * kSteps);
    EXPECT_EQ(overlaps.load(), 0);
    ASSERT_EQ(critical_enter(region), 0);
    long stranger = 0;
    int taken = 1;
    run_in_systhread([&] {
        // The exit must be refused, and the tryenter after it shows that the refusal did not take
        // away the holder's hold.
        stranger = critical_exit(region);
        taken = critical_tryenter(region);
    });
    EXPECT_NE(stranger, 0) << "left by a thread that does not hold it";
    EXPECT_EQ(taken, -1) << "still held by its holder";
    EXPECT_EQ(critical_exit(region), 0);
    run_in_systhread([&] {
        taken = critical_tryenter(region);
        if (taken == 0) critical_exit(region);
    });
    EXPECT_EQ(taken, 0) << "free once its holder left it";
    critical_free(region);
}

TEST(Conditions, SignalWakesAWaiter) {
    // The mutex guards value, which is the state waited for; the condition only announces that it
    // may have changed.
    struct shared {
        t_systhread_mutex m = nullptr;
        t_systhread_cond c = nullptr;
        int value = 0;
    } s;
    ASSERT_EQ(systhread_mutex_new(&s.m, 0), 0);
    ASSERT_EQ(systhread_cond_new(&s.c, 0), 0);
    t_systhread t = nullptr;
    ASSERT_EQ(systhread_create(
                  [](void *arg) -> void * {
                      auto *s = static_cast<shared *>(arg);
                      // The value is tested under the mutex and again after each wake-up, since
                      // waits can end without a signal. If it is already set, the thread skips the
                      // wait, so a signal sent before it got here is not missed.
                      systhread_mutex_lock(s->m);
                      while (s->value == 0) systhread_cond_wait(s->c, s->m);
                      int v = s->value;
                      systhread_mutex_unlock(s->m);
                      return reinterpret_cast<void *>(static_cast<uintptr_t>(v));
                  },
                  &s, 0, 0, 0, &t),
              0);
    // This gives the thread time to reach its wait, so that the signal usually has someone to
    // wake. The outcome does not depend on it.
    systhread_sleep(5);
    systhread_mutex_lock(s.m);
    // Changing the value under the mutex keeps the change from falling between the waiter's test
    // and its wait, where the signal would be lost.
    s.value = 31;
    EXPECT_EQ(systhread_cond_signal(s.c), 0);
    systhread_mutex_unlock(s.m);
    unsigned int r = 0;
    // With a limit, a lost wake-up becomes a failed check and not a test that hangs.
    EXPECT_EQ(systhread_timedjoin(t, &r, 5000), 0);
    EXPECT_EQ(r, 31u);
    // Broadcasting with nobody waiting succeeds. The condition is freed only now, after its one
    // waiter has been joined.
    EXPECT_EQ(systhread_cond_broadcast(s.c), 0);
    EXPECT_EQ(systhread_cond_free(s.c), 0);
    systhread_mutex_free(s.m);
    EXPECT_EQ(systhread_cond_wait(nullptr, nullptr), -1);
}

// --- Thread-local keys ------------------------------------------------------------------

TEST(Keys, ValuesArePerThread) {
    t_systhread_key key = nullptr;
    ASSERT_EQ(systhread_key_create(&key, nullptr), 0);
    EXPECT_NE(key, nullptr) << "a valid key is never a null handle";
    int here = 0;
    EXPECT_EQ(systhread_setspecific(key, &here), 0);
    // It starts as the address of here, so the null checked below must come from the other
    // thread's own lookup.
    void *there = &here;
    run_in_systhread([&] { there = systhread_getspecific(key); });
    EXPECT_EQ(there, nullptr);
    EXPECT_EQ(systhread_getspecific(key), &here);
    EXPECT_EQ(systhread_key_delete(key), 0);
}

TEST(Keys, ADestructorIsRefusedWithAMessage) {
    t_systhread_key key = nullptr;
    testing::internal::CaptureStderr();
    long r = systhread_key_create(&key, [](void *) {});
    // Pending posts are served before the captured text is read, so that a message queued by the
    // refusal is part of it.
    qor::test::serve_posts();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, -1);
    EXPECT_EQ(key, nullptr);
    EXPECT_NE(err.find("systhread_key_create: destructor must be NULL!"), std::string::npos) << err;
    // Without a place to store the key the call is refused too, even though the destructor is null
    // as required.
    EXPECT_EQ(systhread_key_create(nullptr, nullptr), -1);
}

}  // namespace
