// The WSD step interpreter: TSprite::StepAnimation, run once a frame for every playing sprite.
#include <algorithm>

#include "graphics/sprite.h"
#include "graphics/value_holder.h"

// Returns true when there is nothing to play or the animation has just ended, and false while it
// still runs. One call stands for one frame: it either counts down a wait or runs steps until one
// of them uses up the frame.
bool TSprite::StepAnimation() {
    const TValueHolder* def = GetDefinition();
    if (!def || animation_ < 0 || static_cast<size_t>(animation_) >= def->animations.size() || !IsPlaying())
        return true;
    const std::vector<TAnimStepParam>& steps = *def->animations[static_cast<size_t>(animation_)];
    if (wait != 0) {
        --wait;
        return false;
    }
    // Mark, until, for and next take no time, so a loop made only of them would never leave this
    // call. When the budget runs out, stepIndex stays where it is and the next frame goes on from
    // there.
    for (int32_t budget = kMaxStepsPerFrame; budget > 0; --budget) {
        if (stepIndex < 0 || static_cast<size_t>(stepIndex) >= steps.size()) {
            Stop();
            return true;
        }
        const TAnimStepParam& step = steps[static_cast<size_t>(stepIndex)];
        switch (step.code) {
            case TAnimStepParam::kEnd: Stop(); return true;
            // stepIndex is not moved, so later calls stop here again until something outside this
            // method changes it.
            case TAnimStepParam::kPause: return false;
            case TAnimStepParam::kTime:
                if (character_ != step.value) {
                    // Invalidated once with the old character and once with the new one, so that
                    // both areas are redrawn when their sizes differ.
                    Invalidate();
                    character_ = step.value;
                    geometryDirty = true;
                    Invalidate();
                }
                break;
            // markIndex holds the mark step itself; a jump back runs it again, which sets the same
            // index.
            case TAnimStepParam::kMark: markIndex = stepIndex++; continue;
            case TAnimStepParam::kUntil: stepIndex = markIndex; continue;
            case TAnimStepParam::kFor:
                // The for step belongs ahead of the mark: next jumps back to the mark, and a for
                // placed after it would reset the count on each pass.
                loopCount = step.value;
                ++stepIndex;
                continue;
            case TAnimStepParam::kNext:
                // With a count of 3 the body runs three times: next leaves 2, then 1, and jumps
                // back both times, then reaches 0 and moves on. A count of 0 still runs the body
                // once.
                if (--loopCount < 1)
                    ++stepIndex;
                else
                    stepIndex = markIndex;
                continue;
            case TAnimStepParam::kHide:
                Invalidate();
                SetVisible(false);
                break;
            case TAnimStepParam::kShow:
                SetVisible(true);
                Invalidate();
                break;
            case TAnimStepParam::kFlagOn:
            case TAnimStepParam::kFlagOff: SetFlag(step.value, step.code == TAnimStepParam::kFlagOn); break;
            case TAnimStepParam::kBlend: {
                // tweenLeft at 0 means the step is being entered; on later frames it is above 0
                // and the stored start and target are kept.
                if (tweenLeft <= 0) {
                    // Counts and targets are bounded here too, for steps not made by the compiler.
                    tweenLeft = tweenTotal = std::max(step.frames, 0);
                    blendFrom = animBlend;
                    blendTo = std::clamp(step.value, 0, 255);
                }
                if (tweenTotal <= 0)
                    tweenLeft = tweenTotal = 1;
                --tweenLeft;
                const int32_t k = tweenTotal - tweenLeft;
                // From 0 to 255 over 4 frames gives 63, 127, 191 and 255. Multiplying before
                // dividing makes the last frame land exactly on the target.
                animBlend = (blendTo - blendFrom) * k / tweenTotal + blendFrom;
                Invalidate();
                if (tweenLeft == 0)
                    ++stepIndex;
                return false;
            }
            case TAnimStepParam::kZoom: {
                if (tweenLeft <= 0) {
                    zoomXFrom = animZoomX;
                    zoomYFrom = animZoomY;
                    tweenLeft = tweenTotal = std::max(step.frames, 0);
                    zoomXTo = step.zoomX;
                    zoomYTo = step.zoomY;
                }
                // A zoom over 0 frames becomes a tween of one frame, which avoids dividing by zero
                // and reaches the target at once.
                if (tweenTotal <= 0)
                    tweenLeft = tweenTotal = 1;
                --tweenLeft;
                const int32_t k = tweenTotal - tweenLeft;
                animZoomX = (zoomXTo - zoomXFrom) * k / tweenTotal + zoomXFrom;
                animZoomY = (zoomYTo - zoomYFrom) * k / tweenTotal + zoomYFrom;
                geometryDirty = true;
                Invalidate();
                if (tweenLeft == 0)
                    ++stepIndex;
                return false;
            }
            default:
                // Codes the compiler never makes: skip the step.
                ++stepIndex;
                continue;
        }
        // The frame tail of time, hide, show and flag.
        wait = std::max(step.frames, 0);
        ++stepIndex;
        // This call already counts as one frame of the wait: frames 3 leaves 2 more calls to sit
        // out. Frames 0 and 1 therefore both last a single frame.
        if (wait != 0)
            --wait;
        return false;
    }
    return false;
}
