// The application object: the process-wide root of the window framework. It keeps the program's
// names, folder and command line, guards against a second instance, creates the main window,
// starts the hosted game and runs the message loop (pump, one game frame, yield).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/instance_lock.h"
#include "platform/window.h"

class TWindow;

// The module instance; there are no modules here, so it only tells "given" from "none".
using TInstanceHandle = const void*;

// Result code of a start that got no main window.
constexpr uint32_t kErrorNoMainWindow = 0x1000001;
// Room for the module file name, as the start-up reads it.
constexpr size_t kModuleNameUnits = 519;
// Room for one string resource.
constexpr size_t kStringResourceUnits = 1024;

// What the application needs of the game it hosts.
class THostedGame {
public:
    virtual ~THostedGame() = default;
    // The game's start-up; false ends Run without a message.
    virtual bool Init(TInstanceHandle instance, TWindow* mainWindow) = 0;
    // One frame; false asks the program to end.
    virtual bool FrameStep() = 0;
    // The end of the run; must do nothing when called again.
    virtual void Shutdown() = 0;
};

class TMutexGuard {
public:
    TMutexGuard() = default;
    TMutexGuard(const TMutexGuard&) = delete;
    TMutexGuard& operator=(const TMutexGuard&) = delete;
    ~TMutexGuard();
    // True when this process now holds the lock named by name; false when another holds it.
    bool Acquire(const std::u16string& name);
    void Release();
    bool IsHeld() const { return handle != plat::kNoInstanceLock; }

private:
    plat::InstanceLockHandle handle = plat::kNoInstanceLock;
};

class TAppBase {
public:
    TAppBase(std::u16string company, std::u16string product);
    TAppBase(const TAppBase&) = delete;
    TAppBase& operator=(const TAppBase&) = delete;

    virtual void GetCompany(std::u16string& out) const { out = companyName; }
    virtual void SetCompany(const std::u16string& name) { companyName = name; }
    virtual void GetProduct(std::u16string& out) const { out = productName; }
    virtual void SetProduct(const std::u16string& name) { productName = name; }
    virtual ~TAppBase();
    // Stores the three values and splits the module file name at its last backslash.
    virtual bool Init(TInstanceHandle instance, const std::u16string& commandLine, int showCommand);
    // Never called by the framework; kept for derived applications.
    virtual void Unused() {}
    virtual TInstanceHandle GetInstance() const { return instance; }
    virtual void SetMainWindow(TWindow* window) { mainWindow = window; }
    virtual TWindow* GetMainWindow() { return mainWindow; }
    virtual TWindow* GetMainWindow() const { return mainWindow; }
    // Copies the module file name (at most size - 1 units and a terminator); returns units written.
    virtual uint32_t GetModuleFileName(char16_t* buffer, uint32_t size);
    virtual void GetExeName(std::u16string& out) const { out = exeName; }
    virtual void GetFolder(std::u16string& out) const { out = exeFolder; }
    virtual void MakeAbsolutePath(std::u16string& out, const std::u16string& path) const;
    virtual void LoadString(std::u16string& out, uint32_t id);
    // There is no string table in this build: every id loads as empty (0 units).
    virtual uint32_t LoadStringBuffer(uint32_t id, char16_t* buffer, uint32_t size);
    virtual int MessageLoop();
    // Takes every waiting message; false once the quit message came.
    virtual bool PumpMessages();
    virtual void Idle();
    virtual int MessageBoxId(uint32_t stringId, uint32_t type);
    virtual int MessageBoxText(const std::u16string& text, uint32_t type);
    virtual int MessageBox(const char16_t* text, uint32_t type);
    virtual int MessageBoxCaption(const char16_t* text, const char16_t* caption, uint32_t type);

    int GetExitCode() const { return exitCode; }

protected:
    TInstanceHandle instance = nullptr;
    std::u16string commandLine;
    int showCommand = 0;
    plat::Message message;
    uint32_t quitFlag = 0;
    int exitCode = 0;
    TWindow* mainWindow = nullptr;
    std::u16string companyName;
    std::u16string productName;
    std::u16string exeName;
    std::u16string exeFolder;
};

class TApplication : public TAppBase {
public:
    // Takes ownership of game.
    TApplication(std::u16string name, THostedGame* game, std::u16string company, std::u16string product);
    ~TApplication() override;
    void Idle() override;
    // The main window to create; the application owns what it returns.
    virtual TWindow* CreateMainWindow();
    // The whole run; returns the exit code (0 after a failed start or a second instance).
    virtual int Run(TInstanceHandle instance, TInstanceHandle previousInstance,
                    const std::u16string& commandLine, int showCommand);

protected:
    std::u16string applicationName;
    TMutexGuard singleInstance;
    std::unique_ptr<THostedGame> game;
    std::unique_ptr<TWindow> ownedMainWindow;
};

// The one application object of the process (null when none exists).
extern TAppBase* gApplication;
