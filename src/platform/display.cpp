/*
 * Shows finished pictures in a window through an SDL renderer, behind a display object that offers
 * modes, surfaces, clippers and palettes. A display and its surfaces share one DisplayShared,
 * which holds the window, the chosen mode, the surface generation and the last frame. A caller
 * names the window first, then picks a mode, then creates a primary surface with a back buffer,
 * which is refused without that mode. Presenting uploads what changed into a texture and draws it
 * scaled to the window. Switching modes leaves the monitor's own mode alone: a frameless window
 * covers the screen, and its old placement is kept for the restore.
 */
#include "platform/display.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/display_internal.h"
#include "platform/platform.h"
#include "platform/sdl_window_internal.h"

namespace plat {

namespace {

struct TestState {
    // Indexed by DisplayCall, so Count has to stay the last enumerator. A zero entry means no
    // injected failure, because callers test the result as a condition.
    std::array<DisplayResult, static_cast<size_t>(DisplayCall::Count)> failures{};
    // Unset means the built-in list; a set but empty list offers no mode, so SetDisplayMode then
    // refuses every request.
    std::optional<std::vector<DisplayMode>> offeredModes;
    uint32_t desktopDepth = 0;  // 0: ask the desktop
};

TestState& Tests() {
    static TestState state;
    return state;
}

// Sizes a full-screen picture may take besides the desktop's and the window's own; the
// picture is scaled, so each of them works on any screen.
constexpr std::array<std::pair<uint32_t, uint32_t>, 6> kStandardSizes = {
    {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 960}, {1920, 1080}}};
// 24 bits is missing, so SetDisplayMode refuses it unless a test offers it, although surfaces can
// still be 24-bit on such a desktop.
constexpr std::array<uint32_t, 2> kOfferedDepths = {16, 32};
// A nominal figure reported with the built-in modes; it is not read from the monitor, and
// SetDisplayMode does not compare it.
constexpr uint32_t kOfferedRefreshRate = 60;
// These sizes also serve when SDL video is not running or the desktop mode cannot be read.
constexpr uint32_t kHeadlessDesktopWidth = 1024;
constexpr uint32_t kHeadlessDesktopHeight = 768;
constexpr uint32_t kHeadlessDesktopDepth = 32;

// Depths other than 16 and 24 fall through to 32-bit, so there is a format for any number passed
// in.
PixelFormat FormatForDepth(uint32_t depth) {
    switch (depth) {
        case 16: return pixel_formats::Rgb565;
        case 24: return pixel_formats::Rgb24;
        default: return pixel_formats::Xrgb32;
    }
}

// The result also picks the upload path in Present: no known format maps to ARGB8888, so that
// value tells Present to convert the pixels first.
uint32_t SdlFormatOf(const PixelFormat& f) {
    if (f == pixel_formats::Rgb565)
        return SDL_PIXELFORMAT_RGB565;
    if (f == pixel_formats::Rgb555)
        return SDL_PIXELFORMAT_RGB555;
    if (f == pixel_formats::Rgb24)
        return SDL_PIXELFORMAT_BGR24;  // SDL names memory order
    if (f == pixel_formats::Bgr24)
        return SDL_PIXELFORMAT_RGB24;
    // SDL's RGB888 is a packed 32-bit format with an unused top byte, not a three-byte one.
    if (f == pixel_formats::Xrgb32)
        return SDL_PIXELFORMAT_RGB888;
    if (f == pixel_formats::Xbgr32)
        return SDL_PIXELFORMAT_BGR888;
    return SDL_PIXELFORMAT_ARGB8888;  // any other masks go through a conversion
}

// Writes the fallback size first, so both outputs are set on every path.
void DesktopSize(uint32_t& width, uint32_t& height) {
    width = kHeadlessDesktopWidth;
    height = kHeadlessDesktopHeight;
    SDL_DisplayMode mode{};
    if (!IsHeadless() && SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0 &&
        mode.w > 0) {
        width = static_cast<uint32_t>(mode.w);
        height = static_cast<uint32_t>(mode.h);
    }
}

// How long a mode switch waits for the window manager to take the frame off or put it back.
constexpr uint32_t kFrameWaitMs = 500;
// How often presents put a full-screen window back over the screen before giving up.
constexpr int kCoverRetries = 5;

// A failed query counts as no frame, so waiting for the frame to go ends at once where border
// sizes are not available.
bool HasFrame(SDL_Window* w) {
    int top = 0, left = 0, bottom = 0, right = 0;
    return SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) == 0 &&
           (top | left | bottom | right) != 0;
}

