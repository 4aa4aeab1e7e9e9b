// TWindow: one top-level window of the framework. It registers its class, creates the window,
// routes every message to one virtual handler, lets other objects watch its messages through
// hooks, keeps itself inside the screen, and shows message boxes that it owns.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/messages.h"
#include "platform/window.h"

class TWindow;

// A hook sees every message of a window before it is routed; its result is ignored.
using TWindowHook = plat::LResult (*)(TWindow* window, uint32_t message, plat::WParam wParam,
                                      plat::LParam lParam, void* data);

// Result codes of Create.
constexpr uint32_t kErrorWindowCreate = 0x2002001;
constexpr uint32_t kErrorWindowRegister = 0x2002002;

// The arrow cursor, the class's cursor unless a derived class picks another.
constexpr uintptr_t kArrowCursor = 32512;

// Where MoveToFit / CentreWindow put a window: the outer rectangle and whether it fits.
struct TWindowFit {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool fits = false;
};

// The placement arithmetic of MoveToFit and CentreWindow on its own: start at (x, y) (or, with
// centre, in the middle of the screen), with the outer size made from the client size (0 keeps
// the current size), then pulled back inside the screen. Comparisons are unsigned, as the
// window code always made them.
TWindowFit FitWindowToScreen(int32_t x, int32_t y, uint32_t clientWidth, uint32_t clientHeight,
                             const plat::Rect& windowRect, const plat::Rect& clientRect, int32_t screenWidth,
                             int32_t screenHeight, bool centre);

class TWindow {
public:
    explicit TWindow(std::u16string className);
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    virtual bool IsInactive() const { return inactive != 0; }
    // Two operations the framework itself never relies on; kept for derived windows.
    virtual bool UnnamedTrue() const { return true; }
    virtual int UnnamedZero() const { return 0; }
    virtual bool IsSizing() const { return sizeMove != 0; }
    virtual void GetClassName(std::u16string& out) const { out = className; }
    virtual void GetTitle(std::u16string& out) const { out = title; }
    virtual void SetTitle(const std::u16string& text);
    virtual void SetPosition(int32_t newX, int32_t newY);
    virtual void SetSizeAlias(int32_t newWidth, int32_t newHeight) { SetSize(newWidth, newHeight); }
    virtual void SetSize(int32_t newWidth, int32_t newHeight);
    virtual bool RegisterClass();
    // 0 when the window exists, else kErrorWindowRegister or kErrorWindowCreate.
    virtual uint32_t Create(plat::WindowId parent, uintptr_t menu, void* param);
    virtual void AddHook(TWindowHook function, void* data);
    virtual void RemoveHook(TWindowHook function, void* data);
    virtual bool Show(int command);
    virtual bool IsVisible();
    virtual bool Destroy();
    virtual bool ApplyTitle();
    virtual bool SetWindowText(const std::u16string& text);
    virtual bool ScreenToClient(plat::Point& point);
    virtual bool ClientToScreen(plat::Point& point);
    // MoveToFit at the stored place; with no place of its own (x or y unset) the window takes
    // the system's place: centred on the work area of the display that holds it.
    virtual bool UpdatePlacement();
    virtual bool CentreWindow(int32_t clientWidth, int32_t clientHeight, bool repaint, bool centre,
                              bool force);
    virtual bool MoveToFit(int32_t newX, int32_t newY, int32_t clientWidth, int32_t clientHeight,
                           bool repaint, bool force);
    virtual bool IsForeground();
    virtual bool GetWindowRect(plat::Rect& rect);
    virtual bool GetClientRect(plat::Rect& rect);
    // Cursor in client coordinates.
    virtual bool GetCursorPos(plat::Point& point);
    virtual plat::DeviceContext GetDC();
    virtual void ReleaseDC(plat::DeviceContext dc);
    virtual bool Invalidate(const plat::Rect* rect, bool erase);
    virtual bool Update();
    virtual bool SetTimer(uintptr_t id, uint32_t milliseconds);
    virtual bool KillTimer(uintptr_t id);
    // The idle tick: every hook gets (window, 0x466, 0, 0, its data) once per frame.
    virtual void CallHooks();
    virtual void DisableIme();
    virtual void RestoreIme();
    virtual int MessageBoxId(uint32_t stringId, uint32_t type);
    virtual int MessageBoxText(const std::u16string& text, uint32_t type);
    virtual int MessageBox(const char16_t* text, uint32_t type);
    virtual int MessageBoxCaption(const char16_t* text, const char16_t* caption, uint32_t type);
    // Tells the hooks and handlers (0x464 before, 0x465 after) around a box owned by this window.
    virtual int MessageBoxOwned(const char16_t* text, const char16_t* caption, uint32_t type);
    virtual plat::LResult Dispatch();
    // Makes (message, wParam, lParam) the current message for Dispatch and puts the previous
    // current message back afterwards, so a handler that sends nested messages (a message box,
    // a hook moving the window) still finds its own message for default handling.
    virtual plat::LResult HandleMessage(uint32_t message, plat::WParam wParam, plat::LParam lParam);

