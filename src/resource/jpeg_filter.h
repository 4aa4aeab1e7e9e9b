// The built-in JPEG filter: decodes through libjpeg into a top-down DIB, 24-bit BGR for
// colour pictures and 8-bit with a grey palette for greyscale ones.
#pragma once
#include "resource/filter_plugin.h"

class TJpegFilter : public TImageFilter {
public:
    TJpegFilter();
    int IsSupported(const char16_t* fileName, const uint8_t* header) override;
    int DecodeStream(TStream& stream, MemoryBlock* info, MemoryBlock* bits) override;
};
