// Screen effects: timed transitions from a sprite's picture (before) to a new one (after),
// drawn in the sprite's place while they run. The cut, the slices and the scrolls.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dwarf.h"
#include "graphics/cross_fade.h"
#include "graphics/drawable.h"
#include "graphics/grey_mask.h"
#include "graphics/mask_ramp.h"
#include "present/graphic_manager.h"
#include "present/sprite_state.h"

class TJobRegistry;
class gCore;

// The effect kinds; an effect's job code is kJobEffect + its kind. A slice names the way its
// edge moves, a scroll the way both pictures move.
namespace effect_kind {
inline constexpr int32_t kCut = 0x00;
inline constexpr int32_t kBlend = 0x01;          // mixer mode 0
inline constexpr int32_t kBlendAdd = 0x02;       // mixer mode 2
inline constexpr int32_t kBlendMultiply = 0x03;  // mixer mode 6
inline constexpr int32_t kMaskUp = 0x04;         // pattern 0..31
inline constexpr int32_t kMaskDown = 0x05;       // pattern 31..0
inline constexpr int32_t kMaskTent = 0x06;       // pattern 0..15, 15..0
inline constexpr int32_t kMaskBlocksRight = 0x07;
inline constexpr int32_t kMaskBlocksLeft = 0x08;
inline constexpr int32_t kSliceLeft = 0x09;
inline constexpr int32_t kSliceRight = 0x0A;
inline constexpr int32_t kSliceUp = 0x0B;
inline constexpr int32_t kSliceDown = 0x0C;
inline constexpr int32_t kAlphaMaskWipe = 0x0D;
inline constexpr int32_t kScrollRight = 0x0E;
inline constexpr int32_t kScrollLeft = 0x0F;
inline constexpr int32_t kScrollDown = 0x10;
inline constexpr int32_t kScrollUp = 0x11;
static_assert(kScrollUp == kLastEffectKind);
}  // namespace effect_kind

inline constexpr int32_t kProgressEnd = 8192;

// Progress in 1/8192 of the time, capped at the end; a time below 1 is the end at once.
// In 64 bits: shifted 32-bit times of 2^18 ms and more would never reach the end.
int32_t EffectProgress(int64_t elapsed, int32_t time);
// The default time of an effect kind (0 for the cut).
int32_t EffectDefaultTime(int32_t kind);
// Entry i of the shake's sine table: 256 sin(2 pi i / 256), rounded; 320 entries.
int32_t SineEntry(int32_t i);

// What an effect needs of the engine and the stage; the core-backed one is made with the job.
class TEffectEnv {
public:
    virtual ~TEffectEnv() = default;
    virtual uint32_t Now() = 0;
    // Skipping, or screen effects switched off: every effect is a cut.
    virtual bool CutShort() = 0;
    virtual TSize Screen() const = 0;
    virtual void MergeDown(int32_t sprite) = 0;
    // Paused graphic jobs go on when an effect starts unpaused.
    virtual void ResumeGraphicJobs() = 0;
    // A loaded effect's sprite: 0..255, 256 the background centre; null for others.
    virtual gDwarfSprite* SpriteOf(int32_t no) = 0;
    virtual TStageHost* StageHost() = 0;
    // A graphic job's first frame: the core draws again and the input's edges go.
    virtual void OnJobStart() {}
};

// The environment over the core and its stage.
std::unique_ptr<TEffectEnv> MakeCoreEffectEnv(gCore& core);

// The "GrDwarf" record of a job on a sprite: the job's "Dwarf" record, then the sprite's
// number as "Layer" (-1 for none). Loading sets `sprite` to the environment's sprite of that
// number, then throws TError 0x100D with `noSprite` for a number below -1 or without a sprite.
void SerializeSpriteLayer(TSerializer& archive, Dwarf& job, gDwarfSprite*& sprite, TEffectEnv& env,
                          const char16_t* noSprite);

class GrDwarfEffect : public GrDwarf, public TSpriteEffect, public TStyledJob {
public:
    // Options: bit 0 not blocking, bit 1 paused, bit 2 merge down at the end.
    static constexpr int32_t kOptNoBlock = 1, kOptPaused = 2, kOptMerge = 4;

