/*
 * Holds a picture as two memory blocks, a header with masks or palette and the pixel rows, and
 * gives access to it by pixel, by palette index or as converted ARGB rows. Create, CreateFrom and
 * Attach each empty the picture first, put new blocks in place and end in Bind, which derives the
 * row pointers, the palette and the pixel reader from them. The readers do no range checks of
 * their own: GetPixel and its siblings go through Contains first, and the conversion loops clip
 * their ranges. DibBlocksAreValid is the gate for blocks that come from outside, and Bind relies
 * on what it has established.
 */
#include "resource/dib.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/stream.h"

static_assert(std::endian::native == std::endian::little, "picture blocks are read in place");

namespace {

constexpr uint32_t kMask555Red = 0x7C00, kMask555Green = 0x03E0, kMask555Blue = 0x001F;
constexpr uint32_t kMask565Green = 0x07E0;
constexpr uint32_t kMask888Red = 0x00FF0000, kMask888Green = 0x0000FF00, kMask888Blue = 0x000000FF;
constexpr uint16_t kBmpMagic = 0x4D42;  // "BM"
constexpr size_t kBmpFileHeaderSize = 14;
constexpr uint32_t kArgbMagic = 0x41524742;  // "BGRA"
constexpr uint32_t kArgbDepths = 0x08080808;

bool IsKnownBitCount(unsigned bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}
bool IsPalettedBitCount(unsigned bits) { return bits <= 8; }
bool NeedsBitFields(unsigned bits) { return bits == 16 || bits == 32; }

// Where the colour table starts: after the header, and after the masks a 40-byte header
// leaves outside itself. Longer headers (v4, v5) carry their masks inside. Paletted pixels
// have no masks, whatever their compression word says.
size_t ColorTableOffset(const TBitmapInfoHeader& h) {
    // A 40-byte header with 16-bit pixels and masks gives 40 + 12 = 52, while a 108-byte header
    // gives 108 because its masks are already counted.
    size_t offset = h.biSize;
    if (h.biSize == kBitmapHeaderSize && h.biCompression == kBiBitFields && NeedsBitFields(h.biBitCount))
        offset += kBitMaskBytes;
    return offset;
}

TBitmapInfoHeader ReadHeader(const uint8_t* info) {
    // Copying the header out avoids any alignment demand on the source pointer. The caller must
    // have made sure that 40 bytes are there.
    TBitmapInfoHeader h;
    std::memcpy(&h, info, sizeof h);
    return h;
}

void PutU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Paletted pixels, packed from the most significant bit.
template <unsigned kBits>
class PalettedReader : public TDibPixelReader {
public:
    bool Prepare() override {
        // Taken once when the reader is bound, so Bind has to set the palette size before it calls
        // Prepare. SetColors changes entries but not their number, which keeps this copy valid.
        paletteSize_ = dib_->PaletteSize();
        return true;
    }
    TColorRef GetColor(int x, int y) override { return dib_->PaletteColor(GetIndex(x, y)); }
    void SetColor(int x, int y, TColorRef color) override { SetIndex(x, y, Nearest(color)); }
    uint32_t GetIndex(int x, int y) override {
        // With 4 bits, x = 3 gives bit 12, so byte 1 and a shift of 8 - 4 - 4 = 0, the low half; x
        // = 2 gives bit 8 and a shift of 4, the high half.
        const size_t bit = static_cast<size_t>(x) * kBits;
        const uint8_t byte = dib_->Row(y)[bit / 8];
        return (byte >> (8 - kBits - bit % 8)) & kMask;
    }
    void SetIndex(int x, int y, uint32_t index) override {
        const size_t bit = static_cast<size_t>(x) * kBits;
        uint8_t& byte = dib_->Row(y)[bit / 8];
        const unsigned shift = 8 - kBits - bit % 8;
        // Only this pixel's bits change and its neighbours in the byte stay. The index is cut to
        // the depth, so 18 in a 4-bit picture is stored as 2.
        byte = static_cast<uint8_t>((byte & ~(kMask << shift)) | ((index & kMask) << shift));
    }

private:
    static constexpr uint32_t kMask = (1u << kBits) - 1;

