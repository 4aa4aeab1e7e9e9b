// The calendar plate over the sample game's sheets.
#include "game/calendar_screen.h"

#include "display_fixture.h"

namespace {

using namespace display_test;

class CalendarPlate : public DisplayScreens {
protected:
    TCalendarScreen* Make() {
        return calendar = Add<TCalendarScreen>(kCalendarScreenId, MakeCalendarScreen(host));
    }
    // The cell of an element, -1 when it is hidden.
    int32_t CellOf(int32_t i) { return calendar->Sprite(i).IsShown() ? calendar->Sprite(i).Cell() : -1; }
    TCalendarScreen* calendar = nullptr;
};

// Year digits are checked from the ones place up, so 1440 reads 0, 4, 4, 1. The month cell is the
// month plus 7 (April gives 11) and the weekday cell is the weekday plus 1, with Sunday as 0
// (Thursday gives 5).
TEST_F(CalendarPlate, DateCellsAndTheDayPlaces) {
    Make();
    struct Case {
        int32_t year, month, day;
        int32_t monthCell, weekdayCell;
        int32_t year0, year1, year2, year3;
        int32_t dayOnes, dayTens;
        float dayOnesX;
    };
    // The last row overflows its places: 12345 / 1000 = 12 and 105 / 10 = 10 are not single
    // digits, so those places are hidden while the lower digits still show.
    const Case cases[] = {
        {1440, 4, 9, 11, 5, 0, 4, 4, 1, 9, -1, 139},        // Thursday
        {1440, 4, 10, 11, 6, 0, 4, 4, 1, 0, 1, 163},        // Friday
        {1440, 2, 29, 9, 7, 0, 4, 4, 1, 9, 2, 163},         // the leap day, a Saturday
        {2001, 12, 31, 19, 2, 1, 0, 0, 2, 1, 3, 163},       // Monday
        {12345, 13, 105, -1, -1, 5, 4, 3, -1, 5, -1, 163},  // no month, no digit above 9
    };
    for (const Case& c : cases) {
        // The order is day, month, year, the reverse of the table's columns.
        calendar->SetValues({c.day, c.month, c.year});
        const std::string name =
            std::to_string(c.year) + "/" + std::to_string(c.month) + "/" + std::to_string(c.day);
        EXPECT_EQ(CellOf(1), c.monthCell) << name;
        if (c.weekdayCell >= 0) {
            EXPECT_EQ(CellOf(2), c.weekdayCell) << name;
        }
        EXPECT_EQ(CellOf(3), c.year0) << name;
        EXPECT_EQ(CellOf(4), c.year1) << name;
        EXPECT_EQ(CellOf(5), c.year2) << name;
        EXPECT_EQ(CellOf(6), c.year3) << name;
        EXPECT_EQ(CellOf(7), c.dayOnes) << name;
        EXPECT_EQ(CellOf(8), c.dayTens) << name;
        // A one-digit day moves its ones digit left to 139; from day 10 on it stands at 163. The
        // tens element keeps its position at 133 even while hidden.
        EXPECT_FLOAT_EQ(calendar->Sprite(7).X(), calendar->PlateX() + c.dayOnesX) << name;
        EXPECT_FLOAT_EQ(calendar->Sprite(8).X(), calendar->PlateX() + 133) << name;
        EXPECT_FLOAT_EQ(calendar->Sprite(7).Y(), 6 + 30) << name;
    }
}

// Steps are 16 pixels. From -230 to 5 is 235 pixels, so 15 frames; from -300 it is 305 pixels, so
// 20. The way out adds a frame after reaching -300, which makes 21.
TEST_F(CalendarPlate, FirstSlideFromMinus230LaterOnesFromMinus300) {
    Make();
    calendar->SetValues({9, 4, 1440});
    EXPECT_TRUE(calendar->Operation(121, 0));
    EXPECT_FALSE(calendar->Operation(123, 0));
    EXPECT_EQ(Settle(*calendar), 15);
    EXPECT_FLOAT_EQ(calendar->PlateX(), 5);
    EXPECT_FLOAT_EQ(calendar->Sprite(3).X(), 5 + 97);
    EXPECT_FLOAT_EQ(calendar->Sprite(3).Y(), 6 + 23);
    // The layer counts elements, hidden ones included: day 9 shows no tens digit, yet all nine are
    // listed.
    EXPECT_EQ(host.canvas.GetLayer(20).size(), 9u);

    EXPECT_TRUE(calendar->Operation(123, 0));
    Frame();
    EXPECT_FLOAT_EQ(calendar->PlateX(), -11);
    EXPECT_EQ(Settle(*calendar), 20) << "21 frames out";
    EXPECT_FLOAT_EQ(calendar->PlateX(), -300);
    EXPECT_FALSE(calendar->Shown());
    EXPECT_TRUE(host.canvas.GetLayer(20).empty());

    calendar->Operation(121, 0);
    Frame();
    EXPECT_FLOAT_EQ(calendar->PlateX(), -284);
    EXPECT_EQ(Settle(*calendar), 19) << "20 frames in";
    EXPECT_FLOAT_EQ(calendar->PlateX(), 5);

    // Operation 124 slides out like 123 but then ends the task. After the 21 frames of the slide
    // the phase is 3 rather than 0, and two more passes take the task off the list, so the
    // calendar pointer must not be used after that.
    EXPECT_TRUE(calendar->Operation(124, 0));
    for (int f = 0; f < 21; ++f)
        Frame();
    EXPECT_EQ(calendar->GetPhase(), 3);
    Frame();
    Frame();
    EXPECT_EQ(tasks.Find(kCalendarScreenId), nullptr);
}

TEST_F(CalendarPlate, OpenCloseOpenGivesTheSamePicture) {
    Make();
    calendar->SetValues({10, 4, 1440});
    host.canvas.Invalidate();
    calendar->Operation(121, 0);
    Settle(*calendar);
    CheckShot(host.canvas, "calendar.png");
    const std::vector<uint32_t> first = Pixels(host.canvas);
    calendar->Operation(123, 0);
    Settle(*calendar);
    calendar->Operation(121, 0);
    Settle(*calendar);
    EXPECT_TRUE(first == Pixels(host.canvas));
    // Going from day 10 to day 9 with the plate open hides the tens digit and moves the ones
    // digit. One dirty redraw must clear both old places, which CheckShot then compares with a
    // full redraw.
    calendar->SetValues({9, 4, 1440});
    Frame();
    CheckShot(host.canvas, "calendar_9.png");
}

}  // namespace
