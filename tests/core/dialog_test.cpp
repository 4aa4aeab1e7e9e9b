/*
 * Runs TDialog without a person at the screen. A script object registers itself as the dialog
 * runner, and while DoModal runs it gets the session, through which it presses keys, types, clicks
 * and fires timers. The dialog logs the messages that follow and reads its fields when the OK
 * command arrives, so a test can check the log, the texts and DoModal's result. The runner has to
 * exist before DoModal and outlive it. Other tests create a modeless dialog or plain windows and
 * call the platform layer directly.
 */
#include "core/dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace {

constexpr int kFirstField = 10;
constexpr int kSecondField = 11;

plat::DialogTemplate TwoFields() {
    plat::DialogTemplate t;
    t.caption = u"名前の入力";
    t.width = 300;
    t.height = 120;
    // The order fixes the focus: it starts in the first field, Tab goes on to the second, and from
    // Cancel, the last control, it wraps to the first field because the labels take no focus. The
    // 8 after a field's rectangle is its text limit.
    t.controls = {
        {20, plat::ControlKind::Static, u"姓", {10, 10, 60, 30}},
        {kFirstField, plat::ControlKind::Edit, u"", {70, 10, 290, 30}, 8},
        {21, plat::ControlKind::Static, u"名", {10, 40, 60, 60}},
        {kSecondField, plat::ControlKind::Edit, u"", {70, 40, 290, 60}, 8},
        {plat::kIdOk, plat::ControlKind::DefPushButton, u"OK", {120, 80, 200, 110}},
        {plat::kIdCancel, plat::ControlKind::PushButton, u"キャンセル", {210, 80, 290, 110}},
    };
    return t;
}

// A dialog that records its messages and ends on OK (reading both fields) or Cancel.
class TwoFieldDialog : public TDialog {
public:
    explicit TwoFieldDialog(const plat::DialogTemplate* t) : TDialog(t) {}
    // Each message is logged before it is handled and still goes to the base class afterwards,
    // even when End was called for it.
    intptr_t HandleMessage() override {
        log.push_back(currentMessage);
        // Runs parallel to log: entry i tells whether the handle was set when message i came.
        handleSeen.push_back(GetHandle() != plat::WindowId::None);
        if (currentMessage == plat::msg::Command) {
            // The control id is in the low 16 bits.
            const int id = static_cast<int>(currentWParam & 0xFFFF);
            if (id == plat::kIdOk) {
                char16_t buf[64];
                // Longer than the fields' limit of 8 characters plus a terminator. The texts are
                // read before End, while the dialog is still open.
                GetItemText(kFirstField, buf, 64);
                first = buf;
                GetItemText(kSecondField, buf, 64);
                second = buf;
                End(plat::kIdOk);
            } else if (id == plat::kIdCancel) {
                End(plat::kIdCancel);
            }
        }
        return TDialog::HandleMessage();
    }
    std::vector<uint32_t> log;
    std::vector<bool> handleSeen;
    std::u16string first, second;
};

// Answers a modal dialog with a script instead of a person.
class ScriptedRunner : public plat::DialogRunner {
public:
    explicit ScriptedRunner(std::function<void(plat::DialogSession&)> script) : script_(std::move(script)) {
        plat::SetDialogRunner(this);
    }
    // Sets null, not an earlier runner, so two of them cannot be nested.
    ~ScriptedRunner() override { plat::SetDialogRunner(nullptr); }
    void Run(plat::DialogSession& session) override {
        ++runs;
        script_(session);
        EXPECT_TRUE(session.Ended()) << "the script left the dialog open";
    }
    int runs = 0;

private:
    std::function<void(plat::DialogSession&)> script_;
};

class DialogTest : public ::testing::Test {
protected:
    // Stays on after the test, as nothing here switches it off.
    void SetUp() override { plat::SetHeadless(true); }
    // A member, so the pointer given to a dialog stays valid for the whole test.
    plat::DialogTemplate templ = TwoFields();
};

TEST_F(DialogTest, MessagesComeInTheSystemsOrder) {
    TwoFieldDialog d(&templ);
    // Escape reaches the dialog as a Command with the Cancel id, the only Command in the expected
    // list.
    ScriptedRunner runner([](plat::DialogSession& s) { s.PressKey(plat::vk::Escape); });
    EXPECT_EQ(d.DoModal(plat::WindowId::None), plat::kIdCancel);  // ownerless
    const std::vector<uint32_t> expected = {plat::dialog_msg::SetFont, plat::dialog_msg::InitDialog,
                                            plat::msg::Command, plat::msg::Destroy, plat::msg::NcDestroy};
    EXPECT_EQ(d.log, expected);
    EXPECT_TRUE(d.handleSeen.front());               // set already before init-dialog
    EXPECT_EQ(d.GetHandle(), plat::WindowId::None);  // cleared by the non-client destroy
    EXPECT_EQ(runner.runs, 1);
}