    // Searches the palette linearly for the smallest weighted sum of channel differences, with
    // green counting five times, red twice and blue once. A difference of 10 in green costs 50 and
    // the same in red 20. On a tie the lower index wins, and without a palette the answer is 0.
    uint32_t Nearest(TColorRef color) const {
        const uint8_t* table = dib_->ColorTable();
        uint32_t best = 0;
        if (!table)
            return best;
        int bestDistance = std::numeric_limits<int>::max();
        for (uint32_t i = 0; i < paletteSize_; ++i) {
            const uint8_t* e = table + i * 4;
            const int d = 2 * std::abs(ColorRed(color) - e[2]) + 5 * std::abs(ColorGreen(color) - e[1]) +
                          std::abs(ColorBlue(color) - e[0]);
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
                if (d == 0)
                    break;
            }
        }
        return best;
    }

    uint32_t paletteSize_ = 0;
};

// 5-5-5 words; a picture whose masks say 5-6-5 (as many writers store 16-bit files) is read
// with its six green bits, so its colours come out right.
class Reader16 : public TDibPixelReader {
public:
    bool Prepare() override {
        uint32_t greenMask;
        // Green is the second mask, four bytes into the mask area. The 12 mask bytes are there
        // even behind a longer header, because DibBlocksAreValid demands them for 16-bit pixels.
        // Green alone decides between the two layouts; the red and blue masks are not looked at.
        std::memcpy(&greenMask, dib_->InfoBlock() + kBitmapHeaderSize + 4, 4);
        green6_ = greenMask == kMask565Green;
        return true;
    }
    TColorRef GetColor(int x, int y) override {
        uint16_t w;
        std::memcpy(&w, dib_->Row(y) + static_cast<size_t>(x) * 2, 2);
        // Stretches a 5- or 6-bit level to the full byte range, so that 31 of 31 becomes 255 and
        // 16 of 31 becomes 4080 / 31 = 131, rounded down.
        const auto scale = [](unsigned v, unsigned max) { return static_cast<uint8_t>(v * 255 / max); };
        if (green6_)
            return MakeColorRef(scale(w >> 11, 31), scale((w >> 5) & 63, 63), scale(w & 31, 31));
        return MakeColorRef(scale((w >> 10) & 31, 31), scale((w >> 5) & 31, 31), scale(w & 31, 31));
    }
    void SetColor(int x, int y, TColorRef c) override {
        // The reverse of the scaling in GetColor, also rounding down: 255 becomes 31 and 128
        // becomes 3968 / 255 = 15.
        const auto reduce = [](unsigned v, unsigned max) { return v * max / 255; };
        const uint16_t w =
            green6_ ? static_cast<uint16_t>(reduce(ColorRed(c), 31) << 11 | reduce(ColorGreen(c), 63) << 5 |
                                            reduce(ColorBlue(c), 31))
                    : static_cast<uint16_t>(reduce(ColorRed(c), 31) << 10 | reduce(ColorGreen(c), 31) << 5 |
                                            reduce(ColorBlue(c), 31));
        std::memcpy(dib_->Row(y) + static_cast<size_t>(x) * 2, &w, 2);
    }

private:
    bool green6_ = false;
};

// Pixels are stored as blue, green, red and the returned colour has a zero top byte. The index
// calls keep the base class's behaviour: reading gives 0 and writing does nothing.
class Reader24 : public TDibPixelReader {
public:
    TColorRef GetColor(int x, int y) override {
        const uint8_t* p = dib_->Row(y) + static_cast<size_t>(x) * 3;
        return MakeColorRef(p[2], p[1], p[0]);
    }
    void SetColor(int x, int y, TColorRef c) override {
        uint8_t* p = dib_->Row(y) + static_cast<size_t>(x) * 3;
        p[0] = ColorBlue(c);
        p[1] = ColorGreen(c);
        p[2] = ColorRed(c);
    }
};

// The fourth byte travels in the top byte of the colour both ways. A colour built by MakeColorRef
// without an alpha argument therefore writes 0 there.
class Reader32 : public TDibPixelReader {
public:
    TColorRef GetColor(int x, int y) override {
        const uint8_t* p = dib_->Row(y) + static_cast<size_t>(x) * 4;
        return MakeColorRef(p[2], p[1], p[0], p[3]);
    }
    void SetColor(int x, int y, TColorRef c) override {
        uint8_t* p = dib_->Row(y) + static_cast<size_t>(x) * 4;
        p[0] = ColorBlue(c);
        p[1] = ColorGreen(c);
        p[2] = ColorRed(c);
        p[3] = static_cast<uint8_t>(c >> 24);
    }
};

}  // namespace

