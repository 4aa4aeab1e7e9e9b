// The game object: the engine's game core with what this game adds (its filters, settings
// defaults, system sounds, text styles, key map, the 16 ms frame pacer, the per-frame drawing
// pools, the option variables, Alt+Enter and the road of screen commands to the room task),
// and the player application that hosts it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/application.h"
#include "core/dialog.h"
#include "core/random.h"
#include "engine/game_core.h"
#include "game/game_screen.h"
#include "game/room_task.h"
#include "graphics/drawable.h"
#include "graphics/font.h"
#include "media/sound_bank.h"
#include "present/text_sprite.h"

class TInputRecord;
class TJobRegistry;
class TStageText;

// A pool of objects handed out for the current frame only; past its end it gives nothing.
template <typename T>
class TFramePool {
public:
    explicit TFramePool(size_t size) {
        items_.reserve(size);
        for (size_t i = 0; i < size; ++i)
            items_.push_back(std::make_unique<T>());
    }
    T* Take() { return next_ < items_.size() ? items_[next_++].get() : nullptr; }
    void Rewind() { next_ = 0; }
    size_t Size() const { return items_.size(); }
    size_t InUse() const { return next_; }

private:
    std::vector<std::unique_ptr<T>> items_;
    size_t next_ = 0;
};

// Points at one input-state record of the game core's input manager.
class TInputStateHolder {
public:
    explicit TInputStateHolder(const TInputRecord* record) : record(record) {}
    virtual ~TInputStateHolder() = default;
    const TInputRecord* record;
};
extern TInputStateHolder* gFirstInputState;
extern TInputStateHolder* gSecondInputState;

inline constexpr uint32_t kFramePeriodMs = 16;
inline constexpr int32_t kSystemSoundCount = 15;
inline constexpr char16_t kSystemSoundPattern[] = u"sound\\sys_se\\SE_%02d.ogg";
inline constexpr int32_t kDefaultRecordMax = 10;
inline constexpr size_t kSpritePoolSize = 2048;
inline constexpr size_t kObjectPoolSize = 512;
inline constexpr size_t kTextPoolSize = 512;
inline constexpr size_t kRecordPoolSize = 256;
// Held buttons that skip text: the Control keys and the middle mouse button.
inline constexpr uint32_t kSkipHeldButtons = 0x100 | 0x40000000;
// Mouse bits of the button word.
inline constexpr uint32_t kMouseButtonBits = 0x70000000;

// The default key map: (entry, DirectInput scan code); entry e is button bit 1 << (e / 4).
struct TKeyMapDefault {
    int32_t entry;
    int32_t key;
};
extern const std::vector<TKeyMapDefault> kDefaultKeyMap;

class TMediaFactory;
class TSettings;

// The engine settings this game gives before "game.ini" is read ("SeOn" and "SeDecide" name
// system sounds 1 and 2, "RecordMax" 10, the restore flag on); the drivers that read a game
// folder's settings or saves start from them too.
void SetPlayerSettingsDefaults(TSettings& settings);
// The game's filters and its Ogg-first sound factory on a media file system.
void AddPlayerFiles(TMediaFactory& files);

class TPlayerGame : public TGameCore, public TScreenHost, public TRoomHost, public TDialogHost {
public:
    using Clock = std::function<uint32_t()>;
    using Sleeper = std::function<void(uint32_t)>;

    TPlayerGame();
    ~TPlayerGame() override;

    bool Init(TInstanceHandle instance, TWindow* mainWindow) override;
    bool FrameStep() override;
    void Shutdown() override;
    uint32_t GetTime() override;
    // The media file system with the game's filters (instead of the base's) and the
    // Ogg-first sound factory.
    bool CreateFileSystem() override;
    // "game.ini" in the program's folder, section "Status" (a given profile is used as is).
    bool LoadSettings(ProfileInterface* profile) override;
    bool SaveSettings(ProfileInterface* profile) override;
    std::unique_ptr<TGraphicRole> CreateGraphic() override;
    std::unique_ptr<TDocRole> CreateDoc() override;
    std::unique_ptr<TBankSetRole> CreateBankSet() override;
    plat::LResult OnWindowMessage(TWindow* window, uint32_t message, plat::WParam wParam,
                                  plat::LParam lParam) override;
    int32_t OnGameMessage(int32_t message, int32_t a, intptr_t b) override;

    // The input manager's frame and the skip-held flag; true.
    virtual bool Update();
    // "@OptionBGM", "@OptionSFX", "@OptionVoice" to the mutes, "@OptionMessage" to the text
    // interval (a value outside 0..3 leaves it as it is).
    bool ApplyOptionVariables() override;
    // The first part of it: the three mutes.
    void ApplySoundOptions();
    // Alt+Enter switches the screen mode; true for every key.
    virtual bool OnSysKeyUp(plat::WParam wParam, plat::LParam lParam);
    virtual void OnKeyUp(plat::WParam, plat::LParam) {}
    // The default key map onto the keyboard device, and joystick mode 1 when "Joypad" is on.
    void SetDefaultKeyMap();
    bool CreateInputStateHolders();

