/*
 * Runs the timed transitions that replace a sprite's picture with another one. Start links the job
 * to the sprite, borrows the sprite's present picture as before_ and takes ownership of after_;
 * OnStart sets the time base, and Process then feeds the elapsed time to Advance. When Advance
 * reaches the end it sets Abort, and the next Process calls Finish, which undoes what the kind did
 * to the pictures and moves after_ into the sprite. The kinds differ in how they turn time into a
 * position and how they draw from it. TCoreEffectEnv supplies clock, stage and skip state from the
 * core.
 */
#include "present/screen_effect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "core/error.h"
#include "core/serializer.h"
#include "engine/core.h"
#include "engine/settings.h"
#include "engine/system.h"
#include "graphics/argb_image.h"
#include "graphics/blend_modes.h"
#include "media/input_manager.h"

using namespace effect_kind;

// Progress is elapsed * 8192 / time, capped at kProgressEnd: 250 of 500 gives 2048000 / 500 =
// 4096. The shift is done in 64 bits, so a long wait does not overflow it. A time below 1 counts
// as already over, which also keeps zero out of the division.
int32_t EffectProgress(int64_t elapsed, int32_t time) {
    if (time < 1)
        return kProgressEnd;
    if (elapsed < 0)
        return 0;
    return static_cast<int32_t>(std::min<int64_t>((elapsed << 13) / time, kProgressEnd));
}

int32_t EffectDefaultTime(int32_t kind) {
    if (kind <= 0 || kind > kLastEffectKind)
        return 0;
    // The comparison relies on the numeric order of the kinds: those up to kMaskTent take 500, the
    // later ones 2000.
    return kind <= kMaskTent ? 500 : 2000;
}

// A sine scaled to 256 with 256 entries to a full turn: entry 64 is 256, entry 128 is 0, entry 192
// is -256. The table holds one and a quarter turns and is filled on the first call; an index
// outside it gives 0.
int32_t SineEntry(int32_t i) {
    static const std::array<int16_t, 320> table = [] {
        std::array<int16_t, 320> t{};
        for (size_t k = 0; k < t.size(); ++k)
            t[k] = static_cast<int16_t>(
                std::lround(256.0 * std::sin(2.0 * std::numbers::pi * double(k) / 256.0)));
        return t;
    }();
    return i >= 0 && i < int32_t(table.size()) ? table[size_t(i)] : 0;
}

void SerializeSpriteLayer(TSerializer& archive, Dwarf& job, gDwarfSprite*& sprite, TEffectEnv& env,
                          const char16_t* noSprite) {
    TSerialSection dwarf(archive, u"GrDwarf");
    // The qualified call runs the base record only. A virtual call would come back to
    // GrDwarfEffect::Serialize, which calls this function, and never end.
    job.Dwarf::Serialize(archive);
    int32_t layer = sprite ? sprite->No : -1;
    archive.SerializeInt16(u"Layer", layer);
    if (archive.IsLoading()) {
        sprite = layer >= 0 ? env.SpriteOf(layer) : nullptr;
        // Only -1 may stand for no sprite. A lower number, or one the env has no sprite for, stops
        // the loading instead of leaving the job without its picture.
        if (layer < -1 || (layer >= 0 && !sprite))
            throw TError(kErrorSectionMismatch, noSprite);
    }
    dwarf.Close();
}

// ---- GrDwarfEffect ----

GrDwarfEffect::GrDwarfEffect(int32_t code, std::unique_ptr<TEffectEnv> env)
    : code_(code), env_(std::move(env)) {}

GrDwarfEffect::~GrDwarfEffect() {
    // The link is cleared only while it still points here, so an effect started later on the same
    // sprite keeps its own.
    if (sprite_ && sprite_->Effect() == this)
        sprite_->SetEffect(nullptr);
}

void GrDwarfEffect::Start(gDwarfSprite& sprite, std::unique_ptr<TStageObject> after, int32_t options) {
    sprite_ = &sprite;
    options_ = options & 0xFF;
    // The low byte of the sprite's Flag carries the options; Serialize does not write them itself
    // but reads them back from there after loading.
    sprite.Flag = (sprite.Flag & ~0xFF) | options_;
    sprite.SetEffect(this);
    SetBlocking((options & kOptNoBlock) == 0);
    SetPaused((options & kOptPaused) != 0);
    if (!IsPaused())
        env_->ResumeGraphicJobs();
    Abort = 0;
    // A Time of -1 asks for the default of the kind; other values are kept as they are.
    if (Time == -1)
        Time = EffectDefaultTime(Kind());
    NowTime = 0;
    progress_ = 0;
    // before_ stays the sprite's property and is only borrowed, while after_ is owned here until
    // Finish. StartKind comes last because the kinds read both pointers.
    before_ = sprite.Object();
    after_ = std::move(after);
    StartKind();
}

