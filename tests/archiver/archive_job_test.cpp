/*
 * Runs whole archive jobs in a scratch folder against a fake user interface and checks the
 * messages, status texts, results and files they leave. A test writes data files, adjusts settings
 * or services, queues answers to questions, calls run and then reads what the interface recorded
 * and what is on disk. Jobs in one test are separated by nextJob, and job.reset() is added where
 * services change after a job has already run. Several tests use the onProcessEvents hook to act
 * in the middle of a job, between the scan and the write. Jobs that end early are covered by a
 * table of rows, the rest by single tests.
 */
#include "archive_job.h"
#include "archive_time.h"
#include "change_scan.h"
#include "file_utils.h"
#include "hourglass.h"
#include "job_test_support.h"
#include "state_record.h"
#include "zip_error.h"
#include "zip_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace vd {
namespace {

using test::FakeUserInterface;
using test::IsOpenHere;
using test::SetMtime;
using test::UnzipNames;
using Kind = FakeUserInterface::Kind;
using Strings = std::vector<std::string>;

// The fixture is inherited publicly because the row functions below are free lambdas that reach
// settings, services, ui, dir and job through a reference to the test.
class ArchiveJobTest : public testing::Test, public test::JobFixture {
public:
    // A base ZIP archive of the data folder as it is now.
    void makeBase() {
        // The closing nextJob separates the base run from the job under test: the status list
        // checked after an incremental run starts with that run's first text, not with those of
        // the base. The ASSERT macros return from makeBase only, so a failure here is recorded but
        // the calling test goes on.
        nextJob();
        JobResult r = run(JobMode::Base);
        ASSERT_TRUE(r.archiveStepRun);
        ASSERT_EQ(ui.messageTitles(), Strings{});
        nextJob();
    }
    // Turns a path under the scratch folder into the form in which archive entries and state
    // record entries are named, so expected names can be compared directly with UnzipNames or a
    // record.
    std::string rel(const std::string& relative) { return RelativeName(dir.file(relative)); }
};

// Every check that ends a job: its message, in its place in the order, nothing written, the
// list file closed, the busy cursor back, and the program not told to end.
struct FailureRow {
    const char* name;
    JobMode mode;
    // Runs after data/a.txt is written and both flags are set, but before the job, so it can build
    // a base archive or override any setting.
    std::function<void(ArchiveJobTest&)> setup;
    std::string title;
    // A function and not a string, because the expected text often contains a path in the scratch
    // folder, which is known only once the test is running. The test calls it for every row, so it
    // must not be left empty; rows without a message body pass noText.
    std::function<std::string(ArchiveJobTest&)> text;
};

// Lets no regular file grow while it lives, as a full disk would.
class FileSizeLimit {
public:
    FileSizeLimit() {
        // Going over the limit raises SIGXFSZ, which by default kills the process. With the signal
        // ignored, the write returns an error instead, and that error is what the job has to
        // handle. The signal stays ignored after the destructor has run.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        // Only the soft limit drops to 0. The hard limit keeps its old value, because an
        // unprivileged process can't raise a hard limit again and the destructor could then not
        // restore the soft one. Files can still be created, but not one byte can be added. The
        // limit holds for the whole process, so a test must do its own writing before it starts.
        const rlimit none{0, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }
    // A copy would restore the limit when it died, while the first object was still meant to hold
    // it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const FailureRow& row, std::ostream* os) {
    *os << row.name;
}

// Adds only the parameter interface, since ArchiveJobTest already derives from testing::Test and
// TestWithParam would bring in a second Test base.
class JobFailureTable : public ArchiveJobTest, public testing::WithParamInterface<FailureRow> {};

TEST_P(JobFailureTable, EndsWithItsMessage) {
    const FailureRow& row = GetParam();
    dir.write("data/a.txt", "a");
    // With both flags on, a job that reaches the archive step does end the program. Setting them
    // here gives the later check that quitProgram is false its meaning: a job stopped by a check
    // must not quit even when told to run and quit.
    settings.runFlag = settings.quitFlag = true;
    row.setup(*this);
    JobResult result = run(row.mode);
    // Must be fatal, as calling back() on an empty list is undefined. The last entry is examined
    // because a question may come before the message, as in the row where the user declines to
    // create the folder.
    ASSERT_FALSE(ui.entries.empty());
    const auto& last = ui.entries.back();
    EXPECT_EQ(last.kind, Kind::Message);
    EXPECT_EQ(last.title, row.title);
    EXPECT_EQ(last.text, row.text(*this));
    EXPECT_EQ(ui.messageTitles().size(), 1u) << "one message only";
    EXPECT_FALSE(result.archiveStepRun);
    EXPECT_FALSE(result.archiveWritten);
    // Ties the flag to one title in both directions: rows with that title must set nothingToAdd
    // and all other rows must leave it false.
    EXPECT_EQ(result.nothingToAdd, row.title == "No new or changed files to add.");
    EXPECT_FALSE(result.quitProgram);
    EXPECT_FALSE(IsOpenHere(listFile()));
    EXPECT_EQ(Hourglass.Count(), 0);
    EXPECT_FALSE(job->IsRunning());
    EXPECT_FALSE(fs::exists(dir.file("backup/out.zip")));
}

auto noText = [](ArchiveJobTest&) { return std::string(); };

// The last argument turns a row's name into part of the test name, so names must be unique and
// made of letters, digits or underscores. SearchPathMissing sets a path with a blank at its end
// and expects the message without it, which shows that the job trims the path.
INSTANTIATE_TEST_SUITE_P(
    Steps, JobFailureTable,
    testing::Values(
        FailureRow{"RarProgramGivenButMissing", JobMode::Base,
                   [](ArchiveJobTest& t) { t.settings.rarexe = t.dir.file("rar"); },
                   "RAR.EXE not found", noText},
        FailureRow{"BaseFolderNotCreated", JobMode::Base,
                   [](ArchiveJobTest& t) {
                       // The folder doesn't exist, so a base job first asks whether to create it.
                       // The answer no leads to the message.
                       t.settings.origarchive = t.dir.file("nowhere/base.zip");
                       t.ui.answerYesNo(false);
                   },
                   "Cannot proceed, as output folder does not exist", noText},
        FailureRow{"BaseExtension", JobMode::Base,
                   [](ArchiveJobTest& t) {
                       t.settings.origarchive = t.dir.write("backup/base.tar", "keep me");
                   },
                   "The base archive file name must have an extension of either .RAR or .ZIP",
                   noText},
        FailureRow{"EmptyBaseName", JobMode::Incremental,
                   [](ArchiveJobTest& t) { t.settings.origarchive = "  "; },
                   "The base archive file name must have an extension of either .RAR or .ZIP",
                   noText},
        FailureRow{"BaseMissing", JobMode::Incremental, [](ArchiveJobTest&) {},
                   "Base archive file not found",
                   [](ArchiveJobTest& t) {
                       // No setting is changed in this row, so the path is the fixture's default
                       // base name, and the expected text shows it in quotes, then a blank line,
                       // then the question.
                       return "\"" + t.dir.file("backup/base.zip") +
                              "\"\n\nHave you created the base archive?";
                   }},
        FailureRow{"OutputExtension", JobMode::Incremental,
                   [](ArchiveJobTest& t) {
                       // The base has to exist here. Without it the job would end with "Base
                       // archive file not found" and never get as far as the output name.
                       t.makeBase();
                       t.settings.incremarchivename = t.dir.file("backup/out.7z");
                   },
                   "The output incremental archive name must have an extension of either .RAR "
                   "or .ZIP",
                   noText},
        FailureRow{"TempFileCannotBeCreated", JobMode::Base,
                   [](ArchiveJobTest& t) { t.services.tempFolder = t.dir.file("no/such/"); },
                   "Failed to open temp file",
                   [](ArchiveJobTest& t) {
                       return t.dir.file("no/such/vardockfilelist.txt") +
                              ": No such file or directory";
                   }},
        FailureRow{"RarProgramNeededForRarOutput", JobMode::Incremental,
                   [](ArchiveJobTest& t) {
                       t.makeBase();
                       t.settings.incremarchivename = t.dir.file("backup/out.rar");
                   },
                   "Program (RAR.EXE) not found", noText},
        FailureRow{"SearchPathMissing", JobMode::Base,
                   [](ArchiveJobTest& t) { t.settings.path = t.dir.file("gone") + " "; },
                   "Path not found", [](ArchiveJobTest& t) { return t.dir.file("gone"); }},
        FailureRow{"ZipEngineUnavailable", JobMode::Incremental,
                   [](ArchiveJobTest& t) {
                       t.makeBase();
                       // A lister that returns false stands for a ZIP engine that can't be used.
                       // The base made just before is a good archive, so the message can't come
                       // from its content.
                       t.services.listZip = [](const std::string&, const ArchiveEntrySink&) {
                           return false;
                       };
                       // makeBase has already run a job with the earlier services. Dropping that
                       // job makes run build another one, which gets the replaced lister. Rows
                       // that change services without calling makeBase have no earlier job to
                       // drop.
                       t.job.reset();
                   },
                   "Delzip190.dll not found.", noText},
        FailureRow{"RarBaseCannotBeOpened", JobMode::Incremental,
                   [](ArchiveJobTest& t) {
                       t.settings.origarchive = t.dir.write("backup/base.rar", "Rar!");
                       t.services.listRar = [](const std::string&, const ArchiveEntrySink&) {
                           return false;
                       };
                   },
                   "Could not open RAR file", noText},
        FailureRow{"RarBaseIsNoRarArchive", JobMode::Incremental,
                   [](ArchiveJobTest& t) {
                       t.settings.origarchive = t.dir.write("backup/base.rar", "Rar! but no");
                   },
                   "Could not open RAR file", noText},
        FailureRow{"NoRarListerInstalled", JobMode::Incremental,
                   [](ArchiveJobTest& t) {
                       t.settings.origarchive = t.dir.write("backup/base.rar", "Rar!");
                       // An empty lister ends with the same title as one that fails, so the
                       // message text is what tells the two cases apart.
                       t.services.listRar = nullptr;
                   },
                   "Could not open RAR file",
                   [](ArchiveJobTest&) {
                       return std::string("This program has no RAR listing component.");
                   }},
        FailureRow{"NothingNewOrChanged", JobMode::Incremental,
                   [](ArchiveJobTest& t) { t.makeBase(); }, "No new or changed files to add.",
                   noText},
        FailureRow{"NothingToArchive", JobMode::Base,
                   [](ArchiveJobTest& t) { t.settings.excludeext = ".txt"; },
                   "No new or changed files to add.", noText},
        FailureRow{"ListFileCannotBeWritten", JobMode::Incremental,
                   [](ArchiveJobTest& t) {
                       // Everything that needs disk space comes first: the base and the new file
                       // must be written before the size limit below begins, which is as soon as
                       // the hook is assigned. The limit is held through a shared_ptr because
                       // std::function needs a copyable callable and FileSizeLimit can't be
                       // copied.
                       t.makeBase();
                       t.dir.write("data/new.txt", "new");
                       // /bin/true is a program that exists, so the job passes its check for the
                       // RAR program and goes on to write the list file.
                       t.settings.rarexe = "/bin/true";
                       t.settings.incremarchivename = t.dir.file("backup/out.rar");
                       // From here on no file can grow, as on a full disk: the list file
                       // is created but its lines cannot be written. The limit lasts as long
                       // as the user interface.
                       t.ui.onProcessEvents = [limit = std::make_shared<FileSizeLimit>()] {};
                   },
                   "Failed to write temp file. Cannot proceed.", noText}),
    [](const testing::TestParamInfo<FailureRow>& info) { return info.param.name; });

TEST_F(ArchiveJobTest, ADamagedBaseEndsTheJobWithTheReadersMessage) {
    dir.write("data/a.txt", "a");
    dir.write("backup/base.zip", "no archive");
    JobResult result = run(JobMode::Incremental);
    ASSERT_EQ(ui.messageTitles().size(), 1u);
    // The wording belongs to the ZIP reader, so only the file's name is looked for in it.
    EXPECT_NE(ui.messageTitles()[0].find("base.zip"), std::string::npos);
    EXPECT_FALSE(result.archiveStepRun);
    EXPECT_FALSE(IsOpenHere(listFile()));
    EXPECT_EQ(Hourglass.Count(), 0);
}

TEST_F(ArchiveJobTest, TheOrderOfStatusTextsInAnIncrementalJob) {
    dir.write("data/a.txt", "a");
    makeBase();
    dir.write("data/b.txt", "b");
    settings.incremarchivename = dir.file("backup/inc.zip");
    run(JobMode::Incremental);
    // The empty text in the middle clears the line between the scan and the writing. One file was
    // added since the base, hence the singular "1 file" at the end.
    EXPECT_EQ(ui.statuses, (Strings{" Reading base archive file info . . .",
                                    " Searching for changed or new files . . .", "",
                                    " Creating ZIP archive . . .",
                                    " Successfully added 1 file to ZIP archive"}));
}

TEST_F(ArchiveJobTest, NothingChangedClearsTheStatusButAnEmptyBaseLeavesIt) {
    dir.write("data/a.txt", "a");
    makeBase();
    run(JobMode::Incremental);
    EXPECT_EQ(ui.statuses.back(), "");
    nextJob();
    fs::create_directories(dir.file("empty"));
    settings.path = dir.file("empty");
    // With the old base gone, the base job has no reason to ask about re-creating it.
    fs::remove(dir.file("backup/base.zip"));
    run(JobMode::Base);
    EXPECT_EQ(ui.statuses.back(), " Creating file list . . .");
}

TEST_F(ArchiveJobTest, MissingBaseFolderIsCreatedOnYes) {
    dir.write("data/a.txt", "a");
    settings.origarchive = dir.file("new/deeper/base.zip");
    ui.answerYesNo(true);
    run(JobMode::Base);
    ASSERT_EQ(ui.entries[0].kind, Kind::YesNo);
    EXPECT_EQ(ui.entries[0].title, "Output folder does not exist.");
    EXPECT_EQ(ui.entries[0].text, "Do you want to create it?\n\n" + dir.file("new/deeper/"));
    EXPECT_EQ(UnzipNames(dir.file("new/deeper/base.zip")), Strings{rel("data/a.txt")});
}

// An incremental job whose base folder is missing has no base: it says so, and asks to make no
// folder that would only be left behind.
TEST_F(ArchiveJobTest, AnIncrementalJobWithoutItsBaseFolderMakesNone) {
    dir.write("data/a.txt", "a");
    settings.origarchive = dir.file("new/base.zip");
    // Yes is queued on purpose: if the job did ask, it would create the folder and the last check
    // would catch it. The single entry shows that no question was put.
    ui.answerYesNo(true);
    run(JobMode::Incremental);
    ASSERT_EQ(ui.entries.size(), 1u);
    EXPECT_EQ(ui.entries[0].title, "Base archive file not found");
    EXPECT_FALSE(fs::exists(dir.file("new")));
}

TEST_F(ArchiveJobTest, RefusingToRecreateTheBaseKeepsIt) {
    dir.write("data/a.txt", "a");
    dir.write("backup/base.zip", "old base");
    ui.answerYesNo(false);
    JobResult result = run(JobMode::Base);
    ASSERT_EQ(ui.entries.size(), 1u);
    EXPECT_EQ(ui.entries[0].title, "Base archive already exists");
    EXPECT_EQ(ui.entries[0].text, "Are you sure you want to re-create the base archive?\n"
                                  "(The existing base archive will be deleted)");
    EXPECT_EQ(ReadFileToString(dir.file("backup/base.zip")), "old base");
    EXPECT_FALSE(result.archiveStepRun);
}

// Starts its tests from a base that holds data/old.txt while the folder now holds only
// data/new.txt, so the content of base.zip tells whether the old or the new archive is in place.
// The yes set at the end answers the question about re-creating the base.
class BaseRecreation : public ArchiveJobTest {
protected:
    std::string before;
    void SetUp() override {
        dir.write("data/old.txt", "old");
        makeBase();
        before = ReadFileToString(dir.file("backup/base.zip"));
        fs::remove(dir.file("data/old.txt"));
        dir.write("data/new.txt", "new");
        ui.answerYesNo(true);
    }
    // Lists the folder so that a leftover, such as an old base moved aside, shows up as an extra
    // name. The names are sorted because directory_iterator promises no order.
    Strings backupFolder() {
        Strings names;
        for (const auto& e : fs::directory_iterator(dir.file("backup")))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(BaseRecreation, ALaterCheckFailingKeepsTheOldBase) {
    settings.path = dir.file("gone");
    run(JobMode::Base);
    // Saying yes to re-creating the base must not delete it at once: the search path is found
    // missing after that answer, and the old bytes must still be there.
    EXPECT_EQ(ui.messageTitles(), Strings{"Path not found"});
    EXPECT_EQ(ReadFileToString(dir.file("backup/base.zip")), before);
}

TEST_F(BaseRecreation, AWriteThatAddsNothingKeepsTheOldBase) {
    // The file disappears between the scan and the write.
    ui.onProcessEvents = [&] { fs::remove(dir.file("data/new.txt")); };
    JobResult result = run(JobMode::Base);
    // The two flags differ here: the archive step was reached, but no archive came out of it, so
    // the old base has to stay.
    EXPECT_TRUE(result.archiveStepRun);
    EXPECT_FALSE(result.archiveWritten);
    EXPECT_EQ(ui.messageTitles(),
              (Strings{"Failed to add any files to the ZIP archive",
                       "1 file could not be read and was not added to the ZIP archive"}));
    EXPECT_EQ(ReadFileToString(dir.file("backup/base.zip")), before);
    // The old base keeps its state record too.
    EXPECT_EQ(backupFolder(), (Strings{"base.zip", "base.zip.vdstate"}));
}

TEST_F(BaseRecreation, ASuccessfulWriteReplacesIt) {
    JobResult result = run(JobMode::Base);
    EXPECT_EQ(ui.statuses.back(), " Successfully added 1 file to ZIP archive");
    EXPECT_EQ(result.filesAdded, 1u);
    EXPECT_TRUE(result.archiveWritten);
    EXPECT_EQ(UnzipNames(dir.file("backup/base.zip")), Strings{rel("data/new.txt")});
    EXPECT_EQ(backupFolder(), (Strings{"base.zip", "base.zip.vdstate"}));
    // The new tree: its file and the backed-up folder itself.
    const StateRecord record = ReadStateRecordFile(dir.file("backup/base.zip.vdstate"));
    ASSERT_EQ(record.entries.size(), 2u);
    EXPECT_EQ(record.entries[0].path, rel("data/new.txt"));
    EXPECT_EQ(record.entries[1].path, rel("data"));
    EXPECT_EQ(record.entries[1].type, StateEntryType::Folder);
}

TEST_F(BaseRecreation, ABaseInsideTheSearchPathIsNotArchivedIntoItself) {
    // The search path now covers the backup folder too, so the scan can meet the existing base.zip
    // while that same file is being re-created.
    settings.path = dir.path();
    run(JobMode::Base);
    Strings names = UnzipNames(dir.file("backup/base.zip"));
    EXPECT_EQ(std::count(names.begin(), names.end(), rel("backup/base.zip")), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), rel("data/new.txt")), 1);
}

TEST_F(BaseRecreation, ARarBaseIsMovedAsideWhileRarRunsAndComesBackOnFailure) {
    const std::string rarBase = dir.write("backup/base.rar", "old rar base");
    settings.origarchive = rarBase;
    settings.rarexe = "/bin/true";
    std::string aside;
    // The order matters. The failing pass must put "old rar base" back, since the second pass
    // expects to find it moved aside again. With true first, the base would already read "new rar
    // base" and the next pass would fail.
    for (bool written : {false, true}) {
        services.rarBranch = [&](UserInterface&, const RarBranchRequest& request) {
            EXPECT_FALSE(fs::exists(rarBase)); // RAR starts a new archive
            // The last exclusion is the base moved aside.
            const Strings& args = request.command.arguments;
            // Searches from the end for the last argument starting with -x and cuts off those two
            // characters, so what is left is the path of the base moved aside.
            const auto excluded = std::find_if(args.rbegin(), args.rend(),
                                               [](const auto& a) { return a.starts_with("-x"); });
            aside = excluded == args.rend() ? "" : excluded->substr(2);
            EXPECT_EQ(ReadFileToString(aside), "old rar base");
            if (written)
                WriteStringToFile(rarBase, "new rar base");
            return RarBranchOutcome{true, written};
        };
        // The first pass has run a job with its own rarBranch, so that job is dropped to let the
        // new function take effect.
        job.reset();
        nextJob();
        ui.answerYesNo(true);
        JobResult result = run(JobMode::Base);
        EXPECT_TRUE(result.archiveStepRun);
        EXPECT_EQ(result.archiveWritten, written);
        EXPECT_EQ(ReadFileToString(rarBase), written ? "new rar base" : "old rar base");
        // Holds for both passes: after a failure the file has been moved back, after a success it
        // has been deleted.
        EXPECT_FALSE(fs::exists(aside));
    }
}

// The record beside the archive names every path the job left out: those the scan met and
// those the writing lost after the scan (the record is encoded early, then again for them).
TEST_F(ArchiveJobTest, TheStateRecordNamesWhatTheScanAndTheWritingLeftOut) {
    struct Case {
        const char* what;
        bool loseOneWhileWriting;
    } cases[] = {{"only the scan leaves a path out", false},
                 {"the writing loses a file as well", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders are emptied so the second case doesn't find the first one's base and ask
        // about it. The backup folder is made again at once, as a missing one would also lead to a
        // question.
        fs::remove_all(dir.file("data"));
        fs::remove_all(dir.file("backup"));
        fs::create_directories(dir.file("backup"));
        dir.write("data/keep.txt", "kept");
        dir.write("data/gone.txt", "gone");
        // A pipe is neither a regular file nor a folder, so the scan leaves it out in both cases.
        // data/keep.txt makes sure there is still something to archive.
        ASSERT_EQ(mkfifo(dir.file("data/pipe").c_str(), 0600), 0);
        nextJob();
        // The scan has listed the data folder when it processes events after it.
        if (c.loseOneWhileWriting)
            ui.onProcessEvents = [&] { fs::remove(dir.file("data/gone.txt")); };
        const JobResult result = run(JobMode::Base);
        ASSERT_TRUE(result.archiveWritten);
        // Kept in sorted order to match leftOut: "gone.txt" goes in front of "pipe". The first
        // case expects one path and the second two, and pathsLeftOut must give the same number.
        Strings expected = {dir.file("data/pipe")};
        if (c.loseOneWhileWriting)
            expected.insert(expected.begin(), dir.file("data/gone.txt"));
        const StateRecord record = ReadStateRecordFile(dir.file("backup/base.zip.vdstate"));
        Strings leftOut;
        for (const StateLeftOut& path : record.leftOut)
            leftOut.push_back(path.path);
        std::sort(leftOut.begin(), leftOut.end());
        EXPECT_EQ(leftOut, expected);
        EXPECT_EQ(result.pathsLeftOut, expected.size());
    }
}

TEST_F(ArchiveJobTest, AnAutomaticNameIsOfferedAndPutIntoTheField) {
    dir.write("data/a.txt", "a");
    makeBase();
    dir.write("data/b.txt", "b");
    const std::string automatic = dir.file("backup/20240619 base incremental.zip");
    // A single blank counts as no name.
    settings.incremarchivename = " ";
    ui.answerYesNo(false);
    JobResult refused = run(JobMode::Incremental);
    EXPECT_EQ(ui.entries.size(), 1u);
    EXPECT_EQ(ui.entries[0].title,
              "No filename has been specified for the output incremental archive.");
    EXPECT_EQ(ui.entries[0].text,
              "Do you want to accept the following file name?\n\n\"" + automatic + "\" ?");
    // A refused name must not be reported as accepted, since that value is what would be put into
    // the field.
    EXPECT_EQ(refused.acceptedOutputName, "");

    nextJob();
    ui.answerYesNo(true);
    JobResult accepted = run(JobMode::Incremental);
    EXPECT_EQ(accepted.acceptedOutputName, automatic);
    EXPECT_EQ(accepted.outputName, automatic);
    EXPECT_EQ(UnzipNames(automatic), Strings{rel("data/b.txt")});

    // With the run flag nothing is asked.
    nextJob();
    settings.runFlag = true;
    // Removes the archive of the accepted run, so that its presence afterwards proves the
    // unattended run wrote it. data/b.txt is still new, because an incremental job leaves the base
    // as it was.
    fs::remove(automatic);
    JobResult unattended = run(JobMode::Incremental);
    EXPECT_EQ(unattended.acceptedOutputName, automatic);
    EXPECT_TRUE(fs::exists(automatic));
    EXPECT_FALSE(unattended.quitProgram); // no quit flag
}

TEST_F(ArchiveJobTest, RunAndQuitEndTheProgramOnlyAfterTheArchiveStep) {
    dir.write("data/a.txt", "a");
    settings.runFlag = settings.quitFlag = true;
    // Even a write that adds nothing ends the program.
    ui.onProcessEvents = [&] { fs::remove(dir.file("data/a.txt")); };
    JobResult result = run(JobMode::Base);
    EXPECT_TRUE(result.archiveStepRun);
    EXPECT_FALSE(result.archiveWritten);
    EXPECT_TRUE(result.quitProgram);
    // Checks the first message only, as another about the file that could not be read may follow.
    EXPECT_EQ(ui.messageTitles().front(), "Failed to add any files to the ZIP archive");
}

TEST_F(ArchiveJobTest, ASecondStartWhileOneRunsIsRefused) {
    dir.write("data/a.txt", "a");
    dir.write("data/sub/b.txt", "b");
    bool tried = false;
    JobResult second;
    FakeUserInterface secondUi;
    ui.onProcessEvents = [&] {
        if (tried)
            return;
        // Set before the nested call, so the hook starts a second job only once, even if that job
        // processes events itself.
        tried = true;
        JobSettings other = settings;
        other.path = dir.file("nothing");
        // Calls the running job object directly and gives it an interface of its own, so its
        // message can't mix with those of the first job. The settings are a changed copy, and the
        // first job must still add both its files.
        second = job->Run(secondUi, JobMode::Incremental, other);
    };
    JobResult first = run(JobMode::Base);
    EXPECT_TRUE(second.refused);
    EXPECT_EQ(secondUi.messageTitles(), Strings{"An archive job is already running"});
    EXPECT_TRUE(first.archiveStepRun);
    EXPECT_EQ(first.filesAdded, 2u);
    // Once it has ended the next one runs.
    nextJob();
    // The first job has left a base.zip behind, so this one asks before re-creating it.
    ui.answerYesNo(true);
    EXPECT_FALSE(run(JobMode::Base).refused);
}

TEST_F(ArchiveJobTest, ARarBaseIsListedThroughTheRarLister) {
    dir.write("data/same.txt", "12345");
    dir.write("data/new.txt", "n");
    SetMtime(dir.file("data/same.txt"), 1700000000);
    const std::string base = dir.write("backup/base.rar", "Rar!");
    settings.origarchive = base;
    settings.incremarchivename = dir.file("backup/inc.zip");
    services.listRar = [&](const std::string& path, const ArchiveEntrySink& sink) {
        EXPECT_EQ(path, base);
        sink({rel("data"), 0, 0, true});
        // Size 5 and the time match data/same.txt, which holds "12345" and was given that time
        // above, so it counts as unchanged. data/new.txt is not listed and is the one file added.
        sink({rel("data/same.txt"), 5, DateTimeFromUnix(1700000000), false});
        return true;
    };
    JobResult result = run(JobMode::Incremental);
    EXPECT_EQ(result.filesAdded, 1u);
    EXPECT_EQ(UnzipNames(dir.file("backup/inc.zip")), Strings{rel("data/new.txt")});
    // The folder entry is kept with a trailing separator: no file matches it.
    ASSERT_EQ(job->Catalogue().Count(), 2u);
    EXPECT_EQ(job->Catalogue()[0].fname, rel("data") + "/");
}

TEST_F(ArchiveJobTest, RarOutputHandsTheCommandAndListFileToTheRarBranch) {
    dir.write("data/a.txt", "a");
    makeBase();
    dir.write("data/b b.txt", "b");
    dir.write("data/c.tmp", "c");
    settings.rarexe = "/bin/true";
    settings.incremarchivename = dir.file("backup/inc.rar");
    settings.excludeext = ".tmp";
    settings.excludedirs = dir.file("data/Cache");
    settings.maxcompress = true;
    settings.recovery = true;
    settings.recovpercent = 4;
    settings.pw = " pw ";
    settings.quitFlag = settings.runFlag = true;
    RarBranchRequest seen;
    std::string listed;
    services.rarBranch = [&](UserInterface&, const RarBranchRequest& request) {
        seen = request;
        // Read inside the branch, at the point where RAR would run, to show that the list is
        // already complete on disk by then.
        listed = ReadFileToString(listFile());
        return RarBranchOutcome{true, true};
    };
    job.reset();
    JobResult result = run(JobMode::Incremental);
    // data/a.txt is unchanged since the base and data/c.tmp has an excluded extension, which
    // leaves one line. The name contains a blank and is still written without quotes.
    EXPECT_EQ(listed, dir.file("data/b b.txt") + "\n");
    EXPECT_EQ(seen.collectedCount, 1u);
    EXPECT_EQ(seen.rarProgram, "/bin/true");
    EXPECT_FALSE(seen.baseMode);
    const std::string excludeList = tempFolder() + "vardockexcludelist.txt";
    // The settings can be followed through the line: maxcompress gives -m5, the extension .tmp
    // gives -x*.tmp, the excluded folder goes through the list file after -x@, the password " pw "
    // is trimmed to -ppw, and 4 percent recovery gives -rr4%.
    EXPECT_EQ(seen.command.commandLine, "a -u -m5 -ol -x*.tmp -x@\"" + excludeList +
                                            "\" -ppw -rr4% \"" + dir.file("backup/inc.rar") +
                                            "\"  @\"" + listFile() + "\"");
    // The folder was given without a trailing slash and is written with one.
    EXPECT_EQ(ReadFileToString(excludeList), dir.file("data/Cache") + "/\n");
    EXPECT_TRUE(result.quitProgram);

    // The job's files go when the job does.
    job.reset();
    EXPECT_FALSE(fs::exists(listFile()));
    EXPECT_FALSE(fs::exists(excludeList));
}

TEST_F(ArchiveJobTest, RarOutputWithoutARarWriterSaysSo) {
    dir.write("data/a.txt", "a");
    settings.origarchive = dir.file("backup/base.rar");
    settings.rarexe = "/bin/true";
    settings.runFlag = settings.quitFlag = true;
    services.rarBranch = nullptr;
    JobResult result = run(JobMode::Base);
    EXPECT_EQ(ui.messageTitles(), Strings{"Cannot write RAR archives"});
    // Finding no writer does not count as running the archive step, so the run and quit flags have
    // no effect.
    EXPECT_FALSE(result.archiveStepRun);
    EXPECT_FALSE(result.quitProgram);
}

TEST_F(ArchiveJobTest, AnExcludeListThatCannotBeCreatedDoesNotStopAZipJob) {
    dir.write("data/a.txt", "a");
    settings.excludedirs = "/nothing";
    // A folder with the name of the exclude list makes creating that file fail. The job reports it
    // and still writes the ZIP archive, unlike a failure of the file list, which ends the job.
    fs::create_directories(tempFolder() + "vardockexcludelist.txt");
    run(JobMode::Base);
    EXPECT_EQ(ui.messageTitles(),
              Strings{"Failed to create required file for excluded directories."});
    EXPECT_EQ(ui.statuses.back(), " Successfully added 1 file to ZIP archive");
}

TEST_F(ArchiveJobTest, AJobAfterOneThatStoppedOpensTheListFileAgain) {
    dir.write("data/a.txt", "a");
    settings.path = dir.file("gone");
    run(JobMode::Base);
    EXPECT_EQ(ui.messageTitles(), Strings{"Path not found"});
    // There is no job.reset() here, as the point is that an earlier stop does not get in the way
    // of the next run.
    nextJob();
    settings.path = dir.file("data");
    run(JobMode::Base);
    EXPECT_EQ(ui.statuses.back(), " Successfully added 1 file to ZIP archive");
}

} // namespace
} // namespace vd
