// Dialog boxes without a system dialog manager: a dialog is described as data (caption and
// controls), gets its messages in the order the system's dialog code expects (set-font,
// init-dialog, commands, timers, destroy, non-client destroy), and runs modally in a nested
// loop that draws it into the owner window's picture, so it also works in full screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace plat {

namespace dialog_msg {
constexpr uint32_t SetFont = 0x0030;
constexpr uint32_t InitDialog = 0x0110;
}  // namespace dialog_msg

// Command identifiers of Enter and Esc, and the notification codes that travel with commands.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr uint16_t kButtonClicked = 0;
constexpr uint16_t kEditChange = 0x0300;

enum class ControlKind { Static, Edit, PushButton, DefPushButton, RadioButton, CheckBox };

struct DialogControl {
    int id = 0;
    ControlKind kind = ControlKind::Static;
    std::u16string text;
    Rect rect;             // pixels, inside the dialog's client area
    size_t maxLength = 0;  // edits: 0 = no limit
    // Edits: typed ASCII letters and digits go in as their full-width forms, for a field that
    // takes full-width text from a keyboard with no input method.
    bool widenAlphanumerics = false;
};

struct DialogTemplate {
    std::u16string caption;
    int32_t width = 0;  // client area in pixels
    int32_t height = 0;
    std::vector<DialogControl> controls;
};

// The program's dialog resources, by identifier.
void RegisterDialogResource(uint16_t id, const DialogTemplate& dialog);
const DialogTemplate* FindDialogResource(uint16_t id);

using DialogProc = intptr_t (*)(WindowId dialog, uint32_t message, WParam wParam, LParam lParam);

// Runs a modal dialog until EndDialog; returns its end code, -1 when it cannot be made.
intptr_t DialogBox(const DialogTemplate& dialog, WindowId owner, DialogProc proc, LParam param);
// Makes a modeless dialog (hidden until shown); None when it cannot be made.
WindowId CreateDialog(const DialogTemplate& dialog, WindowId owner, DialogProc proc, LParam param);
// Marks a modal dialog to end with the code; the dialog closes only through this.
bool EndDialog(WindowId dialog, intptr_t code);
bool IsDialog(WindowId handle);
// Sends the destroy and non-client destroy messages and forgets the dialog.
bool DestroyDialog(WindowId dialog);

bool ShowDialog(WindowId dialog, int command);
bool IsDialogVisible(WindowId dialog);
bool SetDialogText(WindowId dialog, const std::u16string& text);
bool EnableDialog(WindowId dialog, bool enable);
void SetDialogUserData(WindowId dialog, void* data);
void* GetDialogUserData(WindowId dialog);
// Screen rectangle of the dialog (its client area), and moving it.
bool GetDialogRect(WindowId dialog, Rect& out);
bool MoveDialog(WindowId dialog, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
bool SetDialogTimer(WindowId dialog, uintptr_t id, uint32_t milliseconds);
bool KillDialogTimer(WindowId dialog, uintptr_t id);

WindowId GetDlgItem(WindowId dialog, int id);
bool SetDlgItemText(WindowId dialog, int id, const std::u16string& text);
// Copies at most size - 1 characters and a terminator; returns the characters copied.
uint32_t GetDlgItemText(WindowId dialog, int id, char16_t* buffer, int size);
bool EnableDlgItem(WindowId dialog, int id, bool enable);
bool CheckRadioButton(WindowId dialog, int first, int last, int id);
bool CheckDlgButton(WindowId dialog, int id, uint32_t state);
uint32_t IsDlgButtonChecked(WindowId dialog, int id);

// One running modal dialog, as a runner drives it.
class DialogSession {
public:
    explicit DialogSession(WindowId dialog) : dialog_(dialog) {}
    WindowId Handle() const { return dialog_; }
    bool Ended() const;
    // Keys as virtual-key codes: Tab moves the focus, Enter and Esc send their commands,
    // Backspace, Delete, arrows, Home and End edit; Space presses a focused button.
    void PressKey(uint32_t vk, bool shift = false);
    // Committed text (typed characters or a finished input-method composition), widened where
    // the focused edit asks for it.
    void TypeText(const std::u16string& text);
    // The input method's text still being composed, shown at the caret; empty ends it.
    void Compose(const std::u16string& text);
    // A click on a control.
    void Click(int controlId);
    // The control under a point of the owner's client area, or 0.
    int ControlAt(int32_t x, int32_t y) const;
    // Sends the timer messages that are due.
    void RunTimers(uint32_t now);
    // Draws the dialog over a picture of the owner's client area (0xAARRGGBB words).
    void Draw(uint32_t* pixels, int32_t width, int32_t height, int32_t pitchWords) const;
    // The id of the focused control, or 0.
    int FocusedId() const;

private:
    WindowId dialog_;
};

// Runs a modal session until it has ended. The built-in runner reads the keyboard, the mouse
// and the input method and draws into the owner's window; tests install their own.
class DialogRunner {
public:
    virtual ~DialogRunner() = default;
    virtual void Run(DialogSession& session) = 0;
};
// Replaces the runner; null restores the built-in one.
void SetDialogRunner(DialogRunner* runner);

}  // namespace plat
