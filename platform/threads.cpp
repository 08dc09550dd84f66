// Thread services on Linux: POSIX threads, SCHED_FIFO for real-time work, the
// SSE control register for denormals.
#include "platform/threads.h"

#include <linux/membarrier.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace qor::platform {

namespace {

// A thread made by a real-time thread starts with the normal policy.
constexpr uint64_t kResetOnFork = 0x01;

// The kernel's scheduling attributes record (sched_setattr).
struct kernel_sched_attr {
    uint32_t size;
    uint32_t sched_policy;
    uint64_t sched_flags;
    int32_t sched_nice;
    uint32_t sched_priority;
    uint64_t sched_runtime;
    uint64_t sched_deadline;
    uint64_t sched_period;
};

}  // namespace

priority_range thread_policy_range(int policy) {
#ifdef SCHED_RESET_ON_FORK
    policy &= ~SCHED_RESET_ON_FORK;  // a flag beside the policy, not a policy
#endif
    priority_range r;
    int lo = sched_get_priority_min(policy);
    int hi = sched_get_priority_max(policy);
    if (lo != -1 && hi != -1) {
        r.min = lo;
        r.max = hi;
    }
    return r;
}

void thread_eliminate_denormals() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(_mm_getcsr() | 0x8000);  // flush to zero
    _mm_setcsr(_mm_getcsr() | 0x0040);  // denormals are zero
#elif defined(__aarch64__)
    uint64_t fpcr;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    fpcr |= (uint64_t{1} << 24);  // FZ: flush inputs and results to zero
    asm volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
}

int thread_set_name(const char *name) {
    if (!name) return EINVAL;
    // Linux keeps 15 bytes of a thread's name.
    char cut[16];
    size_t n = std::strlen(name);
    if (n > sizeof cut - 1) {
        n = sizeof cut - 1;
        // Do not split a UTF-8 sequence: back off over continuation bytes.
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(cut, name, n);
    cut[n] = 0;
    return pthread_setname_np(pthread_self(), cut);
}

bool thread_set_realtime_fifo() {
    priority_range r = thread_policy_range(SCHED_FIFO);
    // High in the range, below the OS's own most urgent threads.
    int priority = r.min + (r.max - r.min) * 3 / 4;
#ifdef SYS_sched_setattr
    kernel_sched_attr attr{};
    attr.size = sizeof attr;
    attr.sched_policy = SCHED_FIFO;
    attr.sched_flags = kResetOnFork;
    attr.sched_priority = static_cast<uint32_t>(priority);
    if (syscall(SYS_sched_setattr, 0, &attr, 0u) == 0) return true;
#endif
    sched_param param{};
    param.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

// The thread is asked whether it has ended (a join that never waits), at first
// every 0.1 ms and then less often, up to every 1 ms, until the limit on the
// steady clock. The join with a deadline that the C library offers on the
// steady clock is not understood by ThreadSanitizer (it would take the thread
// for one never joined), and the one it understands counts on the wall clock.
int thread_timed_join(pthread_t thread, void **result, long ms) {
    constexpr int64_t kFirstPauseNs = 100000, kLongestPauseNs = 1000000;
    auto now_ns = [] {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    const int64_t deadline = now_ns() + static_cast<int64_t>(ms < 0 ? 0 : ms) * 1000000;
    int64_t pause = kFirstPauseNs;
    for (;;) {
        int err = pthread_tryjoin_np(thread, result);
        if (err != EBUSY) return err;
        int64_t left = deadline - now_ns();
        if (left <= 0) return ETIMEDOUT;
        int64_t wait = left < pause ? left : pause;
        timespec t{static_cast<time_t>(wait / 1000000000), static_cast<long>(wait % 1000000000)};
        nanosleep(&t, nullptr);
        pause = pause * 2 < kLongestPauseNs ? pause * 2 : kLongestPauseNs;
    }
}

std::atomic<bool> g_heavy_fence_ready{false};

namespace {
// Registered as the library loads, before any thread may take a light fence
// that needs it; where the kernel refuses, the light side takes full fences.
const bool s_membarrier_registered = [] {
    if (syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) != 0) return false;
    g_heavy_fence_ready.store(true, std::memory_order_seq_cst);
    return true;
}();
}  // namespace

void heavy_fence() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // A registered process is never refused; should it be, the light side
    // goes back to full fences from then on.
    if (s_membarrier_registered && syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
        g_heavy_fence_ready.store(false, std::memory_order_seq_cst);
}

}  // namespace qor::platform
