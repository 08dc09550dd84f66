// Containers: hash-table lookup by symbol, linked-list access and walks, and
// the lock-free queue.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "qor/qor.h"

namespace {

// A table of 10,000 entries; the argument is its slot count.
void BM_HashtabLookupExisting(benchmark::State &state) {
    t_hashtab *t = hashtab_new(static_cast<long>(state.range(0)));
    std::vector<symbol *> keys;
    for (int i = 0; i < 10000; ++i) {
        keys.push_back(gensym(("key_" + std::to_string(i)).c_str()));
        hashtab_storelong(t, keys.back(), i);
    }
    size_t i = 0;
    for (auto _ : state) {
        object *v = nullptr;
        benchmark::DoNotOptimize(hashtab_lookup(t, keys[i], &v));
        benchmark::DoNotOptimize(v);
        i = (i + 7919) % keys.size();
    }
    freeobject(reinterpret_cast<object *>(t));
}
BENCHMARK(BM_HashtabLookupExisting)->Arg(59)->Arg(3499)->Arg(10007);

// The same key again and again: the lookup's own cost, without cache misses.
void BM_HashtabLookupSameKey(benchmark::State &state) {
    t_hashtab *t = hashtab_new(0);
    for (int i = 0; i < 50; ++i) hashtab_storelong(t, gensym(("key_" + std::to_string(i)).c_str()), i);
    symbol *key = gensym("key_7");
    for (auto _ : state) {
        object *v = nullptr;
        benchmark::DoNotOptimize(hashtab_lookup(t, key, &v));
        benchmark::DoNotOptimize(v);
    }
    freeobject(reinterpret_cast<object *>(t));
}
BENCHMARK(BM_HashtabLookupSameKey);

t_linklist *numbers(long n) {
    t_linklist *l = linklist_new();
    linklist_flags(l, OWNFLAG_DATA);
    for (long i = 1; i <= n; ++i) linklist_append(l, reinterpret_cast<void *>(i));
    return l;
}

// The item at an index of a list of the argument's length (the middle, and the head).
void BM_LinklistGetindexMiddle(benchmark::State &state) {
    t_linklist *l = numbers(state.range(0));
    long index = static_cast<long>(state.range(0) / 2);
    for (auto _ : state) benchmark::DoNotOptimize(linklist_getindex(l, index));
    freeobject(reinterpret_cast<object *>(l));
}
BENCHMARK(BM_LinklistGetindexMiddle)->Arg(10)->Arg(1000);

void BM_LinklistGetindexHead(benchmark::State &state) {
    t_linklist *l = numbers(1000);
    for (auto _ : state) benchmark::DoNotOptimize(linklist_getindex(l, 0));
    freeobject(reinterpret_cast<object *>(l));
}
BENCHMARK(BM_LinklistGetindexHead);

// A whole walk over 1,000 items: lock released and retaken around each call.
void BM_LinklistFunall1000(benchmark::State &state) {
    t_linklist *l = numbers(1000);
    long sum = 0;
    for (auto _ : state) {
        linklist_funall(
            l,
            [](void *item, void *arg) -> t_atom_long {
                *static_cast<long *>(arg) += reinterpret_cast<long>(item);
                return 0;
            },
            &sum);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 1000);
    freeobject(reinterpret_cast<object *>(l));
}
BENCHMARK(BM_LinklistFunall1000);

// Stepping with linklist_next costs one step per item thanks to the cursor.
void BM_LinklistNextStep(benchmark::State &state) {
    t_linklist *l = numbers(1000);
    void *item = linklist_getindex(l, 0);
    for (auto _ : state) {
        void *next = nullptr;
        linklist_next(l, item, &next);
        item = next ? next : linklist_getindex(l, 0);
    }
    freeobject(reinterpret_cast<object *>(l));
}
BENCHMARK(BM_LinklistNextStep);

// One push and one pop of an 8-byte element on the same thread: the two
// atomic increments of each side and the copies, without contention.
void BM_LockfreequeuePushPop(benchmark::State &state) {
    t_lockfreequeue *q = lockfreequeue_new(32, 8);
    int64_t in = 1, out = 0;
    for (auto _ : state) {
        lockfreequeue_push(q, &in);
        lockfreequeue_pop(q, &out);
        benchmark::DoNotOptimize(out);
    }
    lockfreequeue_free(q);
}
BENCHMARK(BM_LockfreequeuePushPop);

// Elements per second from a producer thread to this thread through a queue
// of 256 slots (both sides spin when the queue is full or empty).
void BM_LockfreequeueTwoThreads(benchmark::State &state) {
    constexpr int64_t kBatch = 100000;
    t_lockfreequeue *q = lockfreequeue_new(256, 8);
    for (auto _ : state) {
        std::thread producer([q] {
            for (int64_t i = 0; i < kBatch;)
                if (lockfreequeue_push(q, &i) == 0) ++i;
        });
        int64_t v = 0;
        for (int64_t n = 0; n < kBatch;)
            if (lockfreequeue_pop(q, &v) == 0) ++n;
        producer.join();
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    lockfreequeue_free(q);
}
BENCHMARK(BM_LockfreequeueTwoThreads)->UseRealTime();

}  // namespace
