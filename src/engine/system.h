// TSystem: the engine's root object. It owns the settings, the bank set and the code banks,
// builds the five managers through its factories when it is initialised and tears them down
// in a fixed order, runs the core's frame loop for the room task, and passes messages from
// the script to the game.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/settings.h"
#include "script/script_errors.h"

class ScriptHost;
class TBankSetRole;
class TDocRole;
class TGraphicObjectRole;
class TGraphicRole;
class TJobRegistry;
class TMouseInput;
class TNamedFlagTable;
class TScreenCanvas;
class TScriptBankList;
class TSoundMixer;
class TSurfaceBank;
class TAlphaChBank;
class TSpdBank;
class TWindow;
class gCore;
class gGraphic;
class gMemory;
class gMusic;

// Start-up failures of Init besides the variable map's 0x100b.
inline constexpr uint32_t kErrorGraphicStart = 0x2001;
inline constexpr uint32_t kErrorDocStart = 0x2002;
inline constexpr uint32_t kErrorMusicStart = 0x2003;
inline constexpr uint32_t kErrorCoreStart = 0x2004;
// The message the frame loop sends when the submenu button is pressed; 99 is a screen command.
inline constexpr int32_t kGameMessageSubmenu = 0;
inline constexpr int32_t kGameMessageCommand = 99;
inline constexpr uint32_t kSystemObjectKind = 0x1000;

class TSystem {
public:
    // (message, a, b, user); b carries a pointer for message 99.
    using GameMessageHandler = int32_t (*)(int32_t message, int32_t a, intptr_t b, void* user);

    // Publishes itself in gSystem and installs the system's error texts when none are.
    // Tasks come from `registry` (the global registry when null).
    explicit TSystem(const TJobRegistry* registry = nullptr);
    // Shutdown, then the settings and the bank set.
    virtual ~TSystem();
    TSystem(const TSystem&) = delete;
    TSystem& operator=(const TSystem&) = delete;

    virtual std::unique_ptr<gMemory> CreateMemory();
    // Null here: the game supplies the presentation's managers.
    virtual std::unique_ptr<TGraphicRole> CreateGraphic();
    virtual std::unique_ptr<TDocRole> CreateDoc();
    virtual std::unique_ptr<gMusic> CreateMusic();
    virtual std::unique_ptr<gCore> CreateCore();
    virtual std::unique_ptr<TBankSetRole> CreateBankSet();
    // The bank set (when none is yet), the variable map (0x100b with its name), the graphic
    // (0x2001), document (0x2002) and sound (0x2003) managers, the core and a new game
    // (0x2004), the common data. A failure shows the error's text in a box and returns
    // false; what was built stays for Shutdown.
    virtual bool Init(TWindow* window, TScreenCanvas* canvas, TSoundMixer* mixer, TMouseInput* input);
    virtual GameMessageHandler SetGameMessageHandler(GameMessageHandler handler, void* user);
    // A restart: skip flags, core, graphic, document, sound, variables, banks.
    virtual void Reset();
    // A thread at (file, label) in slot 0 and a snapshot of the fresh state; false without a core.
    virtual bool StartScript(const std::u16string& file, const std::u16string& label);
    // Common data saved, the run's tasks and threads ended; then core, code banks, variables,
    // sound, document and graphic managers closed and deleted, each only when it exists.
    virtual void Shutdown();
    // Set once the game has begun to shut down: no frame follows, so what only a next frame
    // would show (the stage's and the text's pictures) need not be made again.
    void BeginClosing() { closing_ = true; }
    bool Closing() const { return closing_; }
    // The core's frame loop; false without a core. Any error leaving the loop is shown in a
    // box ("error %04x: " and its text), sets the quit flag and gives false.
    virtual bool RunCoreFrames(uint32_t now);
    // The handler's answer; 0 without one.
    virtual int32_t SendGameMessage(int32_t message, int32_t a, intptr_t b);
    virtual bool IsMediaIdle();
    virtual void PauseAll();
    virtual void ResumeAll();
    virtual bool PauseClock();
    virtual void ResumeClock();
    // Hands the object to the graphic manager's current layer.
    virtual void AttachToGraphic(TGraphicObjectRole* object);
    uint32_t Kind() const { return kSystemObjectKind; }

    TSettings& Settings() { return *settings_; }
    const TSettings& Settings() const { return *settings_; }
    gMemory* Memory() const { return memory_.get(); }
    TGraphicRole* Graphic() const { return graphic_.get(); }
    // The graphic manager as the presentation's stage: null before Init makes it, after
    // Shutdown deletes it, and when the graphic manager is a stand-in.
    gGraphic* Stage() const;
    TDocRole* Doc() const { return doc_.get(); }
    gMusic* Music() const { return music_.get(); }
    gCore* Core() const { return core_.get(); }
    TBankSetRole* BankSet() const { return bank_set_.get(); }
    // Null before the core is made.
    TScriptBankList* GetObjectBank() const { return banks_.get(); }
    TSurfaceBank* GetSurfaceBank() const;
    TAlphaChBank* GetAlphaChBank() const;
    TSpdBank* GetSpdBank() const;
    TNamedFlagTable* GetImgDispTable() const;
    TWindow* Window() const { return window_; }
    TScreenCanvas* Canvas() const { return canvas_; }
    TSoundMixer* Mixer() const { return mixer_; }
    TMouseInput* Input() const { return input_; }
    const TJobRegistry& Registry() const { return *registry_; }

    void ShowError(ErrorBoxCode code, const std::u16string& text);
    // Kinds 1 and 10 hold a surface; null is none.
    static bool IsSurfaceObject(const TGraphicObjectRole* object);
    void ReleaseObjectResources(TGraphicObjectRole* object);
    // A box captioned with the "Product" setting, owned by the main window when there is one.
    int ShowBox(const std::u16string& text, uint32_t type);

private:
    class CoreRelay;

    const TJobRegistry* registry_;
    TWindow* window_ = nullptr;
    TScreenCanvas* canvas_ = nullptr;
    TSoundMixer* mixer_ = nullptr;
    TMouseInput* input_ = nullptr;
    GameMessageHandler handler_ = nullptr;
    void* handler_user_ = nullptr;
    std::unique_ptr<TSettings> settings_;
    std::unique_ptr<TBankSetRole> bank_set_;
    // The variable store and the code banks are made before the core: they reach it through this.
    std::unique_ptr<CoreRelay> relay_;
    std::unique_ptr<gMemory> memory_;
    std::unique_ptr<TGraphicRole> graphic_;
    std::unique_ptr<TDocRole> doc_;
    std::unique_ptr<gMusic> music_;
    std::unique_ptr<TScriptBankList> banks_;
    std::unique_ptr<gCore> core_;
    bool closing_ = false;
};

// The one system object; set by its constructor, never cleared.
extern TSystem* gSystem;
