/*
 * Turns elapsed time into an opacity from 0 to 255 and shows it as a coloured rectangle in a layer
 * of the screen canvas. A start fixes direction, colour and layer; each step then derives the
 * value from the clock, and a changed value asks the canvas for a full redraw. AddToLayer copies
 * the value into the picture, so it has to run after the step for a frame to show the new opacity.
 */
#include "graphics/screen_fader.h"

#include <algorithm>

#include "graphics/screen_canvas.h"
#include "platform/clock.h"

namespace {
constexpr int32_t kFull = 255;

void FullRedraw() {
    if (TScreenCanvas* screen = TScreenCanvas::Instance())
        screen->Invalidate();
}
}  // namespace

TScreenFader::TScreenFader(Clock clock) : clock_(clock ? std::move(clock) : Clock(&plat::TimeMs)) {}

// The layer holds plain pointers to the two member pictures, so they must leave it before the
// members are destroyed.
TScreenFader::~TScreenFader() { TakeOutOfLayer(); }

void TScreenFader::Begin(int32_t direction, uint32_t duration, uint32_t colour, int32_t layer) {
    Start(clock_(), direction, duration, colour, layer);
}

void TScreenFader::Start(uint32_t time, int32_t direction, uint32_t duration, uint32_t colour,
                         int32_t layer) {
    startTime_ = time;
    duration_ = duration;
    colour_ = colour;
    state_ = direction;
    value_ = direction == kUncovering ? kFull : 0;
    TScreenCanvas* screen = TScreenCanvas::Instance();
    const TSize size = screen ? screen->GetSize() : TSize{};
    // Both pictures are prepared because SetKind may switch between them after the start.
    for (TColourRect* picture : {&blendPicture_, &addPicture_}) {
        picture->Resize(size.width, size.height);
        picture->SetColour(colour);
    }
    const int32_t layers = screen ? static_cast<int32_t>(screen->LayerCount()) : 0;
    // With 5 layers, kLastLayer and 9 both give layer 4. Without a screen the result is negative,
    // which AddToLayer turns away.
    layer_ = (layer == kLastLayer || layer >= layers) ? layers - 1 : layer;
    FullRedraw();
}

void TScreenFader::Finish() {
    if (state_ == kUncovering)
        SetValue(0);
    else if (state_ == kCovering)
        SetValue(kFull);
    if (state_ == kUncovering || state_ == kCovering)
        FullRedraw();
    state_ = kIdle;
}

int32_t TScreenFader::Update() { return Step(clock_()); }

int32_t TScreenFader::Step(uint32_t now) {
    // The clock wraps: the elapsed time is the signed difference, and before the start it is 0.
    const int64_t elapsed = std::max<int64_t>(0, static_cast<int32_t>(now - startTime_));
    // With a duration of 1000, 500 elapsed gives 127: covering stands at 127, uncovering at 128.
    // Rounding down keeps 255 for the full duration; a duration of 0 ends on the first step.
    const int64_t ramp = duration_ == 0 ? kFull : std::min<int64_t>(kFull, elapsed * kFull / duration_);
    switch (state_) {
        case kCovering:
            SetValue(static_cast<int32_t>(ramp));
            if (value_ == kFull)
                state_ = kJustFinished;
            break;
        case kUncovering:
            SetValue(kFull - static_cast<int32_t>(ramp));
            if (value_ == 0) {
                state_ = kJustFinished;
                startTime_ = 0;
            }
            break;
        // One step returns kJustFinished and the next returns kIdle, so a caller polling the
        // result sees the end once.
        case kJustFinished: state_ = kIdle; break;
        default: break;
    }
    return state_;
}

void TScreenFader::SetValue(int32_t value) {
    if (value == value_)
        return;
    value_ = value;
    FullRedraw();
}

void TScreenFader::Reset() {
    state_ = kIdle;
    value_ = 0;
}

void TScreenFader::AddToLayer() {
    TakeOutOfLayer();
    TScreenCanvas* screen = TScreenCanvas::Instance();
    if (!screen || layer_ < 0 || static_cast<size_t>(layer_) >= screen->LayerCount())
        return;
    TColourRect* picture = kind_ == kBlendKind ? &blendPicture_ : kind_ == kAddKind ? &addPicture_ : nullptr;
    if (!picture)
        return;
    picture->SetBlend(value_);
    screen->AddToLayer(static_cast<size_t>(layer_), picture);
    shownIn_ = screen;
    shownLayer_ = static_cast<size_t>(layer_);
}

void TScreenFader::TakeOutOfLayer() {
    // A canvas that is no longer the present one may be gone: it is left alone.
    TScreenCanvas* screen = TScreenCanvas::Instance();
    // The layer number is checked again because the canvas may since have been laid out with fewer
    // layers. Both pictures are erased because the kind may have changed.
    if (shownIn_ && shownIn_ == screen && shownLayer_ < screen->LayerCount()) {
        std::erase(screen->GetLayer(shownLayer_), &blendPicture_);
        std::erase(screen->GetLayer(shownLayer_), &addPicture_);
    }
    shownIn_ = nullptr;
}
