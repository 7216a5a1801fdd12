// Files that change under the job, and names that are awkward to carry: no crash, no endless
// walk, a whole archive of what could be read, and every file left out named in a message.
#include "change_scan.h"
#include "child_process.h"
#include "file_utils.h"
#include "job_test_support.h"
#include "zip_reader.h"
#include "zip_tester.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vd {
namespace {

using Kind = test::FakeUserInterface::Kind;
using Strings = std::vector<std::string>;

// Puts new content in place in one step (through a file beside it renamed over it), so that a
// reader sees the old file or the new one.
void Replace(const std::string& path, const std::string& content) {
    WriteStringToFile(path + ".new", content);
    ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
}

// Root reads files whatever their permissions: for root, a pipe takes the file's place instead.
void MakeUnreadable(const std::string& path) {
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        return;
    }
    ASSERT_EQ(mkfifo((path + ".fifo").c_str(), 0600), 0);
    ASSERT_EQ(rename((path + ".fifo").c_str(), path.c_str()), 0);
}

class ChangingTree : public testing::Test, public test::JobFixture {
protected:
    Strings memberNames(const std::string& archive) {
        Strings names;
        for (const ArchiveEntry& e : ListZipArchive(archive))
            names.push_back(e.name);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string rel(const std::string& relative) { return RelativeName(dir.file(relative)); }
};

struct ChangeRow {
    const char* name;
    // Changes the file; the message that should name it, or empty when it is archived.
    std::function<void(const std::string& path)> change;
    std::string reason;
};

// The change comes at the end of the scan (the walk's last event processing) or while the
// archive is being written (when the first file's data starts), always to the file the writer
// takes last.
struct ChangeCase {
    ChangeRow row;
    bool whileWriting;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.row.name << (c.whileWriting ? " while writing" : " after the scan");
}

class FileChangesUnderTheJob : public ChangingTree,
                               public testing::WithParamInterface<ChangeCase> {};

TEST_P(FileChangesUnderTheJob, TheRestIsArchivedAndTheFileNamed) {
    const ChangeCase& c = GetParam();
    for (int i = 0; i < 4; ++i)
        dir.write("data/f" + std::to_string(i), std::string(1000, static_cast<char>('a' + i)));
    std::string victim;
    Strings others;
    int calls = 0;
    ui.onProcessEvents = [&] {
        // The flat tree's scan processes events once, when it ends; each file started
        // processes them again.
        if (++calls == 1) {
            ASSERT_EQ(job->CollectedItems().size(), 4u);
            victim = std::string(1, PathDelim) + job->CollectedItems().back().relativeName;
            for (const ScanItem& item : job->CollectedItems())
                if (std::string(1, PathDelim) + item.relativeName != victim)
                    others.push_back(item.relativeName);
        }
        if (calls == (c.whileWriting ? 2 : 1))
            c.row.change(victim);
    };
    const JobResult result = run(JobMode::Base);
    ASSERT_FALSE(victim.empty());
    const std::string archive = settings.origarchive;
    EXPECT_TRUE(TestZipArchive(archive, "").ok());
    std::sort(others.begin(), others.end());
    Strings members = memberNames(archive);
    // While the archive is written, the writer may have read the file ahead of the change: then
    // it is archived as it was.
    if (c.row.reason.empty() || (c.whileWriting && result.filesAdded == 4)) {
        EXPECT_EQ(result.filesAdded, 4u);
        EXPECT_EQ(ui.messageTitles(), Strings{});
        EXPECT_EQ(members.size(), 4u);
        // The member holds the file whole, as it was or as it is: its size is one of the two.
        struct stat now {};
        const bool regular = stat(victim.c_str(), &now) == 0 && S_ISREG(now.st_mode);
        for (const ArchiveEntry& e : ListZipArchive(archive))
            if (std::string(1, PathDelim) + e.name == victim) {
                EXPECT_TRUE(e.size == 1000 ||
                            (regular && e.size == static_cast<uint64_t>(now.st_size)))
                    << e.size;
            }
        return;
    }
    EXPECT_EQ(result.filesAdded, 3u);
    EXPECT_EQ(members, others);
    ASSERT_EQ(ui.entries.size(), 1u);
    EXPECT_EQ(ui.entries[0].title, "1 file could not be read and was not added to the ZIP archive");
    // A folder takes the file's place in two steps: in between, the file is missing.
    if (c.whileWriting && std::string(c.row.name) == "ReplacedByAFolder") {
        EXPECT_EQ(ui.entries[0].text.rfind(victim + " (", 0), 0u) << ui.entries[0].text;
    } else {
        EXPECT_EQ(ui.entries[0].text, victim + " (" + c.row.reason + ")");
    }
}

const ChangeRow changeRows[] = {
    {"Deleted", [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()), 0); },
     "No such file or directory"},
    {"Grown", [](const std::string& p) { Replace(p, std::string(300000, 'g')); }, ""},
    {"Shrunk", [](const std::string& p) { Replace(p, "s"); }, ""},
    {"MadeUnreadable", MakeUnreadable, geteuid() == 0 ? "not a regular file" : "Permission denied"},
    {"ReplacedByAFolder",
     [](const std::string& p) {
         ASSERT_EQ(unlink(p.c_str()), 0);
         ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
     },
     "Is a directory"},
};

