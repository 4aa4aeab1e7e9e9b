#include "graphics/argb_image.h"

bool TArgbImageBase::LoadFromDib(const TDib& dib, const TImageLoadOptions& options) {
    (void)dib;
    (void)options;
    return false;
}

bool TArgbImageBase::LoadFromDib(const TDib& dib) {
    (void)dib;
    return false;
}

bool TArgbImageBase::BuildFromDib(const TDib& dib, const TImageLoadOptions* options) {
    (void)dib;
    (void)options;
    return false;
}

bool TArgbImageBase::LoadAlphaFromDib(const TDib& dib) {
    (void)dib;
    return false;
}
