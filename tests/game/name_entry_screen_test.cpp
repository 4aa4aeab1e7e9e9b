// The profile entry over the sample game's sheets and variables, the name box answered by a
// scripted runner. KSB_UPDATE_REFERENCES=1 writes the pictures anew.
#include "game/name_entry_screen.h"

#include <deque>
#include <map>

#include "display_fixture.h"
#include "game/text_entry_dialog.h"
#include "platform/messages.h"
#include "platform/platform.h"

namespace {

using namespace display_test;

// Answers each name box with the next pair of names, or cancels it when none are left.
class NameRunner : public plat::DialogRunner {
public:
    NameRunner() { plat::SetDialogRunner(this); }
    ~NameRunner() override { plat::SetDialogRunner(nullptr); }
    void Run(plat::DialogSession& s) override {
        ++runs;
        if (answers.empty()) {
            s.PressKey(plat::vk::Escape);
            return;
        }
        const auto [first, second] = answers.front();
        answers.pop_front();
        s.TypeText(first);
        s.PressKey(plat::vk::Tab);
        s.TypeText(second);
        s.PressKey(plat::vk::Return);
    }
    std::deque<std::pair<std::u16string, std::u16string>> answers;
    int runs = 0;
};

class NameEntry : public DisplayScreens {
protected:
    NameEntry() {
        plat::SetHeadless(true);
        RegisterTextEntryDialog();
        memory->SetSystemInt(0, -1, 7);
    }
    TNameEntryScreen* Make() {
        screen = Add<TNameEntryScreen>(kNameEntryScreenId, MakeNameEntryScreen(host));
        for (int32_t i = 0; i <= TNameEntryScreen::kSummaryLabels; ++i)
            screen->Label(i).Style().Font().SetSourceFactory(PinnedFont);
        return screen;
    }
    // The screen waits for a key in one of its input steps.
    bool Waiting() const {
        const int32_t p = screen->GetPhase(), a = screen->GetArg();
        return ((p == 5 || p == 6) && a > 10 && a % 10 == 1) || (p == 4 && a == 52) || (p == 7 && a == 1);
    }
    // Each letter one frame of input, once the screen waits for it: u d l r up, down, left,
    // right; o OK; c cancel. Then frames until it waits again or is idle.
    void Keys(const std::string& keys) {
        const std::map<char, std::pair<uint32_t, uint32_t>> bits = {
            {'u', {0x1, 0}}, {'d', {0x2, 0}},  {'l', {0x4, 0}},
            {'r', {0x8, 0}}, {'o', {0, 0x10}}, {'c', {0, 0x20}},
        };
        for (char k : keys) {
            Settle();
            ASSERT_TRUE(Waiting()) << "before '" << k << "': phase " << screen->GetPhase() << "."
                                   << screen->GetArg();
            host.input.repeat.buttons = bits.at(k).first;
            host.input.pressed.buttons = bits.at(k).second;
            Frame();
            host.input.repeat.buttons = host.input.pressed.buttons = 0;
        }
        Settle();
    }
    void Settle() {
        for (int n = 0; n < 20 && !Waiting() && screen->GetPhase() != 0; ++n)
            Frame();
    }
    void Begin() {
        Make();
        ASSERT_TRUE(screen->Open());
        DisplayScreens::Settle(*screen);
        ASSERT_TRUE(screen->StartInput());
    }
    int32_t Result() { return memory->GetSystemInt(0, -1); }

