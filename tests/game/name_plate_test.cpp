// The name plate over the sample game's sheets and variables.
#include "game/name_plate.h"

#include "display_fixture.h"

namespace {

using namespace display_test;

class NamePlate : public DisplayScreens {
protected:
    // Names are read while the screen is made, so a test that sets a name variable for this plate
    // must do so before calling this.
    TNamePlateScreen* Make() {
        plate = Add<TNamePlateScreen>(kPlateScreenId, MakeNamePlateScreen(host));
        for (int i = 0; i < 2; ++i)
            plate->NameLabel(i).Style().Font().SetSourceFactory(PinnedFont);
        return plate;
    }
    TNamePlateScreen* plate = nullptr;
};

TEST_F(NamePlate, AgeAndMoneyFillTheirPlacesAndNeverMore) {
    Make();
    struct Case {
        const char* name;
        int32_t age, money;
        // Places 0 and 1 hold the age, 2 to 7 the money, both aligned right, and -1 marks a hidden
        // place. Age digits use cells 0 to 9 and money digits 10 to 19, so money 1234 gives -1,
        // -1, 11, 12, 13, 14.
        std::array<int32_t, 8> cells;
    };
    // Values out of range are held at the nearest limit: money 1000000 shows as 999999, age 100 as
    // 99, and negative values as a single 0.
    const Case cases[] = {
        {"age 7, money 0", 7, 0, {-1, 7, -1, -1, -1, -1, -1, 10}},
        {"age 12, money 1234", 12, 1234, {1, 2, -1, -1, 11, 12, 13, 14}},
        {"all places", 99, 999999, {9, 9, 19, 19, 19, 19, 19, 19}},
        {"money above the places", 10, 1000000, {1, 0, 19, 19, 19, 19, 19, 19}},
        {"money below zero", 10, -99999, {1, 0, -1, -1, -1, -1, -1, 10}},
        {"age above 99", 100, 5, {9, 9, -1, -1, -1, -1, -1, 15}},
        {"age below zero", -9, 5, {-1, 0, -1, -1, -1, -1, -1, 15}},
    };
    for (const Case& c : cases) {
        // Money goes first here, the reverse of the table. One plate serves all the cases, so each
        // call must also hide places the previous case filled.
        plate->SetValues({c.money, c.age});
        EXPECT_EQ(plate->DigitCells(), c.cells) << c.name;
        for (int32_t i = 0; i < 8; ++i) {
            TFloatSprite& digit = plate->Sprite(1 + i);
            EXPECT_EQ(digit.IsShown(), c.cells[i] >= 0) << c.name << " place " << i;
            if (c.cells[i] >= 0) {
                EXPECT_EQ(digit.Cell(), c.cells[i]) << c.name << " place " << i;
            }
        }
    }
}

TEST_F(NamePlate, SlidesFromTheRightEdgeAndBack) {
    Make();
    plate->SetValues({1234, 12});
    EXPECT_TRUE(plate->Operation(135, 0));
    EXPECT_TRUE(plate->Operation(131, 0));
    EXPECT_FALSE(plate->Operation(133, 0)) << "Close waits for the idle phase";
    EXPECT_FALSE(plate->Operation(135, 0));
    // The plate moves 16 a frame from 640. The last step would reach 416 but is held at 419, and
    // the phase turns idle in that same frame.
    const float in[] = {624, 608, 592, 576, 560, 544, 528, 512, 496, 480, 464, 448, 432, 419};
    for (size_t f = 0; f < std::size(in); ++f) {
        Frame();
        EXPECT_FLOAT_EQ(plate->PlateX(), in[f]) << "frame " << f;
        EXPECT_EQ(plate->GetPhase(), f + 1 == std::size(in) ? 0 : 1) << "frame " << f;
        // Sprite 3 is the first money place, hidden for 1234, yet it still has to travel with the
        // plate.
        EXPECT_FLOAT_EQ(plate->Sprite(3).X(), in[f] + 89) << "frame " << f;
        EXPECT_FLOAT_EQ(plate->Sprite(1).Y(), 19 + 53) << "frame " << f;
        EXPECT_EQ(plate->NameLabel(1).X(), int32_t(in[f]) + 36) << "frame " << f;
        EXPECT_EQ(plate->NameLabel(1).Y(), 19 + 55) << "frame " << f;
    }
    EXPECT_EQ(host.canvas.GetLayer(20).size(), 1u);
    EXPECT_EQ(host.canvas.GetLayer(21).size(), 2u + 8u) << "two names and eight digits, shown or not";

    EXPECT_TRUE(plate->Operation(133, 0));
    // Going out, 627 + 16 is held at 640. The phase stays 2 for that frame and turns idle one
    // frame later, hence the second 640.
    const float out[] = {435, 451, 467, 483, 499, 515, 531, 547, 563, 579, 595, 611, 627, 640, 640};
    for (size_t f = 0; f < std::size(out); ++f) {
        Frame();
        EXPECT_FLOAT_EQ(plate->PlateX(), out[f]) << "frame " << f;
        EXPECT_EQ(plate->GetPhase(), f + 1 == std::size(out) ? 0 : 2) << "frame " << f;
    }
    EXPECT_FALSE(plate->Shown());
    EXPECT_TRUE(host.canvas.GetLayer(20).empty());
    EXPECT_TRUE(host.canvas.GetLayer(21).empty());

    // With the end flag the task ends once hidden.
    plate->Operation(131, 0);
    Settle(*plate);
    EXPECT_TRUE(plate->Operation(134, 0));
    // The slide out takes the same 15 frames as above, but ends in phase 3 instead of 0.
    for (int f = 0; f < 15; ++f)
        Frame();
    EXPECT_EQ(plate->GetPhase(), 3);
    Frame();
    Frame();
    // The task is looked up by its id, not through plate, which may no longer point at a live
    // screen.
    EXPECT_EQ(tasks.Find(kPlateScreenId), nullptr);
}

TEST_F(NamePlate, NamesAreCopiedWhenTheScreenIsMade) {
    SetString(u"$Name1", u"ABCDEFGHIJKLMNOP");
    Make();
    EXPECT_EQ(plate->NameLabel(0).Text(), u"ABCDEFGHIJKL") << "cut at 12 characters";
    EXPECT_EQ(plate->NameLabel(1).Text(), u"サンプル");
    SetString(u"$Name2", u"X");
    plate->Operation(131, 0);
    Settle(*plate);
    EXPECT_EQ(plate->NameLabel(1).Text(), u"サンプル") << "a later change waits for the next plate";
}

TEST_F(NamePlate, OpenCloseOpenGivesTheSamePicture) {
    Make();
    plate->SetValues({1234, 12});
    // Only the first opening follows a full invalidation; the second picture relies on what
    // closing and reopening redraw themselves.
    host.canvas.Invalidate();
    plate->Operation(131, 0);
    Settle(*plate);
    CheckShot(host.canvas, "name_plate.png");
    const std::vector<uint32_t> first = Pixels(host.canvas);
    plate->Operation(133, 0);
    Settle(*plate);
    plate->Operation(131, 0);
    Settle(*plate);
    EXPECT_TRUE(first == Pixels(host.canvas));
}

}  // namespace
