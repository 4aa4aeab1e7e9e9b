/*
 * Starts, runs and shuts down a game around one window, in three layers of classes. Init sets up
 * file system, settings, canvas layout and message routing, then display, sound and the system
 * object; a failed step returns false and leaves what is already open to Shutdown. The base class
 * reaches the devices through virtual methods that TGameCore fills in. A mode switch lets go of
 * the surfaces, reopens the display and attaches canvas and media again. RenderStep compares the
 * back surface with what it left there last time, so a quiet frame uploads nothing.
 */
#include "engine/game_core.h"

#include <cstdio>

#include "core/error.h"
#include "core/profile.h"
#include "core/wide_string.h"
#include "engine/core.h"
#include "engine/main_window.h"
#include "graphics/sprite.h"
#include "media/media_factory.h"
#include "media/sound_device.h"
#include "media/sound_factory.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "resource/archive_filter.h"
#include "resource/argb_filter.h"
#include "resource/bmp_filter.h"
#include "resource/jpeg_filter.h"
#include "resource/png_filter.h"

namespace {
constexpr int32_t kScreenLayers = 256;
constexpr int kGceOpenArchives = 4;
// The input manager polls once a frame, with two input devices.
constexpr int kInputDevices = 2;
}  // namespace

// ---- TGameCoreBase ----

TGameCoreBase::TGameCoreBase() = default;

// Does not call Shutdown. TGameCore's destructor does, while its device overrides can still be
// reached.
TGameCoreBase::~TGameCoreBase() = default;

bool TGameCoreBase::Init(TInstanceHandle application, TWindow* window) {
    if (!ResetClock())
        return false;
    application_ = application;
    window_ = window;
    // The order matters: LoadSettings may change width_ and height_, and PrepareScreen lays out
    // the canvas at that size. Init passes a null profile, which the LoadSettings bodies here
    // answer with false, so a start succeeds only under an override that brings its own profile.
    if (!CreateFileSystem() || !LoadSettings(nullptr) || !PrepareScreen())
        return false;
    if (window_) {
        ime_.Disable(window_->GetHandle());
        imeHeld_ = true;
    }
    SizeClientArea();
    // Routing goes on last, once the settings and canvas are there. A window of another type
    // simply gets no route.
    if (auto* main = dynamic_cast<TMainWindow*>(window_)) {
        main->SetRoute(&TGameCoreBase::RouteMessage, this);
        routed_ = true;
    }
    return true;
}

void TGameCoreBase::Shutdown() {
    if (shutDown_)
        return;
    // Set before the steps, so a call that comes back in while they run does nothing.
    shutDown_ = true;
    // Canvas and media let go of the display before CloseDisplay takes it away. The window is not
    // owned and must outlive this call, which still uses it for the route and the input-method
    // holder.
    ReleaseDisplayObjects();
    CloseSoundDevice();
    CloseDisplay();
    CloseInput();
    if (routed_) {
        if (auto* main = dynamic_cast<TMainWindow*>(window_))
            main->SetRoute(nullptr, nullptr);
        routed_ = false;
    }
    // Settings that were never read are not written: the defaults would replace the player's.
    if (settingsLoaded_ && !SaveSettings(nullptr))
        std::fprintf(stderr, "ksb: the settings could not be saved\n");
    if (imeHeld_) {
        ime_.Restore(window_ ? window_->GetHandle() : plat::WindowId::None);
        imeHeld_ = false;
    }
    EndAll();
    DeleteAll();
}

bool TGameCoreBase::CreateFileSystem() {
    if (!fileSystem_) {
        // TGameCore puts its own TMediaFactory here before calling this method, so an existing
        // file system is kept and just gains the filters.
        fileSystem_ = std::make_unique<TFileSystem>();
        fileSystem_->Initialize();
    }
    fileSystem_->AddFilter(std::make_unique<TBmpFilter>());
    fileSystem_->AddFilter(std::make_unique<TArgbFilter>());
    return true;
}

bool TGameCoreBase::LoadSettings(ProfileInterface* profile) { return profile != nullptr; }

bool TGameCoreBase::SaveSettings(ProfileInterface* profile) { return profile != nullptr; }

