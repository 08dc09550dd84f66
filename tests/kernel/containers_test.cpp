// The small containers of the exported interface: the two-way map, the
// lock-free queue (one producer and one consumer thread passing ten million
// values among them) and the sorting of symbol arrays.
//
// The queue's record layout is read from the kernel's header to see its
// capacity and element size and to put its counters where a test needs them;
// every call goes to the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kernel/containers/containers.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

symbol *S(const char *s) { return gensym(s); }
// Carries a number in the pointer value itself, and as_int reads it back. Such a key must not be
// dereferenced or freed.
void *num(intptr_t n) { return reinterpret_cast<void *>(n); }
intptr_t as_int(void *p) { return reinterpret_cast<intptr_t>(p); }

// --- Two-way map ---------------------------------------------------------------

struct map_holder {
    t_quickmap *m;
    map_holder() {
        // The class has to exist before quickmap_new. Repeating the call for every holder does no
        // harm, since an existing class is kept.
        quickmap_initclass();
        m = quickmap_new();
    }
    ~map_holder() {
        if (m) freeobject(reinterpret_cast<object *>(m));
    }
};

// The nearest-match lookup is not exported: it is reached as the class's method.
long approximate(t_quickmap *m, intptr_t key2, void **key1, void **found) {
    // The method answers through an untyped pointer, so the result goes through intptr_t to
    // recover 0 or -1. Null fills the arguments the lookup does not use.
    return static_cast<long>(reinterpret_cast<intptr_t>(object_method(m, S("lookup_key2_approximate"), num(key2), key1,
                                                                      found, nullptr, nullptr, nullptr, nullptr,
                                                                      nullptr)));
}

TEST(Quickmap, TheClassIsMadeOnceAndRegisteredInNobox) {
    quickmap_initclass();
    qorclass *c = class_findbyname(S("nobox"), S("quickmap"), nullptr);
    ASSERT_NE(c, nullptr);
    // A second call must keep the registered class; the same pointer is expected below.
    quickmap_initclass();
    EXPECT_EQ(class_findbyname(S("nobox"), S("quickmap"), nullptr), c);
    map_holder h;
    ASSERT_NE(h.m, nullptr);
    EXPECT_EQ(object_classname(h.m), S("quickmap"));
}

TEST(Quickmap, KeysMapBothWays) {
    map_holder h;
    ASSERT_NE(h.m, nullptr);
    EXPECT_EQ(quickmap_add(h.m, S("4n"), num(480)), 0);
    EXPECT_EQ(quickmap_add(h.m, S("8n"), num(240)), 0);
    void *out = num(99);
    EXPECT_EQ(quickmap_lookup_key1(h.m, S("4n"), &out), 0);
    EXPECT_EQ(as_int(out), 480);
    // Looking up by the second key yields the first, so one add serves both directions.
    EXPECT_EQ(quickmap_lookup_key2(h.m, num(240), &out), 0);
    EXPECT_EQ(out, S("8n"));
    // A missing key sets the out-argument to null first.
    out = num(99);
    EXPECT_EQ(quickmap_lookup_key1(h.m, S("16n"), &out), -1);
    EXPECT_EQ(out, nullptr);
    out = num(99);
    EXPECT_EQ(quickmap_lookup_key2(h.m, num(120), &out), -1);
    EXPECT_EQ(out, nullptr);
    // A null out-argument: -1 and nothing else.
    EXPECT_EQ(quickmap_lookup_key1(h.m, S("4n"), nullptr), -1);
    EXPECT_EQ(quickmap_lookup_key2(h.m, num(480), nullptr), -1);
}

TEST(Quickmap, AddingAnExistingKeyOverwritesItAndDropRemovesBoth) {
    map_holder h;
    ASSERT_NE(h.m, nullptr);
    quickmap_add(h.m, S("4n"), num(480));
    quickmap_add(h.m, S("4n"), num(481));
    void *out = nullptr;
    EXPECT_EQ(quickmap_lookup_key1(h.m, S("4n"), &out), 0);
    EXPECT_EQ(as_int(out), 481);
    // Dropping takes both keys of the pair, and afterwards neither direction finds it.
    EXPECT_EQ(quickmap_drop(h.m, S("4n"), num(481)), 0);
    EXPECT_EQ(quickmap_lookup_key1(h.m, S("4n"), &out), -1);
    EXPECT_EQ(quickmap_lookup_key2(h.m, num(481), &out), -1);
    EXPECT_NE(quickmap_drop(h.m, S("4n"), num(481)), 0);  // nothing left to drop
}

