// A tree changed over a week of simulated days, a job each day and a snapshot after it: every
// day's point restored into an empty folder equals that day's snapshot in type, content, size,
// modification time, permission bits and link target.
#include "archive_job.h"
#include "change_scan.h"
#include "file_utils.h"
#include "incremental_name.h"
#include "job_test_support.h"
#include "process_runner.h"
#include "restore_engine.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vd {
namespace {

struct Item {
    char type = 'f'; // f file, d folder, l link
    std::string content;
    int64_t mtime = 0;
    mode_t mode = 0;
    bool operator==(const Item&) const = default;
};
using Snapshot = std::map<std::string, Item>;

void PrintTo(const Item& item, std::ostream* out) {
    *out << item.type << " mtime " << item.mtime << " mode " << std::oct << item.mode << std::dec
         << " " << item.content.size() << " bytes";
}

Snapshot snapshot(const std::string& root) {
    Snapshot shot;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        const std::string path = it->path().string();
        struct stat st {};
        EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
        Item item;
        item.mtime = st.st_mtime;
        item.mode = st.st_mode & 07777;
        if (S_ISLNK(st.st_mode)) {
            item.type = 'l';
            item.content = fs::read_symlink(it->path()).string();
            item.mode = 0;
        } else if (S_ISDIR(st.st_mode)) {
            item.type = 'd';
        } else {
            item.content = ReadFileToString(path);
        }
        shot[path.substr(root.size())] = item;
    }
    return shot;
}

const time_t week = 1718000000;

class Week : public test::JobFixture {
public:
    void file(const std::string& relative, const std::string& content, int day) {
        test::SetMtime(dir.write("data/" + relative, content), week + day * 86400);
    }
    void touchFolder(const std::string& relative, int day) {
        test::SetMtime(dir.file("data/" + relative), week + day * 86400 + 1);
    }
    std::string data() const { return dir.file("data"); }

    // Runs the day's job at noon of that day (and later seconds after it) and keeps a snapshot
    // of the tree. A job that finds nothing new writes only its record.
    void runDay(int day, JobMode mode, int later = 0, bool writesArchive = true) {
        services.clock = [day, later] {
            return static_cast<time_t>(week + day * 86400 + 43200 + later);
        };
        job.reset();
        nextJob();
        settings.incremarchivename = "";
        settings.runFlag = true;
        const JobResult result = run(mode);
        ASSERT_EQ(result.archiveWritten, writesArchive) << "day " << day;
        ASSERT_EQ(result.nothingToAdd, !writesArchive) << "day " << day;
        ASSERT_FALSE(result.stateRecordFailed) << "day " << day;
        shots.push_back(snapshot(data()));
    }
    std::vector<Snapshot> shots;
};

