// The real windows: each plat window is an SDL window, and the desktop is SDL's displays.
#include <algorithm>
#include <cstdio>

#include "platform/utf8.h"
#include "platform/window_internal.h"

namespace plat::detail {

namespace {

bool g_sdlVideoUp = false;
// How long a window manager may take to announce a window's frame.
constexpr uint32_t kFrameWaitMs = 500;

uint32_t SdlFlagsFor(uint32_t windowStyle) {
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (windowStyle & style::ThickFrame)
        flags |= SDL_WINDOW_RESIZABLE;
    if ((windowStyle & style::Popup) && (windowStyle & style::Caption) != style::Caption)
        flags |= SDL_WINDOW_BORDERLESS;
    return flags;
}

class SdlWindow final : public NativeWindow {
public:
    explicit SdlWindow(SDL_Window* window) : window_(window) {}
    ~SdlWindow() override { SDL_DestroyWindow(window_); }
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    SDL_Window* Sdl() const override { return window_; }

    Frame Borders() const override {
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0)
            return {};
        return {left, top, right, bottom};
    }

    Rect ClientArea() const override {
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        SDL_GetWindowSize(window_, &w, &h);
        return {x, y, x + w, y + h};
    }

    void PlaceClient(int32_t x, int32_t y, int32_t width, int32_t height) override {
        SDL_SetWindowPosition(window_, x, y);
        SDL_SetWindowSize(window_, std::max(1, width), std::max(1, height));
    }

    void Show(bool minimise, bool maximise, bool wasResized) override {
        SDL_ShowWindow(window_);
        if (!mapped_)
            AwaitFirstFrame();
        mapped_ = true;
        if (minimise)
            SDL_MinimizeWindow(window_);
        else if (maximise)
            SDL_MaximizeWindow(window_);
        else if (wasResized)
            SDL_RestoreWindow(window_);
    }

    void Hide() override { SDL_HideWindow(window_); }

    void SetTitle(const std::u16string& title) override {
        SDL_SetWindowTitle(window_, ToUtf8(title).c_str());
    }

    // The window manager hands out the focus and tells us.
    bool ShowActivates() const override { return false; }

    // With a scaled picture the game's coordinates are the renderer's logical ones.
    void WindowToPicture(Point& p) const override {
        if (SDL_Renderer* r = ScalingRenderer()) {
            float lx = 0, ly = 0;
            SDL_RenderWindowToLogical(r, p.x, p.y, &lx, &ly);
            p.x = static_cast<int32_t>(lx);
            p.y = static_cast<int32_t>(ly);
        }
    }

    void PictureToWindow(Point& p) const override {
        if (SDL_Renderer* r = ScalingRenderer()) {
            int wx = 0, wy = 0;
            SDL_RenderLogicalToWindow(r, static_cast<float>(p.x), static_cast<float>(p.y), &wx, &wy);
            p.x = wx;
            p.y = wy;
        }
    }

    // The system hides its cursor only while it is over one of our windows.
    void ShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

    // SDL captures for the window that has the mouse; a driver that cannot capture refuses, and
    // the holder is recorded all the same.
    void CaptureMouse(bool capture) override { SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE); }

    void SetTextInput(bool on) override {
        if (on)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }

    bool Fill(uint8_t red, uint8_t green, uint8_t blue) override {
        if (SDL_Renderer* r = SDL_GetRenderer(window_)) {
            SDL_SetRenderDrawColor(r, red, green, blue, 255);
            SDL_RenderClear(r);
            SDL_RenderPresent(r);
            return true;
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface)
            return false;
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, red, green, blue));
        return SDL_UpdateWindowSurface(window_) == 0;
    }

    // A minimised window may be known to SDL only as hidden (the window manager unmapped it):
    // mapping it again is what brings it back from the task bar.
    void Raise() override {
        if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)
            SDL_RestoreWindow(window_);
        if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN))
            SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
    }

private:
    // A window manager frames a window only once it is mapped, and announces the frame a little
    // later; a window placed before then was placed as if it had none. So the first show waits
    // (briefly: with no window manager no frame ever comes) until the frame counts, for the
    // caller to place the window again, frame and all.
    void AwaitFirstFrame() {
        if (SDL_GetWindowFlags(window_) & SDL_WINDOW_BORDERLESS)
            return;
        const uint32_t until = SDL_GetTicks() + kFrameWaitMs;
        for (;;) {
            const Frame f = Borders();
            if ((f.left | f.top | f.right | f.bottom) != 0 || SDL_TICKS_PASSED(SDL_GetTicks(), until))
                return;
            SDL_Delay(5);
            PumpSdlEvents();
        }
    }

    // The window's renderer while it has a logical size (SDL scales only then).
    SDL_Renderer* ScalingRenderer() const {
        SDL_Renderer* r = SDL_GetRenderer(window_);
        if (!r)
            return nullptr;
        int lw = 0, lh = 0;
        SDL_RenderGetLogicalSize(r, &lw, &lh);
        return lw > 0 && lh > 0 ? r : nullptr;
    }

    SDL_Window* window_;
    bool mapped_ = false;
};

