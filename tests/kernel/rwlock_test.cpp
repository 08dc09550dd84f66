// Read-write locks of both kinds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "qor/qor.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Milliseconds as a fraction, taken from the steady clock, so a change of the wall time cannot
// distort a measured wait.
double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// Runs fn on a new thread and blocks until it has ended, then hands back fn's result. The box and
// fn stay on the caller's stack, which works only because the join comes before the return. A
// thread that cannot be created gives -100, apart from the 0 and -1 the tests compare with.
template <typename F>
long in_other_thread(F fn) {
    struct box {
        F *fn;
        long result;
    } b{&fn, 0};
    t_systhread t = nullptr;
    // The lambda captures nothing, so it converts to a plain function pointer; fn and the result
    // slot travel through the void pointer instead.
    if (systhread_create(
            [](void *arg) -> void * {
                auto *b = static_cast<box *>(arg);
                b->result = (*b->fn)();
                return nullptr;
            },
            &b, 0, 0, 0, &t) != 0)
        return -100;
    systhread_join(t, nullptr);
    return b.result;
}

TEST(RWLock, UnknownKindIsRefusedAndTheHandleKept) {
    // A recognisable non-null value that is only compared here, never followed. Starting from null
    // would hide a failed call that clears the handle.
    systhread_rwlock sentinel = reinterpret_cast<systhread_rwlock>(uintptr_t{0x1234});
    systhread_rwlock lock = sentinel;
    EXPECT_EQ(systhread_rwlock_new(&lock, 2), -1);
    EXPECT_EQ(lock, sentinel);
    EXPECT_EQ(systhread_rwlock_new(&lock, -1), -1);
    EXPECT_EQ(lock, sentinel);
    EXPECT_EQ(systhread_rwlock_new(nullptr, 0), -1);
}

TEST(RWLock, SpinTimeBelongsToTheLiteKindOnly) {
    systhread_rwlock os = nullptr, lite = nullptr;
    ASSERT_EQ(systhread_rwlock_new(&os, SYSTHREAD_RWLOCK_NORMAL), 0);
    ASSERT_EQ(systhread_rwlock_new(&lite, SYSTHREAD_RWLOCK_LITE), 0);
    // Starts at a value that no check expects, so the 0.0 compared below must have been written by
    // a call.
    double spin = -1;
    EXPECT_EQ(systhread_rwlock_setspintime(os, 5), -1);
    EXPECT_EQ(systhread_rwlock_getspintime(os, &spin), -1);
    EXPECT_EQ(systhread_rwlock_getspintime(lite, &spin), 0);
    EXPECT_EQ(spin, 0.0) << "a lite lock starts without a limit";
    EXPECT_EQ(systhread_rwlock_setspintime(lite, 2.5), 0);
    EXPECT_EQ(systhread_rwlock_getspintime(lite, &spin), 0);
    EXPECT_EQ(spin, 2.5);
    EXPECT_EQ(systhread_rwlock_getspintime(lite, nullptr), -1);
    EXPECT_EQ(systhread_rwlock_free(os), 0);
    EXPECT_EQ(systhread_rwlock_free(lite), 0);
    EXPECT_EQ(systhread_rwlock_rdlock(nullptr), -1);
    EXPECT_EQ(systhread_rwlock_free(nullptr), -1);
}

TEST(RWLock, BothKindsExcludeWritersFromReadersAndEachOther) {
    for (long kind : {SYSTHREAD_RWLOCK_NORMAL, SYSTHREAD_RWLOCK_LITE}) {
        SCOPED_TRACE(kind == SYSTHREAD_RWLOCK_LITE ? "lite" : "os");
        systhread_rwlock lock = nullptr;
        ASSERT_EQ(systhread_rwlock_new(&lock, kind), 0);

        ASSERT_EQ(systhread_rwlock_wrlock(lock), 0);
        // The try calls return at once, so a refusal cannot hang the test. They come from a second
        // thread because the question is exclusion between threads, not what a lock answers its
        // own holder.
        EXPECT_NE(in_other_thread([&] { return systhread_rwlock_tryrdlock(lock); }), 0);
        EXPECT_NE(in_other_thread([&] { return systhread_rwlock_trywrlock(lock); }), 0);
        ASSERT_EQ(systhread_rwlock_wrunlock(lock), 0);

        // Readers share the lock and keep writers out.
        ASSERT_EQ(systhread_rwlock_rdlock(lock), 0);
        EXPECT_EQ(in_other_thread([&] {
                      long r = systhread_rwlock_tryrdlock(lock);
                      // Given back on the thread that took it, which leaves this thread's read
                      // hold as the one that must stop the writer below.
                      if (r == 0) systhread_rwlock_rdunlock(lock);
                      return r;
                  }),
                  0);
        EXPECT_NE(in_other_thread([&] { return systhread_rwlock_trywrlock(lock); }), 0);
        ASSERT_EQ(systhread_rwlock_rdunlock(lock), 0);

        // With every hold released a writer must get in; an unlock that left something behind in
        // either kind would show up here.
        EXPECT_EQ(in_other_thread([&] {
                      long r = systhread_rwlock_trywrlock(lock);
                      if (r == 0) systhread_rwlock_wrunlock(lock);
                      return r;
                  }),
                  0);
        EXPECT_EQ(systhread_rwlock_free(lock), 0);
    }
}