TEST_F(DialogTest, TypingTabsAndEditingKeys) {
    TwoFieldDialog d(&templ);
    ScriptedRunner runner([](plat::DialogSession& s) {
        EXPECT_EQ(s.FocusedId(), kFirstField);
        // Backspace takes the z, Delete at the start takes the a, and the d goes on at the end:
        // bcd.
        s.TypeText(u"abcz");
        s.PressKey(plat::vk::Back);
        s.PressKey(plat::vk::Home);
        s.PressKey(plat::vk::Delete);
        s.PressKey(plat::vk::End);
        s.TypeText(u"d\x01");  // control characters are not text
        s.PressKey(plat::vk::Tab);
        EXPECT_EQ(s.FocusedId(), kSecondField);
        s.Compose(u"にほん");  // still composing: not in the field
        s.TypeText(u"日本");   // the finished composition
        s.PressKey(plat::vk::Left);
        s.PressKey(plat::vk::Left);
        s.TypeText(u"新");
        // The caret stands after 新, with 日本 to its right. Three of the 8 places are taken, so only
        // 12345 gets in.
        s.TypeText(u"123456789");  // the field holds at most 8
        s.PressKey(plat::vk::Return);
    });
    EXPECT_EQ(d.DoModal(plat::WindowId::None), plat::kIdOk);
    EXPECT_EQ(d.first, u"bcd");
    EXPECT_EQ(d.second, u"新12345日本");
}

TEST_F(DialogTest, TabCyclesBackwardWithShiftAndButtonsClick) {
    TwoFieldDialog d(&templ);
    ScriptedRunner runner([](plat::DialogSession& s) {
        s.PressKey(plat::vk::Tab, true);
        EXPECT_EQ(s.FocusedId(), plat::kIdCancel);
        s.PressKey(plat::vk::Tab);
        EXPECT_EQ(s.FocusedId(), kFirstField);
        s.Click(plat::kIdCancel);
    });
    EXPECT_EQ(d.DoModal(plat::WindowId::None), plat::kIdCancel);
}

TEST_F(DialogTest, OnlyEndClosesTheDialog) {
    // A dialog that ignores Enter and Esc stays open until it ends itself.
    class Stubborn : public TDialog {
    public:
        using TDialog::TDialog;
        intptr_t HandleMessage() override {
            // Enter and Escape are left to the base class, which does not close the dialog for
            // them.
            if (currentMessage == plat::msg::Timer)
                End(42);
            return TDialog::HandleMessage();
        }
    } d(&templ);
    ScriptedRunner runner([&](plat::DialogSession& s) {
        s.PressKey(plat::vk::Return);
        s.PressKey(plat::vk::Escape);
        EXPECT_FALSE(s.Ended());
        d.SetTimer(7, 100);
        // The time passed in is at least 100 ms after SetTimer, so the timer is due without any
        // waiting.
        s.RunTimers(plat::TimeMs() + 100);
    });
    EXPECT_EQ(d.DoModal(plat::WindowId::None), 42);
}