TEST(RestoreRoundTrip, EveryDayOfAWeekComesBackExactly) {
    Week w;
    w.settings.origarchive = w.dir.file("backup/home.zip");
    const std::string latin1 = "caf\xe9.txt";
    // Day 0: the base.
    w.file("a.txt", "alpha", 0);
    w.file("Report.txt", "1", 0);
    w.file("REPORT.TXT", "22", 0);
    w.file(latin1, "latin-1", 0);
    w.file("line\nbreak.txt", "two lines", 0);
    w.file("becomes-folder", "a file today", 0);
    w.file("old/gone.txt", "deleted with its folder", 0);
    w.file("folder-becomes-file/x.txt", "x", 0);
    w.file("exec.sh", "#!/bin/sh", 0);
    fs::create_directories(w.dir.file("data/empty"));
    fs::create_symlink("a.txt", w.dir.file("data/to-file"));
    fs::create_symlink("old", w.dir.file("data/to-folder"));
    fs::create_symlink("nowhere", w.dir.file("data/dangling"));
    w.runDay(0, JobMode::Base);

    std::vector<std::function<void()>> days = {
        [&] { // 1: a same-size edit, a new file, a permission change
            w.file("a.txt", "ALPHA", 1);
            w.file("new.txt", "new", 1);
            chmod(w.dir.file("data/exec.sh").c_str(), 0755);
        },
        [&] { // 2: a deletion and a rename
            fs::remove(w.dir.file("data/Report.txt"));
            fs::rename(w.dir.file("data/new.txt"), w.dir.file("data/renamed.txt"));
        },
        [&] { // 3: a folder deleted, a file that becomes a folder, a folder that becomes a file
            fs::remove_all(w.dir.file("data/old"));
            fs::remove(w.dir.file("data/becomes-folder"));
            w.file("becomes-folder/inside.txt", "now a folder", 3);
            fs::remove_all(w.dir.file("data/folder-becomes-file"));
            w.file("folder-becomes-file", "now a file", 3);
        },
        [&] { // 4: links retargeted, a new empty folder
            fs::remove(w.dir.file("data/dangling"));
            fs::create_symlink("a.txt", w.dir.file("data/dangling"));
            fs::create_directories(w.dir.file("data/empty2/deeper"));
        },
        [&] { // 5: a case twin comes back, an older draft put back
            w.file("Report.txt", "back", 5);
            w.file("a.txt", "alpha", 0);
        },
        [&] { // 6: nothing at all
        },
    };
    for (size_t d = 0; d < days.size(); ++d) {
        days[d]();
        w.runDay(static_cast<int>(d + 1), JobMode::Incremental);
    }

    ASSERT_GT(w.shots[0].size(), 12u);
    const RestoreSet set = FindRestorePoints(w.dir.file("backup/home.zip"));
    EXPECT_TRUE(set.warnings.empty());
    ASSERT_EQ(set.points.size(), w.shots.size());
    for (size_t point = 0; point < set.points.size(); ++point) {
        SCOPED_TRACE("day " + std::to_string(point));
        EXPECT_EQ(set.points[point].jobTime, week + static_cast<int64_t>(point) * 86400 + 43200);
        test::TempDir target;
        test::FakeUserInterface ui;
        RestoreOptions options;
        options.target = target.path();
        const RestoreResult result = RestorePointTo(ui, set, point, options);
        EXPECT_TRUE(result.failed.empty())
            << result.failed[0].path << ": " << result.failed[0].reason;
        EXPECT_TRUE(result.skipped.empty());
        const Snapshot restored = snapshot(target.path() + "/" + RelativeName(w.data()));
        EXPECT_EQ(restored, w.shots[point]);
    }

    // A selection: one folder of day 3.
    test::TempDir target;
    test::FakeUserInterface ui;
    RestoreOptions options;
    options.target = target.path();
    options.only = {RelativeName(w.dir.file("data/becomes-folder"))};
    const RestoreResult result = RestorePointTo(ui, set, 3, options);
    EXPECT_EQ(result.restored, 1u); // the file; its folder is made for it
    Snapshot expected;
    for (const auto& [path, item] : w.shots[3])
        if (path.starts_with("/becomes-folder"))
            expected[path] = item;
    EXPECT_EQ(snapshot(target.path() + "/" + RelativeName(w.data())), expected);
}

