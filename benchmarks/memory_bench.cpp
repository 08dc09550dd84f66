// The kernel's memory blocks: one block made and freed, a batch of blocks of
// mixed sizes made and then freed, objects made and freed, and several
// threads making blocks and freeing each other's.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "qor/qor.h"

namespace {

void BM_BlockMakeFree(benchmark::State &state) {
    const long size = static_cast<long>(state.range(0));
    for (auto _ : state) {
        char *p = sysmem_newptr(size);
        benchmark::DoNotOptimize(p);
        sysmem_freeptr(p);
    }
}
BENCHMARK(BM_BlockMakeFree)->Arg(24)->Arg(200)->Arg(4000);

void BM_ClearedBlockMakeFree(benchmark::State &state) {
    const unsigned long size = static_cast<unsigned long>(state.range(0));
    for (auto _ : state) {
        char *p = sysmem_newptrclear(size);
        benchmark::DoNotOptimize(p);
        sysmem_freeptr(p);
    }
}
BENCHMARK(BM_ClearedBlockMakeFree)->Arg(24)->Arg(200);

// 10,000 blocks of 8 to 500 bytes made, written to, and freed in the order made.
void BM_BlockBatch(benchmark::State &state) {
    std::vector<char *> blocks(10000);
    for (auto _ : state) {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const long size = 8 + static_cast<long>((i * 37) % 493);
            blocks[i] = sysmem_newptr(size);
            blocks[i][0] = 1;
        }
        for (char *p : blocks) sysmem_freeptr(p);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * blocks.size()));
}
BENCHMARK(BM_BlockBatch);

// Dictionaries of ten entries (each an object of its own) made and freed.
void BM_DictionaryMakeFree(benchmark::State &state) {
    symbol *keys[10];
    for (int i = 0; i < 10; ++i) keys[i] = gensym(("key" + std::to_string(i)).c_str());
    for (auto _ : state) {
        t_dictionary *d = dictionary_new();
        for (symbol *k : keys) dictionary_appendlong(d, k, 1);
        object_free(d);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 11));
}
BENCHMARK(BM_DictionaryMakeFree);

// Each of the threads makes blocks; every third block it makes is handed to
// the next thread, which frees it, the others it frees itself.
void BM_BlocksAcrossThreads(benchmark::State &state) {
    const int threads = static_cast<int>(state.range(0));
    constexpr int kBlocks = 200000;
    for (auto _ : state) {
        std::vector<std::vector<char *>> handed(static_cast<std::size_t>(threads));
        std::vector<std::mutex> locks(static_cast<std::size_t>(threads));
        std::vector<std::thread> workers;
        std::atomic<int> started{0};
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                ++started;
                while (started.load() < threads) std::this_thread::yield();
                const std::size_t next = static_cast<std::size_t>((t + 1) % threads);
                std::vector<char *> mine, give, taken;
                for (int i = 0; i < kBlocks; ++i) {
                    char *p = sysmem_newptr(16 + (i * 29) % 300);
                    p[0] = 1;
                    if (i % 3 == 0) {
                        give.push_back(p);
                    } else {
                        mine.push_back(p);
                    }
                    if (i % 256 == 255) {
                        {
                            std::lock_guard<std::mutex> hold(locks[next]);
                            handed[next].insert(handed[next].end(), give.begin(), give.end());
                        }
                        give.clear();
                        {
                            std::lock_guard<std::mutex> hold(locks[static_cast<std::size_t>(t)]);
                            taken.swap(handed[static_cast<std::size_t>(t)]);
                        }
                        for (char *q : taken) sysmem_freeptr(q);
                        taken.clear();
                        for (char *q : mine) sysmem_freeptr(q);
                        mine.clear();
                    }
                }
                for (char *q : mine) sysmem_freeptr(q);
                std::lock_guard<std::mutex> hold(locks[next]);
                handed[next].insert(handed[next].end(), give.begin(), give.end());
            });
        }
        for (std::thread &w : workers) w.join();
        for (auto &list : handed)
            for (char *q : list) sysmem_freeptr(q);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * threads * kBlocks);
}
BENCHMARK(BM_BlocksAcrossThreads)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
