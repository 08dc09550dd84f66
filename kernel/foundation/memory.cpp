// Memory blocks with a checked header, relocatable handles, byte-order swaps
// and the memory barrier.
//
// Blocks come from mimalloc, which keeps per-thread pages of blocks of one
// size, takes back blocks freed on other threads without a lock, knows which
// of its memory is still zero from the system (so a cleared block of fresh
// memory costs no clearing), and gives freed memory back to the system after
// a delay rather than at once. Reading a document makes and frees hundreds of
// thousands of small blocks; the system allocator spends much of that time
// consolidating them. Under the sanitizers every block is the system
// allocator's instead, so that they see each block made and freed.
#include "kernel/foundation/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "qor/qor_core.h"
#include "qor/qor_memory.h"

#if QOR_USE_MIMALLOC
#include <mimalloc.h>
#include <pthread.h>
#include <sys/mman.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kernel/model/object_model.h"
#include "qor/qor_scheduler.h"
#include "qor/qor_threads.h"
#endif

namespace {

using qor::kernel::block_header;
constexpr uint64_t kCheckWord = qor::kernel::kBlockCheckWord;

int g_mempagealign = 0;

block_header *header_of(void *block) {
    return reinterpret_cast<block_header *>(static_cast<char *>(block) - sizeof(block_header));
}

// A block grown cleared to this size or more is taken cleared from the
// allocator (see resize_block).
constexpr uint64_t kClearedByAllocator = uint64_t{1} << 20;

#if QOR_USE_MIMALLOC
// Memory that blocks freed leave with the allocator stays there, ready for the
// next document, until it has been unused this long; then it goes back to the
// system (the allocator's own delays, in ms).
constexpr long kIdleMs = 2000;
// Every this many bytes that one thread frees, the memory it left unused for
// kIdleMs goes back; on the main thread a give-back also follows a little
// after the last of them, for a program that has gone quiet.
constexpr uint64_t kFreedBetweenChecks = 8u << 20;
constexpr auto kMainThreadGiveBack = std::chrono::milliseconds(kIdleMs + 1000);

// Where blocks are made: address space of our own that the allocator takes
// its memory from before asking the system. A document read into a fresh
// process touches tens of megabytes of new memory, and every 4 KB page of it
// would cost a page fault; with 2 MB pages it is a few dozen. A program that
// only starts and runs a small patch touches a few megabytes, spread over the
// threads' own regions: there 2 MB pages would cost far more than they save
// (each is cleared whole on its first touch, and the process would hold
// several times the memory it uses). So the arena is marked for 2 MB pages
// only once the process shows it is about to need a lot of memory: a large
// block, or a large document about to be read (memory_expect_growth).
// Only address space is reserved: pages are made when first touched and go
// back to the system when the allocator gives them back. Without the room
// (a limit on address space, strict overcommit) the allocator maps memory of
// its own as usual.
constexpr std::size_t kArenaBytes = std::size_t{4} << 30;
constexpr std::size_t kArenaAlign = std::size_t{64} << 20;
// A block this large tells that the process is handling a large document.
constexpr uint64_t kLargeBlock = uint64_t{1} << 20;

std::atomic<void *> g_arena{nullptr};
#endif

// Set once the process has shown that it is about to use a lot of memory.
std::atomic<bool> g_large_pages{false};

#if QOR_USE_MIMALLOC
void use_large_pages() {
    if (g_large_pages.exchange(true, std::memory_order_relaxed)) return;
#ifdef MADV_HUGEPAGE
    if (void *arena = g_arena.load(std::memory_order_acquire)) madvise(arena, kArenaBytes, MADV_HUGEPAGE);
#endif
}

void reserve_arena() {
    void *p = mmap(nullptr, kArenaBytes + kArenaAlign, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return;
    const auto base = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t start = (base + kArenaAlign - 1) & ~(kArenaAlign - 1);
    if (start > base) munmap(p, start - base);
    munmap(reinterpret_cast<void *>(start + kArenaBytes), base + kArenaAlign - start);
    // Not committed as far as the allocator knows, so that it may give pages back.
    if (!mi_manage_os_memory(reinterpret_cast<void *>(start), kArenaBytes, false, false, true, -1))
        munmap(reinterpret_cast<void *>(start), kArenaBytes);
    else
        g_arena.store(reinterpret_cast<void *>(start), std::memory_order_release);
}

// Set before any block is made. The user's MIMALLOC_ settings in the
// environment take precedence.
__attribute__((constructor(101))) void configure_blocks() {
    if (!std::getenv("MIMALLOC_DECOMMIT_DELAY")) mi_option_set(mi_option_decommit_delay, kIdleMs);
    if (!std::getenv("MIMALLOC_SEGMENT_DECOMMIT_DELAY")) mi_option_set(mi_option_segment_decommit_delay, kIdleMs);
    reserve_arena();
}

// The main thread's give-back: a thread of our own waits until the main thread
// has freed nothing large for a while, then has the main thread give back what
// it left unused (the allocator's memory of a thread is that thread's to tidy).
struct keeper_state {
    std::mutex lock;
    std::condition_variable wake;
    std::chrono::steady_clock::time_point last_large_free{};
    bool running = false, waiting = false;
};

keeper_state &keeper() {
    // Never destroyed: the thread may outlive static destruction. A child made
    // by fork has no keeper thread; it starts its own when it needs one.
    static keeper_state *k = [] {
        auto *state = new keeper_state;
        pthread_atfork([] { keeper().lock.lock(); }, [] { keeper().lock.unlock(); },
                       [] {
                           keeper().running = keeper().waiting = false;
                           keeper().lock.unlock();
                       });
        return state;
    }();
    return *k;
}

void give_back_here() { mi_collect(false); }

void give_back_on_main_thread(void *, symbol *, short, atom *) { give_back_here(); }

void keeper_run() {
    keeper_state &k = keeper();
    std::unique_lock<std::mutex> hold(k.lock);
    for (;;) {
        if (!k.waiting) {
            k.wake.wait(hold);
            continue;
        }
        const auto due = k.last_large_free + kMainThreadGiveBack;
        if (std::chrono::steady_clock::now() < due) {
            k.wake.wait_until(hold, due);
            continue;
        }
        k.waiting = false;
        hold.unlock();
        defer_low(nullptr, qor::kernel::as_method(give_back_on_main_thread), nullptr, 0, nullptr);
        hold.lock();
    }
}

void after_large_free() {
    static thread_local std::chrono::steady_clock::time_point last_give_back{};
    const auto now = std::chrono::steady_clock::now();
    if (now - last_give_back >= std::chrono::milliseconds(kIdleMs)) {
        last_give_back = now;
        give_back_here();
    }
    if (!systhread_ismainthread()) return;
    keeper_state &k = keeper();
    std::lock_guard<std::mutex> hold(k.lock);
    k.last_large_free = now;
    if (!k.running) {
        k.running = true;
        std::thread(keeper_run).detach();
    }
    if (!k.waiting) {
        k.waiting = true;
        k.wake.notify_one();
    }
}

thread_local uint64_t t_freed = 0;

void *raw_new(uint64_t bytes, bool clear) {
    if (bytes >= kLargeBlock && !g_large_pages.load(std::memory_order_relaxed)) [[unlikely]]
        use_large_pages();
    return clear ? mi_zalloc(bytes) : mi_malloc(bytes);
}

void raw_free(block_header *h) {
    t_freed += h->size;
    mi_free(h);
    if (t_freed >= kFreedBetweenChecks) [[unlikely]] {
        t_freed = 0;
        after_large_free();
    }
}
#else
void *raw_new(uint64_t bytes, bool clear) { return clear ? std::calloc(1, bytes) : std::malloc(bytes); }
void raw_free(block_header *h) { std::free(h); }
#endif

t_ptr new_block(uint64_t size, bool clear) {
    if (size == 0) return nullptr;
    const uint64_t bytes = size + sizeof(block_header);
    // A size near the top of the range wraps when the header is added: no
    // block, rather than a small one that claims to be huge.
    void *raw = bytes < size ? nullptr : raw_new(bytes, clear);
    if (!raw) {
        qor::kernel::post_allocation_failure(size);
        return nullptr;
    }
    auto *h = static_cast<block_header *>(raw);
    h->size = size;
    h->check = kCheckWord;
    return reinterpret_cast<t_ptr>(h + 1);
}

// Releases a block; false (with the bad-pointer message) when it is not one of ours.
bool release_block(void *block) {
    if (!block) return true;
    block_header *h = header_of(block);
    if (h->check != kCheckWord) {
        cpost("sysmem_freeptr: trying to free bad ptr %p\n", block);
        return false;
    }
    h->check = 0;
    raw_free(h);
    return true;
}

t_ptr resize_block(void *block, unsigned long newsize, bool clear) {
    // A pointer that is not one of our blocks has no size to copy by: refuse it
    // before reading anything through it.
    if (block && header_of(block)->check != kCheckWord) {
        cpost("sysmem_freeptr: trying to free bad ptr %p\n", block);
        return nullptr;
    }
    uint64_t oldsize = block ? header_of(block)->size : 0;
    t_ptr fresh = nullptr;
    if (newsize) {
        // A large block grown cleared is taken cleared from the allocator,
        // which hands out fresh pages as they are, zero until written: filling
        // its tail here wrote every page of it at once (gigabytes for an
        // array that was only told to make room).
        const bool cleared = clear && newsize > oldsize && newsize >= kClearedByAllocator;
        fresh = new_block(newsize, cleared);
        if (!fresh) return nullptr;  // the old block stays the caller's
        uint64_t keep = oldsize < newsize ? oldsize : newsize;
        if (keep) std::memcpy(fresh, block, keep);
        if (clear && newsize > oldsize && !cleared) std::memset(fresh + oldsize, 0, newsize - oldsize);
    }
    release_block(block);
    return fresh;
}

}  // namespace

namespace qor::kernel {

void post_allocation_failure(uint64_t size) {
    cpost("sysmem_newptr: unable to allocate block of size %d!\n", static_cast<int>(size));
}

void byteorder_swap_pointer_32(void *p) {
    auto *b = static_cast<unsigned char *>(p);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

void byteorder_swap_pointer_64(void *p) {
    auto *b = static_cast<unsigned char *>(p);
    for (int i = 0; i < 4; ++i) std::swap(b[i], b[7 - i]);
}

void memory_expect_growth() {
#if QOR_USE_MIMALLOC
    use_large_pages();
#else
    g_large_pages.store(true, std::memory_order_relaxed);
#endif
}

void memory_expect_document(int64_t bytes) {
    if (bytes >= kLargeDocumentBytes && !g_large_pages.load(std::memory_order_relaxed)) memory_expect_growth();
}

bool memory_growth_expected() { return g_large_pages.load(std::memory_order_relaxed); }

#if QOR_USE_MIMALLOC
void *record_zalloc(std::size_t bytes) { return mi_zalloc(bytes); }
void record_free(void *p) { mi_free(p); }
#else
void *record_zalloc(std::size_t bytes) { return std::calloc(1, bytes); }
void record_free(void *p) { std::free(p); }
#endif

void sysatomic_memorybarrier() { std::atomic_thread_fence(std::memory_order_seq_cst); }

void sysmem_hlock(t_handle h) { platform::handle_lock(h); }
void sysmem_hunlock(t_handle h) { platform::handle_unlock(h); }

int mempagealign() { return g_mempagealign; }

}  // namespace qor::kernel

using namespace qor;

extern "C" {

t_ptr sysmem_newptr(long size) { return size <= 0 ? nullptr : new_block(static_cast<uint64_t>(size), false); }
t_ptr sysmem_newptrclear(unsigned long size) { return new_block(size, true); }
t_ptr getbytes(unsigned long size) { return new_block(size, false); }
void sysmem_freeptr(void *block) { release_block(block); }
void freebytes(void *block) { release_block(block); }
t_ptr sysmem_resizeptr(void *block, unsigned long newsize) { return resize_block(block, newsize, false); }
t_ptr sysmem_resizeptrclear(void *block, unsigned long newsize) { return resize_block(block, newsize, true); }
unsigned long sysmem_ptrsize(void *block) { return block ? header_of(block)->size : 0; }
void sysmem_copyptr(const void *src, void *dst, long bytes) {
    if (bytes > 0) std::memmove(dst, src, static_cast<size_t>(bytes));
}
void sysmem_setmempagealign(int align) { g_mempagealign = align; }

t_handle sysmem_newhandle(long size) {
    t_handle h = size >= 0 ? platform::handle_new(static_cast<size_t>(size)) : nullptr;
    long actual = h ? static_cast<long>(platform::handle_size(h)) : 0;
    if (!h || actual != size)
        cpost("sysmem_newhandle: allocsize %lld is not equal to requested size %lld\n",
              static_cast<long long>(actual), static_cast<long long>(size));
    return h;
}

t_handle sysmem_newhandleclear(unsigned long size) {
    t_handle h = sysmem_newhandle(static_cast<long>(size));
    if (h && size) std::memset(*h, 0, size);
    return h;
}

void sysmem_freehandle(t_handle h) { platform::handle_dispose(h); }

long sysmem_handlesize(t_handle h) { return static_cast<long>(platform::handle_size(h)); }

long sysmem_resizehandle(t_handle h, long newsize) {
    if (!h || newsize < 0) return -1;
    bool locked = platform::handle_state(h) & 0x80;
    if (locked) platform::handle_unlock(h);
    platform::handle_set_size(h, static_cast<size_t>(newsize));
    int err = platform::handle_last_error();
    if (locked) platform::handle_lock(h);
    long actual = static_cast<long>(platform::handle_size(h));
    if (actual != newsize) {
        cpost("sysmem_resizehandle: allocsize %lld is not equal to requested size %lld\n",
              static_cast<long long>(actual), static_cast<long long>(newsize));
        return -1;
    }
    return err;
}

long sysmem_lockhandle(t_handle h, long lock) {
    long was = (platform::handle_state(h) & 0x80) ? 128 : 0;
    if (lock)
        platform::handle_lock(h);
    else
        platform::handle_unlock(h);
    return was;
}

long sysmem_ptrandhand(void *src, t_handle h, long size) {
    if (!src || !h || size <= 0) return -1;
    long old = sysmem_handlesize(h);
    if (long err = sysmem_resizehandle(h, old + size)) return err;
    platform::handle_lock(h);
    std::memcpy(*h + old, src, static_cast<size_t>(size));
    platform::handle_unlock(h);
    return 0;
}

long sysmem_ptrbeforehand(void *src, t_handle h, unsigned long size) {
    if (!src || !h || size == 0) return -1;
    long old = sysmem_handlesize(h);
    if (long err = sysmem_resizehandle(h, old + static_cast<long>(size))) return err;
    platform::handle_lock(h);
    std::memmove(*h + size, *h, static_cast<size_t>(old));
    std::memcpy(*h, src, size);
    platform::handle_unlock(h);
    return 0;
}

long sysmem_appendtextptrtohand(const char *text, t_handle h) {
    if (!text || !h) return -1;
    long n = static_cast<long>(std::strlen(text));
    long s = sysmem_handlesize(h);
    bool terminated = s > 0 && (*h)[s - 1] == 0;
    if (long err = sysmem_resizehandle(h, terminated ? s + n : s + n + 1)) return err;
    std::memcpy(*h + (terminated ? s - 1 : s), text, static_cast<size_t>(n) + 1);
    return 0;
}

long sysmem_nullterminatehandle(t_handle h) {
    if (!h) return -1;
    long s = sysmem_handlesize(h);
    if (s > 0 && (*h)[s - 1] == 0) return 0;
    if (sysmem_resizehandle(h, s + 1)) return -1;
    (*h)[s] = 0;
    return 0;
}

}  // extern "C"
