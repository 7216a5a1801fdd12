// Every kind of thing a real Linux tree holds, through a base job, an incremental job right after
// it (which must find nothing), a change, and the incremental job that must hold exactly that
// change: member lists as unzip prints them.
#include "archive_job.h"
#include "change_scan.h"
#include "file_utils.h"
#include "job_test_support.h"
#include "process_runner.h"
#include "zip_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vd {
namespace {

using Strings = std::vector<std::string>;

// Files get this old time instead of the moment of writing, so a time differs only where a test
// changes it.
const time_t past = 1700000000;

// Builds the search folder for one test and reads archives back in the same terms. Paths given to
// its methods are relative to data/, and members() strips the matching prefix, so expected lists
// stay free of the temporary folder's name.
class Tree : public test::JobFixture {
public:
    // A file below data/ with the fixed past time.
    void file(const std::string& relative, const std::string& content, time_t when = past) {
        // The time is set after the content, because writing would move it to the present.
        test::SetMtime(dir.write("data/" + relative, content), when);
    }
    // The target is stored as given and need not exist, which is how the dangling links are made.
    // The link itself keeps the time of its creation.
    void link(const std::string& target, const std::string& relative) {
        fs::create_directories(fs::path(dir.file("data/" + relative)).parent_path());
        fs::create_symlink(target, dir.file("data/" + relative));
    }
    void folder(const std::string& relative) {
        fs::create_directories(dir.file("data/" + relative));
    }

    // Members below data/, sorted, as unzip lists them (or our reader, for names longer than
    // unzip prints).
    Strings members(const std::string& archive, bool byUnzip = true) {
        // Members are stored under their path from the root without the leading slash, so the
        // prefix is made by the same function.
        const std::string prefix = RelativeName(dir.file("data/"));
        Strings names;
        Strings listed;
        if (byUnzip) {
            listed = test::UnzipNames(archive);
        } else {
            // The reader marks folders with a flag where unzip prints a trailing slash. Adding the
            // slash lets one expected list serve both ways.
            for (const ArchiveEntry& e : ListZipArchive(archive))
                listed.push_back(e.name + (e.isDirectory ? "/" : ""));
            std::sort(listed.begin(), listed.end());
        }
        // Cutting the same prefix from sorted names leaves them sorted, so no second sort is
        // needed.
        for (const std::string& name : listed) {
            EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
            names.push_back(name.substr(prefix.size()));
        }
        return names;
    }
};

// The tool's output is dropped and its exit code decides. Any code but zero counts as a failure,
// including a warning.
bool toolPasses(const Strings& argv) {
    return RunProgram(argv, {.onOutput = [](std::string_view) {}}).code() == 0;
}

// One scenario for the parameterised test below. The member lists are compared as vectors, so they
// must be written in byte order: "REPORT.TXT" comes before "Report.txt". Trailing fields may be
// left out and then take their defaults.
struct Row {
    const char* what;
    std::function<void(Tree&)> before; // the tree the base is made of
    std::function<void(Tree&)> change; // then changed
    Strings base;                      // members of the base
    Strings incremental;               // members of the incremental archive after the change
    const char* excludeext = "";
    const char* excludedirs = ""; // "@" stands for the data folder
    Strings baseMessages = {};
    bool byUnzip = true; // unzip cuts names over 4 KiB: then our reader lists and 7z tests
};

// GoogleTest finds this by argument lookup and prints the description in failure messages in place
// of the object's bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.what;
}

// A lone 0xE9 byte is not valid UTF-8, so this name survives only if names are handled as plain
// bytes.
const std::string latin1 = "caf\xe9.txt";
// Each round adds 251 bytes, so 18 rounds give 4518, well over 4096. Each folder name stays at
// 250, below the usual limit of 255 for one name.
const std::string deep = [] {
    std::string path;
    while (path.size() < 4300)
        path += std::string(250, 'd') + "/";
    return path;
}();

