#pragma once

#include <cstdint>
#include <ctime>

namespace vd {

// Date-times are day counts: whole days since 30 December 1899, the fraction the time of day,
// in local time. Archives store local DOS times (ZIP, RAR 4) or UTC times (RAR 5, extended
// fields); all of them become this one form so that they compare with the files on disk.

// The day count of a local calendar date and time. Fields out of range give 0.
double EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                      int millisecond = 0);

// A packed DOS date-time (date in the high 16 bits). An impossible date or time (month 0, day
// 31 of a 30-day month, hour 24, ...) gives 0: such an entry looks ancient, so the file on disk
// is always archived again instead of being skipped on a guess. valid, when given, says which.
double DateTimeFromDos(uint32_t dosDateTime, bool* valid = nullptr);

// A UTC instant (seconds and nanoseconds since 1970) in the local time zone.
double DateTimeFromUnix(int64_t seconds, uint32_t nanoseconds = 0);

} // namespace vd
