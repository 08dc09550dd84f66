// The pool behind the kernel's small memory blocks.
//
// Objects, list nodes, dictionary entries, short strings and atom arrays are
// blocks of a few dozen to a few hundred bytes, made and freed by the hundred
// thousand when a document is read or freed. The pool cuts blocks of each size
// from spans of 64 KB that belong to one thread, which makes and frees them
// without a lock; blocks that other threads free go back to their span under
// the span's own small lock. A thread makes new blocks from one span until it
// is used up, so the records of a document read in one go lie together. A span
// whose blocks are all free again serves blocks of any size; the pool keeps
// 64 MB of such spans ready and gives the memory of any more back to the
// system (their address space stays the pool's).
#pragma once

#include <cstddef>

namespace qor::kernel::small_blocks {

// Blocks of up to this many bytes (the kernel's block header included) come
// from the pool; larger ones from the system allocator.
constexpr std::size_t largest = 512;

// Whether the pool is in use. Under AddressSanitizer and ThreadSanitizer it
// is not: every block is the system allocator's, so that reading a freed block
// is still caught, and a block handed from one thread to another is seen as
// the sanitizer's own allocation rather than as reused pool memory.
constexpr bool enabled =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    false;
#else
    true;
#endif
#else
    true;
#endif

// Whether a block of bytes bytes (header included) is the pool's.
constexpr bool pooled(std::size_t bytes) { return enabled && bytes <= largest; }

// A block of at least bytes bytes (pooled(bytes) must hold), aligned to 16;
// null when the system has no memory left.
void *take(std::size_t bytes);

// Gives back a block that take() returned, from any thread.
void give(void *block);

}  // namespace qor::kernel::small_blocks