void GrDwarfEffect::OnStart() {
    Abort = 0;
    // Elapsed time is measured from here and not from Start, so OnStart has to run before the
    // first Process.
    NowTime = env_->Now();
    env_->OnJobStart();
}

bool GrDwarfEffect::Process() {
    if (Abort || env_->CutShort()) {
        Finish();
        return false;
    }
    // The cut has no progress: it ends on its first frame.
    if (Kind() == kCut) {
        Finish();
        return false;
    }
    // When this step reaches the end, true is still returned: the full position can be drawn once,
    // and the next call finds Abort set and finishes.
    Advance(int64_t(env_->Now()) - NowTime);
    return true;
}

void GrDwarfEffect::Advance(int64_t elapsed) {
    const int32_t previous = progress_;
    progress_ = EffectProgress(elapsed, Time);
    if (progress_ >= kProgressEnd)
        Abort = 1;
    // Several calls can fall on the same progress value; they cause no redraw.
    if (progress_ != previous)
        RedrawPictures();
}

// The screen redraws only what was invalidated: a step of the effect marks both pictures.
void GrDwarfEffect::RedrawPictures() {
    if (before_)
        before_->RedrawObject();
    if (after_)
        after_->RedrawObject();
}

void GrDwarfEffect::Finish() {
    // A second call does nothing, so Finish may be called from outside as well as from Process.
    if (IsEnded())
        return;
    progress_ = kProgressEnd;
    // FinishKind needs both pictures alive, since it takes masks, operations and offsets off them.
    // It must therefore run before the sprite gets its new picture and drops the old one.
    FinishKind();
    gDwarfSprite* sprite = sprite_;
    sprite_ = nullptr;
    // A sprite that dropped the link first is being let go (a reset): nothing is merged then.
    const bool releasing = sprite && sprite->Effect() != this;
    if (sprite && !releasing)
        sprite->SetEffect(nullptr);
    // after_ is marked for redraw before the move empties the pointer. MergeDown is given only the
    // sprite's number, so the new picture has to be in the sprite by then.
    if (sprite) {
        if (after_)
            after_->RedrawObject();
        // The sprite lets its before picture go, which gives its bank references back.
        before_ = nullptr;
        sprite->SetObject(std::move(after_));
        if ((options_ & kOptMerge) && !releasing)
            env_->MergeDown(sprite->No);
    }
    before_ = nullptr;
    after_.reset();
    SetEnded(true);
}

void GrDwarfEffect::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"GrDwarfEffect");
    SerializeSpriteLayer(archive, *this, sprite_, *env_, u"Layer: no sprite for the effect");
    archive.SerializeByte(u"Abort", Abort);
    archive.SerializeInt32(u"Time", Time);
    if (archive.IsStoring()) {
        SaveGraphicObject(archive, u"SprAfter", after_.get());
    } else {
        TStageHost* host = env_->StageHost();
        if (!host)
            throw TError(kErrorSectionMismatch, u"SprAfter: no stage");
        SerializeGraphicObject(archive, u"SprAfter", after_, *host);
    }
    // The time already spent is stored, not the start time, because the clock may read differently
    // after loading. With 200 spent and a clock at 5000, loading sets NowTime to 4800 and the
    // effect goes on from where it was.
    int32_t elapsed = static_cast<int32_t>(env_->Now() - NowTime);
    archive.SerializeInt32(u"NowTime", elapsed);
    if (archive.IsLoading()) {
        NowTime = env_->Now() - static_cast<uint32_t>(elapsed);
        options_ = sprite_ ? sprite_->Flag & 0xFF : 0;
        // The before picture is not in this record; it is taken from the sprite, which must
        // already have its picture when the effect is loaded.
        before_ = sprite_ ? sprite_->Object() : nullptr;
        if (sprite_)
            sprite_->SetEffect(this);
    }
    // The kind's part comes last because on loading it attaches mixers or masks to before_ and
    // after_, which are only known now.
    SerializeKind(archive);
    section.Close();
}

