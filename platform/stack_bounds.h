// The calling thread's stack: its real bounds and the size its thread library
// reports, for guards that must stop a send before the stack runs out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::platform {

// The lowest and highest addresses of the calling thread's stack; false when
// the OS cannot tell.
bool thread_stack_bounds(uintptr_t *low, uintptr_t *high);

// The stack size the thread library reports for the calling thread; 0 when
// it reports none.
size_t thread_stack_size();

// The soft limit of the stack resource; 0 when unreadable, SIZE_MAX when unlimited.
size_t stack_rlimit();

// Whether the calling thread's stack has fewer than the given bytes left below
// the caller's frame; a quarter of the whole stack is the most asked of a
// small one. False when the bounds are unknown.
bool stack_nearly_out(size_t reserve);

}  // namespace qor::platform
