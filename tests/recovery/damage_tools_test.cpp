/*
 * Pins down which bytes the damage tools change, by how much, and what they report. The run is
 * computed from the file's length alone, and a function supplied by the caller gives the amount
 * taken from each byte, so tests can predict every byte of the result. The later tests use the
 * positions and counts that the first one establishes, from a 1000-byte file up to one of three
 * gigabytes. Files that cannot be opened must raise an error and leave no message.
 */
#include "damage_tools.h"
#include "fake_user_interface.h"
#include "file_utils.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vd {
namespace {

// The figures fit a start one before a tenth of the length and a count of four hundredths, each
// rounded. For 1000 bytes that is 100 - 1 = 99 and 40.
TEST(DamageRuns, RoundToTheNearestWithHalvesToEven) {
    struct Case {
        uint64_t length;
        // Signed, because an empty file gives 0 - 1 = -1. Its count is 0, so that position is not
        // used.
        int64_t offset;
        uint64_t count;
    };
    const Case archive[] = {
        {0, -1, 0},     {12, 0, 0},
        {13, 0, 1},     {15, 1, 1}, // 1.5 rounds to 2
        {25, 1, 1},                 // 2.5 rounds to 2
        {35, 3, 1},                 // 3.5 rounds to 4
        {1000, 99, 40}, {3221225472, 322122546, 128849019},
    };
    for (const auto& c : archive) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(ArchiveDamageRun(c.length).offset, c.offset);
        EXPECT_EQ(ArchiveDamageRun(c.length).count, c.count);
    }
    // For a PAR2 file the start is fixed and only the count grows, by one for each hundred bytes.
    // 50 is half a step and goes to the even 0, while 150 and 250 both give 2.
    const std::pair<uint64_t, uint64_t> par2[] = {{0, 0},   {50, 0},  {51, 1},
                                                  {150, 2}, {250, 2}, {10000, 100}};
    for (const auto& [length, count] : par2) {
        EXPECT_EQ(Par2DamageRun(length).offset, 49);
        EXPECT_EQ(Par2DamageRun(length).count, count) << length;
    }
}

// Amounts 0, 1, ..., 19, 0, 1, ...
DamageAmount counting() {
    // The counter lives in the returned function, so each call of counting() starts again at 0.
    return [n = 0u]() mutable { return n++ % 20; };
}

