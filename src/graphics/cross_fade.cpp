/*
 * Dissolves one drawable into another on a target, weighting the first by 255 - ratio and the
 * second by ratio. CrossFade clips both to the target, blits the strips where just one of them
 * lies at an opacity scaled to its share, and passes the shared rectangle to CrossFadeArea, which
 * picks a per-pixel rule from keys, source alpha, opacity and the target's alpha channel.
 * TCrossFadePair feeds its own blend into the pictures' opacities before calling CrossFade, or
 * draws them one after the other for add and multiply. Opacity and blend fields of the drawables
 * are changed during a draw and put back at its end.
 */
#include "graphics/cross_fade.h"

#include <algorithm>
#include <array>

#include "graphics/argb_image.h"
#include "graphics/draw_param.h"
#include "graphics/pixel_ops.h"
#include "graphics/pixel_rows.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000;
constexpr int32_t kFull = 255;
constexpr uint32_t kFull2 = 65025;  // 255 x 255

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// Per channel (a x (255 - r) + b x r) / 255, opaque.
uint32_t PlainMix(uint32_t a, uint32_t b, uint32_t r) {
    // Division truncates: a channel of 200 in a and 100 in b with r = 64 gives (200 x 191 + 100 x
    // 64) / 255 = 174. The alpha bytes of a and b are ignored.
    uint32_t out = kOpaque;
    for (int shift : {16, 8, 0})
        out |= ((Channel(a, shift) * (255 - r) + Channel(b, shift) * r) / 255) << shift;
    return out;
}

// Per channel (d x 255 + (s - d) x w) / 255: s laid over d with weight w.
uint32_t Towards(uint32_t d, uint32_t s, uint32_t w) {
    uint32_t out = kOpaque;
    for (int shift : {16, 8, 0}) {
        const int32_t dc = int32_t(Channel(d, shift)), sc = int32_t(Channel(s, shift));
        // The difference can be negative, hence the signed arithmetic; with w at most 255 the sum
        // stays between 0 and 65025, so the shift cannot spill into another channel. For d = 100,
        // s = 200, w = 128 the result is 150.
        out |= uint32_t((dc * 255 + (sc - dc) * int32_t(w)) / 255) << shift;
    }
    return out;
}

// One drawable as the pixel rules see it. (sx, sy) is the source pixel that lands on the top left
// corner of the area, and the image is borrowed, so it must outlive the call.
struct Source {
    const TArgbImageBase* image;
    int32_t sx, sy;
    bool keyed, alpha;
    uint32_t key;
    uint32_t At(int32_t i, int32_t j) const { return image->Row(sy + j)[sx + i]; }
};

// Hands fn the target pixel by reference and both source pixels by value, so fn can still read the
// old target colour before replacing it. Nothing is bounds-checked here: the area must already lie
// inside the target and, shifted by sx and sy, inside both images.
template <class Fn>
void EachPixel(TArgbImageBase& target, int32_t x, int32_t y, int32_t w, int32_t h, const Source& a,
               const Source& b, Fn&& fn) {
    for (int32_t j = 0; j < h; ++j) {
        uint32_t* d = target.Row(y + j) + x;
        for (int32_t i = 0; i < w; ++i)
            fn(d[i], a.At(i, j), b.At(i, j));
    }
}

// PlainMix over the area, a row at a time; a target mixed from itself keeps the pixel walk.
void MixRows(TArgbImageBase& target, int32_t x, int32_t y, int32_t w, int32_t h, const Source& A,
             const Source& B, uint32_t r) {
    if (A.image == &target || B.image == &target) {
        EachPixel(target, x, y, w, h, A, B,
                  [&](uint32_t& d, uint32_t pa, uint32_t pb) { d = PlainMix(pa, pb, r); });
        return;
    }
    for (int32_t j = 0; j < h; ++j)
        MixOpaqueRow(target.Row(y + j) + x, A.image->Row(A.sy + j) + A.sx, B.image->Row(B.sy + j) + B.sx, w,
                     r);
}