TEST_F(DialogTest, ModalRunOverTheGameRestoresInputAndDialogMode) {
    struct Host : TDialogHost {
        void BeginDialogMode() override { calls.push_back("begin"); }
        void EndDialogMode() override { calls.push_back("end"); }
        // A reference, so that RunModalOverGame can clear the flag and later put the old value
        // back.
        uint8_t& InputEnabled() override { return input; }
        std::vector<std::string> calls;
        uint8_t input = 1;
    } host;
    TwoFieldDialog d(&templ);
    ScriptedRunner runner([&](plat::DialogSession& s) {
        EXPECT_EQ(host.input, 0);
        EXPECT_EQ(host.calls, std::vector<std::string>{"begin"});
        s.PressKey(plat::vk::Return);
    });
    EXPECT_EQ(RunModalOverGame(d, host, plat::WindowId::None), plat::kIdOk);
    EXPECT_EQ(host.input, 1);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(DialogTest, HeadlessWithoutARunnerCancels) {
    TwoFieldDialog d(&templ);
    // No runner is registered here; DoModal then answers Cancel instead of waiting.
    EXPECT_EQ(d.DoModal(plat::WindowId::None), plat::kIdCancel);
}

TEST_F(DialogTest, ResourcesAndMissingOnes) {
    plat::RegisterDialogResource(102, templ);
    TDialog missing(uint16_t{999});
    EXPECT_EQ(missing.DoModal(plat::WindowId::None), -1);
    TDialog fromResource(uint16_t{102});
    // Ends the dialog by its handle, so the result 5 does not depend on an override of
    // HandleMessage.
    ScriptedRunner runner([](plat::DialogSession& s) { plat::EndDialog(s.Handle(), 5); });
    EXPECT_EQ(fromResource.DoModal(plat::WindowId::None), 5);
}

TEST_F(DialogTest, ModelessControlsAndCentreOnOwner) {
    static const std::u16string kClass = u"DIALOG OWNER TEST";
    plat::RegisterWindowClass(kClass, plat::DefaultWindowProc, 0);
    plat::CreateWindowParams p;
    p.className = kClass;
    p.x = 100;
    p.y = 50;
    p.width = 300;
    // Odd, so that centring has to round: (201 - 120) / 2 gives 40.
    p.height = 201;
    plat::WindowId owner = plat::CreateWindow(p);
    ASSERT_NE(owner, plat::WindowId::None);

    TwoFieldDialog d(&templ);
    plat::WindowId h = d.Create(owner);
    ASSERT_NE(h, plat::WindowId::None);
    EXPECT_EQ(d.GetHandle(), h);
    EXPECT_FALSE(d.IsVisible());
    d.Show(plat::show::Normal);
    EXPECT_TRUE(d.IsVisible());
    EXPECT_TRUE(d.SetItemText(kFirstField, u"とても長い名前"));
    char16_t buf[4];
    EXPECT_EQ(d.GetItemText(kFirstField, buf, 4), 3u);  // cut to the buffer, terminated
    EXPECT_EQ(std::u16string(buf), u"とても");
    d.CheckItem(kSecondField, 1);
    EXPECT_EQ(d.IsItemChecked(kSecondField), 1u);
    EXPECT_NE(d.GetItem(plat::kIdOk), plat::WindowId::None);
    EXPECT_EQ(d.GetItem(12345), plat::WindowId::None);

    plat::Rect o, r;
    ASSERT_TRUE(plat::GetWindowRect(owner, o));
    ASSERT_TRUE(d.CentreOnOwner());
    ASSERT_TRUE(plat::GetDialogRect(h, r));
    EXPECT_EQ(r.Width(), 300);
    EXPECT_EQ(r.left, o.left + (o.Width() - 300) / 2);
    EXPECT_EQ(r.top, o.top + (o.Height() - 120) / 2);

    d.Destroy();
    EXPECT_EQ(d.GetHandle(), plat::WindowId::None);
    EXPECT_EQ(d.log.back(), plat::msg::NcDestroy);
    plat::DestroyWindow(owner);
}

TEST_F(DialogTest, ImeHolderRestoresOnlyWhatItSaved) {
    static const std::u16string kClass = u"IME HOLDER TEST";
    plat::RegisterWindowClass(kClass, plat::DefaultWindowProc, 0);
    plat::CreateWindowParams p;
    p.className = kClass;
    plat::WindowId w = plat::CreateWindow(p);
    ASSERT_NE(w, plat::WindowId::None);
    {
        TImeHolder holder;
        holder.Disable(w);
        // DetachTextInput returns what was attached, or 0 for nothing. As a check it also changes
        // the state, so the order of these calls matters.
        EXPECT_EQ(plat::DetachTextInput(w), 0u);  // detached by the holder
        TImeHolder empty;
        empty.Disable(w);  // nothing attached: nothing saved
        empty.Restore(w);
        EXPECT_EQ(plat::DetachTextInput(w), 0u);
        holder.Restore(w);
        EXPECT_NE(plat::DetachTextInput(w), 0u);  // given back (and detached again here)
    }
    // The holder's destructor gives back what it saved.
    {
        TImeHolder holder;
        // The check above detached the input again, so it needs attaching before a holder can save
        // it.
        plat::AttachTextInput(w, 1);
        holder.Disable(w);
    }
    EXPECT_NE(plat::DetachTextInput(w), 0u);
    plat::DestroyWindow(w);
}

// The dialog drawn over a picture: caption bar, typed text in the fields, and the input
// method's composition underlined at the caret (ownerless: centred in a 640x480 area).
TEST_F(DialogTest, DrawsFieldsAndComposition) {
    TwoFieldDialog d(&templ);
    std::vector<uint32_t> px(640 * 480, 0xFF336699);
    ScriptedRunner runner([&](plat::DialogSession& s) {
        s.TypeText(u"山田");
        s.PressKey(plat::vk::Tab);
        s.TypeText(u"太");
        s.Compose(u"ろう");
        // Drawn inside the script, while the dialog is open and the composition unfinished.
        s.Draw(px.data(), 640, 480, 640);
        s.PressKey(plat::vk::Escape);
    });
    d.DoModal(plat::WindowId::None);
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 640 + x]; };
    const int left = (640 - 300) / 2, top = (480 - 120) / 2;
    // left is 170 and top 180; the caption bar lies above top, here at y = 160.
    EXPECT_EQ(at(left + 290, top - 20), 0xFF203880u);  // caption bar
    EXPECT_EQ(at(10, 10), 0xFF336699u);                // the picture around it stays
    // Counts dark pixels by their low byte, starting 2 pixels inside the field.
    int ink = 0;
    for (int y = top + 10; y < top + 30; ++y)
        for (int x = left + 72; x < left + 110; ++x)
            ink += (at(x, y) & 0xFF) < 0x80;
    EXPECT_GT(ink, 20);  // the first field shows its text
    // underline of the two composed characters, after the one committed character
    const int underlineY = top + 40 + 2 + 16, composedX = left + 70 + 3 + 16;
    for (int x = composedX + 1; x < composedX + 31; ++x)
        EXPECT_EQ(at(x, underlineY), 0xFF000000u) << x;
    EXPECT_NE(at(composedX + 40, underlineY), 0xFF000000u);
}

}  // namespace
