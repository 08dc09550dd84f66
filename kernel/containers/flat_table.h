// A hash table of small records keyed by a pointer they hold, stored in one
// array (open addressing, linear probing): an index of many objects (a
// patcher's boxes and cords) costs a slot of the array for each, not a node
// of its own with the allocator's overhead on top. Not thread-safe. A slot whose key is null is empty;
// removing a record moves the records after it back (no tombstones), so a
// table that keeps changing stays as fast as a fresh one.
//
// Traits::key(const Slot &) gives a slot's key; a default-made Slot is empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qor::kernel {

template <typename Slot, typename Traits>
class flat_table {
public:
    flat_table() = default;
    flat_table(const flat_table &) = delete;
    flat_table &operator=(const flat_table &) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The record of key, or null.
    Slot *find(const void *key) {
        if (!key || !size_) return nullptr;
        for (std::size_t i = home(key);; i = (i + 1) & mask_) {
            const void *k = Traits::key(slots_[i]);
            if (k == key) return &slots_[i];
            if (!k) return nullptr;
        }
    }
    const Slot *find(const void *key) const { return const_cast<flat_table *>(this)->find(key); }

    // Stores the record, replacing one of the same key; the stored record.
    // Records are moved when the table grows or records leave: a pointer
    // to one holds until the next change.
    Slot *put(const Slot &s) {
        const void *key = Traits::key(s);
        if (Slot *at = find(key)) {
            *at = s;
            return at;
        }
        if ((size_ + 1) * 4 > capacity() * 3) resize(capacity() ? capacity() * 2 : kFirstCapacity);
        std::size_t i = home(key);
        while (Traits::key(slots_[i])) i = (i + 1) & mask_;
        slots_[i] = s;
        ++size_;
        return &slots_[i];
    }

    // Removes the record of key; false when there was none.
    bool erase(const void *key) {
        Slot *at = find(key);
        if (!at) return false;
        std::size_t hole = static_cast<std::size_t>(at - slots_.get());
        // Each record after the hole, up to the next empty slot, moves back
        // into it unless its own home lies (cyclically) after the hole.
        for (std::size_t i = (hole + 1) & mask_;; i = (i + 1) & mask_) {
            const void *k = Traits::key(slots_[i]);
            if (!k) break;
            const std::size_t h = home(k);
            if (((i - h) & mask_) >= ((i - hole) & mask_)) {
                slots_[hole] = slots_[i];
                hole = i;
            }
        }
        slots_[hole] = Slot{};
        --size_;
        if (capacity() > kFirstCapacity && size_ * 8 < capacity()) resize(capacity() / 2);
        return true;
    }

    void clear() {
        slots_.reset();
        mask_ = 0;
        size_ = 0;
    }

    // Calls fn(slot) for every record, in no particular order; fn must not
    // change the table.
    template <typename F>
    void each(F &&fn) const {
        for (std::size_t i = 0; i < capacity(); ++i)
            if (Traits::key(slots_[i])) fn(slots_[i]);
    }

private:
    static constexpr std::size_t kFirstCapacity = 8;

    std::size_t capacity() const { return slots_ ? mask_ + 1 : 0; }

    std::size_t home(const void *key) const {
        // Fibonacci hashing: the multiplication spreads the address's middle
        // bits (objects are aligned, their low bits alike) into the top ones.
        const auto h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 32) & mask_;
    }

    void resize(std::size_t capacity) {
        std::unique_ptr<Slot[]> old = std::move(slots_);
        const std::size_t old_capacity = old ? mask_ + 1 : 0;
        slots_ = std::make_unique<Slot[]>(capacity);
        mask_ = capacity - 1;
        for (std::size_t i = 0; i < old_capacity; ++i) {
            const void *k = Traits::key(old[i]);
            if (!k) continue;
            std::size_t j = home(k);
            while (Traits::key(slots_[j])) j = (j + 1) & mask_;
            slots_[j] = old[i];
        }
    }

    std::unique_ptr<Slot[]> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

// The common case: a value kept under a pointer key.
template <typename K, typename V>
struct keyed_slot {
    K key = nullptr;
    V value{};
    struct traits {
        static const void *key(const keyed_slot &s) { return s.key; }
    };
};

template <typename K, typename V>
using flat_map = flat_table<keyed_slot<K, V>, typename keyed_slot<K, V>::traits>;

}  // namespace qor::kernel
