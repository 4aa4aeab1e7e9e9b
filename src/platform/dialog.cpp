/*
 * Runs dialogs that the program draws itself inside the owner's picture, and talks to their
 * procedures by messages. The dialogs live in one map keyed by handle, and functions look theirs
 * up with Find, because a procedure may destroy its dialog during any message. DialogBox makes a
 * dialog, lets the runner drive a DialogSession until it has ended, then reads the code and
 * destroys it; CreateDialog stops after the making. The built-in runner turns the owner's messages
 * and SDL text events into session calls, which change the controls and send Command to the
 * procedure.
 */
#include "platform/dialog.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "platform/box_painting_internal.h"
#include "platform/clock.h"
#include "platform/display_internal.h"
#include "platform/glyph_source.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/quit_signal.h"
#include "platform/sdl_window_internal.h"
#include "platform/surface.h"
#include "platform/utf8.h"

namespace plat {

namespace {

// Dialog and control handles live in their own range, apart from window ids.
constexpr uint32_t kDialogTag = 0x40000000u;
// A handle is the tag, the dialog's number from bit 8 up, and in the low 8 bits a control's index
// plus one, or 0 for the dialog itself. Dialog 3 is 0x40000300 and its second control 0x40000302.
constexpr uint32_t kControlBits = 8;
constexpr uint32_t kControlMask = (1u << kControlBits) - 1;
// This makes 254, so index plus one always fits the low 8 bits and cannot spill into the dialog's
// number.
constexpr size_t kMaxControls = kControlMask - 1;
constexpr int32_t kCaptionHeight = 22;
// From an ASCII letter or digit to its full-width form (U+FF10-U+FF5A).
constexpr char16_t kFullWidthOffset = 0xFEE0;
using paint::FillRect;
using paint::FrameRect;
using paint::kTextSize;
using paint::TextWidth;

// A control as it stands now: def keeps the template's values, while the other fields change as
// the dialog is used.
struct ControlState {
    DialogControl def;
    std::u16string text;
    bool enabled = true;
    // Zero is clear and anything else counts as checked; CheckDlgButton stores the caller's value
    // as it is.
    uint32_t checked = 0;
    // Counted in UTF-16 units and kept between 0 and text.size(), which the substr calls in
    // DrawDialog and the erase and insert calls rely on.
    size_t caret = 0;
};

struct Timer {
    uintptr_t id;
    uint32_t period;
    // A TimeMs() value that wraps with that clock, so it is compared by signed difference and not
    // with a plain less-than.
    uint32_t due;
};

struct DialogState {
    WindowId handle = WindowId::None;
    WindowId owner = WindowId::None;
    DialogProc proc = nullptr;
    std::u16string caption;
    // Covers the body alone; the caption and the border are drawn outside it.
    Rect rect;  // client area, in the owner's picture (its client coordinates)
    bool visible = false;
    bool enabled = true;
    // Set by EndDialog while the state stays in the map, so that DialogBox can still read endCode.
    bool ended = false;
    intptr_t endCode = 0;
    void* userData = nullptr;
    std::vector<ControlState> controls;
    // An index into controls, or -1 while no control has been able to take the focus.
    int focus = -1;
    // The input method's unfinished text, drawn at the caret of a focused edit box but not yet
    // part of its text.
    std::u16string composition;
    std::vector<Timer> timers;
};

// The map is built on the first call, so resources can be registered from static initialisers
// whatever order those run in.
std::map<uint16_t, DialogTemplate>& Resources() {
    static std::map<uint16_t, DialogTemplate> resources;
    return resources;
}

// Owns each dialog from Make until DestroyDialog; a pointer from Find is good only that long.
// Adding or removing other dialogs, such as a nested one, does not move a state.
std::map<uint32_t, std::unique_ptr<DialogState>>& Dialogs() {
    static std::map<uint32_t, std::unique_ptr<DialogState>> dialogs;
    return dialogs;
}

// Numbers are handed out once and not reused, so a stale handle finds nothing rather than a newer
// dialog.
uint32_t g_nextDialog = 1;
DialogRunner* g_runner = nullptr;

DialogState* Find(WindowId handle) {
    const uint32_t h = static_cast<uint32_t>(handle);
    // Takes only a dialog's own handle: 0x40000302 names a control and is turned away, 0x40000300
    // goes on to the lookup.
    if ((h & kDialogTag) == 0 || (h & kControlMask) != 0)
        return nullptr;
    auto it = Dialogs().find(h);
    return it == Dialogs().end() ? nullptr : it->second.get();
}

// Accepts a null dialog, so that callers can pass the result of Find straight in. With duplicate
// ids the first control wins.
ControlState* FindControl(DialogState* d, int id) {
    if (!d)
        return nullptr;
    for (auto& c : d->controls)
        if (c.def.id == id)
            return &c;
    return nullptr;
}

WindowId ControlHandle(const DialogState& d, size_t index) {
    return static_cast<WindowId>(static_cast<uint32_t>(d.handle) | static_cast<uint32_t>(index + 1));
}

// Sends a message to the dialog procedure; the dialog may be gone afterwards.
intptr_t Send(WindowId handle, uint32_t message, WParam wParam, LParam lParam) {
    DialogState* d = Find(handle);
    if (!d || !d->proc)
        return 0;
    return d->proc(handle, message, wParam, lParam);
}

void SendCommand(WindowId handle, int id, uint16_t code) {
    DialogState* d = Find(handle);
    if (!d)
        return;
    // Stays 0 when no control has the id, as when Escape sends kIdCancel to a dialog without such
    // a button.
    LParam control = 0;
    for (size_t i = 0; i < d->controls.size(); ++i)
        if (d->controls[i].def.id == id)
            control = static_cast<LParam>(ControlHandle(*d, i));
    // The id goes in the low 16 bits and the notification code above it: code 2 for control 5
    // gives 0x00020005.
    Send(handle, msg::Command, static_cast<WParam>((static_cast<uint32_t>(code) << 16) | (id & 0xFFFF)),
         control);
}

bool Focusable(const ControlState& c) { return c.enabled && c.def.kind != ControlKind::Static; }

// Gives the focus to the next control that can take it, wrapping at the ends, and puts its caret
// at the end of the text. If none can, the focus stays as it was; with no controls the loop does
// not run, so there is no division by zero.
void MoveFocus(DialogState& d, bool backward) {
    const int n = static_cast<int>(d.controls.size());
    for (int step = 1; step <= n; ++step) {
        // Adding 2 * n keeps the left side of % from going negative. With 3 controls and the focus
        // on 0, one step back is (0 - 1 + 6) % 3 = 2, the last one. Without a focus the start is
        // -1 or 0, so that the first step lands on the first or the last control.
        int i = ((d.focus < 0 ? (backward ? 0 : -1) : d.focus) + (backward ? -step : step) + 2 * n) % n;
        if (Focusable(d.controls[static_cast<size_t>(i)])) {
            d.focus = i;
            d.controls[static_cast<size_t>(i)].caret = d.controls[static_cast<size_t>(i)].text.size();
            return;
        }
    }
}

// The owner's picture: the frame a display scales into the window (full screen), else the
// client area; the dialog lives and draws in it. Without an owner, a 640x480 screen corner.
Rect PictureArea(WindowId owner) {
    Rect area{0, 0, 640, 480};
    if (owner == WindowId::None)
        return area;
    if (SDL_Window* w = detail::SdlWindowOf(owner)) {
        if (SDL_Renderer* r = SDL_GetRenderer(w)) {
            int lw = 0, lh = 0;
            // SDL gives 0 by 0 when no logical size is set, and the client area is used instead.
            SDL_RenderGetLogicalSize(r, &lw, &lh);
            if (lw > 0 && lh > 0)
                return Rect{0, 0, lw, lh};
        }
    }
    GetClientRect(owner, area);
    return area;
}

// Screen positions of a dialog map through its centre, so that a dialog centred on the screen
// is centred on a scaled picture too; its size stays in picture pixels.
Rect MoveCentre(WindowId owner, const Rect& r, bool (*map)(WindowId, Point&)) {
    Point c{r.left + r.Width() / 2, r.top + r.Height() / 2};
    if (owner != WindowId::None)
        map(owner, c);
    // Takes off the same rounded halves that were added, so an unmoved centre returns the same
    // rectangle: width 5 at left 10 has its centre at 12, and 12 - 2 is 10 again.
    const int32_t left = c.x - r.Width() / 2, top = c.y - r.Height() / 2;
    return Rect{left, top, left + r.Width(), top + r.Height()};
}

Rect PictureToScreen(WindowId owner, const Rect& r) { return MoveCentre(owner, r, ClientToScreen); }
Rect ScreenToPicture(WindowId owner, const Rect& r) { return MoveCentre(owner, r, ScreenToClient); }

// Builds a dialog and enters it in the map before sending any message, because the procedure may
// at once call functions that look the handle up. The handle returned may already be dead if the
// procedure destroyed the dialog, so callers must look it up again.
WindowId Make(const DialogTemplate& t, WindowId owner, DialogProc proc, LParam param) {
    // The shifted tag is 0x400000; a dialog number that large would run into the tag bit.
    if (t.controls.size() > kMaxControls || g_nextDialog >= (kDialogTag >> kControlBits))
        return WindowId::None;
    auto d = std::make_unique<DialogState>();
    d->handle = static_cast<WindowId>(kDialogTag | (g_nextDialog++ << kControlBits));
    d->owner = owner;
    d->proc = proc;
    d->caption = t.caption;
    // Centred over the owner's picture to start with; the dialog code may move it.
    const Rect area = PictureArea(owner);
    // A dialog 300 wide in a picture 640 wide starts at (640 - 300) / 2 = 170.
    d->rect.left = area.left + (area.Width() - t.width) / 2;
    d->rect.top = area.top + (area.Height() - t.height) / 2;
    d->rect.right = d->rect.left + t.width;
    d->rect.bottom = d->rect.top + t.height;
    for (const auto& c : t.controls) {
        ControlState s;
        s.def = c;
        s.text = c.text;
        d->controls.push_back(s);
    }
    // Done before InitDialog, which passes the handle of the focused control along.
    MoveFocus(*d, false);
    WindowId handle = d->handle;
    Dialogs()[static_cast<uint32_t>(handle)] = std::move(d);
    Send(handle, dialog_msg::SetFont, 0, 1);
    WParam focusControl = 0;
    // Looked up again, since the procedure may have destroyed the dialog while handling SetFont.
    if (DialogState* made = Find(handle); made && made->focus >= 0)
        focusControl = static_cast<WParam>(ControlHandle(*made, static_cast<size_t>(made->focus)));
    // The procedure's answer is dropped, so it has no say in where the focus goes.
    Send(handle, dialog_msg::InitDialog, focusControl, param);
    return handle;
}

// ---- Drawing -------------------------------------------------------------------------------

GlyphSource* DialogFont() {
    // Opened on first use and then kept, a null result included; dialogs are then drawn without
    // text.
    static std::unique_ptr<GlyphSource> font =
        OpenFont(FontRequest{u"MS UI Gothic", kTextSize, false, false});
    return font.get();
}

// Draws text with its cell top at (x, y), clipped to the clip rectangle.
void DrawText(uint32_t* px, int32_t w, int32_t h, int32_t pitch, int32_t x, int32_t y,
              const std::u16string& s, uint32_t colour, const Rect& clip) {
    if (GlyphSource* font = DialogFont())
        paint::DrawText(*font, px, w, h, pitch, x, y, s, colour, clip);
}

// Paints from back to front: border, caption, body, then the controls in template order.
void DrawDialog(const DialogState& d, uint32_t* px, int32_t w, int32_t h, int32_t pitch) {
    const Rect body = d.rect;
    // Room for the caption and a 2-pixel border round the body: a body at (100, 100) has its outer
    // corner at (98, 76).
    const Rect outer{body.left - 2, body.top - kCaptionHeight - 2, body.right + 2, body.bottom + 2};
    FillRect(px, w, h, pitch, outer, 0xFF404040);
    FillRect(px, w, h, pitch, Rect{body.left, body.top - kCaptionHeight, body.right, body.top}, 0xFF203880);
    DrawText(px, w, h, pitch, body.left + 6, body.top - kCaptionHeight + 3, d.caption, 0xFFFFFFFF, outer);
    FillRect(px, w, h, pitch, body, 0xFFD4D0C8);
    for (size_t i = 0; i < d.controls.size(); ++i) {
        const ControlState& c = d.controls[i];
        const bool focused = static_cast<int>(i) == d.focus;
        const Rect r{body.left + c.def.rect.left, body.top + c.def.rect.top, body.left + c.def.rect.right,
                     body.top + c.def.rect.bottom};
        const uint32_t ink = c.enabled ? 0xFF000000 : 0xFF808080;
        // Centres the 16-pixel text cell in the control: in one 24 pixels high, text starts 4
        // pixels below the top.
        const int32_t textTop = r.top + (r.Height() - kTextSize) / 2;
        switch (c.def.kind) {
            case ControlKind::Static: DrawText(px, w, h, pitch, r.left, textTop, c.text, ink, r); break;
            case ControlKind::Edit: {
                FillRect(px, w, h, pitch, r, 0xFFFFFFFF);
                FrameRect(px, w, h, pitch, r, focused ? 0xFF203880 : 0xFF808080);
                const std::u16string before = c.text.substr(0, c.caret);
                const std::u16string shown =
                    before + (focused ? d.composition : u"") + c.text.substr(c.caret);
                // Keep the caret in view: scroll the text left when it runs past the box.
                const int32_t caretX = TextWidth(before + (focused ? d.composition : u""));
                // A box 100 wide leaves 92 pixels up to the caret; with the caret at 120 the text
                // moves left by 28.
                const int32_t scroll = std::max(0, caretX - (r.Width() - 8));
                // One pixel smaller on each side, so that scrolled text does not paint over the
                // frame.
                const Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
                DrawText(px, w, h, pitch, r.left + 3 - scroll, textTop, shown, ink, inner);
                if (focused) {
                    if (!d.composition.empty()) {
                        const int32_t cx = r.left + 3 - scroll + TextWidth(before);
                        // Underlines the unfinished text. The ends are cut to the box here,
                        // because FillRect itself clips only to the whole picture.
                        FillRect(px, w, h, pitch,
                                 Rect{std::max(cx, inner.left), textTop + kTextSize,
                                      std::min(cx + TextWidth(d.composition), inner.right),
                                      textTop + kTextSize + 1},
                                 0xFF000000);
                    }
                    // The scroll keeps this at least 5 pixels short of the box's right edge, so
                    // the caret needs no clipping of its own.
                    const int32_t x = r.left + 3 - scroll + caretX;
                    FillRect(px, w, h, pitch, Rect{x, textTop, x + 1, textTop + kTextSize}, 0xFF000000);
                }
                break;
            }
            case ControlKind::PushButton:
            case ControlKind::DefPushButton: {
                FillRect(px, w, h, pitch, r, 0xFFE8E6E0);
                FrameRect(px, w, h, pitch, r, 0xFF404040, c.def.kind == ControlKind::DefPushButton ? 2 : 1);
                if (focused)
                    FrameRect(px, w, h, pitch, Rect{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3},
                              0xFF203880);
                DrawText(px, w, h, pitch, r.left + (r.Width() - TextWidth(c.text)) / 2, textTop, c.text, ink,
                         r);
                break;
            }
            case ControlKind::RadioButton:
            case ControlKind::CheckBox: {
                // A square of 12 by 12 pixels for both kinds; the label starts 16 pixels in, which
                // leaves a gap of 4.
                const Rect box{r.left, textTop + 2, r.left + kTextSize - 4, textTop + kTextSize - 2};
                FillRect(px, w, h, pitch, box, 0xFFFFFFFF);
                FrameRect(px, w, h, pitch, box, focused ? 0xFF203880 : 0xFF404040);
                if (c.checked)
                    FillRect(px, w, h, pitch, Rect{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3},
                             ink);
                DrawText(px, w, h, pitch, r.left + kTextSize, textTop, c.text, ink, r);
                break;
            }
        }
    }
}

// ---- The built-in runner -------------------------------------------------------------------

// Collects the input method's text while a dialog runs.
class TextInputWatch : public detail::SdlEventObserver {
public:
    // Watches for as long as the object lives. The session is held by reference and must outlive
    // it.
    explicit TextInputWatch(DialogSession& session) : session_(session) { detail::AddSdlEventObserver(this); }
    ~TextInputWatch() override { detail::RemoveSdlEventObserver(this); }
    void OnSdlEvent(const SDL_Event& e) override {
        // SDL_TEXTINPUT brings finished text to insert; SDL_TEXTEDITING brings the unfinished
        // text, which replaces the earlier composition as a whole.
        if (e.type == SDL_TEXTINPUT)
            session_.TypeText(FromUtf8(e.text.text));
        else if (e.type == SDL_TEXTEDITING)
            session_.Compose(FromUtf8(e.edit.text));
    }

private:
    DialogSession& session_;
};

class BuiltinRunner : public DialogRunner {
public:
    void Run(DialogSession& session) override {
        DialogState* d = Find(session.Handle());
        if (!d)
            return;
        if (IsHeadless()) {
            // Nobody can answer: cancel, as a message box answers its default button.
            std::fprintf(stderr, "ksb: dialog \"%s\" cancelled (no display)\n", ToUtf8(d->caption).c_str());
            SendCommand(session.Handle(), kIdCancel, kButtonClicked);
            // For a procedure that does not end the dialog on Cancel: DialogBox then gives
            // kIdCancel rather than the initial endCode of 0.
            if (!session.Ended())
                EndDialog(session.Handle(), kIdCancel);
            return;
        }
        // A dialog without an owner uses the foreground window, both for its input and for the
        // display it is drawn on.
        const WindowId owner = d->owner != WindowId::None ? d->owner : GetForegroundWindow();
        std::shared_ptr<detail::DisplayShared> display = detail::DisplayOfWindow(owner);
        std::vector<uint32_t> base;
        int32_t bw = 0, bh = 0;
        // Keeps a copy of the last picture shown to draw the dialog over. Without a display or a
        // frame, base stays empty and the dialog runs without being drawn.
        if (display && display->lastFrame) {
            base = display->lastFrame->ToArgb();
            bw = display->lastFrame->Width();
            bh = display->lastFrame->Height();
        }
        TextInputWatch watch(session);
        const bool textInputWasOn = SDL_IsTextInputActive();
        SDL_StartTextInput();
        RunLoop(session, owner, display, base, bw, bh);
        if (!textInputWasOn)
            SDL_StopTextInput();  // the owner's input method was detached: keep it so
    }

private:
    static void RunLoop(DialogSession& session, WindowId owner,
                        const std::shared_ptr<detail::DisplayShared>& display,
                        const std::vector<uint32_t>& base, int32_t bw, int32_t bh) {
        // Each turn answers a pending quit, empties the message queue, fires timers and presents
        // one frame. Any of the first three can end or destroy the dialog, so Ended() is asked
        // again before the next step uses it.
        while (!session.Ended()) {
            if (QuitSignalled()) {
                // The program is asked to end: the dialog is cancelled, and the owner's loop
                // closes the windows.
                QuitSignalAnswered();
                SendCommand(session.Handle(), kIdCancel, kButtonClicked);
                if (!session.Ended())
                    EndDialog(session.Handle(), kIdCancel);
                break;
            }
            Message m;
            while (!session.Ended() && PeekMessage(m)) {
                if (m.message == msg::Quit) {
                    PostQuitMessage(static_cast<int>(m.wParam));  // for the outer loop
                    // Ended directly, without a Cancel command, so the procedure gets no chance to
                    // keep the dialog open.
                    EndDialog(session.Handle(), kIdCancel);
                    break;
                }
                if (m.message == msg::Close && QuitSignalled()) {
                    PostMessage(m.window, m.message, m.wParam, m.lParam);  // for the outer loop
                    // Leaves only the message loop; the next turn finds the quit signal and
                    // cancels the dialog. Reading on here would fetch the message just posted
                    // again.
                    break;
                }
                // Alt+Enter is the owner's screen switch, not the box's Enter: a box does not
                // take Enter with Alt held.
                if (m.message == msg::SysKeyDown && m.wParam == vk::Return)
                    continue;
                // The dialog has no window of its own, so keys and clicks sent to the owner are
                // taken as meant for the dialog.
                if (m.window == owner && (m.message == msg::KeyDown || m.message == msg::SysKeyDown)) {
                    session.PressKey(static_cast<uint32_t>(m.wParam), (SDL_GetModState() & KMOD_SHIFT) != 0);
                    continue;
                }
                if (m.window == owner && m.message == msg::LButtonDown) {
                    // The halves are signed 16-bit numbers: 0xFFFF in the low half is x = -1, not
                    // 65535.
                    ClickAt(session, static_cast<int16_t>(m.lParam & 0xFFFF),
                            static_cast<int16_t>((m.lParam >> 16) & 0xFFFF));
                    continue;
                }
                if (m.message == msg::Char || m.message == msg::KeyUp || m.message == msg::SysKeyUp)
                    continue;  // typed text comes from the input method's own events
                // Everything else is handled as usual, so the program's windows go on working
                // behind the dialog.
                TranslateMessage(m);
                DispatchMessage(m);
            }
            session.RunTimers(TimeMs());
            if (display && !base.empty() && !session.Ended()) {
                auto frame = TSurface::Create(bw, bh, pixel_formats::Xrgb32);
                if (frame) {
                    // A fresh copy on each turn wipes what was drawn the last time, so a moved
                    // dialog or a shortened text leaves no trail.
                    std::vector<uint32_t> pixels = base;
                    session.Draw(pixels.data(), bw, bh, bw);
                    SurfaceLock lock;
                    if (frame->Lock(lock) == display_result::Ok) {
                        // Copied row by row, because the surface's rows lie lock.pitch apart,
                        // which need not match the packed rows of pixels.
                        for (int32_t y = 0; y < bh; ++y)
                            std::copy_n(pixels.data() + static_cast<ptrdiff_t>(y) * bw, bw,
                                        reinterpret_cast<uint32_t*>(lock.bits +
                                                                    static_cast<ptrdiff_t>(y) * lock.pitch));
                        frame->Unlock();
                        display->Present(*frame);
                    }
                }
            }
            // Holds the loop to about 60 turns a second, which also limits timers: a 10 ms one
            // fires at most once a turn.
            Sleep(16);
        }
    }

