// Bad archives given as the job's base or to verify: each gets its message, never a crash or
// a hang, and reading them takes little memory whatever their directories claim.
#include "child_process.h"
#include "file_utils.h"
#include "job_test_support.h"
#include "rar_lister.h"
#include "verify_zip.h"
#include "zip_error.h"
#include "zip_reader.h"
#include "zip_test_util.h"
#include "zip_tester.h"
#include "zip_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/resource.h>

namespace vd {
namespace {

using Strings = std::vector<std::string>;

// Overwrites two bytes in place, low byte first as ZIP stores numbers: 0x1234 becomes 34 12. Both
// positions must already exist in the string.
void put16(std::string& s, size_t pos, uint16_t v) {
    s[pos] = static_cast<char>(v & 0xff);
    s[pos + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& s, size_t pos, uint32_t v) {
    put16(s, pos, static_cast<uint16_t>(v & 0xffff));
    put16(s, pos + 2, static_cast<uint16_t>(v >> 16));
}
// The append functions write the same byte order but lengthen the string, so fields must be added
// in the order of the format.
void append16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>(v >> 8);
}
void append32(std::string& s, uint32_t v) {
    append16(s, static_cast<uint16_t>(v & 0xffff));
    append16(s, static_cast<uint16_t>(v >> 16));
}
void append64(std::string& s, uint64_t v) {
    append32(s, static_cast<uint32_t>(v));
    append32(s, static_cast<uint32_t>(v >> 32));
}

// The rows below count on this layout: a local header of 30 bytes, the name (5) and the data (5)
// put the directory at offset 40, and its one record takes 46 + 5 = 51 bytes.
std::string oneMemberZip() {
    test::RawZipMember m("a.txt");
    m.data = "hello";
    return test::BuildStoredZip({m});
}

// The end record sits in the last 22 bytes of an archive without comment.
size_t endRecord(const std::string& zip) {
    return zip.size() - 22;
}

// A Zip64 end record and locator put before the end record, whose fields then say "see Zip64".
std::string withZip64End(std::string zip, uint64_t entries, uint64_t directorySize,
                         uint64_t directoryOffset) {
    const size_t end = endRecord(zip);
    std::string record;
    append32(record, 0x06064b50);
    // The size field leaves out the signature and itself: 56 bytes in all, less 12, is 44.
    append64(record, 44);
    append16(record, 45);
    append16(record, 45);
    append32(record, 0);
    append32(record, 0);
    append64(record, entries);
    append64(record, entries);
    append64(record, directorySize);
    append64(record, directoryOffset);
    append32(record, 0x07064b50);
    append32(record, 0);
    // The locator points to the Zip64 record, which starts where the old end record was.
    append64(record, end);
    append32(record, 1);
    std::string tail = zip.substr(end);
    // Within the end record, 8 and 10 hold the two entry counts, 12 the directory's size and 16
    // its offset.
    put16(tail, 8, 0xffff);
    put16(tail, 10, 0xffff);
    put32(tail, 12, 0xffffffff);
    put32(tail, 16, 0xffffffff);
    return zip.substr(0, end) + record + tail;
}

// The bytes come from a function so that an archive is built when its test runs, not while the
// table is set up at program start.
struct BadZip {
    const char* name;
    std::function<std::string()> bytes;
};

// GoogleTest finds this by its argument type and shows the row's name instead of dumping the
// object's bytes.
void PrintTo(const BadZip& b, std::ostream* os) {
    *os << b.name;
}

std::string realZip() {
    test::TempDir dir;
    std::vector<ZipAddItem> items;
    for (int i = 0; i < 4; ++i)
        items.push_back(
            {dir.write("f" + std::to_string(i), test::Noise(3000, i)), "f" + std::to_string(i)});
    AddFilesToZip(dir.file("a.zip"), items, {});
    // Read into memory before returning, as the directory object that holds the file ends with
    // this function.
    return ReadFileToString(dir.file("a.zip"));
}

// Most rows falsify one claim and leave the rest true, so that the reader cannot reject them for
// another reason. In the row whose offset wraps, 2^64 - 21 plus the size 51 gives 30 in 64 bits,
// so a check of the sum alone would accept it.
const BadZip badZips[] = {
    {"Empty", [] { return std::string(); }},
    {"Garbage", [] { return test::Noise(70000, 3); }},
    {"CutInHalf", [] { return realZip().substr(0, 6000); }},
    {"CutBeforeTheEndRecordEnds", [] { return realZip().substr(0, realZip().size() - 5); }},
    {"EndRecordClaims65535Entries",
     [] {
         std::string z = oneMemberZip();
         // Both counts change together, so they agree with each other but not with the single
         // record. 0xffff also means "see Zip64", and this archive has no such record.
         put16(z, endRecord(z) + 8, 0xffff);
         put16(z, endRecord(z) + 10, 0xffff);
         return z;
     }},
    {"DirectoryOffsetPastTheEnd",
     [] {
         std::string z = oneMemberZip();
         put32(z, endRecord(z) + 16, 0x7fffffff);
         return z;
     }},
    {"DirectorySizeBeyondTheFile",
     [] {
         std::string z = oneMemberZip();
         // Just below 0xffffffff, so it counts as a real size and not as the mark for Zip64.
         put32(z, endRecord(z) + 12, 0xfffffff0);
         return z;
     }},
    {"Zip64Claims4BillionEntries",
     [] {
         std::string z = oneMemberZip();
         // Directory size and offset are the true 51 and 40; only the count is false. Reserving
         // space for that many entries up front would break the memory limit tested below.
         return withZip64End(z, 4000000000ull, 46 + 5, 30 + 5 + 5);
     }},
    {"Zip64Claims2To63Entries",
     [] {
         std::string z = oneMemberZip();
         // Multiplied by the 46 bytes of a record, this count wraps to 0 in 64 bits, so a size
         // check done that way would pass.
         return withZip64End(z, 1ull << 63, 46 + 5, 30 + 5 + 5);
     }},
    {"Zip64DirectoryOf2To63Bytes", [] { return withZip64End(oneMemberZip(), 1, 1ull << 63, 40); }},
    {"Zip64DirectoryOffsetWrapsAround",
     [] { return withZip64End(oneMemberZip(), 1, 51, ~0ull - 20); }},
    {"MemberClaims2To63Bytes",
     [] {
         test::RawZipMember m("big.bin");
         m.data = "hello";
         // The Zip64 extra field: its id, the length 16, then the uncompressed and the compressed
         // size.
         append16(m.extra, 0x0001);
         append16(m.extra, 16);
         append64(m.extra, 1ull << 63);
         append64(m.extra, 1ull << 63);
         std::string z = test::BuildStoredZip({m});
         const size_t central = z.find(std::string("PK\1\2", 4));
         // A reader consults the extra field only for sizes that are 0xffffffff here, at 20
         // (compressed) and 24 (uncompressed) in the central record.
         put32(z, central + 20, 0xffffffff);
         put32(z, central + 24, 0xffffffff);
         return z;
     }},
};

class BadZipArchive : public testing::Test,
                      public test::JobFixture,
                      public testing::WithParamInterface<BadZip> {};

// Given as the base of an incremental job: the job ends with the reader's message as its title
// (naming the archive), or, where the directory itself is sound, reads it and goes on.
TEST_P(BadZipArchive, AsTheBaseEndsTheJobWithTheReadersMessage) {
    const std::string bytes = GetParam().bytes();
    WriteStringToFile(settings.origarchive, bytes);
    dir.write("data/a.txt", "a");
    // The reader itself decides which outcome the row must have, so the table needs no column for
    // it.
    bool readable = true;
    try {
        ListZipArchive(settings.origarchive);
    } catch (const ZipError&) {
        readable = false;
    }
    const JobResult result = run(JobMode::Incremental);
    // The job must leave its base byte for byte as it was, whether or not it could read it.
    EXPECT_EQ(ReadFileToString(settings.origarchive), bytes);
    if (readable) {
        EXPECT_TRUE(result.archiveStepRun);
        return;
    }
    EXPECT_FALSE(result.archiveStepRun);
    ASSERT_EQ(ui.entries.size(), 1u);
    EXPECT_NE(ui.entries[0].title.find("\"" + settings.origarchive + "\""), std::string::npos)
        << ui.entries[0].title;
}

// Given to verify: a verdict that says "Invalid zip file: " and the component's reason when it is
// no ZIP archive, else its bad members are found; it is never reported intact.
TEST_P(BadZipArchive, ToVerifyIsNeverIntact) {
    WriteStringToFile(settings.origarchive, GetParam().bytes());
    // Tested directly first, to know which message VerifyZip has to show for the same file.
    const ZipTestResult tested = TestZipArchive(settings.origarchive, "");
    int crcErrors = 0;
    const Verdict verdict = VerifyZip(ui, settings.origarchive, "", crcErrors);
    EXPECT_NE(verdict, Verdict::Intact);
    ASSERT_FALSE(ui.entries.empty());
    if (!tested.opened) {
        EXPECT_FALSE(tested.error.empty());
        EXPECT_EQ(ui.entries.back().title, "Invalid zip file: " + tested.error);
    } else {
        EXPECT_GT(crcErrors, 0);
    }
    // Looks through all messages, since a success message before the last one would be just as
    // wrong as an intact verdict.
    for (const std::string& title : ui.messageTitles())
        EXPECT_NE(title, "Verification successful");
}

// Peak memory of listing and testing it, in a child process so that nothing else counts.
long MemoryGrowthKb(const std::function<void()>& read) {
    const auto outcome = test::RunInChild([&] {
        // The second number in statm is the resident size in pages, taken before read() runs so
        // that what the child already holds can be subtracted.
        long pages = 0, resident = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        // _exit() ends the child without running the exit handlers it shares with the test
        // program; the parent then sees code 2 and fails.
        if (!statm || std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            _exit(2);
        std::fclose(statm);
        read();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // ru_maxrss is the peak in kB, so pages are converted first: 2,500 pages of 4,096 bytes
        // are 10,000 kB, and a peak of 14,000 kB gives a growth of 4,000.
        test::Report(std::to_string(usage.ru_maxrss - resident * (sysconf(_SC_PAGESIZE) / 1024)));
    });
    EXPECT_TRUE(outcome.exited && outcome.exitCode == 0);
    // -1 stands for no report, which the callers catch by requiring at least 0.
    return outcome.lines.empty() ? -1 : std::stol(outcome.lines[0]);
}

TEST_P(BadZipArchive, ReadingItTakesLittleMemory) {
    WriteStringToFile(settings.origarchive, GetParam().bytes());
    const long growth = MemoryGrowthKb([&] {
        // The error is expected for many rows and is swallowed so that the second read is measured
        // too.
        try {
            ListZipArchive(settings.origarchive);
        } catch (const ZipError&) {
        }
        TestZipArchive(settings.origarchive, "");
    });
    EXPECT_GE(growth, 0);
    // 64 MiB, far below what the false counts and sizes would need.
    EXPECT_LT(growth, 64 * 1024) << "kB";
}

INSTANTIATE_TEST_SUITE_P(Rows, BadZipArchive, testing::ValuesIn(badZips),
                         [](const testing::TestParamInfo<BadZip>& info) {
                             // Becomes part of the test's name, so row names must be unique and
                             // made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// The RAR lister installed for the job's RAR base.
bool ListRarBase(const std::string& path, const ArchiveEntrySink& onEntry) {
    // Entries are collected before any is passed on, so a listing that fails halfway hands the job
    // nothing.
    std::vector<ArchiveEntry> entries;
    if (!ListRarArchive(path, entries))
        return false;
    for (const ArchiveEntry& e : entries)
        onEntry(e);
    return true;
}

std::string fixture(const std::string& name) {
    return ReadFileToString(std::string(VD_FIXTURES_DIR) + "/archives/" + name);
}

struct BadRar {
    const char* name;
    std::function<std::string()> bytes;
};

void PrintTo(const BadRar& b, std::ostream* os) {
    *os << b.name;
}

// A byte of the first header after the signature changed: its CRC no longer fits.
std::string brokenHeader(const std::string& archive, size_t signatureSize) {
    std::string bytes = fixture(archive);
    // Flipping one bit changes the byte whatever its value. The signature is 7 bytes long in RAR 4
    // and 8 in RAR 5, which the rows pass in.
    bytes[signatureSize + 6] = static_cast<char>(bytes[signatureSize + 6] ^ 0x40);
    return bytes;
}

// The signature row gives its length because its last byte is zero, where a plain C string would
// end after 7 bytes.
const BadRar badRars[] = {
    {"Empty", [] { return std::string(); }},
    {"Garbage", [] { return test::Noise(70000, 5); }},
    {"SignatureOnly", [] { return std::string("Rar!\x1a\x07\x01\x00", 8); }},
    {"Truncated", [] { return fixture("rar4_truncated.rar"); }},
    {"Rar5CutShort", [] { return fixture("rar5_multiple_files.rar").substr(0, 200); }},
    {"Rar4BrokenMainHeader", [] { return brokenHeader("rar4_unix_basic.rar", 7); }},
    {"Rar5BrokenMainHeader", [] { return brokenHeader("rar5_stored.rar", 8); }},
    {"Rar4EncryptedHeaders", [] { return fixture("rar4_headers_encrypted.rar"); }},
    {"Rar5EncryptedHeaders", [] { return fixture("rar5_headers_encrypted.rar"); }},
};

class BadRarArchive : public testing::Test,
                      public test::JobFixture,
                      public testing::WithParamInterface<BadRar> {};

TEST_P(BadRarArchive, AsTheBaseCouldNotBeOpened) {
    settings.origarchive = dir.file("backup/base.rar");
    WriteStringToFile(settings.origarchive, GetParam().bytes());
    dir.write("data/a.txt", "a");
    // Has to be set before run(), which lists the base through it.
    services.listRar = ListRarBase;
    const JobResult result = run(JobMode::Incremental);
    EXPECT_FALSE(result.archiveStepRun);
    // Every row gives this one message, encrypted headers included, and the reason is not told
    // apart.
    EXPECT_EQ(ui.messageTitles(), Strings{"Could not open RAR file"});
}

TEST_P(BadRarArchive, ListingItTakesLittleMemory) {
    WriteStringToFile(dir.file("a.rar"), GetParam().bytes());
    const long growth = MemoryGrowthKb([&] {
        std::vector<ArchiveEntry> entries;
        // The result is ignored: most of these archives cannot be listed, and only the memory used
        // on the way counts.
        ListRarArchive(dir.file("a.rar"), entries);
    });
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, 64 * 1024) << "kB";
}

INSTANTIATE_TEST_SUITE_P(Rows, BadRarArchive, testing::ValuesIn(badRars),
                         [](const testing::TestParamInfo<BadRar>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace vd
