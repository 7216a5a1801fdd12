#include "archive_time.h"
#include "fake_user_interface.h"
#include "file_utils.h"
#include "process_runner.h"
#include "rar_lister.h"
#include "temp_dir.h"
#include "time_zone_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace vd {
namespace {

struct RarRun {
    int exitCode;
    std::string output;
};

// The program path goes in front of the arguments, and output arrives in chunks that are joined,
// so a test can search text that was split between two of them.
RarRun rar(const std::vector<std::string>& args) {
    test::FakeUserInterface ui;
    std::vector<std::string> argv{RAR_STANDIN};
    argv.insert(argv.end(), args.begin(), args.end());
    RarRun run{0, {}};
    run.exitCode =
        RunProgram(argv,
                   {.ui = &ui, .onOutput = [&](std::string_view chunk) { run.output += chunk; }})
            .code();
    return run;
}

// Sets a file's modification time (Unix seconds and nanoseconds).
void touch(const std::string& path, int64_t seconds, long nanoseconds = 0) {
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Converts the file's time with DateTimeFromUnix, which gives tests a value to compare with a
// listed entry's time.
double localMtime(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return DateTimeFromUnix(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
}

// Folders get a trailing slash so that a folder and a file of the same name differ. Sorting makes
// comparisons independent of the order in the archive, so expected lists must be written in sorted
// order.
std::vector<std::string> names(const std::vector<ArchiveEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name + (e.isDirectory ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> listed(const std::string& archive) {
    std::vector<ArchiveEntry> entries;
    std::string error;
    EXPECT_TRUE(ListRarArchive(archive, entries, &error)) << error;
    return names(entries);
}

// The stored form of an absolute path: without its leading '/'.
std::string stored(const std::string& path) {
    return path.substr(1);
}

// Each test starts with its own tree: two files at the top, two in subfolders and one empty
// folder. Several tests rely on the exact contents, for their sizes or as text to look for in the
// archive.
class RarStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path() + "/data";
        dir.write("data/a.txt", "alpha");
        dir.write("data/b.tmp", "scratch");
        dir.write("data/sub/c.txt", "charlie");
        dir.write("data/skip/d.txt", "delta");
        fs::create_directories(root + "/empty");
    }

    test::TempDir dir;
    std::string root;
};

TEST_F(RarStandIn, BaseArchiveListsWithOurListerAndWithBsdtar) {
    std::string archive = dir.file("base.rar");
    // The folders sub, skip and empty have no dot in their names, yet the expected list holds
    // them: *.* has to match every name, and an empty folder needs an entry of its own.
    RarRun run = rar({"a", "-r", "-dh", "-m5", "-rr5%", archive, root + "/*.*"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string p = stored(root);
    std::vector<std::string> expected{p + "/a.txt",    p + "/b.tmp",      p + "/empty/",
                                      p + "/skip/",    p + "/skip/d.txt", p + "/sub/",
                                      p + "/sub/c.txt"};
    EXPECT_EQ(listed(archive), expected);

    test::FakeUserInterface ui;
    std::string tarListing;
    ASSERT_EQ(RunProgram({"bsdtar", "-tf", archive},
                         {.ui = &ui, .onOutput = [&](std::string_view c) { tarListing += c; }})
                  .code(),
              0)
        << tarListing;
    // Names are looked up as substrings, folders without their slash, so the check does not depend
    // on how bsdtar marks a folder.
    for (const auto& name : expected)
        EXPECT_NE(tarListing.find(name.back() == '/' ? name.substr(0, name.size() - 1) : name),
                  std::string::npos)
            << name << " in\n"
            << tarListing;
    // An independent reader checks every header and data CRC.
    std::string sevenZip;
    EXPECT_EQ(RunProgram({"7z", "t", archive},
                         {.ui = &ui, .onOutput = [&](std::string_view c) { sevenZip += c; }})
                  .code(),
              0)
        << sevenZip;
}

TEST_F(RarStandIn, SwitchesSelectTheFiles) {
    // The trailing slash names a folder, which must drop both its own entry and the files below
    // it. The line ends in CR LF, so the reader of the list has to strip both characters.
    std::string excludeList = dir.write("exclude.txt", root + "/skip/\r\n");
    struct Case {
        const char* what;
        std::vector<std::string> switches;
        std::vector<std::string> expected;
    } cases[] = {
        {"no recursion", {}, {"/a.txt", "/b.tmp"}},
        {"extension excluded",
         {"-r", "-x*.tmp"},
         {"/a.txt", "/empty/", "/skip/", "/skip/d.txt", "/sub/", "/sub/c.txt"}},
        {"folder excluded by list file",
         {"-r", "-x@" + excludeList},
         {"/a.txt", "/b.tmp", "/empty/", "/sub/", "/sub/c.txt"}},
    };
    // Every case gets a new archive name, so no case sees members added by an earlier one.
    int n = 0;
    for (const auto& c : cases) {
        std::string archive = dir.file("case" + std::to_string(n++) + ".rar");
        std::vector<std::string> args{"a"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        args.insert(args.end(), {archive, root + "/*.*"});
        RarRun run = rar(args);
        ASSERT_EQ(run.exitCode, 0) << c.what << "\n" << run.output;
        std::vector<std::string> expected;
        for (const auto& e : c.expected)
            expected.push_back(stored(root) + e);
        EXPECT_EQ(listed(archive), expected) << c.what;
    }
}

TEST_F(RarStandIn, UpdateFromAListFileAddsNewAndNewerFilesOnly) {
    std::string archive = dir.file("inc.rar");
    // Both files are set to a time well in the past, so that a later rewrite is certain to be
    // newer than the archived copy.
    touch(root + "/a.txt", 1600000000);
    touch(root + "/sub/c.txt", 1600000000);
    ASSERT_EQ(rar({"a", "-r", archive, root + "/*.*"}).exitCode, 0);

    dir.write("data/a.txt", "alpha, longer now");
    touch(root + "/a.txt", 1600000000); // same time: -u keeps the archived copy
    // Rewriting gives this file the current time, which is newer than the archived one, so the
    // update must replace it.
    dir.write("data/sub/c.txt", "charlie 2");
    dir.write("data/new.txt", "november");
    std::string list = dir.write("list.txt", root + "/a.txt\r\n" + root + "/sub/c.txt\r\n" + root +
                                                 "/new.txt\r\n");
    RarRun run = rar({"a", "-u", "-m3", archive, "@" + list});
    ASSERT_EQ(run.exitCode, 0) << run.output;

    std::vector<ArchiveEntry> entries;
    ASSERT_TRUE(ListRarArchive(archive, entries));
    // Gives the size of the entry with that name, or -1 if the archive has none, so a missing
    // member fails the comparison instead of passing as an empty file.
    auto size = [&](const std::string& name) -> int64_t {
        for (const auto& e : entries)
            if (e.name == stored(root) + name)
                return static_cast<int64_t>(e.size);
        return -1;
    };
    // The sizes tell which version was kept: 5 is the old "alpha", where the new text has 17
    // bytes, and 9 is the new "charlie 2". b.tmp is not in the list but must survive the update
    // with its 7 bytes.
    EXPECT_EQ(size("/a.txt"), 5);
    EXPECT_EQ(size("/sub/c.txt"), 9);
    EXPECT_EQ(size("/new.txt"), 8);
    EXPECT_EQ(size("/b.tmp"), 7);
}

// RAR 5 stores UTC; listed in the local zone it equals the local time the change scan reads
// from the file on disk, in summer and in winter, so an untouched file is unchanged.
TEST_F(RarStandIn, ArchivedTimesEqualTheLocalTimesOfTheFilesOnDisk) {
    // A fixed rule, one hour ahead of UTC in winter and two in summer, makes the result
    // independent of the machine's own zone.
    test::TimeZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    touch(root + "/a.txt", 1719835200, 123456789); // 2024-07-01 12:00 UTC, summer time
    touch(root + "/b.tmp", 1704110400, 5);         // 2024-01-01 12:00 UTC, winter time
    std::string archive = dir.file("times.rar");
    ASSERT_EQ(rar({"a", archive, root + "/*.*"}).exitCode, 0);
    std::vector<ArchiveEntry> entries;
    ASSERT_TRUE(ListRarArchive(archive, entries));
    // Without -r just the two top-level files are stored. The checks below use them by position,
    // so the count has to be right first.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_DOUBLE_EQ(entries[0].time, localMtime(root + "/a.txt"));
    EXPECT_DOUBLE_EQ(entries[1].time, localMtime(root + "/b.tmp"));
    // The comparison with the disk would miss an error common to both conversions, so the wall
    // clock times are pinned as well: 12:00 UTC is 14:00 in July and 13:00 in January. The
    // expected values have whole milliseconds, 123 for 123456789 nanoseconds and 0 for 5.
    EXPECT_NEAR(entries[0].time, EncodeDateTime(2024, 7, 1, 14, 0, 0, 123), 1e-9);
    EXPECT_NEAR(entries[1].time, EncodeDateTime(2024, 1, 1, 13, 0, 0), 1e-9);
}

TEST_F(RarStandIn, TestFindsAFlippedByte) {
    std::string archive = dir.file("t.rar");
    ASSERT_EQ(rar({"a", "-r", archive, root + "/*.*"}).exitCode, 0);
    RarRun intact = rar({"t", "-p", archive});
    EXPECT_EQ(intact.exitCode, 0) << intact.output;
    EXPECT_NE(intact.output.find("100%\b\b\b\b"), std::string::npos);
    EXPECT_NE(intact.output.find("All OK"), std::string::npos);

    const std::string bytes = ReadFileToString(archive);
    struct Case {
        const char* where;
        const char* text;
    } cases[] = {{"a member's data", "charlie"}, {"a file header's name", "a.txt"}};
    for (const auto& c : cases) {
        std::string damaged = bytes;
        // Flipping one bit in the first occurrence is enough. In the data it spoils the member's
        // checksum; in the name it spoils the header, where the test stops. Both count as an error
        // and give exit code 3. Each case starts again from the undamaged bytes.
        damaged[damaged.find(c.text)] ^= 0x01;
        WriteStringToFile(archive, damaged);
        // The password holds a space and must still arrive as part of a single argument.
        RarRun run = rar({"t", "-ppass word", archive});
        EXPECT_EQ(run.exitCode, 3) << c.where << "\n" << run.output;
    }
}

// The damage the recovery tool makes to order: a run of 4 % of the archive from 10 % on.
std::string damaged(std::string bytes) {
    // For an archive of 10000 bytes this is 400 bytes from offset 999 to 1398.
    size_t start = bytes.size() / 10 - 1, count = bytes.size() * 4 / 100;
    // Between 1 and 19 is subtracted, so each byte in the run is certain to change.
    for (size_t i = start; i < start + count; ++i)
        bytes[i] = static_cast<char>(bytes[i] - 1 - i % 19);
    return bytes;
}

TEST_F(RarStandIn, RepairMendsWithTheRecoveryRecordIntoFixedCopy) {
    // Forty files of 300 to 339 bytes add 12780 bytes. That makes the recovery blocks about 50
    // bytes or larger, above their minimum of 16, and the 4 % run long enough to cover many of
    // them.
    for (int i = 0; i < 40; ++i)
        dir.write("data/many/f" + std::to_string(i) + ".txt", std::string(300 + i, 'a' + i % 26));
    std::string archive = dir.file("arc.rar");
    ASSERT_EQ(rar({"a", "-r", "-rr5%", archive, root + "/*.*"}).exitCode, 0);
    std::string original = ReadFileToString(archive);
    WriteStringToFile(archive, damaged(original));
    // Makes sure the damage is noticed at all; otherwise a repair that does nothing could pass.
    EXPECT_EQ(rar({"t", archive}).exitCode, 3);

    std::string out = dir.path() + "/out/";
    // The folder must exist beforehand, since opening an output file does not create its parent
    // folders.
    fs::create_directories(out);
    RarRun run = rar({"r", "-p", archive, out});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("%\b\b\b\b"), std::string::npos);
    ASSERT_TRUE(fs::exists(out + "fixed.arc.rar")) << run.output;
    // Equality of the whole file also covers the end block, which the repair writes anew instead
    // of copying.
    EXPECT_EQ(ReadFileToString(out + "fixed.arc.rar"), original);
    EXPECT_FALSE(fs::exists(out + "rebuilt.arc.rar"));
}

TEST_F(RarStandIn, RepairWithoutRecoveryRecordRebuildsTheIntactMembers) {
    std::string archive = dir.file("plain.rar");
    ASSERT_EQ(rar({"a", "-r", archive, root + "/*.*"}).exitCode, 0);
    std::string bytes = ReadFileToString(archive);
    // Only the data of c.txt is hit and its header stays readable, so the scan passes over this
    // one member and continues with the next block.
    bytes[bytes.find("charlie")] ^= 0x01;
    WriteStringToFile(archive, bytes);

    // Without a destination the copy goes into the current folder.
    test::FakeUserInterface ui;
    std::string error;
    std::string work = dir.path() + "/work";
    fs::create_directories(work);
    // Started directly because rar() sets no working directory, and this test depends on one.
    const ProgramRun repair =
        RunProgram({RAR_STANDIN, "r", archive}, {.ui = &ui, .directory = work});
    // Exit code 1 reports that a copy was built but a member was lost.
    EXPECT_EQ(repair.code(), 1) << repair.startError;
    std::string rebuilt = work + "/rebuilt.plain.rar";
    ASSERT_TRUE(fs::exists(rebuilt));
    EXPECT_FALSE(fs::exists(work + "/fixed.plain.rar"));
    std::vector<std::string> names = listed(rebuilt);
    EXPECT_EQ(std::count(names.begin(), names.end(), stored(root) + "/sub/c.txt"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), stored(root) + "/a.txt"), 1);
    EXPECT_EQ(rar({"t", rebuilt}).exitCode, 0);
}

TEST_F(RarStandIn, RecordsItsArgumentsAndExitsWithRarCodes) {
    std::string log = dir.file("args.log");
    // The child inherits the variable, so it has to be set before the first run. The results are
    // checked after it is unset, so a failed check cannot leave logging on for later tests.
    setenv("RAR_STANDIN_LOG", log.c_str(), 1);
    std::string archive = dir.file("log.rar");
    // Quotes, a semicolon and a star must reach the program unchanged as one argument, which would
    // not hold if a shell took the command line apart.
    RarRun add = rar({"a", "-p\"quoted\" pass; rm -rf *", archive, root + "/a.txt"});
    RarRun badSwitch = rar({"a", "-zz", archive, root + "/a.txt"});
    RarRun noFiles = rar({"a", archive, root + "/*.none"});
    RarRun missing = rar({"t", dir.file("missing.rar")});
    unsetenv("RAR_STANDIN_LOG");
    EXPECT_EQ(add.exitCode, 0) << add.output;
    EXPECT_EQ(badSwitch.exitCode, 7);
    EXPECT_EQ(noFiles.exitCode, 10);
    EXPECT_EQ(missing.exitCode, 6);
    // Each run adds its arguments, one per line, and then an empty line. The runs that fail are
    // logged too, so the recording must come before the arguments are judged.
    EXPECT_EQ(ReadFileToString(log), "a\n-p\"quoted\" pass; rm -rf *\n" + archive + "\n" + root +
                                         "/a.txt\n\n"
                                         "a\n-zz\n" +
                                         archive + "\n" + root + "/a.txt\n\n" + "a\n" + archive +
                                         "\n" + root + "/*.none\n\n" + "t\n" +
                                         dir.file("missing.rar") + "\n\n");
}

} // namespace
} // namespace vd