    GrDwarfEffect(int32_t code, std::unique_ptr<TEffectEnv> env);
    // The sprite forgets this effect: a job deleted without Finish leaves no dangling link.
    ~GrDwarfEffect() override;

    int32_t JobCode() const override { return code_; }
    bool IsResident() const override { return false; }
    bool HasNoData() const override { return false; }
    void OnStart() override;
    bool Process() override;
    void Finish() override;
    // Record "GrDwarfEffect": "GrDwarf" with the sprite's number as "Layer", "Abort", "Time",
    // "SprAfter", "NowTime" as the elapsed time; then the kind's record. Loading links the
    // sprite again and takes its picture as the before picture and its options.
    void Serialize(TSerializer& archive) override;

    // TSpriteEffect
    void Draw(TLayerList& layers, int32_t layer, int32_t level) override;
    bool DrawsInPlace() const override { return true; }
    // TStyledJob: the style's time (-1 the kind's default).
    void SetStyle(int32_t time, TDibGreyMask* /*mask*/) override { Time = time; }

    // The sprite's picture is the before picture, which the sprite keeps until the end
    // replaces it with `after`. The options stay in the low byte of the sprite's Flag, where a
    // loaded effect finds them again.
    void Start(gDwarfSprite& sprite, std::unique_ptr<TStageObject> after, int32_t options);

    int32_t Kind() const { return code_ & 0xFF; }
    int32_t Progress() const { return progress_; }
    TStageObject* Before() const { return before_; }
    TStageObject* After() const { return after_.get(); }

    uint8_t Abort = 0;
    int32_t Time = -1;
    uint32_t NowTime = 0;

protected:
    // The pictures for the current progress.
    virtual void DrawPictures(TArgbImageBase& target);
    // Whether DrawPictures now writes every pixel of `area` without reading what lies under
    // (see TLayoutItem::Covers). The base: the after picture, drawn last, covers it alone.
    virtual bool PicturesCover(const TRect& area) const;
    // Puts the pictures where this frame draws them, before the layers are drawn.
    virtual void PlacePictures() {}
    // The kind's step for the elapsed time: the progress, and Abort at the end.
    virtual void Advance(int64_t elapsed);
    // Marks both pictures' areas for the screen's next redraw.
    void RedrawPictures();
    // The last steps of Finish before the pictures are handed on.
    virtual void FinishKind() {}
    // The kind's own steps at the end of Start.
    virtual void StartKind() {}
    // The kind's record; loading sets up again what Start did, at the saved state.
    virtual void SerializeKind(TSerializer& /*archive*/) {}
    TEffectEnv& Env() { return *env_; }
    const TEffectEnv& Env() const { return *env_; }

    int32_t progress_ = 0;
    int32_t level_ = 255;
    TStageObject* before_ = nullptr;  // the sprite's, until the end gives it back
    std::unique_ptr<TStageObject> after_;

private:
    class Canvas : public TLayoutItem {
    public:
        explicit Canvas(GrDwarfEffect& owner) : owner_(owner) {}
        TSize GetSize() const override { return owner_.env_->Screen(); }
        void Resize(int32_t, int32_t) override {}
        void Draw(TArgbImageBase& target) override { owner_.DrawPictures(target); }
        bool Covers(const TRect& area, int32_t extra) const override {
            return IsVisible() && GetBlend() * extra / 255 > 0 && owner_.PicturesCover(area);
        }
        uint16_t GetKind() const override { return 0; }

    private:
        GrDwarfEffect& owner_;
    };

    int32_t code_;
    std::unique_ptr<TEffectEnv> env_;
    gDwarfSprite* sprite_ = nullptr;  // not owned
    int32_t options_ = 0;
    Canvas canvas_{*this};
};

// The blend kinds: a dissolve through the mixer in mode 0, 2 (add) or 6 (multiply) when both
// pictures are plain or script pictures; else both drawn at opacities that dip in the middle.
class GdeBlend : public GrDwarfEffect {
public:
    static constexpr int32_t kTarget = 255;
    using GrDwarfEffect::GrDwarfEffect;
    ~GdeBlend() override;

