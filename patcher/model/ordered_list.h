// The patcher's lists of boxes and cords: a sequence of distinct pointers
// that keeps the order it is given, and finds, removes and compares the
// places of its items in constant time. A patcher of many boxes and cords is
// therefore not searched each time one of them is made, looked up or removed.
//
// Each item has one node (its links, its rank and what the list's index
// keeps for it), taken from blocks of nodes the list owns, and one slot in a
// flat table that finds the node by the item: a few dozen bytes an item in
// all, as a patcher of tens of thousands of boxes and cords holds them.
//
// Positions by number (index_of, nth, insert_at) walk the list: they serve
// the z-order messages, which move one box at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "kernel/containers/flat_table.h"

namespace qor::patcher {

using qor::kernel::flat_map;

// What a list tells an index of its items: a default that keeps none. An
// index keeps an `entry` of its own in each item's node.
struct no_item_index {
    struct entry {};
    template <typename T>
    void added(T, entry &) {}
    template <typename T>
    void removed(T, entry &) {}
    void cleared() {}
};

template <typename T, typename Index = no_item_index>
class ordered_list {
    using entry = typename Index::entry;
    struct node {
        node *prev, *next;
        T item;
        int64_t rank;
        [[no_unique_address]] entry data;
    };

public:
    using value_type = T;

    class const_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T *;
        using reference = const T &;
        const_iterator() = default;
        reference operator*() const { return n_->item; }
        pointer operator->() const { return &n_->item; }
        const_iterator &operator++() {
            n_ = n_->next;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            n_ = n_->next;
            return was;
        }
        const_iterator &operator--() {
            n_ = n_->prev;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator was = *this;
            n_ = n_->prev;
            return was;
        }
        bool operator==(const const_iterator &o) const { return n_ == o.n_; }
        bool operator!=(const const_iterator &o) const { return n_ != o.n_; }

    private:
        friend class ordered_list;
        explicit const_iterator(node *n) : n_(n) {}
        node *n_ = nullptr;
    };
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    ordered_list() { head_.prev = head_.next = &head_; }
    ordered_list(const ordered_list &) = delete;
    ordered_list &operator=(const ordered_list &) = delete;

    const_iterator begin() const { return const_iterator(head_.next); }
    const_iterator end() const { return const_iterator(const_cast<node *>(&head_)); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    size_t size() const { return where_.size(); }
    bool empty() const { return where_.empty(); }
    T front() const { return head_.next->item; }
    T back() const { return head_.prev->item; }

    bool contains(T v) const { return where_.find(v) != nullptr; }
    const_iterator find(T v) const {
        node *n = node_of(v);
        return n ? const_iterator(n) : end();
    }
    // The item after or before v, or null (also when v is not listed).
    T next(T v) const {
        node *n = node_of(v);
        return n && n->next != &head_ ? n->next->item : nullptr;
    }
    T prev(T v) const {
        node *n = node_of(v);
        return n && n->prev != &head_ ? n->prev->item : nullptr;
    }
    // True when a comes before b; both must be listed.
    bool before(T a, T b) const { return node_of(a)->rank < node_of(b)->rank; }

    // Adding an item that is already listed does nothing (false).
    bool push_front(T v) { return insert(begin(), v) != end(); }
    bool push_back(T v) { return insert(end(), v) != end(); }
    // Puts v before pos; end() when v was listed already.
    const_iterator insert(const_iterator pos, T v) {
        if (!v || contains(v)) return end();
        node *n = take_node();
        n->item = v;
        node *at = pos.n_;
        n->next = at;
        n->prev = at->prev;
        at->prev->next = n;
        at->prev = n;
        where_.put({v, n});
        rank_new(n);
        index_.added(v, n->data);
        ++version_;
        return const_iterator(n);
    }
    void insert_at(size_t n, T v) { insert(std::next(begin(), static_cast<long>(std::min(n, size()))), v); }

    size_t erase(T v) {
        node *n = node_of(v);
        if (!n) return 0;
        n->prev->next = n->next;
        n->next->prev = n->prev;
        where_.erase(v);
        index_.removed(v, n->data);
        give_node(n);
        ++version_;
        return 1;
    }
    // Lists the item again in the index, after what the index keys it by
    // (a cord's ends) changed; its place in the list stays.
    void reindex(T v) {
        if (node *n = node_of(v)) {
            index_.removed(v, n->data);
            index_.added(v, n->data);
        }
    }
    void clear() {
        head_.prev = head_.next = &head_;
        where_.clear();
        blocks_.clear();
        spare_ = nullptr;
        index_.cleared();
        ++version_;
    }
    // Replaces the contents by the items given, in order (repeats are dropped).
    template <typename It>
    void assign(It first, It last) {
        clear();
        for (; first != last; ++first) push_back(*first);
    }

    // Positions by number: a walk.
    long index_of(T v) const {
        node *n = node_of(v);
        return n ? static_cast<long>(std::distance(begin(), const_iterator(n))) : -1;
    }
    T nth(size_t n) const { return n < size() ? *std::next(begin(), static_cast<long>(n)) : nullptr; }
    T operator[](size_t n) const { return nth(n); }
    std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }

    const Index &index() const { return index_; }
    // Counts the changes of the list: equal versions, equal contents and order.
    uint64_t version() const { return version_; }

private:
    static constexpr int64_t kGap = int64_t{1} << 20;
    // Nodes come in blocks of growing size, up to this many nodes a block.
    static constexpr size_t kFirstBlock = 16, kLargestBlock = 1024;

    node *node_of(T v) const {
        const auto *s = where_.find(v);
        return s ? s->value : nullptr;
    }

    node *take_node() {
        if (!spare_) {
            const size_t n = blocks_.empty() ? kFirstBlock : std::min(kLargestBlock, block_sizes_ * 2);
            blocks_.push_back(std::make_unique<node[]>(n));
            block_sizes_ = n;
            node *block = blocks_.back().get();
            for (size_t i = 0; i < n; ++i) {
                block[i].next = spare_;
                spare_ = &block[i];
            }
        }
        node *n = spare_;
        spare_ = n->next;
        *n = node{};
        return n;
    }
    void give_node(node *n) {
        n->item = nullptr;
        n->next = spare_;
        spare_ = n;
    }

    // Ranks grow along the list, so that two items compare without a walk. A
    // new item goes halfway between its neighbours; when they have no room
    // left, the whole list is ranked again.
    void rank_new(node *n) {
        const bool first = n->prev == &head_, last = n->next == &head_;
        if (first && last) {
            n->rank = 0;
        } else if (first) {
            n->rank = n->next->rank - kGap;
        } else if (last) {
            n->rank = n->prev->rank + kGap;
        } else if (n->next->rank - n->prev->rank >= 2) {
            n->rank = n->prev->rank + (n->next->rank - n->prev->rank) / 2;
        } else {
            int64_t r = 0;
            for (node *m = head_.next; m != &head_; m = m->next) m->rank = (r += kGap);
        }
    }

    node head_{};  // the sentinel: head_.next is the first node, head_.prev the last
    flat_map<T, node *> where_;
    std::vector<std::unique_ptr<node[]>> blocks_;
    size_t block_sizes_ = 0;
    node *spare_ = nullptr;
    uint64_t version_ = 0;
    Index index_;
};

}  // namespace qor::patcher
