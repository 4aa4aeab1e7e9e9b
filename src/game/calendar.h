// The game's calendar arithmetic: leap years, day numbers counted from 1 January of year 1,
// weekdays (0 = Sunday), month lengths and the step to the next day.
#pragma once
#include <cstdint>

bool IsLeapYear(int32_t y);
// Day 1 is 1 January of year 1. A month outside 1-12 gives 0.
int32_t DayNumber(int32_t y, int32_t m, int32_t d);
// 0 Sunday .. 6 Saturday; 0 for a month outside 1-12.
int32_t Weekday(int32_t y, int32_t m, int32_t d);
// 0 for a month outside 1-12.
int32_t MonthDays(int32_t y, int32_t m);
// Steps to the next day in place; a month outside 1-12 leaves the date as it is.
void NextDay(int32_t& y, int32_t& m, int32_t& d);
