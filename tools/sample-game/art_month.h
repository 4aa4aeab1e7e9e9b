// The month's pictures beyond a cell's word: the schedule's calendar, activity icons and
// pictures, the date plate, and the labels written on the money window, the name plate, the body
// panel and the status card. The label tables are in the panels' own pixels so that a test can
// hold them against the digits the screens place on the same panels.
#pragma once
#include <cstddef>
#include <string>

#include "canvas.h"

namespace sample {

// Money window (w_money cell 0): its digits stand at x 91-167, y 15-30.
inline constexpr PanelText kMoneyTexts[] = {{8, 16, "GOLD", 2}, {170, 16, "G", 2}};
// Name plate (w_name cell 0, from its top 30 pixels below its place): the age's digits at x 49-71,
// y 45-60, the money's at x 89-165, y 48-63; the second name line ends at y 45.
inline constexpr PanelText kPlateTexts[] = {{7, 46, "AGE", 2}, {168, 49, "G", 2}};
// Body panel (w_name cell 1): height and weight on the upper line of digits (y 35-50), bust,
// waist and hips on the lower (y 56-71); each named above or below its digits, with its unit.
// The panel ends at y 86, two pixels under the lower names' shadow and its border.
inline constexpr PanelText kBodyTexts[] = {
    {74, 25, "HEIGHT", 1, Align::Right},
    {137, 25, "WEIGHT", 1, Align::Right},
    {77, 39, "CM"},
    {140, 39, "KG"},
    {47, 73, "BUST", 1, Align::Centre},
    {106, 73, "WAIST", 1, Align::Centre},
    {165, 73, "HIPS", 1, Align::Centre},
    {67, 60, "CM"},
    {126, 60, "CM"},
    {185, 60, "CM"},
};
// Status card (w_stat2 cell 0): the birthday's year, month and day digits at x 71-121, 128-152
// and 163-187, y 17-32; the blood mark at (71, 41).
inline constexpr PanelText kCardTexts[] = {
    {6, 21, "BIRTHDAY"},
    {6, 47, "BLOOD TYPE"},
    {96, 6, "YEAR", 1, Align::Centre},
    {140, 6, "MONTH", 1, Align::Centre},
    {175, 6, "DAY", 1, Align::Centre},
};

// The names the date plate writes (w_date cells 1-7 and 8-19, at scale 2).
inline constexpr const char* kWeekdayNames[7] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                                 "THURSDAY", "FRIDAY", "SATURDAY"};
inline constexpr const char* kMonthNames[12] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                                "MAY",       "JUNE",     "JULY",     "AUGUST",
                                                "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};

// What an activity code (0-23) is called.
std::string ActivityName(int code);

// Painters for SheetSpec::paint.
void PaintCalendar(Canvas& atlas, int n, int x, int y, int w, int h);  // w_schd1
void PaintPicture(Canvas& atlas, int n, int x, int y, int w, int h);   // w_schd3
void PaintDate(Canvas& atlas, int n, int x, int y, int w, int h);      // w_date
void PaintCard(Canvas& atlas, int n, int x, int y, int w, int h);      // w_stat2
void PaintMoney(Canvas& atlas, int n, int x, int y, int w, int h);     // w_money
void PaintPlates(Canvas& atlas, int n, int x, int y, int w, int h);    // w_name

}  // namespace sample
