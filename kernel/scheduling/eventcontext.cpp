// Event contexts: a per-thread stack of records, most of them from a shared
// pool claimed and released without a lock.
#include "kernel/scheduling/eventcontext.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "qor/qor_eventcontext.h"
#include "qor/qor_memory.h"

namespace {

constexpr int kPoolSize = 256;

t_eventcontext s_pool[kPoolSize];
std::atomic<int32_t> s_serial{0};
thread_local t_eventcontext *t_current = nullptr;

bool in_pool(const t_eventcontext *c) {
    auto p = reinterpret_cast<uintptr_t>(c);
    return p >= reinterpret_cast<uintptr_t>(s_pool) && p < reinterpret_cast<uintptr_t>(s_pool + kPoolSize);
}

std::atomic_ref<int32_t> inuse(t_eventcontext &c) { return std::atomic_ref<int32_t>(c.inuse); }

t_eventcontext *claim() {
    for (t_eventcontext &c : s_pool) {
        if (inuse(c).load(std::memory_order_relaxed) != 0) continue;  // taken: no need to lock the bus
        int32_t expected = 0;
        if (inuse(c).compare_exchange_strong(expected, 1, std::memory_order_seq_cst)) return &c;
    }
    // All claimed: an allocated record, whose inuse stays 0.
    return reinterpret_cast<t_eventcontext *>(sysmem_newptrclear(sizeof(t_eventcontext)));
}

void release(t_eventcontext *c) {
    if (in_pool(c)) {
        int32_t expected = 1;
        inuse(*c).compare_exchange_strong(expected, 0, std::memory_order_seq_cst);
    } else {
        sysmem_freeptr(c);
    }
}

}  // namespace

namespace qor::kernel {

void eventcontext_startup() { std::memset(static_cast<void *>(s_pool), 0, sizeof s_pool); }

}  // namespace qor::kernel

extern "C" {

t_eventcontext *eventcontext_begin(t_atom_long kind, t_atom_long variant, t_atom_long info, void *object) {
    t_eventcontext *c = claim();
    if (!c) return nullptr;
    c->kind = kind;
    c->variant = variant;
    c->info = info;
    c->object = object;
    c->previous = nullptr;
    // The counter wraps like the 32-bit number it is.
    c->id = static_cast<int32_t>(static_cast<uint32_t>(s_serial.fetch_add(1, std::memory_order_seq_cst)) + 1u);
    t_eventcontext *old = t_current;
    t_current = c;
    c->previous = old;
    return c;
}

void eventcontext_end_imp(t_eventcontext *context) {
    if (!context) {
        t_current = nullptr;
        return;
    }
    t_current = context->previous;
    release(context);
}

void eventcontext_end(void) { eventcontext_end_imp(t_current); }

void eventcontext_end_checked(void) { eventcontext_end_imp(t_current); }

t_eventcontext *eventcontext_get(void) { return t_current; }

t_eventcontext *eventcontext_set(t_eventcontext *context) {
    t_eventcontext *old = t_current;
    t_current = context;
    return old;
}

long eventcontext_insideclass(t_atom_long kind) {
    for (t_eventcontext *c = t_current; c; c = c->previous)
        if (c->kind == kind) return 1;
    return 0;
}

}  // extern "C"
