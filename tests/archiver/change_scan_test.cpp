/*
 * Tests the walk over a folder tree that picks what goes into an archive, either everything or
 * just what is new or changed against a catalogue. ChangeScan hands each item it takes to a
 * callback, and Run returns the counts and the paths left out with their reasons. In the fixture,
 * options() prepares the settings, scan() does one walk and keeps its result, and below() makes
 * the names comparable as sets. Two tests in front cover the form of stored names and the
 * comparison of a single file with its record.
 */
#include "archive_time.h"
#include "backup_set.h"
#include "change_scan.h"
#include "exclusions.h"
#include "fake_user_interface.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vd {
namespace {

using Names = std::vector<std::string>;

TEST(RelativeName, DropsTheLeadingSeparator) {
    // The change mode test builds its catalogue names with this function too: names with and
    // without the separator would never match.
    EXPECT_EQ(RelativeName("/data/sub/f.txt"), "data/sub/f.txt");
    EXPECT_EQ(RelativeName("/f"), "f");
}

TEST(FileIsNewOrChanged, ExactAgainstUtcTimesTwoHoursAgainstDosTimes) {
    const int64_t archivedUtc = 1718798400;
    const double archived = DateTimeFromUnix(archivedUtc);
    TMyRecList catalogue;
    // The first two records hold the same moment, but only the second has a UTC time, and that
    // decides which rule applies to the file.
    catalogue.Add({"data/dos.txt", 100, archived});
    catalogue.Add({"data/utc.txt", 100, archived, true, archivedUtc});
    catalogue.Add({"data/big.iso", 3000000000ull, archived});
    // Lookups need the sorted order, so this comes after the last Add.
    catalogue.Sort();
    // A different size is enough in itself. With equal sizes, a UTC time must match to the second
    // in either direction, while a DOS time counts only when the file is later by more than the
    // margin: 7199 seconds are within it, 7260 are beyond. The last row differs only above the low
    // 32 bits, so a comparison cut to 32 bits would miss it.
    struct Case {
        const char* name;
        uint64_t size;
        int64_t secondsLater; // the file's time against the archived one
        bool collected;
    } cases[] = {
        {"data/dos.txt", 100, 0, false},
        {"data/dos.txt", 100, 3600, false}, // a DOS time may be off by a zone's hours
        {"data/dos.txt", 100, 2 * 3600 - 1, false},
        {"data/dos.txt", 100, 2 * 3600 + 60, true},
        {"data/dos.txt", 100, -30 * 86400, false}, // older than the archived copy
        {"data/dos.txt", 101, 0, true},
        {"data/utc.txt", 100, 0, false},
        {"data/utc.txt", 100, 60, true},     // a same-size edit a minute later
        {"data/utc.txt", 100, 1, true},      // a second is enough
        {"data/utc.txt", 100, -86400, true}, // an older draft put back
        {"data/utc.txt", 99, 0, true},
        {"data/Utc.txt", 100, 0, true}, // another name
        {"data/new.txt", 100, 0, true},
        {"data/big.iso", 3000000000ull, 0, false}, // 64-bit sizes compare whole
        {"data/big.iso", 3000000000ull + (1ull << 32), 0, true},
    };
    for (const auto& c : cases) {
        const int64_t seconds = archivedUtc + c.secondsLater;
        // The same moment is passed in both forms, as a DateTime and as Unix seconds, to suit
        // either kind of record.
        EXPECT_EQ(FileIsNewOrChanged(catalogue, c.name, c.size, DateTimeFromUnix(seconds), seconds),
                  c.collected)
            << c.name << " " << c.size << " " << c.secondsLater << "s";
    }
}

// Googletest makes a new fixture for each test, so the folder, the event count and the catalogue
// start afresh. The result is replaced by each scan(), so it has to be read before the next one.
class ChangeScanTest : public testing::Test {
protected:
    test::TempDir dir;
    test::FakeUserInterface ui;
    TMyRecList catalogue;
    ScanResult result;