// Each case answers 0, which TMainWindow::Dispatch takes as no answer, so the result of the
// window's own handling stands. An override that returns something else replaces that result.
plat::LResult TGameCoreBase::OnWindowMessage(TWindow* window, uint32_t message, plat::WParam wParam,
                                             plat::LParam) {
    namespace msg = plat::msg;
    switch (message) {
        case msg::ActivateApp: OnActivate(wParam != 0); return 0;
        case msg::Move:
        case msg::Size: OnMoveOrSize(); return 0;
        case msg::Paint: {
            // The handle is read once, so that BeginPaint and EndPaint get the same window even if
            // OnPaint changes something.
            const plat::WindowId handle = window ? window->GetHandle() : plat::WindowId::None;
            plat::DeviceContext dc = plat::BeginPaint(handle);
            OnPaint(dc);
            plat::EndPaint(handle, dc);
            return 0;
        }
        case msg::EnterSizeMove: OnEnterSizeMove(); return 0;
        case msg::ExitSizeMove: OnExitSizeMove(); return 0;
        case msg::MessageBoxOpen: OnUser100(); return 0;
        case msg::MessageBoxClose: OnUser101(); return 0;
        default: return 0;
    }
}

int32_t TGameCoreBase::OnGameMessage(int32_t, int32_t, intptr_t) { return 0; }

uint32_t TGameCoreBase::GetTime() { return plat::TimeMs(); }

bool TGameCoreBase::ApplyWindowMode(int32_t, int32_t, int32_t, bool) { return false; }

uintptr_t TGameCoreBase::GetClassCursor(bool) const { return kArrowCursor; }

uint32_t TGameCoreBase::OpenDisplay(bool, int32_t, int32_t, int32_t) { return kDisplayNoWindow; }

void TGameCoreBase::SizeClientArea() {
    if (window_)
        window_->SetSize(width_, height_);
}

plat::LResult TGameCoreBase::RouteMessage(TWindow* window, uint32_t message, plat::WParam wParam,
                                          plat::LParam lParam, void* user) {
    // The user pointer must have been stored as a TGameCoreBase pointer, as Init does. The class
    // has several bases, and a cast from void* adjusts no address.
    return static_cast<TGameCoreBase*>(user)->OnWindowMessage(window, message, wParam, lParam);
}

int TGameCoreBase::ContinueProgress(int, int, intptr_t) { return 0; }

// ---- TWindowedGameCore ----

bool TWindowedGameCore::LoadSettings(ProfileInterface* profile) {
    if (!profile)
        return false;
    char16_t text[kWindowPosUnits] = {};
    profile->ReadString(kWindowPosKey, text, kWindowPosUnits, u"");
    const std::u16string_view position(text);
    int32_t x = 0, y = 0;
    // Text that does not parse still counts as a position, at what was read of it.
    if (!position.empty())
        WStrScan(position, u"%d,%d", &x, &y);
    hasPosition_ = position.empty() ? 0 : 1;
    positionX_ = x;
    positionY_ = y;
    // The present value serves as the default, and a non-zero result is stored as 1.
    windowed_ = profile->ReadInt(kWindowedKey, windowed_) != 0 ? 1 : 0;
    settingsLoaded_ = true;
    return true;
}

bool TWindowedGameCore::SaveSettings(ProfileInterface* profile) {
    if (!profile)
        return false;
    // No position is written as an empty string, which LoadSettings reads back as none. A position
    // that was loaded and not cleared since goes out unchanged.
    const std::u16string position = hasPosition_ ? FormatWString(u"%d,%d", positionX_, positionY_) : u"";
    bool ok = profile->WriteString(kWindowPosKey, position);
    // The write stands before "&& ok", so the second key is written even when the first one
    // failed.
    ok = profile->WriteInt(kWindowedKey, windowed_ ? 1 : 0) && ok;
    return ok;
}

// True means that some display is open, not that it has the mode asked for: after a failed full
// screen, windowed_ is 1. When the window fails as well, windowed_ and the applied values stay as
// they were.
bool TWindowedGameCore::OpenScreenMode(int32_t width, int32_t height, int32_t depth, bool fullScreen) {
    if (fullScreen) {
        if (OpenDisplay(true, width, height, depth) == kDisplayOk) {
            windowed_ = 0;
            appliedWindowed_ = 0;
            appliedRect_ = {0, 0, width, height};
            return true;
        }
        CloseDisplay();
    }
    if (OpenDisplay(false, width, height, depth) != kDisplayOk) {
        CloseDisplay();
        return false;
    }
    windowed_ = 1;
    appliedWindowed_ = 1;
    if (window_) {
        // Sized first, so that the rectangle read below has the new size.
        window_->SetSize(width, height);
        // The kept position places the window when it first shows in a window; a mode switch
        // clears it afterwards, so it is used at most once. One that would put the window on
        // no display (a screen since taken away) is dropped: the window is centred instead.
        plat::Rect outer;
        // The window's rectangle gives just its width and height here: position 3000,100 and a
        // window of 656 by 519 test the area from 3000,100 to 3656,619. If the rectangle cannot be
        // read, the position is kept untested.
        if (hasPosition_ && window_->GetWindowRect(outer) &&
            !plat::IsOnSomeDisplay(
                {positionX_, positionY_, positionX_ + outer.Width(), positionY_ + outer.Height()})) {
            hasPosition_ = 0;
            positionX_ = positionY_ = 0;
        }
        if (hasPosition_)
            window_->SetPosition(positionX_, positionY_);
        else if (hasWindowedPlace_)
            window_->SetPosition(windowedPlace_.x, windowedPlace_.y);
        // Dropped even when the kept position won, so an old place cannot return at a later
        // switch.
        hasWindowedPlace_ = false;
        if (window_->GetWindowRect(outer))
            appliedRect_ = outer;
    }
    // The sound device would be told the window here; ours does not use it.
    return true;
}

