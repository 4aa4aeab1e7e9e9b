#include "graphics/blit_dispatch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "graphics/argb_image.h"
#include "graphics/draw_param.h"
#include "graphics/grey_mask.h"
#include "graphics/mask_ramp.h"
#include "graphics/pixel_ops.h"
#include "graphics/pixel_rows.h"

using namespace draw_mode;

namespace {

constexpr uint32_t kRgb = 0x00FFFFFF;
constexpr uint32_t kOpaqueAlpha = 0xFF000000;
constexpr uint32_t kIndexAlphaCopy = 8;
constexpr uint32_t kIndexMaskCopy = 16;
constexpr int kTableCount = 32;

using PixelOp = uint32_t (*)(uint32_t, uint32_t, uint32_t);
template <PixelOp F>
using OpTag = std::integral_constant<PixelOp, F>;

// Runs f with the operator for (operator bits, source-alpha column, target kind) as a compile-
// time constant, so the choice is made once per call and never per pixel.
template <bool AlphaTarget, class F>
void WithOperator(uint32_t op, bool alphaColumn, F&& f) {
    if constexpr (AlphaTarget) {
        switch (op) {
            case kOpAdd: return alphaColumn ? f(OpTag<AddAlphaArgb>{}) : f(OpTag<AddArgb>{});
            case kOpSubtract: return alphaColumn ? f(OpTag<SubAlphaArgb>{}) : f(OpTag<SubArgb>{});
            case kOpMultiply: return alphaColumn ? f(OpTag<MultiplyAlphaArgb>{}) : f(OpTag<MultiplyArgb>{});
            default: return alphaColumn ? f(OpTag<BlendArgbOpacity>{}) : f(OpTag<BlendOpacityArgb>{});
        }
    } else {
        switch (op) {
            case kOpAdd: return alphaColumn ? f(OpTag<AddAlphaOpaque>{}) : f(OpTag<AddOpaque>{});
            case kOpSubtract: return alphaColumn ? f(OpTag<SubAlphaOpaque>{}) : f(OpTag<SubOpaque>{});
            case kOpMultiply:
                return alphaColumn ? f(OpTag<MultiplyAlphaOpaque>{}) : f(OpTag<MultiplyOpaque>{});
            default: return alphaColumn ? f(OpTag<BlendAlphaOpaque>{}) : f(OpTag<BlendOpacityOpaque>{});
        }
    }
}

// Walks the destination area row by row; fn(dst, src, dx, dy) gets target coordinates so that
// masks can tile over the target. Stretched walks map each destination pixel to the source
// pixel at floor(i x step / 65536) with 16.16 steps.
template <bool Stretched, class Fn>
void Walk(TArgbImageBase& target, int32_t x, int32_t y, const TArgbImageBase& image, const TRect& src,
          int32_t width, int32_t height, Fn&& fn) {
    if constexpr (!Stretched) {
        for (int32_t j = 0; j < src.Height(); ++j) {
            uint32_t* d = target.Row(y + j) + x;
            const uint32_t* s = image.Row(src.top + j) + src.left;
            for (int32_t i = 0; i < src.Width(); ++i)
                fn(d[i], s[i], x + i, y + j);
        }
    } else {
        const int32_t stepX = static_cast<int32_t>((int64_t{src.Width()} << 16) / width);
        const int32_t stepY = static_cast<int32_t>((int64_t{src.Height()} << 16) / height);
        int64_t accY = 0;
        for (int32_t j = 0; j < height; ++j, accY += stepY) {
            uint32_t* d = target.Row(y + j) + x;
            const uint32_t* s = image.Row(src.top + static_cast<int32_t>(accY >> 16)) + src.left;
            int64_t accX = 0;
            for (int32_t i = 0; i < width; ++i, accX += stepX)
                fn(d[i], s[accX >> 16], x + i, y + j);
        }
    }
}

// A plain walk for the pixel rules that have a row loop: row(dst, src, count) per row.
template <class RowFn>
void WalkRows(TArgbImageBase& target, int32_t x, int32_t y, const TArgbImageBase& image, const TRect& src,
              RowFn&& row) {
    for (int32_t j = 0; j < src.Height(); ++j)
        row(target.Row(y + j) + x, image.Row(src.top + j) + src.left, src.Width());
}

// The rectangle's words as they stand: rows that follow on without a gap on both sides (a
// picture over the whole width of a target as wide) are one copy.
void CopyRows(TArgbImageBase& target, int32_t x, int32_t y, const TArgbImageBase& image, const TRect& src) {
    auto* d = reinterpret_cast<uint8_t*>(target.Row(y) + x);
    const auto* s = reinterpret_cast<const uint8_t*>(image.Row(src.top) + src.left);
    const size_t bytes = size_t(src.Width()) * sizeof(uint32_t);
    const size_t dstPitch = target.Pitch(), srcPitch = image.Pitch();
    if (bytes == dstPitch && bytes == srcPitch) {
        std::memcpy(d, s, bytes * size_t(src.Height()));
        return;
    }
    for (int32_t j = 0; j < src.Height(); ++j, d += dstPitch, s += srcPitch)
        std::memcpy(d, s, bytes);
}

// Coverage of the ramp at a target pixel: its grey mask tiled from the target's origin.
struct MaskCoverage {
    const TGreyMask* mask = nullptr;
    const uint8_t* table = nullptr;

