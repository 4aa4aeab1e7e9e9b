/*
 * Recognises and decodes raw 32-bit pictures stored behind a 16-byte header, giving one block with
 * the bitmap header and masks and another with the pixels. DecodeStream checks magic, dimensions
 * and remaining length before it allocates, then copies the pixels unconverted. The caller's
 * blocks are assigned only after the last read succeeds, so a failure leaves them as they were.
 */
#include "resource/argb_filter.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "core/stream.h"
#include "resource/dib.h"

namespace {

constexpr uint8_t kArgbMagic[4] = {'B', 'G', 'R', 'A'};
constexpr uint32_t kArgbHeaderSize = 16;
constexpr size_t kInfoSize = kBitmapHeaderSize + kBitMaskBytes;
constexpr uint32_t kMaskRed = 0x00FF0000, kMaskGreen = 0x0000FF00, kMaskBlue = 0x000000FF;

uint32_t U32At(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

TArgbFilter::TArgbFilter()
    : TImageFilter(u"kptargb.spi", u"ARGB picture filter Ver 1.0", u"*.ARGB",
                   u"BETA include Alpha image files(Non Compression,32bits)") {}

int TArgbFilter::IsSupported(const char16_t*, const uint8_t* header) {
    // The caller must supply at least four readable bytes; a null header counts as unsupported.
    return header && std::memcmp(header, kArgbMagic, 4) == 0;
}

int TArgbFilter::DecodeStream(TStream& stream, MemoryBlock* info, MemoryBlock* bits) {
    uint8_t head[kArgbHeaderSize];
    if (stream.Read(head, kArgbHeaderSize) != kArgbHeaderSize || std::memcmp(head, kArgbMagic, 4) != 0)
        return kFilterBadFormat;
    // The second word (channel depths) is not looked at.
    const uint32_t width = U32At(head + 8);
    const uint32_t height = U32At(head + 12);
    // Keeps the signed casts and the negated height below from overflowing.
    constexpr uint32_t kMaxSide = std::numeric_limits<int32_t>::max();
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return kFilterBadFormat;
    // width x height x 4 must fit the header's 32-bit image size and the bytes that remain.
    const uint64_t pixelBytes = uint64_t{width} * height * 4;
    // The 64-bit product cannot wrap with sides under 2^31. For example, 40000 x 30000 gives
    // 4800000000 bytes, above 4294967295, and is refused.
    if (pixelBytes > std::numeric_limits<uint32_t>::max())
        return kFilterBadFormat;
    const uint32_t size = stream.Size(), position = stream.Tell();
    // The position is compared first because the unsigned subtraction would otherwise wrap.
    if (position > size || pixelBytes > size - position)
        return kFilterBadFormat;

    MemoryBlock infoBlock = MemoryBlock::Allocate(kInfoSize);
    MemoryBlock bitsBlock = MemoryBlock::Allocate(static_cast<size_t>(pixelBytes));
    if (!infoBlock || !bitsBlock)
        return kFilterBadFormat;

    TBitmapInfoHeader h{};
    h.biSize = kBitmapHeaderSize;
    h.biWidth = static_cast<int32_t>(width);
    // A negative height marks the rows as top-down, so they need no flipping.
    h.biHeight = -static_cast<int32_t>(height);
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = kBiBitFields;
    h.biSizeImage = static_cast<uint32_t>(pixelBytes);
    std::memcpy(infoBlock.data(), &h, sizeof h);
    // With bit fields the masks follow the header directly, in red, green, blue order; the alpha
    // byte is covered by none.
    const uint32_t masks[3] = {kMaskRed, kMaskGreen, kMaskBlue};
    std::memcpy(infoBlock.data() + kBitmapHeaderSize, masks, sizeof masks);

    if (stream.Read(bitsBlock.data(), static_cast<uint32_t>(pixelBytes)) != pixelBytes)
        return kFilterBadFormat;
    *info = std::move(infoBlock);
    *bits = std::move(bitsBlock);
    return kFilterOk;
}