    ScanOptions options(ScanMode mode = ScanMode::ListAll) {
        ScanOptions o;
        o.searchPath = dir.file("data");
        o.mode = mode;
        // Only a pointer is passed: records added to the fixture's catalogue later are seen by the
        // scan, provided they are sorted before it runs.
        o.catalogue = &catalogue;
        return o;
    }

    // Relative names, folders with a trailing '/', links with " ->".
    Names scan(const ScanOptions& o) {
        Names names;
        // The callback adds names in the order in which the walk reports them; tests that look at
        // the order use this list before below() sorts it.
        ChangeScan scan(ui, o, [&](const ScanItem& item) {
            names.push_back(item.relativeName + (item.kind == ScanItemKind::Link ? " ->" : ""));
            if (item.kind == ScanItemKind::Folder) {
                EXPECT_TRUE(item.relativeName.ends_with("/")) << item.relativeName;
            }
        });
        result = scan.Run();
        // The scan's own count must agree with the number of items it reported.
        EXPECT_EQ(result.collected, names.size());
        return names;
    }

    // Names relative to the temporary folder, sorted, for comparing sets.
    Names below(Names names) {
        // For a temporary folder /tmp/x the prefix is tmp/x/, and tmp/x/data/a.txt becomes
        // data/a.txt.
        const std::string prefix = RelativeName(dir.path()) + "/";
        for (auto& n : names) {
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the name begins with the prefix.
            EXPECT_EQ(n.rfind(prefix, 0), 0u) << n;
            n = n.substr(prefix.size());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ChangeScanTest, TakesFilesLinksAndEmptyFoldersAndNamesWhatItLeavesOut) {
    dir.write("data/a.txt", "a");
    dir.write("data/.hidden", "h");
    dir.write("data/sub/b.txt", "b");
    dir.write("data/sub/deeper/c.txt", "c");
    dir.write("data/REPORT.TXT", "1");
    dir.write("data/Report.txt", "22");
    dir.write("data/caf\xe9.txt", "latin-1 name");
    dir.write("data/back\\slash", "one name");
    // Only the inner folder is empty. The outer one contains something, so it is not reported as
    // an item of its own.
    fs::create_directories(dir.file("data/empty/inner"));
    ASSERT_EQ(mkfifo(dir.file("data/pipe").c_str(), 0600), 0);
    // The target does not exist, yet the link is taken: a link is stored as itself, not as what it
    // points to.
    fs::create_symlink(dir.file("nowhere"), dir.file("data/dangling"));
    // Were this link followed, the files of data/sub would appear a second time under
    // data/folderlink.
    fs::create_directory_symlink(dir.file("data/sub"), dir.file("data/folderlink"));
    Names names = scan(options());
    EXPECT_EQ(below(names), (Names{"data/.hidden", "data/REPORT.TXT", "data/Report.txt",
                                   "data/a.txt", "data/back\\slash", "data/caf\xe9.txt",
                                   "data/dangling ->", "data/empty/inner/", "data/folderlink ->",
                                   "data/sub/b.txt", "data/sub/deeper/c.txt"}));
    // Character 0 of the path is the separator, so character 1 is where a relative name has to
    // begin.
    EXPECT_EQ(names[0].front(), dir.path()[1]); // no leading separator
    ASSERT_EQ(result.leftOut.size(), 1u);
    EXPECT_EQ(result.leftOut[0].path, dir.file("data/pipe"));
    EXPECT_EQ(result.leftOut[0].reason, "a FIFO (named pipe), not a file");
    // Events are processed once after every folder: data, sub, deeper, empty, inner.
    EXPECT_EQ(ui.eventsProcessed, 5);
}

TEST_F(ChangeScanTest, GoesDepthFirstInListingOrder) {
    dir.write("data/sub/b.txt", "b");
    dir.write("data/a.txt", "a");
    dir.write("data/sub/inner/c.txt", "c");
    Names names = scan(options());
    // Whatever order the file system lists them in, a folder's files come out together with
    // its subfolders' files right where the folder was listed.
    auto position = [&](const std::string& tail) {
        return std::find_if(names.begin(), names.end(),
                            [&](const std::string& n) { return n.ends_with(tail); }) -
               names.begin();
    };
    ASSERT_EQ(names.size(), 3u);
    // Two names of three are neighbours when their positions differ by 1. If a.txt came between
    // them, the difference would be 2.
    EXPECT_EQ(std::abs(position("sub/b.txt") - position("sub/inner/c.txt")), 1);
}

TEST_F(ChangeScanTest, WithoutRecursionOnlyTheTopFolder) {
    dir.write("data/a.txt", "a");
    dir.write("data/sub/b.txt", "b");
    fs::create_directories(dir.file("data/empty"));
    ScanOptions o = options();
    // Without recursion the empty subfolder is not reported either, although it would be in a
    // recursive scan.
    o.recursive = false;
    EXPECT_EQ(below(scan(o)), Names{"data/a.txt"});
}

TEST_F(ChangeScanTest, ExclusionsLeaveOutWholeItemsAndWholeSubtrees) {
    for (const char* name :
         {"data/main.c", "data/Main.class", "data/lib.o", "data/util.h", "data/x.t", "data/x.tmp",
          "data/cache/a.txt", "data/cache/sub/b.txt", "data/Cache/kept.txt", "data/logs/x.log",
          "data/logs2/kept.txt", "data/rel/gone.txt", "data/src.tar.gz"})
        dir.write(name, "");
    ScanOptions o = options();
    // Commas, blanks and semicolons all separate extensions, and one extension may contain a dot,
    // as .tar.gz does. x.t stays, since .tmp has to match as a whole.
    o.excludedExtensions = ParseExcludedExtensions(".class,.o .tmp;.tar.gz");
    // An absolute folder, one with a trailing separator, and one relative to the search path.
    o.excludedDirs = ParseExcludeDirs(
        dir.file("data/cache") + "," + dir.file("data/logs/") + ", rel", o.searchPath);
    // data/Cache stays because case counts, and data/logs2 because an excluded folder matches only
    // as a whole name, not as the start of a longer one.
    EXPECT_EQ(below(scan(o)), (Names{"data/Cache/kept.txt", "data/logs2/kept.txt", "data/main.c",
                                     "data/util.h", "data/x.t"}));
}

TEST_F(ChangeScanTest, ATrailingSeparatorGivesTheSameNames) {
    dir.write("data/a.txt", "a");
    dir.write("data/s/b.txt", "b");
    ScanOptions o = options();
    Names plain = scan(o);
    o.searchPath += "/";
    // Compares the names as reported, in order and with their full prefix, so a doubled separator
    // would show.
    EXPECT_EQ(scan(o), plain);
}

TEST_F(ChangeScanTest, AFolderThatCannotBeReadIsNamed) {
    ScanOptions o = options();
    o.searchPath = dir.file("missing");
    // A missing search folder does not break off the scan: it yields no items and one entry with
    // the system's error text.
    EXPECT_TRUE(scan(o).empty());
    ASSERT_EQ(result.leftOut.size(), 1u);
    EXPECT_EQ(result.leftOut[0].path, dir.file("missing"));
    EXPECT_EQ(result.leftOut[0].reason, "No such file or directory");
    EXPECT_EQ(ui.eventsProcessed, 1);
}

TEST_F(ChangeScanTest, ReachesPathsLongerThanTheSystemLimit) {
    std::string deep = "data";
    // 5000 bytes exceed Linux's path limit of 4096, while each name of 200 bytes stays below the
    // limit of 255 for a single name.
    while (dir.file(deep).size() < 5000)
        deep += "/" + std::string(200, 'd');
    dir.writeDeep(deep + "/leaf.txt", "far down");
    Names names = below(scan(options()));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], deep + "/leaf.txt");
    EXPECT_TRUE(result.leftOut.empty());
}

TEST_F(ChangeScanTest, ChangeModeCollectsNewAndChangedItems) {
    // Sets access and modification time alike. AT_SYMLINK_NOFOLLOW changes the link's own time;
    // without it the time would go to the target, same.txt.
    auto set = [&](const std::string& relative, time_t when) {
        timespec t[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, dir.file(relative).c_str(), t, AT_SYMLINK_NOFOLLOW), 0);
    };
    const time_t archived = 1718798400;
    dir.write("data/same.txt", "12345");
    dir.write("data/minute.txt", "12345");
    dir.write("data/older.txt", "12345");
    dir.write("data/resized.txt", "123456");
    dir.write("data/NEW.txt", "x");
    dir.write("data/Case.TXT", "12345");
    fs::create_symlink("same.txt", dir.file("data/link"));
    fs::create_directories(dir.file("data/kept-empty"));
    fs::create_directories(dir.file("data/new-empty"));
    set("data/same.txt", archived);
    set("data/minute.txt", archived + 60);
    set("data/older.txt", archived - 86400);
    set("data/resized.txt", archived);
    set("data/Case.TXT", archived);
    set("data/link", archived);
    // Keeps the trailing separator, so that names can be appended directly.
    const std::string prefix = RelativeName(dir.file("data/"));
    const double when = DateTimeFromUnix(archived);
    // All four get size 5 and the same time, matching the five bytes of "12345". Only same.txt
    // still agrees on disk: two files have another time and resized.txt has six bytes.
    for (const char* name : {"same.txt", "minute.txt", "older.txt", "resized.txt"})
        catalogue.Add({prefix + name, 5, when, true, archived});
    catalogue.Add({prefix + "case.txt", 5, when, true, archived}); // another name
    // A link's size is the length of its target text, and "same.txt" has 8 characters.
    catalogue.Add({prefix + "link", 8, when, true, archived});
    // Folders are catalogued with a trailing '/', and an empty one counts as known by its name,
    // though its time was never set to the archived one.
    catalogue.Add({prefix + "kept-empty/", 0, when});
    catalogue.Sort();
    EXPECT_EQ(below(scan(options(ScanMode::Changes))),
              (Names{"data/Case.TXT", "data/NEW.txt", "data/minute.txt", "data/new-empty/",
                     "data/older.txt", "data/resized.txt"}));
    // Five files with catalogued names, NEW.txt, Case.TXT and the link would be eight if the link
    // were a sixth name, but it is the fifth: four files, the link and the two new names make
    // seven. Folders are not counted.
    EXPECT_EQ(result.filesSeen, 7u);
    // Counts items whose name is in the catalogue, changed or not: the four files and the link.
    // Case.TXT is not among them, as only case.txt is catalogued.
    EXPECT_EQ(result.filesKnown, 5u);
}

