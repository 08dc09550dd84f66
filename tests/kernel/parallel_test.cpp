// Parallel tasks: making them, how many workers run and where, the pools and
// their threads, high-priority budgets, benchmark times and the report.
#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/foundation/parallel.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "race.h"
#include "test_support.h"

using namespace qor::test;
using qor::kernel::as_method;

namespace {

symbol *S(const char *s) { return gensym(s); }

// hardware_concurrency may return 0 when the number cannot be told, so the floor of 1 keeps the
// expectations built on this at one worker or more.
const long kHardware = static_cast<long>(std::max(1U, std::thread::hardware_concurrency()));

// What the workers of a task saw: how often each ran, and on which thread.
struct tally {
    // Indexed by worker id. The counters are atomic because pooled threads and the test's own
    // thread both touch them, which also makes a tally impossible to copy, so tests hand it around
    // by pointer.
    std::array<std::atomic<int>, SYSPARALLEL_MAX_WORKERS> runs{};
    // A default-constructed id stands for no thread, so a worker that never ran cannot be mistaken
    // for one that ran on the caller. Only the thread of the latest run is kept.
    std::array<std::atomic<std::thread::id>, SYSPARALLEL_MAX_WORKERS> where{};

    // Copies the first n counters into plain ints, which gtest can compare and print as a vector.
    // n must not exceed SYSPARALLEL_MAX_WORKERS.
    std::vector<int> counts(long n) const {
        std::vector<int> out;
        for (long i = 0; i < n; ++i) out.push_back(runs[static_cast<size_t>(i)].load());
        return out;
    }
    // Adds up every slot and not just those of the workers made, so a run under an unexpected id
    // shows up too.
    int total() const {
        int sum = 0;
        for (const auto &r : runs) sum += r.load();
        return sum;
    }
};

// The data pointer is taken to be a tally without any check, so a test that gives a task other
// data together with this function must not execute it.
void count_run(t_sysparallel_worker *w) {
    auto *t = static_cast<tally *>(w->data);
    t->where[static_cast<size_t>(w->id)] = std::this_thread::get_id();
    ++t->runs[static_cast<size_t>(w->id)];
}

// A task freed at the end of the scope.
struct task_holder {
    t_sysparallel_task *t;
    explicit task_holder(t_sysparallel_task *task) : t(task) {}
    // Empties the source so that one holder alone frees the task. Returning a holder from
    // counting_task and keeping holders in a vector both depend on this, since copying is deleted.
    task_holder(task_holder &&other) noexcept : t(other.t) { other.t = nullptr; }
    ~task_holder() { reset(); }
    task_holder(const task_holder &) = delete;
    task_holder &operator=(const task_holder &) = delete;
    task_holder &operator=(task_holder &&) = delete;
    // Clearing the pointer lets a test free the task early, with the destructor then finding
    // nothing left to do.
    void reset() {
        if (t) freeobject(&t->ob);
        t = nullptr;
    }
    t_sysparallel_task *operator->() const { return t; }
    t_sysparallel_task *get() const { return t; }
};

// The task keeps a bare pointer to the tally, so declare the tally before the holder: locals are
// destroyed in reverse order and the task then goes first. If no task is made the holder comes
// back empty, which is why the priority is set under a check.
task_holder counting_task(tally *t, long count, char priority = SYSPARALLEL_PRIORITY_LOW) {
    task_holder h(sysparallel_task_new(t, count_run, count));
    if (h.t) h->priority = priority;
    return h;
}

std::vector<int> repeated(long n, int value) { return std::vector<int>(static_cast<size_t>(n), value); }

// How many of the process's threads carry the name.
int threads_named(const std::string &name) {
    int n = 0;
    // Linux lists one directory per thread here, and its comm file holds the thread's name, cut by
    // the kernel to 15 characters. The name these tests look for is shorter than that.
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string line;
        // A thread that ends between being listed and being read makes the read fail, and is then
        // simply not counted.
        if (std::getline(comm, line) && line == name) ++n;
    }
    return n;
}

// How many threads of the task's own pool have been started.
int own_pool_threads(const t_sysparallel_task *task) {
    // The field is untyped, and it is null on a new task, which counts as no threads.
    auto *pool = static_cast<const qor::kernel::sysparallel_pool *>(task->pool);
    int n = 0;
    if (pool)
        for (const auto &slot : pool->threads) n += slot.thread != nullptr;
    return n;
}

// --- Making tasks ---------------------------------------------------------------------------

