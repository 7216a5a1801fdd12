#include "archive_time.h"
#include "file_utils.h"
#include "temp_dir.h"
#include "zip_error.h"
#include "zip_name_encoding.h"
#include "zip_reader.h"
#include "zip_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <zip.h>
#include <zlib.h>

namespace vd {
namespace {

const std::string fixtures = std::string(VD_FIXTURES_DIR) + "/archives/";

struct Expected {
    std::string name;
    uint64_t size;
    double time;
    bool isDirectory;
    bool hasUtcTime;
    int64_t utcSeconds;
    bool isLink;
};

// The whole seconds of a note's UTC time, "key=YYYY-MM-DDTHH:MM:SS[.fraction]Z"; false when the
// notes have no such key.
bool noteSeconds(const std::string& notes, const std::string& key, int64_t& seconds) {
    const size_t at = notes.find(key + "=");
    if (at == std::string::npos)
        return false;
    tm t{};
    EXPECT_EQ(sscanf(notes.c_str() + at + key.size() + 1, "%d-%d-%dT%d:%d:%d", &t.tm_year,
                     &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec),
              6)
        << notes;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    seconds = timegm(&t);
    return true;
}

// The fixture's .tsv listing: name, size, stored DOS time, folder flag, notes (with the UTC
// times of the extra fields).
std::vector<Expected> readListing(const std::string& tsv) {
    std::vector<Expected> out;
    std::ifstream in(tsv);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, size, when, dir, notes;
        std::getline(fields, name, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, when, '\t');
        std::getline(fields, dir, '\t');
        std::getline(fields, notes, '\t');
        int y, mo, d, h, mi, s;
        sscanf(when.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
        int64_t utc = 0;
        const bool hasUtc =
            noteSeconds(notes, "ut_mtime", utc) || noteSeconds(notes, "ntfs_mtime", utc);
        out.push_back({name, std::stoull(size), EncodeDateTime(y, mo, d, h, mi, s), dir == "1",
                       hasUtc, utc, notes.find("symlink") != std::string::npos});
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
        EXPECT_EQ(entries[i].hasUtcTime, expected[i].hasUtcTime);
        EXPECT_EQ(entries[i].utcSeconds, expected[i].utcSeconds);
        EXPECT_EQ(entries[i].isLink, expected[i].isLink);
    }
    // Every member's local header is where the entry says, data in front or Zip64 alike.
    const std::string bytes = ReadFileToString(base + ".zip");
    for (const ArchiveEntry& e : entries) {
        ASSERT_LE(e.localHeaderOffset + 4, bytes.size()) << e.name;
        EXPECT_EQ(bytes.substr(e.localHeaderOffset, 4), std::string("PK\x03\x04", 4)) << e.name;
    }
    // The packed size, CRC and method are libzip's reading of the same directory, where libzip
    // opens the archive at all (not with data in front of it). The method is the directory's
    // own: 99 for WinZip's AES, where libzip tells the one inside.
    int error = 0;
    zip_t* za = zip_open((base + ".zip").c_str(), ZIP_RDONLY, &error);
    if (!za)
        return;
    ASSERT_EQ(zip_get_num_entries(za, 0), static_cast<zip_int64_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].name);
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(za, i, 0, &st), 0);
        const bool aes = st.encryption_method == ZIP_EM_AES_128 ||
                         st.encryption_method == ZIP_EM_AES_192 ||
                         st.encryption_method == ZIP_EM_AES_256;
        EXPECT_EQ(entries[i].packedSize, st.comp_size);
        EXPECT_EQ(entries[i].crc, st.crc);
        EXPECT_EQ(entries[i].method, aes ? 99 : st.comp_method);
    }
    zip_discard(za);
}

// Zip64 sizes beyond 4 GiB, a zero DOS date, data in front of the archive, UTF-8 names,
// backslash separators, folders marked only by attributes, encrypted members, UTC times of
// extended-timestamp and NTFS fields, links.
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

std::string le16(uint16_t v) {
    return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
}
std::string le32(uint32_t v) {
    return le16(static_cast<uint16_t>(v)) + le16(static_cast<uint16_t>(v >> 16));
}
std::string le64(uint64_t v) {
    return le32(static_cast<uint32_t>(v)) + le32(static_cast<uint32_t>(v >> 32));
}
std::string extraField(uint16_t id, const std::string& body) {
    return le16(id) + le16(static_cast<uint16_t>(body.size())) + body;
}
// Info-ZIP's extended timestamp as the central directory has it.
std::string utField(uint8_t flags, const std::string& times) {
    return extraField(0x5455, std::string(1, static_cast<char>(flags)) + times);
}
// The NTFS field with the given attributes (tag, size, bytes).
std::string ntfsField(const std::string& attributes) {
    return extraField(0x000A, le32(0) + attributes);
}
std::string ntfsTimes(uint64_t mtime) {
    return le16(1) + le16(24) + le64(mtime) + le64(mtime + 1) + le64(mtime + 2);
}
// FILETIME of a Unix time: 100 ns steps since 1601.
uint64_t fileTime(int64_t unixSeconds, uint32_t steps = 0) {
    return static_cast<uint64_t>(unixSeconds + 11644473600) * 10000000 + steps;
}

