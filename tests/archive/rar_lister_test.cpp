#include "archive_time.h"
#include "rar_lister.h"
#include "temp_dir.h"
#include "time_zone_scope.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <zlib.h>

namespace fs = std::filesystem;

namespace vd {
namespace {

const std::string FixtureDir = std::string(VD_FIXTURES_DIR) + "/archives/";
// Central European time with summer time: RAR 5's UTC times must move by one or two hours.
const char* const TestZone = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr double OneMillisecond = 1.0 / 86400000.0;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DDTHH:MM:SS[.ffffff][Z]"; a trailing Z means UTC.
double parseTime(const std::string& text) {
    int y, mo, d, h, mi, sec, used = 0;
    EXPECT_EQ(
        std::sscanf(text.c_str(), "%d-%d-%d%*1[ T]%d:%d:%d%n", &y, &mo, &d, &h, &mi, &sec, &used),
        6)
        << text;
    std::string rest = text.substr(static_cast<size_t>(used));
    bool utc = !rest.empty() && rest.back() == 'Z';
    if (utc)
        rest.pop_back();
    double fraction = rest.empty() ? 0 : std::stod("0" + rest);
    if (!utc)
        return EncodeDateTime(y, mo, d, h, mi, sec) + fraction / 86400.0;
    tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = sec;
    return DateTimeFromUnix(timegm(&t), static_cast<uint32_t>(fraction * 1e9));
}

std::string noteValue(const std::string& notes, const std::string& key) {
    size_t at = notes.find(key + "=");
    if (at == std::string::npos)
        return {};
    size_t start = at + key.size() + 1;
    return notes.substr(start, notes.find(',', start) - start);
}

struct Expected {
    ArchiveEntry entry;
    // Known to the millisecond; otherwise only its whole second is (RAR 5 times with fractions
    // the .tsv leaves out).
    bool precise = true;
};

// The expected listing of a fixture's .tsv: the catalogue's precise modification time is the
// RAR 4 extended time when there is one, and RAR 5's UTC time seen in the local zone; only RAR 5
// has a UTC time (the .tsv's whole seconds). Links are Unix symbolic links, not Windows ones.
std::vector<Expected> expectedListing(const std::string& tsv, bool rar5) {
    std::vector<Expected> entries;
    std::ifstream in(tsv);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        for (std::string col; std::getline(ss, col, '\t');)
            cols.push_back(col);
        EXPECT_EQ(cols.size(), 5u) << line;
        if (cols.size() != 5)
            continue;
        Expected e;
        e.entry.name = cols[0];
        e.entry.size = std::stoull(cols[1]);
        e.entry.isDirectory = cols[3] == "1";
        e.entry.isLink = ("," + cols[4]).find(",symlink") != std::string::npos;
        e.entry.hasUtcTime = rar5;
        if (rar5) {
            tm t{};
            EXPECT_EQ(std::sscanf(cols[2].c_str(), "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon,
                                  &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec),
                      6);
            t.tm_year -= 1900;
            t.tm_mon -= 1;
            e.entry.utcSeconds = timegm(&t);
        }
        std::string precise = noteValue(cols[4], rar5 ? "mtime_precise" : "exttime_mtime");
        e.entry.time = parseTime(!precise.empty() ? precise : rar5 ? cols[2] + "Z" : cols[2]);
        e.precise = !rar5 || !precise.empty();
        entries.push_back(e);
    }
    return entries;
}

void expectSameListing(const std::vector<ArchiveEntry>& actual,
                       const std::vector<Expected>& expected, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(what + " entry " + std::to_string(i));
        const ArchiveEntry& e = expected[i].entry;
        EXPECT_EQ(actual[i].name, e.name);
        EXPECT_EQ(actual[i].size, e.size);
        EXPECT_EQ(actual[i].isDirectory, e.isDirectory);
        EXPECT_EQ(actual[i].isLink, e.isLink);
        EXPECT_EQ(actual[i].hasUtcTime, e.hasUtcTime);
        EXPECT_EQ(actual[i].utcSeconds, e.utcSeconds);
        if (expected[i].precise) {
            EXPECT_NEAR(actual[i].time, e.time, OneMillisecond);
        } else {
            EXPECT_GE(actual[i].time, e.time - OneMillisecond);
            EXPECT_LT(actual[i].time, e.time + 1000 * OneMillisecond);
        }
    }
}

