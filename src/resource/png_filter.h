// The built-in PNG filter: decodes through libpng into a top-down DIB (palette and grey
// pictures keep their depth with a palette, colour pictures become 24-bit BGR, alpha dropped).
#pragma once
#include "resource/filter_plugin.h"

class TPngFilter : public TImageFilter {
public:
    TPngFilter();
    int IsSupported(const char16_t* fileName, const uint8_t* header) override;
    int DecodeStream(TStream& stream, MemoryBlock* info, MemoryBlock* bits) override;
};
