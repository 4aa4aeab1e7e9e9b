/*
 * Every count here takes month lengths from MonthDays, so the leap day is added in one place.
 */
#include "game/calendar_shell_tmp.h"

namespace {
constexpr int32_t kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}

bool IsLeapYear(int32_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int32_t MonthDays(int32_t y, int32_t m) {
    if (m < 1 || m > 12)
        return 0;
    return kMonthLengths[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
}

int32_t DayNumber(int32_t y, int32_t m, int32_t d) {
    const int64_t p = int64_t(y) - 1;
    int64_t n = p * 365 + p / 4 - p / 100 + p / 400;
    for (int32_t i = 1; i < m && i <= 12; ++i)
        n += MonthDays(y, i);
    return int32_t(n + d);
}

int32_t Weekday(int32_t y, int32_t m, int32_t d) {
    const int32_t r = DayNumber(y, m, d) % 7;
    return r < 0 ? r + 7 : r;
}

void NextDay(int32_t& y, int32_t& m, int32_t& d) {
    // A month outside 1-12 has length 0, so a positive day carries at once. 31 December 1999
    // becomes day 32, then month 13, then 1 January 2000.
    if (++d > MonthDays(y, m)) {
        d = 1;
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
}