// Covers the combinations without a routine of their own. Where a source has alpha, each pixel is
// reduced to one colour and one weight, and only then laid over the target. Both p and r must be
// within 0 to 255, since they index nothing but bound the table values below.
template <bool AlphaTarget>
void GeneralRule(TArgbImageBase& target, int32_t x, int32_t y, int32_t w, int32_t h, const Source& A,
                 const Source& B, uint32_t p, uint32_t r) {
    // No-alpha operator and final write for the target kind.
    auto mixOp = [](uint32_t d, uint32_t s, uint32_t o) {
        return AlphaTarget ? BlendArgbOpacity(d, s, o) : BlendAlphaOpaque(d, s, o);
    };
    // Without source alpha a keyed-out pixel is replaced by the old target pixel, so the target
    // shows through with that drawable's share of the mix. d is written only after both
    // replacements have read it.
    if (!A.alpha && !B.alpha) {
        EachPixel(target, x, y, w, h, A, B, [&](uint32_t& d, uint32_t a, uint32_t b) {
            if (A.keyed && a == A.key)
                a = d;
            if (B.keyed && b == B.key)
                b = d;
            const uint32_t mixed = mixOp(a, b, r);
            d = p == 255 ? mixed : mixOp(d, mixed, p);
        });
        return;
    }
    // Weight of a pixel when just one drawable is visible there: its alpha times its share of the
    // ratio times the opacity, worked out once per alpha value. With r = 100 and p = 255, ta[128]
    // = 128 x 155 x 255 / 65025 = 77. The largest product, 255 cubed, fits in 32 bits.
    std::array<uint32_t, 256> ta{}, tb{};
    for (uint32_t k = 0; k < 256; ++k) {
        ta[k] = k * (255 - r) * p / kFull2;
        tb[k] = k * r * p / kFull2;
    }
    EachPixel(target, x, y, w, h, A, B, [&](uint32_t& d, uint32_t a, uint32_t b) {
        // A keyed-out pixel counts as alpha 0, and a drawable that does not use source alpha
        // counts as 255, so the branches below need to look at alpha only.
        const uint32_t aA = (A.keyed && a == A.key) ? 0 : (A.alpha ? a >> 24 : 255);
        const uint32_t aB = (B.keyed && b == B.key) ? 0 : (B.alpha ? b >> 24 : 255);
        uint32_t weight, colour;
        if (aA == 0 && aB == 0)
            return;
        if (aA == 0) {
            weight = tb[aB];
            colour = b;
        } else if (aB == 0) {
            weight = ta[aA];
            colour = a;
        } else if (aA + aB < 510) {
            // Each drawable counts by its alpha times its share, and t is B's part of the sum on a
            // 0 to 255 scale. With aA = 100, aB = 200, r = 100 and p = 255: wA = 15500, wB =
            // 20000, t = 255 - 111 = 144 and weight = 139. The sum cannot be zero, because both
            // alphas are nonzero here and r and 255 - r are never zero together.
            const uint32_t wA = (255 - r) * aA, wB = r * aB;
            const uint32_t t = wA < wB ? 255 - wA * 255 / (wA + wB) : wB * 255 / (wA + wB);
            colour = t == 0 ? a : t == 255 ? b : BlendRgbOpaque(a, t, b);
            weight = (wA + wB) * p / 255 / 255;
        } else {
            // Both alphas are 255, so B's part is r itself and the weight is the plain opacity.
            colour = r == 0 ? a : r == 255 ? b : BlendRgbOpaque(a, r, b);
            weight = p;
        }
        if (weight == 0)
            return;
        if (weight >= 255)
            d = colour;
        else
            d = AlphaTarget ? BlendOpacityArgb(d, colour, weight) : BlendRgbOpaque(d, weight, colour);
    });
}

