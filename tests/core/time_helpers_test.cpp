/*
 * Checks that conversions through local time and file time lead back to the same seconds, and what
 * dates before 1970 and overlong formats give.
 */
#include "core/time_helpers.h"

#include <gtest/gtest.h>

TEST(TimeHelpers, LocalTimeRoundTrips) {
    const int64_t t = 1600000000;  // 2020-09-13 UTC
    std::tm tm{};
    ASSERT_NE(LocalTimeOf(t, &tm), nullptr);
    int64_t back = 0;
    // std::tm counts years from 1900 and months from 0, while MakeTime takes calendar numbers.
    MakeTime(&back, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, -1);
    EXPECT_EQ(back, t);
    int64_t through_file_time = 0;
    EXPECT_EQ(*FileTimeToTime(&through_file_time, t, -1), t);

    TSystemTime old;
    old.year = 1899;
    old.month = 12;
    old.day = 31;
    int64_t out = 5;
    EXPECT_EQ(*SystemTimeToTime(&out, old, -1), 0);

    EXPECT_EQ(FormatTime(t, u"%Y"), u"2020");
    EXPECT_EQ(FormatTime(t, u""), u"");
    EXPECT_EQ(FormatTime(t, std::u16string(200, u'x')), u"");  // longer than the 128-unit result

    int64_t now = 0;
    CurrentTime(&now);
    // The two clock readings may fall in different seconds.
    EXPECT_NEAR(static_cast<double>(now), static_cast<double>(std::time(nullptr)), 2.0);
}
