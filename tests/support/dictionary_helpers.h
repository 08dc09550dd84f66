// Small helpers for tests of dictionaries: an owning holder and the keys in
// entry order or in table order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qor/qor.h"

namespace qor::test {

// Owns a dictionary for a scope (a fresh one unless given).
struct dict_holder {
    t_dictionary *d;
    dict_holder() : d(dictionary_new()) {}
    explicit dict_holder(t_dictionary *owned) : d(owned) {}
    ~dict_holder() {
        if (d) object_free(d);
    }
    dict_holder(const dict_holder &) = delete;
    dict_holder &operator=(const dict_holder &) = delete;
    operator t_dictionary *() const { return d; }
};

// The keys in entry (first-store) order.
inline std::vector<std::string> ordered_keys(t_dictionary *d) {
    long n = 0;
    symbol **keys = nullptr;
    EXPECT_EQ(dictionary_getkeys_ordered(d, &n, &keys), 0);
    std::vector<std::string> out;
    for (long i = 0; i < n; ++i) out.push_back(keys[i]->name);
    dictionary_freekeys(d, n, keys);
    return out;
}

// The keys in table order.
inline std::vector<symbol *> table_keys(t_dictionary *d) {
    long n = 0;
    symbol **keys = nullptr;
    EXPECT_EQ(dictionary_getkeys(d, &n, &keys), 0);
    std::vector<symbol *> out(keys, keys + n);
    dictionary_freekeys(d, n, keys);
    return out;
}

// Keys in table order run slot by slot: their slots never go down.
inline bool in_slot_order(const std::vector<symbol *> &keys, uintptr_t slots) {
    for (size_t i = 1; i < keys.size(); ++i)
        if (reinterpret_cast<uintptr_t>(keys[i]) % slots < reinterpret_cast<uintptr_t>(keys[i - 1]) % slots)
            return false;
    return true;
}

}  // namespace qor::test
