// Pixel memory that starts as zero bytes. Large blocks come straight from the system's zeroed
// pages, so a picture or surface that nobody draws into costs neither the time to clear it nor
// the memory.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <memory>

namespace plat {

struct FreeMemory {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using ZeroedArray = std::unique_ptr<T[], FreeMemory>;

// Null when the memory cannot be had.
template <typename T>
ZeroedArray<T> AllocateZeroed(size_t count) {
    return ZeroedArray<T>(static_cast<T*>(std::calloc(count, sizeof(T))));
}

// Memory of no promised content, released the same way.
template <typename T>
ZeroedArray<T> AllocateUncleared(size_t count) {
    return ZeroedArray<T>(static_cast<T*>(std::malloc(count * sizeof(T))));
}

}  // namespace plat