// A second run of a day updates that day's archive, which keeps its copy of a file put back since
// as it was at the base; a day that finds nothing new writes only its record. Every point still
// comes back as the tree was: the put-back file from the base, deleted files gone, a permission
// bit changed on its own back.
TEST(RestoreRoundTrip, SecondRunsOfADayAndDaysWithNothingNewComeBackExactly) {
    Week w;
    w.settings.origarchive = w.dir.file("backup/home.zip");
    w.file("a.txt", "AAAA", 0);
    w.file("gone.txt", "gone", 0);
    chmod(w.data().c_str(), 0750);
    w.runDay(0, JobMode::Base);
    w.file("a.txt", "BBBB", 1);
    w.runDay(1, JobMode::Incremental);
    w.file("a.txt", "AAAA", 0);
    w.file("b.txt", "b", 1);
    w.runDay(1, JobMode::Incremental, 3600);
    fs::remove(w.dir.file("data/b.txt"));
    fs::remove(w.dir.file("data/gone.txt"));
    w.runDay(2, JobMode::Incremental, 0, false);
    chmod(w.dir.file("data/a.txt").c_str(), 0600);
    w.runDay(3, JobMode::Incremental, 0, false);

    const RestoreSet set = FindRestorePoints(w.settings.origarchive);
    EXPECT_TRUE(set.warnings.empty());
    // The second run of day 1 took the place of the first.
    const size_t shotOfPoint[] = {0, 2, 3, 4};
    ASSERT_EQ(set.points.size(), std::size(shotOfPoint));
    EXPECT_TRUE(set.points[1].hasArchive);
    EXPECT_FALSE(set.points[2].hasArchive);
    EXPECT_FALSE(set.points[3].hasArchive);
    for (size_t point = 0; point < set.points.size(); ++point) {
        SCOPED_TRACE("point " + std::to_string(point));
        EXPECT_TRUE(set.points[point].unusable.empty());
        test::TempDir target;
        test::FakeUserInterface ui;
        RestoreOptions options;
        options.target = target.path();
        const RestoreResult result = RestorePointTo(ui, set, point, options);
        EXPECT_TRUE(result.failed.empty())
            << result.failed[0].path << ": " << result.failed[0].reason;
        EXPECT_EQ(snapshot(target.path() + "/" + RelativeName(w.data())),
                  w.shots[shotOfPoint[point]]);
        // The backed-up folder itself comes back with its own permission bits.
        EXPECT_EQ(fs::status(target.path() + "/" + RelativeName(w.data())).permissions(),
                  fs::perms(0750));
    }

    // Over day 2's tree, day 3 differs in a permission bit alone: kept and listed, or put back.
    test::TempDir target;
    test::FakeUserInterface ui;
    RestoreOptions options;
    options.target = target.path();
    ASSERT_TRUE(RestorePointTo(ui, set, 2, options).failed.empty());
    const std::string a = RelativeName(w.dir.file("data/a.txt"));
    RestoreResult result = RestorePointTo(ui, set, 3, options);
    EXPECT_EQ(result.skipped, std::vector<std::string>{a});
    options.overwrite = OverwriteRule::Replace;
    result = RestorePointTo(ui, set, 3, options);
    EXPECT_EQ(result.restored, 1u);
    EXPECT_EQ(snapshot(target.path() + "/" + RelativeName(w.data())), w.shots[4]);
}

// What stands in the target where the point has something of another kind. Replacing takes a
// link (never what it points to) or a file away for a folder; a folder where a file belongs
// stays with all below it; keeping leaves all three as they are.
TEST(RestoreOverwrite, ALinkOrFileGivesWayToAFolderAFolderStays) {
    Week w;
    w.settings.origarchive = w.dir.file("backup/home.zip");
    w.file("linked/x.txt", "x", 0);
    w.file("filed/y.txt", "y", 0);
    w.file("f.txt", "f", 0);
    w.file("private/p.txt", "p", 0);
    chmod(w.dir.file("data/private").c_str(), 0755);
    w.runDay(0, JobMode::Base);
    const RestoreSet set = FindRestorePoints(w.settings.origarchive);
    for (const OverwriteRule rule : {OverwriteRule::Skip, OverwriteRule::Replace}) {
        const bool replace = rule == OverwriteRule::Replace;
        SCOPED_TRACE(replace ? "replace" : "keep");
        test::TempDir target;
        const std::string outside = target.file("outside");
        fs::create_directories(outside);
        const std::string data = target.file(RelativeName(w.data()));
        fs::create_directories(data + "/f.txt/mine");
        fs::create_symlink(outside, data + "/linked");
        WriteStringToFile(data + "/filed", "a file of the same name");
        fs::create_directories(data + "/private");
        chmod((data + "/private").c_str(), 0700);
        test::FakeUserInterface ui;
        RestoreOptions options;
        options.target = target.path();
        options.overwrite = rule;
        const RestoreResult result = RestorePointTo(ui, set, 0, options);
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_TRUE(fs::is_directory(data + "/f.txt/mine"));
        EXPECT_EQ(fs::is_symlink(data + "/linked"), !replace);
        EXPECT_EQ(fs::exists(data + "/linked/x.txt"), replace);
        EXPECT_EQ(fs::is_directory(data + "/filed"), replace);
        // A folder that was there keeps its own permission bits unless told otherwise.
        EXPECT_EQ(fs::status(data + "/private").permissions(),
                  replace ? fs::perms(0755) : fs::perms::owner_all);
        EXPECT_EQ(result.restored, replace ? 3u : 1u);
        EXPECT_EQ(result.failed.size(), replace ? 1u : 2u);
    }

    // The backed-up folder itself reached through a link (a home's Documents that is a link):
    // that link is the user's, and stays even when replacing.
    test::TempDir target;
    const std::string elsewhere = target.file("elsewhere");
    fs::create_directories(elsewhere);
    const std::string data = target.file(RelativeName(w.data()));
    fs::create_directories(fs::path(data).parent_path());
    fs::create_symlink(elsewhere, data);
    test::FakeUserInterface ui;
    RestoreOptions options;
    options.target = target.path();
    options.overwrite = OverwriteRule::Replace;
    const RestoreResult result = RestorePointTo(ui, set, 0, options);
    EXPECT_TRUE(fs::is_symlink(data));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(result.restored, 0u);
    EXPECT_EQ(result.failed.size(), 1u);
}

