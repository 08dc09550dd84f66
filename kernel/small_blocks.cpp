// The small-block pool: lists of free blocks by size on each thread, batches
// of them passed between threads through a depot, and new blocks cut from
// larger spans.
#include "kernel/small_blocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace qor::kernel::small_blocks {

namespace {

constexpr std::size_t granule = 16;
constexpr std::size_t classes = largest / granule;  // class i: blocks of (i + 1) * 16 bytes
constexpr std::uint32_t batch = 1024;               // free blocks of one size a thread keeps
constexpr std::size_t span_bytes = 64 * 1024;       // what new blocks of one size are cut from
constexpr std::size_t region_bytes = 2 * 1024 * 1024; // what spans are cut from

static_assert(largest % granule == 0);
static_assert(region_bytes % span_bytes == 0);
static_assert(alignof(std::max_align_t) <= granule);

std::size_t class_of(std::size_t bytes) { return (bytes + granule - 1) / granule - 1; }
std::size_t size_of(std::size_t c) { return (c + 1) * granule; }

struct node {
    node *next;
};

struct bin {
    node *head = nullptr;
    std::uint32_t count = 0;
    char *rest = nullptr;  // the uncut part of the newest span
    char *end = nullptr;
};

struct cache {
    bin bins[classes];
};

// Batches of free blocks no thread holds, by size.
struct depot_class {
    std::mutex lock;
    std::vector<std::pair<node *, std::uint32_t>> batches;
};

// Never destroyed: blocks are given back while static objects are destroyed.
depot_class *depot() {
    static depot_class *d = new depot_class[classes];
    return d;
}

void deposit(std::size_t c, node *head, std::uint32_t count) {
    if (!head) return;
    depot_class &d = depot()[c];
    std::lock_guard<std::mutex> hold(d.lock);
    d.batches.emplace_back(head, count);
}

// A new span. Spans are cut from regions mapped for the pool alone, apart
// from the system allocator's heap, so that the blocks the pool keeps never
// stand between the heap's free space and its large blocks.
char *new_span() {
    static std::mutex *lock = new std::mutex;
    static char *rest = nullptr, *end = nullptr;
    std::lock_guard<std::mutex> hold(*lock);
    if (rest == end) {
        void *region = mmap(nullptr, region_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (region == MAP_FAILED) return nullptr;
        rest = static_cast<char *>(region);
        end = rest + region_bytes;
    }
    char *span = rest;
    rest += span_bytes;
    return span;
}

// A block for an empty bin: a batch from the depot, or one cut from a span.
void *refill(bin &b, std::size_t c) {
    {
        depot_class &d = depot()[c];
        std::lock_guard<std::mutex> hold(d.lock);
        if (!d.batches.empty()) {
            auto [head, count] = d.batches.back();
            d.batches.pop_back();
            b.head = head->next;
            b.count = count - 1;
            return head;
        }
    }
    const std::size_t size = size_of(c);
    if (static_cast<std::size_t>(b.end - b.rest) < size) {
        char *span = new_span();
        if (!span) return nullptr;
        b.rest = span;
        b.end = span + span_bytes;
    }
    void *block = b.rest;
    b.rest += size;
    return block;
}

void *take_from(cache &k, std::size_t c) {
    bin &b = k.bins[c];
    if (node *n = b.head) {
        b.head = n->next;
        --b.count;
        // The next block is asked for now: freed blocks are scattered, and the
        // next take would otherwise wait for it to arrive from memory.
        __builtin_prefetch(b.head);
        return n;
    }
    return refill(b, c);
}

void give_to(cache &k, std::size_t c, void *block) {
    bin &b = k.bins[c];
    if (b.count == batch) {
        deposit(c, b.head, b.count);
        b.head = nullptr;
        b.count = 0;
    }
    auto *n = static_cast<node *>(block);
    n->next = b.head;
    b.head = n;
    ++b.count;
}

// Everything a cache holds, free and uncut, goes to the depot.
void empty_into_depot(cache &k) {
    for (std::size_t c = 0; c < classes; ++c) {
        bin &b = k.bins[c];
        deposit(c, b.head, b.count);
        b.head = nullptr;
        b.count = 0;
        const std::size_t size = size_of(c);
        node *cut = nullptr;
        std::uint32_t count = 0;
        for (; static_cast<std::size_t>(b.end - b.rest) >= size; b.rest += size, ++count) {
            auto *n = reinterpret_cast<node *>(b.rest);
            n->next = cut;
            cut = n;
        }
        deposit(c, cut, count);
        b.rest = b.end = nullptr;
    }
}

__attribute__((tls_model("initial-exec"))) thread_local cache *t_cache = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local bool t_gone = false;

// The cache of each thread, handed to the depot when the thread ends.
struct cache_owner {
    cache *held = nullptr;
    ~cache_owner() {
        if (!held) return;
        t_cache = nullptr;
        t_gone = true;
        empty_into_depot(*held);
        delete held;
    }
};
thread_local cache_owner t_owner;

// Blocks made and freed by a thread whose cache is already gone (while it
// ends) share one cache under a lock.
std::mutex &orphans_lock() {
    static std::mutex *m = new std::mutex;
    return *m;
}
cache &orphans() {
    static cache *k = new cache;
    return *k;
}

// This thread's cache, made on first use; null once the thread is ending.
cache *own_cache() {
    if (t_gone) return nullptr;
    auto *k = new (std::nothrow) cache;
    if (!k) return nullptr;
    t_owner.held = k;
    t_cache = k;
    return k;
}

}  // namespace

void *take(std::size_t bytes) {
    const std::size_t c = class_of(bytes);
    if (cache *k = t_cache) [[likely]]
        return take_from(*k, c);
    if (cache *k = own_cache()) return take_from(*k, c);
    std::lock_guard<std::mutex> hold(orphans_lock());
    return take_from(orphans(), c);
}

void give(void *block, std::size_t bytes) {
    const std::size_t c = class_of(bytes);
    if (cache *k = t_cache) [[likely]] {
        give_to(*k, c, block);
        return;
    }
    if (cache *k = own_cache()) {
        give_to(*k, c, block);
        return;
    }
    std::lock_guard<std::mutex> hold(orphans_lock());
    give_to(orphans(), c, block);
}

}  // namespace qor::kernel::small_blocks