size_t DibStride(int64_t width, unsigned bitCount) {
    if (width < 0 || bitCount == 0 || bitCount > 32)
        return 0;
    // Five 24-bit pixels make 120 bits; (120 + 31) / 8 = 18, and clearing the low two bits gives
    // 16, the 15 used bytes plus one of padding.
    const uint64_t rowBits = static_cast<uint64_t>(width) * bitCount;  // < 2^37, cannot overflow
    return static_cast<size_t>(((rowBits + 31) / 8) & ~uint64_t{3});
}

// The count is returned as the header states it, with no upper limit, so callers must compare it
// with the bytes they really have. An 8-bit header with biClrUsed 0 gives 256, a 2-bit one gives
// 0.
uint32_t DibPaletteSize(const TBitmapInfoHeader& h) {
    if (h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8)
        return h.biClrUsed != 0 ? h.biClrUsed : 1u << h.biBitCount;
    return h.biClrUsed;
}

bool DibBlocksAreValid(const uint8_t* info, size_t infoSize, size_t bitsSize) {
    if (!info || infoSize < kBitmapHeaderSize)
        return false;
    const TBitmapInfoHeader h = ReadHeader(info);
    if (h.biSize < kBitmapHeaderSize || h.biSize > infoSize)
        return false;
    if (!IsKnownBitCount(h.biBitCount))
        return false;
    // Pixels of 16 and 32 bits are accepted only with explicit masks, so such a picture marked
    // kBiRgb is refused. The other depths may carry either compression word, as their masks are
    // never used.
    if (NeedsBitFields(h.biBitCount) ? h.biCompression != kBiBitFields
                                     : (h.biCompression != kBiRgb && h.biCompression != kBiBitFields))
        return false;
    // The smallest 32-bit height is refused because its absolute value does not fit an int, and
    // both CreateFrom and Bind take that absolute value.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<int32_t>::min())
        return false;
    // This has to come before the palette test below, where infoSize - tableOffset would wrap if
    // the table started beyond the block. Bind depends on the same guarantee.
    const size_t tableOffset = ColorTableOffset(h);
    if (tableOffset > infoSize)
        return false;
    // The masks are read at offset 40 whatever biSize says, so 52 bytes are needed even when a
    // longer header makes the table offset differ.
    if (NeedsBitFields(h.biBitCount) && infoSize < kBitmapHeaderSize + kBitMaskBytes)
        return false;  // masks
    // Only paletted pixels look their colours up; a direct-colour picture may count table
    // entries it does not carry and still be shown (TDib keeps to the entries it holds).
    const uint64_t paletteBytes = uint64_t{DibPaletteSize(h)} * 4;
    // An 8-bit picture with the default 256 colours needs 1024 bytes here, which makes an info
    // block of at least 1064 with a 40-byte header.
    if (IsPalettedBitCount(h.biBitCount) && paletteBytes > infoSize - tableOffset)
        return false;
    // The size is worked out from width, depth and height, and biSizeImage is not consulted.
    // Surplus bytes behind the last row are allowed.
    const uint64_t stride = DibStride(h.biWidth, h.biBitCount);
    const uint64_t height = static_cast<uint64_t>(std::abs(static_cast<int64_t>(h.biHeight)));
    return stride * height <= bitsSize;  // both below 2^32: no overflow in 64 bits
}

std::unique_ptr<TDibPixelReader> MakeDibPixelReader(unsigned bitCount) {
    switch (bitCount) {
        case 1: return std::make_unique<PalettedReader<1>>();
        case 2: return std::make_unique<PalettedReader<2>>();
        case 4: return std::make_unique<PalettedReader<4>>();
        case 8: return std::make_unique<PalettedReader<8>>();
        case 16: return std::make_unique<Reader16>();
        case 24: return std::make_unique<Reader24>();
        case 32: return std::make_unique<Reader32>();
        default: return nullptr;
    }
}

TDib::~TDib() { Free(); }

