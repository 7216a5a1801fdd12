#include "archive_time.h"
#include "temp_dir.h"
#include "zip_error.h"
#include "zip_name_encoding.h"
#include "zip_reader.h"
#include "zip_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <zlib.h>

namespace vd {
namespace {

const std::string fixtures = std::string(VD_FIXTURES_DIR) + "/archives/";

struct Expected {
    std::string name;
    uint64_t size;
    double time;
    bool isDirectory;
};

// The fixture's .tsv listing: name, size, stored DOS time, folder flag, notes.
std::vector<Expected> readListing(const std::string& tsv) {
    std::vector<Expected> out;
    std::ifstream in(tsv);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, size, when, dir;
        std::getline(fields, name, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, when, '\t');
        std::getline(fields, dir, '\t');
        int y, mo, d, h, mi, s;
        sscanf(when.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
        out.push_back({name, std::stoull(size), EncodeDateTime(y, mo, d, h, mi, s), dir == "1"});
    }
    return out;
}

class ZipFixtureListing : public testing::TestWithParam<const char*> {};

TEST_P(ZipFixtureListing, MatchesTheExpectedListing) {
    const std::string base = fixtures + GetParam();
    const auto expected = readListing(base + ".tsv");
    const auto entries = ListZipArchive(base + ".zip");
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].size, expected[i].size);
        EXPECT_DOUBLE_EQ(entries[i].time, expected[i].time);
        EXPECT_EQ(entries[i].isDirectory, expected[i].isDirectory);
    }
}

// Zip64 sizes beyond 4 GiB, a zero DOS date, data in front of the archive, UTF-8 names,
// backslash separators, folders marked only by attributes, encrypted members.
INSTANTIATE_TEST_SUITE_P(Fixtures, ZipFixtureListing,
                         testing::Values("zip_7zip_deflate", "zip_backslash_names", "zip_bad_crc",
                                         "zip_dir_data_descriptor", "zip_empty",
                                         "zip_leading_junk_1k", "zip_msdos_dirs",
                                         "zip_pkware_strong_encryption", "zip_utf8_names",
                                         "zip_winzip_aes256", "zip_zip64_eocd",
                                         "zip_zip64_size_over_4gib", "zip_zip64_streamed",
                                         "zip_zipcrypto", "zip_zipcrypto_mixed"));

TEST(ReadZipDirectory, RefusesWhatIsNotAZipArchive) {
    test::TempDir dir;
    const std::string cases[] = {
        fixtures + "zip_truncated.zip", // local header only, no directory
        fixtures + "rar5_stored.rar",   // another format
        dir.write("empty.zip", ""),     // nothing at all
        dir.file("missing.zip"),        // no file
        dir.path(),                     // a folder
    };
    for (const auto& path : cases)
        EXPECT_THROW(ListZipArchive(path), ZipError) << path;
}

TEST(ReadZipDirectory, ReportsADirectoryCutShort) {
    test::TempDir dir;
    test::RawZipMember m{"a.txt"};
    m.data = "abc";
    std::string bytes = test::BuildStoredZip({m, m});
    // Claim a directory one byte longer than there is room for before the end record.
    bytes[bytes.size() - 10] = static_cast<char>(bytes[bytes.size() - 10] + 1);
    auto path = dir.write("bad.zip", bytes);
    try {
        ListZipArchive(path);
        FAIL() << "no error";
    } catch (const ZipError& e) {
        EXPECT_NE(std::string(e.what()).find("bad.zip"), std::string::npos) << e.what();
    }
}

TEST(ReadZipDirectory, TakesTheStoredDosFieldsAsTheyAre) {
    test::TempDir dir;
    auto dos = [](int y, int mo, int d, int h, int mi, int s) {
        return std::pair<uint16_t, uint16_t>(((y - 1980) << 9) | (mo << 5) | d,
                                             (h << 11) | (mi << 5) | (s / 2));
    };
    test::RawZipMember summer{"summer"}, gap{"gap"}, impossible{"impossible"};
    std::tie(summer.dosDate, summer.dosTime) = dos(2024, 6, 19, 14, 30, 58);
    // 02:30 on the day clocks in Europe jump from 02:00 to 03:00: no such local time there, yet
    // the stored fields must come back unchanged whatever the time zone.
    std::tie(gap.dosDate, gap.dosTime) = dos(2024, 3, 31, 2, 30, 0);
    std::tie(impossible.dosDate, impossible.dosTime) = dos(2023, 2, 30, 10, 0, 0);
    auto path = dir.write("t.zip", test::BuildStoredZip({summer, gap, impossible}));
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    auto entries = ListZipArchive(path);
    unsetenv("TZ");
    tzset();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_DOUBLE_EQ(entries[0].time, EncodeDateTime(2024, 6, 19, 14, 30, 58));
    EXPECT_DOUBLE_EQ(entries[1].time, EncodeDateTime(2024, 3, 31, 2, 30, 0));
    // An impossible date reads as 0, so the file on disk always counts as changed.
    EXPECT_DOUBLE_EQ(entries[2].time, 0.0);
}

TEST(ReadZipDirectory, BringsNamesToUtf8) {
    test::TempDir dir;
    test::RawZipMember cp437{"gr\x81n\\s\x84tze.txt"}; // "grün\sätze.txt" in code page 437
    cp437.madeBy = 0x0014;                             // MS-DOS
    test::RawZipMember flagged{"\xc3\xa9t\xc3\xa9.txt", 0x0800};
    // Info-ZIP's Unicode path field overrides a name in another code page when its CRC fits.
    test::RawZipMember unicodePath{"x\x82.txt"};
    const std::string utf8Name = "x\xc3\xa9-long.txt";
    auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("x\x82.txt"), 6));
    std::string body =
        std::string(1, '\x01') + std::string(reinterpret_cast<char*>(&crc), 4) + utf8Name;
    unicodePath.extra =
        std::string("\x75\x70", 2) + static_cast<char>(body.size()) + std::string(1, '\0') + body;
    auto path = dir.write("n.zip", test::BuildStoredZip({cp437, flagged, unicodePath}));
    auto entries = ListZipArchive(path);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "gr\xc3\xbcn/s\xc3\xa4tze.txt");
    EXPECT_EQ(entries[1].name, "\xc3\xa9t\xc3\xa9.txt");
    EXPECT_EQ(entries[2].name, utf8Name);
}

TEST(ZipNameToUtf8, KeepsValidUtf8AndConvertsTheRest) {
    struct Case {
        std::string raw;
        bool flag;
        std::string expected;
    } cases[] = {
        {"plain.txt", false, "plain.txt"},
        {"\xe2\x82\xac", false, "\xe2\x82\xac"},             // valid UTF-8 without the flag
        {"\xc0\xaf", false, "\xe2\x94\x94\xc2\xbb"},         // overlong '/' is not UTF-8
        {"\xed\xa0\x80", false, "\xcf\x86\xc3\xa1\xc3\x87"}, // a surrogate is not UTF-8
        {"\xff", false, "\xc2\xa0"},
        {"\xff", true, "\xff"}, // the flag is trusted
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZipNameToUtf8(c.raw, c.flag), c.expected) << c.raw;
}

} // namespace
} // namespace vd
