// Calendar-time helpers: the current time, local broken-down time, formatting, and the
// turn of file times into seconds since 1970 through local time.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

// A calendar date and time as the file-time conversions hand it on (month 1-12).
struct TSystemTime {
    int year = 0, month = 0, day_of_week = 0, day = 0;
    int hour = 0, minute = 0, second = 0, milliseconds = 0;
};

int64_t* CurrentTime(int64_t* out);
// A stored time of 0 holds no time (an empty save slot, a file without a date).
inline bool HasTime(int64_t t) { return t != 0; }
// The local broken-down time of t copied into out; null when the conversion fails.
std::tm* LocalTimeOf(int64_t t, std::tm* out);
// strftime of the local time of t (a 128-unit result); "" when the conversion fails.
std::u16string FormatTime(int64_t t, const std::u16string& format);
// mktime of a local date (month 1-12); dst_flag -1 lets the library decide.
int64_t* MakeTime(int64_t* out, int year, int month, int day, int hour, int minute, int second, int dst_flag);
// 0 when the year is below 1900, otherwise MakeTime of its fields.
int64_t* SystemTimeToTime(int64_t* out, const TSystemTime& st, int dst_flag);
// A file time (seconds since 1970, UTC) through local time back to seconds; 0 on failure.
int64_t* FileTimeToTime(int64_t* out, int64_t file_time, int dst_flag);
