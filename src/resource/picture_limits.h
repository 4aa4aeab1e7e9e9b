// Limits on decoded pictures, so that a header claiming a huge picture is refused before
// anything is allocated.
#pragma once
#include <cstddef>
#include <cstdint>

// Widest and tallest picture a decoder accepts.
constexpr uint32_t kMaxPictureSide = 16384;
// Largest pixel block a decoder allocates.
constexpr uint64_t kMaxPictureBytes = uint64_t{256} << 20;
