/*
 * Binds a C++ window object to a platform window and turns the messages that window receives into
 * calls of the object's handlers. Create registers the class and asks the platform for a window;
 * the first message then reaches WindowProc, which finds the object through gCreatingWindow and
 * stores it as the window's user data. From there each message runs through HandleMessage, which
 * records it as the current one, and Dispatch, which calls the hooks and then one handler or
 * default handling. Position, size and title are plain fields until a handle exists; after that
 * their setters also move or retitle the live window. Placement goes through FitWindowToScreen or,
 * when a coordinate is unset, through centring in the work area.
 */
#include "core/window.h"

#include <algorithm>

#include "core/application.h"
#include "platform/message_box.h"

// The object whose platform window is being made. It is set just before plat::CreateWindow and
// taken by the first message, since the new window has no user data yet to lead back to its
// object.
TWindow* gCreatingWindow = nullptr;

namespace {
// Create asks for this much more height than the client needs; placement then sets the size.
constexpr int32_t kCreateExtraHeight = 100;
// WM_SYSCOMMAND's restore, answered by OnSysRestore before default handling.
constexpr plat::WParam kSysCommandRestore = plat::sys_command::Restore;
// MM_MCINOTIFY's wParam values.
constexpr plat::WParam kMciSuccessful = 1;
constexpr plat::WParam kMciSuperseded = 2;
constexpr plat::WParam kMciAborted = 4;
constexpr plat::WParam kMciFailure = 8;
}  // namespace

// Turns a wanted client size into an outer window rectangle and keeps it on the screen. The
// arithmetic is unsigned, so negative values wrap instead of overflowing, and clamp relies on
// that. fits tells whether the outer size fits the screen from the final position.
TWindowFit FitWindowToScreen(int32_t x, int32_t y, uint32_t clientWidth, uint32_t clientHeight,
                             const plat::Rect& windowRect, const plat::Rect& clientRect, int32_t screenWidth,
                             int32_t screenHeight, bool centre) {
    // The frame is the difference between the current outer and client sizes. With an outer width
    // of 656 round a client of 640, a wanted client of 800 gives 800 + 16 = 816. A client size of
    // 0 means keep the present outer size.
    auto outer = [](uint32_t client, int32_t windowSize, int32_t clientSize) -> uint32_t {
        return client != 0 ? client + static_cast<uint32_t>(windowSize - clientSize)
                           : static_cast<uint32_t>(windowSize);
    };
    const uint32_t w = outer(clientWidth, windowRect.Width(), clientRect.Width());
    const uint32_t h = outer(clientHeight, windowRect.Height(), clientRect.Height());
    const auto sw = static_cast<uint32_t>(screenWidth);
    const auto sh = static_cast<uint32_t>(screenHeight);
    auto ux = static_cast<uint32_t>(x);
    auto uy = static_cast<uint32_t>(y);
    // For a window larger than the screen, sw - w wraps to a huge value; the clamp below then
    // brings the position back to 0.
    if (centre) {
        if (w != 0)
            ux = (sw - w) / 2;
        if (h != 0)
            uy = (sh - h) / 2;
    }
    // The far edge is handled first, then the near one, so an oversized window ends at 0 with its
    // top left corner visible. Size 1200 on a screen of 1024 gives 1024 - 1200 = -176, which the
    // sign test turns into 0. A position of -10 with size 800 wraps to a sum of 790, passes the
    // first test and is set to 0 by the second.
    auto clamp = [](uint32_t& pos, uint32_t size, uint32_t screen) {
        if (pos + size > screen)
            pos = screen - size;
        if (static_cast<int32_t>(pos) < 0)
            pos = 0;
    };
    clamp(ux, w, sw);
    clamp(uy, h, sh);
    TWindowFit fit;
    fit.x = static_cast<int32_t>(ux);
    fit.y = static_cast<int32_t>(uy);
    fit.width = static_cast<int32_t>(w);
    fit.height = static_cast<int32_t>(h);
    // An oversized window sits at 0 after clamping, so this fails exactly because its size exceeds
    // the screen.
    fit.fits = ux + w <= sw && uy + h <= sh;
    return fit;
}

TWindow::TWindow(std::u16string name) : className(std::move(name)) {}

