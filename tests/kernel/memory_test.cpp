#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qor/qor.h"
#include "test_support.h"

namespace {

std::string contents(t_handle h) { return std::string(*h, static_cast<size_t>(sysmem_handlesize(h))); }

t_handle handle_with(const std::string &bytes) {
    t_handle h = sysmem_newhandle(static_cast<long>(bytes.size()));
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

TEST(MemoryBlocks, SizesAndResizing) {
    EXPECT_EQ(sysmem_newptr(0), nullptr);
    EXPECT_EQ(sysmem_ptrsize(nullptr), 0u);

    char *p = sysmem_newptr(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sysmem_ptrsize(p), 100u);
    for (int i = 0; i < 100; ++i) p[i] = static_cast<char>(i);
    p = sysmem_resizeptr(p, 40);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sysmem_ptrsize(p), 40u);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(p[i], static_cast<char>(i));
    EXPECT_EQ(sysmem_resizeptr(p, 0), nullptr);

    char *q = sysmem_resizeptr(nullptr, 16);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(sysmem_ptrsize(q), 16u);
    sysmem_freeptr(q);
    sysmem_freeptr(nullptr);
}

TEST(MemoryBlocks, SizesThatWrapWithTheHeaderAreRefused) {
    for (unsigned long size : {~0UL, ~0UL - 8, ~0UL - 15}) {
        EXPECT_EQ(sysmem_newptrclear(size), nullptr) << size;
        EXPECT_EQ(getbytes(size), nullptr) << size;
    }
}

TEST(MemoryBlocks, ClearingVariantsZeroWhatIsNew) {
    char *p = sysmem_newptrclear(32);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(p[i], 0);
    sysmem_freeptr(p);

    p = sysmem_newptr(8);
    std::memset(p, 0x5A, 8);
    p = sysmem_resizeptrclear(p, 24);
    ASSERT_EQ(sysmem_ptrsize(p), 24u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], 0x5A) << i;
    for (int i = 8; i < 24; ++i) EXPECT_EQ(p[i], 0) << i;
    sysmem_freeptr(p);

    p = sysmem_resizeptrclear(nullptr, 12);
    for (int i = 0; i < 12; ++i) ASSERT_EQ(p[i], 0);
    sysmem_freeptr(p);
}

TEST(MemoryBlocks, ForeignPointersAreRefusedNotFreed) {
    // A buffer that did not come from this layer: the word before the pointer
    // is no check word, so freeing and resizing leave it alone.
    alignas(16) char buffer[64] = {};
    char *foreign = buffer + 16;
    sysmem_freeptr(foreign);
    EXPECT_EQ(sysmem_resizeptr(foreign, 8), nullptr);

    // A block whose check word was overwritten is refused too.
    char *p = sysmem_newptr(16);
    uint64_t saved;
    std::memcpy(&saved, p - 8, 8);
    std::memset(p - 8, 0, 8);
    sysmem_freeptr(p);
    std::memcpy(p - 8, &saved, 8);  // mend it so the block can go back
    sysmem_freeptr(p);
}

// Small blocks are kept for reuse when freed. What matters is that no two
// live blocks ever share a byte, whatever the sizes and whichever threads make
// and free them, and that every block keeps what was written into it.
struct live_block {
    char *p;
    long size;
    unsigned char fill;
};

void fill(live_block &b) { std::memset(b.p, b.fill, static_cast<size_t>(b.size)); }

::testing::AssertionResult intact(const std::vector<live_block> &blocks) {
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> spans;
    for (const live_block &b : blocks) {
        if (reinterpret_cast<std::uintptr_t>(b.p) % 16)
            return ::testing::AssertionFailure() << "block of " << b.size << " bytes not aligned to 16";
        if (static_cast<long>(sysmem_ptrsize(b.p)) != b.size)
            return ::testing::AssertionFailure() << "block of " << b.size << " bytes reports " << sysmem_ptrsize(b.p);
        for (long i = 0; i < b.size; ++i)
            if (static_cast<unsigned char>(b.p[i]) != b.fill)
                return ::testing::AssertionFailure() << "block of " << b.size << " bytes changed at byte " << i;
        // The header before the block counts too.
        spans.emplace_back(reinterpret_cast<std::uintptr_t>(b.p) - 16, reinterpret_cast<std::uintptr_t>(b.p) + b.size);
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second) return ::testing::AssertionFailure() << "two live blocks overlap";
    return ::testing::AssertionSuccess();
}

