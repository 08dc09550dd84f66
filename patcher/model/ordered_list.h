// The patcher's lists of boxes and cords: a sequence of distinct pointers
// that keeps the order it is given, and finds, removes and compares the
// places of its items in constant time. A patcher of many boxes and cords is
// therefore not searched each time one of them is made, looked up or removed.
//
// Positions by number (index_of, nth, insert_at) walk the list: they serve
// the z-order messages, which move one box at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <list>
#include <unordered_map>
#include <vector>

namespace qor::patcher {

// What a list tells an index of its items: a default that keeps none.
struct no_item_index {
    template <typename T>
    void added(T) {}
    template <typename T>
    void removed(T) {}
    void cleared() {}
};

template <typename T, typename Index = no_item_index>
class ordered_list {
public:
    using value_type = T;
    using const_iterator = typename std::list<T>::const_iterator;
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    ordered_list() = default;
    ordered_list(const ordered_list &) = delete;
    ordered_list &operator=(const ordered_list &) = delete;

    const_iterator begin() const { return items_.cbegin(); }
    const_iterator end() const { return items_.cend(); }
    const_reverse_iterator rbegin() const { return items_.crbegin(); }
    const_reverse_iterator rend() const { return items_.crend(); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    T front() const { return items_.front(); }
    T back() const { return items_.back(); }

    bool contains(T v) const { return where_.count(v) != 0; }
    const_iterator find(T v) const {
        auto at = where_.find(v);
        return at == where_.end() ? end() : const_iterator(at->second.at);
    }
    // The item after or before v, or null (also when v is not listed).
    T next(T v) const {
        auto at = where_.find(v);
        if (at == where_.end()) return nullptr;
        auto it = std::next(at->second.at);
        return it == items_.end() ? nullptr : *it;
    }
    T prev(T v) const {
        auto at = where_.find(v);
        if (at == where_.end() || at->second.at == items_.begin()) return nullptr;
        return *std::prev(at->second.at);
    }
    // True when a comes before b; both must be listed.
    bool before(T a, T b) const { return where_.at(a).rank < where_.at(b).rank; }

    // Adding an item that is already listed does nothing (false).
    bool push_front(T v) { return insert(begin(), v) != end(); }
    bool push_back(T v) { return insert(end(), v) != end(); }
    // Puts v before pos; end() when v was listed already.
    const_iterator insert(const_iterator pos, T v) {
        if (contains(v)) return end();
        auto it = items_.insert(pos, v);
        where_.emplace(v, place{it, 0});
        rank_new(it);
        index_.added(v);
        return it;
    }
    void insert_at(size_t n, T v) { insert(std::next(begin(), static_cast<long>(std::min(n, size()))), v); }

    size_t erase(T v) {
        auto at = where_.find(v);
        if (at == where_.end()) return 0;
        items_.erase(at->second.at);
        where_.erase(at);
        index_.removed(v);
        return 1;
    }
    void clear() {
        items_.clear();
        where_.clear();
        index_.cleared();
    }
    // Replaces the contents by the items given, in order (repeats are dropped).
    template <typename It>
    void assign(It first, It last) {
        clear();
        for (; first != last; ++first) push_back(*first);
    }

    // Positions by number: a walk.
    long index_of(T v) const {
        auto at = where_.find(v);
        return at == where_.end() ? -1 : static_cast<long>(std::distance(begin(), const_iterator(at->second.at)));
    }
    T nth(size_t n) const { return n < size() ? *std::next(begin(), static_cast<long>(n)) : nullptr; }
    T operator[](size_t n) const { return nth(n); }
    std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }

    const Index &index() const { return index_; }

private:
    static constexpr int64_t kGap = int64_t{1} << 20;
    struct place {
        typename std::list<T>::iterator at;
        int64_t rank;
    };

    // Ranks grow along the list, so that two items compare without a walk. A
    // new item goes halfway between its neighbours; when they have no room
    // left, the whole list is ranked again.
    void rank_new(typename std::list<T>::iterator it) {
        const bool first = it == items_.begin(), last = std::next(it) == items_.end();
        if (first && last) {
            where_[*it].rank = 0;
            return;
        }
        if (first) {
            where_[*it].rank = where_[*std::next(it)].rank - kGap;
            return;
        }
        const int64_t lo = where_[*std::prev(it)].rank;
        if (last) {
            where_[*it].rank = lo + kGap;
            return;
        }
        const int64_t hi = where_[*std::next(it)].rank;
        if (hi - lo >= 2) {
            where_[*it].rank = lo + (hi - lo) / 2;
            return;
        }
        int64_t r = 0;
        for (T item : items_) where_[item].rank = (r += kGap);
    }

    std::list<T> items_;
    std::unordered_map<T, place> where_;
    Index index_;
};

}  // namespace qor::patcher
