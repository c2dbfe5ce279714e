#pragma once
// Ordered access to the fields through which one writing process publishes shared data: the
// writer fills bytes first and then stores the field with release; a reader loads it with
// acquire and only then reads the bytes it covers. The fields are naturally aligned in the
// mapping (static_asserts on their offsets), though some sit in packed records.

#include <cstddef>
#include <cstdint>

namespace dud::consoleshared::internal {

template <typename T>
T* fieldAt(void* base, size_t offset) {
    return reinterpret_cast<T*>(static_cast<uint8_t*>(base) + offset);
}

template <typename T>
T loadAcquire(const T* field) {
    return __atomic_load_n(field, __ATOMIC_ACQUIRE);
}

template <typename T>
void storeRelease(T* field, T value) {
    __atomic_store_n(field, value, __ATOMIC_RELEASE);
}

template <typename T>
T loadRelaxed(const T* field) {
    return __atomic_load_n(field, __ATOMIC_RELAXED);
}

template <typename T>
void storeRelaxed(T* field, T value) {
    __atomic_store_n(field, value, __ATOMIC_RELAXED);
}

} // namespace dud::consoleshared::internal
