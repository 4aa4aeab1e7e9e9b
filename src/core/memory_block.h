// One owned block of bytes with its size: what stands for the original's movable
// heap blocks. Archive members and decoded pictures travel as these, and a
// TMemoryStream can take one over.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

class MemoryBlock {
public:
    MemoryBlock() = default;
    MemoryBlock(const MemoryBlock&) = delete;
    MemoryBlock& operator=(const MemoryBlock&) = delete;
    MemoryBlock(MemoryBlock&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    MemoryBlock& operator=(MemoryBlock&& other) noexcept {
        if (this != &other) {
            std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ~MemoryBlock() { std::free(data_); }

    // A zero-filled block of size bytes; an empty (null) block when the allocation fails.
    static MemoryBlock Allocate(size_t size) {
        MemoryBlock block;
        block.Resize(size);
        return block;
    }
    // A block holding a copy of the bytes; empty when the allocation fails.
    static MemoryBlock CopyOf(const void* bytes, size_t size) {
        MemoryBlock block = Allocate(size);
        if (block.size_ == size && size != 0)
            std::memcpy(block.data_, bytes, size);
        return block;
    }

    // Takes over a block that was allocated with malloc/realloc.
    static MemoryBlock Adopt(void* bytes, size_t size) {
        MemoryBlock block;
        block.data_ = static_cast<uint8_t*>(bytes);
        block.size_ = bytes ? size : 0;
        return block;
    }
    // Gives up the bytes (to be freed with free()) without freeing them.
    uint8_t* Release() {
        size_ = 0;
        return std::exchange(data_, nullptr);
    }

    // Grows or shrinks to size bytes, zero-filling new bytes; false leaves the block as it was.
    // A size of 0 keeps a valid (non-null) allocation so that callers never see freed memory.
    bool Resize(size_t size) {
        void* p = std::realloc(data_, size == 0 ? 1 : size);
        if (!p)
            return false;
        data_ = static_cast<uint8_t*>(p);
        if (size > size_)
            std::memset(data_ + size_, 0, size - size_);
        size_ = size;
        return true;
    }
    void Reset() {
        std::free(data_);
        data_ = nullptr;
        size_ = 0;
    }

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};
