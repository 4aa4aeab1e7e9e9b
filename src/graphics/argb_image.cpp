#include "graphics/argb_image.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/pixel_ops.h"
#include "graphics/pixel_rows.h"

namespace {

std::atomic<int> gLiveImages{0};
std::atomic<int> gMmxFlag{0};

// A bound on one image's buffer, far above any screen or picture the game has.
constexpr uint64_t kMaxImageBytes = uint64_t{1} << 30;

constexpr int32_t kSpanEmptyMin = 32767;
constexpr int32_t kSpanEmptyMax = -32768;

struct TriangleSpan {
    int32_t minX;
    int32_t maxX;
};

// The triangle's per-row spans, shared by all images and only ever grown.
std::vector<TriangleSpan>& TriangleSpans() {
    static std::vector<TriangleSpan> spans;
    return spans;
}

// Columns lo..hi (counted from the start) that Bresenham's walk from (0, 0) to (a, b) visits on
// row j, 0 <= j <= b. The walk steps in x where b(2i+1) <= 2a(j+1) and in y where
// a(2j+1) <= 2b(i+1), both at once when both hold, so each row's ends follow from those two
// tests without walking; a vertex far outside the image then costs nothing per pixel.
struct TWalkColumns {
    int64_t lo;
    int64_t hi;
};

TWalkColumns WalkColumnsOnRow(int64_t a, int64_t b, int64_t j) {
    using Wide = __int128;
    auto stepsX = [&](int64_t i, int64_t row) { return Wide{b} * (2 * i + 1) <= Wide{2 * a} * (row + 1); };
    auto stepsY = [&](int64_t i, int64_t row) { return Wide{a} * (2 * row + 1) <= Wide{2 * b} * (i + 1); };
    if (b == 0)
        return {0, a};
    if (a >= b) {
        // Several columns a row: the walk leaves row j at the first column where it steps in y.
        auto leave = [&](int64_t row) {
            const Wide num = Wide{a} * (2 * row + 1);
            return static_cast<int64_t>((num + 2 * b - 1) / (2 * b)) - 1;
        };
        int64_t lo = 0;
        if (j > 0) {
            const int64_t prev = leave(j - 1);
            lo = prev + (stepsX(prev, j - 1) ? 1 : 0);
        }
        return {lo, j == b ? a : leave(j)};
    }
    // At most two columns a row: the first column that still has row j, and the next one too
    // when the walk leaves the first by a step in x alone.
    const Wide num = Wide{2 * a} * j - b;
    int64_t lo = num < 0 ? 0 : static_cast<int64_t>(num / (2 * b)) + 1;
    lo = std::min(lo, a);
    const bool sideStep = lo < a && stepsX(lo, j) && !stepsY(lo, j);
    return {lo, lo + (sideStep ? 1 : 0)};
}

bool CpuHasMmx() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("mmx");
#else
    return false;
#endif
}

}  // namespace

int EnableMmx(int asked) {
    gMmxFlag = (asked != 0 && CpuHasMmx()) ? 1 : 0;
    return gMmxFlag;
}

int MmxEnabled() { return gMmxFlag; }

TArgbImageBase::TArgbImageBase() {
    if (gLiveImages.fetch_add(1) == 0)
        EnableMmx(1);
}

TArgbImageBase::~TArgbImageBase() { gLiveImages.fetch_sub(1); }

int TArgbImageBase::LiveCount() { return gLiveImages; }

void TArgbImageBase::ResetClip() {
    flags_ &= ~kFlagClipSet;
    if (bits_)
        clip_ = Bounds();
}

void TArgbImageBase::SetClipRect(const TRect& rect) {
    flags_ |= kFlagClipSet;
    clip_ = rect;
}

void TArgbImageBase::SetUserWord(int32_t value) { userWord_ = value; }

void TArgbImageBase::SetFlags(uint32_t value) { flags_ = value; }

void TArgbImageBase::SetColourKey(bool on) {
    flags_ = on ? flags_ | kFlagColourKey : flags_ & ~kFlagColourKey;
}

void TArgbImageBase::SetAlphaChannel(bool on) {
    flags_ = on ? flags_ | kFlagAlphaChannel : flags_ & ~kFlagAlphaChannel;
}

bool TArgbImageBase::Create(int32_t width, int32_t height) { return Allocate(width, height, false); }

