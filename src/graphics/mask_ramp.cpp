/*
 * Keeps a 256-entry table from grey level to coverage and paints a colour through a mask with it.
 * The setters and Rebuild refill the table and raise rebuilds_, which is part of the key under
 * which Coverage caches its buffer, so a changed table makes the next Coverage call compute
 * afresh. DrawColour blends pixel by pixel without that buffer, and DrawColourClipped fits the
 * placement before handing over to it.
 */
#include "graphics/mask_ramp.h"

#include <algorithm>
#include <cassert>

#include "graphics/argb_image.h"
#include "graphics/grey_mask.h"
#include "graphics/pixel_ops.h"

TMaskRamp::TMaskRamp() {
    for (int i = 0; i < 256; ++i)
        table_[i] = static_cast<uint8_t>(i);
}

void TMaskRamp::SetMode(int32_t mode) {
    if (mode == mode_)
        return;
    mode_ = mode;
    Rebuild(level_);
}

void TMaskRamp::SetStep(int32_t step) {
    if (step == step_)
        return;
    step_ = step;
    Rebuild(level_);
}

void TMaskRamp::SetRange(int32_t range) {
    if (range == range_)
        return;
    range_ = range;
    Rebuild(level_);
}

void TMaskRamp::SetMaximum(int32_t maximum) {
    if (maximum == maximum_)
        return;
    maximum_ = maximum;
    Rebuild(level_);
}

// Falling gives clamp(level - i * step), rising 255 minus that. With level 300 and step 2, falling
// entry 0 is 255, entry 100 is 100 and entries from 150 on are 0; rising has 0, 155 and 255 there.
void TMaskRamp::Rebuild(int32_t level) {
    level_ = level;
    ++rebuilds_;
    switch (mode_) {
        case kModeIdentity:
            for (int i = 0; i < 256; ++i)
                table_[i] = static_cast<uint8_t>(i);
            break;
        case kModeFalling:
        case kModeRising: {
            // 64 bits: a steep step times 255 entries must not wrap around into coverage.
            int64_t v = level;
            for (int i = 0; i < 256; ++i) {
                const auto cover = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
                table_[i] = mode_ == kModeFalling ? cover : static_cast<uint8_t>(255 - cover);
                v -= step_;
            }
            break;
        }
        default: return;  // other modes leave the table as it is, maximum included
    }
    // Scales in place, so it relies on the switch having just refilled the table; over an old
    // table it would apply twice. With a maximum of 128, entry 100 becomes 100 * 128 / 255 = 50. A
    // negative maximum counts as 0.
    if (maximum_ < 255) {
        const uint32_t maximum = static_cast<uint32_t>(std::max(maximum_, 0));
        for (auto& entry : table_)
            entry = static_cast<uint8_t>(entry * maximum / 255);
    }
}

const uint8_t* TMaskRamp::Coverage(uint32_t opacity) const {
    if (!greyMask_ || !greyMask_->Bits() || greyMask_->Width() <= 0 || greyMask_->Height() <= 0)
        return nullptr;
    const TGreyMask& mask = *greyMask_;
    // The key holds the mask's address and shape, not its pixels. Bits() is non-null here, so a
    // key reset by SetGreyMask cannot match.
    const CoverageKey key{mask.Bits(), mask.Width(), mask.Height(), mask.Pitch(), rebuilds_, opacity};
    if (key == coverageKey_ && !coverage_.empty())
        return coverage_.data();
    uint8_t scaled[256];
    for (uint32_t k = 0; k < 256; ++k)
        scaled[k] = static_cast<uint8_t>(table_[k] * opacity / 255);
    const auto w = static_cast<size_t>(mask.Width());
    // Resizing may move the buffer, so a pointer from an earlier call holds only until the
    // coverage is made again.
    coverage_.resize(w * static_cast<size_t>(mask.Height()));
    for (int32_t y = 0; y < mask.Height(); ++y) {
        const uint8_t* grey = mask.Row(y);
        uint8_t* out = coverage_.data() + static_cast<size_t>(y) * w;
        for (size_t x = 0; x < w; ++x)
            out[x] = scaled[grey[x]];
    }
    coverageKey_ = key;
    return coverage_.data();
}

void TMaskRamp::DrawColour(TArgbImageBase& target, int32_t x, int32_t y, uint32_t colour, const TRect& rect,
                           uint32_t opacity) {
    if (!greyMask_ || !greyMask_->Bits() || opacity == 0 || rect.IsEmpty())
        return;
    const TGreyMask& mask = *greyMask_;
    const bool inside = rect.left >= 0 && rect.top >= 0 && rect.right <= mask.Width() &&
                        rect.bottom <= mask.Height() && x >= 0 && y >= 0 &&
                        x + rect.Width() <= target.Width() && y + rect.Height() <= target.Height() &&
                        target.Bits();
    assert(inside);
    if (!inside)
        return;
    // The ramp modes carry the opacity inside the table, so a new opacity means a rebuild, while
    // repeated draws at one opacity skip it. Identity mode leaves maximum_ alone and scales the
    // grey through a local table.
    if (mode_ != kModeIdentity && static_cast<uint32_t>(maximum_) != opacity) {
        maximum_ = static_cast<int32_t>(opacity);
        Rebuild(level_);
    }
    const TOpacityTable scaled = MakeOpacityTable(opacity);
    for (int32_t j = 0; j < rect.Height(); ++j) {
        const uint8_t* grey = mask.Row(rect.top + j) + rect.left;
        uint32_t* out = target.Row(y + j) + x;
        for (int32_t i = 0; i < rect.Width(); ++i) {
            uint32_t a;
            if (mode_ != kModeIdentity)
                a = table_[grey[i]];
            else
                a = opacity == 255 ? grey[i] : scaled.value[grey[i]];
            // The colour's own alpha multiplies in as well: coverage 100 with alpha 128 blends at
            // 12800 / 255 = 50.
            out[i] = BlendArgbOpacity(out[i], colour, a);
        }
    }
}

void TMaskRamp::DrawColourClipped(TArgbImageBase& target, int32_t x, int32_t y, uint32_t colour,
                                  uint32_t opacity) {
    if (!greyMask_)
        return;
    TRect rect;
    if (ClipMaskPlacement(target, greyMask_->Width(), greyMask_->Height(), x, y, rect))
        DrawColour(target, x, y, colour, rect, opacity);
}
