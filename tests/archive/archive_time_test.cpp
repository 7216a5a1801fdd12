/*
 * These tests pin the conversion of calendar, DOS and Unix times to day numbers, and the
 * separators of archive names. Day numbers count from 1899-12-30 with the time of day as the
 * fraction, and an impossible date also gives 0.0. The Unix case changes the process-wide time
 * zone and puts it back at its end.
 */
#include "archive_entry.h"
#include "archive_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace vd {
namespace {

TEST(EncodeDateTime, KnownDayCounts) {
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1, 0, 0, 0), 2.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 12, 0, 0), 36526.5);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2024, 2, 29, 6, 0, 0), 45351.25);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2023, 2, 29, 0, 0, 0), 0.0); // no such day
    EXPECT_DOUBLE_EQ(EncodeDateTime(2023, 1, 1, 24, 0, 0), 0.0);
}

TEST(DateTimeFromDos, DecodesAndRejectsImpossibleDates) {
    // The fields go in unchecked: 13, 25 and 61 still fit their 4, 5 and 6 bits, so a bad value
    // reaches the decoder without spilling into its neighbour.
    auto pack = [](int y, int mo, int d, int h, int mi, int s) {
        return static_cast<uint32_t>(((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) |
                                     (mi << 5) | (s / 2));
    };
    bool valid = false;
    EXPECT_DOUBLE_EQ(DateTimeFromDos(pack(2000, 1, 1, 12, 0, 0), &valid), 36526.5);
    EXPECT_TRUE(valid);
    struct Case {
        uint32_t dos;
    } invalid[] = {{0},
                   {pack(2001, 2, 29, 0, 0, 0)},
                   {pack(2000, 13, 1, 0, 0, 0)},
                   {pack(2000, 1, 1, 25, 0, 0)},
                   {pack(2000, 1, 1, 0, 61, 0)}};
    // valid enters the loop true, so the first case shows that a failure clears it.
    for (auto c : invalid) {
        EXPECT_DOUBLE_EQ(DateTimeFromDos(c.dos, &valid), 0.0) << std::hex << c.dos;
        EXPECT_FALSE(valid);
    }
}

TEST(DateTimeFromUnix, UsesTheLocalTimeZone) {
    const char* old = std::getenv("TZ");
    // Copied because setenv may overwrite the storage that getenv points to.
    std::string saved = old ? old : "";
    setenv("TZ", "UTC-2", 1); // two hours east of UTC
    tzset();
    // 2000-01-01 10:00 UTC is 12:00 local.
    EXPECT_DOUBLE_EQ(DateTimeFromUnix(946720800), 36526.5);
    old ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();
}

TEST(NativeArchiveName, BringsEitherSeparatorToTheNativeOne) {
    EXPECT_EQ(NativeArchiveName("a\\b/c.txt", true), "a/b/c.txt");
    EXPECT_EQ(NativeArchiveName("a\\b/c.txt", false), "a\\b/c.txt");
    EXPECT_EQ(NativeArchiveName("plain", true), "plain");
}

} // namespace
} // namespace vd