TEST(MemoryBlocks, FreedBlocksAreReusedWithoutOverlap) {
    std::vector<live_block> blocks;
    unsigned char next_fill = 1;
    auto make = [&](long size) {
        live_block b{sysmem_newptr(size), size, next_fill++};
        ASSERT_NE(b.p, nullptr);
        fill(b);
        blocks.push_back(b);
    };
    // Every size on both sides of the largest pooled one, twice over.
    for (int round = 0; round < 2; ++round)
        for (long size = 1; size <= 600; ++size) make(size);
    ASSERT_TRUE(intact(blocks));
    // Free every other block, make as many again: the new ones take the freed
    // places and must not run into their neighbours.
    std::vector<live_block> kept;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i % 2)
            sysmem_freeptr(blocks[i].p);
        else
            kept.push_back(blocks[i]);
    }
    blocks = kept;
    for (long size = 600; size >= 1; --size) make(size);
    ASSERT_TRUE(intact(blocks));
    for (const live_block &b : blocks) sysmem_freeptr(b.p);
}

TEST(MemoryBlocks, ClearedBlocksAreZeroEvenWhenReused) {
    std::vector<char *> dirty;
    for (long size : {8L, 40L, 200L, 480L})
        for (int i = 0; i < 50; ++i) {
            char *p = sysmem_newptr(size);
            std::memset(p, 0xEE, static_cast<size_t>(size));
            dirty.push_back(p);
        }
    for (char *p : dirty) sysmem_freeptr(p);
    for (long size : {8L, 40L, 200L, 480L})
        for (int i = 0; i < 50; ++i) {
            char *p = sysmem_newptrclear(static_cast<unsigned long>(size));
            for (long k = 0; k < size; ++k) ASSERT_EQ(p[k], 0) << size << " bytes, byte " << k;
            sysmem_freeptr(p);
        }
}

TEST(MemoryBlocks, ResizingAcrossSizesKeepsTheBytes) {
    char *p = sysmem_newptr(10);
    std::memcpy(p, "0123456789", 10);
    for (long size : {30L, 200L, 496L, 497L, 5000L, 300L, 12L}) {
        p = sysmem_resizeptr(p, static_cast<unsigned long>(size));
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(sysmem_ptrsize(p), static_cast<unsigned long>(size));
        ASSERT_EQ(std::memcmp(p, "0123456789", 10), 0) << size;
    }
    sysmem_freeptr(p);
}

// Blocks made on one thread and freed on another, threads that end holding
// freed blocks, and thousands of blocks of one size passing between threads.
TEST(MemoryBlocks, BlocksPassBetweenThreads) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 6000;
    std::mutex lock;
    std::vector<live_block> handed;  // made by the workers, freed here
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            std::vector<live_block> mine;
            for (int i = 0; i < kPerThread; ++i) {
                const long size = 1 + (i * 37 + t * 11) % 300;
                live_block b{sysmem_newptr(size), size, static_cast<unsigned char>(t * 50 + i % 50 + 1)};
                fill(b);
                mine.push_back(b);
            }
            std::vector<live_block> give;
            for (size_t i = 0; i < mine.size(); ++i) {
                if (i % 3 == 0)
                    give.push_back(mine[i]);
                else
                    sysmem_freeptr(mine[i].p);  // kept by this thread, which then ends
            }
            std::lock_guard<std::mutex> hold(lock);
            handed.insert(handed.end(), give.begin(), give.end());
        });
    }
    for (std::thread &w : workers) w.join();
    ASSERT_TRUE(intact(handed));

    // New blocks on this thread, while the workers' blocks are still live,
    // come partly from what the ended threads gave back.
    std::vector<live_block> fresh;
    for (int i = 0; i < kThreads * kPerThread; ++i) {
        const long size = 1 + (i * 37) % 300;
        live_block b{sysmem_newptr(size), size, static_cast<unsigned char>(i % 200 + 1)};
        fill(b);
        fresh.push_back(b);
    }
    std::vector<live_block> all = handed;
    all.insert(all.end(), fresh.begin(), fresh.end());
    ASSERT_TRUE(intact(all));
    for (const live_block &b : all) sysmem_freeptr(b.p);
}