class SdlWindows final : public WindowBackend {
public:
    // SDL sizes a window by its client area and knows its frame only once shown: the outer size
    // asked for becomes the client size there.
    Frame CreationFrame(uint32_t) const override { return {}; }

    std::unique_ptr<NativeWindow> Create(const std::u16string& title, uint32_t windowStyle,
                                         const ClientPlacement& at) override {
        if (!EnsureSdlVideo())
            return nullptr;
        const int x = at.defaultPosition ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : at.x;
        const int y = at.defaultPosition ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : at.y;
        SDL_Window* window = SDL_CreateWindow(ToUtf8(title).c_str(), x, y, std::max(1, at.width),
                                              std::max(1, at.height), SdlFlagsFor(windowStyle));
        if (!window) {
            std::fprintf(stderr, "ksb: cannot create a window: %s\n", SDL_GetError());
            return nullptr;
        }
        // SDL puts a new X window in place of one its renderer cannot draw in. Done now, while
        // the window is hidden, that costs nothing; done at the first picture, the window manager
        // would frame the new window anew, off by the frame, and stack it over the others.
        if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0))
            SDL_DestroyRenderer(renderer);
        return std::make_unique<SdlWindow>(window);
    }

    // Before SDL's video is up there is no desktop to ask: the headless one stands in.
    std::vector<Rect> DisplayBounds(bool usable) const override {
        std::vector<Rect> out;
        if (g_sdlVideoUp) {
            const int count = SDL_GetNumVideoDisplays();
            for (int i = 0; i < count; ++i) {
                SDL_Rect r{};
                const int rc = usable ? SDL_GetDisplayUsableBounds(i, &r) : SDL_GetDisplayBounds(i, &r);
                if (rc == 0 && r.w > 0 && r.h > 0)
                    out.push_back({r.x, r.y, r.x + r.w, r.y + r.h});
            }
        }
        return out.empty() ? HeadlessBackend().DisplayBounds(usable) : out;
    }

    void FullScreenClientSize(int32_t& width, int32_t& height) const override {
        SDL_Rect r{};
        if (!g_sdlVideoUp || SDL_GetDisplayUsableBounds(0, &r) != 0 || r.w <= 0 || r.h <= 0) {
            HeadlessBackend().FullScreenClientSize(width, height);
            return;
        }
        int caption = 0;
        for (auto& [key, w] : Table().windows) {
            int top = 0;
            SDL_Window* sdl = w->native->Sdl();
            if (sdl && SDL_GetWindowBordersSize(sdl, &top, nullptr, nullptr, nullptr) == 0) {
                caption = top;
                break;
            }
        }
        width = r.w;
        height = r.h - caption;
    }

    bool DesktopCursor(Point& out) const override {
        if (!g_sdlVideoUp)
            return false;
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        out = {x, y};
        return true;
    }

    // Every window event of SDL's names its window.
    WindowId WindowlessEventTarget() const override { return WindowId::None; }
};

}  // namespace

WindowBackend& SdlBackend() {
    static SdlWindows backend;
    return backend;
}

bool EnsureSdlVideo() {
    if (g_sdlVideoUp)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "ksb: cannot open the display: %s (use --headless to run without one)\n",
                     SDL_GetError());
        return false;
    }
    g_sdlVideoUp = true;
    return true;
}

SDL_Window* SdlWindowOf(WindowId window) {
    WindowState* w = Find(window);
    return w ? w->native->Sdl() : nullptr;
}

WindowId WindowOfSdl(uint32_t sdlWindowId) {
    SDL_Window* sdl = SDL_GetWindowFromID(sdlWindowId);
    if (!sdl)
        return WindowId::None;
    for (auto& [key, w] : Table().windows) {
        if (w->native->Sdl() == sdl)
            return w->id;
    }
    return WindowId::None;
}

void ResyncMouseToRenderer(WindowId id, SDL_Renderer* renderer) {
    SDL_Window* sdl = SdlWindowOf(id);
    SDL_Window* focus = SDL_GetMouseFocus();
    if (!sdl || !renderer || (focus && focus != sdl))
        return;
    // SDL's own place is where the last motion was in the window as it stood then; the pointer's
    // place on the screen still holds.
    if (FollowStillPointer(id))
        return;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);  // the window's pixels: SDL keeps them unscaled
    float lx = 0, ly = 0;
    SDL_RenderWindowToLogical(renderer, x, y, &lx, &ly);
    NoteKeptMousePlace(id, {static_cast<int32_t>(lx), static_cast<int32_t>(ly)});
}

}  // namespace plat::detail
