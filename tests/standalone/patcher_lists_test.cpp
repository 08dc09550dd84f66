// The containers behind a patcher's box and cord lists: the flat table that
// finds an item's record by its pointer, and the ordered list with its ranks
// and its index's entries, each driven at random beside a standard container
// that does the same and compared after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <list>
#include <random>
#include <unordered_map>
#include <vector>

#include "patcher/model/ordered_list.h"

namespace {

using qor::kernel::flat_map;
using qor::patcher::ordered_list;

// Keys 16 bytes apart, as aligned objects are: their low bits are all alike.
struct keys {
    std::vector<char> storage = std::vector<char>(16 * 4096);
    const int *at(size_t i) const { return reinterpret_cast<const int *>(storage.data() + 16 * i); }
};

// Erasing moves the records after the hole back; a wrong move loses a record
// or leaves one where its probe never looks. Every key is looked up after
// each step, through growing and shrinking.
TEST(FlatTable, FindsEveryRecordThroughStoresAndRemovals) {
    keys k;
    flat_map<const int *, long> table;
    std::unordered_map<const int *, long> model;
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        // Phases that mostly store, then mostly remove, so the table grows and shrinks.
        const bool storing = (step / 2500) % 2 == 0 ? random() % 4 != 0 : random() % 4 == 0;
        const int *key = k.at(random() % (step < 10000 ? 4096 : 300));
        if (storing) {
            table.put({key, step});
            model[key] = step;
        } else {
            EXPECT_EQ(table.erase(key), model.erase(key) == 1);
        }
        ASSERT_EQ(table.size(), model.size());
        if (step % 97 == 0 || step > 19000) {
            for (size_t i = 0; i < 4096; ++i) {
                auto *found = table.find(k.at(i));
                auto m = model.find(k.at(i));
                ASSERT_EQ(found != nullptr, m != model.end()) << "step " << step << " key " << i;
                if (found) ASSERT_EQ(found->value, m->second);
            }
        }
    }
    long seen = 0;
    table.each([&](const auto &slot) { seen += model.count(slot.key) ? 1 : 1000000; });
    EXPECT_EQ(seen, static_cast<long>(model.size()));
    EXPECT_EQ(table.find(nullptr), nullptr);
}

// The index's entry of an item lives in the item's node: it must come back
// with the same item when the item leaves, also after nodes were reused.
struct checking_index {
    struct entry {
        const int *item = nullptr;
        int serial = 0;
    };
    int added_count = 0, removed_count = 0;
    std::unordered_map<const int *, int> serials;
    void added(const int *v, entry &e) {
        EXPECT_EQ(e.item, nullptr);  // a node comes cleared, reused or not
        e.item = v;
        e.serial = ++added_count;
        serials[v] = e.serial;
    }
    void removed(const int *v, entry &e) {
        EXPECT_EQ(e.item, v);
        EXPECT_EQ(e.serial, serials[v]);
        serials.erase(v);
        ++removed_count;
    }
    void cleared() { serials.clear(); }
};

std::vector<const int *> contents(const ordered_list<const int *, checking_index> &l) {
    return std::vector<const int *>(l.begin(), l.end());
}

// Order, neighbours, places and "before" follow a std::list through random
// inserts and removals; inserting again and again at one place uses up the
// room between two ranks, so the whole list is ranked again on the way.
TEST(OrderedList, KeepsTheOrderItIsGiven) {
    keys k;
    ordered_list<const int *, checking_index> list;
    std::list<const int *> model;
    std::mt19937 random(11);
    for (int step = 0; step < 6000; ++step) {
        const int *v = k.at(random() % 600);
        const bool listed = std::find(model.begin(), model.end(), v) != model.end();
        const unsigned what = random() % 8;
        if (listed && what < 3) {
            EXPECT_EQ(list.erase(v), 1u);
            model.remove(v);
        } else if (what < 5 || model.empty()) {
            // At a random place, or the same place as last time (no room left between ranks).
            const size_t at = (step % 50 < 25) ? model.size() / 2 : random() % (model.size() + 1);
            list.insert_at(at, v);
            if (!listed) model.insert(std::next(model.begin(), static_cast<long>(at)), v);
        } else if (what == 5) {
            EXPECT_EQ(list.push_front(v), !listed);
            if (!listed) model.push_front(v);
        } else {
            EXPECT_EQ(list.push_back(v), !listed);
            if (!listed) model.push_back(v);
        }
        const std::vector<const int *> expected(model.begin(), model.end());
        ASSERT_EQ(contents(list), expected) << "step " << step;
        ASSERT_EQ(list.size(), expected.size());
        if (expected.empty()) continue;
        const size_t i = random() % expected.size(), j = random() % expected.size();
        EXPECT_EQ(list.before(expected[i], expected[j]), i < j);
        EXPECT_EQ(list.index_of(expected[i]), static_cast<long>(i));
        EXPECT_EQ(list.next(expected[i]), i + 1 < expected.size() ? expected[i + 1] : nullptr);
        EXPECT_EQ(list.prev(expected[i]), i > 0 ? expected[i - 1] : nullptr);
        EXPECT_EQ(*list.find(expected[i]), expected[i]);
        EXPECT_EQ(list.front(), expected.front());
        EXPECT_EQ(list.back(), expected.back());
        EXPECT_EQ(std::vector<const int *>(list.rbegin(), list.rend()),
                  std::vector<const int *>(expected.rbegin(), expected.rend()));
    }
    EXPECT_EQ(list.index().added_count - list.index().removed_count, static_cast<int>(model.size()));
    const int *absent = k.at(4000);
    EXPECT_FALSE(list.contains(absent));
    EXPECT_EQ(list.find(absent), list.end());
    EXPECT_EQ(list.index_of(absent), -1);
    EXPECT_EQ(list.next(absent), nullptr);
    EXPECT_EQ(list.erase(absent), 0u);
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
    list.push_back(absent);
    EXPECT_EQ(contents(list), std::vector<const int *>{absent});
}

}  // namespace
