/*
 * Checks month lengths, day numbers, weekdays and next-day stepping against fixed tables and
 * against one another. The first table covers the first of each month in three years and steps
 * over each month's end; the second holds single steps around February and the year end. The last
 * test passes months outside 1 to 12, which must give 0 or leave the date alone, and years below
 * 1, whose weekday must stay within 0 to 6.
 */
#include "game/calendar.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Lengths, day numbers and weekdays of the first of each month, taken from a proleptic Gregorian
// calendar outside this code (day 1 = 1 January of year 1, weekday 0 = Sunday).
struct YearCase {
    int32_t year;
    int32_t lengths[12];
    int32_t firstDay[12];
    int32_t firstWeekday[12];
};

// The years cover the leap rules: 1900 divides by 100 but not by 400 and has no leap day, 2000
// divides by 400 and has one, 2001 is a common year. The columns agree with each other: 730180 -
// 730151 = 29 days for February 2000, and 730120 mod 7 = 6 is its first weekday.
constexpr YearCase kYears[] = {
    {1900,
     {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
     {693596, 693627, 693655, 693686, 693716, 693747, 693777, 693808, 693839, 693869, 693900, 693930},
     {1, 4, 4, 0, 2, 5, 0, 3, 6, 1, 4, 6}},
    {2000,
     {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
     {730120, 730151, 730180, 730211, 730241, 730272, 730302, 730333, 730364, 730394, 730425, 730455},
     {6, 2, 3, 6, 1, 4, 6, 2, 5, 0, 3, 5}},
    {2001,
     {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
     {730486, 730517, 730545, 730576, 730606, 730637, 730667, 730698, 730729, 730759, 730790, 730820},
     {1, 4, 4, 0, 2, 5, 0, 3, 6, 1, 4, 6}},
};

TEST(Calendar, MonthsOfThreeYears) {
    EXPECT_EQ(DayNumber(1, 1, 1), 1);
    EXPECT_EQ(Weekday(1, 1, 1), 1);
    for (const YearCase& c : kYears) {
        for (int32_t m = 1; m <= 12; ++m) {
            SCOPED_TRACE(testing::Message() << c.year << "-" << m);
            EXPECT_EQ(MonthDays(c.year, m), c.lengths[m - 1]);
            EXPECT_EQ(DayNumber(c.year, m, 1), c.firstDay[m - 1]);
            EXPECT_EQ(Weekday(c.year, m, 1), c.firstWeekday[m - 1]);
            // Stepping from the month's last day lands on the next month's first day.
            int32_t y = c.year, mm = m, d = c.lengths[m - 1];
            // NextDay changes its three arguments in place, so it works on copies and the table
            // row stays usable for the comparison.
            NextDay(y, mm, d);
            EXPECT_EQ(DayNumber(y, mm, d), DayNumber(c.year, m, c.lengths[m - 1]) + 1);
            EXPECT_EQ(d, 1);
            EXPECT_EQ(mm, m == 12 ? 1 : m + 1);
            EXPECT_EQ(y, m == 12 ? c.year + 1 : c.year);
        }
    }
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2004));
}

TEST(Calendar, NextDayAcrossFebruaryAndTheYearEnd) {
    struct Case {
        int32_t y, m, d;
        int32_t ny, nm, nd;
    };
    constexpr Case kCases[] = {
        {2000, 2, 28, 2000, 2, 29}, {2000, 2, 29, 2000, 3, 1},  {1900, 2, 28, 1900, 3, 1},
        {2001, 2, 28, 2001, 3, 1},  {2000, 12, 31, 2001, 1, 1}, {2000, 4, 30, 2000, 5, 1},
        {2000, 1, 15, 2000, 1, 16},
    };
    for (const Case& c : kCases) {
        int32_t y = c.y, m = c.m, d = c.d;
        NextDay(y, m, d);
        EXPECT_EQ((std::tuple{y, m, d}), (std::tuple{c.ny, c.nm, c.nd})) << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(Calendar, MonthOutsideTheYearReadsNoTable) {
    // 0 and 13 lie just outside the table on either side; -1 and 1000 would index far out of it.
    // Day 31 must come back unchanged as well.
    for (int32_t m : {0, 13, -1, 1000}) {
        EXPECT_EQ(MonthDays(2000, m), 0) << m;
        EXPECT_EQ(DayNumber(2000, m, 5), 0) << m;
        EXPECT_EQ(Weekday(2000, m, 5), 0) << m;
        int32_t y = 2000, mm = m, d = 31;
        NextDay(y, mm, d);
        EXPECT_EQ((std::tuple{y, mm, d}), (std::tuple{2000, m, 31})) << m;
    }
    // Years before 1 still give a weekday a name table can use.
    for (int32_t y : {0, -1, -400}) {
        // The % of C++ keeps the sign of the dividend, so -3 % 7 is -3. A day number below zero
        // has to be folded back into 0 to 6 before it can index a name table.
        const int32_t w = Weekday(y, 3, 1);
        EXPECT_GE(w, 0);
        EXPECT_LT(w, 7);
    }
}

}  // namespace