void GrDwarfEffect::Draw(TLayerList& layers, int32_t layer, int32_t level) {
    // The level is kept because DrawPictures and PicturesCover use it later. With a negative layer
    // the pictures are placed but nothing is added to be drawn.
    level_ = level;
    PlacePictures();
    if (layer >= 0)
        layers.AddToLayer(static_cast<size_t>(layer), &canvas_);
}

void GrDwarfEffect::DrawPictures(TArgbImageBase& target) {
    if (after_)
        after_->Item().DrawWithOpacity(target, level_);
}

bool GrDwarfEffect::PicturesCover(const TRect& area) const {
    return after_ && after_->Item().Covers(area, level_);
}

// ---- blend ----

namespace {

TDrawableImage* MixablePicture(TStageObject* object) {
    // Only objects of these two kinds whose item is a TDrawableImage can go through the mixer.
    // Null for the others makes GdeBlend fade the two pictures separately.
    if (!object || (object->Kind() != 1 && object->Kind() != AnisObjEx::kKind))
        return nullptr;
    return dynamic_cast<TDrawableImage*>(&object->Item());
}

}  // namespace

// Deleted without Finish: the sprite's picture draws as its own again.
GdeBlend::~GdeBlend() {
    // After FinishKind mixing_ is false and nothing happens here. Only the before picture is
    // restored, because the sprite keeps it while after_ goes with the effect.
    if (auto* first = mixing_ ? MixablePicture(before_) : nullptr)
        first->SetOp(beforeOp_);
}

void GdeBlend::SerializeKind(TSerializer& archive) {
    TSerialSection section(archive, u"GdeBlend");
    TSerialSection mix(archive, u"BlendMix");
    // The value goes through a local because StartKind resets value_ to 0 on loading.
    int32_t value = value_;
    archive.SerializeInt32(u"Value", value);
    mix.Close();
    section.Close();
    if (archive.IsLoading()) {
        // The mixer is made again over the pictures, at the saved value.
        StartKind();
        value_ = std::clamp(value, 0, kTarget);
        progress_ = value_ * kProgressEnd / kTarget;
        if (mixing_)
            mixer_.SetMix(value_);
    }
}

void GdeBlend::StartKind() {
    value_ = 0;
    TDrawableImage* first = MixablePicture(before_);
    TDrawableImage* second = MixablePicture(after_.get());
    // Mixing needs both pictures. With one missing or not mixable, DrawPictures draws each with an
    // opacity of its own.
    mixing_ = first && second;
    if (!mixing_)
        return;
    // The mixer sets both pictures' operation bits; they get their own back at the end.
    beforeOp_ = first->GetOp();
    afterOp_ = second->GetOp();
    const int32_t kind = Kind();
    mixer_.SetPictures(first, second,
                       kind == kBlendAdd        ? draw_mode::kOpAdd
                       : kind == kBlendMultiply ? draw_mode::kOpMultiply
                                                : draw_mode::kOpNormal);
    mixer_.SetMix(0);
}

void GdeBlend::Advance(int64_t elapsed) {
    // A Time below 1 jumps straight to the target, and a negative elapsed counts as 0. The product
    // is 64-bit and is capped before it is narrowed.
    const int64_t value = Time < 1 ? kTarget : std::max<int64_t>(elapsed, 0) * kTarget / Time;
    const int32_t previous = value_;
    value_ = static_cast<int32_t>(std::min<int64_t>(value, kTarget));
    progress_ = value_ * kProgressEnd / kTarget;
    // This test stands before the early return, so the effect also ends when the value was already
    // at the target.
    if (value_ == kTarget)
        Abort = 1;
    if (value_ == previous)
        return;
    if (mixing_)
        mixer_.SetMix(value_);
    RedrawPictures();
}

// Alone, each picture fades straight; together both stay up a little in the middle.
int32_t GdeBlend::BeforeOpacity() const {
    if (!after_)
        return (kTarget - value_) * level_ / 255;
    // The sine term is 0 at both ends and largest in the middle: there the index is 63 or 64, the
    // entry is 256, and 256 / 3 adds 85 to the linear share. The sum is capped at 255 and then
    // scaled by the layer's level.
    return std::min(kTarget - value_ + SineEntry(value_ * 128 / kTarget) / 3, 255) * level_ / 255;
}

