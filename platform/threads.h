// Thread services that differ from one operating system to the next: the
// scheduling-policy ranges, fixed-priority real-time scheduling, the
// floating-point control word, thread names and joins with a time limit.
#pragma once

#include <pthread.h>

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

}  // namespace qor::platform