TEST(Quickmap, NothingStoredIsFreedWithTheMap) {
    // Made outside the inner block so that it outlives the map; the checks after the block would
    // read freed memory if the map released what it stores.
    t_linklist *held = linklist_new();
    {
        map_holder h;
        ASSERT_NE(h.m, nullptr);
        quickmap_add(h.m, S("list"), held);
        quickmap_add(h.m, S("other"), num(3));
        quickmap_add(h.m, S("list"), num(4));  // the list is overwritten, not freed
    }
    EXPECT_EQ(linklist_getsize(held), 0);  // still a valid list
    EXPECT_EQ(object_classname(held), S("linklist"));
    freeobject(reinterpret_cast<object *>(held));
}

// Three note values by their tick counts, as the transport maps them.
void add_note_values(t_quickmap *m) {
    quickmap_add(m, S("4nt"), num(360));
    quickmap_add(m, S("4n"), num(480));
    quickmap_add(m, S("2nd"), num(720));
}

TEST(Quickmap, ApproximateLookupFindsTheSmallestKeyNotBelow) {
    map_holder h;
    ASSERT_NE(h.m, nullptr);
    add_note_values(h.m);
    void *key1 = nullptr;
    void *found = nullptr;
    // "Approximate" means rounding up, not nearest: 500 gives 720 although 480 is closer.
    EXPECT_EQ(approximate(h.m, 500, &key1, &found), 0);
    EXPECT_EQ(as_int(found), 720);
    EXPECT_EQ(key1, S("2nd"));
    EXPECT_EQ(approximate(h.m, 720, &key1, &found), 0);  // the exact entry
    EXPECT_EQ(as_int(found), 720);
    EXPECT_EQ(key1, S("2nd"));
    EXPECT_EQ(approximate(h.m, 100, &key1, &found), 0);
    EXPECT_EQ(as_int(found), 360);
    EXPECT_EQ(key1, S("4nt"));
    // One tick above 480 is already enough to move on to 720.
    EXPECT_EQ(approximate(h.m, 481, &key1, &found), 0);
    EXPECT_EQ(as_int(found), 720);
    key1 = num(1);
    // With no key at or above 800, found is set to the number asked for and key1 to null. Only the
    // -1 tells that nothing matched, since found looks filled in.
    EXPECT_EQ(approximate(h.m, 800, &key1, &found), -1);  // above every key
    EXPECT_EQ(as_int(found), 800);
    EXPECT_EQ(key1, nullptr);
}

TEST(Quickmap, ApproximateLookupWithoutFirstKeyOnlyReportsTheKeyFound) {
    map_holder h;
    ASSERT_NE(h.m, nullptr);
    add_note_values(h.m);
    void *found = nullptr;
    // Without key1 the result is -1 even though a key was found, so such a caller has to read
    // found and not the return value.
    EXPECT_EQ(approximate(h.m, 500, nullptr, &found), -1);
    EXPECT_EQ(as_int(found), 720);
    // Equal to a key: that key, not the next one up.
    EXPECT_EQ(approximate(h.m, 480, nullptr, &found), -1);
    EXPECT_EQ(as_int(found), 480);
    EXPECT_EQ(approximate(h.m, 360, nullptr, &found), -1);
    EXPECT_EQ(as_int(found), 360);
}

TEST(Quickmap, ApproximateLookupInAnEmptyMapFindsNothing) {
    map_holder h;
    ASSERT_NE(h.m, nullptr);
    // Preset to something other than null so that the reset by the failed lookup can be seen.
    void *key1 = num(1);
    void *found = nullptr;
    EXPECT_EQ(approximate(h.m, 5, &key1, &found), -1);
    EXPECT_EQ(as_int(found), 5);
    EXPECT_EQ(key1, nullptr);
}