int32_t GdeBlend::AfterOpacity() const {
    if (!before_)
        return value_ * level_ / 255;
    return std::min(value_ + SineEntry(value_ * 128 / kTarget) / 3, 255) * level_ / 255;
}

void GdeBlend::DrawPictures(TArgbImageBase& target) {
    if (mixing_) {
        mixer_.DrawWithOpacity(target, level_);
        return;
    }
    if (before_)
        before_->Item().DrawWithOpacity(target, BeforeOpacity());
    if (after_)
        after_->Item().DrawWithOpacity(target, AfterOpacity());
}

// The after picture is drawn over the before one, so either covering the area is enough.
bool GdeBlend::PicturesCover(const TRect& area) const {
    if (mixing_)
        return mixer_.Covers(area, level_);
    return (after_ && after_->Item().Covers(area, AfterOpacity())) ||
           (before_ && before_->Item().Covers(area, BeforeOpacity()));
}

void GdeBlend::FinishKind() {
    value_ = kTarget;
    if (mixing_) {
        // The pictures get their operations back only after the last SetMix. The mixer then lets
        // go of both pointers, since the before picture is about to be released and the after one
        // moves to the sprite.
        mixer_.SetMix(kTarget);
        if (auto* first = MixablePicture(before_))
            first->SetOp(beforeOp_);
        if (auto* second = MixablePicture(after_.get()))
            second->SetOp(afterOp_);
        mixer_.SetPictures(nullptr, nullptr, 0);
        mixing_ = false;
    } else if (after_) {
        // Without the mixer the after picture is set to the full blend value before the sprite
        // takes it over.
        after_->SetBlendValue(kTarget);
    }
}

// ---- masks ----

TMaskPattern MakeMaskPattern(int32_t kind, int32_t width) {
    TMaskPattern pattern;
    // Each of these patterns has 32 entries. Up counts 0 to 31, down 31 to 0, and the tent goes 0
    // to 15 and back from 15 to 0, so its range is 16 instead of 32.
    if (kind == kMaskUp || kind == kMaskDown || kind == kMaskTent) {
        pattern.entries.resize(32);
        for (int32_t i = 0; i < 32; ++i)
            pattern.entries[size_t(i)] = uint8_t(kind == kMaskUp     ? i
                                                 : kind == kMaskDown ? 31 - i
                                                                     : (i < 16 ? i : 31 - i));
        pattern.range = kind == kMaskTent ? 16 : 32;
        return pattern;
    }
    if (kind != kMaskBlocksRight && kind != kMaskBlocksLeft)
        return pattern;
    // At least one column is kept, so a screen width of 0, as reported without a stage, still
    // gives a mask that can be created.
    width = std::clamp(width, 1, 0x10000);
    const int32_t n = width / 16;
    pattern.range = n + 16;
    pattern.entries.resize(size_t(width));
    // Columns past the last whole block continue it, capped at the last step, so a width that
    // is not a multiple of 16 still fills every entry.
    const int32_t lastBlock = std::max(n - 1, 0);
    for (int32_t i = 0; i < width; ++i) {
        // An entry is the block's number plus the column inside the block, so blocks start one
        // after another and each fills column by column. At width 640 there are 40 blocks and the
        // range is 56; column 100 is block 6, column 4, giving 10 to the right and 33 + 4 = 37 to
        // the left. At width 650, column 649 stays in block 39 with j = 25, and 64 is capped to
        // 55.
        const int32_t place = std::min(i / 16, lastBlock);
        const int32_t k = kind == kMaskBlocksRight ? place : std::max(n - 1 - place, 0);
        const int32_t j = i - 16 * place;
        pattern.entries[size_t(i)] = uint8_t(std::min(k + j, pattern.range - 1));
    }
    return pattern;
}

namespace {

void SetPictureMask(TStageObject* object, TMaskRamp* ramp) {
    // A null ramp takes the mask off. Images and sprites have different setters, and an item that
    // is neither stays unmasked.
    if (!object)
        return;
    if (auto* image = dynamic_cast<TDrawableImage*>(&object->Item()))
        image->SetMask(ramp);
    else if (auto* sprite = dynamic_cast<TSprite*>(&object->Item()))
        sprite->SetMaskRamp(ramp);
}

}  // namespace

// The before picture belongs to the sprite and can outlive the effect, so it must not keep a
// pointer to a ramp stored in this object.
GdeMask::~GdeMask() { SetPictureMask(before_, nullptr); }