    int32_t Value() const { return value_; }
    bool Mixing() const { return mixing_; }

protected:
    void StartKind() override;
    void SerializeKind(TSerializer& archive) override;
    void Advance(int64_t elapsed) override;
    void DrawPictures(TArgbImageBase& target) override;
    bool PicturesCover(const TRect& area) const override;
    void FinishKind() override;

private:
    // The two pictures' opacities while they are not mixed.
    int32_t BeforeOpacity() const;
    int32_t AfterOpacity() const;

    TCrossFadePair mixer_;
    bool mixing_ = false;
    int32_t value_ = 0;
    uint32_t beforeOp_ = 0, afterOp_ = 0;
};

// The one-row pattern of a mask kind for a screen width, and the ramps' range b; empty for
// other kinds.
struct TMaskPattern {
    std::vector<uint8_t> entries;
    int32_t range = 0;
};
TMaskPattern MakeMaskPattern(int32_t kind, int32_t width);

// The mask kinds: a wipe through a pattern tiled over the screen; the after picture shows
// where the pattern is below the current step, the before picture elsewhere.
class GdeMask : public GrDwarfEffect {
public:
    static constexpr int32_t kStep = 256;
    using GrDwarfEffect::GrDwarfEffect;
    ~GdeMask() override;

    int32_t Steps() const { return (kStep + 1) * pattern_.range / 256 + 1; }
    const TMaskRamp& BeforeRamp() const { return ramps_[0]; }

protected:
    void StartKind() override;
    void SerializeKind(TSerializer& archive) override;
    void Advance(int64_t elapsed) override;
    void DrawPictures(TArgbImageBase& target) override;
    void FinishKind() override;

private:
    void SetUp(int32_t progress);
    void SetProgress(int32_t p, bool force);

    TMaskPattern pattern_;
    TGreyMask mask_;
    TMaskRamp ramps_[2];
};

// The alpha mask: a wipe through the style's grey mask, step by step over (8 + 1) x 256
// steps. Without a mask only the after picture is drawn.
class GdeAMask : public GrDwarfEffect {
public:
    static constexpr int32_t kStep = 8, kRange = 256, kTotal = (kStep + 1) * kRange;
    using GrDwarfEffect::GrDwarfEffect;
    ~GdeAMask() override;
    void SetStyle(int32_t time, TDibGreyMask* mask) override {
        GrDwarfEffect::SetStyle(time, mask);
        mask_ = mask;
    }
    int32_t Current() const { return current_; }

protected:
    void StartKind() override;
    void SerializeKind(TSerializer& archive) override;
    void Advance(int64_t elapsed) override;
    void DrawPictures(TArgbImageBase& target) override;
    void FinishKind() override;

private:
    void SetUp(int32_t current);
    void SetCurrent(int32_t current);

    TDibGreyMask* mask_ = nullptr;  // the style's, held by its bank
    int32_t current_ = 0;
    TMaskRamp ramps_[2];
};

// The slices: the after picture revealed from one edge.
class GdeSlice : public GrDwarfEffect {
public:
    using GrDwarfEffect::GrDwarfEffect;

protected:
    void SerializeKind(TSerializer& archive) override;
    void DrawPictures(TArgbImageBase& target) override;
    bool PicturesCover(const TRect& area) const override;

private:
    // The picture drawn whole, the one drawn past the edge, and the rectangle past the edge.
    struct Split {
        TStageObject* whole;
        TStageObject* part;
        TRect rest;
    };
    Split SplitNow() const;
};

// The scrolls: both pictures move across the screen.
class GdeScroll : public GrDwarfEffect {
public:
    using GrDwarfEffect::GrDwarfEffect;
    ~GdeScroll() override;

    int32_t BeforeX = 0, BeforeY = 0, AfterX = 0, AfterY = 0;

protected:
    void DrawPictures(TArgbImageBase& target) override;
    bool PicturesCover(const TRect& area) const override;
    void PlacePictures() override;
    void FinishKind() override;
    void StartKind() override;
    void SerializeKind(TSerializer& archive) override;

private:
    void Place(int32_t d);
};

// The kind's effect over an environment, or null for a kind that is not built.
std::unique_ptr<GrDwarfEffect> MakeScreenEffect(int32_t code, std::unique_ptr<TEffectEnv> env);
// The effect makers for the kinds that are built.
void RegisterScreenEffects(TJobRegistry& registry);