// Gives 3, 10, 17 and so on, wrapping at 256. Neighbouring bytes differ, so a run shifted by one
// place would be noticed.
std::string bytes(size_t length) {
    std::string s(length, '\0');
    for (size_t i = 0; i < length; ++i)
        s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

TEST(DamageArchive, LowersTheRunAndNothingElse) {
    test::TempDir dir;
    const std::string original = bytes(1000);
    const std::string archive = dir.write("data.zip", original);
    test::FakeUserInterface ui;
    DamageArchive(ui, archive, counting());

    const std::string damaged = ReadFileToString(archive);
    ASSERT_EQ(damaged.size(), original.size());
    for (size_t i = 0; i < damaged.size(); ++i) {
        // Byte 99 is lowered by 0, byte 118 by 19 and byte 119 by 0 again. Byte 139 is the first
        // one after the run of 40.
        const unsigned lowered = i >= 99 && i < 139 ? (i - 99) % 20 : 0;
        // The subtraction is done in int and can fall below zero, so both sides are brought back
        // to one byte before they are compared.
        ASSERT_EQ(static_cast<unsigned char>(damaged[i]),
                  static_cast<unsigned char>(original[i] - lowered))
            << i;
    }
    EXPECT_EQ(ui.messageTitles(),
              std::vector<std::string>{"Archive file has been successfully damaged (40 chars)"});
}

// Thirteen bytes is the shortest length with a run, one byte at position 0. There 2 - 5 wraps to
// 0xfd. With 12 bytes or none the count is 0, which still ends in the success message.
TEST(DamageArchive, ByteValuesWrapAroundAndShortFilesStayAsTheyAre) {
    test::TempDir dir;
    test::FakeUserInterface ui;
    const std::string thirteen = dir.write("13.rar", std::string(1, '\x02') + std::string(12, 'x'));
    DamageArchive(ui, thirteen, [] { return 5u; });
    EXPECT_EQ(ReadFileToString(thirteen), std::string(1, '\xfd') + std::string(12, 'x'));
    EXPECT_EQ(ui.last().title, "Archive file has been successfully damaged (1 chars)");

    for (const std::string& content : {std::string(), std::string(12, 'x')}) {
        const std::string file = dir.write("short.rar", content);
        DamageArchive(ui, file, [] { return 5u; });
        EXPECT_EQ(ReadFileToString(file), content);
        EXPECT_EQ(ui.last().title, "Archive file has been successfully damaged (0 chars)");
    }
}

// The tool is given the archive's path and finds the set itself. For 10000 bytes the run covers
// positions 49 to 148, and the archive stays as it was.
TEST(DamagePar2, DamagesThePar2FileFoundBesideTheArchive) {
    test::TempDir dir;
    test::FakeUserInterface ui;
    const std::string archive = dir.write("data.zip", "zip");
    const std::string original = bytes(10000);
    const std::string par2 = dir.write("data.zip.par2", original);
    DamagePar2(ui, archive, [] { return 1u; });

    const std::string damaged = ReadFileToString(par2);
    ASSERT_EQ(damaged.size(), original.size());
    for (size_t i = 0; i < damaged.size(); ++i)
        ASSERT_EQ(damaged[i], static_cast<char>(original[i] - (i >= 49 && i < 149 ? 1 : 0))) << i;
    EXPECT_EQ(ReadFileToString(archive), "zip");
    EXPECT_EQ(ui.last().title, "PAR2 file has been successfully damaged (100 chars)");
}

// Covers a missing PAR2 file, a folder in the archive's place and a missing archive. Opening must
// not create the file, and the error goes to the caller without any message.
TEST(DamageTools, FilesThatCannotBeOpenedAreReportedAndNothingIsWritten) {
    test::TempDir dir;
    test::FakeUserInterface ui;
    const std::string archive = dir.write("data.zip", "zip");
    try {
        DamagePar2(ui, archive);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find(archive + ".PAR2"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(archive + ".PAR2"));

    std::filesystem::create_directories(dir.file("folder.rar"));
    EXPECT_THROW(DamageArchive(ui, dir.file("folder.rar")), FileError);
    EXPECT_THROW(DamageArchive(ui, dir.file("missing.rar")), FileError);
    EXPECT_TRUE(ui.entries.empty());
}

TEST(DamageTools, AMultiGigabyteArchiveIsDamagedInPlace) {
    test::TempDir dir;
    const std::string archive = dir.file("big.rar");
    // The cast comes before the shift because 3 << 30 does not fit into a 32-bit int.
    const off_t length = off_t(3) << 30;
    {
        // Extending an empty file makes it read as zeros without three gigabytes being written. It
        // is closed before the tool opens it.
        int fd = open(archive.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, length), 0);
        close(fd);
    }
    test::FakeUserInterface ui;
    DamageArchive(ui, archive, [] { return 1u; });
    EXPECT_EQ(ui.last().title, "Archive file has been successfully damaged (128849019 chars)");
    EXPECT_EQ(std::filesystem::file_size(archive), static_cast<uintmax_t>(length));

    // Zero bytes lowered by one; the bytes either side of the run are untouched.
    int fd = open(archive.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Reads one byte at a 64-bit position without loading the file, and fails the test if nothing
    // could be read there.
    auto byteAt = [&](off_t offset) {
        unsigned char b = 0;
        EXPECT_EQ(pread(fd, &b, 1, offset), 1);
        return b;
    };
    // The same start and count that DamageRuns expects for this length.
    const off_t start = 322122546;
    const off_t end = start + 128849019;
    EXPECT_EQ(byteAt(start - 1), 0);
    EXPECT_EQ(byteAt(start), 255);
    // A place one mebibyte into the run shows that the work goes on beyond the beginning.
    EXPECT_EQ(byteAt(start + (1 << 20)), 255);
    EXPECT_EQ(byteAt(end - 1), 255);
    EXPECT_EQ(byteAt(end), 0);
    close(fd);
}

} // namespace
} // namespace vd