bool TDib::SetColorsRGB(uint32_t first, uint32_t count, const uint8_t* entries) {
    if (!colorTable_ || !entries || first >= paletteSize_)
        return false;
    // The count is cut to the end of the palette: 20 entries from index 250 of 256 write only 6.
    // The subtraction cannot wrap, since first was checked against the size above.
    const uint32_t n = std::min(count, paletteSize_ - first);
    if (n == 0)
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* e = colorTable_ + (first + i) * 4;
        const uint8_t* s = entries + i * 4;
        // The source has red first and the table has blue first, so the outer two bytes change
        // places.
        e[0] = s[2];
        e[1] = s[1];
        e[2] = s[0];
        e[3] = 0;
    }
    return true;
}

bool TDib::SetColors(uint32_t first, uint32_t count, const uint8_t* entries) {
    if (!colorTable_ || !entries || first >= paletteSize_)
        return false;
    const uint32_t n = std::min(count, paletteSize_ - first);
    if (n == 0)
        return false;
    // Source and table share one layout, so the entries are copied whole, reserved byte included.
    // The clamped count also limits how much is read from the source.
    std::memcpy(colorTable_ + first * 4, entries, n * 4);
    return true;
}

// Copies a picture into fresh blocks with a plain 40-byte header and top-down rows. The source
// must not lie inside this picture's own blocks, because CreateWithPalette frees them before
// palette and rows are copied. A refused source leaves the picture empty.
bool TDib::CreateFrom(const uint8_t* header, size_t infoSize, const uint8_t* bits, size_t bitsSize) {
    if (!bits || !DibBlocksAreValid(header, infoSize, bitsSize)) {
        Free();
        return false;
    }
    const TBitmapInfoHeader h = ReadHeader(header);
    const int height = std::abs(h.biHeight);
    // For 1, 4 and 8 bits the new table has its full size even if the source has fewer colours: an
    // 8-bit source with 16 entries gets 256, of which the first 16 are copied. A longer source
    // table is cut by SetColors.
    const uint32_t sourcePalette = DibPaletteSize(h);
    // A 2-bit picture has no default palette, so it keeps the one it came with.
    const uint32_t entries = h.biBitCount == 2                  ? std::min<uint32_t>(sourcePalette, 4)
                             : IsPalettedBitCount(h.biBitCount) ? 1u << h.biBitCount
                                                                : 0;
    if (!CreateWithPalette(h.biWidth, height, h.biBitCount, entries))
        return false;
    if (IsPalettedBitCount(h.biBitCount) && sourcePalette != 0)
        SetColors(0, sourcePalette, header + ColorTableOffset(h));
    if (NeedsBitFields(h.biBitCount)) {
        // The source's own masks (a 5-6-5 picture stays 5-6-5); they follow a 40-byte header and
        // stand at the same place inside a longer one. The reader looks at them when bound.
        std::memcpy(info_.data() + kBitmapHeaderSize, header + kBitmapHeaderSize, kBitMaskBytes);
        // CreateWithPalette has already bound a reader to the default 5-5-5 masks, and Reader16
        // examines the mask only in Prepare. Without a second Bind a 5-6-5 picture would be read
        // with the wrong layout.
        Bind();
    }
    // The same stride serves source and copy, since both follow from the same width and depth. In
    // a bottom-up source of height 3, row 0 comes from stored row 2.
    const size_t stride = stride_;
    for (int y = 0; y < height; ++y) {
        // A bottom-up source stores its top row last.
        const int sourceRow = h.biHeight > 0 ? height - 1 - y : y;
        std::memcpy(Row(y), bits + static_cast<size_t>(sourceRow) * stride, stride);
    }
    return true;
}

bool TDib::Create(int width, int height, unsigned bitCount) {
    // A 2-bit picture made this way has no palette, so its pixels read as colour 0 until one is
    // supplied through another route, while their indexes work as usual.
    const uint32_t entries = (bitCount == 1 || bitCount == 4 || bitCount == 8) ? 1u << bitCount : 0;
    return CreateWithPalette(width, height, bitCount, entries);
}