TEST(Quickmap, AReadOnlyMapStillAnswers) {
    map_holder h;
    ASSERT_NE(h.m, nullptr);
    quickmap_add(h.m, S("4n"), num(480));
    quickmap_readonly(h.m, 1);
    void *out = nullptr;
    EXPECT_EQ(quickmap_lookup_key1(h.m, S("4n"), &out), 0);
    EXPECT_EQ(as_int(out), 480);
    void *found = nullptr;
    // Rounding up works while the map is read-only too: 400 finds 480 and its name.
    EXPECT_EQ(approximate(h.m, 400, &out, &found), 0);
    EXPECT_EQ(out, S("4n"));
    // The flag is switched back before the next add, which then works normally.
    quickmap_readonly(h.m, 0);
    EXPECT_EQ(quickmap_add(h.m, S("8n"), num(240)), 0);
    EXPECT_EQ(quickmap_lookup_key2(h.m, num(240), &out), 0);
}

TEST(Quickmap, ANullMapIsRefused) {
    void *out = num(1);
    EXPECT_NE(quickmap_add(nullptr, S("a"), num(1)), 0);
    EXPECT_NE(quickmap_drop(nullptr, S("a"), num(1)), 0);
    // The out-argument is set to null even when there is no map, so a stale pointer cannot be
    // taken for a result.
    EXPECT_EQ(quickmap_lookup_key1(nullptr, S("a"), &out), -1);
    EXPECT_EQ(out, nullptr);
    quickmap_readonly(nullptr, 1);
}

// --- Lock-free queue -------------------------------------------------------------

struct queue_holder {
    t_lockfreequeue *q;
    queue_holder(t_atom_long capacity, t_atom_long size) : q(lockfreequeue_new(capacity, size)) {}
    // The queue may be null when creation was refused; lockfreequeue_free accepts that.
    ~queue_holder() { lockfreequeue_free(q); }
};

TEST(LockFreeQueue, DefaultsAndPowersOfTwo) {
    // Zero asks for the defaults, 32 elements of 8 bytes. The span is twice the capacity because
    // the counters move by 2 for each element.
    queue_holder a(0, 0);
    ASSERT_NE(a.q, nullptr);
    EXPECT_EQ(a.q->capacity, 32);
    EXPECT_EQ(a.q->span, 64);
    EXPECT_EQ(a.q->elementsize, 8);
    // Both sizes are rounded up to powers of two, 33 to 64 and 3 to 4.
    queue_holder b(33, 3);
    ASSERT_NE(b.q, nullptr);
    EXPECT_EQ(b.q->capacity, 64);
    EXPECT_EQ(b.q->elementsize, 4);
    queue_holder c(1, -5);  // below 2: the default
    ASSERT_NE(c.q, nullptr);
    EXPECT_EQ(c.q->capacity, 32);
    EXPECT_EQ(c.q->elementsize, 8);
    queue_holder d(64, 16);  // powers of two stay
    ASSERT_NE(d.q, nullptr);
    EXPECT_EQ(d.q->capacity, 64);
    EXPECT_EQ(d.q->elementsize, 16);
    EXPECT_EQ(d.q->writecount, 0u);
    EXPECT_EQ(d.q->readcount, 0u);
}

TEST(LockFreeQueue, CapacityOutOfRangeMakesNoQueue) {
    // One above 2^30 would round up to 2^31, and its span of 2^32 does not fit a 32-bit counter.
    EXPECT_EQ(lockfreequeue_new((t_atom_long{1} << 30) + 1, 8), nullptr);  // counters could not tell full from empty
    EXPECT_EQ(lockfreequeue_new(8, (t_atom_long{1} << 30) + 1), nullptr);
}

// Both slots can be used: the ring keeps none free to tell full from empty. The result 1 means
// full for a push and empty for a pop.
TEST(LockFreeQueue, ACapacityOfTwoFillsAndEmpties) {
    queue_holder h(2, 8);
    ASSERT_NE(h.q, nullptr);
    EXPECT_EQ(h.q->capacity, 2);
    EXPECT_EQ(lockfreequeue_isempty(h.q), 1);
    int64_t v = 0;
    EXPECT_EQ(lockfreequeue_pop(h.q, &v), 1);
    int64_t a = 11, b = 22, c = 33;
    EXPECT_EQ(lockfreequeue_push(h.q, &a), 0);
    EXPECT_EQ(lockfreequeue_isempty(h.q), 0);
    EXPECT_EQ(lockfreequeue_push(h.q, &b), 0);
    EXPECT_EQ(lockfreequeue_push(h.q, &c), 1);  // full
    EXPECT_EQ(lockfreequeue_pop(h.q, &v), 0);
    EXPECT_EQ(v, 11);
    // Goes into the slot that 11 just left, so the ring wraps here and the order must still hold.
    EXPECT_EQ(lockfreequeue_push(h.q, &c), 0);
    EXPECT_EQ(lockfreequeue_pop(h.q, &v), 0);
    EXPECT_EQ(v, 22);
    EXPECT_EQ(lockfreequeue_pop(h.q, &v), 0);
    EXPECT_EQ(v, 33);
    EXPECT_EQ(lockfreequeue_pop(h.q, &v), 1);  // empty
    EXPECT_EQ(lockfreequeue_isempty(h.q), 1);
}