TWindow::~TWindow() {
    // The window itself stays with its owner; it must just stop finding this object.
    if (handle != plat::WindowId::None)
        plat::SetWindowUserData(handle, nullptr);
    // Without this, a first message arriving later would bind a new window to a destroyed object.
    if (gCreatingWindow == this)
        gCreatingWindow = nullptr;
    // The application holds a plain pointer to its main window, which must not outlive the object.
    if (gApplication && gApplication->GetMainWindow() == this)
        gApplication->SetMainWindow(nullptr);
}

// Before Create only the field changes, and Create passes it on. SetWindowText, in contrast,
// changes the shown title and leaves this field alone.
void TWindow::SetTitle(const std::u16string& text) {
    title = text;
    if (handle != plat::WindowId::None)
        ApplyTitle();
}

void TWindow::SetPosition(int32_t newX, int32_t newY) {
    x = newX;
    y = newY;
    if (handle != plat::WindowId::None)
        UpdatePlacement();
}

// The size is that of the client area; the frame is added when the window is placed.
void TWindow::SetSize(int32_t newWidth, int32_t newHeight) {
    width = newWidth;
    height = newHeight;
    if (handle != plat::WindowId::None)
        UpdatePlacement();
}

bool TWindow::RegisterClass() {
    return Register(className, cursor, icon, menuName.empty() ? nullptr : &menuName, brush, classStyle,
                    smallIcon);
}

// A name that is already registered counts as success and keeps the style bits of its first
// registration, so windows sharing a class name share those bits too.
bool TWindow::Register(const std::u16string& name, uintptr_t, uintptr_t, const std::u16string*, uintptr_t,
                       uint16_t classStyleBits, uintptr_t) {
    // Cursor, icons, menu and brush have nothing to attach to on this platform.
    if (plat::IsWindowClassRegistered(name))
        return true;
    return plat::RegisterWindowClass(name, &TWindow::WindowProc, classStyleBits);
}

plat::LResult TWindow::WindowProc(plat::WindowId window, uint32_t message, plat::WParam wParam,
                                  plat::LParam lParam) {
    // User data is null in two cases: the window is new and not yet bound, or its object was
    // destroyed and cleared it.
    auto* self = static_cast<TWindow*>(plat::GetWindowUserData(window));
    if (!self) {
        self = gCreatingWindow;
        if (!self)  // its object is gone: only default handling is left
            return plat::DefaultWindowProc(window, message, wParam, lParam);
        // Cleared before the message is handled, because a handler may create another window,
        // which needs the variable for itself.
        gCreatingWindow = nullptr;
        // The handle is stored before HandleMessage so that handlers running inside
        // plat::CreateWindow can already use it.
        self->handle = window;
        plat::SetWindowUserData(window, self);
    }
    return self->HandleMessage(message, wParam, lParam);
}

// Returns 0 on success and an error code otherwise. The handle is not taken from
// plat::CreateWindow's result but set by WindowProc, so at least one message must arrive before
// that call returns.
uint32_t TWindow::Create(plat::WindowId parent, uintptr_t, void* param) {
    if (!RegisterClass())
        return kErrorWindowRegister;
    gCreatingWindow = this;
    plat::CreateWindowParams p;
    p.className = className;
    p.title = title;
    p.style = style;
    p.exStyle = exStyle;
    p.x = x;
    p.y = y;
    p.width = width;
    // The sum is made unsigned so that an extreme height wraps instead of overflowing a signed
    // integer. A height of 480 asks for 580 here, and the placement below sets the real size.
    p.height = static_cast<int32_t>(static_cast<uint32_t>(height) + kCreateExtraHeight);
    p.parent = parent;
    p.createParam = param;
    plat::WindowId made = plat::CreateWindow(p);
    // Still set only if no message took it, as when creation failed early; a stale value would
    // capture the next unbound window.
    if (gCreatingWindow == this)
        gCreatingWindow = nullptr;
    if (made == plat::WindowId::None)
        return kErrorWindowCreate;
    // The first window created becomes the main one, whose destruction ends the message loop. This
    // happens after plat::CreateWindow, so the Create message is handled before the window is
    // main.
    if (gApplication && !gApplication->GetMainWindow())
        gApplication->SetMainWindow(this);
    // With no width of its own the window keeps the placement the platform chose. Otherwise an
    // unset x means centring, and both calls force the move even when the window does not fit.
    if (width != plat::kUseDefault) {
        if (x != plat::kUseDefault)
            MoveToFit(x, y, width, height, true, true);
        else
            CentreWindow(width, height, true, true, true);
    }
    return OnCreated() ? 0 : kErrorWindowCreate;
}