void GdeMask::StartKind() { SetUp(0); }

void GdeMask::SerializeKind(TSerializer& archive) {
    TSerialSection section(archive, u"GdeMask");
    int32_t progress = progress_;
    archive.SerializeInt32(u"Progress", progress);
    section.Close();
    // Only the progress is saved; pattern, mask and ramps are made again from the kind and the
    // present screen width.
    if (archive.IsLoading())
        SetUp(std::clamp(progress, 0, kProgressEnd));
}

void GdeMask::SetUp(int32_t progress) {
    // The mask is a single row with one column per pattern entry, and both ramps read it. The
    // before picture gets the rising ramp and the after picture the falling one.
    pattern_ = MakeMaskPattern(Kind(), Env().Screen().width);
    mask_.Free();
    mask_.Create(int32_t(pattern_.entries.size()), 1);
    std::copy(pattern_.entries.begin(), pattern_.entries.end(), mask_.Row(0));
    const int32_t modes[2] = {TMaskRamp::kModeRising, TMaskRamp::kModeFalling};
    for (int i = 0; i < 2; ++i) {
        ramps_[i].SetGreyMask(&mask_);
        ramps_[i].SetMode(modes[i]);
        ramps_[i].SetStep(kStep);
        ramps_[i].SetRange(pattern_.range);
    }
    progress_ = progress;
    // The rebuild is forced because progress_ already equals the new value and the ramps would
    // otherwise be left unbuilt.
    SetProgress(progress, true);
    SetPictureMask(before_, &ramps_[0]);
    SetPictureMask(after_.get(), &ramps_[1]);
}

void GdeMask::SetProgress(int32_t p, bool force) {
    const int64_t steps = Steps();
    // The ramps change only in whole steps, so they are rebuilt and the pictures redrawn only when
    // the step differs. With 48 steps, half the progress is step 24, and Rebuild gets 24 * 256 =
    // 6144.
    const int64_t s = steps * p / kProgressEnd;
    if (!force && s == steps * progress_ / kProgressEnd) {
        progress_ = p;
        return;
    }
    progress_ = p;
    for (auto& ramp : ramps_)
        ramp.Rebuild(static_cast<int32_t>(s * 256));
    if (before_)
        before_->RedrawObject();
    if (after_)
        after_->RedrawObject();
}

void GdeMask::Advance(int64_t elapsed) {
    const int32_t p = EffectProgress(elapsed, Time);
    if (p >= kProgressEnd)
        Abort = 1;
    SetProgress(p, false);
}

void GdeMask::DrawPictures(TArgbImageBase& target) {
    if (before_)
        before_->Item().DrawWithOpacity(target, level_);
    if (after_)
        after_->Item().DrawWithOpacity(target, level_);
}

void GdeMask::FinishKind() {
    SetProgress(kProgressEnd, true);
    // Both masks come off here: the after picture moves to the sprite and would otherwise point to
    // a ramp that goes with this job.
    SetPictureMask(before_, nullptr);
    SetPictureMask(after_.get(), nullptr);
}

// ---- alpha mask ----

GdeAMask::~GdeAMask() { SetPictureMask(before_, nullptr); }

void GdeAMask::StartKind() { SetUp(0); }

void GdeAMask::SerializeKind(TSerializer& archive) {
    TSerialSection section(archive, u"GdeAMask");
    int32_t current = current_;
    archive.SerializeInt32(u"Process", current);
    section.Close();
    if (archive.IsLoading()) {
        SetUp(std::clamp(current, 0, kTotal));
        // progress_ is not stored for this kind; it follows from the restored position.
        progress_ = static_cast<int32_t>(int64_t(current_) * kProgressEnd / kTotal);
    }
}

void GdeAMask::SetUp(int32_t current) {
    const int32_t modes[2] = {TMaskRamp::kModeRising, TMaskRamp::kModeFalling};
    for (int i = 0; i < 2; ++i) {
        ramps_[i].SetGreyMask(mask_);
        ramps_[i].SetMode(modes[i]);
        ramps_[i].SetStep(kStep);
        ramps_[i].SetRange(kRange);
    }
    // -1 is outside the positions used, so SetCurrent cannot take its early return and the ramps
    // are built even at position 0.
    current_ = -1;
    SetCurrent(current);
    // mask_ may be null. The pictures then get no ramp, and DrawPictures shows the after picture
    // alone.
    if (mask_) {
        SetPictureMask(before_, &ramps_[0]);
        SetPictureMask(after_.get(), &ramps_[1]);
    }
}

