// The one dialog box of the game: two single-line fields (given name and family name) that
// accept only one to six full-width characters each (typed half-width letters and digits go in
// full-width); the caller fills the texts, runs the box over the game window and reads the two
// fields back.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/dialog.h"

inline constexpr uint16_t kTextEntryDialogId = 102;
inline constexpr int kTextEntryEdit1 = 1001;
inline constexpr int kTextEntryEdit2 = 1002;
inline constexpr int kTextEntryLabel1 = 1003;
inline constexpr int kTextEntryLabel2 = 1004;
inline constexpr int kTextEntryLabel3 = 1006;
// Our own line under the fields: what OK wants, once it has refused the texts.
inline constexpr int kTextEntryHint = 1007;
inline constexpr char16_t kTextEntryHintText[] = u"1 to 6 full-width letters each.";

// Registers resource 102 (once is enough; again replaces it).
void RegisterTextEntryDialog();

// No unit of 126 or below and none in the half-width forms 0xFF61-0xFF9F; "" passes.
bool IsFullWidthText(std::u16string_view text);

class TTextEntryDialog : public TDialog {
public:
    static constexpr size_t kReadUnits = 15;
    static constexpr size_t kMaxUnits = 6;

    TTextEntryDialog() : TDialog(kTextEntryDialogId) {}

    // The modal run over the game window: 1 after an accepted OK, 2 after Cancel.
    intptr_t Run(TDialogHost& host, plat::WindowId owner) { return RunModalOverGame(*this, host, owner); }
    intptr_t HandleMessage() override;

    std::u16string caption;
    std::u16string labels[3];
    std::u16string edits[2];
    std::u16string buttons[2];

private:
    std::u16string ReadEdit(int id);
};
