// Acquire loads and release stores of plain record fields that several
// threads publish and read.
#pragma once

#include <atomic>

namespace qor::kernel {

template <typename T>
T load(T &field) {
    return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}
template <typename T>
void store(T &field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

}  // namespace qor::kernel
