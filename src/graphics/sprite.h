// TSprite shows a sprite definition: one of its animations (advanced once a frame by the step
// runtime, StepAll), one fixed character, or one whole texture. Every sprite made with a
// definition is in one global set; copies join it only once given a definition.
#pragma once
#include <cstdint>
#include <set>

#include "graphics/drawable.h"

class TMaskRamp;
class TValueHolder;

// The step runtime's fields of a sprite.
class TSpritePlayState {
public:
    static constexpr int32_t kFlagCount = 8;

    virtual ~TSpritePlayState() = default;
    // The reset Start does; saved sprite objects call it when they are restored.
    void ResetPlayState();

    int32_t stepIndex = 0;
    int32_t animBlend = 255;
    double animZoomX = 1.0;
    double animZoomY = 1.0;
    int32_t markIndex = 0;
    int32_t loopCount = 0;
    uint8_t flags[kFlagCount] = {};
    int32_t wait = 0;
    int32_t tweenLeft = 0;
    int32_t tweenTotal = 0;
    int32_t blendFrom = 0;
    int32_t blendTo = 0;
    double zoomXFrom = 0.0;
    double zoomXTo = 0.0;
    double zoomYFrom = 0.0;
    double zoomYTo = 0.0;
    bool geometryDirty = true;
    TRect bounds;
    int32_t op = 0;
    int32_t extraOpacity = 255;
    double scaleX = 1.0;
    double scaleY = 1.0;
    TMaskRamp* maskRamp = nullptr;
};

class TSprite : public TLayoutItem, public TSpritePlayState {
public:
    static constexpr uint16_t kKind = 20;
    static constexpr int32_t kStopped = 0, kPlaying = 1, kPaused = 2;
    // Steps run in one call at most; a loop without a frame-ending step ends the frame here.
    static constexpr int32_t kMaxStepsPerFrame = 100000;

    TSprite() = default;
    explicit TSprite(TValueHolder* definition);
    // Copies every field; the copy is not in the global set.
    TSprite(const TSprite& other);
    TSprite& operator=(const TSprite&) = delete;
    ~TSprite() override;

    void Invalidate() override;
    TSize GetSize() const override { return {bounds.Width(), bounds.Height()}; }
    TRect GetLocalRect() const override { return bounds; }
    void Resize(int32_t width, int32_t height) override;
    void Scale(double sx, double sy) override;
    int32_t AlignX(int32_t code, int32_t extent) const override;
    int32_t AlignY(int32_t code, int32_t extent) const override;
    void Draw(TArgbImageBase& target) override;
    uint16_t GetKind() const override { return kKind; }
    virtual int32_t GetOp() const { return op; }
    virtual int32_t GetExtraOpacity() const { return extraOpacity; }
    virtual void SetOp(int32_t value) { op = value; }
    virtual void SetExtraOpacity(int32_t value) { extraOpacity = value; }
    virtual void SetMaskRamp(TMaskRamp* ramp) { maskRamp = ramp; }

    virtual TValueHolder* GetDefinition() const { return definition_; }
    virtual int32_t GetAnimation() const { return animation_; }
    virtual int32_t GetCharacter() const { return character_; }
    virtual int32_t GetTexture() const { return texture_; }
    virtual TSpritePlayState& GetPlayState() { return *this; }
    // Flag numbers outside 0..7 read as 0 and are not stored.
    virtual bool GetFlag(int32_t n) const { return n >= 0 && n < kFlagCount && flags[n] != 0; }
    virtual int32_t GetState() const { return state_; }
    virtual bool IsPlaying() const { return state_ == kPlaying; }
    virtual void SetDefinition(TValueHolder* definition);
    virtual void SetFlag(int32_t n, bool value);
    // Each falls through to the next when the index is outside the definition:
    // animation -> character -> texture -> texture 0.
    virtual void SetAnimation(int32_t i);
    virtual void SetCharacter(int32_t i);
    virtual void SetTexture(int32_t i);
    virtual bool Start();
    virtual void Stop() { state_ = kStopped; }
    virtual void Restart();
    virtual void Pause() { state_ = kPaused; }
    virtual void UpdateGeometry();
    // One frame of the animation; true when there is nothing more to do.
    virtual bool StepAnimation();

    // Advances every sprite of the global set once.
    static void StepAll();
    static const std::set<TSprite*>& GlobalSet();

private:
    bool ValidCharacter() const;
    bool ValidTexture() const;
    int32_t TextureCount() const;

    TValueHolder* definition_ = nullptr;
    int32_t animation_ = 0;
    int32_t character_ = 0;
    int32_t texture_ = 0;
    int32_t state_ = kStopped;
};
