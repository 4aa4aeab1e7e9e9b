/*
 * Runs the program from start to exit code. Run takes the single-instance lock, fills in the
 * start-up values through Init, creates the main window, starts the game and stays in MessageLoop
 * until a quit message arrives. Each round of the loop empties the message queue and then calls
 * Idle, which steps the game one frame and lets the window run its hooks. A failed start unwinds
 * as an exception to Run, which shows it in a message box. The message box methods go through the
 * main window while there is one and straight to the platform otherwise.
 */
#include "core/application.h"

#include <algorithm>
#include <vector>

#include "core/error.h"
#include "core/path.h"
#include "core/wide_string.h"
#include "core/window.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"

TAppBase* gApplication = nullptr;

namespace {
constexpr char16_t kBaseWindowClass[] = u"TWindow";
constexpr char16_t kStartErrorFormat[] = u"アプリケーションエラー (CODE:0x%x)";
constexpr uint32_t kErrorBoxType = plat::mb::Ok;
}  // namespace

// --- TMutexGuard --------------------------------------------------------------------------------

TMutexGuard::~TMutexGuard() { Release(); }

bool TMutexGuard::Acquire(const std::u16string& name) {
    // The old lock goes first, so a failed Acquire leaves the guard holding nothing, not the lock
    // it had before.
    Release();
    handle = plat::AcquireInstanceLock(name);
    return handle != plat::kNoInstanceLock;
}

void TMutexGuard::Release() {
    plat::ReleaseInstanceLock(handle);
    // Forgetting the handle keeps the destructor from releasing the same lock a second time.
    handle = plat::kNoInstanceLock;
}

// --- TAppBase -----------------------------------------------------------------------------------

TAppBase::TAppBase(std::u16string company, std::u16string product)
    : companyName(std::move(company)), productName(std::move(product)) {
    gApplication = this;
}

TAppBase::~TAppBase() {
    // A later application object may have taken over the pointer in its constructor; only the
    // current holder clears it.
    if (gApplication == this)
        gApplication = nullptr;
}

bool TAppBase::Init(TInstanceHandle newInstance, const std::u16string& newCommandLine, int newShowCommand) {
    instance = newInstance;
    commandLine = newCommandLine;
    showCommand = newShowCommand;
    char16_t buffer[kModuleNameUnits] = {};
    GetModuleFileName(buffer, kModuleNameUnits);
    std::u16string path(buffer);
    // For "C:\games\demo.exe" the last backslash is at index 8, so the name is "demo.exe" and the
    // folder "C:\games", without a trailing backslash.
    int slash = WStrRFindChar(buffer, u'\\');
    if (slash < 0) {
        // No folder part: the whole path stands for both.
        exeName = path;
        exeFolder = path;
    } else {
        exeName = path.substr(static_cast<size_t>(slash) + 1);
        exeFolder = path.substr(0, static_cast<size_t>(slash));
    }
    return true;
}