// SDL places a window by its client area, counting the frame with the sizes the window manager
// last announced; those come some time after the frame was taken off or put back, and a window
// placed before they come lands off by the old frame. So wait for them (not long: with no
// window manager no frame ever comes).
void AwaitFrame(SDL_Window* w, bool framed) {
    // SDL_TICKS_PASSED compares by signed difference, so the deadline still works when the 32-bit
    // tick counter wraps around.
    const uint32_t until = SDL_GetTicks() + kFrameWaitMs;
    while (HasFrame(w) != framed && !SDL_TICKS_PASSED(SDL_GetTicks(), until)) {
        SDL_Delay(5);
        // SDL learns the new frame sizes from window events; without pumping them here the loop
        // could see the old sizes until it times out.
        detail::PumpSdlEvents();
    }
}

// Places the client area, and again should the window manager have put it elsewhere.
void PlaceClient(SDL_Window* w, int x, int y, int width, int height) {
    SDL_SetWindowPosition(w, x, y);
    SDL_SetWindowSize(w, width, height);
    const uint32_t until = SDL_GetTicks() + kFrameWaitMs;
    for (;;) {
        detail::PumpSdlEvents();
        int px = 0, py = 0, pw = 0, ph = 0;
        SDL_GetWindowPosition(w, &px, &py);
        SDL_GetWindowSize(w, &pw, &ph);
        // Running out of time ends the wait without an error. For a covering window, Present
        // checks the placement again later.
        if ((px == x && py == y && pw == width && ph == height) || SDL_TICKS_PASSED(SDL_GetTicks(), until))
            return;
        SDL_Delay(5);
        // Asks again just for the half that is wrong, so a correct position is not disturbed while
        // the size is still settling.
        if (px != x || py != y)
            SDL_SetWindowPosition(w, x, y);
        if (pw != width || ph != height)
            SDL_SetWindowSize(w, width, height);
    }
}

}  // namespace

namespace display_test {
// The failure stays in force until it is replaced or Reset is called; setting a zero result lifts
// it for this call alone.
void FailCall(DisplayCall call, DisplayResult result) {
    Tests().failures[static_cast<size_t>(call)] = result;
}
void Reset() { Tests() = TestState{}; }
void SetOfferedModes(const std::vector<DisplayMode>& modes) { Tests().offeredModes = modes; }
// Zero goes back to asking the desktop.
void SetDesktopDepth(uint32_t bitCount) { Tests().desktopDepth = bitCount; }
}  // namespace display_test

namespace detail {

// Reading does not clear the entry, so a call set to fail does so each time it is made.
DisplayResult InjectedFailure(DisplayCall call) { return Tests().failures[static_cast<size_t>(call)]; }

// Drops the renderer before SDL destroys the window under it, and marks the picture for a
// repaint when the window system lost or rescaled it.
class DisplayShared::WindowWatch : public SdlEventObserver {
public:
    // Registers its own address, so the object must stay where it is until the destructor removes
    // it; the owner holds it on the heap.
    explicit WindowWatch(DisplayShared& owner) : owner_(owner) { AddSdlEventObserver(this); }
    ~WindowWatch() override { RemoveSdlEventObserver(this); }
    void OnWindowDestroying(WindowId window, SDL_Window*) override {
        if (window == owner_.window)
            owner_.ReleaseRenderer();
    }
    void OnSdlEvent(const SDL_Event& e) override {
        switch (e.type) {
            case SDL_WINDOWEVENT:
                if (WindowOfSdl(e.window.windowID) != owner_.window)
                    return;
                // Only sets the flag; the drawing waits for the next Present, which then redraws
                // even an unchanged frame.
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_RESIZED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                    case SDL_WINDOWEVENT_RESTORED: owner_.repaint_ = true; break;
                    default: break;
                }
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                // The texture's pixels are gone: upload the whole frame again.
                owner_.textureSource_.reset();
                owner_.repaint_ = true;
                break;
            default: break;
        }
    }

private:
    // The owner holds this watch through watch_, so the reference stays valid for the watch's
    // whole life.
    DisplayShared& owner_;
};

