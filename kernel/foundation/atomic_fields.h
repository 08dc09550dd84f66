// Acquire loads and release stores of plain record fields that several
// threads publish and read; relaxed ones for values that are read on their
// own, such as a scheduler's current time.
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

template <typename T>
T load_relaxed(T &field) {
    return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}
template <typename T>
void store_relaxed(T &field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

}  // namespace qor::kernel