TEST(ParallelTask, NewMakesOneWorkerPerCountUpToSixtyFour) {
    struct row {
        long count;
        long made;
    };
    const long hardware = std::min(kHardware, 64L);
    // Zero and negative counts ask for one worker per hardware thread, and 100 is cut to 64. The
    // hardware figure is capped the same way, so the rows also hold on a machine with more than 64
    // threads.
    for (row r : {row{0, hardware}, row{-5, hardware}, row{1, 1}, row{7, 7}, row{64, 64}, row{100, 64}}) {
        SCOPED_TRACE(r.count);
        // Only the address matters here, because the task is never executed.
        int data = 0;
        task_holder task(sysparallel_task_new(&data, count_run, r.count));
        ASSERT_NE(task.get(), nullptr);
        EXPECT_EQ(task->nworkers, r.made);
        EXPECT_EQ(task->workercount, r.made);
        EXPECT_EQ(task->data, &data);
        EXPECT_EQ(task->workerproc, count_run);
        EXPECT_EQ(task->priority, 0);
        EXPECT_EQ(task->iteration, 0);
        EXPECT_EQ(task->pool, nullptr);
        // Goes through the whole array and not just the workers made. For a count of 7, slots 0 to
        // 6 must hold workers and all later ones must be null.
        for (long i = 0; i < SYSPARALLEL_MAX_WORKERS; ++i) {
            t_sysparallel_worker *w = task->workers[i];
            if (i >= r.made) {
                EXPECT_EQ(w, nullptr) << i;
                continue;
            }
            ASSERT_NE(w, nullptr) << i;
            EXPECT_EQ(w->id, i);
            EXPECT_EQ(w->data, &data);
            EXPECT_EQ(w->workerproc, count_run);
            EXPECT_EQ(w->task, task.get());
        }
    }
}

TEST(ParallelTask, WorkercountTakesTheMagnitudeWithinTheWorkersMade) {
    struct row {
        long count;
        t_atom_long expected;
    };
    tally t;
    task_holder task = counting_task(&t, 6);
    // The rows run one after another on the same six-worker task, so 100 giving 6 straight after 3
    // shows that the bound is the workers made and not the previous count. LONG_MIN is there
    // because its magnitude does not fit in a long, so plain negation would overflow.
    for (row r : {row{-3, 3}, row{3, 3}, row{100, 6}, row{-100, 6}, row{LONG_MIN, 6}, row{LONG_MAX, 6},
                  row{0, std::min(kHardware, 6L)}}) {
        SCOPED_TRACE(r.count);
        EXPECT_EQ(sysparallel_task_workercount(task.get(), r.count), 0);
        EXPECT_EQ(task->workercount, r.expected);
    }
}

TEST(ParallelTask, DataAndWorkerprocReachEveryWorker) {
    tally first, second;
    task_holder task = counting_task(&first, 3);
    sysparallel_task_data(task.get(), &second);
    // Ignores the worker's id and counts in slot 0, so three workers leave 3 there. That pattern
    // cannot come from count_run, which would leave 1 in each of three slots.
    auto other = [](t_sysparallel_worker *w) { ++static_cast<tally *>(w->data)->runs[0]; };
    sysparallel_task_workerproc(task.get(), other);
    EXPECT_EQ(task->data, &second);
    for (long i = 0; i < 3; ++i) {
        EXPECT_EQ(task->workers[i]->data, &second);
        // The plus sign turns the captureless lambda into a plain function pointer, the type the
        // field can be compared with.
        EXPECT_EQ(task->workers[i]->workerproc, +other);
    }
    ASSERT_EQ(sysparallel_task_execute(task.get()), 0);
    EXPECT_EQ(second.runs[0].load(), 3);
    EXPECT_EQ(first.total(), 0);
}

TEST(ParallelTask, ProcessorCountsAreTheHardwareThreads) {
    EXPECT_EQ(sysparallel_processorcount(), kHardware);
    EXPECT_EQ(sysparallel_physical_processorcount(), kHardware);
}

// --- Executing ------------------------------------------------------------------------------