// Both drawables with source alpha over an opaque target: each composited over the destination
// by its own alpha, the two results mixed by r.
void BothAlphaOpaque(TArgbImageBase& target, int32_t x, int32_t y, int32_t w, int32_t h, const Source& A,
                     const Source& B, bool keyed, uint32_t r) {
    EachPixel(target, x, y, w, h, A, B, [&](uint32_t& d, uint32_t a, uint32_t b) {
        const uint32_t aA = (keyed && a == A.key) ? 0 : a >> 24;
        const uint32_t aB = (keyed && b == B.key) ? 0 : b >> 24;
        if (aA == 0 && aB == 0)
            return;
        // Only A shows here, so it is laid over the target with its alpha cut to its share of the
        // ratio; the share of the missing B leaves the target as it was.
        if (aB == 0) {
            d = Towards(d, a, aA * (255 - r) / 255);
        } else if (aA == 0) {
            d = Towards(d, b, aB * r / 255);
        } else if (aA + aB < 510) {
            uint32_t out = kOpaque;
            for (int shift : {16, 8, 0}) {
                const uint32_t dc = Channel(d, shift), ac = Channel(a, shift), bc = Channel(b, shift);
                // Both composites and their mix share a single division by 255 x 255, so rounding
                // happens once. For d = 0, a = 200 at alpha 255, b = 100 at alpha 128 and r = 128,
                // the channel is (12800 x 128 + 51000 x 127) / 65025 = 124.
                out |= (((bc * aB + dc * (255 - aB)) * r + (ac * aA + dc * (255 - aA)) * (255 - r)) / kFull2)
                       << shift;
            }
            d = out;
        } else {
            d = PlainMix(a, b, r);
        }
    });
}

Source SourceOf(const TDrawParam& p, int32_t sx, int32_t sy) {
    return Source{p.GetImage(), sx, sy, p.IsKeyed(), p.UsesSourceAlpha(), p.GetKey()};
}

// A drawable's destination area after clipping, with the source rectangle that fills it.
struct Placed {
    bool present = false;
    int32_t x = 0, y = 0;
    TRect source;
    TRect Dest() const { return TRect{x, y, x + source.Width(), y + source.Height()}; }
};

// The source rectangle is first cut to the image and then to the target's clip. present stays
// false when there is no image or nothing is left, and the other fields must not be relied on
// then.
Placed Place(const TArgbImageBase& target, const TDrawParam& p, int32_t x, int32_t y) {
    Placed out;
    if (!p.GetImage())
        return out;
    out.source = p.GetSourceRect();
    out.x = x;
    out.y = y;
    const TRect clip = IntersectRect(target.ClipRect(), target.Bounds());
    out.present =
        ClipToSourceBounds(*p.GetImage(), out.source) && ClipBlitRects(clip, out.x, out.y, out.source);
    return out;
}

// Blits the part of a placed drawable that falls into dest (a piece of its own area).
void BlitPiece(TArgbImageBase& target, const TDrawParam& p, const Placed& placed, const TRect& dest) {
    if (dest.IsEmpty())
        return;
    // Shifts dest into source coordinates: with the drawable placed at x = 10 from source column
    // 5, a piece starting at x = 30 reads from column 25.
    const TRect src{placed.source.left + dest.left - placed.x, placed.source.top + dest.top - placed.y,
                    placed.source.left + dest.right - placed.x, placed.source.top + dest.bottom - placed.y};
    p.Blit(target, dest.left, dest.top, src);
}

// The up to four strips of area outside the overlap: above, below, left and right of it.
void BlitAround(TArgbImageBase& target, const TDrawParam& p, const Placed& placed, const TRect& overlap) {
    // The upper and lower strips take the full width and the side strips only the overlap's
    // height, so no pixel is blitted twice, which would show with a partial opacity. For an area
    // of 0,0 to 100,100 and an overlap of 40,40 to 100,100, just the strips 0,0 to 100,40 and 0,40
    // to 40,100 are not empty.
    const TRect area = placed.Dest();
    BlitPiece(target, p, placed, TRect{area.left, area.top, area.right, overlap.top});
    BlitPiece(target, p, placed, TRect{area.left, overlap.bottom, area.right, area.bottom});
    BlitPiece(target, p, placed, TRect{area.left, overlap.top, overlap.left, overlap.bottom});
    BlitPiece(target, p, placed, TRect{overlap.right, overlap.top, area.right, overlap.bottom});
}

}  // namespace