// The rows copy latin1 and deep while they are initialised, so both must stay defined above this
// array.
const Row rows[] = {
    {"case twins are two files",
     [](Tree& t) {
         t.file("Report.txt", "a");
         t.file("REPORT.TXT", "bb");
         // Notes.txt and the later NOTES.txt have the same size and time. A lookup that ignored
         // case would take the new file for the archived one and miss it.
         t.file("Case/Notes.txt", "xx");
     },
     [](Tree& t) { t.file("Case/NOTES.txt", "yy"); },
     {"Case/Notes.txt", "REPORT.TXT", "Report.txt"},
     {"Case/NOTES.txt"}},
    {"any name bytes",
     [](Tree& t) {
         t.file(latin1, "latin-1");
         // The backslash is part of one file name here, so it must not turn into a folder
         // separator.
         t.file("back\\slash.txt", "one name");
         t.file("\xc3\xa9t\xc3\xa9.txt", "utf-8");
     },
     [](Tree& t) { t.file(latin1, "latin-1, longer"); },
     {"back\\slash.txt", latin1, "\xc3\xa9t\xc3\xa9.txt"},
     {latin1}},
    {"a same-size edit a minute later",
     [](Tree& t) {
         // Both contents are five bytes long and the edit is 60 seconds later. Size shows nothing,
         // and a two-hour tolerance would hide it, so the exact stored time has to tell.
         t.file("db.sqlite", "row=1");
         t.file("other.txt", "same");
     },
     [](Tree& t) { t.file("db.sqlite", "row=2", past + 60); },
     {"db.sqlite", "other.txt"},
     {"db.sqlite"}},
    {"an older draft of the same size put back",
     [](Tree& t) { t.file("draft.txt", "final"); },
     [](Tree& t) { t.file("draft.txt", "draft", past - 86400); },
     {"draft.txt"},
     {"draft.txt"}},
    {"extensions are whole items",
     [](Tree& t) {
         // ".class" must not take main.c, nor ".HTML" take util.h, while page.html does go, as
         // case is ignored. The semicolon separates like the comma.
         for (const char* name : {"main.c", "Main.class", "x.o", "util.h", "page.html"})
             t.file(name, name);
     },
     [](Tree& t) {
         t.file("util.c", "new");
         t.file("lib.O", "excluded");
     },
     {"main.c", "util.h"},
     {"util.c"},
     ".class,.o;.HTML"},
    {"the help page's example list",
     [](Tree& t) {
         // notes.t stays although its ending begins ".tmp", and c.BAK goes although the list has
         // ".bak".
         for (const char* name : {"notes.t", "a.tmp", "b.bak", "c.BAK"})
             t.file(name, name);
     },
     [](Tree& t) { t.file("more.t", "new"); },
     {"notes.t"},
     {"more.t"},
     ".tmp .bak"},
    {"excluded folders take their subtree, with a trailing separator or relative",
     [](Tree& t) {
         // "logs" is relative and is resolved against the data folder. Cache/c stays because
         // folder names are compared with their case.
         for (const char* name : {"cache/a", "cache/sub/b", "Cache/c", "logs/x", "keep"})
             t.file(name, name);
     },
     [](Tree& t) {
         t.file("cache/sub/new", "excluded");
         t.file("logs/deeper/new", "excluded");
         t.file("Cache/new", "kept");
     },
     {"Cache/c", "keep"},
     {"Cache/new"},
     "",
     "@/cache/, logs"},
    {"links are links",
     [](Tree& t) {
         // to-folder is expected as a single member with nothing below it, so the walk must not
         // follow links into folders.
         t.file("target.txt", "target");
         t.file("dir/inside.txt", "inside");
         t.link("target.txt", "to-file");
         t.link("dir", "to-folder");
         t.link("nowhere", "dangling");
     },
     [](Tree& t) {
         // A link cannot be created over an existing one, so retargeting means removing it first.
         fs::remove(t.dir.file("data/dangling"));
         t.link("somewhere-else", "dangling");
     },
     {"dangling", "dir/inside.txt", "target.txt", "to-file", "to-folder"},
     {"dangling"}},
    {"empty folders",
     [](Tree& t) {
         // Only folders without content get a member of their own: nested/ is implied by
         // nested/deeper/ and is not listed.
         t.file("a.txt", "a");
         t.folder("empty");
         t.folder("nested/deeper");
     },
     [](Tree& t) { t.folder("empty2"); },
     {"a.txt", "empty/", "nested/deeper/"},
     {"empty2/"}},
    {"a FIFO is named, not archived",
     [](Tree& t) {
         // Opening a FIFO for reading can block until a writer comes, so the job has to recognise
         // the kind of file before it reads.
         t.file("a.txt", "a");
         ASSERT_EQ(mkfifo(t.dir.file("data/pipe").c_str(), 0600), 0);
     },
     [](Tree& t) { t.file("b.txt", "b"); },
     {"a.txt"},
     {"b.txt"},
     "",
     "",
     {"1 file could not be read and was not added to the ZIP archive"}},
    {"a path over 4096 bytes",
     [](Tree& t) {
         // The system refuses a path this long in a single call, so the helper for deep paths
         // writes the file and its time is not set to the past.
         t.dir.writeDeep("data/" + deep + "leaf.txt", "far down");
         t.file("a.txt", "a");
     },
     [](Tree& t) { t.dir.writeDeep("data/" + deep + "new.txt", "new"); },
     {"a.txt", deep + "leaf.txt"},
     {deep + "new.txt"},
     "",
     "",
     {},
     false},
};

