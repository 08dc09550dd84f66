// The lock-free queue: a ring of fixed-size elements for one producer and one
// consumer thread.
//
// Each side writes only its own counter and reads the other's. A counter moves
// by 2 per element: first to an odd value (a copy into or out of a slot is in
// progress), then, once the copy is done, to the next even value. Both
// increments are sequentially consistent read-modify-writes, so the second
// one publishes the copy: a consumer that reads the producer's counter past
// an element sees its bytes, and a producer that reads the consumer's counter
// past a pop may overwrite that slot. Counter differences are taken modulo
// 2^32; capacities up to 2^30 keep a full queue (difference 2 x capacity)
// apart from an empty one (difference 0).
#include <atomic>
#include <cstdint>
#include <cstring>

#include "kernel/containers/containers.h"
#include "qor/qor_memory.h"

namespace {

constexpr t_atom_long kLargest = t_atom_long{1} << 30;  // of a capacity or an element size

using counter = std::atomic_ref<uint32_t>;
static_assert(counter::required_alignment <= alignof(uint32_t));

// The power of two at or above v, for 1 <= v <= 2^32 (v - 1 with every bit
// below its highest set, plus 1).
t_atom_long next_power_of_two(t_atom_long v) {
    uint64_t u = static_cast<uint64_t>(v) - 1;
    u |= u >> 1;
    u |= u >> 2;
    u |= u >> 4;
    u |= u >> 8;
    u |= u >> 16;
    return static_cast<t_atom_long>(u + 1);
}

// The slot of counter value c.
char *slot(const t_lockfreequeue *x, uint32_t c) {
    const auto index = static_cast<t_atom_long>(c >> 1) & (x->capacity - 1);
    return x->buffer + index * x->elementsize;
}

void drop_buffer(t_lockfreequeue *x) {
    if (x->buffer) sysmem_freeptr(x->buffer);
    x->buffer = nullptr;
    x->capacity = x->span = x->elementsize = x->copysize = 0;
}

}  // namespace

extern "C" {

long lockfreequeue_resize(t_lockfreequeue *x, t_atom_long capacity, t_atom_long elementsize) {
    if (!x) return -2;
    if (capacity < 1 || elementsize < 1 || capacity > kLargest || elementsize > kLargest) return -1;
    const t_atom_long cap = next_power_of_two(capacity);
    const t_atom_long size = next_power_of_two(elementsize);
    if (x->buffer && cap == x->capacity && size == x->elementsize) {
        x->copysize = elementsize;  // the slots fit it already
        return -1;
    }
    drop_buffer(x);
    auto *buffer = reinterpret_cast<char *>(sysmem_newptrclear(static_cast<unsigned long>(cap * size)));
    if (!buffer) return -4;  // no buffer: pushes find the queue full, pops empty
    x->buffer = buffer;
    x->capacity = cap;
    x->span = 2 * cap;
    x->elementsize = size;
    x->copysize = elementsize;
    return 0;
}

t_lockfreequeue *lockfreequeue_new(t_atom_long capacity, t_atom_long elementsize) {
    if (capacity < 2) capacity = 32;
    if (elementsize <= 0) elementsize = 8;
    auto *x = reinterpret_cast<t_lockfreequeue *>(sysmem_newptrclear(sizeof(t_lockfreequeue)));
    if (!x) return nullptr;
    if (lockfreequeue_resize(x, capacity, elementsize) != 0) {
        lockfreequeue_free(x);
        return nullptr;
    }
    return x;
}

void lockfreequeue_free(t_lockfreequeue *x) {
    if (!x) return;
    drop_buffer(x);
    sysmem_freeptr(x);
}

long lockfreequeue_push(t_lockfreequeue *x, const void *src) {
    if (!x || !src) return -2;
    if (!x->buffer) return 1;
    counter writecount(x->writecount);
    const uint32_t w = writecount.load(std::memory_order_relaxed);  // ours: no other thread changes it
    const uint32_t r = counter(x->readcount).load(std::memory_order_acquire);
    const uint32_t d = w - r;
    const auto span = static_cast<uint32_t>(x->span);
    if (d >= span) return 1;
    if (d == span - 1) return 2;
    writecount.fetch_add(1, std::memory_order_seq_cst);
    std::memcpy(slot(x, w), src, static_cast<size_t>(x->copysize));
    writecount.fetch_add(1, std::memory_order_seq_cst);
    return 0;
}

long lockfreequeue_pop(t_lockfreequeue *x, void *dst) {
    if (!x || !dst) return -2;
    if (!x->buffer) return 1;
    counter readcount(x->readcount);
    const uint32_t r = readcount.load(std::memory_order_relaxed);  // ours: no other thread changes it
    const uint32_t w = counter(x->writecount).load(std::memory_order_acquire);
    if (w == r) return 1;
    if (w - r == 1) return 2;
    readcount.fetch_add(1, std::memory_order_seq_cst);
    std::memcpy(dst, slot(x, r), static_cast<size_t>(x->copysize));
    readcount.fetch_add(1, std::memory_order_seq_cst);
    return 0;
}

long lockfreequeue_isempty(t_lockfreequeue *x) {
    if (!x) return 1;
    const uint32_t r = counter(x->readcount).load(std::memory_order_seq_cst);
    const uint32_t w = counter(x->writecount).load(std::memory_order_seq_cst);
    return w == r ? 1 : 0;
}

}  // extern "C"
