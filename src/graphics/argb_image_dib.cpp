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

#include "graphics/grey_mask.h"

bool TGreyMask::CreateFromDib(const TDib& dib) {
    (void)dib;
    return false;
}

bool TDibGreyMask::FromDibAlpha(const TDib& dib) {
    (void)dib;
    return false;
}

bool TDibGreyMask::CreateFromDibChannel(const TDib& dib, bool useAlpha) {
    (void)dib;
    (void)useAlpha;
    return false;
}