    bool Load(const TDrawParam& param) {
        const TMaskRamp* ramp = param.GetMaskRamp();
        if (!ramp || !ramp->GreyMask())
            return false;
        mask = ramp->GreyMask();
        table = ramp->Table();
        return mask->Bits() && mask->Width() > 0 && mask->Height() > 0;
    }
    uint32_t At(int32_t x, int32_t y) const {
        int32_t mx = x % mask->Width(), my = y % mask->Height();
        if (mx < 0)
            mx += mask->Width();
        if (my < 0)
            my += mask->Height();
        return table[mask->Row(my)[mx]];
    }
};

// The ramp's coverage at one opacity, tiled from the target's origin, a row at a time.
struct CoverageRows {
    const uint8_t* cover = nullptr;
    int32_t width = 0, height = 0;

    bool Load(const TDrawParam& param, uint32_t opacity) {
        const TMaskRamp* ramp = param.GetMaskRamp();
        if (!ramp || !(cover = ramp->Coverage(opacity)))
            return false;
        width = ramp->GreyMask()->Width();
        height = ramp->GreyMask()->Height();
        return true;
    }
    // The coverage of (x + i, y) for i < count: straight from the ramp when the run does not
    // wrap round the mask, else copied into `out`.
    const uint8_t* Row(int32_t x, int32_t y, int32_t count, uint8_t* out) const {
        int32_t mx = x % width, my = y % height;
        if (mx < 0)
            mx += width;
        if (my < 0)
            my += height;
        const uint8_t* row = cover + static_cast<size_t>(my) * static_cast<size_t>(width);
        if (mx + count <= width)
            return row + mx;
        for (int32_t i = 0; i < count;) {
            const int32_t n = std::min(count - i, width - mx);
            std::memcpy(out + i, row + mx, static_cast<size_t>(n));
            i += n;
            mx = 0;
        }
        return out;
    }
};

using Table256 = std::array<uint32_t, 256>;

Table256 ScaledTable(uint32_t opacity) {
    Table256 t{};
    for (uint32_t k = 0; k < 256; ++k)
        t[k] = k * opacity / 255;
    return t;
}

// The alpha copy's write of coverage a: the source word at 255, else source over destination.
template <bool AlphaTarget>
inline void CopyWithCoverage(uint32_t& d, uint32_t s, uint32_t a) {
    if constexpr (AlphaTarget)
        d = (d >> 24) == 0 ? (s & kRgb) | (a << 24) : BlendArgbPixel(d, a, s);
    else
        d = BlendRgbOpaque(d, a, s);
}

int32_t OpacityOf(const TDrawParam& p) {
    int32_t o = p.GetOpacity();
    return o < 0 ? 0 : (o > 255 ? 255 : o);
}

template <BlitKind Kind, bool AlphaTarget, uint32_t Index>
void ImageEntry(TArgbImageBase& target, int32_t x, int32_t y, const TDrawParam& p, const TRect& src,
                int32_t width, int32_t height) {
    constexpr bool kStretched = Kind == BlitKind::Stretched;
    const uint32_t opacity = static_cast<uint32_t>(OpacityOf(p));
    const TArgbImageBase* image = p.GetImage();
    if (opacity == 0 || !image)
        return;
    const uint32_t key = p.GetKey();
    auto walk = [&](auto&& fn) { Walk<kStretched>(target, x, y, *image, src, width, height, fn); };

    if constexpr (Index == 0 || Index == 1) {
        constexpr bool kKeyedCopy = Index == 1;
        auto skip = [key](uint32_t s) { return kKeyedCopy && s == key; };
        if constexpr (!kKeyedCopy && !kStretched) {
            // Every word is taken as it stands: whole rows are copied. A picture drawn onto itself
            // keeps the pixel walk, whose overlap the callers may lean on.
            if (opacity == 255 && image != &target) {
                CopyRows(target, x, y, *image, src);
                return;
            }
        }
        if (opacity == 255) {
            walk([&](uint32_t& d, uint32_t s, int32_t, int32_t) {
                if (!skip(s))
                    d = s;
            });
        } else if constexpr (!AlphaTarget) {
            walk([&](uint32_t& d, uint32_t s, int32_t, int32_t) {
                if (!skip(s))
                    d = BlendRgbOpaque(d, opacity, s);
            });
        } else if constexpr (!kStretched) {
            // The plain copy gives a transparent pixel the opacity as its alpha...
            if (!kKeyedCopy && image != &target) {
                BlendArgbRows(target.Row(y) + x, target.Pitch(), image->Row(src.top) + src.left,
                              image->Pitch(), src.Width(), src.Height(), opacity);
                return;
            }
            walk([&](uint32_t& d, uint32_t s, int32_t, int32_t) {
                if (!skip(s))
                    d = (d >> 24) == 0 ? (s & kRgb) | (opacity << 24) : BlendArgbPixel(d, opacity, s);
            });
        } else {
            // ...the stretched one makes it opaque.
            walk([&](uint32_t& d, uint32_t s, int32_t, int32_t) {
                if (!skip(s))
                    d = BlendOpacityArgb(d, s, opacity);
            });
        }
    } else if constexpr (Index == kIndexAlphaCopy) {
        if constexpr (!AlphaTarget && !kStretched) {
            // The hottest draw of a frame: the row loop gives the bytes of the rule below.
            if (opacity == 255) {
                WalkRows(target, x, y, *image, src,
                         [](uint32_t* d, const uint32_t* s, int32_t n) { AlphaCopyOpaqueRow(d, s, n); });
                return;
            }
        } else if constexpr (!kStretched) {
            // The screen canvas keeps its alpha channel, so every picture onto it comes here; a
            // picture drawn onto itself keeps the pixel walk.
            if (image != &target) {
                AlphaCopyArgbRows(target.Row(y) + x, target.Pitch(), image->Row(src.top) + src.left,
                                  image->Pitch(), src.Width(), src.Height(), opacity);
                return;
            }
        }
        const Table256 t = ScaledTable(opacity);
        walk([&](uint32_t& d, uint32_t s, int32_t, int32_t) {
            const uint32_t a = opacity < 255 ? t[s >> 24] : s >> 24;
            if (a == 0)
                return;
            if (a == 255)
                d = s;
            else
                CopyWithCoverage<AlphaTarget>(d, s, a);
        });
    } else if constexpr (Index == kIndexMaskCopy && Kind == BlitKind::Plain) {
        CoverageRows mask;
        if (!mask.Load(p, opacity))
            return;
        // The ramp keeps the coverage from draw to draw; the opaque target blends it in the row
        // loop. A mask one row high gives every row the same run.
        std::vector<uint8_t> wrapped(static_cast<size_t>(src.Width()));
        const uint8_t* cover = nullptr;
        WalkRows(target, x, y, *image, src, [&, j = y](uint32_t* d, const uint32_t* s, int32_t n) mutable {
            if (!cover || mask.height > 1)
                cover = mask.Row(x, j, n, wrapped.data());
            ++j;
            if constexpr (!AlphaTarget) {
                MaskCopyOpaqueRow(d, s, cover, n);
            } else {
                for (int32_t i = 0; i < n; ++i) {
                    const uint32_t a = cover[size_t(i)];
                    if (a == 0)
                        continue;
                    if (a == 255)
                        d[i] = s[i] | kOpaqueAlpha;
                    else
                        CopyWithCoverage<AlphaTarget>(d[i], s[i], a);
                }
            }
        });
    } else if constexpr (Index >= kIndexMaskCopy) {
        MaskCoverage mask;
        if (!mask.Load(p))
            return;
        const bool keyed = p.IsKeyed();
        // Plain masked blits weigh by the source alpha only with the alpha bit, stretched always.
        const bool bySourceAlpha = kStretched || p.UsesSourceAlpha();
        WithOperator<AlphaTarget>(p.GetOp(), true, [&](auto op) {
            walk([&](uint32_t& d, uint32_t s, int32_t dx, int32_t dy) {
                if (keyed && s == key)
                    return;
                uint32_t m = mask.At(dx, dy);
                if (m == 0)
                    return;
                if (bySourceAlpha) {
                    m = (s >> 24) * m / 255;
                    if (m == 0)
                        return;
                }
                d = decltype(op)::value(d, (m << 24) | (s & kRgb), opacity);
            });
        });
    } else {
        const bool keyed = p.IsKeyed();
        if constexpr (!AlphaTarget && !kStretched) {
            if (p.GetOp() == kOpAdd && !p.UsesSourceAlpha() && !keyed) {
                WalkRows(target, x, y, *image, src, [opacity](uint32_t* d, const uint32_t* s, int32_t n) {
                    AddOpaqueRow(d, s, n, opacity);
                });
                return;
            }
        }
        WithOperator<AlphaTarget>(p.GetOp(), p.UsesSourceAlpha(), [&](auto op) {
            walk([&](uint32_t& d, uint32_t s, int32_t, int32_t) {
                if (!(keyed && s == key))
                    d = decltype(op)::value(d, s, opacity);
            });
        });
    }
}

template <BlitKind Kind, bool AlphaTarget, uint32_t Index>
void ColourEntry(TArgbImageBase& target, int32_t x, int32_t y, const TDrawParam& p, const TRect& src,
                 int32_t width, int32_t height) {
    constexpr bool kStretched = Kind == BlitKind::ColourStretched;
    const uint32_t opacity = static_cast<uint32_t>(OpacityOf(p));
    const TArgbImageBase* image = p.GetImage();
    const uint32_t colour = p.GetColour();
    const uint32_t colourAlpha = colour >> 24;
    if (opacity == 0 || colourAlpha == 0 || !image)
        return;
    const uint32_t key = p.GetKey();
    const bool keyed = p.IsKeyed();
    Table256 kt{};
    for (uint32_t k = 0; k < 256; ++k)
        kt[k] = ((k * colourAlpha / 255) << 24) | (colour & kRgb);
    auto walk = [&](auto&& fn) { Walk<kStretched>(target, x, y, *image, src, width, height, fn); };

    if constexpr (Index >= kIndexMaskCopy) {
        MaskCoverage mask;
        if (!mask.Load(p))
            return;
        const bool bySourceAlpha = kStretched || p.UsesSourceAlpha();
        WithOperator<AlphaTarget>(p.GetOp(), true, [&](auto op) {
            walk([&](uint32_t& d, uint32_t s, int32_t dx, int32_t dy) {
                if (keyed && s == key)
                    return;
                uint32_t m = mask.At(dx, dy);
                if (m == 0)
                    return;
                if (bySourceAlpha) {
                    m = (s >> 24) * m / 255;
                    if (m == 0)
                        return;
                }
                d = decltype(op)::value(d, kt[m], opacity);
            });
        });
    } else if constexpr (Kind == BlitKind::Colour && !AlphaTarget && Index == 1) {
        walk([&](uint32_t& d, uint32_t s, int32_t, int32_t) {
            if (s == key)
                return;
            d = opacity == 255 ? colour : BlendRgbOpaque(d, opacity, colour);
        });
    } else if constexpr (Kind == BlitKind::Colour && !AlphaTarget && Index == kIndexAlphaCopy) {
        Table256 t{};
        for (uint32_t k = 0; k < 256; ++k)
            t[k] = opacity < 255 ? k * colourAlpha * opacity / 65025 : k * colourAlpha / 255;
        walk([&](uint32_t& d, uint32_t s, int32_t, int32_t) {
            const uint32_t a = t[s >> 24];
            if (a == 0)
                return;
            d = a == 255 ? colour : BlendRgbOpaque(d, a, colour);
        });
    } else {
        const bool sourceAlpha = p.UsesSourceAlpha();
        // A see-through draw colour needs the operators that weigh by alpha.
        WithOperator<AlphaTarget>(p.GetOp(), sourceAlpha || colourAlpha < 255, [&](auto op) {
            walk([&](uint32_t& d, uint32_t s, int32_t, int32_t) {
                if (keyed && s == key)
                    return;
                d = decltype(op)::value(d, sourceAlpha ? kt[s >> 24] : colour, opacity);
            });
        });
    }
}

template <BlitKind Kind, bool AlphaTarget, size_t... I>
constexpr std::array<BlitEntry, kTableCount> MakeTable(std::index_sequence<I...>) {
    if constexpr (Kind == BlitKind::Plain || Kind == BlitKind::Stretched)
        return {&ImageEntry<Kind, AlphaTarget, I>...};
    else
        return {&ColourEntry<Kind, AlphaTarget, I>...};
}

template <BlitKind Kind, bool AlphaTarget>
constexpr std::array<BlitEntry, kTableCount>
    kTable = MakeTable<Kind, AlphaTarget>(std::make_index_sequence<kTableCount>{});

}  // namespace

BlitEntry GetBlitEntry(BlitKind kind, bool alphaTarget, uint32_t mode) {
    const uint32_t index = mode & kIndexMask;
    switch (kind) {
        case BlitKind::Plain:
            return alphaTarget ? kTable<BlitKind::Plain, true>[index] : kTable<BlitKind::Plain, false>[index];
        case BlitKind::Stretched:
            return alphaTarget ? kTable<BlitKind::Stretched, true>[index]
                               : kTable<BlitKind::Stretched, false>[index];
        case BlitKind::Colour:
            return alphaTarget ? kTable<BlitKind::Colour, true>[index]
                               : kTable<BlitKind::Colour, false>[index];
        case BlitKind::ColourStretched:
            return alphaTarget ? kTable<BlitKind::ColourStretched, true>[index]
                               : kTable<BlitKind::ColourStretched, false>[index];
    }
    return kTable<BlitKind::Plain, false>[index];
}