void expectSameListing(const std::vector<ArchiveEntry>& actual,
                       const std::vector<ArchiveEntry>& expected, const std::string& what) {
    std::vector<Expected> exact;
    for (const auto& e : expected)
        exact.push_back({e, true});
    expectSameListing(actual, exact, what);
}

// What listing each RAR fixture gives when it is not simply its .tsv: archives that cannot be
// listed, and later volumes of a set, whose only headers belong to files that began earlier.
struct Outcome {
    const char* file;
    bool listed;
    size_t entries;
};
const Outcome SpecialOutcomes[] = {
    {"rar4_headers_encrypted.rar", false, 0},
    {"rar5_headers_encrypted.rar", false, 0},
    // The header is complete but the member's data is cut off: a base whose last file is lost
    // must not hide that file from the next incremental archive.
    {"rar4_truncated.rar", false, 0},
    {"rar4_multivolume.part2.rar", true, 0},
    {"rar4_multivolume.part3.rar", true, 0},
    {"rar5_multivolume_solid.part2.rar", true, 0},
    {"rar5_multivolume_solid.part3.rar", true, 0},
    {"rar5_multivolume_solid.part4.rar", true, 0},
};

TEST(ListRarArchive, EveryFixtureGivesItsExpectedListing) {
    test::TimeZoneScope zone(TestZone);
    int tested = 0;
    for (const auto& item : fs::directory_iterator(FixtureDir)) {
        std::string file = item.path().filename().string();
        if (item.path().extension() != ".rar")
            continue;
        ++tested;
        std::string stem = file.substr(0, file.find('.'));
        bool rar5 = file.rfind("rar5", 0) == 0;
        std::vector<ArchiveEntry> entries;
        std::string error;
        bool listed = ListRarArchive(item.path().string(), entries, &error);

        auto special = std::find_if(std::begin(SpecialOutcomes), std::end(SpecialOutcomes),
                                    [&](const Outcome& o) { return file == o.file; });
        if (special != std::end(SpecialOutcomes)) {
            EXPECT_EQ(listed, special->listed) << file << ": " << error;
            EXPECT_EQ(entries.size(), special->entries) << file;
            if (!listed) {
                EXPECT_NE(error.find(file), std::string::npos) << error;
            }
            continue;
        }
        ASSERT_TRUE(listed) << file << ": " << error;
        expectSameListing(entries, expectedListing(FixtureDir + stem + ".tsv", rar5), file);
    }
    EXPECT_GE(tested, 24);
}

TEST(ListRarArchive, Rar5UtcTimesBecomeLocalWithTheZoneOfTheInstant) {
    test::TimeZoneScope zone(TestZone);
    struct Case {
        const char* file;
        size_t index;
        double local;
    } cases[] = {
        // 2018-09-26 04:43:42.437185878 UTC, Unix time with nanoseconds: summer time, two hours
        // ahead.
        {"rar5_stored.rar", 0, EncodeDateTime(2018, 9, 26, 6, 43, 42, 437)},
        // 2019-05-03 08:33:02.089813 UTC as a Windows FILETIME.
        {"rar5_windows_folder.rar", 0, EncodeDateTime(2019, 5, 3, 10, 33, 2, 89)},
        // 2019-04-17 20:31:52 UTC in the header's 32-bit Unix time field.
        {"rar5_unix_links.rar", 0, EncodeDateTime(2019, 4, 17, 22, 31, 52)},
    };
    for (const auto& c : cases) {
        std::vector<ArchiveEntry> entries;
        ASSERT_TRUE(ListRarArchive(FixtureDir + c.file, entries)) << c.file;
        EXPECT_NEAR(entries.at(c.index).time, c.local, OneMillisecond) << c.file;
    }
    // RAR 4 keeps the archiver's local time whatever the zone: 2011-08-18 12:11:24.0778 local.
    std::vector<ArchiveEntry> entries;
    ASSERT_TRUE(ListRarArchive(FixtureDir + "rar4_windows_folders.rar", entries));
    EXPECT_NEAR(entries.at(0).time, EncodeDateTime(2011, 8, 18, 12, 11, 24, 78), OneMillisecond);
}