uint32_t TAppBase::GetModuleFileName(char16_t* buffer, uint32_t size) {
    if (!buffer || size == 0)
        return 0;
    std::u16string name = plat::ModuleFileName();
    // One unit is kept for the terminator: with a size of 519, a 600-unit name is cut to 518
    // units.
    size_t n = std::min<size_t>(name.size(), size - 1);
    std::copy_n(name.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<uint32_t>(n);
}

void TAppBase::MakeAbsolutePath(std::u16string& out, const std::u16string& path) const {
    // The leading :: picks the free function; the bare name would find this member instead.
    out = ::MakeAbsolutePath(exeFolder, path);
}

void TAppBase::LoadString(std::u16string& out, uint32_t id) {
    char16_t buffer[kStringResourceUnits] = {};
    uint32_t n = LoadStringBuffer(id, buffer, kStringResourceUnits);
    // The clamp keeps the read inside the buffer should an override of LoadStringBuffer report
    // more units than fit.
    out.assign(buffer, std::min<size_t>(n, kStringResourceUnits - 1));
}

uint32_t TAppBase::LoadStringBuffer(uint32_t, char16_t* buffer, uint32_t size) {
    if (buffer && size > 0)
        buffer[0] = 0;
    return 0;
}

int TAppBase::MessageLoop() {
    quitFlag = 0;
    for (;;) {
        if (!PumpMessages())
            break;
        Idle();
        plat::Sleep(0);
        // Catches a quit message taken by a PumpMessages call made from within Idle; it is gone
        // from the queue, so the next pump would not see it.
        if (quitFlag)
            break;
    }
    return exitCode;
}

bool TAppBase::PumpMessages() {
    while (plat::PeekMessage(message)) {
        plat::TranslateMessage(message);
        plat::DispatchMessage(message);
        // The quit message is dispatched like the others before it ends the loop; messages still
        // queued behind it are not handled.
        if (message.message == plat::msg::Quit) {
            exitCode = static_cast<int>(message.wParam);
            quitFlag = 1;
            return false;
        }
    }
    return true;
}

void TAppBase::Idle() {
    if (mainWindow)
        mainWindow->CallHooks();
}

int TAppBase::MessageBoxId(uint32_t stringId, uint32_t type) {
    if (mainWindow)
        return mainWindow->MessageBoxId(stringId, type);
    char16_t buffer[kStringResourceUnits] = {};
    // The base LoadStringBuffer leaves the text empty, so the box has words only when a derived
    // class overrides it.
    LoadStringBuffer(stringId, buffer, kStringResourceUnits);
    return plat::MessageBox(plat::WindowId::None, buffer, productName, type);
}

int TAppBase::MessageBoxText(const std::u16string& text, uint32_t type) {
    if (mainWindow)
        return mainWindow->MessageBoxText(text, type);
    return plat::MessageBox(plat::WindowId::None, text, productName, type);
}

int TAppBase::MessageBox(const char16_t* text, uint32_t type) {
    if (mainWindow)
        return mainWindow->MessageBox(text, type);
    // A null text becomes an empty string here, while the main window above gets the pointer as it
    // is.
    return plat::MessageBox(plat::WindowId::None, text ? text : u"", productName, type);
}

int TAppBase::MessageBoxCaption(const char16_t* text, const char16_t* caption, uint32_t type) {
    if (mainWindow)
        return mainWindow->MessageBoxCaption(text, caption, type);
    return plat::MessageBox(plat::WindowId::None, text ? text : u"", caption ? caption : u"", type);
}

// --- TApplication -------------------------------------------------------------------------------

TApplication::TApplication(std::u16string name, THostedGame* hostedGame, std::u16string company,
                           std::u16string product)
    : TAppBase(std::move(company), std::move(product)), applicationName(std::move(name)), game(hostedGame) {}

TApplication::~TApplication() {
    // The game was given the main window at its Init, so it is shut down and destroyed while that
    // window still exists. Run may already have called Shutdown, which is why a repeated call must
    // be harmless.
    if (game)
        game->Shutdown();
    game.reset();
    // SetMainWindow may have put another window here; only a pointer to the window about to be
    // destroyed is cleared.
    if (mainWindow == ownedMainWindow.get())
        mainWindow = nullptr;
    ownedMainWindow.reset();
    // The lock goes last, so a new instance cannot start while this one still has its game or
    // window.
    singleInstance.Release();
}

TWindow* TApplication::CreateMainWindow() { return new TWindow(kBaseWindowClass); }

void TApplication::Idle() {
    if (game && !game->FrameStep()) {
        // The end goes through the message queue: the next PumpMessages finds the quit message,
        // sets exit code 0 and stops the loop. The window hooks are skipped for this round.
        plat::PostQuitMessage(0);
        return;
    }
    TAppBase::Idle();
}

int TApplication::Run(TInstanceHandle newInstance, TInstanceHandle, const std::u16string& newCommandLine,
                      int newShowCommand) {
    exitCode = 0;
    if (!singleInstance.Acquire(applicationName)) {
        // Another instance runs (the lock said so on stderr): its window comes forward, ours
        // when it is in this process, else the holder's at our request.
        plat::WindowId other = plat::FindWindowByTitle(applicationName);
        // The search goes by title, so it depends on Run giving the main window the application
        // name as its title.
        if (other != plat::WindowId::None)
            plat::ShowWindow(other, plat::show::Show);
        else
            plat::AskInstanceHolderForward(applicationName);
        return exitCode;
    }
    auto showStartError = [this](const std::u16string& text) { MessageBox(text.c_str(), kErrorBoxType); };
    try {
        if (Init(newInstance, newCommandLine, newShowCommand)) {
            ownedMainWindow.reset(CreateMainWindow());
            // Set before Create, so a failure from there on is shown through this window's message
            // box.
            mainWindow = ownedMainWindow.get();
            if (!mainWindow)
                throw TException(kErrorNoMainWindow);
            mainWindow->SetTitle(applicationName);
            if (uint32_t code = mainWindow->Create(plat::WindowId::None, 0, nullptr); code != 0)
                throw TException(code);
            // A false from the game's Init skips the loop but still reaches the Shutdown below, so
            // Shutdown must cope with a half-finished start.
            if (game && game->Init(instance, mainWindow)) {
                mainWindow->Show(showCommand);
                MessageLoop();
            }
        }
    } catch (const TException& e) {
        // Without a main window the code is 0x1000001 and the text ends in "(CODE:0x1000001)".
        // Exceptions thrown later, inside the message loop, land here too.
        showStartError(FormatWString(kStartErrorFormat, e.code));
    } catch (TError& e) {
        // The system's own errors reach here too, rather than ending the program unexplained.
        showStartError(ErrorCodeText(e));
    }
    if (game)
        game->Shutdown();
    return exitCode;
}
