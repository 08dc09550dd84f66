// A stack that holds its first N entries in place and moves to the heap only
// beyond them: the usual case allocates nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qor::objects {

template <typename T, std::size_t N>
class work_stack {
  public:
    work_stack() = default;
    work_stack(const work_stack &) = delete;
    work_stack &operator=(const work_stack &) = delete;

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    T &back() { return data_[size_ - 1]; }
    T *at(std::size_t i) { return data_ + i; }
    T &operator[](std::size_t i) { return data_[i]; }
    void push_back(const T &v) {
        if (size_ == capacity_) grow();
        data_[size_++] = v;
    }
    void pop_back() { --size_; }
    void shrink_to(std::size_t n) { size_ = n; }

  private:
    void grow() {
        const bool inside = data_ == local_;
        heap_.resize(capacity_ * 2);  // keeps what the heap already held
        if (inside) std::copy(local_, local_ + size_, heap_.begin());
        data_ = heap_.data();
        capacity_ = heap_.size();
    }

    T local_[N];
    std::vector<T> heap_;
    T *data_ = local_;
    std::size_t size_ = 0, capacity_ = N;
};

}  // namespace qor::objects
