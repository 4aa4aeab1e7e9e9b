// Calendar arithmetic of the proleptic Gregorian calendar (day 1 is 1 January of year 1, a
// Monday; weekday 0 is Sunday). A month outside 1..12 never indexes the month table.
#pragma once
#include <cstdint>

bool IsLeapYear(int32_t y);
int32_t DayNumber(int32_t y, int32_t m, int32_t d);
int32_t Weekday(int32_t y, int32_t m, int32_t d);
int32_t MonthDays(int32_t y, int32_t m);
void NextDay(int32_t& y, int32_t& m, int32_t& d);
