/*
 * Ties dialog windows to their objects and passes each message to the object's handler. DoModal
 * and Create leave the object in gCreatingDialog, and the first message that finds no user data on
 * its window takes it from there and stores it on the window for later messages. The message and
 * its parameters travel in the object's fields, not as arguments. The rest runs a dialog over the
 * game with input off, and takes the input method off a window and puts it back.
 */
#include "core/dialog.h"

#include "core/application.h"
#include "core/window.h"
#include "platform/messages.h"

TDialog* gCreatingDialog = nullptr;

TDialog::TDialog(uint16_t id) : resourceId(id) {}

TDialog::TDialog(const plat::DialogTemplate* t) : dialogTemplate(t) {}

TDialog::~TDialog() = default;

const plat::DialogTemplate* TDialog::Resolve() const {
    // An in-memory template wins over the resource number.
    if (dialogTemplate)
        return dialogTemplate;
    return plat::FindDialogResource(static_cast<uint16_t>(resourceId));
}

// With no owner given, the application's main window owns the dialog (none: ownerless).
static plat::WindowId DefaultOwner(plat::WindowId owner) {
    if (owner != plat::WindowId::None)
        return owner;
    if (gApplication)
        if (TWindow* main = gApplication->GetMainWindow())
            return main->GetHandle();
    return plat::WindowId::None;
}

intptr_t TDialog::DoModal(plat::WindowId ownerWindow) {
    gCreatingDialog = this;
    owner = DefaultOwner(ownerWindow);
    const plat::DialogTemplate* t = Resolve();
    // Nothing will be created, so the pointer is cleared; otherwise a later window's first message
    // could be tied to this object.
    if (!t) {
        gCreatingDialog = nullptr;
        return -1;
    }
    return plat::DialogBox(*t, owner, &TDialog::DialogProc, 0);
}

plat::WindowId TDialog::Create(plat::WindowId ownerWindow) {
    gCreatingDialog = this;
    owner = DefaultOwner(ownerWindow);
    const plat::DialogTemplate* t = Resolve();
    if (!t) {
        gCreatingDialog = nullptr;
        return plat::WindowId::None;
    }
    return plat::CreateDialog(*t, owner, &TDialog::DialogProc, 0);
}

void TDialog::Attach(plat::WindowId dialog) {
    handle = dialog;
    // Makes DialogProc find this object directly, without gCreatingDialog.
    plat::SetDialogUserData(dialog, this);
}

intptr_t TDialog::DialogProc(plat::WindowId dialog, uint32_t message, plat::WParam wParam,
                             plat::LParam lParam) {
    auto* self = static_cast<TDialog*>(plat::GetDialogUserData(dialog));
    if (!self) {
        self = gCreatingDialog;
        // Cleared before the handler runs, so that a dialog created inside it can use the variable
        // for itself.
        gCreatingDialog = nullptr;
        if (!self)
            return 0;
        self->handle = dialog;
        plat::SetDialogUserData(dialog, self);
    }
    // Kept for the handler and put back afterwards, so a nested message cannot leave its
    // values behind for the outer one.
    const uint32_t savedMessage = self->currentMessage;
    const plat::WParam savedWParam = self->currentWParam;
    const plat::LParam savedLParam = self->currentLParam;
    self->currentMessage = message;
    self->currentWParam = wParam;
    self->currentLParam = lParam;
    const intptr_t result = self->HandleMessage();
    // After NcDestroy the object is not touched again, so a handler may delete it during that
    // message.
    if (message != plat::msg::NcDestroy) {
        self->currentMessage = savedMessage;
        self->currentWParam = savedWParam;
        self->currentLParam = savedLParam;
    }
    return result;
}

intptr_t TDialog::HandleMessage() {
    // An override that does not pass this message on keeps the handle of a window that is gone.
    if (currentMessage == plat::msg::NcDestroy) {
        handle = plat::WindowId::None;
        return 0;
    }
    return 0;
}

bool TDialog::CentreOnOwner() {
    plat::Rect ownerRect, dialogRect;
    // Without both rectangles the dialog stays where it is, and the answer is still true.
    if (!plat::GetWindowRect(owner, ownerRect) || !plat::GetDialogRect(handle, dialogRect))
        return true;
    const int32_t w = dialogRect.Width();
    const int32_t h = dialogRect.Height();
    // Halves truncated toward zero, as integer division does.
    const int32_t x = ownerRect.left + (ownerRect.Width() - w) / 2;
    const int32_t y = ownerRect.top + (ownerRect.Height() - h) / 2;
    plat::MoveDialog(handle, x, y, w, h, true);
    return true;
}

intptr_t RunModalOverGame(TDialog& dialog, TDialogHost& host, plat::WindowId owner) {
    host.BeginDialogMode();
    // The old value is saved, not assumed to be 1, so input that was already off stays off
    // afterwards.
    const uint8_t savedInput = host.InputEnabled();
    host.InputEnabled() = 0;
    const intptr_t code = dialog.DoModal(owner);
    host.EndDialogMode();
    host.InputEnabled() = savedInput;
    return code;
}

void TImeHolder::Disable(plat::WindowId window) {
    window_ = window;
    savedContext_ = plat::DetachTextInput(window);
}

void TImeHolder::Restore(plat::WindowId window) {
    // The saved context is kept, so the destructor attaches it again to the window given to
    // Disable.
    if (savedContext_)
        plat::AttachTextInput(window, savedContext_);
}

TImeHolder::~TImeHolder() {
    if (window_ != plat::WindowId::None && savedContext_)
        plat::AttachTextInput(window_, savedContext_);
    window_ = plat::WindowId::None;
    savedContext_ = 0;
}
