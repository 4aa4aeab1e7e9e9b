// The two process-wide scratch rows of the raster operations: room for 1024 32-bit values
// each, made once by InitWorkBuffers.
#pragma once
#include <cstdint>
#include <memory>

inline constexpr uint32_t kWorkBufferValues = 1024;

struct WorkBuffers {
    std::unique_ptr<uint32_t[]> first;
    std::unique_ptr<uint32_t[]> second;
    uint32_t capacity = 0;  // values in each buffer; 0 before InitWorkBuffers
};

// Makes the buffers on the first call; later calls do nothing.
void InitWorkBuffers();
WorkBuffers& GetWorkBuffers();