// Every priority runs each worker exactly once per execution, the last one on
// the caller, and leaves the worker count as it was.
TEST(ParallelExecute, EachWorkerRunsOncePerExecution) {
    struct row {
        char priority;
        const char *what;
    };
    // Repeating the execution reuses the same pool, so a worker lost or run twice on a later round
    // shows as a count other than 25.
    constexpr int kRuns = 25;
    // The char made from 0x80 is negative where char is signed, so this row also covers a priority
    // that changes value when widened to int. 0x24 combines the 0x20 bit with a lower one, and the
    // own pool must still be chosen.
    for (row r : {row{SYSPARALLEL_PRIORITY_LOW, "low"}, row{SYSPARALLEL_PRIORITY_MEDIUM, "medium"},
                  row{SYSPARALLEL_PRIORITY_HIGH, "high"}, row{0x20, "own pool"}, row{static_cast<char>(0x80), "own pool 0x80"},
                  row{0x24, "own pool, medium bits"}, row{3, "other values are low"}}) {
        SCOPED_TRACE(r.what);
        tally t;
        task_holder task = counting_task(&t, 8, r.priority);
        // Without an audio layer, high priority is bounded by the hardware.
        const long n = r.priority == SYSPARALLEL_PRIORITY_HIGH ? std::min(kHardware, 8L) : 8;
        for (int i = 0; i < kRuns; ++i) ASSERT_EQ(sysparallel_task_execute(task.get()), 0);
        // The first n workers ran 25 times and the rest not at all. With four hardware threads,
        // the high row expects 25 four times and then four zeros.
        EXPECT_EQ(t.counts(8), [&] {
            std::vector<int> v = repeated(n, kRuns);
            v.resize(8, 0);
            return v;
        }());
        // Bounding an execution must not write the smaller number back to the task, or later
        // executions would stay reduced.
        EXPECT_EQ(task->workercount, 8);
        // The caller takes the last worker that takes part, n - 1, which is not always the last
        // one made.
        EXPECT_EQ(t.where[static_cast<size_t>(n - 1)].load(), std::this_thread::get_id());
        for (long i = 0; i + 1 < n; ++i) EXPECT_NE(t.where[static_cast<size_t>(i)].load(), std::this_thread::get_id());
    }
}

TEST(ParallelExecute, OneWorkerRunsOnTheCallerAndStartsNoThread) {
    // Covers a task made with one worker and a task of four lowered to one.
    for (long count : {1L, 4L}) {
        tally t;
        // With a pool of its own, any thread the execution started would be visible in
        // own_pool_threads. The shared pool could hold threads from other tests.
        task_holder task = counting_task(&t, count, 0x20);
        sysparallel_task_workercount(task.get(), 1);
        ASSERT_EQ(sysparallel_task_execute(task.get()), 0);
        EXPECT_EQ(t.counts(count)[0], 1);
        EXPECT_EQ(t.total(), 1);
        EXPECT_EQ(t.where[0].load(), std::this_thread::get_id());
        EXPECT_EQ(own_pool_threads(task.get()), 0);
    }
}