bool TWindowedGameCore::ApplyWindowMode(int32_t width, int32_t height, int32_t depth, bool fullScreen) {
    plat::Rect outer;
    // Must be read before the mode changes. The appliedWindowed_ test keeps a switch from full
    // screen to full screen from storing the full-screen rectangle as the window's place.
    if (fullScreen && appliedWindowed_ && window_ && window_->GetWindowRect(outer)) {
        hasWindowedPlace_ = true;
        windowedPlace_ = {outer.left, outer.top};
    }
    ReleaseDisplayObjects();
    CloseDisplay();
    // On failure the canvas stays detached and the kept position is not cleared.
    if (!OpenScreenMode(width, height, depth, fullScreen))
        return false;
    RestoreSurfaces();
    RebuildDisplayObjects();
    // Cleared after the open, because OpenScreenMode still reads it.
    hasPosition_ = 0;
    positionX_ = 0;
    positionY_ = 0;
    return true;
}

// The present state is passed as the wish for full screen: in a window IsWindowed() is true, so
// full screen is asked for, and the other way round.
bool TWindowedGameCore::ToggleScreenMode() { return ApplyWindowMode(width_, height_, depth_, IsWindowed()); }

// ---- TGameCore ----

TGameCore::TGameCore(const TJobRegistry* registry) : system_(*this, registry) {
    gErrorTextTable = kSystemErrorTexts;
}

// Virtual calls made from here reach no further than TGameCore. A derived class with its own
// SaveSettings or device steps needs Shutdown called before its destructor runs.
TGameCore::~TGameCore() { TGameCore::Shutdown(); }

bool TGameCore::Init(TInstanceHandle application, TWindow* window) {
    if (!TWindowedGameCore::Init(application, window))
        return false;
    // Without a window the manager stays without devices.
    input_.Attach(const_cast<void*>(application), this, kInputModePoll, kInputDevices);
    // Unlike ApplyWindowMode, this does not clear the kept position, so Shutdown can save it
    // again.
    if (!OpenScreenMode(width_, height_, depth_, !IsWindowed()))
        return false;
    RestoreSurfaces();
    RebuildDisplayObjects();
    // Set before the open, so that CloseSoundDevice also closes after an open that failed.
    soundOpen_ = true;
    if (OpenSoundDevice() != 0)
        return false;
    if (!system_.Init(window_, &canvas_, &mixer_, &input_))
        return false;
    // The rebuild above ran before the system was started and passes over a missing graphic or
    // media role, so the display is handed over again here.
    HandDisplayToMedia(display_.DirectDraw());
    system_.SetGameMessageHandler(&TGameCore::GameMessageRelay, this);

    const TSettings& settings = system_.Settings();
    cursor_.SetHotSpot(settings.mouse_offset);
    cursor_.SetImage(resources_.LoadSpec(settings.mouse_cursor));
    if (cursor_.HasImage()) {
        // Must be set before UpdateCursor, which asks GetClassCursor. Without a picture it stays 0
        // and the system's arrow remains.
        ownCursor_ = 1;
        UpdateCursor();
    }
    return true;
}

void TGameCore::Shutdown() {
    if (systemShutDown_)
        return;
    systemShutDown_ = true;
    system_.BeginClosing();
    TWindowedGameCore::Shutdown();
    // Last, because the base Shutdown still uses the system's media role and its settings.
    system_.Shutdown();
}

