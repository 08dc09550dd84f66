// Memory blocks with a checked header, relocatable handles, byte-order swaps
// and the memory barrier.
#include "kernel/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "kernel/small_blocks.h"
#include "platform/platform.h"
#include "qor/qor_core.h"
#include "qor/qor_memory.h"

namespace {

constexpr uint64_t kCheckWord = 0x474F4F44;  // bytes 44 4F 4F 47 in memory

// Sits directly in front of the bytes handed to the caller, so the size and the mark of a block
// are found from its pointer alone.
struct block_header {
    // The bytes the caller asked for, without the 16 of the header.
    uint64_t size;
    uint64_t check;
};
// Blocks start this far into the raw memory, so raw memory at a multiple of 16 gives a block at a
// multiple of 16. A header of another size would shift each block's alignment.
static_assert(sizeof(block_header) == 16);

int g_mempagealign = 0;

block_header *header_of(void *block) {
    return reinterpret_cast<block_header *>(static_cast<char *>(block) - sizeof(block_header));
}

namespace pool = qor::kernel::small_blocks;

// Returns the address just past the header: a request for 100 bytes takes 116 and hands out raw +
// 16. Size 0 gives null without a message, while a failed allocation gives null and posts one.
t_ptr new_block(uint64_t size, bool clear) {
    if (size == 0) return nullptr;
    const uint64_t bytes = size + sizeof(block_header);
    void *raw = nullptr;
    if (bytes < size) {
        // A size near the top of the range wraps when the header is added:
        // no block, rather than a small one that claims to be huge.
    } else if (pool::pooled(bytes)) {
        // The pool branch clears by hand, and only the caller's part, because the header is
        // written below anyway. The other branch leaves clearing to calloc.
        raw = pool::take(bytes);
        if (raw && clear) std::memset(static_cast<char *>(raw) + sizeof(block_header), 0, size);
    } else {
        raw = clear ? std::calloc(1, bytes) : std::malloc(bytes);
    }
    // A wrapped size also lands here, since raw is still null: a size of 2^64 - 8 plus 16 wraps to
    // 8, which is below the size.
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
    // The header is read before anything is known about the pointer, so the 16 bytes in front of
    // it must be readable even when it is not one of these blocks.
    block_header *h = header_of(block);
    if (h->check != kCheckWord) {
        cpost("sysmem_freeptr: trying to free bad ptr %p\n", block);
        return false;
    }
    // Cleared before the memory goes back, so that the released header no longer carries the mark
    // of a live block.
    h->check = 0;
    // The total is worked out exactly as in new_block, so pooled() gives the same answer and the
    // memory returns to the allocator it came from. Changing the stored size of a live block could
    // send it to the wrong one.
    const uint64_t bytes = h->size + sizeof(block_header);
    if (pool::pooled(bytes))
        pool::give(h);
    else
        std::free(h);
    return true;
}

// Moves the contents to a new block every time, even when shrinking, so after a success the old
// pointer is dead. A null block makes this a plain allocation; newsize 0 releases the block and
// returns null.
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
        fresh = new_block(newsize, false);
        if (!fresh) return nullptr;  // the old block stays the caller's
        // Growing 100 bytes to 150 copies 100 and, with clear set, zeroes bytes 100 to 149.
        // Shrinking 100 to 40 copies 40 and clears nothing.
        uint64_t keep = oldsize < newsize ? oldsize : newsize;
        if (keep) std::memcpy(fresh, block, keep);
        if (clear && newsize > oldsize) std::memset(fresh + oldsize, 0, newsize - oldsize);
    }
    // Released only after the copy. The early return above relies on this order to leave the old
    // block intact.
    release_block(block);
    return fresh;
}

}  // namespace