class NothingMissed : public testing::TestWithParam<Row> {};

// Takes each row through three jobs on the same job object: base, incremental without a change,
// incremental after the change. The middle run proves that the last archive's members come from
// the change and not from names or times read back wrongly.
TEST_P(NothingMissed, BaseAndIncrementalHoldExactlyTheTree) {
    const Row& row = GetParam();
    Tree t;
    std::string dirs = row.excludedirs;
    // The temporary folder's path is not known when the rows are built, so it is put in here. One
    // "@" per row is replaced.
    if (size_t at = dirs.find('@'); at != std::string::npos)
        dirs.replace(at, 1, t.dir.file("data"));
    t.settings.excludeext = row.excludeext;
    t.settings.excludedirs = dirs;
    row.before(t);

    const JobResult base = t.run(JobMode::Base);
    ASSERT_TRUE(base.archiveWritten);
    // Messages must be compared before nextJob(), which replaces the user interface and its
    // entries.
    EXPECT_EQ(t.ui.messageTitles(), row.baseMessages);
    const std::string baseZip = t.dir.file("backup/base.zip");
    EXPECT_EQ(t.members(baseZip, row.byUnzip), row.base);
    if (row.byUnzip) {
        EXPECT_TRUE(toolPasses({"unzip", "-tq", baseZip}));
    }
    // 7z checks the archive independently of both unzip and our own reader, and it also copes with
    // the long names.
    EXPECT_TRUE(toolPasses({"7z", "t", baseZip}));

    // Nothing changed: every name, time and kind read back from the base matches the disk.
    t.nextJob();
    const JobResult unchanged = t.run(JobMode::Incremental);
    // Finding nothing must also leave no file behind: an empty out.zip would be a failure.
    EXPECT_TRUE(unchanged.nothingToAdd);
    EXPECT_FALSE(fs::exists(t.dir.file("backup/out.zip")));

    row.change(t);
    t.nextJob();
    const JobResult incremental = t.run(JobMode::Incremental);
    ASSERT_TRUE(incremental.archiveWritten);
    const std::string out = t.dir.file("backup/out.zip");
    EXPECT_EQ(t.members(out, row.byUnzip), row.incremental);
    EXPECT_TRUE(toolPasses({row.byUnzip ? "unzip" : "7z", row.byUnzip ? "-tq" : "t", out}));
}

// GoogleTest takes only letters, digits and underscores in these names, and they must be unique.
// "empty folders" becomes "emptyfolders", so two descriptions must differ in more than blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Rows, NothingMissed, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

// Restores TZ when it goes.
class TimeZone {
public:
    // The old value is copied before setenv, which may invalidate the pointer from getenv. had_
    // tells a variable that was unset from one that was empty, so the destructor can restore
    // either state.
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        had_ = std::getenv("TZ") != nullptr;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library keeps the zone it last read, so tzset is needed after the variable changes
        // back.
        tzset();
    }

private:
    std::string saved_;
    bool had_ = false;
};

