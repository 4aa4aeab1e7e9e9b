/*
 * Registers the template of the two-field name dialog and handles its messages. The caller fills
 * the public strings before running the box; the init message copies them into the controls. OK
 * reads both fields back and writes them to edits only if both pass the check, so after Cancel
 * edits still holds what the caller put there.
 */
#include "game/text_entry_dialog.h"

#include <algorithm>

#include "platform/messages.h"
#include "platform/window.h"

void RegisterTextEntryDialog() {
    using plat::ControlKind;
    plat::DialogTemplate t;
    t.caption = u"Name";
    t.width = 320;
    t.height = 172;
    // Our own layout; a limit of 0 lets a seventh character be typed, so the check can refuse it.
    // A keyboard without an input method still types full-width letters and digits here.
    t.controls = {
        {kTextEntryLabel1, ControlKind::Static, u"", {12, 10, 308, 30}, 0},
        {kTextEntryLabel2, ControlKind::Static, u"", {12, 42, 100, 62}, 0},
        {kTextEntryEdit1, ControlKind::Edit, u"", {104, 38, 308, 64}, 0, true},
        {kTextEntryLabel3, ControlKind::Static, u"", {12, 76, 100, 96}, 0},
        {kTextEntryEdit2, ControlKind::Edit, u"", {104, 72, 308, 98}, 0, true},
        {kTextEntryHint, ControlKind::Static, u"", {12, 106, 308, 126}, 0},
        {plat::kIdOk, ControlKind::DefPushButton, u"OK", {124, 134, 212, 162}, 0},
        {plat::kIdCancel, ControlKind::PushButton, u"Cancel", {220, 134, 308, 162}, 0},
    };
    plat::RegisterDialogResource(kTextEntryDialogId, t);
}

// Tests UTF-16 units one by one: an ordinary A (65) or a half-width katakana such as 0xFF71 fails
// the whole text, a full-width A (0xFF21) passes.
bool IsFullWidthText(std::u16string_view text) {
    for (char16_t c : text)
        if (c <= 126 || (c >= 0xFF61 && c <= 0xFF9F))
            return false;
    return true;
}

std::u16string TTextEntryDialog::ReadEdit(int id) {
    char16_t buffer[kReadUnits] = {};
    const uint32_t n = GetItemText(id, buffer, int(kReadUnits));
    // At most 14 units are kept, leaving room for the terminator. That is still above kMaxUnits,
    // so an overlong text arrives with more than six units and is refused rather than cut to fit.
    return std::u16string(buffer, std::min<size_t>(n, kReadUnits - 1));
}

intptr_t TTextEntryDialog::HandleMessage() {
    if (currentMessage == plat::dialog_msg::InitDialog) {
        CentreOnOwner();
        SetText(caption);
        SetItemText(kTextEntryLabel1, labels[0]);
        SetItemText(kTextEntryLabel2, labels[1]);
        SetItemText(kTextEntryLabel3, labels[2]);
        SetItemText(kTextEntryEdit1, edits[0]);
        SetItemText(kTextEntryEdit2, edits[1]);
        SetItemText(plat::kIdOk, buttons[0]);
        SetItemText(plat::kIdCancel, buttons[1]);
        return 1;
    }
    if (currentMessage == plat::msg::Command) {
        // Only the low 16 bits are compared as the control id; commands from the edit fields match
        // neither button and go on to the base class.
        const int id = int(currentWParam & 0xFFFF);
        if (id == plat::kIdCancel) {
            End(plat::kIdCancel);
            return 1;
        }
        if (id == plat::kIdOk) {
            const std::u16string first = ReadEdit(kTextEntryEdit1);
            const std::u16string second = ReadEdit(kTextEntryEdit2);
            auto fits = [](const std::u16string& s) {
                return !s.empty() && s.size() <= kMaxUnits && IsFullWidthText(s);
            };
            // Both texts are checked before either is stored, so one bad field cannot leave edits
            // half updated.
            if (fits(first) && fits(second)) {
                edits[0] = first;
                edits[1] = second;
                End(plat::kIdOk);
                return 1;
            }
            // A refused OK leaves the box as typed and says what it wants.
            SetItemText(kTextEntryHint, kTextEntryHintText);
        }
    }
    return TDialog::HandleMessage();
}