std::vector<ChangeCase> changeCases() {
    std::vector<ChangeCase> cases;
    for (const ChangeRow& row : changeRows)
        for (bool whileWriting : {false, true})
            cases.push_back({row, whileWriting});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rows, FileChangesUnderTheJob, testing::ValuesIn(changeCases()),
                         [](const testing::TestParamInfo<ChangeCase>& info) {
                             return std::string(info.param.row.name) +
                                    (info.param.whileWriting ? "WhileWriting" : "AfterTheScan");
                         });

// Two subfolders; after the first one's walk, either the other one or the walked one goes.
TEST_F(ChangingTree, AFolderRemovedDuringTheWalk) {
    for (bool removeWalked : {false, true}) {
        SCOPED_TRACE(removeWalked ? "the walked folder" : "the folder still to walk");
        fs::remove_all(dir.file("data"));
        fs::remove_all(dir.file("backup/base.zip"));
        for (const char* f : {"data/one/a", "data/one/b", "data/two/c", "data/two/d"})
            dir.write(f, f);
        nextJob();
        std::string walked, other;
        ui.onProcessEvents = [&] {
            if (!walked.empty())
                return;
            ASSERT_EQ(job->CollectedItems().size(), 2u);
            walked = fs::path(std::string(1, PathDelim) + job->CollectedItems()[0].relativeName)
                         .parent_path();
            other = dir.file(walked == dir.file("data/one") ? "data/two" : "data/one");
            fs::remove_all(removeWalked ? walked : other);
        };
        const JobResult result = run(JobMode::Base);
        EXPECT_EQ(result.filesAdded, 2u);
        EXPECT_TRUE(TestZipArchive(settings.origarchive, "").ok());
        if (!removeWalked) {
            EXPECT_EQ(ui.messageTitles(), Strings{});
            continue;
        }
        ASSERT_EQ(ui.messageTitles(),
                  Strings{"2 files could not be read and were not added to the ZIP archive"});
        EXPECT_NE(ui.entries[0].text.find(walked + "/"), std::string::npos);
        EXPECT_EQ(ui.entries[0].text.find(other), std::string::npos);
    }
}

// Creates a file at a path longer than one system call may take, a component at a time.
void WriteDeepFile(const std::string& root, const std::vector<std::string>& folders,
                   const std::string& name) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (const std::string& folder : folders) {
        ASSERT_EQ(mkdirat(fd, folder.c_str(), 0700), 0);
        const int next = openat(fd, folder.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = openat(fd, name.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "deep", 4), 4);
    close(file);
    close(fd);
}