void TWindow::AddHook(TWindowHook function, void* data) { hooks.emplace_back(function, data); }

// Function and data together identify a hook. A pair added more than once is removed entirely.
void TWindow::RemoveHook(TWindowHook function, void* data) {
    std::erase_if(hooks, [&](const auto& h) { return h.first == function && h.second == data; });
}

// A window manager puts its frame round a window only when it first shows it: a window placed
// before then stands off by the frame, and is placed again now that the frame counts. Only a
// window shown as it is (not minimised or maximised), with a size of its own.
bool TWindow::Show(int command) {
    // The frame is measured before showing so that a change can be seen afterwards. If it was 0
    // and becomes 16 wide, the window is placed again; if it is the same, the window is left where
    // it is.
    plat::Rect outer, client;
    const bool measured = plat::GetWindowRect(handle, outer) && plat::GetClientRect(handle, client);
    const int32_t frameWidth = outer.Width() - client.Width(), frameHeight = outer.Height() - client.Height();
    const bool wasVisible = plat::ShowWindow(handle, command);
    const bool plain = command == plat::show::Normal || command == plat::show::Show ||
                       command == plat::show::ShowNoActivate || command == plat::show::Default;
    // The order matters: the two rectangle queries overwrite outer and client with the values
    // after showing, which the comparison then sets against the earlier frame.
    if (!wasVisible && measured && plain && width != plat::kUseDefault &&
        plat::GetWindowRect(handle, outer) && plat::GetClientRect(handle, client) &&
        (outer.Width() - client.Width() != frameWidth || outer.Height() - client.Height() != frameHeight))
        UpdatePlacement();
    return wasVisible;
}

bool TWindow::IsVisible() { return plat::IsWindowVisible(handle); }
bool TWindow::Destroy() { return plat::DestroyWindow(handle); }
bool TWindow::ApplyTitle() { return SetWindowText(title); }
bool TWindow::SetWindowText(const std::u16string& text) { return plat::SetWindowTitle(handle, text); }
bool TWindow::ScreenToClient(plat::Point& point) { return plat::ScreenToClient(handle, point); }
bool TWindow::ClientToScreen(plat::Point& point) { return plat::ClientToScreen(handle, point); }
// Moves the live window to the stored position and size. One unset coordinate is enough to centre
// the window on both axes. The window is moved even when it does not fit; the result only reports
// whether it does.
bool TWindow::UpdatePlacement() {
    if (x != plat::kUseDefault && y != plat::kUseDefault)
        return MoveToFit(x, y, width, height, true, true);
    // The unset position is no coordinate: clamped as one it would push the window into the
    // screen's far corner.
    plat::Rect wr, cr;
    plat::GetWindowRect(handle, wr);
    plat::GetClientRect(handle, cr);
    const plat::Rect area = plat::GetDisplayWorkArea(handle);
    // An unset or zero size keeps the present outer size; any other value is a client size and
    // gets the frame added.
    const int32_t w = width != plat::kUseDefault && width != 0 ? width + wr.Width() - cr.Width() : wr.Width();
    const int32_t h =
        height != plat::kUseDefault && height != 0 ? height + wr.Height() - cr.Height() : wr.Height();
    // An area 1920 wide with a window of 816 gives an offset of 552. The lower bound of 0 keeps an
    // oversized window at the area's left and top edges.
    const int32_t left = area.left + std::max(0, (area.Width() - w) / 2);
    const int32_t top = area.top + std::max(0, (area.Height() - h) / 2);
    plat::MoveWindow(handle, left, top, w, h, true);
    return w <= area.Width() && h <= area.Height();
}

// With centre false the window keeps its present corner and is only resized and clamped. Without
// force, a window that does not fit is left untouched. The result tells whether it fits, not
// whether it was moved.
bool TWindow::CentreWindow(int32_t clientWidth, int32_t clientHeight, bool repaint, bool centre, bool force) {
    plat::Rect wr, cr;
    plat::GetWindowRect(handle, wr);
    plat::GetClientRect(handle, cr);
    int32_t sw = 0, sh = 0;
    plat::GetFullScreenClientSize(sw, sh);
    TWindowFit fit = FitWindowToScreen(wr.left, wr.top, static_cast<uint32_t>(clientWidth),
                                       static_cast<uint32_t>(clientHeight), wr, cr, sw, sh, centre);
    if (fit.fits || force)
        plat::MoveWindow(handle, fit.x, fit.y, fit.width, fit.height, repaint);
    return fit.fits;
}

