// Timed jobs on one sprite: the zoom (0x4000) moves and resizes its picture, the blend job
// (0x4002) changes its Blend, and the split (0x4003) turns the background centre's pairs from
// their shown part into their prepared part. They link to the sprite without drawing in its
// place, and a screen effect that starts unpaused resumes them.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/dwarf.h"
#include "present/screen_effect.h"
#include "present/sprite_state.h"

class TJobRegistry;

// What the three share: the sprite, Time and NowTime, and the progress in 1/8192.
class TSpriteJob : public GrDwarf, public TSpriteEffect {
public:
    TSpriteJob(int32_t code, std::unique_ptr<TEffectEnv> env);
    // The sprite forgets the job: a job deleted without Finish leaves no dangling link.
    ~TSpriteJob() override;

    int32_t JobCode() const override { return code_; }
    bool IsResident() const override { return false; }
    bool HasNoData() const override { return false; }
    void OnStart() override;
    // Ends through Finish when Time is below 1 or the progress reaches the end.
    bool Process() override;
    // The kind's end state, the link dropped, Ended.
    void Finish() override;

    // TSpriteEffect: the sprite keeps drawing itself.
    void Draw(TLayerList&, int32_t, int32_t) override {}
    bool DrawsInPlace() const override { return false; }

    int32_t Progress() const { return progress_; }
    gDwarfSprite* Sprite() const { return sprite_; }

    int32_t Time = 0;
    uint32_t NowTime = 0;

protected:
    // Links the sprite and takes the options from the low byte of its Flag: bit 0 not
    // blocking, bit 1 paused. Time -1 is 0.
    void Begin(gDwarfSprite& sprite, int32_t time);
    // Below the end only.
    virtual void StepTo(int32_t p) = 0;
    virtual void FinishKind() = 0;
    // Record `name`: "GrDwarf" with the sprite's number as "Layer" (256 the centre), then the
    // kind's fields, "Time" and "NowTime" as the elapsed time. Loading links the sprite again.
    void SerializeJob(TSerializer& archive, const char16_t* name);
    virtual void SerializeFields(TSerializer& /*archive*/) {}
    TEffectEnv& Env() { return *env_; }

    int32_t progress_ = 0;
    gDwarfSprite* sprite_ = nullptr;  // not owned

private:
    int32_t code_;
    std::unique_ptr<TEffectEnv> env_;
};

// 0x4000.
class GrZomeDwarf : public TSpriteJob {
public:
    explicit GrZomeDwarf(std::unique_ptr<TEffectEnv> env) : TSpriteJob(kJobZoom, std::move(env)) {}
    // The picture's present rectangle to its own size times the zoom (not the present size,
    // which may be zoomed already), placed where (x, y) places it (as a load does); the
    // picture stays where it is until the first step. The place is the screen position of
    // (x, y) with the placement offset, codes taken at the zoomed size.
    void Start(gDwarfSprite& sprite, int32_t x, int32_t y, double zoomX, double zoomY, int32_t time,
               TPoint offset = {});
    void Serialize(TSerializer& archive) override { SerializeJob(archive, u"GrZomeDwarf"); }

    // Position and size at progress p, each component on its own: a far position with a large
    // size has no right edge that fits 32 bits.
    struct Box {
        int32_t x = 0, y = 0, w = 0, h = 0;
    };
    Box BoxAt(int32_t p) const;

    int32_t FromX = 0, FromY = 0, FromW = 0, FromH = 0;
    int32_t ToX = 0, ToY = 0, ToW = 0, ToH = 0;

protected:
    void StepTo(int32_t p) override;
    void FinishKind() override;
    void SerializeFields(TSerializer& archive) override;

private:
    void Place(const Box& box);
};

// 0x4002.
class BlendDwarf : public TSpriteJob {
public:
    explicit BlendDwarf(std::unique_ptr<TEffectEnv> env) : TSpriteJob(kJobBlend, std::move(env)) {}
    void Start(gDwarfSprite& sprite, int32_t target, int32_t time);
    void Serialize(TSerializer& archive) override { SerializeJob(archive, u"BlendDwarf"); }

    int32_t From = 0, To = 0;

protected:
    void StepTo(int32_t p) override;
    void FinishKind() override;
    void SerializeFields(TSerializer& archive) override;
};

// 0x4003, on the background centre. Skipping or screen effects off end it at once.
class BgsSplitDwarf : public TSpriteJob {
public:
    explicit BgsSplitDwarf(std::unique_ptr<TEffectEnv> env) : TSpriteJob(kJobSplit, std::move(env)) {}
    void Start(gBgsCenter& centre, int32_t time);
    bool Process() override;
    void Serialize(TSerializer& archive) override { SerializeJob(archive, u"BgsSplitDwarf"); }

protected:
    void StepTo(int32_t p) override;
    // Each pair's shown part takes the prepared part's state and picture; the centre is
    // flattened again.
    void FinishKind() override;
};

// The centre's pairs at progress p (1/8192) between their shown and prepared parts, drawn onto
// the picture (a new plain picture when none is given), which is returned. Every picture keeps
// its settled position, size, blend and operation bits afterwards.
std::unique_ptr<TStageObject> DrawSplit(gBgsCenter& centre, std::unique_ptr<TStageObject> picture, int32_t p);
// The same onto a plain picture in place; false when it has no image and none can be made.
bool DrawSplitOnto(gBgsCenter& centre, SprObjEx& picture, int32_t p);

// The makers of 0x4000, 0x4002 and 0x4003.
void RegisterSpriteJobs(TJobRegistry& registry);
