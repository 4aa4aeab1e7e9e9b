/*
 * Turns seconds since 1970 into local calendar dates and formatted text, and local dates back into
 * seconds, with the C library's time zone rules. The functions that fill an out parameter also
 * return it.
 */
#include "core/time_helpers.h"

#include "core/wide_string.h"
#include "platform/clock.h"

namespace {
constexpr size_t kFormatTimeUnits = 128;
}

int64_t* CurrentTime(int64_t* out) {
    *out = plat::WallTime();
    return out;
}

std::tm* LocalTimeOf(int64_t t, std::tm* out) {
    std::time_t tt = static_cast<std::time_t>(t);
    return localtime_r(&tt, out);
}

std::u16string FormatTime(int64_t t, const std::u16string& format) {
    std::tm tm{};
    if (!LocalTimeOf(t, &tm))
        return std::u16string();
    // strftime works on UTF-8; the 128-unit limit applies to the UTF-16 result.
    std::string fmt = Utf16ToUtf8(format);
    // A UTF-16 unit needs at most three UTF-8 bytes, so the byte buffer is never tighter than the
    // unit limit.
    char buffer[kFormatTimeUnits * 3 + 1];
    size_t n = std::strftime(buffer, sizeof buffer, fmt.c_str(), &tm);
    // strftime gives 0 both for a result that is too long and for an empty one.
    if (n == 0)
        return std::u16string();
    std::u16string out = Utf8ToUtf16(std::string_view(buffer, n));
    if (out.size() >= kFormatTimeUnits)
        return std::u16string();
    return out;
}

int64_t* MakeTime(int64_t* out, int year, int month, int day, int hour, int minute, int second,
                  int dst_flag) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = dst_flag;
    // mktime carries fields that are out of range, so January 32 becomes February 1.
    std::time_t t = std::mktime(&tm);
    *out = t == static_cast<std::time_t>(-1) ? -1 : static_cast<int64_t>(t);
    return out;
}

int64_t* SystemTimeToTime(int64_t* out, const TSystemTime& st, int dst_flag) {
    // The 0 stored here is what HasTime reads as no time.
    if (st.year < 1900) {
        *out = 0;
        return out;
    }
    return MakeTime(out, st.year, st.month, st.day, st.hour, st.minute, st.second, dst_flag);
}

int64_t* FileTimeToTime(int64_t* out, int64_t file_time, int dst_flag) {
    std::tm tm{};
    if (!LocalTimeOf(file_time, &tm)) {
        *out = 0;
        return out;
    }
    TSystemTime st;
    st.year = tm.tm_year + 1900;
    st.month = tm.tm_mon + 1;
    st.day_of_week = tm.tm_wday;
    st.day = tm.tm_mday;
    st.hour = tm.tm_hour;
    st.minute = tm.tm_min;
    st.second = tm.tm_sec;
    return SystemTimeToTime(out, st, dst_flag);
}