DisplayShared::DisplayShared() = default;

DisplayShared::~DisplayShared() { ReleaseRenderer(); }

// The texture goes first, because destroying a renderer also frees its textures. A renderer that
// was found on the window rather than created here is just forgotten. Calling this twice is
// harmless since the pointers are cleared, and the next Present builds everything anew.
void DisplayShared::ReleaseRenderer() {
    if (texture_)
        SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    if (renderer_ && ownsRenderer_)
        SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    ownsRenderer_ = false;
    textureSource_.reset();
    repaint_ = true;
}

// The frame must be owned by a shared_ptr, or shared_from_this throws. The order matters:
// renderer, then window placement, then a texture of the right size and format, then the upload,
// then drawing if anything asks for it.
DisplayResult DisplayShared::Present(const TSurface& frame) {
    // The frame itself stays the last frame: screenshots read it where it was drawn, uncopied.
    lastFrame = std::const_pointer_cast<TSurface>(frame.shared_from_this());
    // Counted before the early returns, so presents with no window or in headless mode count too.
    ++presents;
    if (IsHeadless())
        return display_result::Ok;

    SDL_Window* sdlWindow = SdlWindowOf(window);
    if (!sdlWindow)
        return display_result::Ok;  // nothing on screen to show it in
    if (!renderer_) {
        // SDL allows one renderer per window, so an existing one is taken over first;
        // ownsRenderer_ records whether ReleaseRenderer may destroy it.
        renderer_ = SDL_GetRenderer(sdlWindow);
        ownsRenderer_ = false;
        if (!renderer_) {
            renderer_ = SDL_CreateRenderer(sdlWindow, -1, 0);
            if (!renderer_) {
                std::fprintf(stderr, "display: no renderer: %s\n", SDL_GetError());
                return display_result::Generic;
            }
            ownsRenderer_ = true;
        }
        repaint_ = true;
        // Made once and kept through later renderer releases, so a second registration does not
        // happen.
        if (!watch_)
            watch_ = std::make_unique<WindowWatch>(*this);
    }
    // Each correction uses up one retry, while a present that finds the window in place uses none.
    // After five corrections the window stays where the window manager puts it, which avoids an
    // endless tug-of-war.
    if (coversScreen && coverRetries > 0) {
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(sdlWindow, &x, &y);
        SDL_GetWindowSize(sdlWindow, &w, &h);
        if (x != coverX || y != coverY || w != coverWidth || h != coverHeight) {
            --coverRetries;
            repaint_ = true;
            SDL_SetWindowPosition(sdlWindow, coverX, coverY);
            SDL_SetWindowSize(sdlWindow, coverWidth, coverHeight);
        }
    }
    const uint32_t sdlFormat = SdlFormatOf(frame.Format());
    if (!texture_ || textureWidth_ != frame.Width() || textureHeight_ != frame.Height() ||
        textureFormat_ != sdlFormat) {
        if (texture_)
            SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, sdlFormat, SDL_TEXTUREACCESS_STREAMING, frame.Width(),
                                     frame.Height());
        // A new texture holds no picture, so forgetting the source forces a full upload even when
        // the same frame is presented again.
        textureSource_.reset();
        if (!texture_)
            return display_result::OutOfVideoMemory;
        repaint_ = true;
        textureWidth_ = frame.Width();
        textureHeight_ = frame.Height();
        textureFormat_ = sdlFormat;
        // Logical size: the picture keeps its aspect ratio in any window or screen, and the
        // window layer maps mouse positions back through it.
        SDL_RenderSetLogicalSize(renderer_, frame.Width(), frame.Height());
        ResyncMouseToRenderer(window, renderer_);
    }
    // The window may have changed size (mode switch, resize): scale the picture afresh.
    int outW = 0, outH = 0;
    if (SDL_GetRendererOutputSize(renderer_, &outW, &outH) == 0 &&
        (outW != outputWidth_ || outH != outputHeight_)) {
        outputWidth_ = outW;
        outputHeight_ = outH;
        // For example, a 640x480 frame in a 1920x1080 output is scaled by 2.25 to 1440x1080,
        // leaving bars of 240 pixels left and right.
        SDL_RenderSetLogicalSize(renderer_, frame.Width(), frame.Height());
        ResyncMouseToRenderer(window, renderer_);
        repaint_ = true;
    }
    // Locking the weak pointer gives null once the old surface is gone, so a new surface at the
    // same address is not mistaken for it.
    const bool textureHoldsFrame = textureSource_.lock().get() == &frame;
    if (!textureHoldsFrame || textureVersion_ != frame.Version()) {
        // What changed since this texture took the frame; all of it when the texture held
        // another picture or missed a change.
        Rect part{0, 0, frame.Width(), frame.Height()};
        // changed_ counts from uploadedVersion_, so it is enough only if this texture took that
        // very version. With the texture at 7, uploadedVersion_ at 7 and the frame now at 9, the
        // part suffices; had another texture taken version 8 meanwhile, the whole frame goes up.
        if (textureHoldsFrame && textureVersion_ == frame.uploadedVersion_ &&
            sdlFormat != SDL_PIXELFORMAT_ARGB8888)
            part = frame.changed_;
        int rc = 0;
        // The converted copy is the whole picture, packed at four bytes a pixel without row
        // padding, so it is uploaded without a rectangle.
        if (sdlFormat == SDL_PIXELFORMAT_ARGB8888) {
            const std::vector<uint32_t> argb = frame.ToArgb();
            rc = SDL_UpdateTexture(texture_, nullptr, argb.data(), frame.Width() * 4);
        } else if (part.left < part.right && part.top < part.bottom) {
            const SDL_Rect r{part.left, part.top, part.Width(), part.Height()};
            const int bytes = static_cast<int>(frame.Format().bitCount / 8);
            // The source pointer must start at the part's first pixel, while the pitch stays the
            // full frame's. At two bytes a pixel, a part at left 10, top 20 starts 20 * pitch + 20
            // bytes in.
            rc = SDL_UpdateTexture(texture_, &r,
                                   frame.Pixels() + static_cast<size_t>(part.top) * frame.Pitch() +
                                       static_cast<size_t>(part.left) * bytes,
                                   frame.Pitch());
        }
        if (rc != 0) {
            // After a failed upload the texture's content is unknown, so the next present must
            // send the full frame. The frame's own change record is left as it was.
            textureSource_.reset();
            return display_result::Generic;
        }
        // Clearing the changed part and recording the version belong together: clearing alone
        // would lose changes that a later partial upload relies on. An empty part reaches here
        // too, with nothing uploaded.
        frame.changed_ = Rect{};
        frame.uploadedVersion_ = frame.Version();
        textureSource_ = frame.weak_from_this();
        textureVersion_ = frame.Version();
        repaint_ = true;
    }
    if (!repaint_)
        return display_result::Ok;  // the window still shows this very picture
    repaint_ = false;
    // The clear paints the bars that the aspect ratio leaves around the picture; without it old
    // pixels could remain there.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    return display_result::Ok;
}

}  // namespace detail