bool TWindow::MoveToFit(int32_t newX, int32_t newY, int32_t clientWidth, int32_t clientHeight, bool repaint,
                        bool force) {
    plat::Rect wr, cr;
    plat::GetWindowRect(handle, wr);
    plat::GetClientRect(handle, cr);
    int32_t sw = 0, sh = 0;
    plat::GetFullScreenClientSize(sw, sh);
    TWindowFit fit = FitWindowToScreen(newX, newY, static_cast<uint32_t>(clientWidth),
                                       static_cast<uint32_t>(clientHeight), wr, cr, sw, sh, false);
    if (fit.fits || force)
        plat::MoveWindow(handle, fit.x, fit.y, fit.width, fit.height, repaint);
    return fit.fits;
}

bool TWindow::IsForeground() {
    // The handle test keeps an object without a window from matching when no window is in the
    // foreground.
    return handle != plat::WindowId::None && plat::GetForegroundWindow() == handle;
}

bool TWindow::GetWindowRect(plat::Rect& rect) { return plat::GetWindowRect(handle, rect); }
bool TWindow::GetClientRect(plat::Rect& rect) { return plat::GetClientRect(handle, rect); }

// Gives the cursor in client coordinates, converted from the screen position.
bool TWindow::GetCursorPos(plat::Point& point) {
    if (!plat::GetCursorPos(point))
        return false;
    return ScreenToClient(point);
}

plat::DeviceContext TWindow::GetDC() { return plat::GetWindowDC(handle); }
void TWindow::ReleaseDC(plat::DeviceContext dc) { plat::ReleaseWindowDC(handle, dc); }
// The rectangle and the erase flag are ignored; the request covers the window as a whole.
bool TWindow::Invalidate(const plat::Rect*, bool) { return plat::InvalidateWindow(handle); }
bool TWindow::Update() { return plat::UpdateWindow(handle); }
bool TWindow::SetTimer(uintptr_t id, uint32_t milliseconds) {
    return plat::SetTimer(handle, id, milliseconds);
}
bool TWindow::KillTimer(uintptr_t id) { return plat::KillTimer(handle, id); }

// Gives the hooks an idle tick without going through Dispatch, so no handler runs and the current
// message is unchanged. Iterating over a copy keeps the loop valid while hooks add or remove
// entries; one added during the run is first called on the next.
void TWindow::CallHooks() {
    auto snapshot = hooks;
    for (const auto& h : snapshot) {
        // A hook may remove others (or itself); a removed one is not called any more.
        if (std::find(hooks.begin(), hooks.end(), h) == hooks.end())
            continue;
        h.first(this, plat::msg::IdleTick, 0, 0, h.second);
    }
}

void TWindow::DisableIme() {
    uintptr_t context = plat::DetachTextInput(handle);
    // Only a real context is kept, so a second call that detaches nothing does not overwrite the
    // one RestoreIme needs.
    if (context != 0)
        savedInputContext = context;
}

void TWindow::RestoreIme() { plat::AttachTextInput(handle, savedInputContext); }

namespace {
std::u16string ProductName() {
    std::u16string product;
    if (gApplication)
        gApplication->GetProduct(product);
    return product;
}
}  // namespace

int TWindow::MessageBoxId(uint32_t stringId, uint32_t type) {
    // Starts as all zeros so that the text is an empty string when there is no application to load
    // it.
    char16_t buffer[kStringResourceUnits] = {};
    if (gApplication)
        gApplication->LoadStringBuffer(stringId, buffer, kStringResourceUnits);
    std::u16string caption = ProductName();
    return MessageBoxCaption(buffer, caption.c_str(), type);
}

int TWindow::MessageBoxText(const std::u16string& text, uint32_t type) {
    std::u16string caption = ProductName();
    return MessageBoxCaption(text.c_str(), caption.c_str(), type);
}

int TWindow::MessageBox(const char16_t* text, uint32_t type) {
    std::u16string caption = ProductName();
    return MessageBoxCaption(text, caption.c_str(), type);
}

int TWindow::MessageBoxCaption(const char16_t* text, const char16_t* caption, uint32_t type) {
    return MessageBoxOwned(text, caption, type);
}

