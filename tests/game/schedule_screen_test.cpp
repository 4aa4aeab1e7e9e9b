// The schedule screen over the sample game's sheets and variables: all three tabs open, and set
// here, study codes 0-5 at levels 0-5 (costs -100 -120 -150 -80 -200 -90), job 6-19 (30 40 50
// ...), rest 20-23 (0 -50 -30 -300); April 1440 of 30 days starting in column 0.
#include "game/schedule_screen.h"

#include "choice_screen_fixture.h"

namespace {

using namespace choice_test;

// The constructor writes the offer into the script variables before a screen exists, because a
// screen has its tabs and lists as soon as it is made. A case that wants another month or offer
// must therefore set it before Planner or MakeScheduleScreen. The helpers build on each other:
// Planner gives a started screen, Choose points and presses on it, and Run lets the chosen period
// play out.
class Schedule : public ChoiceScreens {
protected:
    // The offer the cases are written for, whatever the sample's own month offers.
    Schedule() {
        const int32_t study[6] = {-100, -120, -150, -80, -200, -90};
        const int32_t job[14] = {30, 40, 50, 60, 45, 35, 70, 80, 25, 55, 65, 90, 100, 20};
        const int32_t rest[4] = {0, -50, -30, -300};
        for (int32_t i = 0; i < 6; ++i) {
            // The value comes before the index here: slot i holds level i. Slot, code and level
            // are thus the same number on the study tab, so Choose(s, 0, 2) stands for code 2.
            Set(u"$SchStudy", i, i);
            Set(u"$SchStudyG", study[i], i);
        }
        for (int32_t i = 0; i < 14; ++i) {
            Set(u"$SchJob", 6 + i, i);
            Set(u"$SchJobG", job[i], i);
        }
        for (int32_t i = 0; i < 4; ++i) {
            Set(u"$SchRest", 20 + i, i);
            Set(u"$SchRestG", rest[i], i);
        }
    }
    // Made, slid in and started.
    TScheduleScreen* Planner() {
        TScheduleScreen* s = Add<TScheduleScreen>(kScheduleScreenId, MakeScheduleScreen(host));
        s->Open();
        // The slide must be over before Start, which is refused while the screen still moves.
        Settle(*s);
        EXPECT_TRUE(s->Start());
        Frame();
        // The pointer counts as active once after the start; it rests off the panel.
        Frame();
        // The sounds of the start are dropped so that a case compares just the ones its own input
        // makes.
        host.sounds.clear();
        return s;
    }
    // Frames until the screen waits for input again or is idle.
    void Run(TScheduleScreen& s) {
        // Argument 10 in a running phase means waiting for input. It can still be 10 right after
        // the frame that pressed OK, so n > 0 forces one frame before it counts as the end. The
        // bound of 100 lies far above the longest period of 11 days and turns an endless period
        // into a failed expectation instead of a hang.
        for (int n = 0; n < 100 && s.GetPhase() != 0 && !(s.GetArg() == 10 && n > 0); ++n)
            Frame();
    }
    // OK on the item in this slot of that tab, from the state after a period.
    void Choose(TScheduleScreen& s, int32_t tab, int32_t slot) {
        // The pointer visits the tab first, since the same icon position means another item on
        // another tab. Tab 1 gives x = 336 + 44 + 68 + 4 = 452, four pixels inside its left edge.
        const int32_t x = 336 + 44 + 68 * tab + 4, y = 74 + 24 + 4;
        MouseTo(x, y);
        Frame();
        // Icons stand six to a row, 43 apart across and 42 down. Slot 7 is column 1 of row 1: x =
        // 336 + 17 + 43 + 4 = 400, y = 74 + 81 + 42 + 4 = 201.
        MouseTo(336 + 17 + 43 * (slot % 6) + 4, 74 + 81 + 42 * (slot / 6) + 4);
        Frame();
        // A failed ASSERT leaves just this helper, not the case that called it, so the case goes
        // on without the choice having been made.
        ASSERT_EQ(s.ItemCursor(), slot);
        // The first word carries held or repeating keys, the second fresh presses; OK counts as a
        // choice from the second.
        Frame(0, kOk);
        Run(s);
    }
    // Reads 31 entries whatever the month's length, so the days after its end are compared as
    // well.
    std::vector<int32_t> SchBuf() {
        std::vector<int32_t> out;
        for (int32_t d = 0; d < 31; ++d)
            out.push_back(Get(u"$SchBuf", d));
        return out;
    }
    // Builds the month from code and length of three periods that start at the fixed days 0, 10
    // and 20, with -1 for a day nobody filled. The first two lengths may be at most 10 and the
    // last at most 11, or a period would run into the next one or past the vector.
    static std::vector<int32_t> Expected(int32_t p0, int32_t n0, int32_t p1, int32_t n1, int32_t p2,
                                         int32_t n2) {
        std::vector<int32_t> out(31, -1);
        for (int32_t d = 0; d < n0; ++d)
            out[size_t(d)] = p0;
        for (int32_t d = 0; d < n1; ++d)
            out[size_t(10 + d)] = p1;
        for (int32_t d = 0; d < n2; ++d)
            out[size_t(20 + d)] = p2;
        return out;
    }
};

TEST_F(Schedule, KeysAndPointerMoveTheCursors) {
    struct Case {
        const char* name;
        std::vector<uint32_t> keys;
        // A value of -1 means that cursor is not there, and item 100 is the close button. The
        // current tab is kept while the cursor is among the items.
        int32_t tab, tabCursor, item;
        // The number of sounds, which is the number of keys that moved something: down then up on
        // the tab row gives 1, as the second key changes nothing.
        size_t sounds;
    };
    // The job list shows the row arithmetic: its 14 items make rows of 6, 6 and 2, so down goes 0,
    // 6, 12 and then 100, while up from 100 lands on 13, the last item and not the 12 it came
    // from. Right from 12 reaches 13 and stops there because the list ends, although the row has
    // room for six.
    const Case cases[] = {
        {"no cursor: an arrow starts on the tab row", {kDown}, 0, 0, -1, 1},
        {"no cursor: so does up", {kUp}, 0, 0, -1, 1},
        {"tab row down to item 0", {kDown, kDown}, 0, -1, 0, 2},
        {"up on the tab row stays", {kDown, kUp}, 0, 0, -1, 1},
        {"right along the tabs", {kDown, kRight, kRight}, 2, 2, -1, 3},
        {"right stops at the last tab", {kDown, kRight, kRight, kRight}, 2, 2, -1, 3},
        {"left stops at the first tab", {kDown, kLeft}, 0, 0, -1, 1},
        {"six study items: down past them is the close button", {kDown, kDown, kDown}, 0, -1, 100, 3},
        {"up from the close button: the last item", {kDown, kDown, kDown, kUp}, 0, -1, 5, 4},
        {"left and right do nothing on the close button",
         {kDown, kDown, kDown, kLeft, kRight},
         0,
         -1,
         100,
         3},
        {"job rows of six: 0, 6, 12, close", {kDown, kRight, kDown, kDown, kDown, kDown}, 1, -1, 100, 6},
        {"up from the close button of 14 jobs",
         {kDown, kRight, kDown, kDown, kDown, kDown, kUp},
         1,
         -1,
         13,
         7},
        {"up a row, then up to the tab row", {kDown, kRight, kDown, kDown, kUp, kUp}, 1, 1, -1, 6},
        {"right stops at the end of a row",
         {kDown, kDown, kRight, kRight, kRight, kRight, kRight, kRight},
         0,
         -1,
         5,
         7},
        {"right stops at the end of the list",
         {kDown, kRight, kDown, kDown, kDown, kRight, kRight},
         1,
         -1,
         13,
         6},
        {"left stops at the start of a row", {kDown, kRight, kDown, kDown, kLeft}, 1, -1, 6, 4},
        {"four rests: down from item 0 is the close button",
         {kDown, kRight, kRight, kDown, kDown},
         2,
         -1,
         100,
         5},
    };
    for (const Case& c : cases) {
        // The previous case's screen goes first, so the cursor starts from none again and no
        // earlier key counts.
        tasks.DeleteAll();
        TScheduleScreen* s = Planner();
        for (uint32_t k : c.keys)
            Frame(k);
        EXPECT_EQ(s->CurrentTab(), c.tab) << c.name;
        EXPECT_EQ(s->TabCursor(), c.tabCursor) << c.name;
        EXPECT_EQ(s->ItemCursor(), c.item) << c.name;
        // The parentheses matter: they make c.sounds copies of sound 1, where braces would make a
        // list of two numbers.
        EXPECT_EQ(host.sounds, std::vector<int32_t>(c.sounds, 1)) << c.name;
    }

    // The pointer: a tab makes it current, an icon is the item, the close button 100, elsewhere
    // no cursor and no sound.
    struct Point {
        int32_t x, y;
        int32_t tab, tabCursor, item;
        bool sound;
    };
    // The points run in order on one screen and build on each other: the first makes tab 1
    // current, which is why the second finds job slot 8 (row 1, column 2). The third is 33 pixels
    // into a 43 pixel step and falls between two icons. On the rest tab column 4 is empty, as that
    // list has four items, while column 3 answers.
    const Point points[] = {
        {336 + 112 + 10, 74 + 24 + 5, 1, 1, -1, true},
        {336 + 17 + 43 * 2 + 12, 74 + 81 + 42 + 12, 1, -1, 8, true},
        {336 + 17 + 43 * 2 + 33, 74 + 81 + 42, 1, -1, -1, false},
        {336 + 115, 74 + 340, 1, -1, 100, true},
        {336 + 180, 74 + 24, 2, 2, -1, true},
        {336 + 17 + 43 * 4, 74 + 81, 2, -1, -1, false},
        {336 + 17 + 43 * 3, 74 + 81, 2, -1, 3, true},
    };
    tasks.DeleteAll();
    TScheduleScreen* s = Planner();
    for (const Point& p : points) {
        host.sounds.clear();
        MouseTo(p.x, p.y);
        Frame();
        EXPECT_EQ(s->CurrentTab(), p.tab) << p.x << "," << p.y;
        EXPECT_EQ(s->TabCursor(), p.tabCursor) << p.x << "," << p.y;
        EXPECT_EQ(s->ItemCursor(), p.item) << p.x << "," << p.y;
        EXPECT_EQ(host.sounds.size(), p.sound ? 1u : 0u) << p.x << "," << p.y;
    }
}

TEST_F(Schedule, ThreePeriodsFillTheMonth) {
    // The first two periods take 10 days each and the last takes what remains: 8, 10 or 11 days.
    for (int32_t days : {28, 30, 31}) {
        tasks.DeleteAll();
        Set(u"$MonthDays", days);
        TScheduleScreen* s = Planner();
        Choose(*s, 0, 2);
        EXPECT_EQ(s->Period(), 1) << days;
        Choose(*s, 1, 0);
        Choose(*s, 2, 3);
        EXPECT_EQ(s->GetPhase(), 0) << days;
        // The slots chosen above are study 2, job 0 and rest 3, which are the codes 2, 6 and 23.
        EXPECT_EQ(SchBuf(), Expected(2, 10, 6, 10, 23, days - 20)) << days;
        // One choice makes three sounds: 1 for reaching the tab, 1 for the icon and 2 for OK.
        EXPECT_EQ(host.sounds, (std::vector<int32_t>{1, 1, 2, 1, 1, 2, 1, 1, 2})) << days;
        EXPECT_EQ(s->ItemCursor(), -1);
    }
}

TEST_F(Schedule, PeriodsFillOneDayAFrame) {
    TScheduleScreen* s = Planner();
    MouseTo(336 + 17 + 4, 74 + 81 + 4);
    Frame();
    Frame(0, kOk);
    Frame();  // the choice itself
    // The period's code is stored in the frame of the choice, before the first day is filled.
    EXPECT_EQ(s->PeriodCode(0), 0);
    EXPECT_EQ(s->PanelElement(TScheduleScreen::kItemCursor).Cell(), 71);
    // While the days fill, the picture is 42 cells past the normal one, here 14 for code 0 at
    // level 0. It is back at 14 once the period is over.
    EXPECT_EQ(s->PanelElement(TScheduleScreen::kPicture).Cell(), 14 + 0 + 42);
    for (int32_t d = 0; d < 10; ++d) {
        // The day is read before and after the frame, so a fill that runs ahead or lags by one day
        // fails at that day.
        EXPECT_EQ(s->DayEntry(d), -1);
        Frame();
        EXPECT_EQ(s->DayEntry(d), 0);
        EXPECT_TRUE(s->CalendarElement(TScheduleScreen::kDayMark + d).IsShown());
    }
    EXPECT_EQ(s->Period(), 1);
    EXPECT_EQ(s->GetArg(), 10);
    EXPECT_EQ(s->PanelElement(TScheduleScreen::kPicture).Cell(), 14);
}

TEST_F(Schedule, CancelUndoesThePreviousPeriodBackwards) {
    TScheduleScreen* s = Planner();
    // Study code 1 fills days 0-9, then job slot 4, which is code 10, fills days 10-19. The screen
    // now waits in period 2, so cancel has to undo period 1.
    Choose(*s, 0, 1);
    Choose(*s, 1, 4);
    ASSERT_EQ(s->Period(), 2);
    host.sounds.clear();
    Frame(0, kCancel);
    EXPECT_EQ(host.sounds, std::vector<int32_t>{3});
    Frame();
    // The close button changes its cell for the cancel key too, although the pointer is not on it.
    EXPECT_EQ(s->PanelElement(TScheduleScreen::kCloseButton).Cell(), 20);
    // The code is forgotten one frame before the first day is cleared.
    EXPECT_EQ(s->PeriodCode(1), -1);
    Frame();
    // Clearing runs from the period's last day down: after one frame day 19 is empty and day 18
    // still holds code 10.
    EXPECT_EQ(s->DayEntry(19), -1);
    EXPECT_EQ(s->DayEntry(18), 10);
    Run(*s);
    EXPECT_EQ(s->Period(), 1);
    for (int32_t d = 10; d < 20; ++d)
        EXPECT_EQ(s->DayEntry(d), -1) << d;
    // OK on the close button in a later period undoes as well.
    MouseTo(336 + 115 + 2, 74 + 340 + 2);
    Frame();
    Frame(0, kOk);
    Run(*s);
    EXPECT_EQ(s->Period(), 0);
    EXPECT_EQ(s->DayEntry(0), -1);
    // Planning starts over from period 0, which shows that the undone codes 1 and 10 leave nothing
    // behind.
    Choose(*s, 2, 0);
    Choose(*s, 2, 1);
    Choose(*s, 0, 5);
    EXPECT_EQ(SchBuf(), Expected(20, 10, 21, 10, 5, 10));
}

TEST_F(Schedule, ClosingInPeriodZeroWritesEmptyDays) {
    for (uint32_t way : {kOk, kCancel}) {
        tasks.DeleteAll();
        // The value 7 is no result of closing, so finding -1 proves that the days were written and
        // not just left alone.
        for (int32_t d = 0; d < 31; ++d)
            Set(u"$SchBuf", 7, d);
        TScheduleScreen* s = Planner();
        // OK needs the pointer on the close button, while cancel works from anywhere.
        if (way == kOk) {
            MouseTo(336 + 115 + 2, 74 + 340 + 2);
            Frame();
        }
        Frame(0, way);
        // The press is taken in one frame and carried out in the next.
        Frame();
        EXPECT_EQ(s->GetPhase(), 0);
        EXPECT_EQ(SchBuf(), std::vector<int32_t>(31, -1));
    }
}

TEST_F(Schedule, MonthDaysOutsideTheCalendarAreHeldToIt) {
    struct Case {
        int32_t days, held;
        std::vector<int32_t> lengths;
    };
    // The month is held to 0-31 and then cut at days 10 and 20. So 40 becomes 31 with periods of
    // 10, 10 and 11, 15 leaves 5 for the second and none for the third, and -3 leaves three empty
    // periods.
    const Case cases[] = {
        {40, 31, {10, 10, 11}}, {15, 15, {10, 5, 0}}, {-3, 0, {0, 0, 0}}, {28, 28, {10, 10, 8}}};
    for (const Case& c : cases) {
        tasks.DeleteAll();
        Set(u"$MonthDays", c.days);
        TScheduleScreen* s = Planner();
        EXPECT_EQ(s->MonthDays(), c.held) << c.days;
        for (int32_t p = 0; p < 3; ++p)
            EXPECT_EQ(s->PeriodLength(p), c.lengths[size_t(p)]) << c.days << " period " << p;
        // Three choices are made even where a period has no days. Such a period must still end,
        // and with 0 days the month stays at -1 throughout.
        Choose(*s, 0, 0);
        Choose(*s, 0, 1);
        Choose(*s, 0, 2);
        ASSERT_EQ(s->GetPhase(), 0) << c.days << ": a period that never ends";
        EXPECT_EQ(SchBuf(), Expected(0, c.lengths[0], 1, c.lengths[1], 2, c.lengths[2])) << c.days;
        for (int32_t d = c.held; d < 31; ++d)
            EXPECT_FALSE(s->CalendarElement(TScheduleScreen::kDayNumber + d).IsShown()) << d;
    }
}

TEST_F(Schedule, TabsLevelsAndTheMonthRead) {
    memory->SetBool(u"$SchStudyTab", false);
    Set(u"$SchJob", -1, 1);
    Set(u"$SchJob", -1, 2);
    // Made without Planner, because the starting tab and lists are to be read before any cursor
    // moves.
    TScheduleScreen* s = Add<TScheduleScreen>(kScheduleScreenId, MakeScheduleScreen(host));
    EXPECT_EQ(s->CurrentTab(), 1) << "the first enabled tab";
    EXPECT_EQ(s->ListCount(0), 0);
    // Cell 15 is the disabled first tab, 4 the current second one and 11 the third, which is
    // enabled but not current.
    EXPECT_EQ(s->PanelElement(TScheduleScreen::kTabButton).Cell(), 15);
    EXPECT_EQ(s->PanelElement(TScheduleScreen::kTabButton + 1).Cell(), 3 + 1);
    EXPECT_EQ(s->PanelElement(TScheduleScreen::kTabButton + 2).Cell(), 9 + 2);
    ASSERT_EQ(s->ListCount(1), 12);
    EXPECT_EQ(s->ListCode(1, 0), 6);
    // Indices 1 and 2, the codes 7 and 8, were set to -1, so slot 1 moves on to code 9 and 12 of
    // the 14 jobs remain.
    EXPECT_EQ(s->ListCode(1, 1), 9) << "levels of -1 are not listed; the rest close up";
    // The cursor can rest on the disabled tab, which lists nothing; down leaves for the close button.
    s->Open();
    Settle(*s);
    s->Start();
    Frame();
    Frame();
    // The first left puts the cursor on the current tab 1; the second takes it to tab 0.
    Frame(kLeft);
    Frame(kLeft);
    EXPECT_EQ(s->CurrentTab(), 0);
    EXPECT_EQ(s->PanelElement(TScheduleScreen::kTabButton).Cell(), 15);
    EXPECT_FALSE(s->PanelElement(TScheduleScreen::kItemIcon).IsShown());
    Frame(kDown);
    EXPECT_EQ(s->ItemCursor(), 100);

    // No tab enabled: the study tab is current.
    memory->SetBool(u"$SchJobTab", false);
    memory->SetBool(u"$SchRestTab", false);
    tasks.DeleteAll();
    s = Add<TScheduleScreen>(kScheduleScreenId, MakeScheduleScreen(host));
    EXPECT_EQ(s->CurrentTab(), 0);
    EXPECT_EQ(s->ListCount(2), 0);
}

TEST_F(Schedule, PicturesAndCosts) {
    struct Case {
        int32_t tab, slot;
        int32_t picture, sign, signX, leadDigitCell;
    };
    // Study code 2 has level 2: 14 + 8 + 2; job code 8: 2; rest code 23: 41.
    const Case cases[] = {
        {0, 2, 24, 22, 336 + 209 - 13, 70 + 1},  // -150: three loss digits
        {1, 2, 2, 21, 336 + 222 - 13, 60 + 5},   // 50: two gain digits
        {2, 3, 41, 22, 336 + 209 - 13, 70 + 3},  // -300
    };
    TScheduleScreen* s = Planner();
    for (const Case& c : cases) {
        // Picture and cost follow the cursor, so pointing is enough and nothing is chosen.
        MouseTo(336 + 44 + 68 * c.tab + 4, 74 + 28);
        Frame();
        MouseTo(336 + 17 + 43 * c.slot + 4, 74 + 85);
        Frame();
        EXPECT_EQ(s->PanelElement(TScheduleScreen::kPicture).Cell(), c.picture) << c.tab << "/" << c.slot;
        TFloatSprite& sign = s->PanelElement(TScheduleScreen::kCostSign);
        EXPECT_TRUE(sign.IsShown());
        EXPECT_EQ(sign.Cell(), c.sign);
        EXPECT_EQ(sign.X(), float(c.signX)) << c.tab << "/" << c.slot;
        const int32_t digits = c.signX == 336 + 222 - 13 ? 2 : 3;
        // Digits are stored from the lowest up. For -150 the leading 1 is element 2 with cell 71,
        // and element 3 must be hidden.
        EXPECT_EQ(s->PanelElement(TScheduleScreen::kCostDigit + digits - 1).Cell(), c.leadDigitCell);
        EXPECT_FALSE(s->PanelElement(TScheduleScreen::kCostDigit + digits).IsShown());
    }
    // Rest code 20 costs nothing: no label, sign or digits.
    MouseTo(336 + 17 + 4, 74 + 85);
    Frame();
    EXPECT_EQ(s->ItemCursor(), 0);
    EXPECT_FALSE(s->PanelElement(TScheduleScreen::kCostSign).IsShown());
    EXPECT_FALSE(s->PanelElement(TScheduleScreen::kCostLabel).IsShown());
    EXPECT_FALSE(s->PanelElement(TScheduleScreen::kCostDigit).IsShown());
}

TEST_F(Schedule, SlidesFromBothSidesAndComesBackInPlace) {
    TScheduleScreen* s = Add<TScheduleScreen>(kScheduleScreenId, MakeScheduleScreen(host));
    s->Open();
    Frame();
    EXPECT_EQ(s->Offset(), -324.0f);
    // Both halves use one offset with opposite signs: at -324 the calendar stands that far to the
    // left of its place and the panel as far to the right.
    EXPECT_EQ(s->CalendarElement(0).X(), 12.0f - 324.0f);
    EXPECT_EQ(s->PanelElement(0).X(), 336.0f + 324.0f);
    EXPECT_FALSE(s->Close(true)) << "only while idle";
    EXPECT_FALSE(s->Start()) << "only while idle";
    EXPECT_EQ(Settle(*s), 21);
    EXPECT_EQ(s->CalendarElement(0).X(), 12.0f);
    // With false the screen stays as a hidden task that Open can bring back; with true, as at the
    // end, the task is removed once the slide is over.
    ASSERT_TRUE(s->Close(false));
    EXPECT_EQ(Settle(*s), 23);
    EXPECT_FALSE(s->Shown());
    EXPECT_EQ(s->PanelElement(0).X(), 336.0f + 352.0f + 340.0f);
    s->Open();
    Settle(*s);
    // The panel stopped 692 pixels off its place. Reopening has to bring it back exactly, or the
    // error would grow with each closing.
    EXPECT_EQ(s->PanelElement(0).X(), 336.0f);
    EXPECT_EQ(s->CalendarElement(TScheduleScreen::kDayNumber).X(), 12.0f + 15.0f + 12.0f);
    ASSERT_TRUE(s->Close(true));
    // The slide out took 23 frames above, so 25 are enough. After them the screen is gone and s
    // must not be used.
    for (int n = 0; n < 25; ++n)
        Frame();
    EXPECT_EQ(tasks.Find(kScheduleScreenId), nullptr);
}

TEST_F(Schedule, Pictures) {
    TScheduleScreen* s = Planner();
    Choose(*s, 1, 7);
    // The job tab is still current, so the pointer can go straight to its slot 0.
    MouseTo(336 + 17 + 4, 74 + 81 + 4);
    Frame();
    Frame(0, kOk);
    // The first of these frames makes the choice and the other four fill days 10-13, so the
    // picture catches a period under way.
    for (int n = 0; n < 5; ++n)
        Frame();
    CheckShot(host.canvas, "schedule_mid.png");
    Run(*s);
    MouseTo(336 + 17 + 43 * 3 + 4, 74 + 81 + 4);
    Frame();
    CheckShot(host.canvas, "schedule.png");
}

}  // namespace
