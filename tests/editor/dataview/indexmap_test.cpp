// The row order of a data-view section: lookups both ways, deletes that
// keep the order, growth in steps of 100 and the merge sort's treatment of
// equal rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "editor/dataview/indexmap.h"
#include "qor/qor.h"

namespace {

using namespace qor::editor::dataview;

void *R(intptr_t n) { return reinterpret_cast<void *>(n); }

struct Map {
    t_indexmap *m = indexmap_new();
    ~Map() { object_free(m); }
    std::vector<intptr_t> rows() const {
        std::vector<intptr_t> out;
        for (t_atom_long i = 0; i < indexmap_getsize(m); ++i) {
            void *r = indexmap_datafromindex(m, i);
            t_atom_long at = -1;
            EXPECT_EQ(indexmap_indexfromdata(m, r, &at), 0);
            EXPECT_EQ(at, i) << "entry records its place";
            out.push_back(reinterpret_cast<intptr_t>(r));
        }
        return out;
    }
};

TEST(IndexMap, LookupsOutOfRangeAnswerNullAndLeaveTheOutValue) {
    Map e;
    EXPECT_EQ(indexmap_datafromindex(e.m, 0), nullptr);
    Map x;
    for (intptr_t i = 1; i <= 3; ++i) indexmap_append(x.m, R(i));
    EXPECT_EQ(indexmap_datafromindex(x.m, -1), nullptr);
    EXPECT_EQ(indexmap_datafromindex(x.m, 3), nullptr);
    t_atom_long out = 77;
    EXPECT_NE(indexmap_indexfromdata(x.m, R(9), &out), 0);
    EXPECT_EQ(out, 77);
    EXPECT_EQ(indexmap_delete(x.m, R(2)), 0);
    EXPECT_NE(indexmap_indexfromdata(x.m, R(2), &out), 0);
    EXPECT_EQ(out, 77);
}

TEST(IndexMap, DeletesKeepTheOthersInOrder) {
    Map x;
    for (intptr_t i = 1; i <= 3; ++i) indexmap_append(x.m, R(i));
    EXPECT_EQ(indexmap_delete(x.m, R(1)), 0);
    EXPECT_EQ(indexmap_delete(x.m, R(1)), -1);
    EXPECT_EQ(x.rows(), (std::vector<intptr_t>{2, 3}));
    EXPECT_EQ(indexmap_delete(x.m, R(3)), 0);
    EXPECT_EQ(x.rows(), (std::vector<intptr_t>{2}));

    Map y;
    for (intptr_t i = 1; i <= 6; ++i) indexmap_append(y.m, R(i));
    void *gone[] = {R(2), R(42), R(5), R(2), R(43)};
    indexmap_delete_multi(y.m, 5, gone);
    EXPECT_EQ(y.rows(), (std::vector<intptr_t>{1, 3, 4, 6}));
    indexmap_delete_multi(y.m, 0, gone);
    EXPECT_EQ(y.rows(), (std::vector<intptr_t>{1, 3, 4, 6}));
}

TEST(IndexMap, InsertAtTheCountAppendsAndAtZeroShiftsAll) {
    Map x;
    indexmap_append(x.m, R(1));
    indexmap_append(x.m, R(2));
    indexmap_insert(x.m, 2, R(3));
    EXPECT_EQ(x.rows(), (std::vector<intptr_t>{1, 2, 3}));
    indexmap_insert(x.m, 0, R(4));
    EXPECT_EQ(x.rows(), (std::vector<intptr_t>{4, 1, 2, 3}));
    indexmap_insert(x.m, 99, R(5));  // past the count: at the end
    EXPECT_EQ(x.rows().back(), 5);
}

TEST(IndexMap, CapacityGrowsBy100AndAClearResetsIt) {
    Map a;
    for (intptr_t i = 1; i <= 100; ++i) indexmap_append(a.m, R(i));
    EXPECT_EQ(indexmap_getcapacity(a.m), 100);
    indexmap_append(a.m, R(101));
    EXPECT_EQ(indexmap_getcapacity(a.m), 200);

    Map b;
    for (intptr_t i = 1; i <= 99; ++i) indexmap_insert(b.m, 0, R(i));
    EXPECT_EQ(indexmap_getcapacity(b.m), 100);
    indexmap_insert(b.m, 0, R(100));
    EXPECT_EQ(indexmap_getcapacity(b.m), 200);

    indexmap_clear(b.m);
    EXPECT_EQ(indexmap_getsize(b.m), 0);
    EXPECT_EQ(indexmap_getcapacity(b.m), 100);
    indexmap_append(b.m, R(7));
    EXPECT_EQ(b.rows(), (std::vector<intptr_t>{7}));
}

// Appending many at once grows as appending them one by one does, skips null
// rows and keeps order and lookups; batches of two after it keep doing so.
TEST(IndexMap, AppendingManyAtOnceMatchesAppendingThemOneByOne) {
    Map many, single;
    std::vector<void *> rows;
    for (intptr_t i = 1; i <= 101; ++i) rows.push_back(i == 50 ? nullptr : R(i));
    indexmap_append_multi(many.m, static_cast<t_atom_long>(rows.size()), rows.data());
    for (void *r : rows)
        if (r) indexmap_append(single.m, r);
    EXPECT_EQ(many.rows(), single.rows());
    EXPECT_EQ(indexmap_getsize(many.m), 100);
    EXPECT_EQ(indexmap_getcapacity(many.m), indexmap_getcapacity(single.m));
    indexmap_append(many.m, R(500));
    EXPECT_EQ(indexmap_getcapacity(many.m), 200);
    for (intptr_t i = 0; i < 2000; i += 2) {
        void *pair[] = {R(1000 + i), R(1001 + i)};
        indexmap_append_multi(many.m, 2, pair);
    }
    const std::vector<intptr_t> got = many.rows();
    ASSERT_EQ(got.size(), 2101u);
    EXPECT_EQ(got[101], 1000);
    EXPECT_EQ(got.back(), 2999);
    indexmap_append_multi(many.m, 0, rows.data());
    indexmap_append_multi(many.m, 3, nullptr);
    EXPECT_EQ(indexmap_getsize(many.m), 2101);
}

// Rows at heap-like addresses (16 apart, so many share their low bits) are
// deleted one by one and in batches in a scrambled order, while others are
// inserted: every row left is found at its place, none that went is found;
// emptied and filled again, the map finds the new rows alone. (At 3000 rows
// some rows' runs wrap round the end of the lookup's table.)
TEST(IndexMap, LookupsFollowManyDeletesAndInserts) {
    for (intptr_t count : {3000, 6000}) {
        Map x;
        std::vector<intptr_t> kept;
        for (intptr_t i = 1; i <= count; ++i) kept.push_back(0x10000 + 16 * i);
        std::vector<void *> all;
        for (intptr_t r : kept) all.push_back(R(r));
        indexmap_append_multi(x.m, static_cast<t_atom_long>(all.size()), all.data());
        std::vector<intptr_t> gone;
        uint32_t seed = 12345;
        auto next = [&](size_t n) {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<size_t>(seed >> 8) % n;
        };
        for (intptr_t step = 0; step < count * 5 / 6; ++step) {
            const size_t at = next(kept.size());
            if (step % 3 == 0) {
                // A batch of two, one of them already gone.
                void *batch[] = {R(kept[at]), R(gone.empty() ? 7 : gone.back())};
                indexmap_delete_multi(x.m, 2, batch);
            } else {
                ASSERT_EQ(indexmap_delete(x.m, R(kept[at])), 0) << count;
            }
            gone.push_back(kept[at]);
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(at));
            if (step % 5 == 0) {
                const intptr_t row = 0x900000 + 16 * step;
                const size_t place = next(kept.size() + 1);
                indexmap_insert(x.m, static_cast<t_atom_long>(place), R(row));
                kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(place), row);
            }
        }
        EXPECT_EQ(x.rows(), kept) << count;
        t_atom_long at = -1;
        for (intptr_t r : gone) EXPECT_NE(indexmap_indexfromdata(x.m, R(r), &at), 0) << r;

