// The two-field name box answered by a scripted runner instead of a person.
#include "game/text_entry_dialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/messages.h"
#include "platform/platform.h"

namespace {

// Stands in for the user: while one of these lives, a dialog's Run hands its session to the
// script. The script has to end the session itself, by an accepted OK or by cancelling.
class ScriptedRunner : public plat::DialogRunner {
public:
    explicit ScriptedRunner(std::function<void(plat::DialogSession&)> script) : script_(std::move(script)) {
        // Registers a bare pointer to this object, so the runner must be made before the dialog
        // runs and outlive that run. The destructor takes it out again, so no later dialog reaches
        // a dead runner.
        plat::SetDialogRunner(this);
    }
    ~ScriptedRunner() override { plat::SetDialogRunner(nullptr); }
    void Run(plat::DialogSession& session) override { script_(session); }

private:
    std::function<void(plat::DialogSession&)> script_;
};

// Counts the calls to both mode hooks, so a test can see that they pair up. InputEnabled gives out
// a reference, so what the dialog writes there shows in input afterwards.
class Host : public TDialogHost {
public:
    void BeginDialogMode() override { ++begun; }
    void EndDialogMode() override { ++ended; }
    uint8_t& InputEnabled() override { return input; }
    int begun = 0, ended = 0;
    uint8_t input = 1;
};

class TextEntry : public testing::Test {
protected:
    void SetUp() override {
        plat::SetHeadless(true);
        RegisterTextEntryDialog();
    }
    Host host;
};

TEST(FullWidthText, RefusesAsciiAndHalfWidthForms) {
    // An empty text passes here; the dialog refuses an empty field by its length rule instead. The
    // other lines test the edges: U+007E is refused and U+007F taken, and U+FF61 to U+FF9F is
    // refused at both ends while its neighbours pass.
    EXPECT_TRUE(IsFullWidthText(u""));
    EXPECT_TRUE(IsFullWidthText(u"はなこＡ１"));
    EXPECT_FALSE(IsFullWidthText(u"は~"));
    EXPECT_TRUE(IsFullWidthText(u"\u007F"));
    EXPECT_FALSE(IsFullWidthText(u"\uFF61"));
    EXPECT_FALSE(IsFullWidthText(u"\uFF9F"));
    EXPECT_TRUE(IsFullWidthText(u"\uFF60\uFFA0"));
}

std::u16string ItemText(plat::WindowId dialog, int id) {
    // Zeroed first, so the result is an empty string if nothing gets written.
    char16_t buffer[64] = {};
    plat::GetDlgItemText(dialog, id, buffer, 64);
    return buffer;
}

// Typed half-width letters and digits go in full-width; what still is not full-width (typed
// blanks and half-width katakana, or half-width text the field was given) keeps OK refused, and
// the box then says what it wants.
TEST_F(TextEntry, OkTakesOnlyOneToSixFullWidthCharactersInEachField) {
    struct Case {
        const char* what;
        std::u16string first, second;
        bool accepted;
        std::u16string takenFirst = {}, takenSecond = {};  // when typing changed them
    };
    // Length is judged after widening: Anne becomes four full-width letters and passes, Abcdefg
    // becomes seven and fails. In A-Z the letters widen but the hyphen does not, so OK is refused.
    const Case cases[] = {
        {"six and six", u"あいうえおか", u"かきくけこさ", true},
        {"seven in the first", u"あいうえおかき", u"やまだ", false},
        {"seven in the second", u"はなこ", u"あいうえおかき", false},
        {"half-width letters", u"Anne", u"Zz", true, u"Ａｎｎｅ", u"Ｚｚ"},
        {"half-width digits", u"はなこ", u"0189", true, u"", u"０１８９"},
        {"a space", u"は なこ", u"やまだ", false},
        {"ASCII punctuation", u"はなこ", u"A-Z", false},
        {"half-width katakana", u"\uFF71", u"やまだ", false},
        {"full-width letter and digit", u"Ａ", u"１", true},
        {"an empty field", u"", u"やまだ", false},
        {"fifteen typed units", u"あいうえおかきくけこさしすせそ", u"やまだ", false},
        {"seven typed letters", u"Abcdefg", u"やまだ", false},
    };
    for (const Case& c : cases) {
        TTextEntryDialog d;
        // One-character texts that no case types: a single Back empties the field, and finding
        // them again after the run shows that a refused entry was not written back.
        d.edits[0] = u"元";
        d.edits[1] = u"姓";
        bool stillOpenAfterOk = false;
        std::u16string hintBefore, hintAfter;
        ScriptedRunner runner([&](plat::DialogSession& s) {
            // The fields start with the set texts; clear them first.
            s.PressKey(plat::vk::Back);
            s.TypeText(c.first);
            s.PressKey(plat::vk::Tab);
            // End puts the caret behind the given character, so Back removes it wherever Tab left
            // the caret.
            s.PressKey(plat::vk::End);
            s.PressKey(plat::vk::Back);
            s.TypeText(c.second);
            hintBefore = ItemText(s.Handle(), kTextEntryHint);
            s.PressKey(plat::vk::Return);
            stillOpenAfterOk = !s.Ended();
            // A refused OK leaves the box open, so the script has to cancel it, which makes Run
            // return 2 instead of 1. After an accepted OK hintAfter is never filled and stays
            // empty, as the check below expects.
            if (!s.Ended()) {
                hintAfter = ItemText(s.Handle(), kTextEntryHint);
                s.Click(plat::kIdCancel);
            }
        });
        const intptr_t code = d.Run(host, plat::WindowId::None);
        EXPECT_EQ(code, c.accepted ? 1 : 2) << c.what;
        EXPECT_EQ(stillOpenAfterOk, !c.accepted) << c.what;
        // An empty taken text means the typed one is expected unchanged, as for the first field of
        // the digits case.
        const std::u16string first = c.takenFirst.empty() ? c.first : c.takenFirst;
        const std::u16string second = c.takenSecond.empty() ? c.second : c.takenSecond;
        EXPECT_EQ(d.edits[0], c.accepted ? first : u"元") << c.what;
        EXPECT_EQ(d.edits[1], c.accepted ? second : u"姓") << c.what;
        EXPECT_EQ(hintBefore, u"") << c.what;
        EXPECT_EQ(hintAfter, c.accepted ? u"" : kTextEntryHintText) << c.what;
    }
    EXPECT_EQ(host.input, 1) << "the input flag comes back";
}

// The rule itself stays: half-width text the caller put in a field is not widened, and blocks OK.
TEST_F(TextEntry, GivenHalfWidthTextStillBlocksOk) {
    TTextEntryDialog d;
    d.edits[0] = u"Anne";
    d.edits[1] = u"やまだ";
    std::u16string shown, hint;
    ScriptedRunner runner([&](plat::DialogSession& s) {
        // Read before any key is pressed, to show that the given text reaches the field without
        // being widened.
        shown = ItemText(s.Handle(), kTextEntryEdit1);
        s.PressKey(plat::vk::Return);
        hint = ItemText(s.Handle(), kTextEntryHint);
        s.PressKey(plat::vk::Escape);
    });
    EXPECT_EQ(d.Run(host, plat::WindowId::None), 2);
    EXPECT_EQ(shown, u"Anne");
    EXPECT_EQ(hint, kTextEntryHintText);
    EXPECT_EQ(d.edits[0], u"Anne");
}

TEST_F(TextEntry, InitSetsEveryTextAndCancelKeepsTheEdits) {
    TTextEntryDialog d;
    d.caption = u"LanternGardenX";
    d.labels[0] = u"一";
    d.labels[1] = u"二";
    d.labels[2] = u"三";
    d.edits[0] = u"はなこ";
    d.edits[1] = u"やまだ";
    d.buttons[0] = u"決定";
    d.buttons[1] = u"やめる";
    ScriptedRunner runner([&](plat::DialogSession& s) {
        char16_t buffer[16];
        const plat::WindowId h = s.Handle();
        const std::pair<int, const char16_t*> texts[] = {
            {kTextEntryLabel1, u"一"},    {kTextEntryLabel2, u"二"},    {kTextEntryLabel3, u"三"},
            {kTextEntryEdit1, u"はなこ"}, {kTextEntryEdit2, u"やまだ"}, {plat::kIdOk, u"決定"},
            {plat::kIdCancel, u"やめる"},
        };
        for (const auto& [id, text] : texts) {
            plat::GetDlgItemText(h, id, buffer, 16);
            EXPECT_EQ(std::u16string(buffer), text) << id;
        }
        // Changes the first field before Escape, so the check on edits[0] shows that cancelling
        // drops typed text.
        s.TypeText(u"子");
        s.PressKey(plat::vk::Escape);
    });
    EXPECT_EQ(d.Run(host, plat::WindowId::None), 2);
    EXPECT_EQ(d.edits[0], u"はなこ");
    // Cancelling must still leave dialog mode, once for the one time it was entered.
    EXPECT_EQ(host.begun, 1);
    EXPECT_EQ(host.ended, 1);
}

}  // namespace
