#include "archive_time.h"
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
    EXPECT_EQ(RelativeName("/data/sub/f.txt"), "data/sub/f.txt");
    EXPECT_EQ(RelativeName("/f"), "f");
}

TEST(FileIsNewOrChanged, AppliesTheSizeAndTwoHourRules) {
    const double archived = EncodeDateTime(2024, 6, 19, 12, 0, 0);
    TMyRecList catalogue;
    catalogue.Add({"data/F.TXT", 100, archived});
    catalogue.Add({"data/big.iso", 3000000000ull, archived});
    catalogue.Sort();
    const double hour = 1.0 / 24;
    const double minute = hour / 60;
    struct Case {
        const char* name;
        uint64_t size;
        double time;
        bool collected;
    } cases[] = {
        {"data/f.txt", 100, archived, false},
        {"data/f.txt", 100, archived + hour, false},
        {"data/f.txt", 100, archived + 2 * hour - minute / 60, false},
        {"data/f.txt", 100, archived + 2 * hour + minute, true},
        {"data/f.txt", 100, archived - 30 * 24 * hour, false}, // older than the archived copy
        {"data/f.txt", 101, archived, true},
        {"data/f.txt", 99, archived - hour, true},
        {"data/new.txt", 100, archived, true},
        {"data/big.iso", 3000000000ull, archived, false}, // 64-bit sizes compare whole
        {"data/big.iso", 3000000000ull + (1ull << 32), archived, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileIsNewOrChanged(catalogue, c.name, c.size, c.time), c.collected)
            << c.name << " " << c.size << " " << (c.time - archived) * 24 << "h";
}

class ChangeScanTest : public testing::Test {
protected:
    test::TempDir dir;
    test::FakeUserInterface ui;
    TMyRecList catalogue;

    ScanOptions options(ScanMode mode = ScanMode::ListAll) {
        ScanOptions o;
        o.searchPath = dir.file("data");
        o.mode = mode;
        o.catalogue = &catalogue;
        return o;
    }

    Names scan(const ScanOptions& o, size_t* count = nullptr) {
        Names names;
        ChangeScan scan(ui, o, [&](const std::string& r) { names.push_back(r); });
        size_t n = scan.Run();
        if (count)
            *count = n;
        return names;
    }

    // Names relative to the temporary folder, sorted, for comparing sets.
    Names below(Names names) {
        const std::string prefix = RelativeName(dir.path()) + "/";
        for (auto& n : names) {
            EXPECT_EQ(n.rfind(prefix, 0), 0u) << n;
            n = n.substr(prefix.size());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ChangeScanTest, ListsEveryFileWithItsRelativeName) {
    dir.write("data/a.txt", "a");
    dir.write("data/.hidden", "h");
    dir.write("data/sub/b.txt", "b");
    dir.write("data/sub/deeper/c.txt", "c");
    fs::create_directories(dir.file("data/empty"));
    ASSERT_EQ(mkfifo(dir.file("data/pipe").c_str(), 0600), 0);
    fs::create_symlink(dir.file("nowhere"), dir.file("data/dangling"));
    size_t count = 0;
    Names names = scan(options(), &count);
    EXPECT_EQ(count, names.size());
    EXPECT_EQ(below(names),
              (Names{"data/.hidden", "data/a.txt", "data/sub/b.txt", "data/sub/deeper/c.txt"}));
    EXPECT_EQ(names[0].front(), dir.path()[1]); // no leading separator
    // Events are processed once after every folder: data, sub, deeper, empty.
    EXPECT_EQ(ui.eventsProcessed, 4);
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
    EXPECT_EQ(std::abs(position("sub/b.txt") - position("sub/inner/c.txt")), 1);
}

TEST_F(ChangeScanTest, WithoutRecursionOnlyTheTopFolder) {
    dir.write("data/a.txt", "a");
    dir.write("data/sub/b.txt", "b");
    ScanOptions o = options();
    o.recursive = false;
    EXPECT_EQ(below(scan(o)), Names{"data/a.txt"});
}

TEST_F(ChangeScanTest, ExcludesExtensionsAndFilesDirectlyInExcludedFolders) {
    dir.write("data/keep.txt", "");
    dir.write("data/clip.mpg", "");
    dir.write("data/clip.mp", "");
    dir.write("data/a.pg", "");
    dir.write("data/README", "");
    dir.write("data/temp/gone.txt", "");
    dir.write("data/temp/sub/kept.txt", "");
    dir.write("data/Other/gone.txt", "");
    dir.write("data/blank/kept.txt", "");
    dir.write("data/slash/kept.txt", "");
    ScanOptions o = options();
    o.excludedExtensions = ".MPG,.TMP";
    // Exact folders without regard to ASCII case; an entry with a blank in front of it or a
    // separator behind it matches no folder.
    o.excludedDirs = ParseExcludeDirs(dir.file("data/TEMP") + "," + dir.file("data/other") + ", " +
                                      dir.file("data/blank") + "," + dir.file("data/slash/"));
    EXPECT_EQ(below(scan(o)),
              (Names{"data/README", "data/a.pg", "data/blank/kept.txt", "data/keep.txt",
                     "data/slash/kept.txt", "data/temp/sub/kept.txt"}));
}

TEST_F(ChangeScanTest, ATrailingSeparatorGivesTheSameNames) {
    dir.write("data/a.txt", "a");
    dir.write("data/s/b.txt", "b");
    ScanOptions o = options();
    Names plain = scan(o);
    o.searchPath += "/";
    EXPECT_EQ(scan(o), plain);
}

TEST_F(ChangeScanTest, FollowsFolderLinksButNeverBackToAnAncestor) {
    dir.write("data/a.txt", "a");
    dir.write("data/sub/b.txt", "b");
    dir.write("elsewhere/c.txt", "c");
    fs::create_directory_symlink(dir.file("data"), dir.file("data/sub/loop"));
    fs::create_directory_symlink("..", dir.file("data/sub/up"));
    fs::create_directory_symlink(dir.file("elsewhere"), dir.file("data/link"));
    fs::create_symlink(dir.file("data/a.txt"), dir.file("data/alias.txt"));
    EXPECT_EQ(below(scan(options())),
              (Names{"data/a.txt", "data/alias.txt", "data/link/c.txt", "data/sub/b.txt"}));
}

TEST_F(ChangeScanTest, AFolderThatCannotBeReadYieldsNothing) {
    ScanOptions o = options();
    o.searchPath = dir.file("missing");
    size_t count = 7;
    EXPECT_TRUE(scan(o, &count).empty());
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ui.eventsProcessed, 1);
}

TEST_F(ChangeScanTest, ChangeModeCollectsNewAndChangedFiles) {
    auto set = [&](const std::string& relative, time_t when) {
        timespec t[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, dir.file(relative).c_str(), t, 0), 0);
    };
    const time_t archived = 1718798400; // any instant; times compare in local time
    dir.write("data/same.txt", "12345");
    dir.write("data/hour.txt", "12345");
    dir.write("data/later.txt", "12345");
    dir.write("data/older.txt", "12345");
    dir.write("data/resized.txt", "123456");
    dir.write("data/NEW.txt", "x");
    dir.write("data/Case.TXT", "12345");
    set("data/same.txt", archived);
    set("data/hour.txt", archived + 3600);
    set("data/later.txt", archived + 2 * 3600 + 60);
    set("data/older.txt", archived - 86400);
    set("data/resized.txt", archived);
    set("data/Case.TXT", archived);
    const std::string prefix = RelativeName(dir.file("data/"));
    const double when = DateTimeFromUnix(archived);
    for (const char* name : {"same.txt", "hour.txt", "later.txt", "older.txt", "resized.txt"})
        catalogue.Add({prefix + name, 5, when});
    catalogue.Add({prefix + "case.txt", 5, when}); // matched without regard to ASCII case
    catalogue.Sort();
    EXPECT_EQ(below(scan(options(ScanMode::Changes))),
              (Names{"data/NEW.txt", "data/later.txt", "data/resized.txt"}));
}

TEST_F(ChangeScanTest, NeverCollectsTheArchiveBeingWritten) {
    dir.write("data/a.txt", "a");
    auto archive = dir.write("data/out.zip", "PK");
    struct stat st {};
    ASSERT_EQ(stat(archive.c_str(), &st), 0);
    ScanOptions o = options();
    o.hasSkipFile = true;
    o.skipDevice = st.st_dev;
    o.skipInode = st.st_ino;
    EXPECT_EQ(below(scan(o)), Names{"data/a.txt"});
}

} // namespace
} // namespace vd