TEST(ParallelExecute, RunlocalRunsTheCallersWorkerOnly) {
    tally t;
    task_holder task = counting_task(&t, 4, 0x20);
    task->runlocal = SYSPARALLEL_RUNLOCAL;
    ASSERT_EQ(sysparallel_task_execute(task.get()), 0);
    // Worker 3 is the one that belongs to the caller in a task of four. The other three are left
    // out altogether, not moved to the caller.
    EXPECT_EQ(t.counts(4), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(t.where[3].load(), std::this_thread::get_id());
    EXPECT_EQ(own_pool_threads(task.get()), 0);
}

// A worker count set directly beyond the workers made runs the workers there are.
TEST(ParallelExecute, AWorkercountOutsideTheWorkersMadeIsBounded) {
    struct row {
        t_atom_long set;
        std::vector<int> ran;
    };
    // 9 is cut to the three workers made, while 0 and -4 are raised to one, leaving worker 0
    // alone.
    for (const row &r : {row{9, {1, 1, 1}}, row{0, {1, 0, 0}}, row{-4, {1, 0, 0}}}) {
        SCOPED_TRACE(r.set);
        tally t;
        task_holder task = counting_task(&t, 3);
        // Writes the field directly, past the clamping in sysparallel_task_workercount, so execute
        // has to apply the bounds itself. It must also leave the field as it was set.
        task->workercount = r.set;
        ASSERT_EQ(sysparallel_task_execute(task.get()), 0);
        EXPECT_EQ(t.counts(3), r.ran);
        EXPECT_EQ(task->workercount, r.set);
    }
}

TEST(ParallelExecute, BenchmarkTimesAreRecordedOnlyWhenAskedFor) {
    tally t;
    task_holder task = counting_task(&t, 4);
    // The order matters: the middle round shows that times left by the first are cleared to 0, and
    // the last that recording comes back.
    for (char benchmark : {1, 0, 1}) {
        SCOPED_TRACE(static_cast<int>(benchmark));
        task->benchmark = benchmark;
        ASSERT_EQ(sysparallel_task_execute(task.get()), 0);
        auto check = [&](double begin, double end) {
            if (benchmark) {
                EXPECT_GT(begin, 0);
                // Equality is allowed because the clock may not advance during so short a run.
                EXPECT_LE(begin, end);
            } else {
                EXPECT_EQ(begin, 0);
                EXPECT_EQ(end, 0);
            }
        };
        check(task->begintime, task->endtime);
        for (long i = 0; i < 4; ++i) {
            t_sysparallel_worker *w = task->workers[i];
            check(w->begintime, w->endtime);
            if (benchmark) {
                // Each worker's interval must lie within the task's, so the task's begin is taken
                // before any worker starts and its end after the last has finished.
                EXPECT_GE(w->begintime, task->begintime);
                EXPECT_LE(w->endtime, task->endtime);
            }
        }
    }
}

// --- Pools serving one execution at a time --------------------------------------------------

// A worker 0 that holds its execution until released.
struct gate {
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
};

void held_worker(t_sysparallel_worker *w) {
    auto *g = static_cast<gate *>(w->data);
    // The other workers return at once, so worker 0 alone keeps the execution unfinished. In a
    // task of three it runs on a pooled thread, as the caller has worker 2.
    if (w->id != 0) return;
    // Tells the test that the pool is now in use. Trying a second execution earlier could find the
    // pool still free.
    g->entered = true;
    while (!g->open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(ParallelPools, ABusyPoolRefusesAnotherExecutionAndRunsNothing) {
    gate g;
    task_holder holder(sysparallel_task_new(&g, held_worker, 3));
    // 99 is neither of the results tested for here, so a call that never stored its result cannot
    // pass for one that did.
    long held_result = 99;
    // The execution does not return until worker 0 is released, so it needs a thread of its own.
    // The checks before the join are EXPECTs because returning early would destroy a joinable
    // std::thread, which terminates the process.
    std::thread runner([&] { held_result = sysparallel_task_execute(holder.get()); });
    while (!g.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    struct row {
        long count;
        char priority;
        long expected;
    };
    // Low-priority tasks share the busy pool; one with a pool of its own runs.
    for (row r : {row{3, SYSPARALLEL_PRIORITY_LOW, -1}, row{1, SYSPARALLEL_PRIORITY_LOW, -1}, row{3, 0x20, 0}}) {
        SCOPED_TRACE(r.priority);
        tally t;
        task_holder other = counting_task(&t, r.count, r.priority);
        sysparallel_task_workercount(other.get(), r.count);
        // Benchmarking is on so that a begin time still at 0 shows the refusal came before any
        // timing started.
        other->benchmark = 1;
        EXPECT_EQ(sysparallel_task_execute(other.get()), r.expected);
        EXPECT_EQ(t.total(), r.expected == 0 ? r.count : 0);
        EXPECT_EQ(other->workercount, r.count);
        if (r.expected != 0) {
            EXPECT_EQ(other->begintime, 0);
        }
    }
    // The gate has to open before the join, or both threads would wait for ever. The join also
    // makes the plain held_result readable here without a race.
    g.open = true;
    runner.join();
    EXPECT_EQ(held_result, 0);

    tally t;
    // The shared pool must accept work again once the held execution is over, with no trace of the
    // refused ones.
    task_holder later = counting_task(&t, 3);
    EXPECT_EQ(sysparallel_task_execute(later.get()), 0);
    EXPECT_EQ(t.counts(3), repeated(3, 1));
}

TEST(ParallelPools, ATaskExecutedFromItsOwnWorkerIsRefused) {
    struct state {
        t_sysparallel_task *task = nullptr;
        std::atomic<long> inner{99};
    } s;
    task_holder task(sysparallel_task_new(
        &s,
        [](t_sysparallel_worker *w) {
            auto *s = static_cast<state *>(w->data);
            // Worker 1 of two runs on the caller, so this nested call comes from inside the outer
            // execution. It has to return -1, since waiting for the task to finish would mean
            // waiting for itself.
            if (w->id == 1) s->inner = sysparallel_task_execute(s->task);
        },
        2));
    task->priority = 0x20;
    // The worker function needs the task's address, which exists only after the task is made, so
    // it is filled in before the first execution.
    s.task = task.get();
    EXPECT_EQ(sysparallel_task_execute(task.get()), 0);
    EXPECT_EQ(s.inner.load(), -1);
}

// Executions started together on the shared pool: each runs all its workers
// once or is refused with nothing run; none waits for ever.
TEST(ParallelPools, ExecutionsRacingForTheSharedPoolRunAllOrNothing) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    constexpr long kWorkers = 4;
    std::array<tally, kThreads> tallies;
    std::vector<task_holder> tasks;
    for (tally &t : tallies) tasks.push_back(counting_task(&t, kWorkers));
    std::atomic<int> ran{0}, refused{0}, wrong{0};
    run_unless_stuck(kThreads, std::chrono::seconds(120), "parallel executions", [&](int i) {
        tally &t = tallies[static_cast<size_t>(i)];
        for (int r = 0; r < kRounds; ++r) {
            // Thread i alone executes task i, and execute returns only after its workers are done,
            // so the difference in the total belongs to this one execution.
            const int before = t.total();
            const long result = sysparallel_task_execute(tasks[static_cast<size_t>(i)].get());
            const int added = t.total() - before;
            // Four added runs with 0, or none with -1, are the only accepted outcomes. A refusal
            // after some workers had started, or a success with one missing, lands in wrong.
            if (result == 0 && added == kWorkers) {
                ++ran;
            } else if (result == -1 && added == 0) {
                ++refused;
            } else {
                ++wrong;
            }
        }
    });
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(ran.load() + refused.load(), kThreads * kRounds);
    // How many are refused depends on timing, so the test asks only that not all 1200 were.
    EXPECT_GT(ran.load(), 0);
    for (size_t i = 0; i < kThreads; ++i) {
        std::vector<int> counts = tallies[i].counts(kWorkers);
        // The totals above could hide one worker skipped and another run twice in its place. Equal
        // counts per worker rule that out.
        for (int c : counts) EXPECT_EQ(c, counts[0]) << "a worker was skipped or run twice";
        EXPECT_EQ(tasks[i]->workercount, kWorkers);
    }
}

TEST(ParallelPools, AnOwnPoolsThreadsEndWhenTheTaskIsFreed) {
    // Later counts are compared with this one, so threads that already carry the name do not
    // disturb the test.
    const int before = threads_named("parallel_task");
    tally t;
    // Kept as a bare pointer because the test frees it in two steps and reads its fields in
    // between.
    auto *task = sysparallel_task_new(&t, count_run, 4);
    task->priority = 0x20;
    ASSERT_EQ(sysparallel_task_execute(task), 0);
    ASSERT_EQ(sysparallel_task_execute(task), 0);
    // Four workers need three threads, as the caller runs the fourth. Still three after two
    // executions means that the threads were reused.
    EXPECT_EQ(own_pool_threads(task), 3);
    EXPECT_EQ(threads_named("parallel_task"), before + 3);
    // Freeing by the free function first and then the object frees once.
    sysparallel_task_free(task);
    // The object itself outlives sysparallel_task_free, so its fields can still be read. The null
    // pointers keep freeobject from releasing the pool and workers a second time.
    EXPECT_EQ(task->pool, nullptr);
    EXPECT_EQ(task->workers, nullptr);
    // A joined thread can stay listed by the system for a moment after it
    // has ended; a thread that was not ended stays for good.
    int left = threads_named("parallel_task");
    // Waits at most 200 times 10 milliseconds, about two seconds.
    for (int i = 0; i < 200 && left != before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        left = threads_named("parallel_task");
    }
    EXPECT_EQ(left, before);
    freeobject(&task->ob);
    EXPECT_EQ(t.counts(4), repeated(4, 2));
}

// When a pooled thread cannot be started its worker runs on the caller, and
// the execution neither waits for it nor loses it.
TEST(ParallelPools, AWorkerWhoseThreadCannotStartRunsOnTheCaller) {
    pthread_attr_t original, huge;
    // The default thread attributes belong to the whole process, so they are saved here and must
    // be put back before other tests start threads.
    ASSERT_EQ(pthread_getattr_default_np(&original), 0);
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, size_t{1} << 50);  // more than the address space
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    // Puts the defaults back on every way out, including the skip and a failed assertion.
    struct restore {
        pthread_attr_t *attr;
        ~restore() { pthread_setattr_default_np(attr); }
    } restore_default{&original};
    // Checks the premise first: with null attributes pthread_create uses the defaults, so if it
    // succeeds here the huge stack does not stop threads from starting.
    pthread_t probe;
    if (pthread_create(&probe, nullptr, [](void *) -> void * { return nullptr; }, nullptr) == 0) {
        pthread_join(probe, nullptr);
        GTEST_SKIP() << "threads still start with a huge default stack here";
    }

    console heard;
    tally t;
    task_holder task = counting_task(&t, 4, 0x20);
    {
        core_table_scope scope(&heard);
        EXPECT_EQ(sysparallel_task_execute(task.get()), 0);
    }
    EXPECT_EQ(t.counts(4), repeated(4, 1));
    for (long i = 0; i < 4; ++i) EXPECT_EQ(t.where[static_cast<size_t>(i)].load(), std::this_thread::get_id());
    // A failed start must leave its slot empty, so that the next execution tries again.
    EXPECT_EQ(own_pool_threads(task.get()), 0);
    EXPECT_TRUE(heard.heard("could not be started"));

    // Restored before the scope ends so the same task can run under normal conditions: it now
    // starts the three threads it lacked, and each worker's count goes from 1 to 2.
    pthread_setattr_default_np(&original);
    EXPECT_EQ(sysparallel_task_execute(task.get()), 0);
    EXPECT_EQ(t.counts(4), repeated(4, 2));
    EXPECT_EQ(own_pool_threads(task.get()), 3);
    pthread_attr_destroy(&huge);
}

// --- High priority and the audio layer ----------------------------------------------------

// Stands in for the audio layer bound to "dsp".
struct fake_dsp {
    object ob;
    long threads;
    // Atomic because the pooled threads themselves may join and leave, several at once.
    std::atomic<int> joins, leaves, wrong_tokens;
};

// The count travels as a pointer-sized integer inside the method's pointer result.
void *dsp_threadcount(fake_dsp *x) { return reinterpret_cast<void *>(static_cast<intptr_t>(x->threads)); }
void *dsp_join(fake_dsp *x) {
    ++x->joins;
    return x;  // the token
}
void *dsp_leave(fake_dsp *x, void *token) {
    ++x->leaves;
    // The token handed out by dsp_join is the object's own address, so any other value means that
    // it was lost or mixed up on the way.
    if (token != x) ++x->wrong_tokens;
    return nullptr;
}

qorclass *fake_dsp_class() {
    // The static makes the class once, however many scopes are opened in the process.
    static qorclass *const c = [] {
        qorclass *k = class_new("pt_fake_dsp", nullptr, nullptr, sizeof(fake_dsp), nullptr, 0);
        class_addmethod(k, as_method(dsp_threadcount), "audiothreadcount", ARG_DIRECT, 0);
        class_addmethod(k, as_method(dsp_join), "audiothreadjoin", ARG_DIRECT, 0);
        class_addmethod(k, as_method(dsp_leave), "audiothreadleave", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// Binds a fake audio layer to "dsp" for the scope.
struct dsp_scope {
    fake_dsp *dsp;
    void *previous;
    explicit dsp_scope(long threads)
        : dsp(static_cast<fake_dsp *>(object_alloc(fake_dsp_class()))), previous(S("dsp")->binding) {
        dsp->threads = threads;
        // The earlier binding was read in the initialiser list before being replaced here, so the
        // destructor can put it back.
        S("dsp")->binding = dsp;
    }
    ~dsp_scope() {
        // Rebinds before freeing, so the symbol never points at a freed object.
        S("dsp")->binding = previous;
        freeobject(&dsp->ob);
    }
};

TEST(ParallelHighPriority, NestedExecutionsShareTheAudioLayersBudget) {
    // Declared first and so destroyed last: the tasks' pools must end while the fake layer is
    // still there to be left.
    dsp_scope audio(3);
    tally a, b;
    task_holder inner_a = counting_task(&a, 4, SYSPARALLEL_PRIORITY_HIGH);
    task_holder inner_b = counting_task(&b, 3, SYSPARALLEL_PRIORITY_HIGH);
    struct plan {
        t_sysparallel_task *a, *b;
        long ra = 99, rb = 99;
    } p{inner_a.get(), inner_b.get()};
    // The outer task's caller worker runs two nested executions.
    task_holder outer(sysparallel_task_new(
        &p,
        [](t_sysparallel_worker *w) {
            auto *p = static_cast<plan *>(w->data);
            // Worker 1 of two is the caller's. Both nested executions start from it, one after the
            // other.
            if (w->id != 1) return;
            p->ra = sysparallel_task_execute(p->a);
            p->rb = sysparallel_task_execute(p->b);
        },
        2));
    outer->priority = SYSPARALLEL_PRIORITY_HIGH;
    ASSERT_EQ(sysparallel_task_execute(outer.get()), 0);
    EXPECT_EQ(p.ra, 0);
    EXPECT_EQ(p.rb, 0);
    // Three audio threads, two of them the outer task's: the first nested
    // execution gets one more thread, the second none.
    EXPECT_EQ(a.counts(4), (std::vector<int>{1, 1, 0, 0}));
    // The thread inner_a used is not handed back for inner_b, although inner_a has already
    // finished. The budget is spent over the whole outermost execution: 3, less 2 for the outer
    // task, less 1 for inner_a, leaves 0, and inner_b has just its caller.
    EXPECT_EQ(b.counts(3), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(b.where[0].load(), std::this_thread::get_id());
    EXPECT_EQ(inner_a->workercount, 4);
    EXPECT_EQ(inner_b->workercount, 3);

    // An outermost execution sets the budget anew.
    ASSERT_EQ(sysparallel_task_execute(inner_a.get()), 0);
    // Run on its own, inner_a gets min(3, 4) = 3 workers, which adds one to each of the first
    // three counts: 1, 1, 0, 0 becomes 2, 2, 1, 0.
    EXPECT_EQ(a.counts(4), (std::vector<int>{2, 2, 1, 0}));

    // Pooled high-priority threads joined the audio layer's work group and
    // leave it with their token when their pool ends.
    const int joined = audio.dsp->joins.load();
    // inner_a started one thread in its nested run and a second in its outermost one. inner_b
    // never needed any.
    EXPECT_EQ(joined, 1 + 2);  // the outer task's thread and inner_a's two
    // Freed by hand, ahead of the holders' destructors, so the leaves can be counted while the
    // fake layer still exists.
    outer.reset();
    inner_a.reset();
    inner_b.reset();
    EXPECT_EQ(audio.dsp->leaves.load(), joined);
    EXPECT_EQ(audio.dsp->wrong_tokens.load(), 0);
}

TEST(ParallelHighPriority, TheAudioLayersCountBoundsAnOutermostExecution) {
    for (long threads : {0L, 2L, 16L}) {
        SCOPED_TRACE(threads);
        dsp_scope audio(threads);
        tally t;
        task_holder task = counting_task(&t, 5, SYSPARALLEL_PRIORITY_HIGH);
        ASSERT_EQ(sysparallel_task_execute(task.get()), 0);
        // A count of 0 falls back to the hardware threads, 2 limits the run to two workers, and 16
        // is more than the task has, so all five run.
        const long n = std::min(threads > 0 ? threads : kHardware, 5L);
        std::vector<int> expected = repeated(n, 1);
        expected.resize(5, 0);
        EXPECT_EQ(t.counts(5), expected);
    }
}

// --- The classes ----------------------------------------------------------------------------

TEST(ParallelClasses, AttributesAndMethodsReachTheFields) {
    tally t;
    task_holder task = counting_task(&t, 3);
    EXPECT_NE(class_findbyname(S("nobox"), S("sysparallel_task"), nullptr), nullptr);
    EXPECT_NE(class_findbyname(S("nobox"), S("sysparallel_worker"), nullptr), nullptr);

    // With a pool of its own, the task cannot be refused because another one is using the shared
    // pool.
    EXPECT_EQ(object_attr_setchar(task.get(), S("priority"), 0x20), 0);
    EXPECT_EQ(task->priority, 0x20);
    EXPECT_EQ(object_attr_setchar(task.get(), S("benchmark"), 1), 0);
    EXPECT_EQ(task->benchmark, 1);
    EXPECT_EQ(object_attr_setlong(task.get(), S("iteration"), 41), 0);
    EXPECT_EQ(task->iteration, 41);

    object_method(task.get(), S("execute"));
    EXPECT_EQ(t.counts(3), repeated(3, 1));
    // The untyped call above and this typed message must both reach the same method, each adding
    // one run per worker.
    typedmess(&task->ob, S("execute"), 0, nullptr);
    EXPECT_EQ(t.counts(3), repeated(3, 2));
    EXPECT_EQ(object_attr_getfloat(task.get(), S("begintime")), task->begintime);
    EXPECT_EQ(object_attr_getfloat(task.get(), S("endtime")), task->endtime);
    // Positive because benchmarking was turned on through its attribute, which shows that the
    // setter affects execution and not just the field.
    EXPECT_GT(task->begintime, 0);

    t_sysparallel_worker *w = task->workers[2];
    EXPECT_EQ(object_attr_getlong(w, S("id")), 2);
    EXPECT_EQ(object_attr_getfloat(w, S("begintime")), w->begintime);
    EXPECT_EQ(object_attr_getfloat(w, S("endtime")), w->endtime);
    object_method(w, S("execute"));
    // Executing a worker directly runs that worker alone, so only the third count rises.
    EXPECT_EQ(t.counts(3), (std::vector<int>{2, 2, 3}));
    EXPECT_EQ(sysparallel_worker_execute(task->workers[0]), 0);
    EXPECT_EQ(t.counts(3), (std::vector<int>{3, 2, 3}));

    tally other;
    object_method(task.get(), S("data"), &other);
    EXPECT_EQ(task->workers[1]->data, &other);
    auto nothing = [](t_sysparallel_worker *) {};
    object_method(task.get(), S("workerproc"), +nothing);
    EXPECT_EQ(task->workers[1]->workerproc, +nothing);

    EXPECT_EQ(task->cancelled, 0);
    object_method(task.get(), S("cancel"));
    EXPECT_EQ(task->cancelled, 1);
    // Cancelling a task that is already cancelled still reports success.
    EXPECT_EQ(sysparallel_task_cancel(task.get()), 0);
}

TEST(ParallelClasses, BadArgumentsAreReportedNotFollowed) {
    console heard;
    core_table_scope scope(&heard);
    tally t;
    task_holder task = counting_task(&t, 2);
    // A real object of another class, so the functions have a proper header to inspect and must
    // tell from its class that it is not a task.
    t_linklist *not_a_task = linklist_new();
    auto *wrong = reinterpret_cast<t_sysparallel_task *>(not_a_task);

    EXPECT_EQ(sysparallel_task_new(&t, nullptr, 2), nullptr);
    EXPECT_TRUE(heard.heard("sysparallel_task_new: no worker function"));
    // A bad argument gives -2, which keeps it apart from the -1 of a busy pool.
    EXPECT_EQ(sysparallel_task_execute(nullptr), -2);
    EXPECT_TRUE(heard.heard("sysparallel_task_execute: no parallel task"));
    EXPECT_EQ(sysparallel_task_execute(wrong), -2);
    EXPECT_TRUE(heard.heard("sysparallel_task_execute: a linklist is not a parallel task"));
    EXPECT_EQ(sysparallel_task_workercount(nullptr, 2), -2);
    EXPECT_EQ(sysparallel_task_cancel(wrong), -2);
    // These three return nothing, so the test asks only that they come back and, by the total
    // below, that no worker ran.
    sysparallel_task_data(nullptr, &t);
    sysparallel_task_workerproc(wrong, count_run);
    sysparallel_task_benchprint(nullptr);
    EXPECT_EQ(sysparallel_worker_execute(nullptr), -2);
    EXPECT_EQ(sysparallel_worker_execute(reinterpret_cast<t_sysparallel_worker *>(task.get())), -2);
    EXPECT_TRUE(heard.heard("sysparallel_worker_execute: a sysparallel_task is not a parallel worker"));
    EXPECT_EQ(sysparallel_worker_new(&t, nullptr, task.get()), nullptr);
    EXPECT_EQ(sysparallel_worker_new(&t, count_run, nullptr), nullptr);
    EXPECT_EQ(t.total(), 0);
    // Freed through its real identity as an object, since no holder owns it.
    freeobject(reinterpret_cast<object *>(not_a_task));
}

// --- The benchmark report -------------------------------------------------------------------

TEST(ParallelBenchmark, TheReportPostsTheTimesLineByLine) {
    tally t;
    task_holder task = counting_task(&t, 3);
    task->workercount = 3;
    // The times are set by hand and nothing is executed, so the report's text can be compared
    // exactly.
    task->begintime = 100;
    task->endtime = 102.5;
    const double times[3][2] = {{100, 101}, {100.25, 100.75}, {100, 102}};
    for (int i = 0; i < 3; ++i) {
        task->workers[i]->begintime = times[i][0];
        task->workers[i]->endtime = times[i][1];
    }
    const std::string processors = "PROCESSOR COUNT: " + std::to_string(kHardware);
    // Each call uses a new console, so the second report is not mixed with the lines of the first.
    auto report = [&] {
        console heard;
        core_table_scope scope(&heard);
        sysparallel_task_benchprint(task.get());
        return heard.lines();
    };
    // The average is (1 + 0.5 + 2) / 3 = 1.166667. It is taken over the workers' own times and not
    // from the task's 2.5.
    EXPECT_EQ(report(), (std::vector<std::string>{
                        "SYSPARALLEL BENCH", processors, "WORKER COUNT: 3",
                        "TOTAL TASK TIME:  2.500000", "WORKER[0] TIME:  1.000000",
                        "WORKER[1] TIME:  0.500000", "WORKER[2] TIME:  2.000000",
                        "AVERAGE WORKER TIME: 1.166667"}));
    // A missing worker is named, and counts as nothing towards the average.
    t_sysparallel_worker *second = task->workers[1];
    task->workers[1] = nullptr;
    // The sum loses the missing worker's time but is still divided by the worker count: (1 + 0 +
    // 2) / 3 = 1.
    EXPECT_EQ(report(), (std::vector<std::string>{
                        "SYSPARALLEL BENCH", processors, "WORKER COUNT: 3",
                        "TOTAL TASK TIME:  2.500000", "WORKER[0] TIME:  1.000000",
                        "error trying to print worker[1]", "WORKER[2] TIME:  2.000000",
                        "AVERAGE WORKER TIME: 1.000000"}));
    // Put back before the holder frees the task, so that the worker is freed along with it.
    task->workers[1] = second;
}

}  // namespace
