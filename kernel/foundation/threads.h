// Kernel-internal parts of the thread layer.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <thread>

#include "qor/qor_threads.h"

namespace qor::kernel {

// Holds a kernel mutex for a scope.
struct systhread_lock_guard {
    t_systhread_mutex m;
    explicit systhread_lock_guard(t_systhread_mutex mutex) : m(mutex) { systhread_mutex_lock(m); }
    ~systhread_lock_guard() { systhread_mutex_unlock(m); }
    systhread_lock_guard(const systhread_lock_guard &) = delete;
    systhread_lock_guard &operator=(const systhread_lock_guard &) = delete;
};

// A lock held for a few stores at a time: one exchange takes it, cheaper
// than a mutex when, as nearly always, nobody else holds it. A waiter
// yields. Meets std::lock_guard.
class spin_lock {
public:
    void lock() {
        while (held_.exchange(true, std::memory_order_acquire))
            while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    void unlock() { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

// A mutex in one word, for locks taken very often and held briefly (every
// search of a hash table slot's list takes one): free, it is taken by one
// compare-and-swap and given back by one exchange, inline, where a pthread
// mutex costs two calls and some forty instructions more. A thread that finds
// it held sleeps on the word (a futex) until it is given back, so waiters of
// any priority never spin against the holder. Not recursive. Meets
// std::lock_guard.
class word_mutex {
public:
    void lock() {
        int32_t seen = kFree;
        if (state_.compare_exchange_strong(seen, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) return;
        lock_contended(seen);
    }
    bool try_lock() {
        int32_t seen = kFree;
        return state_.compare_exchange_strong(seen, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void unlock() {
        if (state_.exchange(kFree, std::memory_order_release) == kWaited) state_.notify_one();
    }

private:
    static constexpr int32_t kFree = 0, kHeld = 1, kWaited = 2;  // held with a thread waiting (or once waiting)
    [[gnu::noinline]] void lock_contended(int32_t seen) {
        // Marked as waited on before sleeping, so that the holder's unlock wakes.
        if (seen != kWaited) seen = state_.exchange(kWaited, std::memory_order_acquire);
        while (seen != kFree) {
            state_.wait(kWaited, std::memory_order_relaxed);
            seen = state_.exchange(kWaited, std::memory_order_acquire);
        }
    }
    std::atomic<int32_t> state_{kFree};
};

// Start-up of the thread layer: records the calling thread as the main thread
// and creates the kernel's own locks. Runs before any other kernel service.
void systhread_init();

// Makes the calling thread the main thread (a host that drives the program
// from a thread of its own re-records it each time it does).
void systhread_setmainthread();

// The mutex of the global critical region, looked up on every call.
t_systhread_mutex critical_global_mutex();

// Called by every thread started with systhread_create as it ends: frees the
// thread's record of the outlet send path, if it has one.
void outlet_free_thread_send_record();

// A priority on the -30..30 scale mapped linearly onto an OS priority range:
// -30 gives min, 30 gives max. Values outside the scale map outside the range.
inline int systhread_priority_to_os(long priority, int min, int max) {
    double x = (static_cast<double>(priority) + 30.0) / 60.0;
    double q = x * max + (1.0 - x) * min;
    if (q >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (q <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(q);
}

// The inverse: an OS priority back on the -30..30 scale. A policy with a single
// priority (min == max) has nothing to tell and answers 0.
inline int systhread_priority_from_os(int q, int min, int max) {
    if (max == min) return 0;
    double x = (static_cast<double>(q) - min) / (static_cast<double>(max) - min);
    return static_cast<int>(30.0 * x + -30.0 * (1.0 - x));
}

}  // namespace qor::kernel
