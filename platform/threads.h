// Thread services that differ from one operating system to the next: the
// scheduling-policy ranges, fixed-priority real-time scheduling, the
// floating-point control word, thread names and joins with a time limit.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace qor::platform {

// The OS priority range of a scheduling policy.
struct priority_range {
    int min = 0;
    int max = 0;
};
priority_range thread_policy_range(int policy);

// Sets flush-to-zero and denormals-are-zero for the calling thread.
void thread_eliminate_denormals();

// Names the calling thread; names longer than the OS allows are cut (at a
// character boundary). 0 or an error number.
int thread_set_name(const char *name);

// Gives the calling thread fixed-priority real-time (FIFO) scheduling, high in
// the policy's range: the fallback where deadline scheduling is refused.
// Threads it starts begin with the normal policy. False when the OS refuses.
bool thread_set_realtime_fifo();

// Joins `thread` if it ends within `ms` milliseconds (measured on a steady
// clock); an ending is noticed within about a millisecond. 0 when joined (its
// result stored), ETIMEDOUT when it is still running (and still joinable),
// another error number otherwise.
int thread_timed_join(pthread_t thread, void **result, long ms);

// A hint to the processor inside a busy-wait loop; never yields the thread.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

// A pair of fences for two threads that each store a word and then read the
// other's, where one side runs all the time and the other seldom: the busy
// side's fence costs nothing but the compiler's ordering, the seldom side's
// makes every other running thread of the process pass a full barrier (the
// kernel's membarrier). Where the OS lacks it, both are full fences.
extern std::atomic<bool> g_heavy_fence_ready;
inline void light_fence() {
    if (__builtin_expect(g_heavy_fence_ready.load(std::memory_order_relaxed), 1))
        std::atomic_signal_fence(std::memory_order_seq_cst);
    else
        std::atomic_thread_fence(std::memory_order_seq_cst);
}
void heavy_fence();

// A word that stands for the calling thread while it runs: a thread started
// after another ended may have the same.
inline const void *thread_token() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
    return __builtin_thread_pointer();
#else
    return reinterpret_cast<const void *>(pthread_self());
#endif
}

}  // namespace qor::platform
