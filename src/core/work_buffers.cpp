/*
 * Holds one process-wide pair of scratch buffers, allocated together under a once flag; until
 * InitWorkBuffers has run, GetWorkBuffers yields null pointers and capacity 0.
 */
#include "core/work_buffers.h"

#include <mutex>

namespace {
WorkBuffers g_work_buffers;
std::once_flag g_work_buffers_once;
}  // namespace

void InitWorkBuffers() {
    std::call_once(g_work_buffers_once, [] {
        g_work_buffers.first = std::make_unique<uint32_t[]>(kWorkBufferValues);
        g_work_buffers.second = std::make_unique<uint32_t[]>(kWorkBufferValues);
        g_work_buffers.capacity = kWorkBufferValues;
    });
}

WorkBuffers& GetWorkBuffers() { return g_work_buffers; }