TEST_F(ChangeScanTest, LeavesOutTheBackupSetInItsFolderOnly) {
    dir.write("data/a.txt", "a");
    for (const char* name :
         {"docs.zip", "docs.zip.par2", "docs.zip.vol0+1.par2", "docs.zip.ABC123",
          "20240619 docs incremental.zip", "20240620 docs incremental.zip.par2", "out.zip"})
        dir.write(std::string("data/backups/") + name, "PK");
    // Begins with the base archive's name, but no dot follows, so it is not part of the set.
    dir.write("data/backups/docs.zipper", "kept");
    // The date in front has four digits instead of eight, so this is not taken for a dated
    // incremental archive.
    dir.write("data/backups/2024 docs incremental.zip", "kept");
    dir.write("data/other/docs.zip", "kept: another folder");
    ScanOptions o = options();
    // The filter is built from the base and the output path, both in data/backups; the file of the
    // same name in data/other is therefore kept.
    o.backupSet =
        MakeBackupSetFilter(dir.file("data/backups/docs.zip"), dir.file("data/backups/out.zip"));
    EXPECT_EQ(below(scan(o)), (Names{"data/a.txt", "data/backups/2024 docs incremental.zip",
                                     "data/backups/docs.zipper", "data/other/docs.zip"}));
    // Files of the set are counted here: the seven written by the loop.
    EXPECT_EQ(result.backupFilesLeftOut, 7u);
}

} // namespace
} // namespace vd
