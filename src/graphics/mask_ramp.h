// The mask ramp: turns the grey level of a mask into a coverage through a 256-entry table that
// the transition effects move frame by frame (identity, falling or rising ramp).
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/rect.h"

class TArgbImageBase;
class TGreyMask;

class TMaskRamp {
public:
    static constexpr int32_t kModeIdentity = 0;
    static constexpr int32_t kModeFalling = 1;
    static constexpr int32_t kModeRising = 2;

    TMaskRamp();
    TMaskRamp(const TMaskRamp&) = default;
    TMaskRamp& operator=(const TMaskRamp&) = default;

    // Paints the colour through the mask: coverage table[grey] (identity mode: grey, scaled by
    // the opacity); a drawing opacity other than the maximum becomes the maximum first.
    virtual void DrawColour(TArgbImageBase& target, int32_t x, int32_t y, uint32_t colour, const TRect& rect,
                            uint32_t opacity);
    virtual void DrawColourClipped(TArgbImageBase& target, int32_t x, int32_t y, uint32_t colour,
                                   uint32_t opacity);
    virtual ~TMaskRamp() = default;

    // The setters rebuild the table with the stored level, and only when the value changed.
    void SetMode(int32_t mode);
    void SetStep(int32_t step);
    void SetRange(int32_t range);
    void SetMaximum(int32_t maximum);
    // Setting a mask, even the same one, makes the coverage again: an owner that changes the
    // mask's pixels sets it again (or rebuilds the table).
    void SetGreyMask(TGreyMask* mask) {
        greyMask_ = mask;
        coverageKey_ = {};
    }
    // Stores the level and rebuilds the table.
    void Rebuild(int32_t level);

    TGreyMask* GreyMask() const { return greyMask_; }
    int32_t Mode() const { return mode_; }
    int32_t Maximum() const { return maximum_; }
    int32_t Step() const { return step_; }
    int32_t Range() const { return range_; }
    int32_t Level() const { return level_; }
    const uint8_t* Table() const { return table_; }
    // How often the table was rebuilt; lets the owner see that a repeated setter did nothing.
    uint32_t RebuildCount() const { return rebuilds_; }
    // table[grey] x opacity / 255 for every pixel of the mask, its rows packed at its width;
    // null without a mask. Made once for each table, mask and opacity, not on every draw.
    const uint8_t* Coverage(uint32_t opacity) const;

private:
    TGreyMask* greyMask_ = nullptr;  // not owned
    int32_t mode_ = kModeIdentity;
    int32_t maximum_ = 255;
    int32_t step_ = 1;
    int32_t range_ = 256;
    int32_t level_ = 0;
    uint8_t table_[256];
    uint32_t rebuilds_ = 0;

    struct CoverageKey {
        const uint8_t* bits = nullptr;
        int32_t width = 0, height = 0;
        uint32_t pitch = 0, rebuilds = 0, opacity = 0;
        friend bool operator==(const CoverageKey&, const CoverageKey&) = default;
    };
    mutable CoverageKey coverageKey_;
    mutable std::vector<uint8_t> coverage_;
};
