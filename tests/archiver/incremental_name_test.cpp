/*
 * Checks the dated name given to an incremental archive and the recognition of such names later.
 * The builder takes the folder, stem and extension from the base name, and the recogniser accepts
 * eight digits followed by the same tail, whatever the day.
 */
#include "incremental_name.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

TEST(MakeIncrementalName, BuildsTheDatedNameBesideTheBase) {
    // tm_year counts from 1900 and tm_mon from zero, so month 5 is June and the date reads
    // 20240609.
    std::tm day{};
    day.tm_year = 2024 - 1900;
    day.tm_mon = 5;
    day.tm_mday = 9;
    struct Case {
        const char* base;
        const char* name;
    } cases[] = {
        {"/backup/myfiles.rar", "/backup/20240609 myfiles incremental.rar"},
        {"/backup/Week.Zip", "/backup/20240609 Week incremental.zip"},
        {"files.RAR", "20240609 files incremental.rar"},
        {"/b/my.rar.backup.zip", "/b/20240609 my.backup.zip incremental.rar"},
        {"/b/files.7z", "/b/20240609 files.7z incremental.zip"},
        {"/b.rar/x.zip", "/b.rar/20240609 x incremental.zip"}, // only the file name is searched
        {"", ""},
        {"   ", ""},
    };
    // In "my.rar.backup.zip" the first known extension is cut out and decides the type, leaving
    // "my.backup.zip" and ".rar".
    for (const auto& c : cases)
        EXPECT_EQ(MakeIncrementalName(c.base, day), c.name) << c.base;
}

TEST(IsIncrementalName, TakesAnyDayOfTheBasesNameAndNothingElse) {
    const std::string tail = IncrementalNameTail("/backup/docs.zip");
    EXPECT_EQ(tail, " docs incremental.zip");
    struct Case {
        const char* name;
        bool matches;
    } cases[] = {
        {"20240619 docs incremental.zip", true},
        {"19991231 docs incremental.zip", true},
        {"2024061 docs incremental.zip", false}, // seven digits
        {"2024061x docs incremental.zip", false},
        {"20240619 docs incremental.zip.par2", false}, // a companion, not the archive
        {"20240619 other incremental.zip", false},
        {"docs.zip", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsIncrementalName(c.name, tail), c.matches) << c.name;
    // A blank base has no incremental name, so a bare date must not match its tail.
    EXPECT_FALSE(IsIncrementalName("20240619", IncrementalNameTail("  ")));
}

} // namespace
} // namespace vd
