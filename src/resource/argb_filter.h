// The built-in filter for the system's raw 32-bit ARGB pictures ("BGRA", two words of
// size, then rows from the top with alpha): decoded as a top-down 32-bit bit-field picture.
#pragma once
#include "resource/filter_plugin.h"

class TArgbFilter : public TImageFilter {
public:
    TArgbFilter();
    int IsSupported(const char16_t* fileName, const uint8_t* header) override;
    int DecodeStream(TStream& stream, MemoryBlock* info, MemoryBlock* bits) override;
};