bool TDib::CreateWithPalette(int width, int height, unsigned bitCount, uint32_t paletteEntries) {
    Free();
    if (!IsKnownBitCount(bitCount) || width <= 0 || height <= 0)
        return false;
    // The info block is 40 bytes plus the palette, 52 bytes when masks take the palette's place,
    // or 44 when there is neither. The spare 4 bytes of the last case are not counted as a palette
    // entry, because biClrUsed stays 0.
    size_t infoSize = kBitmapHeaderSize + size_t{paletteEntries} * 4;
    if (NeedsBitFields(bitCount))
        infoSize = kBitmapHeaderSize + kBitMaskBytes;
    if ((bitCount == 2 && paletteEntries == 0) || bitCount == 24)
        infoSize = kBitmapHeaderSize + 4;
    const size_t stride = DibStride(width, bitCount);
    // Keeps stride * height within 32 bits, as biSizeImage must hold it. With a stride of 160000
    // the greatest height is 26843.
    if (stride != 0 && static_cast<size_t>(height) > std::numeric_limits<uint32_t>::max() / stride)
        return false;
    MemoryBlock info = MemoryBlock::Allocate(infoSize);
    MemoryBlock bits = MemoryBlock::Allocate(stride * height);
    if (!info || !bits)
        return false;

    TBitmapInfoHeader h{};
    h.biSize = kBitmapHeaderSize;
    h.biWidth = width;
    // A negative height marks the rows as top-down, so Bind places row 0 at the start of the pixel
    // block.
    h.biHeight = -height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bitCount);
    h.biCompression = NeedsBitFields(bitCount) ? kBiBitFields : kBiRgb;
    h.biClrUsed = paletteEntries;
    h.biSizeImage = static_cast<uint32_t>(stride * height);
    std::memcpy(info.data(), &h, sizeof h);
    uint8_t* masks = info.data() + kBitmapHeaderSize;
    if (bitCount == 16) {
        PutU32(masks, kMask555Red);
        PutU32(masks + 4, kMask555Green);
        PutU32(masks + 8, kMask555Blue);
    } else if (bitCount == 32) {
        PutU32(masks, kMask888Red);
        PutU32(masks + 4, kMask888Green);
        PutU32(masks + 8, kMask888Blue);
    }
    // The members are filled only when both allocations have succeeded and the header is complete,
    // so a failure before this leaves the picture empty and not half built.
    info_ = std::move(info);
    bits_ = std::move(bits);
    Bind();
    return true;
}

bool TDib::Attach(MemoryBlock info, MemoryBlock bits) {
    // The old picture goes even if the new blocks are then refused.
    Free();
    if (!DibBlocksAreValid(info.data(), info.size(), bits.size()))
        return false;
    info_ = std::move(info);
    bits_ = std::move(bits);
    Bind();
    return true;
}

// Every pointer set here leads into info_ or bits_, so this must run again whenever either block
// is replaced. It does no checks itself and needs blocks that passed DibBlocksAreValid or were
// laid out by CreateWithPalette.
void TDib::Bind() {
    header_ = reinterpret_cast<TBitmapInfoHeader*>(info_.data());
    const size_t tableOffset = ColorTableOffset(*header_);
    // A direct-colour header may announce more entries than the block holds, so the count is
    // limited to what fits: 256 announced behind a bare 40-byte block gives 0 and a null table.
    paletteSize_ =
        static_cast<uint32_t>(std::min<uint64_t>(DibPaletteSize(*header_), (info_.size() - tableOffset) / 4));
    colorTable_ = paletteSize_ != 0 ? info_.data() + tableOffset : nullptr;
    height_ = std::abs(header_->biHeight);
    stride_ = DibStride(header_->biWidth, header_->biBitCount);
    // Row uses one formula for both directions. For a bottom-up picture of height 3 and stride 16,
    // topRow_ is bits + 32 and the step is -16, so Row(2) is the start of the block.
    const bool topDown = header_->biHeight < 0;
    rowStep_ = topDown ? static_cast<ptrdiff_t>(stride_) : -static_cast<ptrdiff_t>(stride_);
    topRow_ = topDown ? bits_.data() : bits_.data() + static_cast<size_t>(height_ - 1) * stride_;
    // The reader comes last because Prepare reads the palette size and the info block through this
    // object. If Prepare fails there is no reader, and Contains then refuses every pixel.
    reader_ = MakeDibPixelReader(header_->biBitCount);
    if (reader_) {
        reader_->Attach(this);
        if (!reader_->Prepare())
            reader_.reset();
    }
}