int TWindow::MessageBoxOwned(const char16_t* text, const char16_t* caption, uint32_t type) {
    // Both notices go straight through HandleMessage, so hooks see them as well as the two
    // handlers. They must stay paired round the modal call, whatever button ends it.
    HandleMessage(plat::msg::MessageBoxOpen, 0, 0);
    int button = plat::MessageBox(handle, text ? text : u"", caption ? caption : u"", type);
    HandleMessage(plat::msg::MessageBoxClose, 0, 0);
    return button;
}

// Handlers often cause further messages, for example by moving the window, and these arrive here
// before the outer one has finished. Saving and restoring the three fields keeps the outer message
// current for DefaultHandling. The object must outlive the call, because the fields are written
// back after Dispatch.
plat::LResult TWindow::HandleMessage(uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    const uint32_t savedMessage = currentMessage;
    const plat::WParam savedWParam = currentWParam;
    const plat::LParam savedLParam = currentLParam;
    currentMessage = message;
    currentWParam = wParam;
    currentLParam = lParam;
    plat::LResult result = Dispatch();
    currentMessage = savedMessage;
    currentWParam = savedWParam;
    currentLParam = savedLParam;
    return result;
}

plat::LResult TWindow::DefaultHandling() {
    return plat::DefaultWindowProc(handle, currentMessage, currentWParam, currentLParam);
}

void TWindow::OnActivateApp(plat::WParam active) {
    if (active != 0)
        inactive = 0;
}

void TWindow::OnPaletteChanged(plat::WParam changer) {
    // The window's own palette change is skipped; answering it by realising the palette again
    // could repeat without end.
    if (changer != static_cast<plat::WParam>(handle))
        OnQueryNewPalette();
}

plat::LResult TWindow::OnQueryNewPalette() {
    plat::DeviceContext dc = GetDC();
    int realised = plat::RealizePalette(dc);
    ReleaseDC(dc);
    // A positive count means that colours were remapped, so the contents have to be drawn again.
    if (realised > 0)
        Invalidate(nullptr, true);
    return realised;
}