bool TArgbImageBase::Allocate(int32_t width, int32_t height, bool zeroed) {
    if (bits_)
        return false;
    if (width <= 0 || height <= 0)
        return false;
    const uint64_t pitch = static_cast<uint64_t>(width) * 4;
    const uint64_t size = pitch * static_cast<uint64_t>(height);
    if (size > kMaxImageBytes)
        return false;
    bits_ = zeroed ? plat::AllocateZeroed<uint32_t>(size / 4) : plat::AllocateUncleared<uint32_t>(size / 4);
    if (!bits_)
        return false;
    width_ = width;
    height_ = height;
    pitch_ = static_cast<uint32_t>(pitch);
    size_ = static_cast<uint32_t>(size);
    flags_ = 0;
    ResetClip();
    return true;
}

bool TArgbImageBase::CreateFrom(const TArgbImageBase& image) {
    if (!image.bits_ || !Create(image.width_, image.height_))
        return false;
    return CopyFrom(0, 0, image);
}

bool TArgbImageBase::CreateFilled(int32_t width, int32_t height, uint32_t colour) {
    // Zero comes with the memory: the screen-sized pictures made clear at start are not written
    // twice, nor touched at all until something is drawn into them.
    if (!Allocate(width, height, colour == 0))
        return false;
    if (colour != 0)
        Fill(colour);
    SetAlphaChannel(AlphaOf(colour) != 0xFF);
    return true;
}

bool TArgbImageBase::CreateFilled(const TSize& size, uint32_t colour) {
    return CreateFilled(size.width, size.height, colour);
}

bool TArgbImageBase::CreateFilled(int32_t width, int32_t height) { return CreateFilled(width, height, 0); }

bool TArgbImageBase::Create(const TSize& size) { return Create(size.width, size.height); }

void TArgbImageBase::Free() {
    bits_.reset();
    width_ = height_ = 0;
    size_ = pitch_ = 0;
}

TRect TArgbImageBase::ClipToImage(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    return IntersectRect(IntersectRect(TRect{left, top, right, bottom}, Bounds()), clip_);
}

void TArgbImageBase::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
    if (!bits_)
        return;
    const TRect r = ClipToImage(left, top, right, bottom);
    if (r.IsEmpty())
        return;
    FillPixels(Row(r.top) + r.left, r.Width(), r.Height(), pitch_, colour);
}

void TArgbImageBase::Fill(uint32_t colour) { FillRect(0, 0, width_, height_, colour); }

std::unique_ptr<TArgbImageBase> TArgbImageBase::Clone() const {
    auto copy = std::unique_ptr<TArgbImageBase>(new (std::nothrow) TArgbImageBase);
    if (!copy || !copy->CreateFrom(*this))
        return nullptr;
    return copy;
}

bool TArgbImageBase::CopyRect(int32_t x, int32_t y, const TArgbImageBase& source, const TRect& sourceRect) {
    const bool inside = bits_ && source.bits_ && !sourceRect.IsEmpty() && sourceRect.left >= 0 &&
                        sourceRect.top >= 0 && sourceRect.right <= source.width_ &&
                        sourceRect.bottom <= source.height_ && x >= 0 && y >= 0 &&
                        x + sourceRect.Width() <= width_ && y + sourceRect.Height() <= height_;
    // Callers keep both areas inside their images; refuse rather than write past the buffer.
    assert(inside || sourceRect.IsEmpty());
    if (!inside)
        return true;
    CopyPixelRows(Row(y) + x, source.Row(sourceRect.top) + sourceRect.left, sourceRect.Width(),
                  sourceRect.Height(), pitch_, source.pitch_);
    return true;
}

bool TArgbImageBase::CopyFrom(int32_t x, int32_t y, const TArgbImageBase& source) {
    return CopyRect(x, y, source, source.Bounds());
}

void TArgbImageBase::SetPixel(int32_t x, int32_t y, uint32_t colour) {
    if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    uint32_t& p = Row(y)[x];
    p = BlendArgbOpacity(p, colour, 255);
}

uint32_t TArgbImageBase::GetPixel(int32_t x, int32_t y) const {
    if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    return Row(y)[x];
}

void TArgbImageBase::ColourRulePixel(uint32_t& pixel, uint32_t colour) const {
    const uint32_t a = AlphaOf(colour);
    if (a == 0)
        return;
    if (a == 255 || AlphaOf(pixel) == 0)
        pixel = colour;
    else
        pixel = BlendArgbPixel(pixel, a, colour);
}

void TArgbImageBase::DrawHLine(int32_t x1, int32_t x2, int32_t y, uint32_t colour) {
    if (!bits_ || AlphaOf(colour) == 0)
        return;
    int32_t left = std::min(x1, x2);
    int32_t right = std::max(x1, x2);
    // Bounded by the image too: a clip rectangle starting at 0 must not let x go negative.
    left = std::max(left, std::max(clip_.left, 0));
    right = std::min(right, std::min(clip_.right, width_) - 1);
    if (right <= left)
        return;
    // Only x is clipped; callers pass a row inside the image.
    assert(y >= 0 && y < height_);
    if (y < 0 || y >= height_)
        return;
    uint32_t* row = Row(y);
    for (int32_t x = left; x <= right; ++x)
        ColourRulePixel(row[x], colour);
}

