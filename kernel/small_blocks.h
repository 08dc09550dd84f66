// The pool behind the kernel's small memory blocks.
//
// Objects, list nodes, dictionary entries, short strings and atom arrays are
// blocks of a few dozen to a few hundred bytes, made and freed by the hundred
// thousand when a document is read or freed. The pool keeps freed blocks of
// each size on lists of the thread that freed them and hands them out again
// from there, without a lock; only whole batches of blocks pass between
// threads, through a shared depot. Memory the pool has taken stays with it for
// the life of the process and is reused for blocks of the same size.
#pragma once

#include <cstddef>

namespace qor::kernel::small_blocks {

// Blocks of up to this many bytes (the kernel's block header included) come
// from the pool; larger ones from the system allocator.
constexpr std::size_t largest = 512;

// Whether the pool is in use. Under AddressSanitizer it is not: every block is
// the system allocator's, so that reading a freed block is still caught.
constexpr bool enabled =
#if defined(__SANITIZE_ADDRESS__)
    false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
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

// Gives back a block that take(bytes) returned, with the same bytes.
void give(void *block, std::size_t bytes);

}  // namespace qor::kernel::small_blocks