void GdeAMask::SetCurrent(int32_t current) {
    if (current == current_)
        return;
    current_ = current;
    for (auto& ramp : ramps_)
        ramp.Rebuild(current);
    if (before_)
        before_->RedrawObject();
    if (after_)
        after_->RedrawObject();
}

void GdeAMask::Advance(int64_t elapsed) {
    // The position runs from 0 to kTotal and goes to Rebuild as it is, without the whole steps of
    // GdeMask. A Time below 1 means the end at once.
    const int64_t current = Time < 1 ? kTotal : std::max<int64_t>(elapsed, 0) * kTotal / Time;
    SetCurrent(static_cast<int32_t>(std::min<int64_t>(current, kTotal)));
    progress_ = static_cast<int32_t>(int64_t(current_) * kProgressEnd / kTotal);
    if (current_ == kTotal)
        Abort = 1;
}

void GdeAMask::DrawPictures(TArgbImageBase& target) {
    if (before_ && mask_)
        before_->Item().DrawWithOpacity(target, level_);
    if (after_)
        after_->Item().DrawWithOpacity(target, level_);
}

void GdeAMask::FinishKind() {
    SetCurrent(kTotal);
    SetPictureMask(before_, nullptr);
    SetPictureMask(after_.get(), nullptr);
}

// ---- slices and scrolls ----

namespace {

// Draws the item inside the rectangle only; the target's own clip is kept.
void DrawClipped(TLayoutItem& item, TArgbImageBase& target, const TRect& rect, int32_t level) {
    // The clip set here is the overlap with the old one, so drawing never leaves the area the
    // caller allowed. A target that had no clip is reset and not given its old rectangle, since
    // setting that would leave it marked as clipped.
    const bool hadClip = (target.Flags() & TArgbImageBase::kFlagClipSet) != 0;
    const TRect kept = target.ClipRect();
    target.SetClipRect(IntersectRect(rect, hadClip ? kept : target.Bounds()));
    item.DrawWithOpacity(target, level);
    if (hadClip)
        target.SetClipRect(kept);
    else
        target.ResetClip();
}

bool IsVertical(int32_t kind) {
    return kind == kSliceUp || kind == kSliceDown || kind == kScrollDown || kind == kScrollUp;
}

}  // namespace

void GdeSlice::SerializeKind(TSerializer& archive) {
    TSerialSection section(archive, u"GdeSlice");
    archive.SerializeInt32(u"Progress", progress_);
    // Nothing has to be rebuilt after loading, because SplitNow works out the edge from progress_
    // on each call. The clamp keeps that edge on the screen.
    progress_ = std::clamp(progress_, 0, kProgressEnd);
    section.Close();
}

GdeSlice::Split GdeSlice::SplitNow() const {
    const TSize screen = Env().Screen();
    const int32_t kind = Kind();
    const bool vertical = IsVertical(kind);
    const int64_t extent = vertical ? screen.height : screen.width;
    // An edge that moves left or up shows the after picture past it; right or down the before.
    const bool afterPast = kind == kSliceLeft || kind == kSliceUp;
    // With a width of 800 and a quarter of the progress, a slice to the right has its edge at 200:
    // the after picture is whole and the before one is drawn over it from 200 to 800. A slice to
    // the left has its edge at 600, with the before picture whole and the after one drawn from 600
    // to 800.
    const int32_t edge = static_cast<int32_t>(
        (afterPast ? int64_t(kProgressEnd - progress_) : int64_t(progress_)) * extent / kProgressEnd);
    Split split;
    split.whole = afterPast ? before_ : after_.get();
    split.part = afterPast ? after_.get() : before_;
    split.rest =
        vertical ? TRect{0, edge, screen.width, screen.height} : TRect{edge, 0, screen.width, screen.height};
    return split;
}

void GdeSlice::DrawPictures(TArgbImageBase& target) {
    const Split s = SplitNow();
    if (s.whole) {
        // Past the edge a part that covers its side hides the whole picture: that side of the
        // whole one is not drawn.
        const TRect area = IntersectRect(target.ClipRect(), target.Bounds());
        // If SubtractRect reports failure, the whole picture is drawn in full and the part goes
        // over it, which costs more drawing but gives the same image.
        TRect other;
        if (s.part && s.part->Item().Covers(IntersectRect(area, s.rest), level_) &&
            SubtractRect(area, s.rest, other)) {
            if (!other.IsEmpty())
                DrawClipped(s.whole->Item(), target, other, level_);
        } else {
            s.whole->Item().DrawWithOpacity(target, level_);
        }
    }
    if (s.part)
        DrawClipped(s.part->Item(), target, s.rest, level_);
}