TEST(ListRarArchive, FilesThatAreNotListableArchivesFail) {
    test::TempDir dir;
    std::string empty = dir.write("empty.rar", "");
    std::string text = dir.write("text.rar", "just some text, Rar! but no signature");
    std::string bareSignature = dir.write("bare.rar", std::string("Rar!\x1a\x07\x01\x00", 8));
    fs::create_directory(dir.file("folder.rar"));
    const std::string paths[] = {
        dir.file("missing.rar"), dir.file("folder.rar"),           empty, text,
        bareSignature,           FixtureDir + "zip_utf8_names.zip"};
    for (const auto& path : paths) {
        std::vector<ArchiveEntry> entries{ArchiveEntry{"stale", 1, 1, false}};
        std::string error;
        EXPECT_FALSE(ListRarArchive(path, entries, &error)) << path;
        EXPECT_TRUE(entries.empty()) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

TEST(ListRarArchive, FindsTheArchiveBehindASelfExtractingStub) {
    test::TempDir dir;
    // The stub holds a chance signature with no valid main header behind it.
    std::string stub = "MZ" + std::string(70000, '\x90') + "Rar!\x1a\x07" + std::string(1, '\0') +
                       std::string(50, 'x') + std::string("Rar!\x1a\x07\x01\x00junk", 12);
    for (const char* name : {"rar4_unix_basic.rar", "rar5_windows_folder.rar"}) {
        std::vector<ArchiveEntry> plain, behindStub, tooFar;
        ASSERT_TRUE(ListRarArchive(FixtureDir + name, plain));
        std::string archive = readFile(FixtureDir + name);
        std::string sfx = dir.write(std::string("sfx_") + name, stub + archive);
        ASSERT_TRUE(ListRarArchive(sfx, behindStub)) << name;
        expectSameListing(behindStub, plain, name);
        std::string far =
            dir.write(std::string("far_") + name, std::string(1024 * 1024 + 1, 'z') + archive);
        std::string near =
            dir.write(std::string("near_") + name, std::string(1024 * 1024, 'z') + archive);
        std::vector<ArchiveEntry> atLimit;
        EXPECT_TRUE(ListRarArchive(near, atLimit)) << name;
        EXPECT_FALSE(ListRarArchive(far, tooFar)) << name;
    }
}

// Cutting an archive anywhere never yields entries that are not in it: the listing either fails
// or (RAR 4, which may end without an end block, cut between blocks) is a prefix of the whole.
TEST(ListRarArchive, EveryTruncationFailsOrListsAPrefix) {
    test::TempDir dir;
    for (const char* name : {"rar4_unix_basic.rar", "rar4_unicode_names.rar", "rar5_stored.rar",
                             "rar5_unix_links.rar", "rar5_file_versions.rar"}) {
        std::string archive = readFile(FixtureDir + name);
        std::vector<ArchiveEntry> whole;
        ASSERT_TRUE(ListRarArchive(FixtureDir + name, whole));
        bool rar5 = archive[6] == '\x01';
        for (size_t length = 0; length < archive.size(); ++length) {
            // A fresh name each time: rewriting one file is far slower on some file systems.
            std::string path = dir.write(std::string(name) + ".cut" + std::to_string(length),
                                         archive.substr(0, length));
            std::vector<ArchiveEntry> entries;
            bool listed = ListRarArchive(path, entries);
            if (rar5) {
                EXPECT_FALSE(listed) << name << " cut at " << length;
                continue;
            }
            if (!listed)
                continue;
            ASSERT_LE(entries.size(), whole.size()) << name << " cut at " << length;
            for (size_t i = 0; i < entries.size(); ++i)
                EXPECT_EQ(entries[i].name, whole[i].name) << name << " cut at " << length;
        }
    }
}

// A changed byte in a header is caught by the header's CRC; one in file data does not concern
// the listing. Either way no wrong listing comes out.
TEST(ListRarArchive, EveryFlippedByteFailsOrListsTheSame) {
    test::TempDir dir;
    for (const char* name : {"rar4_unix_basic.rar", "rar4_windows_folders.rar", "rar5_stored.rar",
                             "rar5_unicode_links.rar"}) {
        std::string archive = readFile(FixtureDir + name);
        std::vector<ArchiveEntry> whole;
        ASSERT_TRUE(ListRarArchive(FixtureDir + name, whole));
        int failures = 0;
        for (size_t at = 0; at < archive.size(); ++at) {
            std::string damaged = archive;
            damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
            std::string path = dir.write(std::string(name) + ".flip" + std::to_string(at), damaged);
            std::vector<ArchiveEntry> entries;
            if (!ListRarArchive(path, entries)) {
                ++failures;
                continue;
            }
            SCOPED_TRACE(std::string(name) + " flipped at " + std::to_string(at));
            expectSameListing(entries, whole, name);
        }
        EXPECT_GT(failures, 0) << name;
    }
}

// Hand-made RAR 5 archives for what the fixtures do not show.
std::string vint(uint64_t v) {
    std::string out;
    do {
        unsigned char b = v & 0x7F;
        v >>= 7;
        out += static_cast<char>(v ? b | 0x80 : b);
    } while (v);
    return out;
}

std::string le32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(v >> (8 * i) & 0xFF);
    return out;
}

std::string header(const std::string& body) {
    std::string sized = vint(body.size()) + body;
    auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(sized.data()), static_cast<uInt>(sized.size())));
    return le32(crc) + sized;
}

