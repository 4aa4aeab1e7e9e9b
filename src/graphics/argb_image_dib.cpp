// Building ARGB images and grey masks from decoded pictures.
#include <algorithm>
#include <cstring>

#include "graphics/argb_image.h"
#include "graphics/grey_mask.h"
#include "resource/dib.h"

namespace {

// Palette and 24-bit pictures carry no alpha, so an unkeyed pixel gets this one; a keyed pixel is
// written as 0 instead, which makes it fully transparent.
constexpr uint32_t kOpaque = 0xFF000000;

// The pixel of a palette row at x: 1-bit rows from the top bit, 4-bit rows high nibble first.
uint32_t IndexAt(const uint8_t* row, unsigned bitCount, int32_t x) {
    // Callers pass depths that IsPaletteDepth accepts. For 1 bit, x = 10 reads byte 1 and shifts
    // by 7 - 2 = 5; for 4 bits, x = 3 reads byte 1 unshifted, which is its low nibble.
    switch (bitCount) {
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
        default: return row[x];
    }
}

bool IsPaletteDepth(unsigned bitCount) { return bitCount == 1 || bitCount == 4 || bitCount == 8; }

// 0x00BBGGRR of the 24-bit pixel at p (bytes blue, green, red).
uint32_t ColorRefOf24(const uint8_t* p) { return MakeColorRef(p[2], p[1], p[0]); }

// Bytes 0x10, 0x20, 0x30 become 0xFF302010 here but 0x00102030 in ColorRefOf24, so the two results
// must not be compared with one another.
uint32_t ArgbOf24(const uint8_t* p) { return kOpaque | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]; }

// Copied bytewise because a row pointer need not be aligned for a 32-bit read; on a little-endian
// machine the bytes blue, green, red, alpha become 0xAARRGGBB.
uint32_t WordAt(const uint8_t* row, int32_t x) {
    uint32_t v;
    std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
    return v;
}

}  // namespace

// The image must have no buffer yet, since Create refuses otherwise and the load then fails with
// the old pixels untouched.
bool TArgbImageBase::LoadFromDib(TDib& dib, const TImageLoadOptions& options) {
    if (!Create(dib.Width(), dib.Height()))
        return false;
    return BuildFromDib(dib, &options);
}

bool TArgbImageBase::LoadFromDib(TDib& dib) {
    if (!Create(dib.Width(), dib.Height()))
        return false;
    return BuildFromDib(dib, nullptr);
}

bool TArgbImageBase::BuildFromDib(TDib& dib, const TImageLoadOptions* options) {
    if (!bits_ || dib.IsEmpty())
        return false;
    const int32_t pictureWidth = dib.Width();
    const int32_t pictureHeight = dib.Height();
    // The image is made at the picture's size; anything else builds the common part only.
    const int32_t w = std::min(width_, pictureWidth);
    const int32_t h = std::min(height_, pictureHeight);
    const unsigned bitCount = dib.BitCount();
    // Null options give no flags, so the three key tests below are false. The later reads of
    // options->colour and options->index stand behind those tests, which keeps the null pointer
    // from being followed.
    const uint16_t keyFlags = options ? options->flags : 0;
    const bool keyByColour = (keyFlags & TImageLoadOptions::kKeyByColour) != 0;
    const bool keyByIndex = (keyFlags & TImageLoadOptions::kKeyByIndex) != 0;
    const bool keyByCorner = (keyFlags & TImageLoadOptions::kKeyByCorner) != 0;
    // Without the two corner flags the key comes from the last column of the last row. The
    // picture's own size is used, so the corner stays the same when the image covers just part of
    // it.
    const int32_t cornerX = (keyFlags & TImageLoadOptions::kCornerFirstColumn) ? 0 : pictureWidth - 1;
    const int32_t cornerY = (keyFlags & TImageLoadOptions::kCornerFirstRow) ? 0 : pictureHeight - 1;
    // The flag follows the request, whether or not a pixel turns out to match the key.
    if (keyByColour || keyByIndex || keyByCorner)
        SetColourKey(true);

    // At this depth the key is compared with the whole ARGB word, alpha included: opaque red is
    // 0xFFFF0000 here, while the palette and 24-bit branches expect it as 0x000000FF.
    if (bitCount == 32) {
        SetAlphaChannel(true);
        // The corner pixel's own word is the key, so a corner keys its own colour and alpha.
        const uint32_t corner = keyByCorner ? WordAt(dib.Row(cornerY), cornerX) : 0;
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* in = dib.Row(y);
            uint32_t* out = Row(y);
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t p = WordAt(in, x);
                const bool keyed = (keyByColour && p == options->colour) || (keyByCorner && p == corner);
                out[x] = keyed ? 0 : p;
            }
        }
        return true;
    }

    if (IsPaletteDepth(bitCount)) {
        // The keys are settled once per palette entry, which leaves a plain table lookup for the
        // pixels. The corner keys by index: a second entry of the same colour stays opaque unless
        // the colour key matches it too.
        const uint32_t cornerIndex = keyByCorner ? IndexAt(dib.Row(cornerY), bitCount, cornerX) : 0;
        uint32_t table[256];
        for (uint32_t i = 0; i < 256; ++i) {
            const TColorRef c = dib.PaletteColor(i);
            // The index is compared in 64 bits so that a negative one matches no entry instead of
            // wrapping to a large unsigned value.
            const bool keyed = (keyByColour && c == options->colour) ||
                               (keyByIndex && static_cast<int64_t>(i) == options->index) ||
                               (keyByCorner && i == cornerIndex);
            table[i] =
                keyed ? 0
                      : kOpaque | uint32_t{ColorRed(c)} << 16 | uint32_t{ColorGreen(c)} << 8 | ColorBlue(c);
        }
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* in = dib.Row(y);
            uint32_t* out = Row(y);
            for (int32_t x = 0; x < w; ++x)
                out[x] = table[IndexAt(in, bitCount, x)];
        }
        return true;
    }

    if (bitCount == 24) {
        // There is no index to go by here, so the corner keys by colour and clears matching pixels
        // anywhere in the picture.
        const TColorRef corner =
            keyByCorner ? ColorRefOf24(dib.Row(cornerY) + static_cast<size_t>(cornerX) * 3) : 0;
        const bool keyed = keyByColour || keyByCorner;
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* in = dib.Row(y);
            uint32_t* out = Row(y);
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* p = in + static_cast<size_t>(x) * 3;
                if (keyed) {
                    const TColorRef c = ColorRefOf24(p);
                    if ((keyByColour && c == options->colour) || (keyByCorner && c == corner)) {
                        out[x] = 0;
                        continue;
                    }
                }
                out[x] = ArgbOf24(p);
            }
        }
        return true;
    }

    // 16-bit and 2-bit pictures are not converted; the image is cleared rather than left with
    // whatever its fresh buffer held.
    Fill(0);
    return true;
}