    virtual plat::LResult OnCreate() { return 0; }
    virtual bool OnCreated() { return true; }
    virtual void OnDestroy() {}
    virtual void OnEndSession(plat::WParam) {}
    virtual plat::LResult OnClose() { return DefaultHandling(); }
    virtual plat::LResult OnSysCommand(plat::WParam, plat::LParam) { return DefaultHandling(); }
    virtual plat::LResult OnCommand(uint16_t, uint16_t, plat::LParam) { return DefaultHandling(); }
    virtual void OnActivate(plat::WParam, plat::LParam) {}
    virtual void OnActivateApp(plat::WParam active);
    virtual void OnEnable(plat::WParam) {}
    virtual void OnPaint(plat::DeviceContext) {}
    virtual plat::LResult OnSize(plat::WParam, uint16_t, uint16_t) { return 0; }
    virtual plat::LResult OnMove(uint16_t, uint16_t) { return 0; }
    virtual void OnMaximized() {}
    virtual void OnMinimized() { inactive = 1; }
    virtual void OnRestored() { inactive = 0; }
    virtual void OnSysRestore() {}
    virtual void OnGetMinMaxInfo(plat::LParam) {}
    virtual void OnKeyDown(plat::WParam, plat::LParam) {}
    virtual void OnKeyUp(plat::WParam, plat::LParam) {}
    virtual plat::LResult OnSysKeyDown(plat::WParam, plat::LParam) { return 0; }
    virtual plat::LResult OnSysKeyUp(plat::WParam, plat::LParam) { return 0; }
    virtual plat::LResult OnSetCursor() { return 0; }
    virtual void OnUnused() {}
    virtual void OnPaletteChanged(plat::WParam changer);
    virtual plat::LResult OnQueryNewPalette();
    virtual void OnInitMenu(plat::WParam) {}
    virtual void OnEnterMenuLoop(plat::WParam) {}
    virtual void OnExitMenuLoop(plat::WParam) {}
    virtual plat::LResult OnMouseActivate(plat::WParam, uint16_t, uint16_t) { return 1; }
    virtual void OnLButtonDown(plat::WParam, uint16_t, uint16_t) {}
    virtual void OnLButtonUp(plat::WParam, uint16_t, uint16_t) {}
    virtual void OnMButtonDown(plat::WParam, uint16_t, uint16_t) {}
    virtual void OnMButtonUp(plat::WParam, uint16_t, uint16_t) {}
    virtual void OnRButtonDown(plat::WParam, uint16_t, uint16_t) {}
    virtual void OnRButtonUp(plat::WParam, uint16_t, uint16_t) {}
    virtual void OnLButtonDblClk(plat::WParam, uint16_t, uint16_t) {}
    virtual void OnRButtonDblClk(plat::WParam, uint16_t, uint16_t) {}
    virtual void OnMouseMove(plat::WParam, uint16_t, uint16_t) {}
    virtual void OnEnterSizeMove() { sizeMove = 1; }
    virtual void OnExitSizeMove() { sizeMove = 0; }
    virtual void OnNcLButtonDown(plat::WParam, uint16_t, uint16_t) {}
    virtual void OnNcLButtonUp(plat::WParam, uint16_t, uint16_t) {}
    virtual void OnNcMButtonDown(plat::WParam, uint16_t, uint16_t) {}
    virtual void OnNcMButtonUp(plat::WParam, uint16_t, uint16_t) {}
    virtual void OnNcRButtonDown(plat::WParam, uint16_t, uint16_t) {}
    virtual void OnNcRButtonUp(plat::WParam, uint16_t, uint16_t) {}
    virtual void OnNcMouseMove(plat::WParam, uint16_t, uint16_t) {}
    // keys and delta as unsigned 16-bit values: one notch towards the user is 65416.
    virtual void OnMouseWheel(uint16_t, uint16_t, uint16_t, uint16_t) {}
    virtual plat::LResult OnMciAborted(uint16_t) { return 0; }
    virtual plat::LResult OnMciSuccessful(uint16_t) { return 0; }
    virtual plat::LResult OnMciSuperseded(uint16_t) { return 0; }
    virtual plat::LResult OnMciFailure(uint16_t) { return 0; }
    virtual plat::LResult OnPowerBroadcast(plat::WParam, plat::LParam) { return 1; }
    virtual void OnMessageBoxOpen() {}
    virtual void OnMessageBoxClose() {}

    virtual ~TWindow();

    // Registers a class once per process; true when it exists afterwards.
    static bool Register(const std::u16string& className, uintptr_t cursor, uintptr_t icon,
                         const std::u16string* menuName, uintptr_t brush, uint16_t style,
                         uintptr_t smallIcon);
    // The one procedure of every framework window.
    static plat::LResult WindowProc(plat::WindowId window, uint32_t message, plat::WParam wParam,
                                    plat::LParam lParam);

    plat::WindowId GetHandle() const { return handle; }
    uint32_t GetCurrentMessage() const { return currentMessage; }

protected:
    // Default handling of the current message.
    plat::LResult DefaultHandling();

    plat::WindowId handle = plat::WindowId::None;
    uintptr_t savedInputContext = 0;
    uint32_t currentMessage = 0;
    plat::WParam currentWParam = 0;
    plat::LParam currentLParam = 0;
    uint32_t inactive = 0;
    uint32_t sizeMove = 0;
    std::vector<std::pair<TWindowHook, void*>> hooks;
    std::u16string className;
    std::u16string title;
    uintptr_t cursor = kArrowCursor;
    uintptr_t icon = 0;
    std::u16string menuName;
    uintptr_t brush = 0;
    uint16_t classStyle = plat::kClassDoubleClicks;
    uintptr_t smallIcon = 0;
    uint32_t exStyle = plat::style::ExAppWindow;
    uint32_t style = plat::style::Caption | plat::style::SysMenu | plat::style::MinimizeBox;
    int32_t x = plat::kUseDefault;
    int32_t y = plat::kUseDefault;
    int32_t width = plat::kUseDefault;
    int32_t height = plat::kUseDefault;
};

// The window whose creation is under way; its first message claims it.
extern TWindow* gCreatingWindow;