// The pages (4 KB) that blocks lie in.
std::uintptr_t page_of(const void *p) { return reinterpret_cast<std::uintptr_t>(p) >> 12; }

#define SKIP_WITH_SYSTEM_ALLOCATOR() \
    if (qor::test::under_sanitizer()) GTEST_SKIP() << "blocks come from the system allocator under the sanitizers"

// Memory that small blocks of one size gave back serves blocks of another.
TEST(MemoryBlocks, MemoryFreedBySmallBlocksServesOtherSizes) {
    SKIP_WITH_SYSTEM_ALLOCATOR();
    std::vector<char *> first;
    std::set<std::uintptr_t> pages;
    for (int i = 0; i < 20000; ++i) {
        first.push_back(sysmem_newptr(40));
        pages.insert(page_of(first.back()));
    }
    for (char *p : first) sysmem_freeptr(p);
    std::vector<char *> second;
    int inside = 0;
    for (int i = 0; i < 4000; ++i) {
        second.push_back(sysmem_newptr(200));
        if (pages.count(page_of(second.back()))) ++inside;
    }
    // Blocks left free by earlier tests come first; without reuse none of
    // these would lie in those pages.
    EXPECT_GE(inside, 2000) << inside << " of 4000 blocks";
    for (char *p : second) sysmem_freeptr(p);
}

