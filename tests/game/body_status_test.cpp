// The body panel over the sample game's sheets.
#include "game/body_status.h"

#include "display_fixture.h"

namespace {

using namespace display_test;

class BodyPanel : public DisplayScreens {
protected:
    // The task list owns the screen once it is added, so the pointer kept here is a borrowed one
    // and is null until Make has run.
    TBodyScreen* Make() { return body = Add<TBodyScreen>(kBodyScreenId, MakeBodyScreen(host)); }
    TBodyScreen* body = nullptr;
};

// Digits are set right-aligned in three places. Height and weight use cells from 20 up, the other
// measures cells from 30 up, and -1 marks a blank place.
TEST_F(BodyPanel, ThreePlacesAMeasure) {
    Make();
    struct Case {
        const char* name;
        int32_t value;
        std::array<int32_t, 3> heightCells, hipCells;
    };
    // A minus sign takes up a place but shows nothing: -42 fills all three as blank, 4, 2, giving
    // -1, 24, 22 for the height.
    const Case cases[] = {
        {"5", 5, {-1, -1, 25}, {-1, -1, 35}},
        {"99", 99, {-1, 29, 29}, {-1, 39, 39}},
        {"100", 100, {21, 20, 20}, {31, 30, 30}},
        {"1000 keeps its first three", 1000, {21, 20, 20}, {31, 30, 30}},
        {"1234", 1234, {21, 22, 23}, {31, 32, 33}},
        {"negative, the sign blank", -5, {-1, -1, 25}, {-1, -1, 35}},
        {"-42", -42, {-1, 24, 22}, {-1, 34, 32}},
        {"0", 0, {-1, -1, 20}, {-1, -1, 30}},
    };
    for (const Case& c : cases) {
        // "$Hip", "$Waist", "$Bust", "$Weight", "$Height", "$Policy"
        body->SetValues({c.value, 51, 66, 31, c.value, 2});
        // The cells run in threes: height from 0, weight from 3, bust from 6, waist from 9, hip
        // from 12. A digit's sprite has its cell's index plus 2.
        const auto& cells = body->DigitCells();
        for (int32_t p = 0; p < 3; ++p) {
            EXPECT_EQ(cells[p], c.heightCells[p]) << c.name << " height place " << p;
            EXPECT_EQ(cells[12 + p], c.hipCells[p]) << c.name << " hip place " << p;
            EXPECT_EQ(body->Sprite(2 + p).IsShown(), c.heightCells[p] >= 0) << c.name;
            EXPECT_EQ(body->Sprite(14 + p).IsShown(), c.hipCells[p] >= 0) << c.name;
        }
        EXPECT_EQ(cells[3], -1) << c.name;
        EXPECT_EQ(cells[4], 23) << c.name << " weight 31";
        EXPECT_EQ(cells[7], 36) << c.name << " bust 66";
        EXPECT_EQ(cells[10], 35) << c.name << " waist 51";
        EXPECT_EQ(body->Sprite(1).Cell(), 4) << c.name << " policy 2";
    }
}

// The way in is 640 - 419 = 221 pixels and takes 14 frames, which fits steps of 16 with the last
// cut short. The way out needs one frame more before the phase is idle.
TEST_F(BodyPanel, SlidesFromTheRightEdgeAndBack) {
    Make();
    body->SetValues({69, 51, 66, 31, 138, 0});
    EXPECT_TRUE(body->Operation(141, 0));
    // The close is refused while the opening slide still runs; the same call succeeds after
    // Settle.
    EXPECT_FALSE(body->Operation(143, 0));
    EXPECT_EQ(Settle(*body), 14);
    EXPECT_FLOAT_EQ(body->PanelX(), 419);
    EXPECT_FLOAT_EQ(body->Sprite(1).X(), 419 + 15);
    EXPECT_FLOAT_EQ(body->Sprite(16).X(), 419 + 171);
    EXPECT_FLOAT_EQ(body->Sprite(16).Y(), 104 + 56);
    EXPECT_TRUE(body->Operation(143, 0));
    EXPECT_EQ(Settle(*body), 15);
    EXPECT_FLOAT_EQ(body->PanelX(), 640);
    EXPECT_FALSE(body->Shown());
    EXPECT_TRUE(host.canvas.GetLayer(20).empty());
}

TEST_F(BodyPanel, OpenCloseOpenGivesTheSamePicture) {
    Make();
    body->SetValues({69, 51, 66, 31, 138, 1});
    // Marks the whole canvas dirty so that the background around the panel is painted too, not
    // just the area the panel touches.
    host.canvas.Invalidate();
    body->Operation(141, 0);
    Settle(*body);
    CheckShot(host.canvas, "body.png");
    const std::vector<uint32_t> first = Pixels(host.canvas);
    body->Operation(143, 0);
    Settle(*body);
    body->Operation(141, 0);
    Settle(*body);
    // The second opening is drawn by dirty redraws alone, so anything the close left behind would
    // show as a difference here.
    EXPECT_TRUE(first == Pixels(host.canvas));
}

}  // namespace
