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
// The inuse mark of a record its caller keeps (eventcontext_begin_in): never
// released, whoever ends its context.
constexpr int32_t kKeptRecord = -1;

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
    if (inuse(*c).load(std::memory_order_relaxed) == kKeptRecord) return;
    if (in_pool(c)) {
        int32_t expected = 1;
        inuse(*c).compare_exchange_strong(expected, 0, std::memory_order_seq_cst);
    } else {
        sysmem_freeptr(c);
    }
}

// Fills a record and makes it this thread's current context.
inline t_eventcontext *push(t_eventcontext *c, t_atom_long kind, t_atom_long variant, t_atom_long info, void *object) {
    c->kind = kind;
    c->variant = variant;
    c->info = info;
    c->object = object;
    // The counter wraps like the 32-bit number it is.
    c->id = static_cast<int32_t>(static_cast<uint32_t>(s_serial.fetch_add(1, std::memory_order_seq_cst)) + 1u);
    c->previous = t_current;
    t_current = c;
    return c;
}

}  // namespace

namespace qor::kernel {

void eventcontext_startup() { std::memset(static_cast<void *>(s_pool), 0, sizeof s_pool); }

t_eventcontext *eventcontext_begin_in(t_eventcontext *record, t_atom_long kind, t_atom_long variant, t_atom_long info,
                                      void *object) {
    record->inuse = kKeptRecord;
    return push(record, kind, variant, info, object);
}

// Contexts begun inside it and left open end with it, so that nothing names
// the caller's record once it is gone.
[[gnu::noinline]] static void end_in_with_inner(t_eventcontext *context) {
    bool open = false;
    for (t_eventcontext *c = t_current; c && !open; c = c->previous) open = c == context;
    if (!open) return;
    while (t_current != context) eventcontext_end_imp(t_current);
    t_current = context->previous;
}

void eventcontext_end_in(t_eventcontext *context) {
    if (t_current != context) return end_in_with_inner(context);
    t_current = context->previous;
}

}  // namespace qor::kernel

extern "C" {

t_eventcontext *eventcontext_begin(t_atom_long kind, t_atom_long variant, t_atom_long info, void *object) {
    t_eventcontext *c = claim();
    return c ? push(c, kind, variant, info, object) : nullptr;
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
