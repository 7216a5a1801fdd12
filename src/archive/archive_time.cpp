/*
 * Turns packed DOS times and Unix times into day counts that can be compared directly.
 * DateTimeFromDos unpacks bit fields and DateTimeFromUnix gets local calendar fields from the C
 * library; both pass them to EncodeDateTime, which checks the ranges and does the arithmetic.
 * Failure is reported as 0 throughout.
 */
#include "archive_time.h"

namespace vd {

namespace {

bool isLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// Days from 1 January of year 1 to the given date (proleptic Gregorian), 0-based.
int64_t daysFromCivil(int year, int month, int day) {
    int64_t y = year - 1;
    // y counts the finished years. For a date in 2000 it is 1999, which adds 499 - 19 + 4 = 484
    // leap days.
    int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m)
        days += daysInMonth(year, m);
    return days + day - 1;
}

} // namespace

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                      int millisecond) {
    // The month is checked before daysInMonth runs, because that function indexes its table with
    // month - 1.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || millisecond < 0 || millisecond > 999)
        return 0;
    static const int64_t epoch = daysFromCivil(1899, 12, 30);
    double days = static_cast<double>(daysFromCivil(year, month, day) - epoch);
    double fraction =
        (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
    // Before the epoch the fraction counts away from zero, as the day-count convention does.
    return days >= 0 ? days + fraction : days - fraction;
}

double DateTimeFromDos(uint32_t dosDateTime, bool* valid) {
    int year = 1980 + static_cast<int>((dosDateTime >> 25) & 0x7f);
    int month = static_cast<int>((dosDateTime >> 21) & 0x0f);
    int day = static_cast<int>((dosDateTime >> 16) & 0x1f);
    int hour = static_cast<int>((dosDateTime >> 11) & 0x1f);
    int minute = static_cast<int>((dosDateTime >> 5) & 0x3f);
    // Seconds are stored halved, so a field of 30 becomes 60 and is refused by EncodeDateTime.
    int second = static_cast<int>(dosDateTime & 0x1f) * 2;
    double result = EncodeDateTime(year, month, day, hour, minute, second);
    // Years start at 1980 here, so a real date is far above 0 and 0 can only mean refusal.
    if (valid)
        *valid = result != 0;
    return result;
}

double DateTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
    time_t t = static_cast<time_t>(seconds);
    tm local{};
    if (!localtime_r(&t, &local))
        return 0;
    // A leap second (tm_sec 60) is held at 59, since EncodeDateTime would otherwise refuse the
    // whole time.
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                          static_cast<int>(nanoseconds / 1000000));
}

} // namespace vd