long resident_kb() {
    std::ifstream statm("/proc/self/statm");
    long pages_total = 0, resident = 0;
    statm >> pages_total >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A block grown cleared to a size past what the allocator keeps at hand
// keeps its bytes and reads zero past them, and takes its pages only as they
// are written: an array told to make room for a billion atoms (16 GB) wrote
// every page of it at once.
TEST(MemoryBlocks, AHugeBlockGrownClearedTakesItsPagesOnlyWhenWritten) {
    // ThreadSanitizer's allocator writes every page of a cleared block itself.
    if (dlsym(RTLD_DEFAULT, "__tsan_init") != nullptr) GTEST_SKIP() << "ThreadSanitizer clears what it hands out";
    constexpr unsigned long kHuge = 6ul << 30;
    char *p = sysmem_newptr(100);
    std::memset(p, 7, 100);
    const long before = resident_kb();
    char *grown = sysmem_resizeptrclear(p, kHuge);
    if (!grown) {
        sysmem_freeptr(p);
        GTEST_SKIP() << "the system gives no block of 4.5 GB";
    }
    const long taken = resident_kb() - before;
    // The allocator's own bookkeeping writes some of it; filling the block
    // wrote it all.
    EXPECT_LT(taken, static_cast<long>(kHuge / 2 / 1024)) << taken << " KB resident after growing a block to 6 GB";
    EXPECT_EQ(grown[0], 7);
    EXPECT_EQ(grown[99], 7);
    for (unsigned long at = 100; at < kHuge; at += 4096ul * 997) ASSERT_EQ(grown[at], 0) << "byte " << at;
    EXPECT_EQ(grown[kHuge - 1], 0);
    sysmem_freeptr(grown);
}

long page_faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

// 200 MB of small blocks, every page touched, listed in blocks (whose own
// room is made beforehand).
constexpr int kTouchedBlocks = 200 * 1024 * 1024 / 480;
void touch_blocks(std::vector<char *> &blocks) {
    blocks.clear();
    for (int i = 0; i < kTouchedBlocks; ++i) {
        char *p = sysmem_newptr(464);
        std::memset(p, 1, 464);
        blocks.push_back(p);
    }
}

// A document freed and read again at once finds its memory still there: the
// second time costs next to no page faults, whatever the size. Some time
// after the main thread last freed a large amount, the memory goes back to
// the system, through the main thread's queue.
TEST(MemoryBlocks, FreedMemoryStaysReadyThenGoesBackToTheSystem) {
    SKIP_WITH_SYSTEM_ALLOCATOR();
    ASSERT_TRUE(systhread_ismainthread());
    std::vector<char *> blocks(kTouchedBlocks, nullptr);
    touch_blocks(blocks);
    for (char *p : blocks) sysmem_freeptr(p);

    // Given back, the memory would cost a page fault for every 4 KB page
    // (51,200; small blocks never ask for 2 MB pages). Kept, it costs next to
    // none: the allocator may still take a few of its pages fresh (which
    // ones depends on what the process made before), seen up to 600.
    const long faults = page_faults();
    touch_blocks(blocks);
    EXPECT_LT(page_faults() - faults, 1000);
    const long full = resident_kb();
    for (char *p : blocks) sysmem_freeptr(p);
    EXPECT_GT(resident_kb(), full - 20 * 1024) << "given back at once";

    long after = resident_kb();
    for (int waited = 0; waited < 8000 && after > full - 100 * 1024; waited += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sched_dequeue();
        after = resident_kb();
    }
    EXPECT_LT(after, full - 100 * 1024) << full << " KB before freeing, " << after << " KB after";
}

// A thread other than the main one gives back what it left unused as it goes
// on freeing, and all of it when it ends.
TEST(MemoryBlocks, OtherThreadsGiveMemoryBack) {
    SKIP_WITH_SYSTEM_ALLOCATOR();
    const long before = resident_kb();
    long full = 0;
    std::thread worker([&] {
        std::vector<char *> blocks(kTouchedBlocks, nullptr);
        touch_blocks(blocks);
        full = resident_kb();
        for (char *p : blocks) sysmem_freeptr(p);
    });
    worker.join();
    long after = resident_kb();
    for (int waited = 0; waited < 8000 && after > full - 100 * 1024; waited += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::thread([] { sysmem_freeptr(sysmem_newptr(64)); }).join();
        after = resident_kb();
    }
    EXPECT_LT(after, full - 100 * 1024) << before << " KB at first, " << full << " KB with the blocks, " << after
                                        << " KB after";
}

// One thread makes blocks, another frees them, round after round: the maker
// gets the freed blocks back, so the memory in use stays that of a few rounds.
TEST(MemoryBlocks, BlocksFreedByAnotherThreadAreMadeAgain) {
    SKIP_WITH_SYSTEM_ALLOCATOR();
    constexpr int kRounds = 200;
    constexpr int kBlocks = 2000;
    std::set<std::uintptr_t> pages;
    std::vector<char *> batch;
    std::mutex lock;
    std::condition_variable changed;
    bool ready = false, done = false;
    std::thread freer([&] {
        std::unique_lock<std::mutex> hold(lock);
        while (!done) {
            changed.wait(hold, [&] { return ready || done; });
            if (ready) {
                for (char *p : batch) sysmem_freeptr(p);
                batch.clear();
                ready = false;
                changed.notify_all();
            }
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        std::vector<char *> made;
        for (int i = 0; i < kBlocks; ++i) {
            made.push_back(sysmem_newptr(48));
            pages.insert(page_of(made.back()));
        }
        std::unique_lock<std::mutex> hold(lock);
        batch = std::move(made);
        ready = true;
        changed.notify_all();
        changed.wait(hold, [&] { return !ready; });
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
        changed.notify_all();
    }
    freer.join();
    // One round's blocks fill about 2000 * 64 bytes = 32 pages; a pool that
    // never got the freed blocks back would have used 200 times as many.
    EXPECT_LT(pages.size(), 32u * 10) << pages.size() << " pages";
}

// Threads make blocks and free each other's at the same time, with the
// spans' owners making new blocks while others free into them. Each block
// carries its maker's pattern, checked when it is freed: a block handed out
// twice would have been overwritten.
TEST(MemoryBlocks, ThreadsFreeEachOthersBlocksConcurrently) {
    constexpr int kThreads = 4;
    constexpr int kSteps = 40000;
    std::mutex lock;
    std::vector<live_block> exchange;
    std::atomic<int> damaged{0};
    auto check_and_free = [&](const live_block &b) {
        for (long i = 0; i < b.size; ++i)
            if (static_cast<unsigned char>(b.p[i]) != b.fill) {
                ++damaged;
                break;
            }
        sysmem_freeptr(b.p);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<live_block> mine;
            unsigned seed = 12345u + static_cast<unsigned>(t);
            for (int step = 0; step < kSteps; ++step) {
                seed = seed * 1103515245u + 12345u;
                const long size = 1 + static_cast<long>((seed >> 8) % 480);
                live_block b{sysmem_newptr(size), size, static_cast<unsigned char>(seed >> 24 | 1)};
                fill(b);
                if (seed & 0x10000) {
                    mine.push_back(b);
                } else {
                    std::lock_guard<std::mutex> hold(lock);
                    exchange.push_back(b);
                }
                if (step % 64 == 63) {
                    std::vector<live_block> taken;
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        taken.swap(exchange);
                    }
                    for (const live_block &x : taken) check_and_free(x);
                    while (mine.size() > 200) {
                        check_and_free(mine.back());
                        mine.pop_back();
                    }
                }
            }
            for (const live_block &x : mine) check_and_free(x);
        });
    }
    for (std::thread &th : threads) th.join();
    for (const live_block &x : exchange) check_and_free(x);
    EXPECT_EQ(damaged.load(), 0);
}