void CrossFadeArea(TArgbImageBase& target, int32_t x, int32_t y, const TDrawParam& a, int32_t asx,
                   int32_t asy, const TDrawParam& b, int32_t bsx, int32_t bsy, int32_t width, int32_t height,
                   int32_t opacity, int32_t ratio) {
    // The rectangle is not clipped here; the caller must pass one that lies within the target and
    // both images, as CrossFade does with its overlap.
    if (opacity <= 0 || width <= 0 || height <= 0 || !a.GetImage() || !b.GetImage() || !target.Bits())
        return;
    const uint32_t p = uint32_t(std::min(opacity, kFull));
    const uint32_t r = uint32_t(std::clamp(ratio, 0, kFull));
    const Source A = SourceOf(a, asx, asy), B = SourceOf(b, bsx, bsy);
    if (p < 255) {
        GeneralRule<true>(target, x, y, width, height, A, B, p, r);
        return;
    }
    // The short routes need both drawables keyed or neither; with a single key and no source alpha
    // the general rule does the work.
    const bool bothKeyed = A.keyed && B.keyed, noKeys = !A.keyed && !B.keyed;
    if (!target.HasAlphaChannel()) {
        if (!A.alpha && !B.alpha && noKeys) {
            MixRows(target, x, y, width, height, A, B, r);
        } else if (!A.alpha && !B.alpha && bothKeyed) {
            EachPixel(target, x, y, width, height, A, B, [&](uint32_t& d, uint32_t pa, uint32_t pb) {
                if (pa == A.key)
                    pa = d;
                if (pb == B.key)
                    pb = d;
                // When both pixels are keyed out, pa and pb are both the old target pixel, so the
                // equality test leaves it unchanged without blending.
                d = (pa == pb || r == 0) ? pa : r == 255 ? pb : BlendRgbOpaque(pa, r, pb);
            });
        } else if (A.alpha && B.alpha) {
            BothAlphaOpaque(target, x, y, width, height, A, B, bothKeyed, r);
        } else {
            GeneralRule<false>(target, x, y, width, height, A, B, p, r);
        }
        return;
    }
    if (!A.alpha && !B.alpha && noKeys) {
        MixRows(target, x, y, width, height, A, B, r);
    } else if (!A.alpha && !B.alpha && bothKeyed) {
        // Made opaque before the key test, so a key with another alpha never matches.
        EachPixel(target, x, y, width, height, A, B, [&](uint32_t& d, uint32_t pa, uint32_t pb) {
            pa |= kOpaque;
            pb |= kOpaque;
            // The replacement is the target pixel with its own alpha, not forced opaque, so the
            // blend below still sees how transparent the target was.
            if (pa == A.key)
                pa = d;
            if (pb == B.key)
                pb = d;
            d = BlendArgbOpacity(pa, pb, r);
        });
    } else {
        GeneralRule<true>(target, x, y, width, height, A, B, p, r);
    }
}

void CrossFade(TArgbImageBase& target, int32_t ax, int32_t ay, TDrawParam& a, int32_t bx, int32_t by,
               TDrawParam& b, int32_t ratio) {
    if (!target.Bits())
        return;
    if (ratio <= 0)
        a.Draw(target, ax, ay);
    else if (ratio >= kFull)
        b.Draw(target, bx, by);
    const Placed pa = Place(target, a, ax, ay), pb = Place(target, b, bx, by);
    if (!pa.present && !pb.present)
        return;
    const int32_t p = a.GetOpacity();
    if (a.GetOp() != draw_mode::kOpNormal || b.GetOp() != a.GetOp() || b.GetOpacity() != p)
        return;
    const int32_t r = std::clamp(ratio, 0, kFull);
    // These reduced opacities serve the blits outside the overlap; CrossFadeArea gets the full p
    // and the ratio instead, so the share is not applied twice. With p = 200 and r = 64, a gets
    // 149 and b gets 50. The returns above come before this change, so they have nothing to
    // restore.
    a.SetOpacity((kFull - r) * p / kFull);
    b.SetOpacity(r * p / kFull);
    const TRect overlap = IntersectRect(pa.Dest(), pb.Dest());
    // With no shared area each drawable present is blitted whole at its reduced opacity, letting
    // the target show through as it fades.
    if (!pa.present || !pb.present || overlap.IsEmpty()) {
        if (pa.present)
            a.Blit(target, pa.x, pa.y, pa.source);
        if (pb.present)
            b.Blit(target, pb.x, pb.y, pb.source);
    } else {
        BlitAround(target, a, pa, overlap);
        BlitAround(target, b, pb, overlap);
        CrossFadeArea(target, overlap.left, overlap.top, a, pa.source.left + overlap.left - pa.x,
                      pa.source.top + overlap.top - pa.y, b, pb.source.left + overlap.left - pb.x,
                      pb.source.top + overlap.top - pb.y, overlap.Width(), overlap.Height(), p, r);
    }
    a.SetOpacity(p);
    b.SetOpacity(p);
}