void TDib::Free() {
    reader_.reset();
    info_.Reset();
    bits_.Reset();
    header_ = nullptr;
    colorTable_ = nullptr;
    paletteSize_ = 0;
    height_ = 0;
    stride_ = 0;
    rowStep_ = 0;
    topRow_ = nullptr;
}

bool TDib::SaveBmp(TStream& stream) {
    if (IsEmpty())
        return false;
    const size_t imageSize = stride_ * static_cast<size_t>(height_);
    uint8_t fileHeader[kBmpFileHeaderSize] = {};
    PutU16(fileHeader, kBmpMagic);
    // The file size stands at offset 2 and the pixel offset at 10. A 256-colour picture with a
    // 1064-byte info block has its pixels at 14 + 1064 = 1078.
    PutU32(fileHeader + 2, static_cast<uint32_t>(kBmpFileHeaderSize + info_.size() + imageSize));
    PutU32(fileHeader + 10, static_cast<uint32_t>(kBmpFileHeaderSize + info_.size()));
    if (stream.Write(fileHeader, sizeof fileHeader) != sizeof fileHeader)
        return false;

    // The file is always bottom-up: a top-down picture goes out with its height made positive.
    TBitmapInfoHeader h = *header_;
    h.biHeight = height_;
    if (stream.Write(&h, sizeof h) != sizeof h)
        return false;
    // Whatever follows the first 40 bytes, be it masks, palette or the tail of a longer header,
    // goes out unchanged.
    const size_t rest = info_.size() - sizeof h;
    if (rest && stream.Write(info_.data() + sizeof h, static_cast<uint32_t>(rest)) != rest)
        return false;
    // Row(y) hides how the rows are stored, so counting down gives bottom-up output for either
    // direction. Each row is written with its padding.
    for (int y = height_ - 1; y >= 0; --y)
        if (stream.Write(Row(y), static_cast<uint32_t>(stride_)) != stride_)
            return false;
    return true;
}

// Writes a 16-byte header and then the rows from the top, four bytes a pixel in the order blue,
// green, red, alpha, with no padding. A failed write returns at once, and what was written before
// stays in the stream.
bool TDib::SaveArgb(TStream& stream, TDib* alpha) {
    if (IsEmpty())
        return false;
    if (alpha && (alpha->Width() != Width() || alpha->Height() != Height()))
        return false;
    uint8_t header[16];
    PutU32(header, kArgbMagic);
    PutU32(header + 4, kArgbDepths);
    PutU32(header + 8, static_cast<uint32_t>(Width()));
    PutU32(header + 12, static_cast<uint32_t>(Height()));
    if (stream.Write(header, sizeof header) != sizeof header)
        return false;
    const int width = Width();
    std::unique_ptr<uint8_t[]> row(new uint8_t[static_cast<size_t>(width) * 4]);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width; ++x) {
            const TColorRef c = GetPixel(x, y);
            uint8_t* p = row.get() + static_cast<size_t>(x) * 4;
            p[0] = ColorBlue(c);
            p[1] = ColorGreen(c);
            p[2] = ColorRed(c);
            // A separate alpha picture supplies its red channel as opacity. Without one the
            // colour's top byte is used, which is 0 for every depth but 32 bits.
            p[3] = alpha ? ColorRed(alpha->GetPixel(x, y)) : static_cast<uint8_t>(c >> 24);
        }
        const uint32_t bytes = static_cast<uint32_t>(width) * 4;
        if (stream.Write(row.get(), bytes) != bytes)
            return false;
    }
    return true;
}

void TDib::Fill(uint32_t value) {
    if (IsEmpty())
        return;
    // A header without an image size (the PNG filter's) fills the rows it has.
    size_t bytes = header_->biSizeImage != 0 ? header_->biSizeImage : stride_ * height_;
    // An attached header may state a larger image size than the block has, so the block's own size
    // is the limit.
    bytes = std::min(bytes, bits_.size());
    uint8_t* p = bits_.data();
    // The value is laid down as raw 32-bit words regardless of depth: one word is one pixel at 32
    // bits but four at 8 bits, where 0x01010101 sets every index to 1.
    for (size_t i = 0; i + 4 <= bytes; i += 4)
        std::memcpy(p + i, &value, 4);
}