void TArgbImageBase::DrawVLine(int32_t x, int32_t y1, int32_t y2, uint32_t colour) {
    if (!bits_ || AlphaOf(colour) == 0)
        return;
    int32_t top = std::min(y1, y2);
    int32_t bottom = std::max(y1, y2);
    top = std::max(top, std::max(clip_.top, 0));
    bottom = std::min(bottom, std::min(clip_.bottom, height_) - 1);
    if (bottom - top < 1)
        return;
    // Only y is clipped; callers pass a column inside the image.
    assert(x >= 0 && x < width_);
    if (x < 0 || x >= width_)
        return;
    for (int32_t y = top; y <= bottom; ++y)
        ColourRulePixel(Row(y)[x], colour);
}

void TArgbImageBase::DrawFrame(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
    DrawVLine(left, top, bottom, colour);
    DrawVLine(right, top, bottom, colour);
    DrawHLine(left, right, top, colour);
    DrawHLine(left, right, bottom, colour);
}

void TArgbImageBase::BlendColourRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                     uint32_t colour) {
    if (!bits_)
        return;
    const TRect r = ClipToImage(left, top, right, bottom);
    if (r.IsEmpty())
        return;
    BlendColourOver(Row(r.top) + r.left, r.Width(), r.Height(), pitch_, colour);
}

void TArgbImageBase::BlendColour(uint32_t colour) { BlendColourRect(0, 0, width_, height_, colour); }

void TArgbImageBase::AddColourRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                   uint32_t colour) {
    if (!bits_)
        return;
    const TRect r = ClipToImage(left, top, right, bottom);
    if (r.IsEmpty())
        return;
    AddColourOver(Row(r.top) + r.left, r.Width(), r.Height(), pitch_, colour);
}

void TArgbImageBase::SubColourRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                   uint32_t colour) {
    if (!bits_)
        return;
    const TRect r = ClipToImage(left, top, right, bottom);
    if (r.IsEmpty())
        return;
    SubColourOver(Row(r.top) + r.left, r.Width(), r.Height(), pitch_, colour);
}

void TArgbImageBase::AddColourRectAgain(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                        uint32_t colour) {
    AddColourRect(left, top, right, bottom, colour);
}

void TArgbImageBase::DrawCircle(int32_t cx, int32_t cy, int32_t radius, uint32_t colour) {
    if (!bits_ || radius < 0)
        return;
    // No clipping: the caller keeps the circle inside the image. Points outside are dropped
    // rather than written past the buffer.
    assert(cx - radius >= 0 && cy - radius >= 0 && cx + radius < width_ && cy + radius < height_);
    auto plot = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            return;
        ColourRulePixel(Row(y)[x], colour);
    };
    int32_t x = radius;
    int32_t y = 0;
    int32_t e = radius;
    while (x >= y) {
        plot(cx + x, cy + y);
        plot(cx - x, cy + y);
        plot(cx + x, cy - y);
        plot(cx - x, cy - y);
        plot(cx + y, cy + x);
        plot(cx - y, cy + x);
        plot(cx + y, cy - x);
        plot(cx - y, cy - x);
        e -= 2 * y - 1;
        ++y;
        if (e < 0) {
            e += 2 * x - 2;
            --x;
        }
    }
}