TEST(MemoryBlocks, CopyHandlesOverlap) {
    char s[] = "abcdefgh";
    sysmem_copyptr(s, s + 2, 4);
    EXPECT_STREQ(s, "ababcdgh");
}

TEST(Handles, SizeLockAndResize) {
    t_handle h = sysmem_newhandle(10);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(sysmem_handlesize(h), 10);
    EXPECT_EQ(sysmem_lockhandle(h, 1), 0);
    EXPECT_EQ(sysmem_lockhandle(h, 0), 128);
    EXPECT_EQ(sysmem_lockhandle(h, 0), 0);
    // A locked handle still resizes, and stays locked.
    sysmem_lockhandle(h, 1);
    EXPECT_EQ(sysmem_resizehandle(h, 5000), 0);
    EXPECT_EQ(sysmem_handlesize(h), 5000);
    EXPECT_EQ(sysmem_lockhandle(h, 0), 128);
    sysmem_freehandle(h);

    t_handle z = sysmem_newhandleclear(64);
    for (int i = 0; i < 64; ++i) ASSERT_EQ((*z)[i], 0);
    sysmem_freehandle(z);
}

TEST(Handles, AppendAndInsertBytes) {
    t_handle h = handle_with("cd");
    EXPECT_EQ(sysmem_ptrandhand(const_cast<char *>("ef"), h, 2), 0);
    EXPECT_EQ(sysmem_ptrbeforehand(const_cast<char *>("ab"), h, 2), 0);
    EXPECT_EQ(contents(h), "abcdef");
    // Zero lengths and null arguments change nothing.
    EXPECT_EQ(sysmem_ptrandhand(const_cast<char *>("x"), h, 0), -1);
    EXPECT_EQ(sysmem_ptrandhand(nullptr, h, 1), -1);
    EXPECT_EQ(sysmem_ptrbeforehand(const_cast<char *>("x"), nullptr, 1), -1);
    EXPECT_EQ(contents(h), "abcdef");
    EXPECT_EQ(sysmem_lockhandle(h, 0), 0);  // left unlocked
    sysmem_freehandle(h);
}

TEST(Handles, TextAppendingKeepsOneTerminator) {
    struct Case {
        std::string start;
        std::vector<const char *> appends;
        std::string result;
    } cases[] = {
        {"", {"ab", "cd"}, std::string("abcd\0", 5)},
        {"", {""}, std::string("\0", 1)},
        {std::string("a\0", 2), {"x"}, std::string("ax\0", 3)},
        {"ab", {"c"}, std::string("abc\0", 4)},
    };
    for (const auto &c : cases) {
        t_handle h = handle_with(c.start);
        for (const char *t : c.appends) ASSERT_EQ(sysmem_appendtextptrtohand(t, h), 0);
        EXPECT_EQ(contents(h), c.result);
        sysmem_freehandle(h);
    }
    EXPECT_EQ(sysmem_appendtextptrtohand(nullptr, nullptr), -1);
}

TEST(Handles, NullTermination) {
    struct Case {
        std::string start, result;
    } cases[] = {
        {"ab", std::string("ab\0", 3)},
        {std::string("a\0", 2), std::string("a\0", 2)},
        {"", std::string("\0", 1)},
    };
    for (const auto &c : cases) {
        t_handle h = handle_with(c.start);
        EXPECT_EQ(sysmem_nullterminatehandle(h), 0);
        EXPECT_EQ(contents(h), c.result);
        sysmem_freehandle(h);
    }
    EXPECT_EQ(sysmem_nullterminatehandle(nullptr), -1);
}

}  // namespace
