// The built-in filter for uncompressed Windows bitmap files: the info block and the pixel
// rows are handed on exactly as stored, after checking that they hold a picture.
#pragma once
#include "resource/filter_plugin.h"

class TBmpFilter : public TImageFilter {
public:
    TBmpFilter();
    int IsSupported(const char16_t* fileName, const uint8_t* header) override;
    int DecodeStream(TStream& stream, MemoryBlock* info, MemoryBlock* bits) override;
};