// Writes a ZIP archive with the given members: name, data, and whether it is a link.
void writeZip(const std::string& path,
              const std::vector<std::tuple<std::string, std::string, bool>>& members) {
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, data, link] : members) {
        zip_source_t* source = zip_source_buffer(za, data.data(), data.size(), 0);
        const zip_int64_t index = zip_file_add(za, name.c_str(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << name;
        if (link)
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    }
    ASSERT_EQ(zip_close(za), 0);
}

// Many files are written by worker threads: the tree still comes back exactly, and an existing
// file that differs is kept and listed. One lies so deep that its member's local header is longer
// than most.
TEST(RestoreRoundTrip, ManyFilesComeBackThroughWorkerThreads) {
    Week w;
    for (int i = 0; i < 300; ++i)
        w.file("f" + std::to_string(i % 7) + "/file" + std::to_string(i) + ".txt",
               std::string(static_cast<size_t>(i) * 37 % 5000, static_cast<char>('a' + i % 26)),
               i % 3);
    w.file(std::string(200, 'x') + "/" + std::string(200, 'y') + "/" + std::string(200, 'z') +
               "/deep.txt",
           std::string(3000, 'd'), 0);
    w.runDay(0, JobMode::Base);
    const RestoreSet set = FindRestorePoints(w.settings.origarchive);
    test::TempDir target;
    const std::string mine = target.path() + "/" + RelativeName(w.data()) + "/f1/file1.txt";
    target.write(mine.substr(target.path().size() + 1), "mine");
    test::FakeUserInterface ui;
    RestoreOptions options;
    options.target = target.path();
    options.overwrite = OverwriteRule::Skip;
    const RestoreResult result = RestorePointTo(ui, set, 0, options);
    EXPECT_TRUE(result.failed.empty());
    EXPECT_EQ(result.restored, 300u);
    EXPECT_EQ(result.skipped, std::vector<std::string>{RelativeName(w.data()) + "/f1/file1.txt"});
    EXPECT_EQ(ReadFileToString(mine), "mine");
    Snapshot restored = snapshot(target.path() + "/" + RelativeName(w.data()));
    Snapshot expected = w.shots[0];
    restored.erase("/f1/file1.txt");
    expected.erase("/f1/file1.txt");
    // f1 was there before the restore: it keeps its mode, and its time is that of the files
    // written into it, not the record's.
    EXPECT_EQ(restored.at("/f1").mode, expected.at("/f1").mode);
    restored.erase("/f1");
    expected.erase("/f1");
    EXPECT_EQ(restored, expected);
    EXPECT_FALSE(ui.progress.empty());
    EXPECT_EQ(ui.progress.back(), 100);
}

// RAR backup sets come back through RAR's own extraction (here the project's stand-in).
TEST(RestoreRoundTrip, ARarBackupSetComesBackThroughRarsExtraction) {
    Week w;
    w.settings.origarchive = w.dir.file("backup/home.rar");
    w.settings.rarexe = RAR_STANDIN;
    w.services.rarBranch = test::QuickRarBranch();
    w.file("a.txt", "alpha", 0);
    w.file("sub/b.txt", "beta", 0);
    w.file("becomes-folder", "a file", 0);
    fs::create_directories(w.dir.file("data/empty"));
    w.runDay(0, JobMode::Base);
    w.file("a.txt", "ALPHA", 1);
    fs::remove(w.dir.file("data/sub/b.txt"));
    fs::remove(w.dir.file("data/becomes-folder"));
    w.file("becomes-folder/inside.txt", "now a folder", 1);
    chmod(w.dir.file("data/a.txt").c_str(), 0600);
    w.runDay(1, JobMode::Incremental);

    const RestoreSet set = FindRestorePoints(w.dir.file("backup/home.rar"));
    ASSERT_EQ(set.points.size(), 2u);
    for (size_t point = 0; point < set.points.size(); ++point) {
        SCOPED_TRACE("day " + std::to_string(point));
        test::TempDir target;
        test::FakeUserInterface ui;
        RestoreOptions options;
        options.target = target.path();
        options.rarProgram = RAR_STANDIN;
        const RestoreResult result = RestorePointTo(ui, set, point, options);
        EXPECT_TRUE(result.failed.empty())
            << result.failed[0].path << ": " << result.failed[0].reason;
        EXPECT_EQ(snapshot(target.path() + "/" + RelativeName(w.data())), w.shots[point]);
        // The extraction folder is gone.
        EXPECT_EQ(std::distance(fs::directory_iterator(target.path()), fs::directory_iterator()),
                  1);
    }
}

// Flips a byte in the middle of the first member's data.
void damageFirstMember(const std::string& archive) {
    std::string bytes = ReadFileToString(archive);
    const size_t header = bytes.find("PK\x03\x04");
    ASSERT_NE(header, std::string::npos);
    auto le16 = [&](size_t at) {
        return static_cast<size_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    const size_t compressed = le16(header + 18) | le16(header + 20) << 16;
    const size_t at = header + 30 + le16(header + 26) + le16(header + 28) + compressed / 2;
    bytes[at] = static_cast<char>(bytes[at] ^ 0xff);
    WriteStringToFile(archive, bytes);
}

// What a restore reports when a record is missing, a member is damaged or the password is wrong.
TEST(RestoreProblems, AreReportedAndTheRestContinues) {
    struct Case {
        const char* what;
        std::function<void(const std::string& base)> spoil;
        const char* password;
        size_t restored;
        size_t failed;
        bool warned;
    } cases[] = {
        {"intact", [](const std::string&) {}, "pw", 2, 0, false},
        {"no record", [](const std::string& base) { fs::remove(StateRecordPath(base)); }, "pw", 2,
         0, true},
        {"a damaged member", damageFirstMember, "pw", 1, 1, false},
        // Not encrypted: inflated whole in memory, checked by its CRC all the same.
        {"a damaged member, no password", damageFirstMember, "", 1, 1, false},
        // Said once for the archive, not once for each of its files.
        {"a wrong password", [](const std::string&) {}, "wrong", 0, 1, false},
        // A record that cannot be trusted or read names the point unusable: restoring it
        // without one would bring back files deleted by then.
        {"a damaged record",
         [](const std::string& base) {
             const std::string record = ReadFileToString(StateRecordPath(base));
             WriteStringToFile(StateRecordPath(base), record.substr(0, record.size() / 2));
         },
         "pw", 0, 1, true},
        {"a record others may change",
         [](const std::string& base) { chmod(StateRecordPath(base).c_str(), 0666); }, "pw", 0, 1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::JobFixture t;
        t.settings.pw = c.password[0] ? "pw" : "";
        t.settings.path = t.dir.file("d");
        t.dir.write("d/a", std::string(4000, 'a'));
        t.dir.write("d/b", std::string(4000, 'b'));
        ASSERT_TRUE(t.run(JobMode::Base).archiveWritten);
        const std::string base = t.settings.origarchive;
        c.spoil(base);
        const RestoreSet set = FindRestorePoints(base);
        EXPECT_EQ(!set.warnings.empty(), c.warned);
        test::TempDir target;
        test::FakeUserInterface ui;
        RestoreOptions options;
        options.target = target.path();
        options.password = c.password;
        const RestoreResult result = RestorePointTo(ui, set, 0, options);
        EXPECT_EQ(result.restored, c.restored);
        EXPECT_EQ(result.failed.size(), c.failed);
        for (const RestoreProblem& p : result.failed) {
            EXPECT_FALSE(p.reason.empty());
        }
        // Nothing half-written stands under a real name or a temporary one.
        for (const auto& e : fs::recursive_directory_iterator(target.path())) {
            EXPECT_EQ(e.path().filename().string().rfind(".vdrestore-", 0), std::string::npos);
        }
    }
}

// Without a record the tree comes from the listings, which give no link targets: each link's
// target is read from its member.
TEST(RestoreProblems, WithoutARecordLinksComeBackFromTheirMembers) {
    test::JobFixture t;
    t.settings.path = t.dir.file("d");
    t.dir.write("d/a", "a");
    fs::create_symlink("a", t.dir.file("d/to-a"));
    fs::create_symlink("nowhere", t.dir.file("d/dangling"));
    ASSERT_TRUE(t.run(JobMode::Base).archiveWritten);
    fs::remove(StateRecordPath(t.settings.origarchive));
    test::TempDir target;
    test::FakeUserInterface ui;
    RestoreOptions options;
    options.target = target.path();
    const RestoreResult result =
        RestorePointTo(ui, FindRestorePoints(t.settings.origarchive), 0, options);
    EXPECT_TRUE(result.failed.empty()) << result.failed[0].path << ": " << result.failed[0].reason;
    EXPECT_EQ(result.restored, 3u);
    EXPECT_EQ(fs::read_symlink(target.file(RelativeName(t.dir.file("d/to-a")))), "a");
    EXPECT_EQ(fs::read_symlink(target.file(RelativeName(t.dir.file("d/dangling")))), "nowhere");
}

// A file the job could not read is in its tree (the scan saw it) but in neither archive as it
// was: the base's older copy does not come back in its place, and the reason is given.
TEST(RestoreProblems, AFileTheJobCouldNotReadIsNamedNotTakenFromTheBase) {
    test::JobFixture t;
    t.settings.path = t.dir.file("d");
    t.dir.write("d/a.txt", "old");
    t.dir.write("d/b.txt", "b");
    ASSERT_TRUE(t.run(JobMode::Base).archiveWritten);
    const std::string base = t.settings.origarchive;
    const std::string a = RelativeName(t.dir.file("d/a.txt"));
    const std::string b = RelativeName(t.dir.file("d/b.txt"));

    // What an incremental job writes when a.txt has grown but cannot be read: an archive with
    // the other changed file, and a record naming a.txt left out.
    std::tm day{};
    day.tm_year = 2030 - 1900;
    day.tm_mon = 0;
    day.tm_mday = 2;
    const std::string incremental = MakeIncrementalName(base, day);
    writeZip(incremental, {{b, "B", false}});
    StateRecord record = ReadStateRecordFile(StateRecordPath(base));
    record.kind = StateJobKind::Incremental;
    record.jobTime += 86400;
    for (StateEntry& e : record.entries)
        if (e.path == a || e.path == b)
            e.size = e.path == a ? 7 : 1;
    record.leftOut = {{a, "Permission denied"}};
    WriteStringToFile(StateRecordPath(incremental), EncodeStateRecord(record));

    const RestoreSet set = FindRestorePoints(base);
    ASSERT_EQ(set.points.size(), 2u);
    test::TempDir target;
    test::FakeUserInterface ui;
    RestoreOptions options;
    options.target = target.path();
    const RestoreResult result = RestorePointTo(ui, set, 1, options);
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0].path, a);
    EXPECT_NE(result.failed[0].reason.find("Permission denied"), std::string::npos);
    EXPECT_FALSE(fs::exists(target.file(a)));
    EXPECT_EQ(ReadFileToString(target.file(b)), "B");
}

// An incremental point whose archive others may change, whose archive is gone, or whose record
// is damaged is named and never restored from: asking for it fails with the reason, it keeps
// its day (from its name when its record cannot tell, as after a copy that changed the files'
// times), and the point before it stays as it was.
TEST(RestoreProblems, AnIncrementalPointThatCannotBeTrustedIsNotRestoredFrom) {
    struct Case {
        const char* what;
        std::function<void(const std::string& archive)> spoil;
    } cases[] = {
        {"others may change its archive",
         [](const std::string& archive) { chmod(archive.c_str(), 0666); }},
        {"its archive is gone", [](const std::string& archive) { fs::remove(archive); }},
        {"its record is damaged, its time that of a copy",
         [](const std::string& archive) {
             const std::string record = StateRecordPath(archive);
             WriteStringToFile(record, ReadFileToString(record).substr(0, 20));
             test::SetMtime(record, 1000000000);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Week w;
        w.settings.origarchive = w.dir.file("backup/home.zip");
        w.file("a.txt", "a", 0);
        w.runDay(0, JobMode::Base);
        w.file("a.txt", "A", 1);
        w.runDay(1, JobMode::Incremental);
        RestoreSet set = FindRestorePoints(w.settings.origarchive);
        ASSERT_EQ(set.points.size(), 2u);
        c.spoil(set.points[1].archivePath);
        set = FindRestorePoints(w.settings.origarchive);
        ASSERT_EQ(set.points.size(), 2u);
        EXPECT_NE(set.points[1].unusable, "");
        EXPECT_EQ(set.warnings, std::vector<std::string>{set.points[1].unusable});
        std::tm day1{};
        const time_t noon1 = week + 86400 + 43200;
        localtime_r(&noon1, &day1);
        EXPECT_EQ(PointOnOrBefore(set, day1.tm_year + 1900, day1.tm_mon + 1, day1.tm_mday), 1u);
        test::TempDir target;
        test::FakeUserInterface ui;
        RestoreOptions options;
        options.target = target.path();
        RestoreResult result = RestorePointTo(ui, set, 1, options);
        EXPECT_EQ(result.restored, 0u);
        ASSERT_EQ(result.failed.size(), 1u);
        EXPECT_EQ(result.failed[0].reason, set.points[1].unusable);
        result = RestorePointTo(ui, set, 0, options);
        EXPECT_EQ(result.restored, 1u);
        EXPECT_TRUE(result.failed.empty());
    }
}

// The PAR2 set made with the archive covers its state record: a damaged record is repaired.
TEST(RestoreRecord, TheRecoveryFilesCoverTheStateRecord) {
    test::JobFixture t;
    t.settings.path = t.dir.file("d");
    t.settings.recovery = true;
    t.dir.write("d/a.txt", "a");
    ASSERT_TRUE(t.run(JobMode::Base).archiveWritten);
    ASSERT_EQ(t.ui.messageTitles(), std::vector<std::string>{});
    const std::string record = StateRecordPath(t.settings.origarchive);
    const std::string original = ReadFileToString(record);
    std::string damaged = original;
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0xff);
    WriteStringToFile(record, damaged);
    EXPECT_EQ(
        RunProgram({"par2", "repair", "-q", "-q", "--", t.settings.origarchive + ".par2"}).code(),
        0);
    EXPECT_EQ(ReadFileToString(record), original);
}

// Cancel stops between files and in the middle of a large one: the file being written goes,
// nothing half-written stays, and the result says cancelled.
TEST(RestoreCancel, StopsWithoutLeavingAHalfFile) {
    for (const bool inTheMiddle : {false, true}) {
        SCOPED_TRACE(inTheMiddle ? "in the middle of a file" : "between files");
        test::JobFixture t;
        t.settings.path = t.dir.file("d");
        // Incompressible data, so that the large member takes many reads.
        std::string noise(8 << 20, '\0');
        uint32_t x = 12345;
        for (char& c : noise)
            c = static_cast<char>((x = x * 1664525 + 1013904223) >> 24);
        t.dir.write("d/1-large", noise);
        for (int i = 2; i < 6; ++i)
            t.dir.write("d/" + std::to_string(i), "small");
        if (!inTheMiddle)
            t.dir.write("d/1-large", "small now");
        ASSERT_TRUE(t.run(JobMode::Base).archiveWritten);
        const RestoreSet set = FindRestorePoints(t.settings.origarchive);
        test::TempDir target;
        test::FakeUserInterface ui;
        StopToken stop;
        // The window is served every 4 MiB of a file and after every item: the first time,
        // Cancel is pressed, in the middle of the large file or after it.
        ui.onProcessEvents = [&stop] { stop.Request(); };
        RestoreOptions options;
        options.target = target.path();
        options.stop = &stop;
        const RestoreResult result = RestorePointTo(ui, set, 0, options);
        EXPECT_TRUE(result.cancelled);
        EXPECT_TRUE(result.failed.empty());
        EXPECT_EQ(result.restored, inTheMiddle ? 0u : 1u);
        for (const auto& e : fs::recursive_directory_iterator(target.path())) {
            EXPECT_EQ(e.path().filename().string().rfind(".vdrestore-", 0), std::string::npos);
            if (e.is_regular_file()) {
                EXPECT_EQ(ReadFileToString(e.path()), "small now");
            }
        }
    }
}

TEST(RestoreSafety, NothingIsWrittenOutsideTheTarget) {
    test::TempDir dir;
    const std::string outside = dir.file("outside");
    fs::create_directories(outside);
    const std::string target = dir.file("target/inner");
    fs::create_directories(target);
    struct Case {
        const char* what;
        std::vector<std::tuple<std::string, std::string, bool>> members;
        size_t refused;
    } cases[] = {
        {"a name with ..", {{"../../outside/x", "evil", false}, {"ok.txt", "ok", false}}, 1},
        {"an absolute name", {{"/" + outside.substr(1) + "/y", "evil", false}}, 1},
        {"a link out, then a file through it",
         {{"out", outside, true}, {"out/z", "evil", false}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = dir.file("base.zip");
        writeZip(base, c.members);
        fs::remove(StateRecordPath(base));
        const RestoreSet set = FindRestorePoints(base);
        EXPECT_FALSE(set.warnings.empty()); // no record: said
        test::FakeUserInterface ui;
        RestoreOptions options;
        options.target = target;
        const RestoreResult result = RestorePointTo(ui, set, 0, options);
        EXPECT_EQ(result.failed.size(), c.refused);
        EXPECT_TRUE(fs::is_empty(outside));
    }

    // A record that names paths outside.
    const std::string base = dir.file("recorded.zip");
    writeZip(base, {{"fine.txt", "fine", false}});
    StateRecord record;
    record.entries = {{"../outside/r", StateEntryType::File, 1, 0, 0, 0644, ""},
                      {"/etc/vd-restore-test", StateEntryType::File, 1, 0, 0, 0644, ""},
                      {"fine.txt", StateEntryType::File, 4, 0, 0, 0644, ""}};
    WriteStringToFile(StateRecordPath(base), EncodeStateRecord(record));
    test::FakeUserInterface ui;
    RestoreOptions options;
    options.target = target;
    const RestoreResult result = RestorePointTo(ui, FindRestorePoints(base), 0, options);
    EXPECT_EQ(result.failed.size(), 2u);
    EXPECT_EQ(result.restored, 1u);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists("/etc/vd-restore-test"));
}

} // namespace
} // namespace vd
