// Kernel-internal side of the message debugger: what the send path reads on
// traced sends, and the queue's entry for held sends.
#pragma once

#include <atomic>

#include "kernel/messaging/inlet_outlet.h"
#include "qor/qor_debugger.h"

namespace qor::kernel {

// The abort request: asks every traced send in progress to unwind without
// delivering. Read by the send path on whatever thread it runs.
extern std::atomic<char> g_debug_abort;
inline bool debug_abort_requested() { return g_debug_abort.load(std::memory_order_relaxed) != 0; }
inline void debug_abort_clear() { g_debug_abort.store(0, std::memory_order_relaxed); }

// Whether the calling thread's sends may be traced: the main thread, or any
// thread while overdrive is off and every scheduler but one is chained to the
// global one.
bool debug_thread_may_trace();

// Whether a send made now is held instead of sent: a stop is in progress and
// the calling thread is serving an event inside a trace loop.
bool debug_holds_sends();

// Holds a send in the debugger queue (when the outlet has connections).
void debugqueue_hold(t_outlet *x, symbol *s, long argc, atom *argv, long exact);

// The queue's class and the single queue, made by msg_stack_init.
void debugqueue_initclass();

}  // namespace qor::kernel
