/*
 * Finds the limits of the calling thread's stack through the pthread library and judges how close
 * the current frame is to the low end. stack_nearly_out keeps the bounds from thread_stack_bounds
 * in thread-local variables, so each thread asks once. The size and limit queries stand alone and
 * store nothing.
 */
#include "platform/stack_bounds.h"

#include <pthread.h>
#include <sys/resource.h>

#include <cstdint>

namespace qor::platform {

bool thread_stack_bounds(uintptr_t *low, uintptr_t *high) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
    void *addr = nullptr;
    size_t size = 0;
    bool ok = pthread_attr_getstack(&attr, &addr, &size) == 0 && addr && size;
    // The attributes own memory after pthread_getattr_np, so they are released before the result
    // is looked at.
    pthread_attr_destroy(&attr);
    if (!ok) return false;
    *low = reinterpret_cast<uintptr_t>(addr);
    *high = *low + size;
    return true;
}

size_t thread_stack_size() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    size_t size = 0;
    if (pthread_attr_getstacksize(&attr, &size) != 0) size = 0;
    pthread_attr_destroy(&attr);
    return size;
}

size_t stack_rlimit() {
    rlimit r{};
    if (getrlimit(RLIMIT_STACK, &r) != 0) return 0;
    if (r.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    return static_cast<size_t>(r.rlim_cur);
}

bool stack_nearly_out(size_t reserve) {
    // A thread's stack stays where it is: its bounds are asked once (for the
    // main thread the library reads them from the process's maps).
    thread_local uintptr_t low = 0, high = 0;
    thread_local bool known = thread_stack_bounds(&low, &high);
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (!known || here <= low || here > high) return false;
    const size_t quarter = (high - low) / 4;
    // The stack grows downwards, so the distance to low is what remains. With a 64 KiB reserve an
    // 8 MiB stack uses 64 KiB, but a 128 KiB stack uses its quarter, 32 KiB.
    return here - low < (reserve < quarter ? reserve : quarter);
}

}  // namespace qor::platform