const std::string Rar5Signature("Rar!\x1a\x07\x01\x00", 8);
const std::string MainHeader = header(vint(1) + vint(0) + vint(0));
const std::string EndHeader = header(vint(5) + vint(0) + vint(0));

// A file header (with a data area of dataSize bytes, not included) named name.
std::string fileHeader(const std::string& name, uint64_t dataSize, uint64_t headerFlags = 0x02,
                       uint64_t type = 2) {
    std::string body = vint(type) + vint(headerFlags) + vint(dataSize) + vint(0x02) /*unix time*/ +
                       vint(5) /*size*/ + vint(0) + le32(1000000000) + vint(0) + vint(1) +
                       vint(name.size()) + name;
    return header(body);
}

TEST(ListRarArchive, HandMadeRar5Archives) {
    test::TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        bool listed;
        std::vector<std::string> names;
    } cases[] = {
        {"plain",
         Rar5Signature + MainHeader + fileHeader("a", 5) + "hello" + EndHeader,
         true,
         {"a"}},
        {"no end header", Rar5Signature + MainHeader + fileHeader("a", 5) + "hello", false, {}},
        {"header size of a terabyte",
         Rar5Signature + MainHeader + le32(0) + vint(uint64_t(1) << 40) + "xx" + EndHeader,
         false,
         {}},
        {"data size beyond the file",
         Rar5Signature + MainHeader + fileHeader("a", uint64_t(1) << 62) + "hello" + EndHeader,
         false,
         {}},
        {"unknown header type is passed over",
         Rar5Signature + MainHeader + header(vint(9) + vint(0x02) + vint(3)) + "abc" +
             fileHeader("b", 0) + EndHeader,
         true,
         {"b"}},
        {"file continued from the previous volume is left to that volume",
         Rar5Signature + MainHeader + fileHeader("cont", 5, 0x02 | 0x08) + "hello" +
             fileHeader("next", 0) + EndHeader,
         true,
         {"next"}},
        {"encrypted headers",
         Rar5Signature + header(vint(4) + vint(0) + vint(0) + vint(0)) + MainHeader + EndHeader,
         false,
         {}},
        {"name longer than its header",
         Rar5Signature + MainHeader +
             header(vint(2) + vint(0) + vint(0) + vint(0) + vint(0) + vint(0) + vint(0) +
                    vint(200) + "short") +
             EndHeader,
         false,
         {}},
        {"extra area larger than its header",
         Rar5Signature + MainHeader + header(vint(2) + vint(0x01) + vint(1000) + "x") + EndHeader,
         false,
         {}},
    };
    for (const auto& c : cases) {
        std::string path = dir.write("made.rar", c.bytes);
        std::vector<ArchiveEntry> entries;
        std::string error;
        EXPECT_EQ(ListRarArchive(path, entries, &error), c.listed) << c.what << ": " << error;
        std::vector<std::string> names;
        for (const auto& e : entries)
            names.push_back(e.name);
        EXPECT_EQ(names, c.names) << c.what;
    }
}

} // namespace
} // namespace vd