bool TGameCore::CreateFileSystem() {
    if (!fileSystem_) {
        // Made before the base call, which would otherwise create a plain TFileSystem; the cast
        // below would then fail and no sound factory would be set.
        fileSystem_ = std::make_unique<TMediaFactory>();
        fileSystem_->Initialize();
    }
    if (!TWindowedGameCore::CreateFileSystem())
        return false;
    fileSystem_->AddFilter(std::make_unique<TGceFilter>(kGceOpenArchives));
    fileSystem_->AddFilter(std::make_unique<TJpegFilter>());
    fileSystem_->AddFilter(std::make_unique<TPngFilter>());
    if (auto* media = dynamic_cast<TMediaFactory*>(fileSystem_.get()))
        media->SetSoundFactory(new TSoundFactory(true), true);
    return true;
}

bool TGameCore::LoadSettings(ProfileInterface* profile) {
    // A null profile leaves here, before it is dereferenced below.
    if (!TWindowedGameCore::LoadSettings(profile))
        return false;
    TSettings& settings = system_.Settings();
    settings.Load(*profile);
    // The settings keep the screen size within bounds; everything is made at this size.
    width_ = settings.screen_size.width;
    height_ = settings.screen_size.height;
    return true;
}

bool TGameCore::SaveSettings(ProfileInterface* profile) {
    // The keys go to an INI file in one write, not one write (and look at the disk) each.
    auto* file = dynamic_cast<TProfile*>(profile);
    if (file)
        file->HoldWrites();
    // With a null profile the first call gives false, so the dereference after it is not reached.
    const bool ok = TWindowedGameCore::SaveSettings(profile) && system_.Settings().Save(*profile);
    // WriteHeld stands first, so the held keys are written even when one of the saves failed.
    return (!file || file->WriteHeld()) && ok;
}

void TGameCore::OnActivate(bool active) {
    TSoundDevice* device = TSoundDevice::Get();
    if (!device)
        return;
    // Only our own suspension is taken back, so a gain without a loss cannot undo another's.
    if (!active && !soundSuspended_) {
        device->Suspend();
        soundSuspended_ = true;
    } else if (active && soundSuspended_) {
        device->Resume();
        soundSuspended_ = false;
    }
}

void TGameCore::OnMoveOrSize() {
    // Messages can arrive before the display is open or after it has closed.
    if (!display_.DirectDraw())
        return;
    if (display_.IsFullScreen()) {
        int32_t w = 0, h = 0;
        plat::GetFullScreenClientSize(w, h);
        appliedRect_ = {0, 0, w, h};
    } else if (window_) {
        display_.GetClientRectOnScreen(window_->GetHandle());
    }
}

// TMainWindow::MessageBoxOwned calls this before the box and RestoreDisplay after it.
void TGameCore::ReleaseDisplay() {
    if (display_.DirectDraw())
        display_.FlipToGdi();
}

void TGameCore::RestoreDisplay() {
    if (display_.DirectDraw())
        display_.Restore();
}

uintptr_t TGameCore::GetClassCursor(bool leftOfClient) const {
    // 0 stands for no system pointer. With the game's own cursor, x -1 gives the arrow and x 0
    // gives 0.
    return ownCursor_ && !leftOfClient ? 0 : kArrowCursor;
}

std::unique_ptr<gCore> TGameCore::CreateCore() { return nullptr; }

std::unique_ptr<gCore> TGameCore::CoreSystem::CreateCore() {
    if (std::unique_ptr<gCore> core = owner_.CreateCore())
        return core;
    return TSystem::CreateCore();
}