// Replaces the alpha of an image that already has its pixels; the colours stay as they are and are
// not scaled by the new alpha.
bool TArgbImageBase::LoadAlphaFromDib(TDib& dib) {
    if (!bits_ || dib.IsEmpty())
        return false;
    // The alpha picture is a separate file: one of another size is refused, not read past.
    if (dib.Width() != width_ || dib.Height() != height_)
        return false;
    // The refusals come before SetAlphaChannel, so a picture that cannot be used leaves both flags
    // and pixels as they were.
    const unsigned bitCount = dib.BitCount();
    if (!IsPaletteDepth(bitCount) && bitCount != 24 && bitCount != 32)
        return false;
    SetAlphaChannel(true);
    uint8_t greys[256];
    for (uint32_t i = 0; i < 256; ++i) {
        const TColorRef c = dib.PaletteColor(i);
        greys[i] = GreyOf(ColorRed(c), ColorGreen(c), ColorBlue(c));
    }
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* in = dib.Row(y);
        uint32_t* out = Row(y);
        for (int32_t x = 0; x < width_; ++x) {
            uint32_t alpha;
            // A 32-bit picture gives its red byte unweighted, unlike TGreyMask::CreateFromDib,
            // which runs GreyOf on 32-bit pixels as well.
            if (bitCount == 32)
                alpha = in[static_cast<size_t>(x) * 4 + 2];  // the red byte
            else if (bitCount == 24)
                alpha = GreyOf(in[x * 3 + 2], in[x * 3 + 1], in[x * 3]);
            else
                alpha = greys[IndexAt(in, bitCount, x)];
            // The old alpha is replaced, not combined: 0xFF336699 with a grey of 0x80 becomes
            // 0x80336699.
            out[x] = (out[x] & 0x00FFFFFF) | alpha << 24;
        }
    }
    return true;
}

bool TGreyMask::CreateFromDib(TDib& dib) {
    if (dib.IsEmpty() || !Create(dib.Width(), dib.Height()))
        return false;
    const unsigned bitCount = dib.BitCount();
    if (!IsPaletteDepth(bitCount) && bitCount != 24 && bitCount != 32) {
        // Left undefined by the format; a known value is kinder to whoever draws with it.
        Fill(0);
        return true;
    }
    uint8_t greys[256];
    for (uint32_t i = 0; i < 256; ++i) {
        const TColorRef c = dib.PaletteColor(i);
        greys[i] = GreyOf(ColorRed(c), ColorGreen(c), ColorBlue(c));
    }
    // Bytes per pixel for the direct colours: 3 at 24 bits, 4 at 32. Below 8 bits the division
    // gives 0, but those rows are read through IndexAt and do not use it.
    const size_t step = bitCount / 8;
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* in = dib.Row(y);
        uint8_t* out = Row(y);
        for (int32_t x = 0; x < width_; ++x) {
            if (IsPaletteDepth(bitCount)) {
                out[x] = greys[IndexAt(in, bitCount, x)];
            } else {
                const uint8_t* p = in + static_cast<size_t>(x) * step;
                // The fourth byte of a 32-bit pixel plays no part; FromDibAlpha is the way to get
                // at it.
                out[x] = GreyOf(p[2], p[1], p[0]);
            }
        }
    }
    return true;
}

// Writes into a mask that already exists and covers just the area both have in common; mask pixels
// beyond the picture keep their values.
bool TDibGreyMask::FromDibAlpha(TDib& dib) {
    if (dib.IsEmpty() || dib.BitCount() != 32 || !Bits())
        return false;
    const int32_t w = std::min(Width(), dib.Width());
    const int32_t h = std::min(Height(), dib.Height());
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = dib.Row(y);
        uint8_t* out = Row(y);
        for (int32_t x = 0; x < w; ++x)
            out[x] = in[static_cast<size_t>(x) * 4 + 3];
    }
    return true;
}

bool TDibGreyMask::CreateFromDibChannel(TDib& dib, bool useAlpha) {
    if (!useAlpha)
        return CreateFromDib(dib);
    if (dib.IsEmpty() || !Create(dib.Width(), dib.Height()))
        return false;
    // The mask has been created by now, so a picture that is not 32-bit ends as a mask of its size
    // filled with 0, and the call still succeeds.
    if (!FromDibAlpha(dib))
        Fill(0);
    return true;
}