TEST(NothingMissedTimes, AZoneChangeArchivesNothingAndTheRepeatedHourMissesNoEdit) {
    // Declared before the tree, so that file times and jobs all fall under this zone. The inner
    // object below puts Berlin back when its block ends.
    TimeZone berlin("Europe/Berlin");
    Tree t;
    // 27 October 2024: 02:30 summer time, then the clocks go back and 02:10 winter time comes
    // after it. A local DOS time calls the edit 20 minutes older than the archived copy.
    const time_t firstPass = 1729989000;        // 00:30 UTC, 02:30 CEST
    const time_t secondPass = firstPass + 2400; // 01:10 UTC, 02:10 CET
    t.file("edited.txt", "before", firstPass);
    t.file("kept.txt", "kept", firstPass);
    ASSERT_TRUE(t.run(JobMode::Base).archiveWritten);

    {
        // 00:30 UTC is 02:30 in Berlin but 09:30 in Tokyo. Comparing local times would make both
        // files look seven hours off and archive them again.
        TimeZone tokyo("Asia/Tokyo");
        t.nextJob();
        EXPECT_TRUE(t.run(JobMode::Incremental).nothingToAdd);
    }
    // "before" and "after!" are both six bytes long, so the time alone can reveal this edit.
    t.file("edited.txt", "after!", secondPass);
    t.nextJob();
    ASSERT_TRUE(t.run(JobMode::Incremental).archiveWritten);
    EXPECT_EQ(t.members(t.dir.file("backup/out.zip")), Strings{"edited.txt"});
}

// Bases written before UTC times were stored, and by other writers, hold only local DOS times:
// against them the two-hour rule still holds, so a zone's offset never re-archives everything.
TEST(NothingMissedTimes, ABaseWithOnlyDosTimesKeepsTheTwoHourRule) {
    Tree t;
    for (const char* name : {"same.txt", "hour.txt", "later.txt", "resized.txt"})
        t.file(name, "12345");
    // Info-ZIP without extra fields, from the root, as our writer once stored the names.
    const std::string base = t.dir.file("backup/base.zip");
    // The paths go in as $0 and $1, so the shell does not parse them. Zipping from the root gives
    // the member names the job itself would look up.
    ASSERT_TRUE(toolPasses({"sh", "-c", "cd / && zip -q -X -r \"$0\" \"$1\"", base,
                            RelativeName(t.dir.file("data"))}));
    // Makes sure the base really lacks UTC times; with them, the one-hour change would count and
    // the test would check another rule.
    for (const ArchiveEntry& e : ListZipArchive(base))
        ASSERT_FALSE(e.hasUtcTime) << e.name;
    // One hour is within the tolerance, so this file stays out. The next is 7260 seconds later,
    // one minute past the limit, and goes in; the last keeps its time but grows from five bytes to
    // six.
    t.file("hour.txt", "12345", past + 3600);
    t.file("later.txt", "12345", past + 2 * 3600 + 60);
    t.file("resized.txt", "123456");
    ASSERT_TRUE(t.run(JobMode::Incremental).archiveWritten);
    EXPECT_EQ(t.members(t.dir.file("backup/out.zip")), (Strings{"later.txt", "resized.txt"}));
}

