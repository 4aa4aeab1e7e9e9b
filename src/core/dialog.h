// TDialog: a dialog box made from a dialog resource or an in-memory template, modal or
// modeless, whose messages all reach one overridable handler; thin wrappers of the dialog
// and control operations. TImeHolder keeps the input method off a window and gives it back.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dialog.h"

class TDialog {
public:
    explicit TDialog(uint16_t resourceId);
    explicit TDialog(const plat::DialogTemplate* dialogTemplate);
    TDialog(const TDialog&) = delete;
    TDialog& operator=(const TDialog&) = delete;

    virtual intptr_t DoModal(plat::WindowId owner);
    virtual plat::WindowId Create(plat::WindowId owner);
    virtual intptr_t HandleMessage();
    virtual uint32_t GetResourceId() const { return resourceId; }
    virtual const plat::DialogTemplate* GetTemplate() const { return dialogTemplate; }
    virtual plat::WindowId GetHandle() const { return handle; }
    // The handle, or None when called on no object.
    static plat::WindowId GetHandleSafe(const TDialog* dialog) {
        return dialog ? dialog->handle : plat::WindowId::None;
    }
    virtual void Attach(plat::WindowId dialog);
    virtual bool Show(int command) { return plat::ShowDialog(handle, command); }
    virtual bool IsVisible() const { return plat::IsDialogVisible(handle); }
    virtual bool Destroy() { return plat::DestroyDialog(handle); }
    virtual bool SetText(const std::u16string& text) { return plat::SetDialogText(handle, text); }
    virtual bool SetItemText(int id, const std::u16string& text) {
        return plat::SetDlgItemText(handle, id, text);
    }
    virtual uint32_t GetItemText(int id, char16_t* buffer, int size) {
        return plat::GetDlgItemText(handle, id, buffer, size);
    }
    virtual plat::WindowId GetItem(int id) const { return plat::GetDlgItem(handle, id); }
    virtual bool End(intptr_t code) { return plat::EndDialog(handle, code); }
    virtual bool SetTimer(uintptr_t id, uint32_t milliseconds) {
        return plat::SetDialogTimer(handle, id, milliseconds);
    }
    virtual bool KillTimer(uintptr_t id) { return plat::KillDialogTimer(handle, id); }
    virtual bool Enable(bool enable) { return plat::EnableDialog(handle, enable); }
    virtual bool EnableItem(int id, bool enable) { return plat::EnableDlgItem(handle, id, enable); }
    virtual bool CheckRadio(int first, int last, int id) {
        return plat::CheckRadioButton(handle, first, last, id);
    }
    virtual bool CheckItem(int id, uint32_t state) { return plat::CheckDlgButton(handle, id, state); }
    virtual uint32_t IsItemChecked(int id) const { return plat::IsDlgButtonChecked(handle, id); }
    // Moves the dialog, keeping its size, so that its centre lies over the owner's centre.
    virtual bool CentreOnOwner();
    virtual ~TDialog();

    // The one dialog procedure of all dialogs.
    static intptr_t DialogProc(plat::WindowId dialog, uint32_t message, plat::WParam wParam,
                               plat::LParam lParam);

protected:
    plat::WindowId owner = plat::WindowId::None;
    uint32_t resourceId = 0;
    const plat::DialogTemplate* dialogTemplate = nullptr;
    plat::WindowId handle = plat::WindowId::None;
    uint32_t currentMessage = 0;
    plat::WParam currentWParam = 0;
    plat::LParam currentLParam = 0;

private:
    const plat::DialogTemplate* Resolve() const;
};

// The dialog being created: its procedure finds the object through this on the first message.
extern TDialog* gCreatingDialog;

// What the modal run over the game window needs of the game object.
class TDialogHost {
public:
    virtual ~TDialogHost() = default;
    // Switches the display so a dialog can show over the game, and back.
    virtual void BeginDialogMode() = 0;
    virtual void EndDialogMode() = 0;
    // The byte that makes the game ignore its input while it is 0.
    virtual uint8_t& InputEnabled() = 0;
};

// Runs the dialog modally over the game window: dialog mode on, input off, the dialog, then
// dialog mode off and the saved input flag back. Returns the dialog's end code.
intptr_t RunModalOverGame(TDialog& dialog, TDialogHost& host, plat::WindowId owner);

class TImeHolder {
public:
    TImeHolder() = default;
    TImeHolder(const TImeHolder&) = delete;
    TImeHolder& operator=(const TImeHolder&) = delete;

    virtual void Restore(plat::WindowId window);
    virtual void Disable(plat::WindowId window);
    virtual ~TImeHolder();

private:
    plat::WindowId window_ = plat::WindowId::None;
    uintptr_t savedContext_ = 0;  // 0: none saved
};