// A failed call keeps the window set before.
DisplayResult TClipper::SetWindow(WindowId window) {
    if (const DisplayResult r = detail::InjectedFailure(DisplayCall::ClipperSetWindow))
        return r;
    if (!IsWindow(window))
        return display_result::InvalidParams;
    window_ = window;
    return display_result::Ok;
}

namespace {
// Weak references, so the list does not keep a closed display's state alive.
std::vector<std::weak_ptr<detail::DisplayShared>>& LiveDisplays() {
    static std::vector<std::weak_ptr<detail::DisplayShared>> live;
    return live;
}
}  // namespace

// Drops expired entries on the way, so the list does not grow with each display made. When several
// displays share the window, the one created first wins; null means none has it.
std::shared_ptr<detail::DisplayShared> detail::DisplayOfWindow(WindowId window) {
    auto& live = LiveDisplays();
    std::erase_if(live, [](const auto& w) { return w.expired(); });
    for (const auto& w : live)
        if (auto d = w.lock(); d && d->window == window)
            return d;
    return nullptr;
}

TDisplay::TDisplay() : shared_(std::make_shared<detail::DisplayShared>()) {
    LiveDisplays().push_back(shared_);
}

// The last frame is often one of this display's own surfaces, which hold the shared state in
// turn: let go of it so that neither keeps the other alive.
TDisplay::~TDisplay() { shared_->lastFrame.reset(); }