TEST(NothingMissedAccess, UnreadableFilesAndFoldersAreNamedWithTheirReason) {
    Tree t;
    t.file("ok.txt", "ok");
    t.file("secret.txt", "secret");
    t.file("locked/inner.txt", "inner");
    ASSERT_EQ(chmod(t.dir.file("data/secret.txt").c_str(), 0), 0);
    ASSERT_EQ(chmod(t.dir.file("data/locked").c_str(), 0), 0);
    // Root reads everything: the job then runs as another user, in a child process.
    for (const char* folder : {"", "/data", "/backup", "/tmp"})
        ASSERT_EQ(chmod((t.dir.path() + folder).c_str(), 0777), 0);
    // The child may run as another user, so its messages come back through this file. The folders
    // were opened to everyone above so that it can write the report, the archive and its temporary
    // files.
    const std::string report = t.dir.file("report.txt");
    // The child works on its own copy of the tree object, so nothing it adds to ui is visible to
    // the parent.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Groups go first and the user last: once the user is given up, the process may no longer
        // change its groups. Exit code 90 sets a failed switch apart from a wrong job result,
        // which gives 1.
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(90);
        const JobResult result = t.run(JobMode::Base);
        std::string lines;
        for (const auto& entry : t.ui.entries)
            lines += entry.title + "\n" + entry.text + "\n";
        WriteStringToFile(report, lines);
        // _exit runs no destructors and no further tests, so the child leaves the tree and the
        // rest of the test run to the parent.
        _exit(result.archiveWritten && result.pathsLeftOut == 2 ? 0 : 1);
    }
    int status = 0;
    // Waiting first ensures that the report and the archive are complete before they are read.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The locked folder counts as one path and inner.txt is not named, since the folder cannot be
    // listed. That makes two paths left out.
    EXPECT_EQ(ReadFileToString(report),
              "2 files could not be read and were not added to the ZIP archive\n" +
                  t.dir.file("data/locked") + " (Permission denied)\n" +
                  t.dir.file("data/secret.txt") + " (Permission denied)\n");
    EXPECT_EQ(t.members(t.dir.file("backup/base.zip")), Strings{"ok.txt"});
}

// A base made with relative names ("cd ~ && zip -r docs.zip Documents") matches nothing: the
// job says so once, with an example of each side, and archives everything.
TEST(NothingMissedForeignBase, ABaseWithOtherNamesIsReportedOnce) {
    Tree t;
    t.file("a.txt", "a");
    t.file("b.txt", "b");
    // Zipping from the temporary folder stores "data/a.txt", while the job names the same file by
    // its full path from the root.
    ASSERT_TRUE(toolPasses({"sh", "-c", "cd \"$0\" && zip -q -r \"$1\" data", t.dir.path(),
                            t.dir.file("backup/base.zip")}));
    ASSERT_TRUE(t.run(JobMode::Incremental).archiveWritten);
    EXPECT_EQ(t.ui.messageTitles(),
              Strings{"The base archive's names do not match the files of the folder"});
    const std::string text = t.ui.entries[0].text;
    EXPECT_NE(text.find("A member of the base: data/a.txt"), std::string::npos) << text;
    // Only the start of the disk example is checked, so the test does not depend on which file the
    // job picks.
    EXPECT_NE(text.find("A file on disk: " + RelativeName(t.dir.file("data/"))), std::string::npos)
        << text;
    EXPECT_EQ(t.members(t.dir.file("backup/out.zip")), (Strings{"a.txt", "b.txt"}));
}

TEST(NothingMissedBackupFolder, ABackupFolderInsideTheSearchPathStaysOutOverThreeDays) {
    Tree t;
    t.settings.origarchive = t.dir.file("data/Backups/home.zip");
    t.settings.incremarchivename = "";
    t.settings.runFlag = true;
    t.settings.recovery = true;
    t.file("letter.txt", "dear");
    t.file("Backups/notes.txt", "a file of the user's own in the backup folder");
    ASSERT_TRUE(t.run(JobMode::Base).archiveWritten);
    EXPECT_EQ(t.members(t.dir.file("data/Backups/home.zip")),
              (Strings{"Backups/notes.txt", "letter.txt"}));

    for (int day : {20, 21}) {
        t.services.clock = [day] {
            std::tm noon{};
            noon.tm_year = 2024 - 1900;
            noon.tm_mon = 5;
            noon.tm_mday = day;
            noon.tm_hour = 12;
            noon.tm_isdst = -1;
            return std::mktime(&noon);
        };
        // The job was made with the earlier clock. Dropping it makes the next run build one with
        // the new day, which also gives each day its own output name.
        t.job.reset();
        t.nextJob();
        // Content and time differ each day, so letter.txt is due both times, and any other member
        // would be an archive that slipped in.
        t.file("letter.txt", "dear " + std::to_string(day), past + day * 86400);
        const JobResult result = t.run(JobMode::Incremental);
        ASSERT_TRUE(result.archiveWritten) << day;
        EXPECT_EQ(t.members(result.outputName), Strings{"letter.txt"}) << day;
        EXPECT_EQ(t.ui.messageTitles(),
                  Strings{"The backup folder lies in the folder being archived"})
            << day;
    }
}

} // namespace
} // namespace vd