// The readers index straight into a row, so this test is what keeps single-pixel access inside the
// block. It also covers an empty picture and one without a reader.
bool TDib::Contains(int x, int y) const {
    return header_ && reader_ && bits_ && x >= 0 && y >= 0 && x < header_->biWidth && y < height_;
}

TColorRef TDib::GetPixel(int x, int y) { return Contains(x, y) ? reader_->GetColor(x, y) : 0; }

void TDib::SetPixel(int x, int y, TColorRef color) {
    if (Contains(x, y))
        reader_->SetColor(x, y, color);
}

uint32_t TDib::GetIndex(int x, int y) { return Contains(x, y) ? reader_->GetIndex(x, y) : 0; }

void TDib::SetIndex(int x, int y, uint32_t index) {
    if (Contains(x, y))
        reader_->SetIndex(x, y, index);
}

TColorRef TDib::PaletteColor(uint32_t index) const {
    if (!colorTable_ || index >= paletteSize_)
        return 0;
    const uint8_t* e = colorTable_ + size_t{index} * 4;
    return MakeColorRef(e[2], e[1], e[0]);
}

// The destination needs room for the clipped rows, each pitch bytes after the one before. Parts of
// it beyond the picture are left untouched. Only 32-bit pictures keep their stored alpha; the
// other depths come out opaque.
void TDib::ToArgb32(void* destination, int width, int height, ptrdiff_t pitch) {
    if (IsEmpty() || !reader_ || !destination)
        return;
    width = std::min(width, Width());
    height = std::min(height, height_);
    const unsigned bits = BitCount();
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(destination) + y * pitch);
        const uint8_t* row = Row(y);
        if (bits == 32) {
            // In memory the stored blue, green, red, alpha bytes already form 0xAARRGGBB, so the
            // row is copied whole. A negative width must become 0 here, as it would otherwise turn
            // into a huge size; the loops in the other branches simply do not run.
            std::memcpy(out, row, static_cast<size_t>(std::max(width, 0)) * 4);
        } else if (bits == 24) {
            for (int x = 0; x < width; ++x, row += 3)
                out[x] = 0xFF000000u | uint32_t{row[2]} << 16 | uint32_t{row[1]} << 8 | row[0];
        } else if (bits == 8) {
            // Looks the index up directly and so spares a virtual call per pixel, with the same
            // colours as the reader would give. Depths of 1, 2, 4 and 16 bits take the general
            // branch below.
            for (int x = 0; x < width; ++x) {
                const TColorRef c = PaletteColor(row[x]);
                out[x] =
                    0xFF000000u | uint32_t{ColorRed(c)} << 16 | uint32_t{ColorGreen(c)} << 8 | ColorBlue(c);
            }
        } else {
            for (int x = 0; x < width; ++x) {
                const TColorRef c = reader_->GetColor(x, y);
                out[x] =
                    0xFF000000u | uint32_t{ColorRed(c)} << 16 | uint32_t{ColorGreen(c)} << 8 | ColorBlue(c);
            }
        }
    }
}

void TDib::ToArgb4444(void* destination, int width, int height, ptrdiff_t pitch) {
    if (IsEmpty() || !reader_ || !destination)
        return;
    width = std::min(width, Width());
    height = std::min(height, height_);
    if (width <= 0 || height <= 0)
        return;
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(destination) + y * pitch);
        for (int x = 0; x < width; ++x) {
            // Both branches produce 0xAARRGGBB first, which is then cut to four bits a channel
            // without rounding: 0x80FF4020 becomes 0x8F42.
            uint32_t argb;
            if (BitCount() == 32) {
                std::memcpy(&argb, Row(y) + static_cast<size_t>(x) * 4, 4);
            } else {
                const TColorRef c = reader_->GetColor(x, y);
                argb =
                    0xFF000000u | uint32_t{ColorRed(c)} << 16 | uint32_t{ColorGreen(c)} << 8 | ColorBlue(c);
            }
            // Each channel's top four bits.
            out[x] = static_cast<uint16_t>((argb >> 16 & 0xF000) | (argb >> 12 & 0x0F00) |
                                           (argb >> 8 & 0x00F0) | (argb >> 4 & 0x000F));
        }
    }
}
