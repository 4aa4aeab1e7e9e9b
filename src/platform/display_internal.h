// For the display and surface modules only: the state a display shares with the surfaces it
// made (loss generation, presenting into the window's texture, the last frame).
#pragma once
#include <memory>

#include "platform/display.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace plat::detail {

class DisplayShared;

// The failure asked for a call, or Ok.
DisplayResult InjectedFailure(DisplayCall call);

class DisplayShared {
public:
    DisplayShared();
    ~DisplayShared();

    // Shows the frame in the window (scaled, aspect kept) and keeps it as the last frame. Only
    // what changed since the window's texture last took the frame is uploaded, and an unchanged
    // frame is shown again only when the window asks for it (exposed, resized, restored).
    DisplayResult Present(const TSurface& frame);
    // The window's picture must be drawn again at the next present.
    void NeedRepaint() { repaint_ = true; }
    // Drops the renderer and texture (the window is going, or the display closes).
    void ReleaseRenderer();

    uint64_t generation = 0;
    WindowId window = WindowId::None;
    bool fullScreen = false;
    bool emulationOnly = false;
    uint32_t modeWidth = 0;
    uint32_t modeHeight = 0;
    uint32_t modeDepth = 0;
    std::shared_ptr<TSurface> lastFrame;
    uint32_t presents = 0;

    // Full screen is the window without frame over the whole screen; what it had before.
    bool coversScreen = false;
    bool savedBordered = true;
    bool savedFramed = false;  // a window manager had drawn a frame around it
    // The screen it covers, and how often a present may still put the window back over it
    // (a window manager can place a window anew when it first shows it).
    int coverX = 0, coverY = 0, coverWidth = 0, coverHeight = 0;
    int coverRetries = 0;
    int savedX = 0, savedY = 0, savedWidth = 0, savedHeight = 0;

private:
    class WindowWatch;
    SDL_Renderer* renderer_ = nullptr;
    bool ownsRenderer_ = false;
    SDL_Texture* texture_ = nullptr;
    // The frame the texture holds, at which version; the window shows the texture unless
    // repaint_ asks for it to be drawn again.
    std::weak_ptr<const TSurface> textureSource_;
    uint64_t textureVersion_ = 0;
    bool repaint_ = true;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    uint32_t textureFormat_ = 0;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    std::unique_ptr<WindowWatch> watch_;
};

// The live display that presents into the window, for code that draws over its picture
// (modal dialogs); null when none does.
std::shared_ptr<DisplayShared> DisplayOfWindow(WindowId window);

}  // namespace plat::detail
