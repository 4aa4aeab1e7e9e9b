// The 32-bit ARGB image everything is composed in: a pixel buffer with its size, pitch, clip
// rectangle and the flags that tell the drawing code whether its pixels carry alpha or a key,
// plus its drawing primitives and the row loops they share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/image_load_options.h"
#include "graphics/rect.h"
#include "platform/zeroed_memory.h"

class TDib;

class TArgbImageBase {
public:
    static constexpr uint32_t kFlagClipSet = 0x10000;
    static constexpr uint32_t kFlagAlphaChannel = 0x20000;
    static constexpr uint32_t kFlagColourKey = 0x40000;

    TArgbImageBase();
    TArgbImageBase(const TArgbImageBase&) = delete;
    TArgbImageBase& operator=(const TArgbImageBase&) = delete;

    // Virtual operations in their slot order. Where the primitives have a second name in use
    // elsewhere, it follows in the comment.
    virtual void ResetClip();
    virtual void SetClipRect(const TRect& rect);
    virtual void SetUserWord(int32_t value);
    virtual void SetFlags(uint32_t value);
    virtual void SetColourKey(bool on);     // SetKeyFlag
    virtual void SetAlphaChannel(bool on);  // SetAlphaFlag
    // Fails when a buffer exists. The pixels are not cleared.
    virtual bool Create(int32_t width, int32_t height);
    virtual bool CreateFrom(const TArgbImageBase& image);                   // CreateCopy
    virtual bool LoadFromDib(TDib& dib, const TImageLoadOptions& options);  // CreateFromDib
    virtual bool LoadFromDib(TDib& dib);
    // A colour whose alpha is not 0xFF also sets the alpha-channel flag.
    virtual bool CreateFilled(int32_t width, int32_t height, uint32_t colour);
    virtual bool CreateFilled(const TSize& size, uint32_t colour);
    virtual bool CreateFilled(int32_t width, int32_t height);  // transparent black
    virtual bool Create(const TSize& size);
    virtual void Free();
    // Stores the colour as it stands, clipped to the image and the clip rectangle.
    virtual void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour);
    virtual void Fill(uint32_t colour);
    virtual std::unique_ptr<TArgbImageBase> Clone() const;
    // Raw copy without clipping: the caller keeps both rectangles inside their images.
    virtual bool CopyRect(int32_t x, int32_t y, const TArgbImageBase& source, const TRect& sourceRect);
    virtual bool CopyFrom(int32_t x, int32_t y, const TArgbImageBase& source);
    // Fills the created image from the picture, top row first; options may be null.
    virtual bool BuildFromDib(TDib& dib, const TImageLoadOptions* options);
    // Alpha of every pixel from the grey of a companion picture of the same size.
    virtual bool LoadAlphaFromDib(TDib& dib);  // SetAlphaFromDib
    virtual void SetPixel(int32_t x, int32_t y, uint32_t colour);
    virtual uint32_t GetPixel(int32_t x, int32_t y) const;
    // The colour rule (alpha 0 nothing, 0xFF stored, else blended; onto a transparent pixel the
    // colour itself) from x1 to x2 inclusive, clipped in x only; equal ends draw nothing.
    virtual void DrawHLine(int32_t x1, int32_t x2, int32_t y, uint32_t colour);
    // VLine: rows y1..y2 inclusive, clipped in y only; equal ends draw nothing.
    virtual void DrawVLine(int32_t x, int32_t y1, int32_t y2, uint32_t colour);
    virtual void DrawFrame(int32_t left, int32_t top, int32_t right, int32_t bottom,
                           uint32_t colour);  // FrameRect
    virtual void BlendColourRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 uint32_t colour);  // BlendRect
    virtual void BlendColour(uint32_t colour);      // BlendAll
    virtual void AddColourRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                               uint32_t colour);  // AddRect
    virtual void SubColourRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                               uint32_t colour);  // SubRect
    // A second slot with the same behaviour as AddColourRect.
    virtual void AddColourRectAgain(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                    uint32_t colour);
    // Circle: midpoint outline, no clipping: the circle must lie inside the image.
    virtual void DrawCircle(int32_t x, int32_t y, int32_t radius, uint32_t colour);
    // Scan-line fill, clamped to the image; row 0 is never filled.
    virtual void FillTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                              uint32_t colour);
    virtual ~TArgbImageBase();

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    uint32_t* Bits() { return bits_.get(); }
    const uint32_t* Bits() const { return bits_.get(); }
    uint32_t Size() const { return size_; }
    uint32_t Pitch() const { return pitch_; }
    uint32_t Flags() const { return flags_; }
    const TRect& ClipRect() const { return clip_; }
    int32_t UserWord() const { return userWord_; }
    bool HasAlphaChannel() const { return (flags_ & kFlagAlphaChannel) != 0; }
    bool IsColourKeyed() const { return (flags_ & kFlagColourKey) != 0; }
    TRect Bounds() const { return TRect{0, 0, width_, height_}; }
    uint32_t* Row(int32_t y) { return RowAt(bits_.get(), pitch_, y); }
    const uint32_t* Row(int32_t y) const { return RowAt(bits_.get(), pitch_, y); }

    // Live images in the process; the first one switches the vector loops on.
    static int LiveCount();

private:
    static uint32_t* RowAt(uint32_t* bits, uint32_t pitch, int32_t y) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(bits) + static_cast<size_t>(y) * pitch);
    }
    // Create's work; zeroed asks for memory that starts clear.
    bool Allocate(int32_t width, int32_t height, bool zeroed);
    // The rectangle cut to the image and the clip rectangle.
    TRect ClipToImage(int32_t left, int32_t top, int32_t right, int32_t bottom) const;
    void ColourRulePixel(uint32_t& pixel, uint32_t colour) const;

    int32_t width_ = 0;
    int32_t height_ = 0;
    plat::ZeroedArray<uint32_t> bits_;
    uint32_t size_ = 0;
    uint32_t pitch_ = 0;
    uint32_t flags_ = 0;
    TRect clip_;
    int32_t userWord_ = 0;
};

// ---- Row loops shared by the primitives and the blitters (pitches in bytes) ----

// The process-wide flag that picks the vector loops; asked = 0 clears it. Returns the flag.
int EnableMmx(int asked);
int MmxEnabled();

void FillPixels(uint32_t* bits, int32_t width, int32_t height, uint32_t pitch, uint32_t colour);
// The colour rule over a block: alpha 0 nothing, 0xFF a fill, else blended over pixels with
// alpha and stored as it is onto transparent ones.
void BlendColourOver(uint32_t* bits, int32_t width, int32_t height, uint32_t pitch, uint32_t colour);
// Saturating add or subtract (pixel minus colour) of the colour, scaled by its alpha, on every
// pixel whose alpha is not 0; alphas and transparent pixels stay.
void AddColourOver(uint32_t* bits, int32_t width, int32_t height, uint32_t pitch, uint32_t colour);
void SubColourOver(uint32_t* bits, int32_t width, int32_t height, uint32_t pitch, uint32_t colour);
void CopyPixelRows(uint32_t* dst, const uint32_t* src, int32_t width, int32_t height, uint32_t dstPitch,
                   uint32_t srcPitch);
// The colour that AddColourOver and SubColourOver apply: each channel times alpha / 255.
uint32_t ScaleColourByAlpha(uint32_t colour);
