// The battle status and the turn list over the sample game's sheets and variables: $HP 80 120,
// $AT 12 15, $DF 8 10, $MAT 5 9, $MDF 6 11, $BT_TLIST 0-7, $BT_TSTATE all 0, $ageWidth 0.
#include "game/battle_status.h"
#include "game/battle_turn_list.h"
#include "game/money_window.h"
#include "game/name_plate.h"

#include <set>

#include "display_fixture.h"

namespace {

using namespace display_test;

// Makes the two battle screens on the shared host. Tests set script variables first and open a
// screen afterwards, because opening is what reads them.
class BattleScreens : public DisplayScreens {
protected:
    TBattleStatusScreen* MakeStatus() {
        status = Add<TBattleStatusScreen>(kBattleStatusScreenId, MakeBattleStatusScreen(host));
        // Both name labels take their glyphs from PinnedFont before anything is drawn, since later
        // tests compare pixels and reference pictures.
        for (int p = 0; p < 2; ++p)
            status->NameLabel(p).Style().Font().SetSourceFactory(PinnedFont);
        return status;
    }
    TBattleListScreen* MakeList() {
        return list = Add<TBattleListScreen>(kBattleListScreenId, MakeBattleListScreen(host));
    }
    // Folds "hidden" into the cell number, so a table can write -1 for a sprite that must not
    // show.
    int32_t CellOf(TFloatSprite& s) { return s.IsShown() ? s.Cell() : -1; }
    TBattleStatusScreen* status = nullptr;
    TBattleListScreen* list = nullptr;
};

TEST_F(BattleScreens, StatusReadsDrawsAndSlidesFromAbove) {
    MakeStatus();
    ASSERT_TRUE(status->Operation(261, 0));
    EXPECT_FALSE(status->Operation(262, 0)) << "Refresh while sliding";
    EXPECT_EQ(status->ShownValue(1, 0), 120);
    EXPECT_EQ(status->Maximum(0, 0), 80);
    // HP ones to hundreds in cells 30-39, the others in 20-29, no leading zeros.
    const int32_t enemy[13] = {0, 1, 30, 38, -1, 22, 21, 28, -1, 25, -1, 26, -1};
    // Element 1 is the bar, 2 to 4 are the HP digits from ones to hundreds, then come two digits
    // for each other value. HP 120 gives 30, 32, 31 and AT 15 gives 25, 21. A ones digit of 0 is
    // still drawn, as in the 30 here.
    const int32_t daughter[13] = {0, 1, 30, 32, 31, 25, 21, 20, 21, 29, -1, 21, 21};
    // Starts at 1, so the first number of both tables is not compared.
    for (int32_t i = 1; i < 13; ++i) {
        EXPECT_EQ(CellOf(status->Element(0, i)), enemy[i]) << "enemy element " << i;
        EXPECT_EQ(CellOf(status->Element(1, i)), daughter[i]) << "daughter element " << i;
    }
    EXPECT_EQ(status->NameLabel(0).Text(), u"ＳＬＩＭＥ");
    EXPECT_EQ(status->NameLabel(1).Text(), u"アン");
    Frame();
    // The slide moves 16 a frame from -240, which gives -224 after the first. Fifteen frames cover
    // the 240 and the sixteenth ends the slide, hence the 15 still to run below.
    EXPECT_FLOAT_EQ(status->Offset(), -224);
    EXPECT_FLOAT_EQ(status->Element(1, 0).Y(), 14 - 224);
    EXPECT_EQ(Settle(*status), 15) << "16 frames in";
    EXPECT_FLOAT_EQ(status->Element(0, 0).X(), 15);
    EXPECT_FLOAT_EQ(status->Element(1, 0).X(), 381);
    EXPECT_FLOAT_EQ(status->Element(1, 12).X(), 381 + 199);
    EXPECT_FLOAT_EQ(status->Element(1, 12).Y(), 14 + 67);
    // Names centred on x + 118, 20 pixels a character.
    EXPECT_EQ(status->NameLabel(0).X(), 15 + 118 - 50);
    // The name has two characters, so it is 40 wide and starts 20 left of its centre: 381 + 118 -
    // 20 = 479. The five characters of the other name give 50 in the same way.
    EXPECT_EQ(status->NameLabel(1).X(), 381 + 118 - 20);
    EXPECT_EQ(status->NameLabel(1).Y(), 14 + 29);
    EXPECT_EQ(status->NameLabel(0).Style().Color(), 0xFFFDDCE9u);

    EXPECT_TRUE(status->Operation(263, 0));
    EXPECT_EQ(Settle(*status), 16);
    EXPECT_FLOAT_EQ(status->Offset(), -240);
    EXPECT_FALSE(status->Shown());
    // Closing has to take the pictures out of their layers, not merely leave them above the
    // screen.
    EXPECT_TRUE(host.canvas.GetLayer(TBattleStatusScreen::kPanelLevel).empty());
    EXPECT_TRUE(host.canvas.GetLayer(TBattleStatusScreen::kNameLevel).empty());
}

// The battle screens cover the room's displays that share their corners of the screen: every
// picture of a battle screen stands in a higher layer than any of the plate (with its names and
// digits) and the money window.
TEST_F(BattleScreens, BattlesCoverThePlateAndTheMoneyWindow) {
    auto* plate = Add<TNamePlateScreen>(kPlateScreenId, MakeNamePlateScreen(host));
    auto* money = Add<TMoneyScreen>(kMoneyScreenId, MakeMoneyScreen(host));
    for (int i = 0; i < 2; ++i)
        plate->NameLabel(i).Style().Font().SetSourceFactory(PinnedFont);
    // Gives the plate values to show, so that its digits are among the pictures collected below.
    plate->SetValues({12, 3400});
    ASSERT_TRUE(plate->Operation(131, 0));
    ASSERT_TRUE(money->Operation(241, 0));
    Settle(*plate);
    Settle(*money);
    std::set<const TLayoutItem*> displays;
    size_t highestDisplay = 0;
    // Remembers each picture already standing above layer 0, which is left out as the background.
    // The layers are walked upward, so the last assignment leaves the highest one in use.
    for (size_t i = 0; i < host.canvas.LayerCount(); ++i)
        for (const TLayoutItem* item : host.canvas.GetLayer(i))
            if (i > 0) {
                displays.insert(item);
                highestDisplay = i;
            }
    // Without enough pictures here the comparison further down would have nothing to prove.
    ASSERT_GT(displays.size(), 10u) << "plate, its digits and names, the money window";
    ASSERT_FALSE(plate->NameLabel(0).Text().empty());

    MakeStatus();
    MakeList();
    ASSERT_TRUE(status->Operation(261, 0));
    ASSERT_TRUE(list->Operation(271, 0));
    Settle(*status);
    Settle(*list);
    size_t battles = 0;
    // The plate and the money window stay open, so whatever is not in the set was added by the
    // battle screens. Each such picture must lie strictly above the highest display layer.
    for (size_t i = 0; i < host.canvas.LayerCount(); ++i)
        for (const TLayoutItem* item : host.canvas.GetLayer(i))
            if (i > 0 && !displays.count(item)) {
                ++battles;
                EXPECT_GT(i, highestDisplay) << "a battle picture in layer " << i;
            }
    // Makes sure that the loop really met battle pictures.
    EXPECT_GT(battles, 20u);
}

// The turn list opens over the status panels and covers them; a panel's name is part of its
// screen and is covered with it, not drawn over the list.
TEST_F(BattleScreens, TheTurnListCoversTheStatusNames) {
    MakeStatus();
    ASSERT_TRUE(status->Operation(261, 0));
    Settle(*status);
    MakeList();
    ASSERT_TRUE(list->Operation(271, 0));
    Settle(*list);
    // At less than full opacity the name could rightly show through the board, and the pixel
    // comparison would mean nothing.
    ASSERT_FLOAT_EQ(list->Opacity(), 1.0f);
    // The sample's art keeps the two apart: the board is moved up to half-way over the name.
    const TRect name0 = status->NameLabel(0).ScreenRect();
    const TRect board0 = list->Board().ScreenRect();
    // The distance from the board's top up to the middle of the name. For a name from 40 to 60 and
    // a board top at 90 it is 90 - 50 = 40. Zero or less means that the board already reaches that
    // far, and it is left alone.
    const float rise = float(board0.top - (name0.top + name0.bottom) / 2);
    if (rise > 0) {
        list->Board().SetPosition(list->Board().X(), list->Board().Y() - rise);
        host.canvas.Invalidate();
        host.canvas.RedrawDirty();
    }
    const TRect under = IntersectRect(status->NameLabel(0).ScreenRect(), list->Board().ScreenRect());
    ASSERT_FALSE(under.IsEmpty()) << "the enemy's name reaches under the list's board";
    // Taken while the name is still in place. The second picture differs from it only by the
    // withdrawn name.
    const std::vector<uint32_t> shown = Pixels(host.canvas);

    // The same frame without the name: nothing under the board may change.
    status->NameLabel(0).Withdraw();
    host.canvas.Invalidate();
    host.canvas.RedrawDirty();
    const std::vector<uint32_t> nameless = Pixels(host.canvas);
    int differing = 0;
    // Compares only the rectangle shared by name and board. Each differing pixel adds 1, and a
    // single one means that the name was drawn over the board.
    for (int32_t y = under.top; y < under.bottom; ++y)
        for (int32_t x = under.left; x < under.right; ++x)
            differing += shown[size_t(y) * kWidth + x] != nameless[size_t(y) * kWidth + x];
    EXPECT_EQ(differing, 0) << "pixels of the name over the board in " << under.left << "," << under.top
                            << " - " << under.right << "," << under.bottom;
    // Out from under the board the name shows.
    const TRect name = status->NameLabel(0).ScreenRect();
    // The counter-check: left of the board, removing the name must change at least one pixel.
    // Otherwise the zero above could come from a name that was never drawn.
    bool seen = false;
    for (int32_t y = name.top; y < name.bottom && !seen; ++y)
        for (int32_t x = name.left; x < under.left && !seen; ++x)
            seen = shown[size_t(y) * kWidth + x] != nameless[size_t(y) * kWidth + x];
    EXPECT_TRUE(seen) << "the name left of the board";
}

TEST_F(BattleScreens, StatusValuesMoveThreeAFrameNeverPast) {
    // Set before the screen is opened, so the opening read takes 78 as the shown value.
    Set(u"$HP", 78, 0);
    MakeStatus();
    status->Operation(261, 0);
    Settle(*status);
    Set(u"$HP", 80, 0);  // 2 above what shows
    // AT moves from 15 to 20: three in the first frame gives 18, then the remaining two give 20.
    Set(u"$AT", 20, 1);  // 5 above
    ASSERT_TRUE(status->Operation(262, 0));
    Frame();
    EXPECT_EQ(status->ShownValue(0, 0), 80) << "2 below the target arrives in one frame";
    EXPECT_EQ(status->ShownValue(1, 1), 18);
    Frame();
    EXPECT_EQ(status->ShownValue(1, 1), 20);
    EXPECT_EQ(Settle(*status), 2) << "the frame that finds nothing to move, the end";

    // Negative HP hides the bar and the HP digits.
    Set(u"$HP", -5, 1);
    // Refresh(1) takes the new values over at once, with no frames between. The value itself is
    // kept as -5, and only its bar and digits are hidden.
    ASSERT_TRUE(status->Refresh(1));
    EXPECT_EQ(status->ShownValue(1, 0), -5);
    EXPECT_FALSE(status->Element(1, 1).IsShown());
    for (int32_t i = 2; i < 5; ++i)
        EXPECT_FALSE(status->Element(1, i).IsShown()) << i;
}

TEST_F(BattleScreens, TheHpBarStopsAtFull) {
    struct Case {
        int32_t shown, maximum;
        float scale;
    };
    // Full scale 14.5 is a bar 116 pixels wide, 8 pixels per unit. The width is cut to whole
    // pixels first: 3 of 200 gives 116 * 3 / 200 = 1.74, so 1 pixel and 1 / 8 = 0.125. More than
    // the maximum, or a maximum of 0, gives the full bar.
    const Case cases[] = {{50, 100, 7.25f}, {100, 50, 14.5f}, {100, 100, 14.5f}, {0, 100, 0.0f},
                          {1, 1, 14.5f},    {7, 0, 14.5f},    {3, 200, 0.125f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(TBattleStatusScreen::BarScale(c.shown, c.maximum), c.scale)
            << c.shown << " of " << c.maximum;
}

// The opening read sets the maxima; a refresh raises one only where its value is higher, so the
// bar falls with the HP. A new Open (with or without a close between) starts a new fight.
TEST_F(BattleScreens, TheMaximaComeFromTheOpeningRead) {
    enum Step { kOpen, kRefresh, kRefreshAtOnce, kCloseOpen };
    struct Read {
        const char* name;
        Step step;
        int32_t hp, at;
        int32_t hpMaximum, atMaximum;
        int32_t barWidth;  // -1 hidden
    };
    // The rows run on one screen and build on each other. After 24 a blow to 14 keeps the maximum,
    // so the bar is 116 * 14 / 24 = 67 pixels. Healing to 30 raises the maximum to 30. Opening at
    // 0 or below sets a maximum of 1, which leaves a bar of width 0 that still counts as shown,
    // while a negative HP hides it.
    const Read reads[] = {
        {"the sample's slime", kOpen, 24, 5, 24, 5, 116},
        {"a blow", kRefresh, 14, 5, 24, 5, 67},
        {"lower AT", kRefresh, 14, 2, 24, 5, 67},
        {"healed past the start", kRefresh, 30, 7, 30, 7, 116},
        {"half", kRefreshAtOnce, 15, 7, 30, 7, 58},
        {"down to 0", kRefresh, 0, 0, 30, 7, 0},
        {"below 0", kRefresh, -4, -1, 30, 7, -1},
        {"the next fight, weaker", kOpen, 10, 3, 10, 3, 116},
        {"hit", kRefresh, 5, 3, 10, 3, 58},
        {"after a close", kCloseOpen, 8, 4, 8, 4, 116},
        {"hit again", kRefresh, 2, 4, 8, 4, 29},
        {"opened at 0", kOpen, 0, -3, 1, 1, 0},
        {"up from 0", kRefresh, 6, 0, 6, 1, 116},
    };
    MakeStatus();
    for (const Read& r : reads) {
        Set(u"$HP", r.hp, 0);
        Set(u"$AT", r.at, 0);
        switch (r.step) {
            // Open is also called on a screen that is already open. It must succeed and read the
            // maxima anew, which is how 10 replaces the earlier 30.
            case kOpen: ASSERT_TRUE(status->Open()) << r.name; break;
            case kRefresh: ASSERT_TRUE(status->Refresh(0)) << r.name; break;
            case kRefreshAtOnce: ASSERT_TRUE(status->Refresh(1)) << r.name; break;
            case kCloseOpen:
                ASSERT_TRUE(status->Close(false)) << r.name;
                // Lets the slide out finish, since only then does the screen count as not shown.
                Settle(*status);
                ASSERT_FALSE(status->Shown()) << r.name;
                ASSERT_TRUE(status->Open()) << r.name;
                break;
        }
        // An ordinary refresh moves the values three a frame, so the shown value and the bar are
        // right only once they have arrived.
        Settle(*status);
        EXPECT_EQ(status->ShownValue(0, 0), r.hp) << r.name;
        EXPECT_EQ(status->Maximum(0, 0), r.hpMaximum) << r.name;
        EXPECT_EQ(status->Maximum(0, 1), r.atMaximum) << r.name;
        TFloatSprite& bar = status->Element(0, 1);
        EXPECT_EQ(bar.IsShown() ? bar.ScreenRect().Width() : -1, r.barWidth) << r.name;
        EXPECT_EQ(status->Maximum(1, 0), 120) << r.name << ": the daughter's panel keeps its own";
    }
}

TEST_F(BattleScreens, TurnListFacesGaugesAndTheOutOfRangeValues) {
    struct Case {
        const char* name;
        int32_t who, state, column;
        int32_t face;    // -1 hidden
        int32_t target;  // -1 none
    };
    // For who 0 to 3 the face is who * 3 + column. For the tested 4 and 7 it is who + 8, and the
    // column does not matter. A negative state adds 16: who 3 in column 1 gives 9 + 1 + 16 = 26,
    // who 7 gives 15 + 16 = 31. Columns outside 0 to 2 count as 0. The gauge depends on the state
    // alone, so who 8 has no face but still a target.
    const Case cases[] = {
        {"who 0 column 0", 0, 0, 0, 0, -1},   {"who 0 column 2", 0, 0, 2, 2, -1},
        {"who 3 negative", 3, -1, 1, 26, -1}, {"who 4 any column", 4, 1, 2, 12, 1190},
        {"who 7 negative", 7, -4, 0, 31, -1}, {"state 2", 1, 2, 0, 3, 380},
        {"state 5", 1, 5, 0, 3, 250},         {"state 6 as 0", 1, 6, 0, 3, -1},
        {"who 8 hidden", 8, 1, 0, -1, 1190},  {"who -1 hidden", -1, 0, 0, -1, -1},
        {"column 3 as 0", 2, 3, 3, 6, 290},   {"column -1 as 0", 2, -2, -1, 22, -1},
    };
    for (const Case& c : cases) {
        // Ends the list of the case before and runs a frame, so that each case opens a new screen
        // with its gauges at their start values.
        tasks.EndAll();
        Frame();
        // The case's values in entry 1 (entry 4 for who 4 and 8, whose targets the table gives).
        const int32_t entry = c.who == 4 || c.who == 8 ? 4 : 1;
        Set(u"$BT_TLIST", c.who, entry);
        Set(u"$BT_TSTATE", c.state, entry);
        Set(u"$ageWidth", c.column);
        MakeList();
        list->Operation(271, 0);
        EXPECT_EQ(CellOf(list->Face(entry)), c.face) << c.name;
        const bool gauge = c.target >= 0;
        EXPECT_EQ(list->Gauge(entry).IsShown(), gauge) << c.name;
        if (gauge) {
            EXPECT_EQ(list->TargetGauge(entry), c.target) << c.name;
            // Opening alone does not move a gauge: it stands at its start value, 500 for entry 1
            // and 1260 for entry 4, with the target only noted.
            EXPECT_EQ(list->ShownGauge(entry), entry == 4 ? 1260 : 500) << c.name << ": the start value";
            EXPECT_EQ(list->Gauge(entry).Cell(), list->ShownGauge(entry) / 10) << c.name;
        }
        // Entry 0 keeps who 0 and state 0, so its face is just the column in use. This shows that
        // a case's values do not spill over into another entry.
        EXPECT_EQ(CellOf(list->Face(0)), 0 + list->AgeColumn()) << c.name << ": entry 0 untouched";
        EXPECT_FALSE(list->Gauge(0).IsShown()) << c.name;
    }
}

TEST_F(BattleScreens, TurnListGaugesKeepTheirPlaceAcrossOpens) {
    Set(u"$BT_TSTATE", 1, 0);  // 240 toward 170
    Set(u"$BT_TSTATE", 5, 7);  // 2030 toward 1780
    MakeList();
    list->Operation(271, 0);
    // A refresh is refused until the fade in is over, so the gauges start to move only after the
    // Settle below.
    EXPECT_FALSE(list->Operation(272, 0)) << "Refresh while fading";
    EXPECT_EQ(Settle(*list), 20);
    EXPECT_FLOAT_EQ(list->Opacity(), 1.0f);
    EXPECT_EQ(list->Board().Alpha(), 255);
    ASSERT_TRUE(list->Operation(272, 0));
    Frame();
    EXPECT_EQ(list->ShownGauge(0), 237);
    EXPECT_EQ(list->ShownGauge(7), 2027);
    // The cell is the gauge value divided by 10 with the rest dropped: 2027 gives 202.
    EXPECT_EQ(list->Gauge(7).Cell(), 202);
    EXPECT_EQ(list->ShownGauge(3), -1) << "state 0 does not move";
    // The way of 250 takes 84 moves of at most three, the last of them being 1. One was made by
    // the Frame above, which leaves 83, and two closing frames follow as in the status test: 85 in
    // all. Gauge 0 has only 70 to go and waits at its target.
    EXPECT_EQ(Settle(*list), (2030 - 1780 + 2) / 3 + 1);
    EXPECT_EQ(list->ShownGauge(0), 170);
    EXPECT_EQ(list->ShownGauge(7), 1780);

    EXPECT_TRUE(list->Operation(273, 0));
    Frame();
    // The fade out takes 0.05 a frame, so 20 frames bring it from 1 to 0, and 19 remain after this
    // one.
    EXPECT_FLOAT_EQ(list->Opacity(), 0.95f);
    EXPECT_EQ(Settle(*list), 19) << "20 frames out";
    EXPECT_FALSE(list->Shown());
    // Changes the state while the list is closed. The next Open must note the new target of 30 but
    // leave the gauge at 170, not put it back to 240.
    Set(u"$BT_TSTATE", 4, 0);
    list->Operation(271, 0);
    EXPECT_EQ(list->ShownGauge(0), 170) << "a later Open keeps the gauges";
    EXPECT_EQ(list->TargetGauge(0), 30);
}

TEST_F(BattleScreens, StatusOpenCloseOpenGivesTheSamePicture) {
    MakeStatus();
    host.canvas.Invalidate();
    status->Operation(261, 0);
    // Eight frames of 16 bring the slide from -240 to -112, so the picture catches the panels
    // partly in view.
    for (int f = 0; f < 8; ++f)
        Frame();
    CheckShot(host.canvas, "battle_status_mid.png");
    Settle(*status);
    CheckShot(host.canvas, "battle_status.png");
    // Kept from the first settled opening. After a close and a second opening the whole canvas
    // must match it pixel for pixel, so nothing may be left behind, doubled or shifted.
    const std::vector<uint32_t> first = Pixels(host.canvas);
    status->Operation(263, 0);
    Settle(*status);
    status->Operation(261, 0);
    Settle(*status);
    EXPECT_TRUE(first == Pixels(host.canvas));
}

TEST_F(BattleScreens, TurnListOpenCloseOpenGivesTheSamePicture) {
    Set(u"$BT_TSTATE", 1, 0);
    // A negative state picks the other set of faces: entry 2 shows who 2, so cell 6 + 16 = 22.
    // Entries 0 and 5 have positive states and bring gauges into the picture.
    Set(u"$BT_TSTATE", -1, 2);
    Set(u"$BT_TSTATE", 3, 5);
    MakeList();
    host.canvas.Invalidate();
    list->Operation(271, 0);
    // Ten of the 20 fade frames, so the list is drawn about half opaque.
    for (int f = 0; f < 10; ++f)
        Frame();
    CheckShot(host.canvas, "turn_list_mid.png");
    Settle(*list);
    CheckShot(host.canvas, "turn_list.png");
    const std::vector<uint32_t> first = Pixels(host.canvas);
    list->Operation(273, 0);
    Settle(*list);
    // No refresh runs between the two openings, so the gauges have not moved and the two pictures
    // can be equal.
    list->Operation(271, 0);
    Settle(*list);
    EXPECT_TRUE(first == Pixels(host.canvas));
}

}  // namespace