// The output is cleared first, so it is null after any failure. Headless runs do not need SDL
// video.
DisplayResult TDisplay::Create(bool emulationOnly, std::unique_ptr<TDisplay>& out) {
    out.reset();
    if (const DisplayResult r = detail::InjectedFailure(DisplayCall::Create))
        return r;
    if (!IsHeadless() && !detail::EnsureSdlVideo())
        return display_result::NoHardware;
    out.reset(new TDisplay());
    out->shared_->emulationOnly = emulationOnly;
    return display_result::Ok;
}

DisplayResult TDisplay::SetCooperativeLevel(WindowId window, bool exclusiveFullScreen) {
    if (const DisplayResult r = detail::InjectedFailure(DisplayCall::SetCooperativeLevel))
        return r;
    if (!IsWindow(window))
        return display_result::InvalidParams;
    // A renderer is bound to its window, so a change of window drops it; repeating the call with
    // the same window keeps it.
    if (shared_->window != window)
        shared_->ReleaseRenderer();
    shared_->window = window;
    // Just records the request; the window does not cover the screen until SetDisplayMode.
    shared_->fullScreen = exclusiveFullScreen;
    shared_->NeedRepaint();
    return display_result::Ok;
}

// Goes through the standard sizes, then the desktop's, then the window's, each at 16 and then 32
// bits, until the callback returns false; stopping early is still a success. Sizes are not merged:
// a headless desktop of 1024x768 is reported twice, giving 14 modes when there is no window.
DisplayResult TDisplay::EnumDisplayModes(const std::function<bool(const DisplayMode&)>& callback) {
    if (const DisplayResult r = detail::InjectedFailure(DisplayCall::EnumDisplayModes))
        return r;
    if (Tests().offeredModes) {
        for (const DisplayMode& m : *Tests().offeredModes)
            if (!callback(m))
                break;
        return display_result::Ok;
    }
    std::vector<std::pair<uint32_t, uint32_t>> sizes(kStandardSizes.begin(), kStandardSizes.end());
    uint32_t dw, dh;
    DesktopSize(dw, dh);
    sizes.emplace_back(dw, dh);
    Rect client;
    if (GetClientRect(shared_->window, client) && client.Width() > 0 && client.Height() > 0)
        sizes.emplace_back(static_cast<uint32_t>(client.Width()), static_cast<uint32_t>(client.Height()));
    for (const auto& [w, h] : sizes)
        for (uint32_t depth : kOfferedDepths)
            if (!callback(DisplayMode{w, h, depth, kOfferedRefreshRate}))
                return display_result::Ok;
    return display_result::Ok;
}