    // ---- TScreenHost ----
    void PlaySystemSE(int32_t number, int32_t flag) override;
    void ResetMouseCapture() override;
    bool PointerActive() override;
    const TInputRecord& FirstInput() const override;
    const TMouseInput& Mouse() const override;
    // Both the input owner's and the screens' question.
    bool IsWindowed() override { return TGameCore::IsWindowed(); }
    // The mode switch at the current size, as Alt+Enter does it.
    void SetFullScreen(bool fullScreen) override;
    // The switch itself; afterwards the pointer's new place in the picture is not a move.
    bool ApplyWindowMode(int32_t width, int32_t height, int32_t depth, bool fullScreen) override;
    // Through the room, so the runner's trace hears it.
    void SetSystemVariable(int32_t number, int32_t value) override;
    intptr_t RunDialog(TDialog& dialog) override;

    // ---- TDialogHost ----
    // Nothing to switch here: the dialog draws over the last presented frame.
    void BeginDialogMode() override {}
    // Keys still held when the dialog ends (the Enter that closed it) count as held, not pressed.
    void EndDialogMode() override;
    uint8_t& InputEnabled() override { return inputEnabled_; }

    // ---- TRoomHost ----
    TSystem& RoomSystem() override { return System(); }
    TKeyedCollection& RoomTasks() override { return *this; }
    TScreenHost& RoomScreenHost() override { return *this; }
    uint32_t RoomTime() override { return GetTime(); }

    // The pacer's clock and sleep (plat's when empty), for tests.
    void SetPacerClock(Clock clock, Sleeper sleeper);
    // The pacer alone: waits for the due time and moves it on.
    void Pace();
    uint32_t DueTime() const { return due_; }

    // Called once a frame before the input update (the runner injects its events here) and
    // after the frame was presented (false ends the run).
    void SetFrameHooks(std::function<void(uint32_t)> before, std::function<bool(uint32_t)> after) {
        beforeFrame_ = std::move(before);
        afterFrame_ = std::move(after);
    }
    uint32_t FramesRun() const { return frames_; }
    // Init was called (a second instance never gets that far).
    bool InitAttempted() const { return initAttempted_; }
    // Init went through, and no error left the first frame (which starts the script).
    bool Started() const { return initDone_ && !firstFrameFailed_; }
    // A frame run outside the frame step (a modal dialog's pass) still counts.
    uint32_t CountFrame() { return frames_++; }
    TRoomTask* Room() const;
    TSoundBank& SystemSounds() { return systemSounds_; }
    // Style 0 (size 20) and 1 (size 16); null outside.
    TFont* TextStyle(size_t n) const { return n < textStyles_.size() ? textStyles_[n].get() : nullptr; }
    TRandom& GameRandom() { return random_; }
    TFramePool<TDrawableImage>& SpritePool() { return spritePool_; }
    TFramePool<TColourRect>& ObjectPool() { return objectPool_; }
    TTextSpritePool& TextPool() { return textPool_; }
    TFramePool<TRect>& RecordPool() { return recordPool_; }
    // Hears every system sound played (the runner's trace).
    void SetSoundTrace(std::function<void(int32_t)> trace) { soundTrace_ = std::move(trace); }
    // The screens' makers into the room task when it is made.
    using ScreenRegistrar = void (*)(TRoomTask& room);
    void SetScreenRegistrar(ScreenRegistrar registrar) { registrar_ = registrar; }

private:
    void RewindPools();

    std::vector<std::unique_ptr<TFont>> textStyles_;
    TSoundBank systemSounds_;
    TRandom random_;
    TFramePool<TDrawableImage> spritePool_{kSpritePoolSize};
    TFramePool<TColourRect> objectPool_{kObjectPoolSize};
    TTextSpritePool textPool_{kTextPoolSize};
    TFramePool<TRect> recordPool_{kRecordPoolSize};
    uint32_t due_ = 0;
    bool initAttempted_ = false;
    bool initDone_ = false;
    bool firstFrameFailed_ = false;
    uint32_t frames_ = 0;
    Clock clock_;
    Sleeper sleeper_;
    uint8_t pointerMoved_ = 0;
    // Frames left in which a changed pointer position comes from a mode switch's new mapping
    // (and the window manager's moves), not from the player.
    uint32_t switchQuietFrames_ = 0;
    uint8_t inputEnabled_ = 1;
    std::function<void(uint32_t)> beforeFrame_;
    std::function<bool(uint32_t)> afterFrame_;
    ScreenRegistrar registrar_ = nullptr;
    std::function<void(int32_t)> soundTrace_;
};

class TPlayerApp : public TApplication {
public:
    explicit TPlayerApp(TPlayerGame* game);
    TWindow* CreateMainWindow() override;

private:
    TPlayerGame* player_;
};
