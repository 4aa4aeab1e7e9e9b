/*
 * Splits a bitmap file held in a stream into its info block and its pixel block. IsSupported looks
 * only at the two signature bytes, while DecodeStream reads the 14-byte file header, takes both
 * block sizes from it and reads the blocks in file order. DibBlocksAreValid has the last word
 * before the caller's blocks are replaced.
 */
#include "resource/bmp_filter.h"

#include <cstring>

#include "core/stream.h"
#include "resource/dib.h"

namespace {

constexpr uint8_t kBmpMagic[2] = {'B', 'M'};
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kFileSizeOffset = 2;
constexpr uint32_t kPixelOffsetOffset = 10;

uint32_t U32At(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

TBmpFilter::TBmpFilter()
    : TImageFilter(u"kptbmp.spi", u"Windows bitmap filter Ver 1.0", u"*.BMP;*.DIB",
                   u"Windows bitmap files(Non Compression)") {}

int TBmpFilter::IsSupported(const char16_t*, const uint8_t* header) {
    return header && std::memcmp(header, kBmpMagic, 2) == 0;
}

int TBmpFilter::DecodeStream(TStream& stream, MemoryBlock* info, MemoryBlock* bits) {
    uint8_t head[kFileHeaderSize];
    if (stream.Read(head, kFileHeaderSize) != kFileHeaderSize || std::memcmp(head, kBmpMagic, 2) != 0)
        return kFilterBadFormat;
    const uint32_t fileSize = U32At(head + kFileSizeOffset);
    const uint32_t pixelOffset = U32At(head + kPixelOffsetOffset);
    // The sizes come from the file: the info block must hold a header, the pixels must lie
    // inside the file, and the file must really be that long before anything is allocated.
    if (pixelOffset < kFileHeaderSize + kBitmapHeaderSize || pixelOffset > fileSize)
        return kFilterBadFormat;
    const uint32_t size = stream.Size(), position = stream.Tell();
    // The subtraction cannot wrap, since the test above leaves fileSize at 54 or more. The stream
    // already stands behind the file header, so only the remainder is compared; a picture may
    // therefore start in the middle of a longer stream.
    if (position > size || fileSize - kFileHeaderSize > size - position)
        return kFilterBadFormat;

    const uint32_t infoSize = pixelOffset - kFileHeaderSize;
    const uint32_t pixelSize = fileSize - pixelOffset;
    MemoryBlock infoBlock = MemoryBlock::Allocate(infoSize);
    MemoryBlock bitsBlock = MemoryBlock::Allocate(pixelSize);
    if (!infoBlock || !bitsBlock)
        return kFilterNoMemory;
    if (stream.Read(infoBlock.data(), infoSize) != infoSize)
        return kFilterBadFormat;
    if (pixelSize != 0 && stream.Read(bitsBlock.data(), pixelSize) != pixelSize)
        return kFilterBadFormat;
    // The outputs are assigned only after this check, so a failed decode leaves the caller's
    // blocks as they were.
    if (!DibBlocksAreValid(infoBlock.data(), infoBlock.size(), bitsBlock.size()))
        return kFilterBadFormat;
    *info = std::move(infoBlock);
    *bits = std::move(bitsBlock);
    return kFilterOk;
}