// Accepts exactly what EnumDisplayModes reports, so a test's mode list, or an injected failure of
// the enumeration, decides the outcome here as well.
DisplayResult TDisplay::SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitCount) {
    if (const DisplayResult r = detail::InjectedFailure(DisplayCall::SetDisplayMode))
        return r;
    bool offered = false;
    EnumDisplayModes([&](const DisplayMode& m) {
        // Returning false at the first match stops the enumeration; otherwise the next mode would
        // overwrite the answer.
        offered = m.width == width && m.height == height && m.bitCount == bitCount;
        return !offered;
    });
    if (!offered)
        return display_result::UnsupportedMode;
    shared_->modeWidth = width;
    shared_->modeHeight = height;
    shared_->modeDepth = bitCount;
    shared_->NeedRepaint();
    SDL_Window* w = IsHeadless() ? nullptr : detail::SdlWindowOf(shared_->window);
    // A further switch while already covering changes just the mode numbers. Saving the placement
    // again would store the covering rectangle and lose the original one.
    if (w && !shared_->coversScreen) {
        // A frameless window over the whole screen rather than the window manager's full-screen
        // state: it works the same with any window manager and with none.
        SDL_Rect bounds{};
        // A failed display lookup gives a negative index, which becomes the first display.
        if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(w), 0), &bounds) != 0)
            return display_result::Generic;
        // The placement is read while the frame is still on, before anything moves the window.
        SDL_GetWindowPosition(w, &shared_->savedX, &shared_->savedY);
        SDL_GetWindowSize(w, &shared_->savedWidth, &shared_->savedHeight);
        // Two separate facts: whether the window asks for a border, and whether a frame is really
        // there. With no window manager a bordered window has no frame, and waiting for one on
        // restore would cost the full 500 ms.
        shared_->savedBordered = (SDL_GetWindowFlags(w) & SDL_WINDOW_BORDERLESS) == 0;
        shared_->savedFramed = HasFrame(w);
        shared_->coversScreen = true;
        SDL_SetWindowBordered(w, SDL_FALSE);
        if (shared_->savedFramed)
            AwaitFrame(w, false);
        PlaceClient(w, bounds.x, bounds.y, bounds.w, bounds.h);
        SDL_RaiseWindow(w);
        shared_->coverX = bounds.x;
        shared_->coverY = bounds.y;
        shared_->coverWidth = bounds.w;
        shared_->coverHeight = bounds.h;
        shared_->coverRetries = kCoverRetries;
    }
    return display_result::Ok;
}

// Clearing the mode sends offscreen surfaces back to the desktop's depth and makes a primary with
// back buffers fail until a new mode is set. The full-screen flag from SetCooperativeLevel stays.
DisplayResult TDisplay::RestoreDisplayMode() {
    shared_->modeWidth = shared_->modeHeight = shared_->modeDepth = 0;
    shared_->NeedRepaint();
    SDL_Window* w = IsHeadless() ? nullptr : detail::SdlWindowOf(shared_->window);
    if (w && shared_->coversScreen) {
        // The frame comes back before the window is placed, since the saved position is for the
        // framed window.
        SDL_SetWindowBordered(w, shared_->savedBordered ? SDL_TRUE : SDL_FALSE);
        if (shared_->savedFramed)
            AwaitFrame(w, true);
        PlaceClient(w, shared_->savedX, shared_->savedY, shared_->savedWidth, shared_->savedHeight);
    }
    // Stops Present from pushing the window back over the screen, and lets the next mode switch
    // save the placement afresh.
    shared_->coversScreen = false;
    return display_result::Ok;
}

uint32_t TDisplay::DesktopDepth() const {
    if (Tests().desktopDepth)
        return Tests().desktopDepth;
    SDL_DisplayMode mode{};
    if (!IsHeadless() && SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        // Goes by bytes per pixel, so a 15-bit desktop reports 16, and four-byte formats reach the
        // 32 at the end.
        const int bytes = SDL_BYTESPERPIXEL(mode.format);
        if (bytes == 2)
            return 16;
        if (bytes == 3)
            return 24;
    }
    return kHeadlessDesktopDepth;
}

// With back buffers the surface takes the mode's size and depth; without them it takes the
// window's client size and the desktop's depth. The output is filled at the very end, so a failure
// halfway leaves it null.
DisplayResult TDisplay::CreatePrimarySurface(uint32_t backBufferCount, std::shared_ptr<TSurface>& out) {
    out.reset();
    if (const DisplayResult r = detail::InjectedFailure(DisplayCall::CreatePrimary))
        return r;
    // A separate failure for more than one back buffer lets a test refuse two while one still
    // works.
    if (backBufferCount > 1)
        if (const DisplayResult r = detail::InjectedFailure(DisplayCall::CreatePrimaryManyBuffers))
            return r;
    int32_t width, height;
    PixelFormat format;
    if (backBufferCount > 0) {
        if (!shared_->fullScreen || shared_->modeWidth == 0)
            return display_result::InvalidParams;
        width = static_cast<int32_t>(shared_->modeWidth);
        height = static_cast<int32_t>(shared_->modeHeight);
        format = FormatForDepth(shared_->modeDepth);
    } else {
        Rect client;
        // A missing or empty client area, as with a minimised window, becomes 1x1 so that the
        // surface still has a valid size.
        if (!GetClientRect(shared_->window, client) || client.Width() <= 0 || client.Height() <= 0)
            client = Rect{0, 0, 1, 1};
        width = client.Width();
        height = client.Height();
        format = FormatForDepth(DesktopDepth());
    }
    std::shared_ptr<TSurface> primary = TSurface::Create(width, height, format);
    if (!primary)
        return display_result::OutOfMemory;
    primary->primary_ = true;
    primary->shared_ = shared_;
    // LoseSurfaces raises the display's number and leaves this copy behind, which sets older
    // surfaces apart from those made afterwards.
    primary->generation_ = shared_->generation;
    // One back buffer is made however many are asked for: a count of 3 gives the same result as 1.
    if (backBufferCount > 0) {
        std::shared_ptr<TSurface> back = TSurface::Create(width, height, format);
        if (!back)
            return display_result::OutOfVideoMemory;
        back->shared_ = shared_;
        back->generation_ = shared_->generation;
        primary->backBuffer_ = std::move(back);
    }
    out = std::move(primary);
    return display_result::Ok;
}