// Gives both pictures the same operator, which CrossFade demands before it mixes. DrawWithOpacity
// and Covers look at the first picture's operator only, so the two must be kept equal afterwards.
void TCrossFadePair::SetPictures(TDrawableImage* first, TDrawableImage* second, uint32_t op) {
    first_ = first;
    second_ = second;
    if (first_)
        first_->SetOp(op);
    if (second_)
        second_->SetOp(op);
}

TSize TCrossFadePair::GetSize() const {
    // Width and height are maximised separately and positions are not counted: 100 x 40 and 60 x
    // 80 give 100 x 80. Without pictures the size is zero.
    TSize size{};
    for (const TDrawableImage* pic : {first_, second_})
        if (pic) {
            size.width = std::max(size.width, pic->GetSize().width);
            size.height = std::max(size.height, pic->GetSize().height);
        }
    return size;
}

void TCrossFadePair::DrawWithOpacity(TArgbImageBase& target, int32_t extra) {
    if (!IsVisible() || (!first_ && !second_))
        return;
    const int32_t blend = GetBlend() * extra / kFull;
    const int32_t mix = std::clamp(mix_, 0, kFull);
    int32_t keptFirst = 0, keptSecond = 0;
    // The pair's blend stands in for each picture's own during the draw; the old values return at
    // the end, so every path has to run through to there.
    if (first_) {
        keptFirst = first_->GetBlend();
        first_->SetBlend(blend);
    }
    if (second_) {
        keptSecond = second_->GetBlend();
        second_->SetBlend(blend);
    }
    // A lone picture still fades by its share, as if the other were fully transparent.
    if (!first_) {
        second_->DrawWithOpacity(target, mix);
    } else if (!second_) {
        first_->DrawWithOpacity(target, kFull - mix);
    } else {
        const uint32_t op = first_->GetOp();
        if (op == draw_mode::kOpNormal && blend > 0) {
            // The mix routine reads opacities, so the pair's own blend goes in through them.
            const int32_t o1 = first_->GetOpacity(), o2 = second_->GetOpacity();
            // Scaling by the same blend keeps equal opacities equal, as CrossFade requires: 200 at
            // blend 128 becomes 100 for both. CrossFade restores only these scaled values, so the
            // originals are put back below.
            if (blend < kFull) {
                first_->SetOpacity(o1 * blend / kFull);
                second_->SetOpacity(o2 * blend / kFull);
            }
            if (first_->IsVisible() && second_->IsVisible())
                CrossFade(target, first_->GetX(), first_->GetY(), *first_, second_->GetX(), second_->GetY(),
                          *second_, mix);
            first_->SetOpacity(o1);
            second_->SetOpacity(o2);
        } else if (op == draw_mode::kOpAdd || op == draw_mode::kOpMultiply) {
            // Each picture is drawn by its own operator at its share; a mix of 64 gives 191 to the
            // first and 64 to the second.
            first_->DrawWithOpacity(target, kFull - mix);
            second_->DrawWithOpacity(target, mix);
        }
        // Subtract has no cross-fade: nothing is drawn.
    }
    if (first_)
        first_->SetBlend(keptFirst);
    if (second_)
        second_->SetBlend(keptSecond);
}

// The mix value plays no part, since two plain copies hide the target at any ratio. The area must
// lie in the intersection of both, because outside it a single picture is drawn at a partial share
// and the target shows through.
bool TCrossFadePair::Covers(const TRect& area, int32_t extra) const {
    if (area.IsEmpty())
        return true;
    if (!IsVisible() || !first_ || !second_ || !first_->IsVisible() || !second_->IsVisible() ||
        GetBlend() * extra / kFull < kFull || first_->GetOp() != draw_mode::kOpNormal)
        return false;
    return ContainsRect(IntersectRect(first_->PlainCopyRect(), second_->PlainCopyRect()), area);
}