        indexmap_clear(x.m);
        for (intptr_t r : kept) EXPECT_NE(indexmap_indexfromdata(x.m, R(r), &at), 0) << r;
        void *fresh[] = {R(kept[0]), R(3), R(5)};
        indexmap_append_multi(x.m, 3, fresh);
        EXPECT_EQ(x.rows(), (std::vector<intptr_t>{kept[0], 3, 5}));
        EXPECT_NE(indexmap_indexfromdata(x.m, R(kept[1]), &at), 0);
    }
}

long ascending(void *a, void *b) { return reinterpret_cast<intptr_t>(a) <= reinterpret_cast<intptr_t>(b); }
long never(void *, void *) { return 0; }
long always(void *, void *) { return 1; }
long g_calls = 0;
long counting(void *, void *) {
    ++g_calls;
    return 1;
}

// Rows handed over together are found however the map changes before any
// of them is looked for: each change after a row and two batches leaves the
// map as the same change after appending the rows one by one does. (The
// sort moves the first row among the batches'.)
TEST(IndexMap, RowsHandedOverTogetherAreFoundAfterTheChangesThatFollow) {
    struct change {
        const char *name;
        void (*apply)(t_indexmap *);
    };
    const change changes[] = {
        {"none", [](t_indexmap *) {}},
        {"one appended", [](t_indexmap *m) { indexmap_append(m, R(0x9000)); }},
        {"one inserted", [](t_indexmap *m) { indexmap_insert(m, 1, R(0x9000)); }},
        {"one deleted", [](t_indexmap *m) { indexmap_delete(m, R(16 * 3)); }},
        {"two deleted, one not held",
         [](t_indexmap *m) {
             void *rows[] = {R(16 * 2), R(16 * 70), R(7)};
             indexmap_delete_multi(m, 3, rows);
         }},
        {"sorted", [](t_indexmap *m) { indexmap_sort(m, ascending); }},
        {"another batch",
         [](t_indexmap *m) {
             void *rows[] = {R(0x9000), R(0x9010)};
             indexmap_append_multi(m, 2, rows);
         }},
        {"emptied and given one",
         [](t_indexmap *m) {
             indexmap_clear(m);
             void *rows[] = {R(16 * 5)};
             indexmap_append_multi(m, 1, rows);
         }},
    };
    std::vector<void *> first, second;
    for (intptr_t i = 1; i <= 60; ++i) first.push_back(R(16 * i));
    for (intptr_t i = 61; i <= 80; ++i) second.push_back(R(16 * i));
    for (const change &c : changes) {
        Map batched, single;
        indexmap_append(batched.m, R(16 * 30 + 8));
        indexmap_append(single.m, R(16 * 30 + 8));
        indexmap_append_multi(batched.m, static_cast<t_atom_long>(first.size()), first.data());
        indexmap_append_multi(batched.m, static_cast<t_atom_long>(second.size()), second.data());
        for (const auto *list : {&first, &second})
            for (void *r : *list) indexmap_append(single.m, r);
        c.apply(batched.m);
        c.apply(single.m);
        EXPECT_EQ(batched.rows(), single.rows()) << c.name;
        t_atom_long at = -1;
        EXPECT_NE(indexmap_indexfromdata(batched.m, R(7), &at), 0) << c.name;
    }
}

TEST(IndexMap, SortOrdersRowsAndTreatsEqualRowsByTheComparison) {
    Map x;
    for (intptr_t v : {5, 3, 9, 1, 7, 2}) indexmap_append(x.m, R(v));
    indexmap_sort(x.m, ascending);
    EXPECT_EQ(x.rows(), (std::vector<intptr_t>{1, 2, 3, 5, 7, 9}));

    // A comparison answering 0 swaps equal neighbours, non-zero keeps them.
    Map two;
    indexmap_append(two.m, R(1));
    indexmap_append(two.m, R(2));
    indexmap_sort(two.m, never);
    EXPECT_EQ(two.rows(), (std::vector<intptr_t>{2, 1}));
    indexmap_sort(two.m, always);
    EXPECT_EQ(two.rows(), (std::vector<intptr_t>{2, 1}));

    Map none, one;
    indexmap_append(one.m, R(4));
    g_calls = 0;
    indexmap_sort(none.m, counting);
    indexmap_sort(one.m, counting);
    EXPECT_EQ(g_calls, 0);
    EXPECT_EQ(one.rows(), (std::vector<intptr_t>{4}));
}

}  // namespace
