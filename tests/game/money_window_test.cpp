// The money window over the sample game's sheets and variables.
#include "game/money_window.h"

#include "display_fixture.h"

namespace {

using namespace display_test;

// Fixture that keeps the current window in money. Each Make replaces the pointer, so a test that
// ends its tasks must call Make again before it uses money.
class MoneyWindow : public DisplayScreens {
protected:
    TMoneyScreen* Make() { return money = Add<TMoneyScreen>(kMoneyScreenId, MakeMoneyScreen(host)); }
    // Digit places from the ones up, -1 where none shows.
    std::vector<int32_t> Digits() {
        // A cell is the colour's base plus the digit: 42 in base 50 reads 52, 54 and then four
        // times -1.
        std::vector<int32_t> d;
        for (int32_t i = 1; i <= 6; ++i)
            d.push_back(money->Sprite(i).IsShown() ? money->Sprite(i).Cell() : -1);
        return d;
    }
    TMoneyScreen* money = nullptr;
};

TEST_F(MoneyWindow, CountsInAboutThirtyFramesInTheColourOfTheChange) {
    // The cases sit on both sides of the step's change: a difference of 59 still counts by 1, so
    // 59 counting frames and the ending one make 60, while 60 counts by 3, so 20 and one make 21.
    struct Case {
        const char* name;
        int32_t from, to;
        int32_t step, cell, frames;
    };
    // frames: until idle again, the frame that reaches the target and the one that ends.
    const Case cases[] = {
        {"up 1", 100, 101, 1, 60, 2},   {"up 30", 100, 130, 1, 60, 31},    {"up 59", 100, 159, 1, 60, 60},
        {"up 60", 100, 160, 3, 60, 21}, {"down 60", 160, 100, -3, 70, 21}, {"none", 100, 100, 1, 50, 2},
        {"down to 0", 7, 0, -1, 70, 8},
    };
    for (const Case& c : cases) {
        // The last case's window has to go before Make adds another under the same id.
        tasks.EndAll();
        Frame();
        // The start amount is set before the window opens, so that it opens on it; the new amount
        // is only counted to once operation 242 asks for it.
        Set(u"$Gold", c.from);
        Make();
        money->Operation(241, 0);
        Settle(*money);
        Set(u"$Gold", c.to);
        ASSERT_TRUE(money->Operation(242, 0)) << c.name;
        EXPECT_EQ(money->Step(), c.step) << c.name;
        EXPECT_EQ(money->BaseCell(), c.cell) << c.name;
        // Operation 242 sets step and colour at once, but the amount moves only with the frames.
        EXPECT_EQ(money->ShownAmount(), c.from) << c.name;
        EXPECT_EQ(Settle(*money), c.frames) << c.name;
        EXPECT_EQ(money->ShownAmount(), c.to) << c.name;
        EXPECT_EQ(money->BaseCell(), c.cell) << c.name << ": the colour stays after the count";
    }
}

TEST_F(MoneyWindow, DigitsFollowTheCountAndModeOneJumps) {
    Set(u"$Gold", 995);
    Make();
    money->Operation(241, 0);
    Settle(*money);
    EXPECT_EQ(Digits(), (std::vector<int32_t>{55, 59, 59, -1, -1, -1}));
    Set(u"$Gold", 1003);
    money->Operation(242, 0);
    Frame();
    EXPECT_EQ(money->ShownAmount(), 996);
    // 996 in the rising colour, base 60. The fourth place stays hidden until the count passes 999.
    EXPECT_EQ(Digits(), (std::vector<int32_t>{66, 69, 69, -1, -1, -1}));
    Settle(*money);
    EXPECT_EQ(Digits(), (std::vector<int32_t>{63, 60, 60, 61, -1, -1}));

    Set(u"$Gold", 42);
    // Mode 1 shows the new amount in base 50 before a frame has run, yet the window still needs
    // two frames to be idle.
    EXPECT_TRUE(money->UpdateAmount(1));
    EXPECT_EQ(money->ShownAmount(), 42);
    EXPECT_EQ(money->BaseCell(), 50);
    EXPECT_EQ(Digits(), (std::vector<int32_t>{52, 54, -1, -1, -1, -1}));
    EXPECT_EQ(Settle(*money), 2);

    // A negative amount shows no digits; an unknown "$Gold" leaves everything as it was.
    Set(u"$Gold", -5);
    money->UpdateAmount(1);
    EXPECT_EQ(Digits(), (std::vector<int32_t>{-1, -1, -1, -1, -1, -1}));
}

TEST_F(MoneyWindow, UnknownGoldChangesNothing) {
    LoadMapSource("name $Other 0 int 0\n");
    Make();
    EXPECT_EQ(money->TargetAmount(), -1);
    // A missing variable is not a refusal: the call answers true and the amount stays at -1.
    EXPECT_TRUE(money->UpdateAmount(0));
    EXPECT_EQ(money->ShownAmount(), -1);
    EXPECT_EQ(money->BaseCell(), 50);
}

TEST_F(MoneyWindow, SlidesAndRefusesWhileBusy) {
    Set(u"$Gold", 1234);
    Make();
    EXPECT_TRUE(money->Operation(241, 0));
    Set(u"$Gold", 2000);
    EXPECT_FALSE(money->Operation(242, 0)) << "UpdateAmount while sliding";
    EXPECT_FALSE(money->Operation(243, 0)) << "Close while sliding";
    // The refused update must not have read the new 2000 either.
    EXPECT_EQ(money->TargetAmount(), 1234);
    EXPECT_EQ(money->BaseCell(), 50);
    int frames = 0;
    while (money->GetPhase() != 0) {
        Frame();
        ++frames;
        EXPECT_FLOAT_EQ(money->Sprite(0).X(), 425 - money->Offset());
        EXPECT_FLOAT_EQ(money->Sprite(6).X(), 425 - money->Offset() + 91);
        EXPECT_FLOAT_EQ(money->Sprite(6).Y(), 14 + 15);
        if (frames == 1) {
            // The slide covers 16 pixels a frame: from -324, 20 more frames leave -4, and the 22nd
            // stops at 0 instead of passing it.
            EXPECT_FLOAT_EQ(money->Offset(), -324);
        }
    }
    EXPECT_EQ(frames, 22);
    EXPECT_FLOAT_EQ(money->Offset(), 0);
    EXPECT_EQ(host.canvas.GetLayer(30).size(), 7u) << "the window and its six digits, shown or not";

    EXPECT_TRUE(money->Operation(243, 0));
    frames = 0;
    while (money->GetPhase() != 0) {
        Frame();
        ++frames;
    }
    // Closing takes one frame more than opening, and by then the window has left its layer.
    EXPECT_EQ(frames, 23);
    EXPECT_FALSE(money->Shown());
    EXPECT_TRUE(host.canvas.GetLayer(30).empty());
}

TEST_F(MoneyWindow, OpenCloseOpenGivesTheSamePicture) {
    Set(u"$Gold", 1234);
    Make();
    // Everything is drawn in full once here, so anything the closing window failed to clear would
    // show in the last comparison.
    host.canvas.Invalidate();
    money->Operation(241, 0);
    for (int f = 0; f < 14; ++f)
        Frame();
    // After 14 frames the offset is -324 + 13 * 16 = -116, and 425 + 116 = 541.
    ASSERT_FLOAT_EQ(money->Sprite(0).X(), 541);
    CheckShot(host.canvas, "money_sliding.png");
    Settle(*money);
    CheckShot(host.canvas, "money.png");
    const std::vector<uint32_t> first = Pixels(host.canvas);
    money->Operation(243, 0);
    Settle(*money);
    money->Operation(241, 0);
    Settle(*money);
    EXPECT_TRUE(first == Pixels(host.canvas));
}

}  // namespace
