// The game core under the game object: TGameCoreBase (screen mode, file system, the window's
// message switch) on the task host, TWindowedGameCore (the window position and the
// windowed/full-screen choice kept in "game.ini") and TGameCore (the display, sound, input,
// screen canvas, resource set, mouse cursor and the root system object, started in order and
// shut down in order).
#pragma once
#include <cstdint>
#include <memory>

#include "core/application.h"
#include "core/dialog.h"
#include "core/task.h"
#include "core/window.h"
#include "engine/engine_roles.h"
#include "engine/mouse_cursor.h"
#include "engine/system.h"
#include "graphics/display_device.h"
#include "graphics/resource_set.h"
#include "graphics/screen_canvas.h"
#include "media/input_manager.h"
#include "media/sound_mixer.h"

class ProfileInterface;
class TFileSystem;

// The game core's sound format.
inline constexpr uint32_t kGameSoundRate = 44100;
inline constexpr uint16_t kGameSoundBits = 16;
// "WindowPos" is read into this many units, the terminator included.
inline constexpr uint32_t kWindowPosUnits = 260;
inline constexpr char16_t kWindowSection[] = u"Status";
inline constexpr char16_t kWindowPosKey[] = u"WindowPos";
inline constexpr char16_t kWindowedKey[] = u"Windowed";

class TGameCoreBase : public TTaskHost, public THostedGame, public TInputOwner {
public:
    TGameCoreBase();
    ~TGameCoreBase() override;

    // The task host's start, the file system, the settings, the screen, the input-method
    // holder, the client size and the message routing; any false stops with false and leaves
    // the rest to Shutdown.
    bool Init(TInstanceHandle application, TWindow* window) override;
    // Input, display and sound closed, routing stopped, the settings saved (only when they were
    // loaded), the input-method holder detached, every task ended and deleted. Once only.
    void Shutdown() override;
    // The task host's frame.
    bool FrameStep() override { return Step(); }
    // A file system with the BMP and raw ARGB filters, when there is none.
    virtual bool CreateFileSystem();
    // False without a profile.
    virtual bool LoadSettings(ProfileInterface* profile);
    virtual bool SaveSettings(ProfileInterface* profile);
    // The message switch; anything it does not know gives 0.
    virtual plat::LResult OnWindowMessage(TWindow* window, uint32_t message, plat::WParam wParam,
                                          plat::LParam lParam);
    virtual void OnActivate(bool active) { (void)active; }
    virtual void OnMoveOrSize() {}
    virtual void OnEnterSizeMove() {}
    virtual void OnExitSizeMove() {}
    virtual void OnPaint(plat::DeviceContext dc) { (void)dc; }
    virtual void OnUser100() {}
    virtual void OnUser101() {}
    // What the root system object's callback hands on.
    virtual int32_t OnGameMessage(int32_t message, int32_t a, intptr_t b);
    uint32_t GetTime() override;
    bool IsWindowed() override { return windowed_ != 0; }
    virtual bool IsFullScreen() { return !IsWindowed(); }
    TWindow* GetMainWindow() override { return window_; }
    // The switch between window and full screen (the windowed game core's).
    virtual bool ApplyWindowMode(int32_t width, int32_t height, int32_t depth, bool fullScreen);
    // The class's cursor at a point; see TMainWindow.
    virtual uintptr_t GetClassCursor(bool leftOfClient) const;
    // Around a message box: step aside from the display, and come back.
    virtual void ReleaseDisplay() {}
    virtual void RestoreDisplay() {}

    TInstanceHandle GetApplication() const { return application_; }
    int32_t GetScreenWidth() const { return width_; }
    int32_t GetScreenHeight() const { return height_; }
    int32_t GetScreenDepth() const { return depth_; }
    TFileSystem* GetFileSystem() const { return fileSystem_.get(); }
    bool SettingsLoaded() const { return settingsLoaded_; }
    bool IsShutDown() const { return shutDown_; }

    // The window's routing function: the game core's OnWindowMessage.
    static plat::LResult RouteMessage(TWindow* window, uint32_t message, plat::WParam wParam,
                                      plat::LParam lParam, void* user);
    // The picture loading's progress callback: always go on.
    static int ContinueProgress(int done, int total, intptr_t user);

protected:
    // Made between the settings and the client size (the screen canvas); false stops Init.
    virtual bool PrepareScreen() { return true; }
    // Shutdown's device steps, in this order, before routing stops.
    virtual void ReleaseDisplayObjects() {}
    virtual void CloseSoundDevice() {}
    virtual void CloseDisplay() {}
    virtual void CloseInput() {}
    // The display device under ApplyWindowMode: open (0 or the device's code), restore the
    // surfaces, rebuild what depends on the display.
    virtual uint32_t OpenDisplay(bool fullScreen, int32_t width, int32_t height, int32_t depth);
    virtual void RestoreSurfaces() {}
    virtual void RebuildDisplayObjects() {}
    // Sizes the window's client area when there is a window.
    void SizeClientArea();

    TInstanceHandle application_ = nullptr;
    TWindow* window_ = nullptr;
    int32_t width_ = 640;
    int32_t height_ = 480;
    int32_t depth_ = 32;
    uint8_t windowed_ = 1;
    std::unique_ptr<TFileSystem> fileSystem_;
    TImeHolder ime_;
    bool settingsLoaded_ = false;
    bool routed_ = false;
    bool imeHeld_ = false;
    bool shutDown_ = false;
};