// Before the edge only the whole picture is drawn; past it the part, over the whole one.
bool GdeSlice::PicturesCover(const TRect& area) const {
    const Split s = SplitNow();
    TRect other;
    // Without a usable remainder the answer is no, which only means that what lies below is drawn
    // too.
    if (!SubtractRect(area, s.rest, other))
        return false;
    const TRect past = IntersectRect(area, s.rest);
    const bool otherCovered = other.IsEmpty() || (s.whole && s.whole->Item().Covers(other, level_));
    const bool pastCovered = past.IsEmpty() || (s.part && s.part->Item().Covers(past, level_)) ||
                             (s.whole && s.whole->Item().Covers(past, level_));
    return otherCovered && pastCovered;
}

GdeScroll::~GdeScroll() {
    // The sprite keeps the before picture, so an effect deleted halfway puts it back where it
    // stood.
    if (before_)
        before_->PlaceAt(BeforeX, BeforeY);
}

void GdeScroll::StartKind() {
    // These are the resting places. Place measures from them each time and not from the present
    // position, so offsets do not add up.
    if (before_) {
        BeforeX = before_->Item().GetX();
        BeforeY = before_->Item().GetY();
    }
    if (after_) {
        AfterX = after_->Item().GetX();
        AfterY = after_->Item().GetY();
    }
}

void GdeScroll::SerializeKind(TSerializer& archive) {
    TSerialSection section(archive, u"GdeScroll");
    archive.SerializeInt32(u"Progress", progress_);
    progress_ = std::clamp(progress_, 0, kProgressEnd);
    // The resting places are saved because the pictures themselves may stand shifted at that
    // moment. StartKind is not run on loading; it would take the shifted places for resting ones.
    archive.SerializeInt32(u"Before X", BeforeX);
    archive.SerializeInt32(u"Before Y", BeforeY);
    archive.SerializeInt32(u"After X", AfterX);
    archive.SerializeInt32(u"After Y", AfterY);
    section.Close();
}

void GdeScroll::Place(int32_t d) {
    const TSize screen = Env().Screen();
    const int32_t kind = Kind();
    const int32_t extent = IsVertical(kind) ? screen.height : screen.width;
    const int32_t sign = (kind == kScrollRight || kind == kScrollDown) ? 1 : -1;
    // The after picture follows one screen behind the before one. Scrolling right at width 800
    // with d = 200 puts the before picture at +200 and the after one at -600; to the left it is
    // -200 and +600. At d = 800 the after picture is at rest.
    const int32_t b = sign * d;
    const int32_t a = sign * (d - extent);
    if (IsVertical(kind)) {
        if (before_)
            before_->PlaceAt(BeforeX, BeforeY + b);
        if (after_)
            after_->PlaceAt(AfterX, AfterY + a);
    } else {
        if (before_)
            before_->PlaceAt(BeforeX + b, BeforeY);
        if (after_)
            after_->PlaceAt(AfterX + a, AfterY);
    }
}

void GdeScroll::PlacePictures() {
    const TSize screen = Env().Screen();
    const int64_t extent = IsVertical(Kind()) ? screen.height : screen.width;
    Place(static_cast<int32_t>(int64_t(progress_) * extent / kProgressEnd));
}

// The after picture is drawn over the before one: it covers its own part of the area and the
// before picture the rest, or either covers it all.
bool GdeScroll::PicturesCover(const TRect& area) const {
    // The rectangles tested are those of the last PlacePictures call, which Draw makes before
    // adding the canvas to its layer.
    const TLayoutItem* first = before_ ? &before_->Item() : nullptr;
    const TLayoutItem* second = after_ ? &after_->Item() : nullptr;
    if ((second && second->Covers(area, level_)) || (first && first->Covers(area, level_)))
        return true;
    if (!first || !second)
        return false;
    const TRect own = IntersectRect(area, second->GetRect());
    TRect rest;
    return SubtractRect(area, own, rest) && second->Covers(own, level_) && first->Covers(rest, level_);
}