    // (x, y) in the owner's client coordinates, which are the picture's.
    static void ClickAt(DialogSession& session, int32_t x, int32_t y) {
        // Zero means that no control lies there, so a control whose id is 0 cannot be clicked.
        if (const int id = session.ControlAt(x, y))
            session.Click(id);
    }
};

DialogRunner& Runner() {
    static BuiltinRunner builtin;
    return g_runner ? *g_runner : builtin;
}

}  // namespace

// ---- Resources, creation and the modal run ------------------------------------------------

void RegisterDialogResource(uint16_t id, const DialogTemplate& dialog) { Resources()[id] = dialog; }

const DialogTemplate* FindDialogResource(uint16_t id) {
    auto it = Resources().find(id);
    return it == Resources().end() ? nullptr : &it->second;
}

// Null brings back the built-in runner. The pointer is only borrowed, so the runner must live as
// long as dialogs may use it.
void SetDialogRunner(DialogRunner* runner) { g_runner = runner; }

// Runs a dialog to its end and returns the code given to EndDialog, or -1 when the dialog could
// not be made or was destroyed before its code was read.
intptr_t DialogBox(const DialogTemplate& dialog, WindowId owner, DialogProc proc, LParam param) {
    WindowId handle = Make(dialog, owner, proc, param);
    if (handle == WindowId::None)
        return -1;
    // The procedure may have ended or destroyed the dialog during InitDialog already; it is then
    // not run at all.
    if (DialogState* d = Find(handle); d && !d->ended) {
        d->visible = true;
        DialogSession session(handle);
        Runner().Run(session);
    }
    // Looked up afresh, as the procedure may have destroyed the dialog during the run. The code
    // must be read before DestroyDialog erases the state.
    DialogState* d = Find(handle);
    const intptr_t code = d ? d->endCode : -1;
    DestroyDialog(handle);
    return code;
}

// The dialog starts marked as not visible, and no runner is started for it. The result is also
// None when the procedure destroyed the dialog during InitDialog.
WindowId CreateDialog(const DialogTemplate& dialog, WindowId owner, DialogProc proc, LParam param) {
    WindowId handle = Make(dialog, owner, proc, param);
    return Find(handle) ? handle : WindowId::None;
}

// Only marks the dialog, so a procedure can call it in the middle of a message and go on using its
// controls. The state goes away in DestroyDialog; a second call replaces the code.
bool EndDialog(WindowId dialog, intptr_t code) {
    DialogState* d = Find(dialog);
    if (!d)
        return false;
    d->ended = true;
    d->endCode = code;
    d->visible = false;
    return true;
}

bool IsDialog(WindowId handle) { return Find(handle) != nullptr; }

bool DestroyDialog(WindowId dialog) {
    if (!Find(dialog))
        return false;
    // Both messages go out while the dialog is still in the map, so the procedure can read its
    // controls and user data one last time.
    Send(dialog, msg::Destroy, 0, 0);
    Send(dialog, msg::NcDestroy, 0, 0);
    // Erased by key and not through a kept pointer, since the messages above ran foreign code; a
    // key that is gone already does no harm.
    Dialogs().erase(static_cast<uint32_t>(dialog));
    return true;
}

// Returns whether the dialog was visible before, not whether the call worked: false can mean
// hidden or unknown.
bool ShowDialog(WindowId dialog, int command) {
    DialogState* d = Find(dialog);
    if (!d)
        return false;
    const bool was = d->visible;
    d->visible = command != show::Hide;
    return was;
}

bool IsDialogVisible(WindowId dialog) {
    DialogState* d = Find(dialog);
    return d && d->visible;
}

bool SetDialogText(WindowId dialog, const std::u16string& text) {
    DialogState* d = Find(dialog);
    if (!d)
        return false;
    d->caption = text;
    return true;
}

// Returns true when the dialog was disabled before. While disabled it ignores keys, typed text and
// clicks, but its timers still fire.
bool EnableDialog(WindowId dialog, bool enable) {
    DialogState* d = Find(dialog);
    if (!d)
        return false;
    const bool wasDisabled = !d->enabled;
    d->enabled = enable;
    return wasDisabled;
}

void SetDialogUserData(WindowId dialog, void* data) {
    if (DialogState* d = Find(dialog))
        d->userData = data;
}

void* GetDialogUserData(WindowId dialog) {
    DialogState* d = Find(dialog);
    return d ? d->userData : nullptr;
}

// Gives the body in screen coordinates, without caption and border; MoveDialog takes its position
// in the same terms.
bool GetDialogRect(WindowId dialog, Rect& out) {
    DialogState* d = Find(dialog);
    if (!d)
        return false;
    out = PictureToScreen(d->owner, d->rect);
    return true;
}

// The unnamed last argument is ignored.
bool MoveDialog(WindowId dialog, int32_t x, int32_t y, int32_t width, int32_t height, bool) {
    DialogState* d = Find(dialog);
    if (!d)
        return false;
    d->rect = ScreenToPicture(d->owner, Rect{x, y, x + width, y + height});
    return true;
}

bool SetDialogTimer(WindowId dialog, uintptr_t id, uint32_t milliseconds) {
    DialogState* d = Find(dialog);
    if (!d)
        return false;
    // Setting an id again replaces its timer, so there is at most one timer for each id.
    KillDialogTimer(dialog, id);
    // Periods below 10 ms are raised to 10: a request for 0 made at time 1000 is first due at
    // 1010.
    const uint32_t period = std::max<uint32_t>(milliseconds, 10);
    d->timers.push_back(Timer{id, period, TimeMs() + period});
    return true;
}

bool KillDialogTimer(WindowId dialog, uintptr_t id) {
    DialogState* d = Find(dialog);
    if (!d)
        return false;
    const size_t before = d->timers.size();
    std::erase_if(d->timers, [id](const Timer& t) { return t.id == id; });
    return d->timers.size() != before;
}

WindowId GetDlgItem(WindowId dialog, int id) {
    DialogState* d = Find(dialog);
    if (!d)
        return WindowId::None;
    for (size_t i = 0; i < d->controls.size(); ++i)
        if (d->controls[i].def.id == id)
            return ControlHandle(*d, i);
    return WindowId::None;
}

bool SetDlgItemText(WindowId dialog, int id, const std::u16string& text) {
    ControlState* c = FindControl(Find(dialog), id);
    if (!c)
        return false;
    c->text = text;
    // The old caret could lie beyond a shorter text. No kEditChange is sent from here, and
    // maxLength is not applied.
    c->caret = text.size();
    return true;
}

uint32_t GetDlgItemText(WindowId dialog, int id, char16_t* buffer, int size) {
    ControlState* c = FindControl(Find(dialog), id);
    if (!buffer || size <= 0)
        return 0;
    // The size includes the closing zero: a buffer of 4 takes 3 units of a 5-unit text. An unknown
    // control gives an empty string.
    const size_t n = c ? std::min(c->text.size(), static_cast<size_t>(size - 1)) : 0;
    if (c)
        std::copy_n(c->text.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<uint32_t>(n);
}

bool EnableDlgItem(WindowId dialog, int id, bool enable) {
    DialogState* d = Find(dialog);
    ControlState* c = FindControl(d, id);
    if (!c)
        return false;
    const bool wasDisabled = !c->enabled;
    c->enabled = enable;
    // A disabled control must not go on receiving keys, so the focus moves on; it stays only if no
    // other control can take it. Addresses are compared because ids may repeat.
    if (!enable && d->focus >= 0 && &d->controls[static_cast<size_t>(d->focus)] == c)
        MoveFocus(*d, false);
    return wasDisabled;
}

bool CheckRadioButton(WindowId dialog, int first, int last, int id) {
    DialogState* d = Find(dialog);
    if (!d)
        return false;
    // Works on the range of ids, whatever the controls' order: for 10 to 12 with id 11, only 11
    // ends up checked. An id outside the range clears them all.
    for (auto& c : d->controls)
        if (c.def.id >= first && c.def.id <= last)
            c.checked = c.def.id == id ? 1 : 0;
    return true;
}

bool CheckDlgButton(WindowId dialog, int id, uint32_t state) {
    ControlState* c = FindControl(Find(dialog), id);
    if (!c)
        return false;
    c->checked = state;
    return true;
}

uint32_t IsDlgButtonChecked(WindowId dialog, int id) {
    ControlState* c = FindControl(Find(dialog), id);
    return c ? c->checked : 0;
}

// ---- The session ---------------------------------------------------------------------------

bool DialogSession::Ended() const {
    // A destroyed dialog counts as ended, which is what stops the runner's loop in that case.
    DialogState* d = Find(dialog_);
    return !d || d->ended;
}

int DialogSession::FocusedId() const {
    DialogState* d = Find(dialog_);
    return d && d->focus >= 0 ? d->controls[static_cast<size_t>(d->focus)].def.id : 0;
}

// Treats the keys that concern the whole dialog first, then those that edit text. Each command is
// sent as the last step, because the procedure may destroy the dialog and leave d and c dangling.
void DialogSession::PressKey(uint32_t key, bool shift) {
    DialogState* d = Find(dialog_);
    if (!d || d->ended || !d->enabled)
        return;
    ControlState* c = d->focus >= 0 ? &d->controls[static_cast<size_t>(d->focus)] : nullptr;
    const bool edit = c && c->def.kind == ControlKind::Edit;
    switch (key) {
        case vk::Tab: MoveFocus(*d, shift); return;
        case vk::Return:
            // Enter presses the focused button; from any other control it sends kIdOk, whether or
            // not the dialog has such a button.
            if (c && (c->def.kind == ControlKind::PushButton || c->def.kind == ControlKind::DefPushButton))
                SendCommand(dialog_, c->def.id, kButtonClicked);
            else
                SendCommand(dialog_, kIdOk, kButtonClicked);
            return;
        case vk::Escape: SendCommand(dialog_, kIdCancel, kButtonClicked); return;
        case vk::Space:
            // In an edit box the space arrives as text through TypeText, so the key itself does
            // nothing there.
            if (c && !edit) {
                Click(c->def.id);
                return;
            }
            break;
        default: break;
    }
    if (!edit)
        return;
    bool changed = false;
    switch (key) {
        case vk::Back:
            if (c->caret > 0) {
                // The caret steps back first, then the unit it now stands before is removed: "abc"
                // with the caret at 2 becomes "ac" with the caret at 1.
                c->text.erase(--c->caret, 1);
                changed = true;
            }
            break;
        case vk::Delete:
            if (c->caret < c->text.size()) {
                c->text.erase(c->caret, 1);
                changed = true;
            }
            break;
        case vk::Left:
            if (c->caret > 0)
                --c->caret;
            break;
        case vk::Right:
            if (c->caret < c->text.size())
                ++c->caret;
            break;
        case vk::Home: c->caret = 0; break;
        case vk::End: c->caret = c->text.size(); break;
        default: break;
    }
    // Moving the caret alone is no change and tells the procedure nothing.
    if (changed)
        SendCommand(dialog_, c->def.id, kEditChange);
}

void DialogSession::TypeText(const std::u16string& text) {
    DialogState* d = Find(dialog_);
    if (!d || d->ended || !d->enabled || d->focus < 0)
        return;
    // Finished text takes the place of the composition; left in, the old composition would be
    // drawn beside it.
    d->composition.clear();
    ControlState& c = d->controls[static_cast<size_t>(d->focus)];
    if (c.def.kind != ControlKind::Edit)
        return;  // a button takes Space as a key, not as text
    std::u16string accepted;
    for (char16_t ch : text) {
        // Drops control characters, such as a tab or a line break in the committed text.
        if (ch < 0x20 || ch == 0x7F)
            continue;
        const bool alphanumeric =
            (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
        // For a control that widens, "A" (0x41) becomes 0x41 + 0xFEE0 = 0xFF21, its full-width
        // form.
        accepted.push_back(
            c.def.widenAlphanumerics && alphanumeric ? static_cast<char16_t>(ch + kFullWidthOffset) : ch);
    }
    // A maxLength of 0 sets no limit. With a limit of 10 and 8 units held, 5 typed ones are cut to
    // 2. Text set by SetDlgItemText may already exceed the limit; the comparison then keeps the
    // subtraction from wrapping.
    if (c.def.maxLength && c.text.size() + accepted.size() > c.def.maxLength)
        accepted.resize(c.def.maxLength > c.text.size() ? c.def.maxLength - c.text.size() : 0);
    if (accepted.empty())
        return;
    c.text.insert(c.caret, accepted);
    c.caret += accepted.size();
    SendCommand(dialog_, c.def.id, kEditChange);
}

void DialogSession::Compose(const std::u16string& text) {
    if (DialogState* d = Find(dialog_))
        d->composition = text;
}

void DialogSession::Click(int controlId) {
    DialogState* d = Find(dialog_);
    ControlState* c = FindControl(d, controlId);
    // A control that was found implies a dialog that was found, so d needs no null test of its
    // own.
    if (!c || !c->enabled || !d->enabled || d->ended)
        return;
    // Finds the index by address, as ids may repeat. A click on a static text leaves the focus
    // where it was.
    for (size_t i = 0; i < d->controls.size(); ++i)
        if (&d->controls[i] == c && Focusable(*c))
            d->focus = static_cast<int>(i);
    if (c->def.kind == ControlKind::CheckBox)
        c->checked = c->checked ? 0 : 1;
    if (c->def.kind == ControlKind::RadioButton) {
        // Checks this one and clears the other radio buttons of its run of neighbours.
        size_t i = static_cast<size_t>(c - d->controls.data());
        // Widens the range while the neighbours are radio buttons. With radio, radio, edit, radio,
        // a click on the second gives 0 to 1 and leaves the last one alone.
        size_t lo = i, hi = i;
        while (lo > 0 && d->controls[lo - 1].def.kind == ControlKind::RadioButton)
            --lo;
        while (hi + 1 < d->controls.size() && d->controls[hi + 1].def.kind == ControlKind::RadioButton)
            ++hi;
        for (size_t k = lo; k <= hi; ++k)
            d->controls[k].checked = k == i ? 1 : 0;
    }
    // Sent after the check marks have changed, so the procedure already reads the new state.
    // Static texts and edit boxes send no click.
    if (c->def.kind != ControlKind::Static && c->def.kind != ControlKind::Edit)
        SendCommand(dialog_, controlId, kButtonClicked);
}

void DialogSession::RunTimers(uint32_t now) {
    DialogState* d = Find(dialog_);
    if (!d)
        return;
    // The ids are collected first, since a handler may set or kill timers or destroy the dialog,
    // which would break a loop over the timers themselves. Send looks the dialog up anew for each
    // id.
    std::vector<uintptr_t> due;
    for (auto& t : d->timers) {
        // The signed difference survives the clock's wrap: at now = 5, a timer due at 0xFFFFFFFB
        // gives 10 and counts as due.
        if (static_cast<int32_t>(now - t.due) >= 0) {
            due.push_back(t.id);
            // Counted from now, so missed periods are not made up: a 10 ms timer reached 50 ms
            // late fires once.
            t.due = now + t.period;
        }
    }
    for (uintptr_t id : due)
        Send(dialog_, msg::Timer, id, 0);
}

// Gives the first control in template order that contains the point. Right and bottom edges are
// outside: a control from 10 to 20 takes 19 but not 20. Disabled controls are found too, and Click
// turns them away.
int DialogSession::ControlAt(int32_t x, int32_t y) const {
    DialogState* d = Find(dialog_);
    if (!d)
        return 0;
    for (const auto& c : d->controls) {
        const Rect r{d->rect.left + c.def.rect.left, d->rect.top + c.def.rect.top,
                     d->rect.left + c.def.rect.right, d->rect.top + c.def.rect.bottom};
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return c.def.id;
    }
    return 0;
}

// pitchWords is the distance between rows in 32-bit pixels, not bytes; the built-in runner passes
// the width, since its copy has no gaps between rows.
void DialogSession::Draw(uint32_t* pixels, int32_t width, int32_t height, int32_t pitchWords) const {
    DialogState* d = Find(dialog_);
    if (!d)
        return;
    DrawDialog(*d, pixels, width, height, pitchWords);
}

}  // namespace plat