// Hooks run first and cannot stop a message; the switch then picks one handler. Where a handler's
// result is not used, the fixed value returned here is the answer to the platform.
plat::LResult TWindow::Dispatch() {
    namespace msg = plat::msg;
    {
        auto snapshot = hooks;
        for (const auto& h : snapshot) {
            // A hook removed by an earlier one in this round is skipped, since its data may be
            // gone already.
            if (std::find(hooks.begin(), hooks.end(), h) == hooks.end())
                continue;
            h.first(this, currentMessage, currentWParam, currentLParam, h.second);
        }
    }
    const plat::WParam wp = currentWParam;
    const plat::LParam lp = currentLParam;
    // For mouse messages the two halves of lParam are the coordinates, and for Size the new width
    // and height: 0x00C80064 gives px = 100 and py = 200.
    const uint16_t px = plat::LowWord(static_cast<uintptr_t>(lp));
    const uint16_t py = plat::HighWord(static_cast<uintptr_t>(lp));
    switch (currentMessage) {
        case msg::Create: return OnCreate();
        case msg::Destroy:
            OnDestroy();
            // Tested after OnDestroy, so a handler that names another main window keeps the
            // program running.
            if (gApplication && gApplication->GetMainWindow() == this)
                plat::PostQuitMessage(0);
            return 0;
        case msg::Move: return OnMove(px, py);
        case msg::Size: {
            // OnSize runs before the handler for the particular state, and its result is the one
            // returned. Other size types reach OnSize alone.
            plat::LResult r = OnSize(wp, px, py);
            if (wp == plat::size_type::Restored)
                OnRestored();
            else if (wp == plat::size_type::Minimized)
                OnMinimized();
            else if (wp == plat::size_type::Maximized)
                OnMaximized();
            return r;
        }
        case msg::Activate: OnActivate(wp, lp); return 0;
        case msg::Enable: OnEnable(wp); return 0;
        case msg::Paint: {
            // BeginPaint and EndPaint must stay paired, and the device context is valid only
            // between them.
            plat::DeviceContext dc = plat::BeginPaint(handle);
            OnPaint(dc);
            plat::EndPaint(handle, dc);
            return 0;
        }
        case msg::Close: return OnClose();
        // Reports the background as erased without drawing, so OnPaint has to cover whatever must
        // not show old contents.
        case msg::EraseBackground: return 1;
        case msg::EndSession: OnEndSession(wp); return 0;
        case msg::ActivateApp: OnActivateApp(wp); return 0;
        // A result of 0 means the handler set no cursor and leaves it to default handling.
        case msg::SetCursor: return OnSetCursor() == 0 ? DefaultHandling() : 1;
        case msg::MouseActivate: return OnMouseActivate(wp, px, py);
        case msg::GetMinMaxInfo: OnGetMinMaxInfo(lp); return 0;
        case msg::NcDestroy: {
            // Default handling still needs the handle, so it is cleared afterwards. From then on
            // the setters only store their values.
            plat::LResult r = DefaultHandling();
            handle = plat::WindowId::None;
            return r;
        }
        // The non-client mouse handlers are only informed; default handling follows regardless, so
        // frame actions such as dragging still work.
        case msg::NcMouseMove: OnNcMouseMove(wp, px, py); return DefaultHandling();
        case msg::NcLButtonDown: OnNcLButtonDown(wp, px, py); return DefaultHandling();
        case msg::NcLButtonUp: OnNcLButtonUp(wp, px, py); return DefaultHandling();
        case msg::NcRButtonDown: OnNcRButtonDown(wp, px, py); return DefaultHandling();
        case msg::NcRButtonUp: OnNcRButtonUp(wp, px, py); return DefaultHandling();
        case msg::NcMButtonDown: OnNcMButtonDown(wp, px, py); return DefaultHandling();
        case msg::NcMButtonUp: OnNcMButtonUp(wp, px, py); return DefaultHandling();
        case msg::KeyDown: OnKeyDown(wp, lp); return 0;
        case msg::KeyUp: OnKeyUp(wp, lp); return 0;
        // A result of 0 means the key was not taken, so default handling still gets it.
        case msg::SysKeyDown: return OnSysKeyDown(wp, lp) == 0 ? DefaultHandling() : 0;
        case msg::SysKeyUp: return OnSysKeyUp(wp, lp) == 0 ? DefaultHandling() : 0;
        // The high word is the notification code and the low word the command's identifier.
        case msg::Command: return OnCommand(plat::HighWord(wp), plat::LowWord(wp), lp);
        case msg::SysCommand:
            if (wp == kSysCommandRestore) {
                OnSysRestore();
                return DefaultHandling();
            }
            return OnSysCommand(wp, lp);
        case msg::InitMenu: OnInitMenu(wp); return 0;
        case msg::MouseMove: OnMouseMove(wp, px, py); return 0;
        case msg::LButtonDown: OnLButtonDown(wp, px, py); return 0;
        case msg::LButtonUp: OnLButtonUp(wp, px, py); return 0;
        case msg::LButtonDblClk: OnLButtonDblClk(wp, px, py); return 0;
        case msg::RButtonDown: OnRButtonDown(wp, px, py); return 0;
        case msg::RButtonUp: OnRButtonUp(wp, px, py); return 0;
        case msg::RButtonDblClk: OnRButtonDblClk(wp, px, py); return 0;
        case msg::MButtonDown: OnMButtonDown(wp, px, py); return 0;
        case msg::MButtonUp: OnMButtonUp(wp, px, py); return 0;
        case msg::MouseWheel:
            // The low word of wParam holds the key state and the high word the wheel movement.
            OnMouseWheel(plat::LowWord(wp), plat::HighWord(wp), px, py);
            return DefaultHandling();
        case msg::EnterMenuLoop: OnEnterMenuLoop(wp); return 0;
        case msg::ExitMenuLoop: OnExitMenuLoop(wp); return 0;
        case msg::PowerBroadcast: return OnPowerBroadcast(wp, lp);
        case msg::EnterSizeMove: OnEnterSizeMove(); return 0;
        case msg::ExitSizeMove: OnExitSizeMove(); return 0;
        case msg::QueryNewPalette: return OnQueryNewPalette();
        case msg::PaletteChanged: OnPaletteChanged(wp); return 0;
        case msg::MciNotify:
            switch (wp) {
                // The low word of lParam identifies the device the notice is about.
                case kMciSuccessful: return OnMciSuccessful(px);
                case kMciSuperseded: return OnMciSuperseded(px);
                case kMciAborted: return OnMciAborted(px);
                case kMciFailure: return OnMciFailure(px);
                default: return DefaultHandling();
            }
        case msg::MessageBoxOpen: OnMessageBoxOpen(); return 0;
        case msg::MessageBoxClose: OnMessageBoxClose(); return 0;
        default: return DefaultHandling();
    }
}