TEST(ReadZipDirectory, TakesTheUtcTimeOfTheExtraFields) {
    test::TempDir dir;
    constexpr uint16_t dos2024 = (2024 - 1980) << 9 | 6 << 5 | 19;
    constexpr uint16_t dos2040 = (2040 - 1980) << 9 | 1 << 5 | 1;
    struct Case {
        const char* what;
        std::string extra;
        uint16_t dosDate;
        bool hasUtcTime;
        int64_t utcSeconds;
    } cases[] = {
        {"no field", "", dos2024, false, 0},
        {"extended timestamp", utField(0x01, le32(1718800259)), dos2024, true, 1718800259},
        {"extended timestamp with more flags", utField(0x07, le32(1718800259)), dos2024, true,
         1718800259},
        {"extended timestamp without a modification time", utField(0x02, le32(1718800259)), dos2024,
         false, 0},
        {"extended timestamp cut short", utField(0x01, "\x01\x02\x03"), dos2024, false, 0},
        // Bit 31 set: before 1970, unless the DOS date is past January 2038.
        {"extended timestamp before 1970", utField(0x01, le32(0xFFFF0000)), dos2024, true, -65536},
        {"extended timestamp after 2038", utField(0x01, le32(0x83AA7E80)), dos2040, true,
         0x83AA7E80},
        {"NTFS", ntfsField(ntfsTimes(fileTime(1379416405, 5875619))), dos2024, true, 1379416405},
        {"NTFS before 1970, cut towards the past", ntfsField(ntfsTimes(fileTime(-2, 5000000))),
         dos2024, true, -2},
        {"NTFS after another attribute",
         ntfsField(le16(7) + le16(3) + "abc" + ntfsTimes(fileTime(1000))), dos2024, true, 1000},
        {"NTFS times cut short", ntfsField(le16(1) + le16(16) + le64(fileTime(5)) + le64(0)),
         dos2024, false, 0},
        {"NTFS attribute larger than the field", ntfsField(le16(1) + le16(200) + le64(0)), dos2024,
         false, 0},
        {"extended timestamp wins over NTFS",
         ntfsField(ntfsTimes(fileTime(1000))) + utField(0x01, le32(2000)), dos2024, true, 2000},
        {"field larger than the extra block", utField(0x01, le32(1000)).substr(0, 6), dos2024,
         false, 0},
    };
    for (const auto& c : cases) {
        test::RawZipMember member{"a.txt"};
        member.extra = c.extra;
        member.dosDate = c.dosDate;
        const auto entries = ListZipArchive(dir.write("t.zip", test::BuildStoredZip({member})));
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(entries[0].hasUtcTime, c.hasUtcTime) << c.what;
        EXPECT_EQ(entries[0].utcSeconds, c.utcSeconds) << c.what;
    }
}

// What "version made by" says of the writer's system decides how names, attributes and '\' are
// read: Unix-like systems store the bytes of their names and Unix modes, DOS-like ones code page
// 437 names, MS-DOS attributes and '\' separators.
TEST(ReadZipDirectory, TheWritersSystemDecidesNamesFoldersAndLinks) {
    test::TempDir dir;
    constexpr uint32_t link = 0120777u << 16, folder = 0040755u << 16, file = 0100644u << 16;
    struct Case {
        std::string stored;
        uint16_t host;
        uint32_t attributes;
        std::string name;
        bool isDirectory;
        bool isLink;
    } cases[] = {
        {"caf\xe9.txt", 3, file, "caf\xe9.txt", false, false},      // Unix
        {"caf\xe9.txt", 19, file, "caf\xe9.txt", false, false},     // OS X
        {"caf\xe9.txt", 0, 0, "caf\xce\x98.txt", false, false},     // MS-DOS
        {"caf\xe9.txt", 11, 0, "caf\xce\x98.txt", false, false},    // NTFS
        {"caf\xc3\xa9.txt", 0, 0, "caf\xc3\xa9.txt", false, false}, // UTF-8 from anywhere
        {"a\\b.txt", 3, file, "a\\b.txt", false, false},
        {"a\\b.txt", 0, 0, "a/b.txt", false, false},
        {"a\\b.txt", 10, 0, "a/b.txt", false, false},
        {"a\\b.txt", 14, 0, "a/b.txt", false, false},
        {"link", 3, link, "link", false, true},
        {"link", 19, link, "link", false, true},
        {"link", 0, link, "link", false, false},
        {"folder", 3, folder, "folder", true, false},
        {"folder", 0, 0x10, "folder", true, false},
        {"folder", 3, 0x10, "folder", false, false},
        {"folder", 0, folder, "folder", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored + " host " + std::to_string(c.host));
        test::RawZipMember member{c.stored};
        member.madeBy = static_cast<uint16_t>(c.host << 8 | 20);
        member.externalAttributes = c.attributes;
        const auto entries = ListZipArchive(dir.write("h.zip", test::BuildStoredZip({member})));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, c.name);
        EXPECT_EQ(entries[0].isDirectory, c.isDirectory);
        EXPECT_EQ(entries[0].isLink, c.isLink);
    }
}

TEST(ZipMemberName, KeepsValidUtf8AndUnixBytesAndConvertsTheRest) {
    struct Case {
        std::string raw;
        bool flag;
        int host;
        std::string expected;
    } cases[] = {
        {"plain.txt", false, 0, "plain.txt"},
        {"\xe2\x82\xac", false, 0, "\xe2\x82\xac"},             // valid UTF-8 without the flag
        {"\xc0\xaf", false, 0, "\xe2\x94\x94\xc2\xbb"},         // overlong '/' is not UTF-8
        {"\xed\xa0\x80", false, 0, "\xcf\x86\xc3\xa1\xc3\x87"}, // a surrogate is not UTF-8
        {"\xff", false, 0, "\xc2\xa0"},
        {"\xff", false, 6, "\xc2\xa0"}, // OS/2
        {"\xff", false, 3, "\xff"},     // Unix keeps its bytes
        {"\xc0\xaf", false, 19, "\xc0\xaf"},
        {"\xff", true, 0, "\xff"}, // the flag is trusted
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZipMemberName(c.raw, c.flag, c.host), c.expected) << c.raw << " " << c.host;
}

} // namespace
} // namespace vd