void GdeScroll::DrawPictures(TArgbImageBase& target) {
    PlacePictures();
    if (before_)
        before_->Item().DrawWithOpacity(target, level_);
    if (after_)
        after_->Item().DrawWithOpacity(target, level_);
}

void GdeScroll::FinishKind() {
    // The before picture is also put back, although the sprite is about to replace it, so it is
    // not left off its place.
    if (before_)
        before_->PlaceAt(BeforeX, BeforeY);
    if (after_)
        after_->PlaceAt(AfterX, AfterY);
}

// ---- making ----

namespace {

class TCoreEffectEnv : public TEffectEnv {
public:
    explicit TCoreEffectEnv(gCore& core) : core_(core) {}
    uint32_t Now() override { return core_.GetGameTime(); }
    // Both a skip in progress and a setting that turns screen effects off end the effect on its
    // next Process.
    bool CutShort() override { return core_.CheckSkipState() || !core_.System().Settings().screen_effect; }
    TSize Screen() const override {
        auto* stage = Stage();
        return stage ? stage->ScreenSize() : TSize{0, 0};
    }
    void MergeDown(int32_t sprite) override {
        if (auto* stage = Stage())
            stage->MergeDown(sprite);
    }
    void ResumeGraphicJobs() override { ResumePausedGraphicJobs(core_.Tasks()); }
    gDwarfSprite* SpriteOf(int32_t no) override {
        gGraphic* stage = Stage();
        // Numbers from 0 to kCentreNo are accepted, and kCentreNo itself means the centre sprite.
        // Null for the rest makes the loading of an effect fail.
        if (!stage || no < 0 || no > gGraphic::kCentreNo)
            return nullptr;
        return no == gGraphic::kCentreNo ? static_cast<gDwarfSprite*>(&stage->Centre()) : &stage->Sprite(no);
    }
    TStageHost* StageHost() override {
        gGraphic* stage = Stage();
        return stage ? &stage->Host() : nullptr;
    }
    void OnJobStart() override {
        core_.SetDrawSuppress(false);
        // Only the newest-indexed entry, records[0], is cleared; with no input or no records there
        // is nothing to do.
        if (TMouseInput* input = core_.System().Input(); input && !input->records.empty())
            input->records[0].ClearEdges();
    }

private:
    gGraphic* Stage() const { return core_.System().Stage(); }
    gCore& core_;
};

}  // namespace

std::unique_ptr<TEffectEnv> MakeCoreEffectEnv(gCore& core) { return std::make_unique<TCoreEffectEnv>(core); }

std::unique_ptr<GrDwarfEffect> MakeScreenEffect(int32_t code, std::unique_ptr<TEffectEnv> env) {
    // The range tests rely on the kinds of one family having consecutive numbers. A code that
    // belongs to no family gives null.
    const int32_t kind = code - kJobEffect;
    if (kind == kCut)
        return std::make_unique<GrDwarfEffect>(code, std::move(env));
    if (kind >= kBlend && kind <= kBlendMultiply)
        return std::make_unique<GdeBlend>(code, std::move(env));
    if (kind >= kMaskUp && kind <= kMaskBlocksLeft)
        return std::make_unique<GdeMask>(code, std::move(env));
    if (kind == kAlphaMaskWipe)
        return std::make_unique<GdeAMask>(code, std::move(env));
    if (kind >= kSliceLeft && kind <= kSliceDown)
        return std::make_unique<GdeSlice>(code, std::move(env));
    if (kind >= kScrollRight && kind <= kScrollUp)
        return std::make_unique<GdeScroll>(code, std::move(env));
    return nullptr;
}

void RegisterScreenEffects(TJobRegistry& registry) {
    for (int32_t kind = 0; kind <= kLastEffectKind; ++kind) {
        const int32_t code = kJobEffect + kind;
        // A trial object, made without an env and dropped at once, tells whether the kind exists;
        // codes without one get no maker.
        if (!MakeScreenEffect(code, nullptr))
            continue;
        registry.SetJobMaker(code, [](gCore& core, int32_t c) -> std::unique_ptr<Dwarf> {
            // The lambda captures nothing and uses the code it is called with, so the same maker
            // serves each registered kind.
            auto job = MakeScreenEffect(c, std::make_unique<TCoreEffectEnv>(core));
            if (job)
                job->SetCore(&core);
            return job;
        });
    }
}