TEST(RWLock, LiteWaitsGiveUpAfterTheSpinTimeAndLeaveTheCountsAlone) {
    systhread_rwlock lock = nullptr;
    ASSERT_EQ(systhread_rwlock_new(&lock, SYSTHREAD_RWLOCK_LITE), 0);
    ASSERT_EQ(systhread_rwlock_setspintime(lock, 5), 0);

    // A reader against a held write lock.
    ASSERT_EQ(systhread_rwlock_wrlock(lock), 0);
    // Written by the second thread and read here only after in_other_thread has joined it, so it
    // needs no atomic.
    double took = 0;
    long r = in_other_thread([&] {
        auto start = clock_type::now();
        long r = systhread_rwlock_rdlock(lock);
        took = ms_since(start);
        return r;
    });
    EXPECT_EQ(r, -1);
    // The limit set above is 5, and the wait must last at least 4 ms, which shows that the call
    // really waited. The upper bound is wide, to allow for a busy machine.
    EXPECT_GE(took, 4.0);
    EXPECT_LT(took, 500.0);
    ASSERT_EQ(systhread_rwlock_wrunlock(lock), 0);
    // Had the failed reader left its count behind, no writer could enter.
    EXPECT_EQ(systhread_rwlock_trywrlock(lock), 0);
    ASSERT_EQ(systhread_rwlock_wrunlock(lock), 0);

    // A writer against a held read lock.
    ASSERT_EQ(systhread_rwlock_rdlock(lock), 0);
    r = in_other_thread([&] {
        auto start = clock_type::now();
        long r = systhread_rwlock_wrlock(lock);
        took = ms_since(start);
        return r;
    });
    EXPECT_EQ(r, -1);
    EXPECT_GE(took, 4.0);
    EXPECT_LT(took, 500.0);
    ASSERT_EQ(systhread_rwlock_rdunlock(lock), 0);
    // Its count and the writer mutex were given back: a reader and then a writer get in.
    EXPECT_EQ(systhread_rwlock_tryrdlock(lock), 0);
    systhread_rwlock_rdunlock(lock);
    EXPECT_EQ(in_other_thread([&] {
                  long r = systhread_rwlock_trywrlock(lock);
                  if (r == 0) systhread_rwlock_wrunlock(lock);
                  return r;
              }),
              0);
    systhread_rwlock_free(lock);
}

// Readers and writers racing on a lite lock without a spin time must neither
// wait on each other for ever nor overlap. Each thread ends on its own; if
// the lock wedges, the timed joins report it instead of the test hanging.
TEST(RWLock, LiteReadersAndWritersRacingNeverWedge) {
    // With these numbers the writers make 2 * 20000 = 40000 increments in total.
    constexpr int kReaders = 3, kWriters = 2, kRounds = 20000;
    struct shared {
        systhread_rwlock lock = nullptr;
        // Starting gate: threads spin on it until all five exist, so that early ones do not finish
        // their rounds before the rest arrive.
        std::atomic<bool> go{false};
        std::atomic<long> overlaps{0};
        // Changed together under the write lock; a reader that sees them
        // differ overlapped a writer.
        volatile long a = 0;
        // Volatile makes each access really happen; it gives no exclusion, which is left to the
        // lock.
        volatile long b = 0;
    };
    // Left to the threads if they wedge, so that they never spin on freed memory.
    auto *shared_state = new shared;
    shared &s = *shared_state;
    ASSERT_EQ(systhread_rwlock_new(&s.lock, SYSTHREAD_RWLOCK_LITE), 0);

    // A failed lock call ends the thread with 1, which the join below picks up as its exit value.
    t_systhread_entry reader = [](void *arg) -> void * {
        auto *s = static_cast<shared *>(arg);
        while (!s->go) {
        }
        for (int i = 0; i < kRounds; ++i) {
            if (systhread_rwlock_rdlock(s->lock) != 0) return reinterpret_cast<void *>(1);
            // Readers may be in here together, hence the atomic counter.
            if (s->a != s->b) s->overlaps.fetch_add(1);
            systhread_rwlock_rdunlock(s->lock);
        }
        return nullptr;
    };
    t_systhread_entry writer = [](void *arg) -> void * {
        auto *s = static_cast<shared *>(arg);
        while (!s->go) {
        }
        for (int i = 0; i < kRounds; ++i) {
            if (systhread_rwlock_wrlock(s->lock) != 0) return reinterpret_cast<void *>(1);
            // A plain read and write on purpose of the check: two writers inside together could
            // lose an increment, and a reader let in between these two lines would see a one ahead
            // of b.
            s->a = s->a + 1;
            s->b = s->b + 1;
            systhread_rwlock_wrunlock(s->lock);
        }
        return nullptr;
    };
    std::vector<t_systhread> threads;
    for (int i = 0; i < kReaders + kWriters; ++i) {
        t_systhread t = nullptr;
        // Indexes 0 to 2 become readers, 3 and 4 writers.
        ASSERT_EQ(systhread_create(i < kReaders ? reader : writer, &s, 0, 0, 0, &t), 0);
        threads.push_back(t);
    }
    s.go = true;
    bool wedged = false;
    for (t_systhread t : threads) {
        // Neither thread function returns 7, so the 0 expected below must come from the join.
        unsigned int r = 7;
        long joined = systhread_timedjoin(t, &r, 60000);
        if (joined == QOR_ERR_TIMEOUT) {
            wedged = true;
            // The remaining threads are still joined, each with its own time limit.
            continue;
        }
        EXPECT_EQ(joined, 0);
        EXPECT_EQ(r, 0u);
    }
    // On failure this leaves the test before the free and delete below, so stuck threads keep a
    // valid lock and state.
    ASSERT_FALSE(wedged) << "a reader and a writer are waiting on each other";
    EXPECT_EQ(s.overlaps.load(), 0);
    // Reading the plain counter is fine here because every thread has been joined. A total below
    // 40000 means that writers overlapped.
    EXPECT_EQ(s.a, long{kWriters} * kRounds);
    systhread_rwlock_free(s.lock);
    delete shared_state;
}

}  // namespace