// Names a ZIP archive can carry but a line-based list cannot, or that are long: each is archived
// once and found unchanged by the next job. Links that loop end the walk.
TEST_F(ChangingTree, AwkwardNamesAreArchivedOnceAndLinkLoopsEndTheWalk) {
    const std::string newline = "new\nline.txt";
    const std::string notUtf8 = "caf\xe9 \xff.txt";
    const std::string longName(255, 'n');
    dir.write("data/" + newline, "1");
    dir.write("data/" + notUtf8, "2");
    dir.write("data/" + longName, "3");
    // An absolute path of 4,000 bytes: folders of 200 bytes, then a file name that fills it up.
    const std::string data = dir.file("data");
    std::vector<std::string> folders;
    size_t length = data.size();
    while (length + 1 + 200 + 1 + 100 <= 4000) {
        folders.push_back(std::string(199, 'd') + std::to_string(folders.size() % 10));
        length += 201;
    }
    const std::string deepName(4000 - length - 1, 'f');
    WriteDeepFile(data, folders, deepName);
    std::string deep = data;
    for (const std::string& f : folders)
        deep += "/" + f;
    deep += "/" + deepName;
    ASSERT_EQ(deep.size(), 4000u);
    // Links in loops: two file links pointing at each other, folder links to itself and to the
    // folder above.
    ASSERT_EQ(symlink("loop2", dir.file("data/loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", dir.file("data/loop2").c_str()), 0);
    ASSERT_EQ(symlink(".", dir.file("data/self").c_str()), 0);
    fs::create_directory(dir.file("data/links"));
    ASSERT_EQ(symlink("..", dir.file("data/links/up").c_str()), 0);

    // A name that is not UTF-8 is stored as its bytes, and the links as links: nothing is
    // followed, so the loops end at once.
    const JobResult base = run(JobMode::Base);
    EXPECT_EQ(ui.messageTitles(), Strings{});
    EXPECT_EQ(base.filesAdded, 8u);
    EXPECT_TRUE(TestZipArchive(settings.origarchive, "").ok());
    Strings expected{rel("data/" + newline), rel("data/" + notUtf8), rel("data/" + longName),
                     RelativeName(deep),     rel("data/loop1"),      rel("data/loop2"),
                     rel("data/self"),       rel("data/links/up")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(memberNames(settings.origarchive), expected);

    // Every name reads back as it is on disk: nothing is new.
    nextJob();
    EXPECT_EQ(run(JobMode::Incremental).filesAdded, 0u);
    EXPECT_EQ(ui.messageTitles(), Strings{"No new or changed files to add."});
}

// RAR's list file holds one name per line: a name with a line break is not written as a line
// (it would become two names); it is left out and named, and the rest goes to RAR.
TEST_F(ChangingTree, ANameWithALineBreakStaysOutOfRarsListFileAndIsNamed) {
    dir.write("data/old.txt", "old");
    ASSERT_TRUE(run(JobMode::Base).archiveStepRun);
    nextJob();
    dir.write("data/new\nline.txt", "1");
    dir.write("data/line\r.txt", "2");
    dir.write("data/plain.txt", "3");
    settings.rarexe = "/bin/true";
    settings.incremarchivename = dir.file("backup/out.rar");
    std::string listed;
    size_t count = 0;
    services.rarBranch = [&](UserInterface&, const RarBranchRequest& request) {
        listed = ReadFileToString(job->ListFilePath());
        count = request.collectedCount;
        return RarBranchOutcome{true, true};
    };
    job.reset();
    const JobResult result = run(JobMode::Incremental);
    EXPECT_EQ(listed, dir.file("data/plain.txt") + "\n");
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(result.filesAdded, 1u);
    ASSERT_EQ(ui.messageTitles(),
              Strings{"2 files have line breaks in their names and were not archived"});
    const std::string& text = ui.entries[0].text;
    EXPECT_NE(text.find(dir.file("data/new\\nline.txt")), std::string::npos) << text;
    EXPECT_NE(text.find(dir.file("data/line\\r.txt")), std::string::npos) << text;

    // Nothing else new: the job ends as when nothing changed, after naming the file.
    fs::remove(dir.file("data/plain.txt"));
    nextJob();
    listed.clear();
    EXPECT_EQ(run(JobMode::Incremental).filesAdded, 0u);
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(ui.messageTitles(),
              (Strings{"2 files have line breaks in their names and were not archived",
                       "No new or changed files to add."}));
}

} // namespace
} // namespace vd
