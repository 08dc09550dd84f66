// The small-block pool.
//
// Blocks of one size are cut from spans of 64 KB, and every span belongs to
// one thread, which makes and frees its blocks without a lock: the span keeps
// its own list of the blocks freed into it, and a thread makes new blocks from
// one span until that has none left. What is made together therefore lies
// together, however the blocks were freed before, and walking a document that
// was read in one go touches few pages. A block freed by another thread goes
// to its span's second list, under the span's small lock; the owner takes
// those back when it runs out. A span whose blocks are all free again goes to
// a shared store, from which any thread takes spans for blocks of any size;
// beyond 64 MB of them, their memory goes back to the system.
// The spans of a thread that ends wait, with their free blocks, for another
// thread to adopt them.
#include "kernel/small_blocks.h"

#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace qor::kernel::small_blocks {

namespace {

constexpr std::size_t granule = 16;
constexpr std::size_t classes = largest / granule;     // class i: blocks of (i + 1) * 16 bytes
constexpr std::size_t span_bytes = 64 * 1024;          // aligned to its size
constexpr std::size_t region_bytes = 2 * 1024 * 1024;  // what spans are cut from, aligned to its size
constexpr std::size_t span_header = 128;               // the span's record, before its blocks
constexpr std::size_t page_bytes = 4096;
// Free spans beyond this many give their memory back to the system (all but
// the page of their record) and get fresh pages when they are used again.
constexpr std::size_t kept_spans = 1024;  // 64 MB

static_assert(largest % granule == 0);
static_assert(region_bytes % span_bytes == 0);
static_assert(alignof(std::max_align_t) <= granule);
static_assert(span_header % granule == 0);

std::size_t class_of(std::size_t bytes) { return (bytes + granule - 1) / granule - 1; }
std::size_t size_of(std::size_t c) { return (c + 1) * granule; }

struct node {
    node *next;
};

struct cache;

enum class place : std::uint8_t { current, partial, full, shared };

struct span {
    // The owner's side, used without a lock (and by an adopting thread under
    // the shared lock, once the owner has let go).
    node *free = nullptr;  // blocks freed by the owner
    char *rest = nullptr;  // the part not cut into blocks yet
    char *end = nullptr;
    std::uint32_t used = 0;  // blocks out: made, less those the owner freed or took back from `remote`
    std::uint32_t cls = 0;
    place where = place::shared;
    span *prev = nullptr;  // in the owner's partial or full list, or a shared list
    span *next = nullptr;
    std::atomic<cache *> owner{nullptr};
    // Other threads' side, under `lock`.
    std::atomic_flag lock = ATOMIC_FLAG_INIT;
    node *remote = nullptr;
    std::atomic<std::uint32_t> remote_count{0};
};
static_assert(sizeof(span) <= span_header);

span *span_of(void *block) {
    return reinterpret_cast<span *>(reinterpret_cast<std::uintptr_t>(block) & ~(span_bytes - 1));
}

void lock(span *s) {
    while (s->lock.test_and_set(std::memory_order_acquire)) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}
void unlock(span *s) { s->lock.clear(std::memory_order_release); }

// A doubly linked list of spans.
struct span_list {
    span *head = nullptr;
    void push(span *s) {
        s->prev = nullptr;
        s->next = head;
        if (head) head->prev = s;
        head = s;
    }
    void remove(span *s) {
        (s->prev ? s->prev->next : head) = s->next;
        if (s->next) s->next->prev = s->prev;
        s->prev = s->next = nullptr;
    }
    span *pop() {
        span *s = head;
        if (s) remove(s);
        return s;
    }
};

struct bin {
    span *current = nullptr;  // where new blocks come from
    span_list partial;        // other spans of this thread with blocks of their own free
    span_list full;           // spans with none (other threads may have freed some)
    std::atomic<bool> remote_hint{false};  // another thread freed a block into one of them
};

struct cache {
    bin bins[classes];
    cache *next_unused = nullptr;
};

// Shared by all threads, under `lock`.
struct shared_state {
    std::mutex lock;
    span_list store;                 // spans with every block free, for blocks of any size
    std::size_t stored = 0;          // spans in the store
    span_list abandoned[classes];    // spans of ended threads, by size
    cache *unused_caches = nullptr;  // caches of ended threads, for new ones
    char *rest = nullptr;            // the uncut part of the newest region
    char *end = nullptr;
};

std::mutex &orphans_lock();

// Never destroyed: blocks are given back while static objects are destroyed.
// A process that forks keeps the shared state usable in the child: the locks
// are held across the fork, so no other thread holds them mid-change.
shared_state &shared() {
    static shared_state *s = [] {
        auto *made = new shared_state;
        pthread_atfork([] { orphans_lock().lock(), shared().lock.lock(); },
                       [] { shared().lock.unlock(), orphans_lock().unlock(); },
                       [] { shared().lock.unlock(), orphans_lock().unlock(); });
        return made;
    }();
    return *s;
}

// A region aligned to its size, so that every span in it is aligned to its own.
char *new_region() {
    void *mapped = mmap(nullptr, 2 * region_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    auto *raw = static_cast<char *>(mapped);
    const auto address = reinterpret_cast<std::uintptr_t>(raw);
    char *region = raw + ((region_bytes - address % region_bytes) % region_bytes);
    if (region > raw) munmap(raw, static_cast<std::size_t>(region - raw));
    if (char *tail = region + region_bytes; tail < raw + 2 * region_bytes)
        munmap(tail, static_cast<std::size_t>(raw + 2 * region_bytes - tail));
    return region;
}

// Readies an empty span for blocks of class c, owned by k.
void prepare(span *s, std::size_t c, cache *k) {
    s->free = nullptr;
    s->rest = reinterpret_cast<char *>(s) + span_header;
    s->end = reinterpret_cast<char *>(s) + span_bytes;
    s->used = 0;
    s->cls = static_cast<std::uint32_t>(c);
    s->remote = nullptr;
    s->remote_count.store(0, std::memory_order_relaxed);
    s->owner.store(k, std::memory_order_relaxed);
}

// Puts a span whose blocks are all free into the store; with more than
// kept_spans there, its memory goes back to the system. Called with the
// shared lock held.
void store_span(shared_state &g, span *s) {
    s->owner.store(nullptr, std::memory_order_relaxed);
    s->where = place::shared;
    if (g.stored >= kept_spans)
        madvise(reinterpret_cast<char *>(s) + page_bytes, span_bytes - page_bytes, MADV_DONTNEED);
    g.store.push(s);
    ++g.stored;
}

// Gives a span whose blocks are all free to the shared store.
void retire(span *s) {
    shared_state &g = shared();
    std::lock_guard<std::mutex> hold(g.lock);
    store_span(g, s);
}

// Takes back what other threads freed into s; false when there was nothing.
bool collect(span *s) {
    if (s->remote_count.load(std::memory_order_relaxed) == 0) return false;
    lock(s);
    node *taken = s->remote;
    const std::uint32_t count = s->remote_count.load(std::memory_order_relaxed);
    s->remote = nullptr;
    s->remote_count.store(0, std::memory_order_relaxed);
    unlock(s);
    if (!taken) return false;
    if (s->free) {
        node *tail = taken;
        while (tail->next) tail = tail->next;
        tail->next = s->free;
    }
    s->free = taken;
    s->used -= count;
    return true;
}

// Whether the uncut part of s holds one more block.
bool can_cut(const span *s) { return static_cast<std::size_t>(s->end - s->rest) >= size_of(s->cls); }

bool has_room(const span *s) { return s->free || can_cut(s); }

// A span for blocks of class c that has room: adopted from an ended thread,
// taken from the store, or cut from a region.
span *another_span(cache *k, std::size_t c, span_list &full) {
    shared_state &g = shared();
    std::unique_lock<std::mutex> hold(g.lock);
    while (span *s = g.abandoned[c].pop()) {
        s->owner.store(k, std::memory_order_relaxed);
        hold.unlock();
        collect(s);
        if (s->used == 0) prepare(s, c, k);  // all free: cut afresh, in order
        if (has_room(s)) return s;
        s->where = place::full;
        full.push(s);
        hold.lock();
    }
    span *s = g.store.pop();
    if (s) --g.stored;
    if (!s) {
        if (g.rest == g.end) {
            char *region = new_region();
            if (!region) return nullptr;
            g.rest = region;
            g.end = region + region_bytes;
        }
        s = new (g.rest) span;
        g.rest += span_bytes;
    }
    hold.unlock();
    prepare(s, c, k);
    return s;
}

void *take_slow(cache &k, std::size_t c);

inline void *take_from(cache &k, std::size_t c) {
    if (span *s = k.bins[c].current) [[likely]] {
        if (node *n = s->free) {
            s->free = n->next;
            ++s->used;
            return n;
        }
        if (can_cut(s)) {
            void *block = s->rest;
            s->rest += size_of(s->cls);
            ++s->used;
            return block;
        }
    }
    return take_slow(k, c);
}

// The current span has no room: it takes back blocks other threads freed
// into it, or makes way for another span of this thread, or a new one.
void *take_slow(cache &k, std::size_t c) {
    bin &b = k.bins[c];
    if (span *s = b.current) {
        if (collect(s)) return take_from(k, c);
        s->where = place::full;
        b.full.push(s);
        b.current = nullptr;
    }
    span *next = b.partial.pop();
    if (!next && b.remote_hint.exchange(false, std::memory_order_acquire)) {
        // Every full span takes its blocks back now: the hint is spent.
        for (span *f = b.full.head; f;) {
            span *after = f->next;
            if (collect(f)) {
                b.full.remove(f);
                if (f->used == 0) {
                    retire(f);
                } else {
                    f->where = place::partial;
                    b.partial.push(f);
                }
            }
            f = after;
        }
        next = b.partial.pop();
    }
    if (!next) next = another_span(&k, c, b.full);
    if (!next) return nullptr;
    next->where = place::current;
    b.current = next;
    return take_from(k, c);
}

// A block freed by the thread that owns its span.
inline void give_local(cache &k, span *s, void *block) {
    auto *n = static_cast<node *>(block);
    n->next = s->free;
    s->free = n;
    --s->used;
    if (s->where == place::current) return;
    bin &b = k.bins[s->cls];
    if (s->used == 0) {
        (s->where == place::partial ? b.partial : b.full).remove(s);
        retire(s);
    } else if (s->where == place::full) {
        b.full.remove(s);
        s->where = place::partial;
        b.partial.push(s);
    }
}

// A block freed by any other thread.
void give_remote(span *s, void *block) {
    cache *owner = s->owner.load(std::memory_order_acquire);
    const std::uint32_t c = s->cls;
    auto *n = static_cast<node *>(block);
    lock(s);
    n->next = s->remote;
    s->remote = n;
    s->remote_count.store(s->remote_count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    unlock(s);
    // The cache may since have passed to another thread: the hint then only
    // costs that thread one look.
    if (owner) owner->bins[c].remote_hint.store(true, std::memory_order_release);
}

// A thread's spans when it ends: those with every block free go to the
// store, the others wait for adoption.
void abandon(cache &k) {
    shared_state &g = shared();
    for (std::size_t c = 0; c < classes; ++c) {
        bin &b = k.bins[c];
        auto let_go = [&](span *s) {
            collect(s);
            std::lock_guard<std::mutex> hold(g.lock);
            if (s->used == 0) {
                store_span(g, s);
            } else {
                s->owner.store(nullptr, std::memory_order_relaxed);
                s->where = place::shared;
                g.abandoned[c].push(s);
            }
        };
        if (b.current) let_go(b.current);
        b.current = nullptr;
        while (span *s = b.partial.pop()) let_go(s);
        while (span *s = b.full.pop()) let_go(s);
        b.remote_hint.store(false, std::memory_order_relaxed);
    }
}

__attribute__((tls_model("initial-exec"))) thread_local cache *t_cache = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local bool t_gone = false;

// The cache of each thread, let go when the thread ends. Caches are kept for
// new threads rather than freed: another thread may still be setting the hint
// of one it read as a span's owner.
struct cache_owner {
    cache *held = nullptr;
    ~cache_owner() {
        if (!held) return;
        t_cache = nullptr;
        t_gone = true;
        abandon(*held);
        shared_state &g = shared();
        std::lock_guard<std::mutex> hold(g.lock);
        held->next_unused = g.unused_caches;
        g.unused_caches = held;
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
    cache *k = nullptr;
    {
        shared_state &g = shared();
        std::lock_guard<std::mutex> hold(g.lock);
        if ((k = g.unused_caches)) g.unused_caches = k->next_unused;
    }
    if (!k) k = new (std::nothrow) cache;
    if (!k) return nullptr;
    k->next_unused = nullptr;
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

void give(void *block) {
    span *s = span_of(block);
    cache *k = t_cache;
    if (k && s->owner.load(std::memory_order_relaxed) == k) [[likely]] {
        give_local(*k, s, block);
        return;
    }
    if (t_gone) {
        std::lock_guard<std::mutex> hold(orphans_lock());
        if (s->owner.load(std::memory_order_relaxed) == &orphans()) {
            give_local(orphans(), s, block);
            return;
        }
    }
    give_remote(s, block);
}

}  // namespace qor::kernel::small_blocks
