// For the platform layer's own modules only (display, input, sound, text input): the SDL window
// behind a plat window, and a list of observers that see every raw SDL event as the message
// pump takes it, before it becomes a window message.
#pragma once
#include <SDL.h>

#include "platform/window.h"

namespace plat::detail {

class SdlEventObserver {
public:
    virtual ~SdlEventObserver() = default;
    // Every event the pump takes, in order, before translation.
    virtual void OnSdlEvent(const SDL_Event& event) { (void)event; }
    // A window is about to be destroyed (its SDL window, null when headless, still exists).
    virtual void OnWindowDestroying(WindowId window, SDL_Window* sdlWindow) {
        (void)window;
        (void)sdlWindow;
    }
};

// Observers are called in the order they were added; main thread only. Removing one while
// events are delivered is safe.
void AddSdlEventObserver(SdlEventObserver* observer);
void RemoveSdlEventObserver(SdlEventObserver* observer);

// The SDL window of a plat window; null when headless or unknown.
SDL_Window* SdlWindowOf(WindowId window);
// The plat window of an SDL window id (from an event's windowID); None when not ours.
WindowId WindowOfSdl(uint32_t sdlWindowId);
// Takes the pointer's place in the window again, in the picture's coordinates of the renderer
// that now presents there: SDL scales mouse events only while a renderer has a logical size, so
// a position that came while there was none (a mode switch) is in the window's pixels.
void ResyncMouseToRenderer(WindowId window, SDL_Renderer* renderer);

// Makes sure SDL's video (and with it the event queue) is up; false with a message on stderr
// when no display can be opened.
bool EnsureSdlVideo();

// Turns a caught termination signal into the close request of every window (the quit message
// when there is none) and a later start's request into raising the shown windows.
void AnswerSignals();

// Pumps SDL once: observers see each event, window events become queued messages. The message
// queue calls this from PeekMessage; other modules may call it when they need fresh state.
void PumpSdlEvents();

}  // namespace plat::detail