class TWindowedGameCore : public TGameCoreBase {
public:
    // "WindowPos" and "Windowed" of the profile's section; false without a profile.
    bool LoadSettings(ProfileInterface* profile) override;
    bool SaveSettings(ProfileInterface* profile) override;
    // Full screen that fails falls back to the window; a window that fails gives false and
    // leaves no display. Both end by restoring surfaces, rebuilding what depends on the
    // display and clearing the kept position.
    bool ApplyWindowMode(int32_t width, int32_t height, int32_t depth, bool fullScreen) override;
    // The other mode at the current size (Alt+Enter).
    bool ToggleScreenMode();

    bool HasWindowPos() const { return hasPosition_ != 0; }
    int32_t WindowPosX() const { return positionX_; }
    int32_t WindowPosY() const { return positionY_; }
    const plat::Rect& AppliedRect() const { return appliedRect_; }

protected:
    // The open of step 2 and 3 of ApplyWindowMode, without the restore and the clearing; in a
    // window the kept position is applied here, so the first show puts the window there (a
    // kept position off every display counts as none), and after full screen the window goes
    // back where it stood.
    bool OpenScreenMode(int32_t width, int32_t height, int32_t depth, bool fullScreen);

    uint8_t hasPosition_ = 0;
    int32_t positionX_ = 0;
    int32_t positionY_ = 0;
    uint8_t appliedWindowed_ = 1;
    plat::Rect appliedRect_;
    // Where the window stood when full screen took over, so the window comes back there.
    bool hasWindowedPlace_ = false;
    plat::Point windowedPlace_;
};

class TGameCore : public TWindowedGameCore {
public:
    // Installs the system's error texts. Tasks of the system come from `registry` (the
    // global registry when null).
    explicit TGameCore(const TJobRegistry* registry = nullptr);
    ~TGameCore() override;

    bool Init(TInstanceHandle application, TWindow* window) override;
    void Shutdown() override;
    // Adds the GCE (4 open archives), JPEG and PNG filters and an owned Ogg-first sound factory.
    bool CreateFileSystem() override;
    // The window placement, then the settings; the screen size comes from "ScreenSize".
    bool LoadSettings(ProfileInterface* profile) override;
    bool SaveSettings(ProfileInterface* profile) override;
    // Losing the foreground suspends the sound device, gaining it resumes what we suspended.
    void OnActivate(bool active) override;
    void OnMoveOrSize() override;
    void ReleaseDisplay() override;
    void RestoreDisplay() override;
    uintptr_t GetClassCursor(bool leftOfClient) const override;
    // The sprites' step, the canvas redrawn and presented unless a movie covers the whole
    // screen, then the own cursor onto the display. Only the canvas's changed part (and the
    // cursor's old and new places) reaches the display.
    virtual bool RenderStep();
    // The cursor the class gives at the mouse position, shown or hidden over the client area.
    virtual void UpdateCursor();
    // The root system object's managers the game supplies; null here.
    virtual std::unique_ptr<TGraphicRole> CreateGraphic() { return nullptr; }
    virtual std::unique_ptr<TDocRole> CreateDoc() { return nullptr; }
    virtual std::unique_ptr<TBankSetRole> CreateBankSet() { return nullptr; }
    // The core object; null here, which gives the system's own (a driver observes the script
    // through a core of its own).
    virtual std::unique_ptr<gCore> CreateCore();

    TSystem& System() { return system_; }
    TDisplayDevice& Display() { return display_; }
    TScreenCanvas& Canvas() { return canvas_; }
    TSoundMixer& Mixer() { return mixer_; }
    TMouseInput& Input() { return input_; }
    TResourceSet& Resources() { return resources_; }
    TMouseCursor& Cursor() { return cursor_; }
    bool OwnCursorShown() const { return ownCursor_ != 0; }

    static int32_t GameMessageRelay(int32_t message, int32_t a, intptr_t b, void* user);

protected:
    bool PrepareScreen() override;
    void ReleaseDisplayObjects() override;
    void CloseSoundDevice() override;
    void CloseDisplay() override;
    void CloseInput() override;
    uint32_t OpenDisplay(bool fullScreen, int32_t width, int32_t height, int32_t depth) override;
    void RestoreSurfaces() override;
    void RebuildDisplayObjects() override;
    // TSoundDevice::Open on the main window with the sound format; 0 or the device's code.
    virtual uint32_t OpenSoundDevice();

private:
    // Movies make their pictures for the display of the moment: it is handed over whenever it
    // changes, and taken back before it goes.
    void HandDisplayToMedia(plat::TDisplay* display);

    // The embedded system object asks the game core for the managers the game supplies.
    class CoreSystem : public TSystem {
    public:
        CoreSystem(TGameCore& owner, const TJobRegistry* registry) : TSystem(registry), owner_(owner) {}
        std::unique_ptr<TGraphicRole> CreateGraphic() override { return owner_.CreateGraphic(); }
        std::unique_ptr<TDocRole> CreateDoc() override { return owner_.CreateDoc(); }
        std::unique_ptr<TBankSetRole> CreateBankSet() override { return owner_.CreateBankSet(); }
        std::unique_ptr<gCore> CreateCore() override;

    private:
        TGameCore& owner_;
    };

    TMouseInput input_;
    TDisplayDevice display_;
    CoreSystem system_;
    TScreenCanvas canvas_;
    TSoundMixer mixer_;
    TResourceSet resources_;
    TMouseCursor cursor_;
    uint8_t ownCursor_ = 0;
    // What the last render step left on the back surface, so that a frame with no change
    // converts nothing.
    struct Shown {
        const plat::TSurface* back = nullptr;
        uint64_t version = 0;
        const uint32_t* canvas = nullptr;
        TRect cursor;
        const TArgbImageBase* cursorImage = nullptr;
    } shown_;
    bool soundOpen_ = false;
    bool soundSuspended_ = false;
    bool systemShutDown_ = false;
};