TEST(LockFreeQueue, ElementsComeOutInOrderAcrossTheRing) {
    queue_holder h(8, 8);
    ASSERT_NE(h.q, nullptr);
    int64_t next_in = 0, next_out = 0;
    for (int round = 0; round < 50; ++round) {
        // Five elements per round in a ring of eight shift the start by five each time (0, 5, 2, 7
        // and so on), so in 50 rounds a batch starts at every slot and the wrap falls at different
        // places.
        for (int i = 0; i < 5; ++i, ++next_in) ASSERT_EQ(lockfreequeue_push(h.q, &next_in), 0);
        int64_t v = -1;
        for (int i = 0; i < 5; ++i, ++next_out) {
            ASSERT_EQ(lockfreequeue_pop(h.q, &v), 0);
            ASSERT_EQ(v, next_out);
        }
    }
    EXPECT_EQ(lockfreequeue_isempty(h.q), 1);
}

TEST(LockFreeQueue, CountersWrapAroundTheirRange) {
    queue_holder h(4, 8);
    ASSERT_NE(h.q, nullptr);
    // Both counters get the same even value, which is what an empty queue with no copy under way
    // looks like. 0xFFFFFFF0 is 16 below the wrap, at 2 per element.
    h.q->writecount = h.q->readcount = 0xFFFFFFF0u;  // 8 elements before the counters wrap
    int64_t in = 0, out = 0, v = 0;
    // Each round fills the queue until a push is refused and then takes two out. The first round
    // pushes 4 elements and the other 39 push 2 each, 82 in all.
    for (int i = 0; i < 40; ++i) {
        while (lockfreequeue_push(h.q, &in) == 0) ++in;
        EXPECT_EQ(in - out, 4);  // full at the capacity whatever the counters' values
        ASSERT_EQ(lockfreequeue_pop(h.q, &v), 0);
        ASSERT_EQ(v, out++);
        ASSERT_EQ(lockfreequeue_pop(h.q, &v), 0);
        ASSERT_EQ(v, out++);
    }
    while (lockfreequeue_pop(h.q, &v) == 0) ASSERT_EQ(v, out++);
    EXPECT_EQ(out, in);
    // 82 elements move the counter on by 164, from 16 below the wrap to 148.
    EXPECT_LT(h.q->writecount, 0xFFFFFFF0u);  // they did wrap
}

TEST(LockFreeQueue, OnlyTheElementSizeAskedForIsCopied) {
    queue_holder h(4, 3);  // slots of 4 bytes for elements of 3
    ASSERT_NE(h.q, nullptr);
    EXPECT_EQ(h.q->elementsize, 4);
    const unsigned char in[3] = {1, 2, 3};
    EXPECT_EQ(lockfreequeue_push(h.q, in), 0);
    // Filled with a marker, since the slot is a byte wider than the element and a pop that copied
    // the whole slot would overwrite out[3].
    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(lockfreequeue_pop(h.q, out), 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[3], 0xEE);  // the byte after the caller's element is left alone
}

