// Kernel-internal memory helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qor/qor_types.h"

namespace qor::kernel {

// The header in front of every kernel memory block: the block's size in bytes
// and a check word that freeing verifies.
struct block_header {
    uint64_t size;
    uint64_t check;
};
static_assert(sizeof(block_header) == 16);
constexpr uint64_t kBlockCheckWord = 0x474F4F44;  // bytes 44 4F 4F 47 in memory

// The message every module posts when it cannot allocate a block.
void post_allocation_failure(uint64_t size);
void byteorder_swap_pointer_32(void *p);
void byteorder_swap_pointer_64(void *p);
// A full fence: every load and store before it completes before any after it.
void sysatomic_memorybarrier();
void sysmem_hlock(t_handle h);
void sysmem_hunlock(t_handle h);
int mempagealign();
// The process is about to use a lot of memory (a large document is read):
// from now on the allocator's memory comes in 2 MB pages where the system has
// them, which saves most page faults of a large read. Start-up and small
// patches stay on small pages.
void memory_expect_growth();
// A text of this size or more, read or parsed, is a large document: the
// objects made of it take many times its size.
constexpr int64_t kLargeDocumentBytes = int64_t{256} << 10;
// memory_expect_growth for a text of that size or more about to be read or
// parsed, whichever road it came by.
void memory_expect_document(int64_t bytes);
// Whether the process has been found to need a lot of memory (a large block
// made, or a large document about to be read).
bool memory_growth_expected();
// Zero-filled memory, without a block header, from the allocator the kernel's
// blocks come from: for the system records (mutexes, conditions) that the
// kernel makes by the thousand. Null without memory; freed with record_free.
void *record_zalloc(std::size_t bytes);
void record_free(void *p);

}  // namespace qor::kernel