bool TGameCore::RenderStep() {
    TGraphicRole* graphic = system_.Graphic();
    TMediaRole* media = graphic ? graphic->Media() : nullptr;
    // Sprites step first, so that what they change is already marked when the dirty rectangles are
    // read.
    TSprite::StepAll();
    const TRect screen{0, 0, width_, height_};
    const TRect wholeCanvas{0, 0, canvas_.Width(), canvas_.Height()};
    // A movie over exactly the whole screen is not overdrawn by the canvas.
    const bool movieCovers = media && media->IsPlaying() && media->ScreenRect() == screen;
    // Only what the canvas redraws now is converted onto the display.
    TRect changed{};
    if (!movieCovers) {
        // Gathered before RedrawDirty, as one enclosing rectangle: 0,0,10,10 and 100,50,120,60
        // become 0,0,120,60.
        if (canvas_.FullRedrawPending())
            changed = wholeCanvas;
        else
            for (const TRect& r : canvas_.DirtyRects())
                changed = UnionRect(changed, r);
        canvas_.RedrawDirty();
    }
    // Only a lost surface is restored: the restore tells the window, which a frame need not.
    if (!display_.DirectDraw() || (display_.NeedsRestore() && !display_.Restore()))
        return true;
    plat::TSurface* back = display_.BackSurface();
    if (!back)
        return true;
    // Outside the window the system's pointer is the one that moves; the game's arrow is
    // hidden until the pointer comes back, so no second arrow stays behind at the edge.
    const bool cursorShown = ownCursor_ && (!window_ || plat::IsPointerInWindow(window_->GetHandle()));
    TRect cursorNow{};
    if (cursorShown) {
        cursor_.MoveTo(input_.cursorX, input_.cursorY);
        cursorNow = cursor_.Bounds();
    }
    // A hidden cursor has empty bounds, so leaving the window counts as a move and its last
    // picture is wiped.
    const bool cursorMoved = cursorNow != shown_.cursor || cursor_.Image() != shown_.cursorImage;
    if (movieCovers) {
        media->DrawOnDisplay(*back, 0, 0);
    } else {
        // A back surface that is new, was restored or drawn on by another (a movie) takes the
        // whole canvas, as does a canvas made anew.
        if (back != shown_.back || back->Version() != shown_.version || canvas_.Bits() != shown_.canvas)
            changed = wholeCanvas;
        // The cursor's old place gets the canvas back.
        if (cursorMoved)
            changed = UnionRect(changed, shown_.cursor);
        if (!changed.IsEmpty())
            canvas_.UploadRect(*back, changed);
    }
    // The cursor lies on the back surface, not in the canvas. It is drawn again when it moved or
    // when the pixels under it were replaced; otherwise the picture from the last frame still
    // stands.
    if (cursorShown && (movieCovers || cursorMoved || !IntersectRect(changed, cursorNow).IsEmpty()))
        cursor_.Draw(*back);
    // An unchanged back surface uploads nothing; the window shows it again only when it must.
    display_.Present(false);
    // Recorded after all drawing, so the version includes this frame's own changes. Taken earlier,
    // it would differ at the next frame and force a full upload.
    shown_ = {back, back->Version(), canvas_.Bits(), cursorNow, cursor_.Image()};
    return true;
}

void TGameCore::UpdateCursor() {
    if (!window_ || window_->GetHandle() == plat::WindowId::None)
        return;
    plat::Point point;
    window_->GetCursorPos(point);
    // A negative x lies left of the client area, where the arrow is shown.
    const uintptr_t cursor = GetClassCursor(point.x < 0);
    plat::ShowSystemCursor(window_->GetHandle(), cursor != 0);
}

int32_t TGameCore::GameMessageRelay(int32_t message, int32_t a, intptr_t b, void* user) {
    return static_cast<TGameCore*>(user)->OnGameMessage(message, a, b);
}

bool TGameCore::PrepareScreen() {
    if (!canvas_.SetLayout(width_, height_, kScreenLayers))
        return false;
    return true;
}

void TGameCore::ReleaseDisplayObjects() {
    canvas_.AttachSurface(nullptr);
    HandDisplayToMedia(nullptr);
}

void TGameCore::HandDisplayToMedia(plat::TDisplay* display) {
    TGraphicRole* graphic = system_.Graphic();
    if (TMediaRole* media = graphic ? graphic->Media() : nullptr)
        media->SetDisplay(display);
}

void TGameCore::CloseSoundDevice() {
    if (!soundOpen_)
        return;
    soundOpen_ = false;
    // Takes back the suspension made by OnActivate before the device is closed.
    if (soundSuspended_) {
        if (TSoundDevice* device = TSoundDevice::Get())
            device->Resume();
        soundSuspended_ = false;
    }
    TSoundDevice::Close();
}

void TGameCore::CloseDisplay() { display_.Close(true); }

void TGameCore::CloseInput() { input_.Detach(); }

uint32_t TGameCore::OpenDisplay(bool fullScreen, int32_t width, int32_t height, int32_t depth) {
    if (!window_)
        return kDisplayNoWindow;
    // The sizes become unsigned here and must not be negative: -1 would turn into 4294967295.
    return display_.OpenMode(window_->GetHandle(), fullScreen, static_cast<uint32_t>(width),
                             static_cast<uint32_t>(height), static_cast<uint32_t>(depth));
}

uint32_t TGameCore::OpenSoundDevice() {
    return TSoundDevice::Open(window_, nullptr, kGameSoundRate, kGameSoundBits, true);
}

void TGameCore::RestoreSurfaces() { display_.Restore(); }

void TGameCore::RebuildDisplayObjects() {
    canvas_.AttachSurface(display_.BackSurface());
    // The new surface holds none of the canvas yet, so all of it is marked for redrawing.
    canvas_.Invalidate();
    HandDisplayToMedia(display_.DirectDraw());
}