TEST(LockFreeQueue, ACopyInProgressIsReportedAsBusy) {
    queue_holder h(2, 8);
    ASSERT_NE(h.q, nullptr);
    int64_t v = 5;
    // The producer is copying its first element in: the consumer must wait.
    h.q->writecount = 1;
    EXPECT_EQ(lockfreequeue_pop(h.q, &v), 2);
    // Not empty, though the pop above was turned away: an answer of 0 here does not promise that
    // the next pop succeeds.
    EXPECT_EQ(lockfreequeue_isempty(h.q), 0);
    // The first copy is now complete, so the pop goes through and leaves readcount at 2.
    h.q->writecount = 2;
    EXPECT_EQ(lockfreequeue_pop(h.q, &v), 0);
    // Full, and the consumer is still copying out of the slot the next push needs.
    h.q->writecount = 6;
    // Three elements written, one read and the second being read. The fourth element needs that
    // second slot, so the push reports busy (2) rather than full (1).
    h.q->readcount = 3;
    EXPECT_EQ(lockfreequeue_push(h.q, &v), 2);
    // The reader has finished, the slot is free and the same push succeeds.
    h.q->readcount = 4;
    EXPECT_EQ(lockfreequeue_push(h.q, &v), 0);
}

TEST(LockFreeQueue, AQueueWithoutBufferRefusesEverything) {
    t_lockfreequeue *q = lockfreequeue_new(4, 8);
    ASSERT_NE(q, nullptr);
    // What a failed resize leaves.
    sysmem_freeptr(q->buffer);
    q->buffer = nullptr;
    // With every size at zero, push and pop must turn back before using the buffer or working out
    // a slot from the capacity.
    q->capacity = q->span = q->elementsize = q->copysize = 0;
    int64_t v = 1;
    EXPECT_EQ(lockfreequeue_push(q, &v), 1);
    EXPECT_EQ(lockfreequeue_pop(q, &v), 1);
    EXPECT_EQ(lockfreequeue_isempty(q), 1);
    lockfreequeue_free(q);
}

TEST(LockFreeQueue, NullArgumentsAreRefused) {
    int64_t v = 0;
    EXPECT_EQ(lockfreequeue_push(nullptr, &v), -2);
    EXPECT_EQ(lockfreequeue_pop(nullptr, &v), -2);
    // A null queue counts as empty, so a loop that drains until empty ends at once.
    EXPECT_EQ(lockfreequeue_isempty(nullptr), 1);
    lockfreequeue_free(nullptr);
    queue_holder h(2, 8);
    ASSERT_NE(h.q, nullptr);
    EXPECT_EQ(lockfreequeue_push(h.q, nullptr), -2);
    EXPECT_EQ(lockfreequeue_pop(h.q, nullptr), -2);
    // The refused push must not have advanced a counter, or the queue would now look busy or
    // filled.
    EXPECT_EQ(lockfreequeue_isempty(h.q), 1);
}

// One producer and one consumer thread: every value arrives, once, in order.
// A side that finds the queue full or empty (or busy) spins a little, then
// yields.
TEST(LockFreeQueue, OneProducerAndOneConsumerPassTenMillionValuesInOrder) {
    constexpr uint64_t kValues = 10'000'000;
    // 256 slots are few against ten million values, so the ring is reused tens of thousands of
    // times.
    queue_holder h(256, 8);
    ASSERT_NE(h.q, nullptr);
    // The threads just count here, and the main thread checks the totals after both have ended.
    // first_bad keeps UINT64_MAX as long as nothing went wrong.
    std::atomic<uint64_t> mismatches{0};
    std::atomic<uint64_t> first_bad{UINT64_MAX};
    std::thread consumer([&] {
        uint64_t expected = 0;
        int idle = 0;
        while (expected < kValues) {
            uint64_t v = 0;
            if (lockfreequeue_pop(h.q, &v) != 0) {
                // Counts failures in a row. From the 33rd on, every further failure yields, until
                // a success sets the count back to zero.
                if (++idle > 32) std::this_thread::yield();
                continue;
            }
            idle = 0;
            if (v != expected) {
                // fetch_add returns the count from before, so just the first mismatch is recorded.
                // Carrying on from v makes a single lost value count as one error and not as
                // millions.
                if (mismatches.fetch_add(1) == 0) first_bad = expected;
                expected = v;  // go on from what came
            }
            ++expected;
        }
    });
    std::thread producer([&] {
        int idle = 0;
        // The loop header has no step because i advances only after a successful push; a refused
        // value is tried again.
        for (uint64_t i = 0; i < kValues;) {
            if (lockfreequeue_push(h.q, &i) != 0) {
                if (++idle > 32) std::this_thread::yield();
                continue;
            }
            idle = 0;
            ++i;
        }
    });
    // Both threads use the queue and the locals by reference, so they have to end before the
    // checks read them and the holder frees the queue.
    producer.join();
    consumer.join();
    EXPECT_EQ(mismatches.load(), 0u) << "first value out of order: " << first_bad.load();
    EXPECT_EQ(lockfreequeue_isempty(h.q), 1);
    // Each value moves a counter by 2, one step on starting the copy and one on finishing it. Both
    // must end at 20,000,000, equal and even.
    EXPECT_EQ(h.q->writecount, static_cast<uint32_t>(2 * kValues));
    EXPECT_EQ(h.q->readcount, static_cast<uint32_t>(2 * kValues));
}

