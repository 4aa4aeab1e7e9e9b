/*
 * Counts the days of the whole years before y, then the earlier months, then d, and takes the
 * weekday from that count. The month table holds a 28-day February, so its users add the leap day
 * themselves.
 */
#include "game/calendar.h"

namespace {

constexpr uint8_t kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool ValidMonth(int32_t m) { return m >= 1 && m <= 12; }

// Scripts hand in any year, so the count runs in 64 bits and only the result is narrowed.
int64_t WideDayNumber(int32_t y, int32_t m, int32_t d) {
    if (!ValidMonth(m)) {
        return 0;
    }
    const int64_t before = static_cast<int64_t>(y) - 1;
    // For 1 March 2000, 1999 full years give 729635 + 499 - 19 + 4 = 730119; the months, the day
    // and the leap day make it 730180, and 730180 % 7 = 3, a Wednesday.
    int64_t n = before * 365 + before / 4 - before / 100 + before / 400;
    for (int32_t i = 0; i < m - 1; ++i) {
        n += kMonthLengths[i];
    }
    n += d;
    if (m >= 3 && IsLeapYear(y)) {
        n += 1;
    }
    return n;
}

}  // namespace

bool IsLeapYear(int32_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int32_t DayNumber(int32_t y, int32_t m, int32_t d) {
    return static_cast<int32_t>(static_cast<uint32_t>(WideDayNumber(y, m, d)));
}

int32_t Weekday(int32_t y, int32_t m, int32_t d) {
    // Kept in 0-6 for years before 1 too, since callers index name tables with it.
    const int64_t w = WideDayNumber(y, m, d) % 7;
    return static_cast<int32_t>(w < 0 ? w + 7 : w);
}

int32_t MonthDays(int32_t y, int32_t m) {
    if (!ValidMonth(m)) {
        return 0;
    }
    return kMonthLengths[m - 1] + ((m == 2 && IsLeapYear(y)) ? 1 : 0);
}

void NextDay(int32_t& y, int32_t& m, int32_t& d) {
    if (!ValidMonth(m)) {
        return;
    }
    // 28 February goes on to the leap test below; a day past the month's end, such as 31 April,
    // becomes the 1st of the next month.
    if (d < kMonthLengths[m - 1]) {
        ++d;
        return;
    }
    if (m == 2) {
        if (IsLeapYear(y) && d < 29) {
            d = 29;
        } else {
            m = 3;
            d = 1;
        }
    } else if (m == 12) {
        y = static_cast<int32_t>(static_cast<uint32_t>(y) + 1u);
        m = 1;
        d = 1;
    } else {
        ++m;
        d = 1;
    }
}
