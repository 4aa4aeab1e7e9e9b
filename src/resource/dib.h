// TDib: the device-independent bitmap every decoded picture arrives in (a BITMAPINFO block
// and the pixel rows), with one pixel reader per bit depth, conversion to ARGB pixels for
// the canvases, and saving as BMP or as the raw ARGB format.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/memory_block.h"

class TStream;
class TDib;

// The BITMAPINFOHEADER at the start of every info block (40 bytes, little-endian).
struct TBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;  // negative: rows from the top
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(TBitmapInfoHeader) == 40);

constexpr uint32_t kBitmapHeaderSize = 40;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitFields = 3;
constexpr uint32_t kBitMaskBytes = 12;  // three colour masks after the header

// COLORREF: 0x00BBGGRR (0xAABBGGRR for 32-bit pixels).
using TColorRef = uint32_t;
constexpr uint8_t ColorRed(TColorRef c) { return static_cast<uint8_t>(c); }
constexpr uint8_t ColorGreen(TColorRef c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t ColorBlue(TColorRef c) { return static_cast<uint8_t>(c >> 16); }
constexpr TColorRef MakeColorRef(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0) {
    return static_cast<TColorRef>(r) | static_cast<TColorRef>(g) << 8 | static_cast<TColorRef>(b) << 16 |
           static_cast<TColorRef>(a) << 24;
}

// ((width x bits + 31) / 8) rounded down to a multiple of 4; 0 when it cannot be held.
size_t DibStride(int64_t width, unsigned bitCount);
// Palette entries: 2^bits for 1, 4 and 8 bits unless biClrUsed says otherwise, else biClrUsed.
uint32_t DibPaletteSize(const TBitmapInfoHeader& header);
// Whether an info block and a pixel block of these sizes hold a picture TDib can show without
// reading outside them: header present, known depth and compression, masks and palette
// inside the info block, rows inside the pixel block.
bool DibBlocksAreValid(const uint8_t* info, size_t infoSize, size_t bitsSize);

// One reader per bit depth; TDib has checked the coordinates before it calls one.
class TDibPixelReader {
public:
    virtual ~TDibPixelReader() = default;
    virtual void Attach(TDib* dib) { dib_ = dib; }
    virtual bool Prepare() { return true; }
    virtual TColorRef GetColor(int x, int y) = 0;
    virtual void SetColor(int x, int y, TColorRef color) = 0;
    virtual uint32_t GetIndex(int, int) { return 0; }
    virtual void SetIndex(int, int, uint32_t) {}

protected:
    TDib* dib_ = nullptr;
};

// Makes the reader for a bit depth, null for an unknown one.
std::unique_ptr<TDibPixelReader> MakeDibPixelReader(unsigned bitCount);

class TDib {
public:
    TDib() = default;
    virtual ~TDib();
    TDib(const TDib&) = delete;
    TDib& operator=(const TDib&) = delete;

    // Palette entries from bytes red, green, blue, unused.
    virtual bool SetColorsRGB(uint32_t first, uint32_t count, const uint8_t* entries);
    // Palette entries from RGBQUADs (blue, green, red, reserved).
    virtual bool SetColors(uint32_t first, uint32_t count, const uint8_t* entries);
    // A copy of the picture whose info block starts at header; bits are its rows as stored.
    // infoSize and bitsSize bound what is read from the source.
    virtual bool CreateFrom(const uint8_t* header, size_t infoSize, const uint8_t* bits, size_t bitsSize);
    // A new top-down picture; the pixels are not cleared.
    virtual bool Create(int width, int height, unsigned bitCount);
    // Takes both blocks over; false (and the picture stays empty, the blocks freed) when they
    // do not hold a picture that can be shown safely.
    virtual bool Attach(MemoryBlock info, MemoryBlock bits);
    virtual void Free();
    virtual bool SaveBmp(TStream& stream);
    virtual bool SaveArgb(TStream& stream, TDib* alpha);
    virtual void Fill(uint32_t value);
    virtual TColorRef GetPixel(int x, int y);
    virtual void SetPixel(int x, int y, TColorRef color);
    virtual uint32_t GetIndex(int x, int y);
    virtual void SetIndex(int x, int y, uint32_t index);
    // 0xAARRGGBB pixels, clipped to the picture.
    virtual void ToArgb32(void* destination, int width, int height, ptrdiff_t pitch);
    // 0xARGB pixels, each channel's top four bits.
    virtual void ToArgb4444(void* destination, int width, int height, ptrdiff_t pitch);

    bool IsEmpty() const { return header_ == nullptr; }
    const TBitmapInfoHeader* Header() const { return header_; }
    const uint8_t* InfoBlock() const { return info_.data(); }
    size_t InfoSize() const { return info_.size(); }
    int Width() const { return header_ ? header_->biWidth : 0; }
    int Height() const { return height_; }
    unsigned BitCount() const { return header_ ? header_->biBitCount : 0; }
    size_t Stride() const { return stride_; }
    uint32_t PaletteSize() const { return paletteSize_; }
    // Palette entries as RGBQUAD bytes, or null.
    const uint8_t* ColorTable() const { return colorTable_; }
    uint8_t* Bits() { return bits_.data(); }
    size_t BitsSize() const { return bits_.size(); }
    // Row y, 0 at the top.
    uint8_t* Row(int y) { return topRow_ + static_cast<ptrdiff_t>(y) * rowStep_; }
    // The palette entry as COLORREF; black for an index outside the palette.
    TColorRef PaletteColor(uint32_t index) const;

private:
    bool CreateWithPalette(int width, int height, unsigned bitCount, uint32_t paletteEntries);
    // Sets the derived fields once both blocks are in place and checked.
    void Bind();
    bool Contains(int x, int y) const;

    MemoryBlock info_;
    MemoryBlock bits_;
    TBitmapInfoHeader* header_ = nullptr;
    uint8_t* colorTable_ = nullptr;
    uint32_t paletteSize_ = 0;
    int height_ = 0;
    size_t stride_ = 0;
    ptrdiff_t rowStep_ = 0;
    uint8_t* topRow_ = nullptr;
    std::unique_ptr<TDibPixelReader> reader_;
};