// --- Symbol arrays ------------------------------------------------------------------

std::vector<std::string> names(const std::vector<symbol *> &v) {
    std::vector<std::string> out;
    for (symbol *s : v) out.emplace_back(s->name);
    return out;
}

TEST(SymbolArraySort, SortsByteWiseAscending) {
    std::vector<symbol *> v{S("banana"), S("apple"), S("Banana"), S("cherry"), S("_x"), S("10"), S("9"), S("")};
    EXPECT_EQ(symbolarray_sort(static_cast<long>(v.size()), v.data()), 0);
    // Bytes decide, not numbers or the alphabet: "10" comes before "9" because '1' is below '9',
    // and '_' lies between the capitals and the small letters. The empty name sorts first.
    EXPECT_EQ(names(v), (std::vector<std::string>{"", "10", "9", "Banana", "_x", "apple", "banana", "cherry"}));
}

TEST(SymbolArraySort, AnUpperCaseBComesBeforeALowerCaseA) {
    // 'B' is 0x42 and 'a' is 0x61, so case outweighs the letter.
    std::vector<symbol *> v{S("apple"), S("Berry")};
    EXPECT_EQ(symbolarray_sort(2, v.data()), 0);
    EXPECT_EQ(names(v), (std::vector<std::string>{"Berry", "apple"}));
}

TEST(SymbolArraySort, EqualNamesKeepTheirOrder) {
    // Records that are not interned, so that equal names can be told apart.
    symbol same[4] = {{"same", nullptr}, {"same", nullptr}, {"same", nullptr}, {"same", nullptr}};
    symbol before{"a", nullptr}, after{"z", nullptr};
    std::vector<symbol *> v{&same[0], &after, &same[1], &before, &same[2], &same[3]};
    EXPECT_EQ(symbolarray_sort(static_cast<long>(v.size()), v.data()), 0);
    // Compares pointers, not texts; the four equal names could not show a change of order
    // otherwise.
    EXPECT_EQ(v, (std::vector<symbol *>{&before, &same[0], &same[1], &same[2], &same[3], &after}));
}

TEST(SymbolArraySort, MatchesAStableSortOfManySymbols) {
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<symbol> records(500);
    // Owns the characters the records point to. It gets its full size here and must not be resized
    // later, or the stored c_str() pointers would dangle.
    std::vector<std::string> texts(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        // 50 numbers with two letters make at most 100 different names for 500 records, so many
        // equal names are certain and the stable order is really put to the test.
        texts[i] = std::to_string(rng() % 50) + (rng() % 2 ? "A" : "a");
        records[i] = {texts[i].c_str(), nullptr};
    }
    std::vector<symbol *> v;
    for (symbol &s : records) v.push_back(&s);
    std::vector<symbol *> expected = v;
    std::stable_sort(expected.begin(), expected.end(),
                     [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
    EXPECT_EQ(symbolarray_sort(static_cast<long>(v.size()), v.data()), 0);
    // Comparing pointers checks the order among equal names along with the sorting itself.
    EXPECT_EQ(v, expected);
}

TEST(SymbolArraySort, NothingToSort) {
    symbol *one = S("one");
    EXPECT_EQ(symbolarray_sort(0, &one), 0);
    EXPECT_EQ(one, S("one"));
    // A count of zero or less succeeds before the array matters, so null is accepted here, while a
    // count of 2 with null gives -1.
    EXPECT_EQ(symbolarray_sort(-3, nullptr), 0);
    EXPECT_EQ(symbolarray_sort(1, &one), 0);
    EXPECT_EQ(one, S("one"));
    EXPECT_EQ(symbolarray_sort(2, nullptr), -1);
}

}  // namespace