namespace qor::kernel {

void post_allocation_failure(uint64_t size) {
    cpost("sysmem_newptr: unable to allocate block of size %d!\n", static_cast<int>(size));
}

// Reverses four bytes in place: 01 02 03 04 becomes 04 03 02 01. Working on bytes means that p
// needs no alignment.
void byteorder_swap_pointer_32(void *p) {
    auto *b = static_cast<unsigned char *>(p);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

void byteorder_swap_pointer_64(void *p) {
    auto *b = static_cast<unsigned char *>(p);
    for (int i = 0; i < 4; ++i) std::swap(b[i], b[7 - i]);
}

// A full fence: loads and stores before it are not reordered with those after it.
void sysatomic_memorybarrier() { std::atomic_thread_fence(std::memory_order_seq_cst); }

void sysmem_hlock(t_handle h) { platform::handle_lock(h); }
void sysmem_hunlock(t_handle h) { platform::handle_unlock(h); }

int mempagealign() { return g_mempagealign; }

}  // namespace qor::kernel

using namespace qor;

extern "C" {

// The size is signed here, so a negative one is refused before the cast could turn it into a huge
// unsigned request.
t_ptr sysmem_newptr(long size) { return size <= 0 ? nullptr : new_block(static_cast<uint64_t>(size), false); }
t_ptr sysmem_newptrclear(unsigned long size) { return new_block(size, true); }
t_ptr getbytes(unsigned long size) { return new_block(size, false); }
void sysmem_freeptr(void *block) { release_block(block); }
void freebytes(void *block) { release_block(block); }
t_ptr sysmem_resizeptr(void *block, unsigned long newsize) { return resize_block(block, newsize, false); }
t_ptr sysmem_resizeptrclear(void *block, unsigned long newsize) { return resize_block(block, newsize, true); }
unsigned long sysmem_ptrsize(void *block) { return block ? header_of(block)->size : 0; }
// The source comes first, unlike memcpy. The two ranges may overlap.
void sysmem_copyptr(const void *src, void *dst, long bytes) {
    if (bytes > 0) std::memmove(dst, src, static_cast<size_t>(bytes));
}
void sysmem_setmempagealign(int align) { g_mempagealign = align; }

t_handle sysmem_newhandle(long size) {
    // A negative size never reaches the platform; it ends as a null handle with the message
    // posted. A handle of the wrong size is also reported, but still returned.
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
    // Bit 0x80 of the state marks a locked handle. The lock is lifted for the resize and put back
    // afterwards, whether or not the resize worked.
    bool locked = platform::handle_state(h) & 0x80;
    if (locked) platform::handle_unlock(h);
    platform::handle_set_size(h, static_cast<size_t>(newsize));
    // Read straight after the resize, before the calls below can replace the error it left.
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

// Returns the former state as 128 or 0, so a caller can restore it by passing that value back as
// lock.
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
    // The data address is taken after the resize, which may have moved it. Adding 4 bytes to a
    // handle of 10 writes at offsets 10 to 13.
    std::memcpy(*h + old, src, static_cast<size_t>(size));
    platform::handle_unlock(h);
    return 0;
}

long sysmem_ptrbeforehand(void *src, t_handle h, unsigned long size) {
    if (!src || !h || size == 0) return -1;
    long old = sysmem_handlesize(h);
    if (long err = sysmem_resizehandle(h, old + static_cast<long>(size))) return err;
    platform::handle_lock(h);
    // The old contents must move before src is written over their place. With 10 old bytes and 4
    // new ones, bytes 0 to 9 go to 4 to 13; the ranges overlap, hence memmove.
    std::memmove(*h + size, *h, static_cast<size_t>(old));
    std::memcpy(*h, src, size);
    platform::handle_unlock(h);
    return 0;
}

long sysmem_appendtextptrtohand(const char *text, t_handle h) {
    if (!text || !h) return -1;
    long n = static_cast<long>(std::strlen(text));
    long s = sysmem_handlesize(h);
    // An existing terminator is overwritten, so the joined text keeps a single one at its end.
    // Appending "cd" to the 3 bytes of "ab" with its zero gives size 5 and copies 3 bytes to
    // offset 2.
    bool terminated = s > 0 && (*h)[s - 1] == 0;
    if (long err = sysmem_resizehandle(h, terminated ? s + n : s + n + 1)) return err;
    std::memcpy(*h + (terminated ? s - 1 : s), text, static_cast<size_t>(n) + 1);
    return 0;
}

long sysmem_nullterminatehandle(t_handle h) {
    if (!h) return -1;
    long s = sysmem_handlesize(h);
    // Already terminated, so repeated calls do not make the handle grow. An empty handle becomes a
    // single zero byte.
    if (s > 0 && (*h)[s - 1] == 0) return 0;
    if (sysmem_resizehandle(h, s + 1)) return -1;
    (*h)[s] = 0;
    return 0;
}

}  // extern "C"