DisplayResult TDisplay::GetAttachedSurface(const TSurface& primary, std::shared_ptr<TSurface>& out) {
    out.reset();
    if (const DisplayResult r = detail::InjectedFailure(DisplayCall::GetAttachedSurface))
        return r;
    if (!primary.AttachedBackBuffer())
        return display_result::Generic;
    out = primary.AttachedBackBuffer();
    return display_result::Ok;
}

// The videoMemory flag chooses which injected failure applies and which out-of-memory code is
// returned; the surface itself is made the same way.
DisplayResult TDisplay::CreateOffscreenSurface(int32_t width, int32_t height, bool videoMemory,
                                               std::shared_ptr<TSurface>& out) {
    out.reset();
    if (const DisplayResult r = detail::InjectedFailure(videoMemory ? DisplayCall::CreateVideoSurface
                                                                    : DisplayCall::CreateSystemSurface))
        return r;
    // As the primary: the display mode's depth once one is set, else the desktop's.
    const uint32_t depth = shared_->modeDepth != 0 ? shared_->modeDepth : DesktopDepth();
    std::shared_ptr<TSurface> s = TSurface::Create(width, height, FormatForDepth(depth));
    if (!s)
        return videoMemory ? display_result::OutOfVideoMemory : display_result::OutOfMemory;
    s->shared_ = shared_;
    s->generation_ = shared_->generation;
    out = std::move(s);
    return display_result::Ok;
}

DisplayResult TDisplay::CreateClipper(std::shared_ptr<TClipper>& out) {
    out.reset();
    if (const DisplayResult r = detail::InjectedFailure(DisplayCall::CreateClipper))
        return r;
    out = std::make_shared<TClipper>();
    return display_result::Ok;
}

DisplayResult TDisplay::SetClipper(TSurface& primary, std::shared_ptr<TClipper> clipper) {
    if (const DisplayResult r = detail::InjectedFailure(DisplayCall::SetClipper))
        return r;
    // Offscreen surfaces and back buffers are refused, as they do not carry the primary mark.
    if (!primary.IsPrimary())
        return display_result::InvalidParams;
    // Presents always land in the window's client area; the clipper only names the window.
    (void)clipper;
    return display_result::Ok;
}

DisplayResult TDisplay::CreatePalette(std::shared_ptr<TPalette>& out) {
    out.reset();
    if (const DisplayResult r = detail::InjectedFailure(DisplayCall::CreatePalette))
        return r;
    out = std::make_shared<TPalette>();
    for (uint32_t i = 0; i < 256; ++i)
        out->entries[i] = i * 0x010101u;
    return display_result::Ok;
}

// One increment outdates the existing surfaces together, without a list of them.
void TDisplay::LoseSurfaces() { ++shared_->generation; }

// Null until the first present. The reference follows later presents, so copy the pointer to hold
// on to one frame.
const std::shared_ptr<TSurface>& TDisplay::LastFrame() const { return shared_->lastFrame; }

uint32_t TDisplay::PresentCount() const { return shared_->presents; }

// Tells what SetCooperativeLevel asked for, not whether the window covers the screen now.
bool TDisplay::IsFullScreen() const { return shared_->fullScreen; }

}  // namespace plat
