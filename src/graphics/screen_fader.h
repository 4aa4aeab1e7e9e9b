// TScreenFader: covers the whole screen with a colour whose opacity runs between 0 and 255 over
// a time, as one more object in a layer of the screen canvas.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "graphics/drawable.h"

class TScreenCanvas;

class TScreenFader {
public:
    enum State : int32_t { kUncovering = 0, kCovering = 1, kJustFinished = 2, kIdle = 3 };
    static constexpr int32_t kBlendKind = 0;  // the owner's kind word: blended cover
    static constexpr int32_t kAddKind = 2;    // additive cover
    static constexpr int32_t kLastLayer = -1;
    using Clock = std::function<uint32_t()>;

    // The clock stands for the engine clock; it defaults to the platform millisecond clock.
    explicit TScreenFader(Clock clock = {});
    // Its cover leaves the screen canvas it is in.
    virtual ~TScreenFader();

    virtual void Begin(int32_t direction, uint32_t duration, uint32_t colour, int32_t layer);
    virtual void Start(uint32_t time, int32_t direction, uint32_t duration, uint32_t colour, int32_t layer);
    virtual void Finish();
    virtual int32_t Update();
    virtual int32_t Step(uint32_t now);
    virtual void Reset();
    // Called every frame: the cover stays one object of the canvas, moved to the layer of the
    // latest start, with the present value as its blend.
    virtual void AddToLayer();

    int32_t GetState() const { return state_; }
    int32_t GetValue() const { return value_; }
    int32_t GetKind() const { return kind_; }
    void SetKind(int32_t kind) { kind_ = kind; }
    int32_t GetLayer() const { return layer_; }
    const TColourRect& Picture(int index) const { return index == 0 ? blendPicture_ : addPicture_; }

private:
    void SetValue(int32_t value);
    void TakeOutOfLayer();

    Clock clock_;
    int32_t state_ = kIdle;
    uint32_t colour_ = 0;
    int32_t value_ = 0;
    uint32_t startTime_ = 0;
    uint32_t duration_ = 0;
    int32_t kind_ = kBlendKind;
    int32_t layer_ = 0;
    TColourRect blendPicture_{TColourRect::kBlendKind};
    TColourRect addPicture_{TColourRect::kAddKind};
    // Where the cover was put last; the canvas is compared with the present one before use.
    const TScreenCanvas* shownIn_ = nullptr;
    size_t shownLayer_ = 0;
};
