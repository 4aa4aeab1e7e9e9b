// The slide of a panel into and out of the screen, a step a frame, as the status panels, plates
// and menus make it. The task's argument marks the stage: 0 on the first frame of a slide in,
// and while a slide out still moves.
#pragma once
#include <cstdint>

#include "core/task.h"

// How far a panel moves a frame.
inline constexpr float kSlideStep = 16.0f;

// The first frame runs start() and sets shown. Every frame pos moves by step (its sign is the
// direction) and, once past inPlace, stops there with the task turned to idlePhase; place() then
// lays the panel out.
template <class Start, class Place>
void SlidePanelIn(TTask& task, float& pos, float step, float inPlace, int32_t idlePhase, bool& shown,
                  Start start, Place place) {
    if (task.GetArg() == 0) {
        start();
        shown = true;
        task.SetArg(1, 0);
    }
    pos += step;
    if (step < 0.0f ? pos < inPlace : pos > inPlace) {
        pos = inPlace;
        task.SetPhase(idlePhase, 0);
    }
    place();
}

// While the argument is 0, pos moves by step and place() lays the panel out; once past outside
// pos lands at landing and the argument turns 1. The frame after, the panel is hidden and the
// task goes to nextPhase.
template <class Place>
void SlidePanelOut(TTask& task, float& pos, float step, float outside, float landing, bool& shown,
                   int32_t nextPhase, Place place) {
    if (task.GetArg() == 0) {
        pos += step;
        if (step < 0.0f ? pos < outside : pos > outside) {
            pos = landing;
            task.SetArg(1, 0);
        }
        place();
        return;
    }
    shown = false;
    task.SetPhase(nextPhase, 0);
}