    NameRunner runner;
    TNameEntryScreen* screen = nullptr;
};

TEST_F(NameEntry, KeySequencesGiveTheProfile) {
    struct Case {
        const char* what;
        std::string keys;
        int32_t y, m, d, blood, fy, fm, fd;
    };
    // After the names: daughter month, day, blood type; father tens, ones, month, day; final.
    const Case cases[] = {
        {"defaults",
         "ooo"
         "oooo"
         "lo",
         1430, 4, 1, 0, 1420, 1, 1},
        {"born in March",
         "dooo"
         "oooo"
         "lo",
         1431, 3, 1, 0, 1420, 1, 1},
        {"day up from 31 wraps to 1",
         "dddo"
         "duo"
         "o"
         "oooo"
         "lo",
         1431, 1, 1, 0, 1420, 1, 1},
        {"day down from 1 in February",
         "ddo"
         "do"
         "o"
         "oooo"
         "lo",
         1431, 2, 28, 0, 1420, 1, 1},
        {"blood type wraps",
         "oo"
         "do"
         "oooo"
         "lo",
         1430, 4, 1, 3, 1420, 1, 1},
        {"a month change pulls the day back",
         "dddo"
         "dc"
         "uo"
         "o"
         "o"
         "oooo"
         "lo",
         1431, 2, 28, 0, 1420, 1, 1},
        {"tens down from 23 gives 93",
         "ooo"
         "ouuucd"
         "oo"
         "uuuo"
         "do"
         "lo",
         1430, 4, 1, 0, 1347, 4, 30},
        {"a father's year change pulls the day back",
         "ooo"
         "oo"
         "uo"
         "dc"
         "c"
         "uoo"
         "o"
         "lo",
         1430, 4, 1, 0, 1419, 2, 28},
        {"final No and cancel go back to the father",
         "ooo"
         "oooo"
         "o"
         "ooo"
         "c"
         "ooo"
         "lo",
         1430, 4, 1, 0, 1420, 1, 1},
        {"cancel from the month reopens the box",
         "c"
         "ooo"
         "oooo"
         "lo",
         1430, 4, 1, 0, 1420, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tasks.DeleteAll();
        runner.answers = {{u"はなこ", u"やまだ"}, {u"", u""}};  // the box keeps the names
        Set(u"$FBirthD", -1);
        memory->SetSystemInt(0, -1, 7);
        Begin();
        Keys(c.keys);
        ASSERT_EQ(screen->GetPhase(), 0);
        EXPECT_EQ(Result(), 1);
        EXPECT_EQ(memory->ReadStringElement(u"$Name1", 0), u"はなこ");
        EXPECT_EQ(memory->ReadStringElement(u"$Name2", 0), u"やまだ");
        const std::pair<const char16_t*, int32_t> expected[] = {
            {u"$BirthY", c.y},   {u"$BirthM", c.m},   {u"$BirthD", c.d},   {u"$Blood", c.blood},
            {u"$FBirthY", c.fy}, {u"$FBirthM", c.fm}, {u"$FBirthD", c.fd},
        };
        for (const auto& [name, value] : expected)
            EXPECT_EQ(memory->GetInt(name), value) << std::string(name, name + 8).c_str();
    }
}

TEST_F(NameEntry, AgeDigitsWrapWithinTheirRanges) {
    runner.answers = {{u"はなこ", u"やまだ"}};
    Begin();
    Keys("ooo");
    // Tens: 20 -> 90 (below 20), 90 -> 20 (reaching 100); ones within the decade.
    Keys("d");
    EXPECT_EQ(screen->FatherAge(), 90);
    Keys("u");
    EXPECT_EQ(screen->FatherAge(), 20);
    Keys("uuuuuuu");
    EXPECT_EQ(screen->FatherAge(), 90);
    Keys("o"
         "d");
    EXPECT_EQ(screen->FatherAge(), 99);
    Keys("u");
    EXPECT_EQ(screen->FatherAge(), 90);
    Keys("ucu");  // 91; back to the tens; 95 - 10 ... up from 91 gives 21
    EXPECT_EQ(screen->FatherAge(), 21);
    EXPECT_EQ(screen->FatherYear(), 1419);
}

TEST_F(NameEntry, RefusedNamesAndTheBoxesYes) {
    // A name with a half-width blank leaves the box open; the runner then cancels it.
    class Refused : public plat::DialogRunner {
    public:
        void Run(plat::DialogSession& s) override {
            s.TypeText(u"a c");
            s.PressKey(plat::vk::Tab);
            s.TypeText(u"やまだ");
            s.PressKey(plat::vk::Return);
            stillOpen = !s.Ended();
            s.PressKey(plat::vk::Escape);
        }
        bool stillOpen = false;
    } refused;
    plat::SetDialogRunner(&refused);
    Begin();
    Settle();
    EXPECT_TRUE(refused.stillOpen);
    EXPECT_TRUE(screen->Confirming());
    Keys("lo");  // "Yes": no profile
    EXPECT_EQ(screen->GetPhase(), 0);
    EXPECT_EQ(Result(), 0);
    EXPECT_EQ(memory->ReadStringElement(u"$Name1", 0), u"アン") << "nothing stored";
    plat::SetDialogRunner(&runner);
}

// Every field of the daughter's page, the blood type too, has its arrow: the upper half adds,
// the lower half subtracts, and OK elsewhere goes on.
TEST_F(NameEntry, ThePointerChangesEveryFieldOverItsArrow) {
    runner.answers = {{u"はなこ", u"やまだ"}};
    Begin();
    Keys("o");
    struct Step {
        int32_t dx, dy;  // from the arrow's top left; -1: off the arrow
        int32_t cursor;
    };
    for (const int32_t field : {1, 2}) {
        SCOPED_TRACE(field);
        ASSERT_EQ(screen->SubField(), field);
        TFloatSprite& arrow = screen->Group(1).ElementAt(11);
        ASSERT_TRUE(arrow.IsShown());
        const TRect r = arrow.ScreenRect();
        ASSERT_FALSE(r.IsEmpty());
        const int32_t before = field == 1 ? screen->BirthDay() : screen->Blood();
        const Step steps[] = {{2, 2, 1}, {2, r.bottom - r.top - 2, 2}, {2, 2, 1}};
        host.pointerActive = true;
        for (const Step& s : steps) {
            host.mouse.cursorX = r.left + s.dx;
            host.mouse.cursorY = r.top + s.dy;
            Frame();
            EXPECT_EQ(screen->Cursor(), s.cursor);
            host.input.pressed.buttons = 0x10000000;
            Frame();
            host.input.pressed.buttons = 0;
        }
        // Up, down, up: one more than before.
        EXPECT_EQ(field == 1 ? screen->BirthDay() : screen->Blood(), before + 1);
        host.mouse.cursorX = host.mouse.cursorY = 5;
        Frame();
        EXPECT_EQ(screen->Cursor(), 0);
        host.pointerActive = false;
        Keys("o");
    }
    EXPECT_EQ(screen->GetPhase(), 6) << "OK off the blood type's arrow goes on";
    runner.answers.clear();
}

// The names page lays its marks out for the name the cursor is on: the given name from x 230,
// the family name (the second choice) from x 130, a mark for each place the name leaves free.
TEST_F(NameEntry, NameMarksFollowTheNameTheCursorIsOn) {
    runner.answers = {{u"はなこ", u"やまもと"}};
    Begin();
    Keys("c");  // back from the month: the box again, which the runner cancels
    ASSERT_TRUE(screen->Confirming());
    ASSERT_EQ(screen->Cursor(), 1);
    TSpriteGroup& names = screen->Group(0);
    auto marks = [&](float x0, size_t length) {
        for (int32_t i = 0; i < 12; ++i) {
            EXPECT_EQ(names.ElementAt(1 + i).X(), x0 + 30.0f * float(i)) << i;
            EXPECT_EQ(names.ElementAt(1 + i).IsShown(), size_t(i) >= length) << i;
        }
    };
    marks(130, 4);
    Keys("l");
    ASSERT_EQ(screen->Cursor(), 0);
    marks(230, 3);
    runner.answers.clear();
}

TEST_F(NameEntry, Pictures) {
    runner.answers = {{u"はなこ", u"やまだ"}};
    host.canvas.Invalidate();
    Begin();
    Keys("ddo"
         "dd");
    CheckShot(host.canvas, "name_daughter.png");
    Keys("o"
         "u"
         "oooo"
         "dd");
    CheckShot(host.canvas, "name_father.png");
    Keys("uu"
         "o");
    CheckShot(host.canvas, "name_summary.png");
    runner.answers.clear();
}

}  // namespace
