// The status window over the sample game's sheets and variables: $Param 30 25 40 20 35 10 50 15
// 60 5 45 0 100, the body 138 31 66 51 69, born 1430/5/5, blood 0.
#include "game/status_window.h"

#include "display_fixture.h"

namespace {

using namespace display_test;

// Tests drive the screen through Operation: 151 opens it, with argument 0 for the full profile and
// 1 for the short list, 152 counts the rows to the variables' present values and 153 slides it
// out. Settle comes between them because the screen turns 152 down while it slides.
class StatusWindow : public DisplayScreens {
protected:
    // Also points status at the new screen, so a test that ends its tasks has to call this again
    // before it touches status.
    TStatusScreen* Make() { return status = Add<TStatusScreen>(kStatusScreenId, MakeStatusScreen(host)); }
    // A row's three places, hundreds first; -1 where none shows.
    std::array<int32_t, 3> Places(int32_t row) {
        std::array<int32_t, 3> p{};
        for (int32_t i = 0; i < 3; ++i) {
            // Digit numbers the places from the ones up, so 2 - i turns them round: i = 0 reads
            // place 2, the hundreds.
            TFloatSprite& d = status->Digit(row, 2 - i);
            p[i] = d.IsShown() ? d.Cell() : -1;
        }
        return p;
    }
    TStatusScreen* status = nullptr;
};

TEST_F(StatusWindow, FullProfileRowsCardAndPlaces) {
    Make();
    ASSERT_TRUE(status->Operation(151, 0));
    EXPECT_EQ(status->RowCount(), 18);
    const int32_t values[18] = {30, 25, 40, 20, 35, 10, 50, 15, 60, 5, 45, 0, 100, 138, 31, 66, 51, 69};
    for (int32_t r = 0; r < 18; ++r) {
        EXPECT_EQ(status->ShownValue(r), values[r]) << "row " << r;
        EXPECT_EQ(status->BaseCell(r), 80) << "row " << r;
        EXPECT_TRUE(status->Label(r).IsShown()) << "row " << r;
        EXPECT_TRUE(status->Bar(r).IsShown()) << "row " << r;
    }
    // 30 hides the hundreds and shows cells 80 + 3 and 80 + 0. Leading zeros are hidden, but the
    // value 0 keeps its ones place.
    EXPECT_EQ(Places(0), (std::array<int32_t, 3>{-1, 83, 80}));
    EXPECT_EQ(Places(11), (std::array<int32_t, 3>{-1, -1, 80}));
    EXPECT_EQ(Places(12), (std::array<int32_t, 3>{81, 80, 80}));
    EXPECT_EQ(Places(13), (std::array<int32_t, 3>{81, 83, 88}));
    Settle(*status);
    // Offset 0: the labels' places, the digits and bars from them.
    EXPECT_FLOAT_EQ(status->Label(12).X(), 520);
    // Rows lie 25 pixels apart, so row 12 is 12 * 25 = 300 below row 0 at 116. Row 17 is the fifth
    // of the left column, 4 * 25 = 100 below its top at 316.
    EXPECT_FLOAT_EQ(status->Label(12).Y(), 116 + 300);
    EXPECT_FLOAT_EQ(status->Digit(0, 0).X(), 531);
    EXPECT_FLOAT_EQ(status->Digit(0, 2).X(), 505);
    EXPECT_FLOAT_EQ(status->Digit(0, 1).Y(), 107);
    EXPECT_FLOAT_EQ(status->Bar(0).X(), 549);
    EXPECT_FLOAT_EQ(status->Bar(0).Y(), 111);
    EXPECT_FLOAT_EQ(status->Digit(17, 0).X(), 131);
    EXPECT_FLOAT_EQ(status->Digit(17, 0).Y(), 316 + 100 - 9);
    // The card: 1430, 5, 5 in cells 40-49, the blood mark cell 1.
    EXPECT_FLOAT_EQ(status->Card(0).X(), 19);
    EXPECT_FLOAT_EQ(status->Card(9).Y(), 225 + 41);
    // Numbers run ones first: pieces 1 to 4 are 1430 as 0, 3, 4, 1, then month and day take two
    // pieces each, the tens hidden for 5. Entry 0 is a filler, as the loop starts at 1.
    const int32_t card[10] = {0, 40, 43, 44, 41, 45, -1, 45, -1, 1};
    for (int32_t i = 1; i < 10; ++i)
        EXPECT_EQ(status->Card(i).IsShown() ? status->Card(i).Cell() : -1, card[i]) << "card piece " << i;
    // A bar is its value sixteenths of its one-pixel cell, cut to whole pixels: 160 is ten cells
    // wide, 8 none, and 999 ends inside the screen.
    EXPECT_EQ(status->Bar(12).ScreenRect().Width(), 6);
    Set(u"$Param", 160, 12);
    // UpdateValues(1) takes the new value at once, so the width can be checked without a frame.
    // The 152 below needs Settle first, because it counts from 160 down to 8.
    status->UpdateValues(1);
    EXPECT_EQ(status->Bar(12).ScreenRect().Width(), 10);
    Settle(*status);
    Set(u"$Param", 8, 12);
    status->Operation(152, 0);
    Settle(*status);
    EXPECT_EQ(status->Bar(12).ScreenRect().Width(), 0);
    Set(u"$Param", 999, 12);
    status->UpdateValues(1);
    EXPECT_EQ(status->Bar(12).ScreenRect().Width(), 62);
    EXPECT_LE(status->Bar(12).ScreenRect().right, 640);
}

TEST_F(StatusWindow, ShortListUsesTheLastSlots) {
    struct Case {
        const char* name;
        int32_t count;
        int32_t rows;
        std::vector<int32_t> ids;
    };
    // A negative id, as in the second case, still takes up a row but has no label to show.
    const Case cases[] = {
        {"three", 3, 3, {0, 1, 2}},
        {"a missing label", 2, 2, {-3, 4}},
        {"twelve clamps to nine", 12, 9, {8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"negative clamps to none", -1, 0, {}},
    };
    const int32_t param[13] = {30, 25, 40, 20, 35, 10, 50, 15, 60, 5, 45, 0, 100};
    for (const Case& c : cases) {
        // Every case starts from a screen of its own, so no row or slot of the case before can
        // pass for a result.
        tasks.EndAll();
        Frame();
        Set(u"$numParamList", c.count);
        for (size_t i = 0; i < c.ids.size(); ++i)
            Set(u"$ParamList", c.ids[i], int32_t(i));
        Make();
        status->Operation(151, 1);
        Settle(*status);
        ASSERT_EQ(status->RowCount(), c.rows) << c.name;
        // Rows fill the nine slots from the bottom: three rows give first = 6 and use slots 6, 7
        // and 8; no rows give 9, so no slot counts as used.
        const int32_t first = 9 - c.rows;
        for (int32_t k = 0; k < 9; ++k) {
            const bool used = k >= first;
            const int32_t id = used ? c.ids[size_t(k - first)] : -1;
            EXPECT_EQ(status->ListSlot(k).IsShown(), used && id >= 0) << c.name << " slot " << k;
            if (used && id >= 0) {
                EXPECT_EQ(status->ListSlot(k).Cell(), id) << c.name << " slot " << k;
            }
        }
        for (int32_t r = 0; r < 18; ++r) {
            if (r >= c.rows) {
                EXPECT_FALSE(status->Bar(r).IsShown()) << c.name << " row " << r;
                EXPECT_FALSE(status->Digit(r, 0).IsShown()) << c.name << " row " << r;
                continue;
            }
            const int32_t id = c.ids[size_t(r)];
            EXPECT_EQ(status->ShownValue(r), id >= 0 ? param[id] : 0) << c.name << " row " << r;
            // The digits follow the slot, not the row number: with three rows, row 0 sits in slot
            // 6, at 94 + 150 - 9 = 235.
            EXPECT_FLOAT_EQ(status->Digit(r, 0).Y(), 94 + 25 * (r + first) - 9) << c.name << " row " << r;
            EXPECT_FLOAT_EQ(status->Bar(r).X(), 549) << c.name << " row " << r;
        }
        const TLayerList::Layer& layer = host.canvas.GetLayer(40);
        EXPECT_EQ(std::find(layer.begin(), layer.end(), &status->Label(0).Inner()), layer.end())
            << c.name << ": the full profile's labels stay out";
    }
}

TEST_F(StatusWindow, AMissingVariableStopsTheRead) {
    // $Param is declared and starts with 11 12 13, so rows that stay at -1 show that the read
    // stopped before reaching them, not that there was nothing to read.
    LoadMapSource("name $BirthY 0 int 0\nname $BirthM 0 int 1\nname $BirthD 0 int 2\nname $Param 0 int 3 13\n"
                  "init 0 int 0 1431 6 7 11 12 13\n");
    Make();
    status->Operation(151, 0);
    Settle(*status);
    for (int32_t r = 0; r < 18; ++r) {
        EXPECT_EQ(status->ShownValue(r), -1) << "row " << r;
        EXPECT_FALSE(status->Bar(r).IsShown()) << "row " << r;
        EXPECT_EQ(Places(r), (std::array<int32_t, 3>{-1, -1, 80})) << "a negative value shows 0";
    }
    EXPECT_EQ(status->Card(1).Cell(), 41) << "what was read before the stop stays";
    status->Operation(153, 0);
    Settle(*status);
    status->Operation(151, 1);
    Settle(*status);
    EXPECT_EQ(status->RowCount(), 0) << "a list that was never read has no rows";
    for (int32_t k = 0; k < 9; ++k)
        EXPECT_FALSE(status->ListSlot(k).IsShown()) << "slot " << k;
    EXPECT_FALSE(status->Digit(0, 0).IsShown());
}

TEST_F(StatusWindow, CountsOneUnitAFrameInTheColourOfTheChange) {
    Make();
    status->Operation(151, 0);
    EXPECT_FALSE(status->Operation(152, 0)) << "not while sliding";
    Settle(*status);
    Set(u"$Param", 35, 0);  // up 5
    Set(u"$Param", 23, 1);  // down 2
    ASSERT_TRUE(status->Operation(152, 0));
    // The call itself picks the digit set, before any frame: 90 for a rising value, 100 for a
    // falling one, 80 for one that stays.
    EXPECT_EQ(status->BaseCell(0), 90);
    EXPECT_EQ(status->BaseCell(1), 100);
    EXPECT_EQ(status->BaseCell(2), 80);
    Frame();
    EXPECT_EQ(status->ShownValue(0), 31);
    EXPECT_EQ(status->ShownValue(1), 24);
    // 31 in the rising set is 90 + 3 and 90 + 1; 24 in the falling set is 100 + 2 and 100 + 4.
    EXPECT_EQ(Places(0), (std::array<int32_t, 3>{-1, 93, 91}));
    EXPECT_EQ(Places(1), (std::array<int32_t, 3>{-1, 102, 104}));
    // One of the five moves was made by the frame above, so 4 + 1 + 1 = 6 are left. Row 1 needs
    // only two and then waits for row 0.
    EXPECT_EQ(Settle(*status), 6) << "5 moves, the frame that finds none, the end";
    EXPECT_EQ(status->ShownValue(0), 35);
    EXPECT_EQ(status->BaseCell(0), 90) << "the colour stays until the next read";
    Set(u"$Param", 50, 0);
    EXPECT_TRUE(status->UpdateValues(1));
    EXPECT_EQ(status->ShownValue(0), 50);
    EXPECT_EQ(status->BaseCell(0), 80);
}

TEST_F(StatusWindow, ColumnsSlideFromOppositeEdges) {
    Make();
    status->Operation(151, 0);
    Frame();
    // The slide starts at -340 and the first frame adds 16. At that rate 21 frames reach -4 and
    // the 22nd ends at 0.
    EXPECT_FLOAT_EQ(status->Offset(), -324);
    // Rows 0 to 12 subtract the offset and come in from the right; rows 13 to 17 and the card add
    // it and come in from the left.
    EXPECT_FLOAT_EQ(status->Label(0).X(), 520 + 324);
    EXPECT_FLOAT_EQ(status->Label(13).X(), 120 - 324);
    EXPECT_FLOAT_EQ(status->Card(0).X(), 19 - 324);
    EXPECT_FLOAT_EQ(status->Digit(13, 0).X(), 131 - 324);
    EXPECT_EQ(Settle(*status), 21) << "22 frames in";
    EXPECT_FLOAT_EQ(status->Offset(), 0);
    EXPECT_FLOAT_EQ(status->Label(0).X(), 520);
    EXPECT_TRUE(status->Operation(153, 0));
    EXPECT_EQ(Settle(*status), 23);
    EXPECT_FLOAT_EQ(status->Offset(), -340);
    EXPECT_FALSE(status->Shown());
    EXPECT_TRUE(host.canvas.GetLayer(40).empty());
    status->Operation(151, 0);
    Settle(*status);
    EXPECT_FLOAT_EQ(status->Label(0).X(), 520) << "in place after a second slide";
    EXPECT_FLOAT_EQ(status->Card(0).X(), 19);
}

TEST_F(StatusWindow, OpenCloseOpenGivesTheSamePicture) {
    Make();
    host.canvas.Invalidate();
    status->Operation(151, 0);
    // Eleven of the 22 frames put the picture about halfway through the slide.
    for (int f = 0; f < 11; ++f)
        Frame();
    CheckShot(host.canvas, "status_sliding.png");
    Settle(*status);
    CheckShot(host.canvas, "status.png");
    // Kept from the first opening, so that the second can be compared with it pixel by pixel,
    // without a stored picture.
    const std::vector<uint32_t> first = Pixels(host.canvas);
    status->Operation(153, 0);
    Settle(*status);
    status->Operation(151, 0);
    Settle(*status);
    EXPECT_TRUE(first == Pixels(host.canvas));
    status->Operation(153, 0);
    Settle(*status);
    // the list the picture shows: HEALTH, STRENGTH, INTELLECT
    Set(u"$numParamList", 3);
    for (int32_t i = 0; i < 3; ++i)
        Set(u"$ParamList", i, i);
    status->Operation(151, 1);
    Settle(*status);
    CheckShot(host.canvas, "status_list.png");
}

}  // namespace