void TArgbImageBase::FillTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                                  uint32_t colour) {
    if (!bits_)
        return;
    const int32_t minY = std::min({y1, y2, y3});
    const int32_t maxY = std::max({y1, y2, y3});
    const int32_t firstRow = std::max(minY, 0);
    const int32_t lastRow = std::min(maxY, height_ - 1);
    if (firstRow > lastRow)
        return;
    // The span table covers only the rows of the image, so a vertex far outside it cannot
    // index below the table or grow it without bound.
    std::vector<TriangleSpan>& spans = TriangleSpans();
    if (spans.size() < static_cast<size_t>(lastRow) + 1)
        spans.resize(static_cast<size_t>(lastRow) + 1);
    for (int32_t y = firstRow; y <= lastRow; ++y)
        spans[y] = {kSpanEmptyMin, kSpanEmptyMax};

    const int32_t firstRecorded = std::max(firstRow, 1);
    auto walkEdge = [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        // Only the rows the edge shares with the recorded rows are worked out; row 0 is not
        // recorded, so the fill never reaches it.
        const int32_t top = std::max(std::min(ay, by), firstRecorded);
        const int32_t bottom = std::min(std::max(ay, by), lastRow);
        const int64_t a = std::abs(int64_t{bx} - ax);
        const int64_t b = std::abs(int64_t{by} - ay);
        const int64_t sx = ax < bx ? 1 : -1;
        for (int32_t y = top; y <= bottom; ++y) {
            const TWalkColumns c = WalkColumnsOnRow(a, b, std::abs(int64_t{y} - ay));
            const int32_t xLo = static_cast<int32_t>(ax + sx * c.lo);
            const int32_t xHi = static_cast<int32_t>(ax + sx * c.hi);
            TriangleSpan& s = spans[y];
            s.minX = std::min({s.minX, xLo, xHi});
            s.maxX = std::max({s.maxX, xLo, xHi});
        }
    };
    walkEdge(x1, y1, x2, y2);
    walkEdge(x2, y2, x3, y3);
    walkEdge(x3, y3, x1, y1);

    for (int32_t y = firstRow; y <= lastRow; ++y) {
        int32_t lo = spans[y].minX;
        int32_t hi = spans[y].maxX;
        if (lo < 0)
            lo = 0;
        if (hi >= width_)
            hi = width_ - 1;
        if (hi >= lo)
            DrawHLine(lo, hi, y, colour);
    }
}

// ---- Row loops ----

void FillPixels(uint32_t* bits, int32_t width, int32_t height, uint32_t pitch, uint32_t colour) {
    auto* row = reinterpret_cast<uint8_t*>(bits);
    for (int32_t y = 0; y < height; ++y, row += pitch) {
        uint32_t* p = reinterpret_cast<uint32_t*>(row);
        int32_t x = 0;
#if defined(__SSE2__)
        if (MmxEnabled()) {
            const __m128i c = _mm_set1_epi32(static_cast<int>(colour));
            for (; x + 8 <= width; x += 8) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), c);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x + 4), c);
            }
        }
#endif
        for (; x < width; ++x)
            p[x] = colour;
    }
}

void BlendColourOver(uint32_t* bits, int32_t width, int32_t height, uint32_t pitch, uint32_t colour) {
    const uint32_t a = AlphaOf(colour);
    if (a == 0)
        return;
    if (a == 255) {
        FillPixels(bits, width, height, pitch, colour);
        return;
    }
    auto* row = reinterpret_cast<uint8_t*>(bits);
    for (int32_t y = 0; y < height; ++y, row += pitch)
        BlendColourRow(reinterpret_cast<uint32_t*>(row), width, colour);
}

uint32_t ScaleColourByAlpha(uint32_t colour) {
    const uint32_t a = AlphaOf(colour);
    if (a == 255)
        return colour & 0xffffff;
    // Each product is masked back to its own byte so that it cannot bleed into the channel below.
    return ((colour & 0xff0000) * a / 255 & 0xff0000) | ((colour & 0xff00) * a / 255 & 0xff00) |
           ((colour & 0xff) * a / 255 & 0xff);
}

namespace {

template <uint32_t (*Op)(uint32_t, uint32_t)>
void SaturateOver(uint32_t* bits, int32_t width, int32_t height, uint32_t pitch, uint32_t colour) {
    if (AlphaOf(colour) == 0)
        return;
    const uint32_t s = ScaleColourByAlpha(colour);
    auto* row = reinterpret_cast<uint8_t*>(bits);
    for (int32_t y = 0; y < height; ++y, row += pitch) {
        uint32_t* p = reinterpret_cast<uint32_t*>(row);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t d = p[x];
            if ((d & 0xff000000) != 0)
                p[x] = (d & 0xff000000) | (Op(d & 0xffffff, s) & 0xffffff);
        }
    }
}

}  // namespace

void AddColourOver(uint32_t* bits, int32_t width, int32_t height, uint32_t pitch, uint32_t colour) {
    SaturateOver<AddSaturateRgb>(bits, width, height, pitch, colour);
}

void SubColourOver(uint32_t* bits, int32_t width, int32_t height, uint32_t pitch, uint32_t colour) {
    SaturateOver<SubSaturateRgb>(bits, width, height, pitch, colour);
}

void CopyPixelRows(uint32_t* dst, const uint32_t* src, int32_t width, int32_t height, uint32_t dstPitch,
                   uint32_t srcPitch) {
    const size_t rowBytes = (static_cast<uint32_t>(width) & 0x3fffffffu) * size_t{4};
    dstPitch &= ~3u;
    srcPitch &= ~3u;
    auto* d = reinterpret_cast<uint8_t*>(dst);
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    for (int32_t y = 0; y < height; ++y, d += dstPitch, s += srcPitch)
        std::memmove(d, s, rowBytes);
}
