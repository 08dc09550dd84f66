// Linked lists: order, ownership, walks with removals, and several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"

namespace {

using qor::test::make_probe;
using qor::test::probe;
using qor::test::probes_freed;

// Turns a small number into an item pointer that leads nowhere. It may be stored and compared, but
// nothing may dereference it, so it belongs in lists flagged OWNFLAG_DATA. P(0) is the null
// pointer, yet it can still be stored as an item.
void *P(long i) { return reinterpret_cast<void *>(i); }

// A list of plain numbers (never freed, never messaged).
t_linklist *numbers(std::initializer_list<long> values) {
    // The flag has to be set on the list itself, because the callers end with freeobject on it.
    // Without OWNFLAG_DATA that call would treat each number as an object to release and follow a
    // bogus address.
    t_linklist *l = linklist_new();
    linklist_flags(l, OWNFLAG_DATA);
    for (long v : values) linklist_append(l, P(v));
    return l;
}

// Copies the items out in list order. The buffer has one slot more than the list has items, so it
// is never of zero length. For an empty list linklist_makearray returns -1, the loop body does not
// run and the result is an empty vector.
std::vector<long> contents(t_linklist *l) {
    std::vector<void *> buf(static_cast<size_t>(linklist_getsize(l)) + 1);
    t_atom_long n = linklist_makearray(l, buf.data(), static_cast<long>(buf.size()));
    std::vector<long> out;
    for (t_atom_long i = 0; i < n; ++i) out.push_back(reinterpret_cast<long>(buf[static_cast<size_t>(i)]));
    return out;
}

// Reads probe ids by index. A slot whose item was removed during a walk reads as null and is
// reported as id 0, so a node still waiting for removal would show up in the result instead of
// crashing the helper.
std::vector<long> ids(t_linklist *l) {
    std::vector<long> out;
    for (long i = 0; i < linklist_getsize(l); ++i) {
        auto *p = static_cast<probe *>(linklist_getindex(l, i));
        out.push_back(p ? p->id : 0);
    }
    return out;
}

// Builds a list of fresh probes. With the default flags of 0 the list owns them, and deleting from
// it, clearing it or freeing it runs their free function. A caller that chucks an item takes it
// over and must free it.
t_linklist *probes(std::initializer_list<long> idlist, long flags = 0) {
    t_linklist *l = linklist_new();
    linklist_flags(l, flags);
    for (long id : idlist) linklist_append(l, make_probe(id));
    return l;
}

// --- Order ---------------------------------------------------------------------------

TEST(LinklistInsert, IndexGoesToTheNearestEnd) {
    // One insertion of the item 9: the starting items, the index asked for, the index returned and
    // the final order. The returned index is where the item landed: asking for 7 in a list of
    // three gives 3, asking for -5 gives 0.
    struct Case {
        std::vector<long> initial;
        long index;
        t_atom_long result;
        std::vector<long> after;
    };
    const Case cases[] = {
        {{}, 5, 0, {9}},
        {{1, 2, 3}, -5, 0, {9, 1, 2, 3}},
        {{1, 2, 3}, 0, 0, {9, 1, 2, 3}},
        {{1, 2, 3}, 1, 1, {1, 9, 2, 3}},
        {{1, 2, 3}, 3, 3, {1, 2, 3, 9}},
        {{1, 2, 3}, 7, 3, {1, 2, 3, 9}},
    };
    for (const Case &c : cases) {
        t_linklist *l = numbers({});
        // numbers takes an initializer_list, which cannot be made from the vector in the table, so
        // the starting items are appended one by one.
        for (long v : c.initial) linklist_append(l, P(v));
        EXPECT_EQ(linklist_insertindex(l, P(9), c.index), c.result) << c.index;
        EXPECT_EQ(contents(l), c.after) << c.index;
        linklist_append(l, P(10));  // the tail is still right
        EXPECT_EQ(contents(l).back(), 10);
        freeobject(reinterpret_cast<object *>(l));
    }
    // With no list the answer is -1, which cannot be mistaken for a position, since 0 is a valid
    // landing index.
    EXPECT_EQ(linklist_insertindex(nullptr, P(1), 0), -1);
    EXPECT_EQ(linklist_append(nullptr, P(1)), -1);
}

TEST(LinklistInsert, NextToItemsSortedAndUnique) {
    t_linklist *l = numbers({1, 2, 3});
    // The order grows as {1,2,3,8}, then {0,1,2,3,8}, then {0,1,2,5,3,8}. The first two insertions
    // extend the list at its tail and at its head, the third relinks in the middle.
    EXPECT_NE(linklist_insertafterobjptr(l, P(8), P(3)), nullptr);
    EXPECT_NE(linklist_insertbeforeobjptr(l, P(0), P(1)), nullptr);
    EXPECT_NE(linklist_insertafterobjptr(l, P(5), P(2)), nullptr);
    // An anchor that is not in the list, or a null anchor, inserts nothing and returns null. That
    // is why 6 is missing from the expected order.
    EXPECT_EQ(linklist_insertafterobjptr(l, P(6), P(42)), nullptr);
    EXPECT_EQ(linklist_insertbeforeobjptr(l, P(6), nullptr), nullptr);
    EXPECT_EQ(contents(l), (std::vector<long>{0, 1, 2, 5, 3, 8}));
    linklist_append(l, P(9));
    EXPECT_EQ(contents(l).back(), 9);

    t_linklist *s = numbers({});
    // Returns nonzero when a may stand before b, equal values included. The second 1 can therefore
    // go next to the first without breaking the order.
    auto ascending = [](void *a, void *b) -> t_atom_long { return reinterpret_cast<long>(a) <= reinterpret_cast<long>(b); };
    for (long v : {5, 1, 4, 1, 3}) linklist_insert_sorted(s, P(v), ascending);
    EXPECT_EQ(contents(s), (std::vector<long>{1, 1, 3, 4, 5}));
    // In {1,1,3,4,5} the place for 2 is behind both ones, so the returned index is 2.
    EXPECT_EQ(linklist_insert_sorted(s, P(2), ascending), 2);

    // 4 is already there and changes nothing. 7 is new and goes to the end.
    linklist_append_unique(s, P(4));
    linklist_append_unique(s, P(7));
    EXPECT_EQ(contents(s), (std::vector<long>{1, 1, 2, 3, 4, 5, 7}));
    freeobject(reinterpret_cast<object *>(l));
    freeobject(reinterpret_cast<object *>(s));
}

TEST(LinklistReorder, RotateReverseMoveAndSwap) {
    struct Case {
        long n;
        std::vector<long> after;
    };
    // A positive count moves items from the tail to the head and a negative one does the reverse.
    // Counts beyond the size wrap: with three items 7 acts as 1, -7 acts as -1, and 3 is a full
    // turn that changes nothing.
    for (const Case &c : {Case{1, {3, 1, 2}}, Case{7, {3, 1, 2}}, Case{-1, {2, 3, 1}}, Case{-7, {2, 3, 1}},
                          Case{0, {1, 2, 3}}, Case{3, {1, 2, 3}}}) {
        t_linklist *l = numbers({1, 2, 3});
        linklist_rotate(l, c.n);
        EXPECT_EQ(contents(l), c.after) << c.n;
        // contents follows the chain from the head, so the tail is asked for separately. After a
        // rotation by 1 it must be 2, no longer 3.
        void *last = nullptr;
        linklist_last(l, &last);
        EXPECT_EQ(last, P(c.after.back())) << c.n;
        freeobject(reinterpret_cast<object *>(l));
    }

    t_linklist *l = numbers({1, 2, 3, 4});
    linklist_reverse(l);
    EXPECT_EQ(contents(l), (std::vector<long>{4, 3, 2, 1}));
    // Walking back from the tail gives the other order: the prev links were turned too.
    std::vector<long> back;
    // item is both the starting point and the output of each step. The loop ends because stepping
    // back from the head writes null.
    void *item = nullptr;
    linklist_last(l, &item);
    while (item) {
        back.push_back(reinterpret_cast<long>(item));
        linklist_prev(l, item, &item);
    }
    EXPECT_EQ(back, (std::vector<long>{1, 2, 3, 4}));

    // From {4,3,2,1}, moving 4 behind 1 takes the head to the tail and gives {3,2,1,4}. Moving 1
    // before 3 then puts it at the head.
    EXPECT_NE(linklist_moveafterobjptr(l, P(4), P(1)), nullptr);
    EXPECT_EQ(contents(l), (std::vector<long>{3, 2, 1, 4}));
    EXPECT_NE(linklist_movebeforeobjptr(l, P(1), P(3)), nullptr);
    EXPECT_EQ(contents(l), (std::vector<long>{1, 3, 2, 4}));
    // When the anchor is missing the move must leave the item in its old place. Unlinking it
    // before looking for the anchor would lose it.
    EXPECT_EQ(linklist_moveafterobjptr(l, P(1), P(42)), nullptr);
    EXPECT_EQ(contents(l), (std::vector<long>{1, 3, 2, 4}));

    // swap exchanges the items; each node keeps its flags where it stands.
    linklist_objptrflags(l, P(1), OWNFLAG_MEMORY);
    // Node 0 held item 1 with OWNFLAG_MEMORY. After the swap node 0 holds 4, so asking for the
    // flags of 4 finds that value and asking for those of 1 finds 0.
    linklist_swap(l, 0, 3);
    EXPECT_EQ(contents(l), (std::vector<long>{4, 3, 2, 1}));
    EXPECT_EQ(linklist_getobjptrflags(l, P(4)), OWNFLAG_MEMORY);
    EXPECT_EQ(linklist_getobjptrflags(l, P(1)), 0);
    // Index 9 is out of range, so neither item moves.
    linklist_swap(l, 0, 9);
    EXPECT_EQ(contents(l), (std::vector<long>{4, 3, 2, 1}));
    freeobject(reinterpret_cast<object *>(l));
}

TEST(LinklistSort, MergeSortIsStableAndKeepsTheChainWhole) {
    struct keyed {
        // seq is the position before sorting. It tells items with equal keys apart, which is the
        // one way to see whether their order was kept.
        int key;
        int seq;
    };
    // A fixed seed gives the same keys on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    // 0 and 1 need no merging, 2 and 3 are the smallest real merges, and 17 leaves one item over
    // after halving into even runs. Keys lie in 0 to 9, so from 17 items on duplicates are
    // certain.
    for (int n : {0, 1, 2, 3, 17, 1000}) {
        std::vector<keyed> data(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) data[static_cast<size_t>(i)] = {static_cast<int>(rng() % 10), i};
        t_linklist *l = linklist_new();
        linklist_flags(l, OWNFLAG_DATA);
        // The items are addresses inside data, so data must not be resized or reordered while the
        // list is in use.
        for (keyed &k : data) linklist_append(l, &k);
        // For the list, nonzero means that a may stay in front of b. Equal keys must answer yes,
        // or equal items could trade places.
        auto le = [](void *a, void *b) -> t_atom_long {
            return static_cast<keyed *>(a)->key <= static_cast<keyed *>(b)->key;
        };
        linklist_sort(l, le);
        EXPECT_EQ(linklist_getsize(l), n);
        EXPECT_EQ(linklist_issorted(l, le), 1);
        // The reference result is sorted in a copy. Sorting data itself would change what the
        // list's pointers see.
        std::vector<keyed> expect = data;
        // std::stable_sort wants a strict ordering, hence < here against <= for the list. Both
        // describe the same stable order.
        std::stable_sort(expect.begin(), expect.end(), [](const keyed &a, const keyed &b) { return a.key < b.key; });
        for (int i = 0; i < n; ++i) {
            auto *k = static_cast<keyed *>(linklist_getindex(l, i));
            ASSERT_EQ(k->seq, expect[static_cast<size_t>(i)].seq) << n << " at " << i;
        }
        if (n > 0) {
            void *last = nullptr;
            linklist_last(l, &last);
            EXPECT_EQ(static_cast<keyed *>(last)->seq, expect.back().seq);
        }
        freeobject(reinterpret_cast<object *>(l));
    }
    t_linklist *l = numbers({3, 1, 2});
    // The comparison is on the pointer values themselves. The first pair, 3 and 1, already fails
    // it.
    EXPECT_EQ(linklist_issorted(l, [](void *a, void *b) -> t_atom_long { return a <= b; }), 0);
    freeobject(reinterpret_cast<object *>(l));
}

// --- Reading -------------------------------------------------------------------------

TEST(LinklistRead, EmptyAndNullLists) {
    t_linklist *l = numbers({});
    void *array[2];
    // The output starts as non-null, so finding null later proves that the call wrote it. The same
    // trick is repeated before the calls on a null list.
    void *out = P(1);
    // An empty list answers -1, which is different from the 0 that a filled list gives for an
    // array without room.
    EXPECT_EQ(linklist_makearray(l, array, 2), -1);
    EXPECT_EQ(linklist_getindex(l, 0), nullptr);
    EXPECT_EQ(linklist_last(l, &out), 0);
    EXPECT_EQ(out, nullptr);
    // The comparison claims that every pair is in order, and there is no pair to compare. Rotating
    // by 3 has no size to wrap the count by, so both calls need the empty list handled as a case
    // of its own.
    linklist_sort(l, [](void *, void *) -> t_atom_long { return 1; });
    linklist_rotate(l, 3);
    EXPECT_EQ(linklist_getsize(l), 0);
    freeobject(reinterpret_cast<object *>(l));

    out = P(1);
    EXPECT_EQ(linklist_findfirst(nullptr, &out, linklist_match, P(1)), -1);
    EXPECT_EQ(out, nullptr);
    out = P(1);
    EXPECT_EQ(linklist_next(nullptr, P(1), &out), 0);
    EXPECT_EQ(out, nullptr);
    // A null list counts as sorted and has size 0, while calls that answer with an index or a
    // status give -1.
    EXPECT_EQ(linklist_issorted(nullptr, linklist_match), 1);
    EXPECT_EQ(linklist_getsize(nullptr), 0);
    EXPECT_EQ(linklist_getindex(nullptr, 0), nullptr);
    EXPECT_EQ(linklist_deleteindex(nullptr, 0), -1);
    EXPECT_EQ(linklist_objptr2index(nullptr, P(1)), -1);
}

TEST(LinklistRead, StepsIndicesAndArrays) {
    t_linklist *l = numbers({1, 2, 3});
    void *out = nullptr;
    linklist_next(l, P(1), &out);
    EXPECT_EQ(out, P(2));
    linklist_next(l, P(2), &out);  // from the cursor
    EXPECT_EQ(out, P(3));
    // Stepping past the tail, stepping from an item that is not in the list and stepping back from
    // the head all write null.
    linklist_next(l, P(3), &out);
    EXPECT_EQ(out, nullptr);
    linklist_next(l, P(42), &out);
    EXPECT_EQ(out, nullptr);
    linklist_prev(l, P(1), &out);
    EXPECT_EQ(out, nullptr);
    linklist_prev(l, P(3), &out);
    EXPECT_EQ(out, P(2));

    EXPECT_EQ(linklist_objptr2index(l, P(3)), 2);
    EXPECT_EQ(linklist_objptr2index(l, P(4)), -1);
    EXPECT_EQ(linklist_objptr2index(l, nullptr), -1);
    EXPECT_EQ(linklist_getindex(l, -1), nullptr);
    EXPECT_EQ(linklist_getindex(l, 3), nullptr);

    void *array[3] = {};
    // The array is shorter than the list: the first two items are copied and the return value is
    // the number copied, not the size of the list.
    EXPECT_EQ(linklist_makearray(l, array, 2), 2);
    EXPECT_EQ(array[1], P(2));
    EXPECT_EQ(linklist_makearray(l, array, 0), 0);
    // Here the capacity comes before the array, the reverse of linklist_makearray. Of four atoms
    // three are filled, and the fourth must not be read.
    atom atoms[4];
    EXPECT_EQ(linklist_makeatomarray(l, 4, atoms), 3);
    EXPECT_EQ(atoms[2].type, ATOM_OBJ);
    EXPECT_EQ(atoms[2].value.w_obj, P(3));

    out = nullptr;
    // The index is returned and the item is written through the pointer. A miss returns -1 and
    // overwrites the earlier P(3) with null.
    EXPECT_EQ(linklist_findfirst(l, &out, linklist_match, P(3)), 2);
    EXPECT_EQ(out, P(3));
    EXPECT_EQ(linklist_findfirst(l, &out, linklist_match, P(7)), -1);
    EXPECT_EQ(out, nullptr);
    t_linklist *found = nullptr;
    // The matches come back in a new list that the caller has to dispose of. Item 2 fails the
    // condition, which leaves {1,3}.
    linklist_findall(l, &found, [](void *item, void *) -> t_atom_long { return reinterpret_cast<long>(item) != 2; },
                     nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(contents(found), (std::vector<long>{1, 3}));
    // Chucking disposes of the result list without releasing its items. They are bare numbers that
    // still stand in l.
    linklist_chuck(found);
    // No match gives a null pointer and not an empty list, so there is nothing to dispose of
    // afterwards.
    linklist_findall(l, &found, linklist_match, P(9));
    EXPECT_EQ(found, nullptr);

    // Index 1 holds 2, and the callback's 20 is passed back. An index without an item gives 0, so
    // the callback's 1 below does not appear.
    EXPECT_EQ(linklist_funindex(l, 1, [](void *item, void *) -> t_atom_long { return reinterpret_cast<long>(item) * 10; },
                                nullptr),
              20);
    EXPECT_EQ(linklist_funindex(l, 5, [](void *, void *) -> t_atom_long { return 1; }, nullptr), 0);
    // The 0 is a status, not a position: item 2 stood at index 1. The new item takes over that
    // place.
    EXPECT_EQ(linklist_substitute(l, P(2), P(20)), 0);
    EXPECT_EQ(contents(l), (std::vector<long>{1, 20, 3}));
    freeobject(reinterpret_cast<object *>(l));
}

// --- Ownership -------------------------------------------------------------------------

TEST(LinklistOwnership, FlagsDecideWhatRemovalFrees) {
    // Pairs flags on the list with flags on the node and says what becomes of the removed item.
    // When both booleans are false the item is gone without its free function having run.
    struct Case {
        long listflags;
        long nodeflags;
        bool destructor_runs;  // freed with freeobject
        bool stays;            // still a valid object afterwards
    };
    const Case cases[] = {
        {0, 0, true, false},
        {OWNFLAG_KEEP, 0, false, true},
        {OWNFLAG_DATA, 0, false, true},
        {0, OWNFLAG_KEEP, false, true},
        {OWNFLAG_MEMORY, 0, false, false},  // released as a memory block: no destructor
        {0, OWNFLAG_MEMORY, false, false},
    };
    for (const Case &c : cases) {
        // Deleting by index and deleting by item have to follow the same ownership rules, so each
        // row runs through both.
        for (bool by_index : {true, false}) {
            // take returns the logged ids and empties the log, so frees from an earlier round
            // cannot count in this one.
            probes_freed().take();
            probe *p = make_probe(7);
            t_linklist *l = linklist_new();
            linklist_flags(l, c.listflags);
            linklist_append(l, p);
            // Node flags are looked up through the item, so this has to come after the append.
            linklist_objptrflags(l, p, c.nodeflags);
            if (by_index)
                EXPECT_EQ(linklist_deleteindex(l, 0), 0);
            else
                EXPECT_EQ(linklist_deleteobject(l, p), 0);
            EXPECT_EQ(linklist_getsize(l), 0);
            EXPECT_EQ(probes_freed().take(), c.destructor_runs ? std::vector<long>{7} : std::vector<long>{})
                << c.listflags << "/" << c.nodeflags;
            // Reading magic is allowed only for items that stayed alive. Since the list let go of
            // them, they are freed here by hand.
            if (c.stays) {
                EXPECT_EQ(p->ob.magic, QOR_MAGIC);
                freeobject(&p->ob);
            }
            freeobject(reinterpret_cast<object *>(l));
        }
    }
}

TEST(LinklistOwnership, ChuckKeepsClearAndFreeRelease) {
    probes_freed().take();
    t_linklist *l = probes({1, 2, 3});
    auto *kept = static_cast<probe *>(linklist_getindex(l, 1));
    EXPECT_EQ(linklist_chuckindex(l, 1), 1);
    EXPECT_EQ(linklist_chuckindex(l, 5), -1);
    auto *also_kept = static_cast<probe *>(linklist_getindex(l, 0));
    // The first call removes the item at the head. The second no longer finds it and returns -1,
    // without touching the item.
    EXPECT_EQ(linklist_chuckobject(l, also_kept), 0);
    EXPECT_EQ(linklist_chuckobject(l, also_kept), -1);
    EXPECT_TRUE(probes_freed().take().empty());
    EXPECT_EQ(ids(l), (std::vector<long>{3}));

    // replaceindex releases the old item, substitute does not.
    EXPECT_EQ(linklist_replaceindex(l, 0, make_probe(4)), 0);
    EXPECT_EQ(probes_freed().take(), (std::vector<long>{3}));
    probe *refused = make_probe(5);
    EXPECT_EQ(linklist_replaceindex(l, 1, refused), -1);
    EXPECT_TRUE(probes_freed().take().empty());  // the refused item is still the caller's
    freeobject(&refused->ob);
    // Takes id 5 out of the log, so that the next check sees just what linklist_clear released.
    probes_freed().take();
    linklist_append(l, kept);
    linklist_append(l, also_kept);
    linklist_clear(l);
    EXPECT_EQ(linklist_getsize(l), 0);
    // The ids appear in list order: 4 came from the replacement, 2 and 1 were appended again
    // afterwards. Being back in the list, they belong to it once more.
    EXPECT_EQ(probes_freed().take(), (std::vector<long>{4, 2, 1}));

    linklist_append(l, make_probe(6));
    freeobject(reinterpret_cast<object *>(l));
    EXPECT_EQ(probes_freed().take(), (std::vector<long>{6}));

    l = probes({8, 9});
    // The pointers are fetched before the chuck, because the list cannot be asked for them
    // afterwards.
    auto *eight = static_cast<probe *>(linklist_getindex(l, 0));
    auto *nine = static_cast<probe *>(linklist_getindex(l, 1));
    linklist_chuck(l);
    EXPECT_TRUE(probes_freed().take().empty());
    freeobject(&eight->ob);
    freeobject(&nine->ob);
    probes_freed().take();
}

// Items flagged as data or as memory blocks have no method table to rely on and get no message.
// Kept items are still objects and do get it.
TEST(LinklistMessages, MethodallSendsOnlyToObjectItems) {
    struct Case {
        long flags;
        long pings;
    };
    for (const Case &c : {Case{0, 1}, Case{OWNFLAG_KEEP, 1}, Case{OWNFLAG_DATA, 0}, Case{OWNFLAG_MEMORY, 0}}) {
        t_linklist *l = probes({1, 2});
        linklist_flags(l, c.flags);
        symbol *ping = gensym("ping");
        linklist_methodall(l, ping, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        void *r = linklist_methodindex(l, 1, ping, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(r, c.pings ? P(2) : nullptr) << c.flags;
        auto *a = static_cast<probe *>(linklist_getindex(l, 0));
        auto *b = static_cast<probe *>(linklist_getindex(l, 1));
        EXPECT_EQ(a->pings, c.pings) << c.flags;
        // The second probe is pinged twice, once by linklist_methodall and once by
        // linklist_methodindex. The first probe is pinged once.
        EXPECT_EQ(b->pings, 2 * c.pings) << c.flags;
        // Chucking leaves both probes alive under all four flags, so one way of freeing them by
        // hand fits every case.
        linklist_chuck(l);
        freeobject(&a->ob);
        freeobject(&b->ob);
    }
    probes_freed().take();
}

// --- Walks -------------------------------------------------------------------------------

struct walk_state {
    t_linklist *list;
    std::vector<long> visited;
    // May be empty. It runs with the probe being visited and is allowed to remove or free it.
    std::function<void(probe *)> on_visit;
};

// The id is recorded before on_visit runs, since that callback may free the probe. After it
// returns, p must not be read again.
t_atom_long record_visit(void *item, void *arg) {
    auto *w = static_cast<walk_state *>(arg);
    auto *p = static_cast<probe *>(item);
    w->visited.push_back(p->id);
    if (w->on_visit) w->on_visit(p);
    return 0;
}

TEST(LinklistWalk, RemovingTheVisitedItemFreesItAtOnce) {
    probes_freed().take();
    walk_state w{probes({1, 2, 3}), {}, {}};
    // The callback refers to w itself, so it is assigned after w has been built.
    w.on_visit = [&](probe *p) {
        if (p->id != 2) return;
        EXPECT_EQ(linklist_isiterating(w.list), 1);
        // The walk stands on this very item. Its node is unlinked and the size drops to 2 inside
        // the walk, yet 3 is still visited, so the removal must not cut off the way forward.
        EXPECT_EQ(linklist_deleteobject(w.list, p), 0);
        EXPECT_EQ(probes_freed().take(), (std::vector<long>{2}));
        EXPECT_EQ(linklist_getsize(w.list), 2);
    };
    linklist_funall(w.list, record_visit, &w);
    EXPECT_EQ(w.visited, (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(ids(w.list), (std::vector<long>{1, 3}));
    EXPECT_EQ(linklist_isiterating(w.list), 0);
    freeobject(reinterpret_cast<object *>(w.list));
}

TEST(LinklistWalk, RemovingAnotherItemWaitsForTheEndOfTheWalk) {
    probes_freed().take();
    walk_state w{probes({1, 2, 3, 4}), {}, {}};
    // Item 2 is chucked during the walk and not freed by the list, so its pointer is needed at the
    // end to check and free it.
    auto *two = static_cast<probe *>(linklist_getindex(w.list, 1));
    w.on_visit = [&](probe *p) {
        if (p->id != 1) return;
        // The walk stands on 1, so these nodes cannot be taken out yet. The -1 reports the waiting
        // node, not a missing item: the size stays 4 and the slot reads as null.
        EXPECT_EQ(linklist_deleteindex(w.list, 2), -1);  // the node of 3
        EXPECT_EQ(linklist_chuckindex(w.list, 1), -1);   // the node of 2, kept
        EXPECT_EQ(linklist_getsize(w.list), 4);
        EXPECT_EQ(linklist_getindex(w.list, 2), nullptr);
        EXPECT_EQ(probes_freed().take(), (std::vector<long>{3}));  // the item goes at once
    };
    linklist_funall(w.list, record_visit, &w);
    // The emptied nodes of 2 and 3 are passed over without calling the callback. When the walk
    // ends they are dropped and the size becomes 2.
    EXPECT_EQ(w.visited, (std::vector<long>{1, 4}));
    EXPECT_EQ(ids(w.list), (std::vector<long>{1, 4}));
    EXPECT_EQ(linklist_getsize(w.list), 2);
    EXPECT_EQ(two->ob.magic, QOR_MAGIC);
    freeobject(&two->ob);
    freeobject(reinterpret_cast<object *>(w.list));
    probes_freed().take();
}

TEST(LinklistWalk, NestedWalksReleaseDeferredNodesWhenTheOuterEnds) {
    probes_freed().take();
    t_linklist *l = probes({1, 2, 3});
    walk_state inner{l, {}, {}};
    // For a single walk this would be the visited item and its node could go at once. Here the
    // outer walk still stands on 1, just before that node, so the node has to stay linked.
    inner.on_visit = [&](probe *p) {
        if (p->id == 2) linklist_deleteobject(l, p);  // visited by the inner walk, next for the outer
    };
    walk_state outer{l, {}, {}};
    outer.on_visit = [&](probe *p) {
        if (p->id != 1) return;
        linklist_funall(l, record_visit, &inner);
        // The inner walk has ended, but the outer one has not, so the list still reports a walk
        // and keeps the node.
        EXPECT_EQ(linklist_isiterating(l), 1);
        EXPECT_EQ(linklist_getsize(l), 3);  // still linked: the outer walk stands before it
    };
    linklist_funall(l, record_visit, &outer);
    EXPECT_EQ(inner.visited, (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(outer.visited, (std::vector<long>{1, 3}));
    EXPECT_EQ(ids(l), (std::vector<long>{1, 3}));
    EXPECT_EQ(probes_freed().take(), (std::vector<long>{2}));
    freeobject(reinterpret_cast<object *>(l));
    probes_freed().take();
}

TEST(LinklistWalk, ClearingInsideAWalkEmptiesTheListAtOnce) {
    probes_freed().take();
    walk_state w{probes({1, 2, 3}), {}, {}};
    w.on_visit = [&](probe *p) {
        if (p->id != 2) return;
        // Releases all three items, including the one being visited and the one not yet reached.
        // From here on p points to a freed probe and must not be used.
        linklist_clear(w.list);
        EXPECT_EQ(linklist_getsize(w.list), 0);
        EXPECT_EQ(linklist_getindex(w.list, 0), nullptr);
        EXPECT_EQ(probes_freed().take(), (std::vector<long>{1, 2, 3}));
        linklist_append(w.list, make_probe(9));  // a new chain; the walk does not reach it
    };
    linklist_funall(w.list, record_visit, &w);
    // The walk neither goes on to 3 nor picks up 9, although 9 is in the list by then.
    EXPECT_EQ(w.visited, (std::vector<long>{1, 2}));
    EXPECT_EQ(ids(w.list), (std::vector<long>{9}));
    freeobject(reinterpret_cast<object *>(w.list));
    EXPECT_EQ(probes_freed().take(), (std::vector<long>{9}));
}

TEST(LinklistWalk, BreakingAndPruning) {
    t_linklist *l = numbers({1, 2, 3, 4});
    std::vector<long> seen;
    // Captures nothing, so it converts to a plain function pointer; the vector travels through
    // arg. It answers nonzero at item 2, which stops linklist_funall_break but not
    // linklist_funall.
    auto upto2 = [](void *item, void *arg) -> t_atom_long {
        static_cast<std::vector<long> *>(arg)->push_back(reinterpret_cast<long>(item));
        return reinterpret_cast<long>(item) == 2;
    };
    EXPECT_EQ(linklist_funall_break(l, upto2, &seen), 1);
    EXPECT_EQ(seen, (std::vector<long>{1, 2}));
    seen.clear();
    linklist_funall(l, upto2, &seen);  // results ignored
    EXPECT_EQ(seen, (std::vector<long>{1, 2, 3, 4}));
    EXPECT_EQ(linklist_funall_break(nullptr, upto2, &seen), 0);
    freeobject(reinterpret_cast<object *>(l));

    probes_freed().take();
    l = probes({1, 2, 3, 4});
    auto odd = [](void *item, void *) -> t_atom_long { return static_cast<probe *>(item)->id % 2; };
    // A nonzero answer marks an item for removal: 1 and 3 leave a remainder of 1. With flags of 0
    // the removed items are released as well.
    linklist_prune(l, odd, nullptr, 0);
    EXPECT_EQ(ids(l), (std::vector<long>{2, 4}));
    EXPECT_EQ(probes_freed().take(), (std::vector<long>{1, 3}));
    auto *two = static_cast<probe *>(linklist_getindex(l, 0));
    // With LINKLIST_PRUNE_CHUCK the item is taken out and not freed, so two is still valid and has
    // to be freed by hand.
    linklist_prune(l, [](void *item, void *) -> t_atom_long { return static_cast<probe *>(item)->id == 2; }, nullptr,
                   LINKLIST_PRUNE_CHUCK);
    EXPECT_EQ(ids(l), (std::vector<long>{4}));
    EXPECT_TRUE(probes_freed().take().empty());
    freeobject(&two->ob);
    freeobject(reinterpret_cast<object *>(l));
    probes_freed().take();
}

TEST(LinklistModes, ReadOnlyListsAndLockKinds) {
    // Four ways of making a list run through the same steps, and the kind of lock must not change
    // any result.
    for (t_linklist *l : {linklist_new_readonly(1), linklist_new_locktype(LOCKTYPE_RWLOCK),
                          linklist_new_locktype(LOCKTYPE_NONE), linklist_new_locktype(12)}) {
        linklist_flags(l, OWNFLAG_DATA);
        for (long i = 1; i <= 3; ++i) linklist_append(l, P(i));
        EXPECT_EQ(contents(l), (std::vector<long>{1, 2, 3}));
        // Read-only mode is switched off before the deletion and on again before the reading that
        // follows.
        linklist_readonly(l, 0);
        EXPECT_EQ(linklist_deleteindex(l, 1), 1);
        linklist_readonly(l, 1);
        EXPECT_EQ(contents(l), (std::vector<long>{1, 3}));
        // The flags read back hold just what was set: neither the lock kind nor the read-only mode
        // shows up in them.
        EXPECT_EQ(linklist_getflags(l), OWNFLAG_DATA);
        freeobject(reinterpret_cast<object *>(l));
    }
}

// Items that the walkers check: blocks of one pool, alive for the whole run,
// so that what is tested is the list's own nodes (the sanitizer watches them).
constexpr uint64_t kAlive = 0xA11CE5A11CE5ull;

TEST(LinklistThreads, WalksFromSeveralThreadsOnALockedList) {
    std::vector<uint64_t> pool(256, kAlive);
    for (long kind : {long{LOCKTYPE_MUTEX}, long{LOCKTYPE_RWLOCK}}) {
        t_linklist *l = linklist_new_locktype(kind);
        linklist_flags(l, OWNFLAG_DATA);
        // The list starts with 64 different blocks. Later insertions pick from the pool at random,
        // so the same block may stand in the list more than once.
        for (int i = 0; i < 64; ++i) linklist_append(l, &pool[static_cast<size_t>(i)]);
        std::atomic<bool> stop{false};
        std::atomic<long> bad{0}, visits{0};
        // Every walker thread has its own seed, which therefore needs no lock. The two counters
        // are shared and atomic.
        struct walker_arg {
            t_linklist *l;
            std::atomic<long> *bad, *visits;
            unsigned seed;
        };
        // Runs inside the walk. The item is read first and not touched after the removals below.
        auto visit = [](void *item, void *arg) -> t_atom_long {
            auto *a = static_cast<walker_arg *>(arg);
            if (*static_cast<uint64_t *>(item) != kAlive) ++*a->bad;
            ++*a->visits;
            // Now and then the walk removes the item it stands on, or another
            // one, or walks the list again inside its own walk.
            a->seed = a->seed * 1103515245u + 12345u;
            // One visit can take more than one of these branches. The index lies in 0 to 7, which
            // keeps these deletions near the head, where they can meet the other walks.
            if (a->seed % 13 == 0) linklist_deleteobject(a->l, item);
            if (a->seed % 17 == 0) linklist_deleteindex(a->l, static_cast<long>(a->seed % 8));
            if (a->seed % 101 == 0) linklist_funall(a->l, [](void *, void *) -> t_atom_long { return 0; }, nullptr);
            return 0;
        };
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                // Seeds 1 to 4 make the four walkers follow different sequences of removals.
                walker_arg a{l, &bad, &visits, t + 1};
                while (!stop) linklist_funall(l, visit, &a);
            });
        }
        threads.emplace_back([&] {
            std::mt19937 rng(3);
            while (!stop) {
                // The size may change between the question and the append, so 64 is a target and
                // not a strict limit. The insertion below happens in every round whatever the
                // size.
                if (linklist_getsize(l) < 64) linklist_append(l, &pool[rng() % pool.size()]);
                linklist_insertindex(l, &pool[rng() % pool.size()], static_cast<long>(rng() % 16));
                linklist_deleteindex(l, static_cast<long>(rng() % 32));
                if (rng() % 64 == 0) linklist_clear(l);
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The threads use the list, the pool and the counters by reference, so all of them must be
        // joined before anything is checked or freed.
        stop = true;
        for (std::thread &t : threads) t.join();
        EXPECT_EQ(bad, 0);
        EXPECT_GT(visits, 0);
        EXPECT_EQ(linklist_isiterating(l), 0);
        // No walk is left: every pending node is gone and each node holds an item.
        std::vector<void *> items(static_cast<size_t>(linklist_getsize(l)) + 1);
        t_atom_long n = linklist_makearray(l, items.data(), static_cast<long>(items.size()));
        // An empty list gives n as -1 but a size of 0, hence the max.
        EXPECT_EQ(std::max<t_atom_long>(n, 0), linklist_getsize(l));
        for (t_atom_long i = 0; i < n; ++i) EXPECT_NE(items[static_cast<size_t>(i)], nullptr);
        freeobject(reinterpret_cast<object *>(l));
    }
}


// A walk on one thread stands inside its callback on an owned item while
// another thread deletes, replaces or clears it: the item is released only
// once that walk has ended, never while the walk holds it.
TEST(LinklistThreads, AnItemRemovedOnAnotherThreadOutlivesTheWalkVisitingIt) {
    enum class road { deleteobject, deleteindex, replaceindex, clear };
    for (road r : {road::deleteobject, road::deleteindex, road::replaceindex, road::clear}) {
        probes_freed().take();
        t_linklist *l = probes({1, 2});
        probe *held = static_cast<probe *>(linklist_getindex(l, 0));
        // A handshake between two threads: the walker sets inside once it stands on the item, and
        // go_on lets it continue. This local type hides the walk_state defined earlier.
        struct walk_state {
            std::atomic<bool> inside{false}, go_on{false};
            std::atomic<long> seen_freed{0};
        } st;
        std::thread walker([&] {
            linklist_funall(
                l,
                [](void *item, void *arg) -> t_atom_long {
                    auto *w = static_cast<walk_state *>(arg);
                    // Item 2 returns at once, so the walker is held up at one known item.
                    if (static_cast<probe *>(item)->id != 1) return 0;
                    w->inside = true;
                    while (!w->go_on) std::this_thread::yield();
                    // Still ours: its free function has not run.
                    w->seen_freed = static_cast<long>(probes_freed().take().size());
                    return 0;
                },
                &st);
        });
        while (!st.inside) std::this_thread::yield();
        // The walker stays parked until go_on is set further down, so each of these calls has to
        // return while the walk is still open. A removal that waited for the walk to end would
        // hang here.
        switch (r) {
        case road::deleteobject: EXPECT_EQ(linklist_deleteobject(l, held), 0); break;
        case road::deleteindex: linklist_deleteindex(l, 0); break;  // -1: the node waits for the walk
        case road::replaceindex: EXPECT_EQ(linklist_replaceindex(l, 0, make_probe(3)), 0); break;
        case road::clear: linklist_clear(l); break;
        }
        st.go_on = true;
        walker.join();
        // The count covers every free seen while the walker was parked, so under clear it also
        // shows that 2 had not been released by then.
        EXPECT_EQ(st.seen_freed.load(), 0) << static_cast<int>(r);
        // Released with the walk's end.
        std::vector<long> freed = probes_freed().take();
        // Searches for id 1 instead of comparing the whole log, because clear releases 2 as well.
        EXPECT_NE(std::find(freed.begin(), freed.end(), 1L), freed.end()) << static_cast<int>(r);
        freeobject(reinterpret_cast<object *>(l));
        // Freeing the list releases what was left in it, such as 2 or the replacement 3. Those ids
        // are dropped before the next round.
        probes_freed().take();
    }
}

}  // namespace
