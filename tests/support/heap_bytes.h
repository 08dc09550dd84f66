// The bytes the process holds on the heap now, as the allocator in use
// counts them (a sanitizer's allocator, when one is linked in, keeps its own
// count): for tests that repeat an operation and check that it keeps nothing.
#pragma once

#include <malloc.h>

#include <cstddef>

extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace qor::test {

inline std::size_t heap_bytes() {
    if (&__sanitizer_get_current_allocated_bytes != nullptr) return __sanitizer_get_current_allocated_bytes();
    return mallinfo2().uordblks;
}

}  // namespace qor::test
