/*
 * Runs whole backup jobs against a temporary folder tree and checks what reached RAR, what the
 * archives hold and what the user was told. A typical test makes a base archive, changes some
 * files and runs an incremental job that compares the folder with that base. The RAR log grows
 * across the jobs of a test, so the position of a run in it tells which job made it. Settings also
 * stay from one job to the next unless a test changes them, and nextJob() stands between two jobs.
 */
#include "archive_job.h"
#include "change_scan.h"
#include "file_utils.h"
#include "job_test_support.h"
#include "par2_step.h"
#include "par2_tool.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace vd {
namespace {

using Strings = std::vector<std::string>;

// Jobs that write RAR archives through the RAR stand-in, which logs every run's arguments.
class RarJobs : public testing::Test, public test::JobFixture {
protected:
    // dir belongs to a base class, so it already exists when this member is initialised, and it
    // outlives it.
    test::ScopedEnv log{"RAR_STANDIN_LOG", dir.file("rar.log").c_str()};
    const time_t past = 1700000000;
    const std::string baseRar = dir.file("backup/base.rar");

    void SetUp() override {
        // Six files in three folders, one of them hidden, all with the same old time. Files a test
        // writes later get the current time unless it sets one.
        for (const char* f : {"data/a.txt", "data/b.txt", "data/keep.txt", "data/sub/c.txt",
                              "data/sub/deep/d.txt", "data/.hidden"})
            test::SetMtime(dir.write(f, std::string("content of ") + f), past);
        settings.rarexe = RAR_STANDIN;
        settings.origarchive = baseRar;
        // Replaces the job's own RAR branch for all tests here; the last test puts the default one
        // back.
        services.rarBranch = test::QuickRarBranch();
    }

    std::string rel(const std::string& relative) { return RelativeName(dir.file(relative)); }
    // Relative names, sorted; a name ending in '/' is a folder.
    Strings rels(std::initializer_list<const char*> relatives) {
        Strings out;
        for (const char* r : relatives)
            out.push_back(rel(r));
        // Callers compare whole lists, so both sides need one order, whatever order the names were
        // written in.
        std::sort(out.begin(), out.end());
        return out;
    }
    // One inner list per RAR run, oldest first, without the program name: element 0 is the command
    // "a".
    std::vector<Strings> runs() { return test::RarStandinRuns(dir.file("rar.log")); }
    std::string mask() { return dir.file("data/*.*"); }
    // The name is appended directly, so tempFolder() has to end with a separator.
    std::string excludeList() { return tempFolder() + "vardockexcludelist.txt"; }

    // The list file's lines, sorted (the scan writes them in folder order).
    Strings listFileLines() {
        std::istringstream in(ReadFileToString(listFile()));
        Strings lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    Strings fullPaths(std::initializer_list<const char*> relatives) {
        Strings out;
        for (const char* r : relatives)
            out.push_back(dir.file(r));
        std::sort(out.begin(), out.end());
        return out;
    }

    // The ASSERT checks leave this helper only; after a failure here the calling test's body still
    // goes on.
    void makeRarBase() {
        JobResult result = run(JobMode::Base);
        ASSERT_TRUE(result.archiveStepRun);
        ASSERT_TRUE(result.archiveWritten);
        ASSERT_EQ(ui.messageTitles(), Strings{});
        ASSERT_EQ(ui.statuses.back(), " Base archive successfully created: \"base.rar\"");
        // Comes last, since the tests go on to compare the messages and statuses of the job that
        // follows.
        nextJob();
    }
    // A size change, a same-size edit a minute later (RAR 5 holds UTC times, so any second
    // counts) and a new file; keep.txt stays as it was.
    void changeFiles() {
        // Writing sets the current time, so the old one is put back: the length alone has to give
        // this file away.
        test::SetMtime(dir.write("data/a.txt", "content of data/a.txt, now longer"), past);
        test::SetMtime(dir.file("data/b.txt"), past + 60);
        dir.write("data/sub/new.txt", "new");
    }
};

TEST_F(RarJobs, ABaseJobLetsRarWalkTheFolderWithOrWithoutRecursion) {
    makeRarBase();
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(runs()[0], (Strings{"a", "-r", "-m3", "-ol", "-p-", baseRar, mask()}));
    // Eight names: the six files and the two subfolders, which RAR stores as entries of their own.
    // The hidden file fits the mask too.
    EXPECT_EQ(test::RarNames(baseRar),
              rels({"data/.hidden", "data/a.txt", "data/b.txt", "data/keep.txt", "data/sub/",
                    "data/sub/c.txt", "data/sub/deep/", "data/sub/deep/d.txt"}));

    // Re-created without recursion: only the files directly in the folder. The old base is kept
    // aside (and out of the new archive) until RAR has made the new one.
    settings.recursive = false;
    // The base exists by now, so the job needs a yes before it replaces it.
    ui.answerYesNo(true);
    JobResult again = run(JobMode::Base);
    EXPECT_TRUE(again.archiveStepRun);
    EXPECT_EQ(ui.statuses.back(), " Base archive successfully created: \"base.rar\"");
    ASSERT_EQ(runs().size(), 2u);
    const Strings args = runs()[1];
    // Compared one by one because the name of the old base kept aside has an ending the test
    // cannot know.
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(args[0], "a");
    EXPECT_EQ(args[1], "-m3");
    EXPECT_EQ(args[2], "-ol");
    // rfind() with position 0 tests for a prefix: the argument must start with -x, the base's full
    // path and ".previous-".
    EXPECT_EQ(args[3].rfind("-x" + baseRar + ".previous-", 0), 0u) << args[3];
    EXPECT_EQ(args[4], "-p-");
    EXPECT_EQ(args[5], baseRar);
    EXPECT_EQ(args[6], mask());
    EXPECT_EQ(test::RarNames(baseRar),
              rels({"data/.hidden", "data/a.txt", "data/b.txt", "data/keep.txt"}));
    // Once the new base is made, the old one kept aside must be gone, leaving the archive and its
    // state file.
    Strings backup;
    for (const auto& e : fs::directory_iterator(dir.file("backup")))
        backup.push_back(e.path().filename());
    std::sort(backup.begin(), backup.end());
    EXPECT_EQ(backup, (Strings{"base.rar", "base.rar.vdstate"}));
}

TEST_F(RarJobs, AnIncrementalJobHandsRarExactlyTheNewAndChangedFiles) {
    makeRarBase();
    changeFiles();
    // An empty name makes the job build one beside the base, from the day, the base's name and
    // "incremental". The expected name is a literal, so the fixture has to give the job a fixed
    // day.
    settings.incremarchivename = "";
    settings.runFlag = true;
    JobResult first = run(JobMode::Incremental);
    const std::string automatic = dir.file("backup/20240619 base incremental.rar");
    ASSERT_EQ(first.acceptedOutputName, automatic);
    EXPECT_EQ(ui.messageTitles(), Strings{});
    // Folders of the base are listed too (with a trailing separator), never taken for files.
    EXPECT_EQ(job->Catalogue().Count(), 8u);
    // keep.txt, .hidden, c.txt and d.txt match the base in size and time, so they must not be
    // listed.
    EXPECT_EQ(listFileLines(), fullPaths({"data/a.txt", "data/b.txt", "data/sub/new.txt"}));
    ASSERT_EQ(runs().size(), 2u);
    EXPECT_EQ(runs()[1], (Strings{"a", "-u", "-m3", "-ol", "-p-", automatic, "@" + listFile()}));
    // The whole sequence is compared, including the empty text that clears the status line after
    // the scan.
    EXPECT_EQ(ui.statuses, (Strings{" Reading base archive file info . . .",
                                    " Searching for changed or new files . . .", "",
                                    " Creating RAR archive . . .",
                                    " 3 files added to \"20240619 base incremental.rar\""}));
    EXPECT_EQ(first.filesAdded, 3u);
    EXPECT_TRUE(first.archiveWritten);
    const Strings firstSet = rels({"data/a.txt", "data/b.txt", "data/sub/new.txt"});
    EXPECT_EQ(test::RarNames(automatic), firstSet);

    // A second job the same day updates the same archive.
    dir.write("data/sub/deep/later.txt", "later");
    nextJob();
    run(JobMode::Incremental);
    // The scan still compares with the base, not with the first incremental archive, so the three
    // earlier files are listed again and the count is 4, not 1.
    EXPECT_EQ(listFileLines(), fullPaths({"data/a.txt", "data/b.txt", "data/sub/new.txt",
                                          "data/sub/deep/later.txt"}));
    EXPECT_EQ(ui.statuses.back(), " 4 files added to \"20240619 base incremental.rar\"");
    Strings both = firstSet;
    both.push_back(rel("data/sub/deep/later.txt"));
    std::sort(both.begin(), both.end());
    // -u on the existing archive replaces the three entries instead of doubling them.
    EXPECT_EQ(test::RarNames(automatic), both);
}

TEST_F(RarJobs, AnArchiveWrittenAgainKeepsNoPar2SetOfItsEarlierVersion) {
    makeRarBase();
    const std::string out = dir.file("backup/out.rar");
    settings.incremarchivename = out;
    // Both kinds of file in a set are planted, the index and a recovery volume. Their content does
    // not matter, as they are found by name.
    dir.write("backup/out.rar.par2", "set of an earlier version");
    dir.write("backup/out.rar.vol0+1.par2", "set of an earlier version");
    dir.write("data/sub/new.txt", "new");
    const JobResult result = run(JobMode::Incremental);
    ASSERT_TRUE(result.archiveWritten);
    // The user is told of the removal, and this is the only message of the job.
    EXPECT_EQ(ui.messageTitles(), Strings{Par2SetRemovedText});
    EXPECT_TRUE(ExistingPar2Set(out).empty());
}

TEST_F(RarJobs, ARarBaseFollowedByAZipIncrementalArchive) {
    makeRarBase();
    changeFiles();
    // The extension of the output name picks the format; the RAR base is still read to find the
    // changes.
    settings.incremarchivename = dir.file("backup/out.zip");
    run(JobMode::Incremental);
    EXPECT_EQ(ui.messageTitles(), Strings{});
    EXPECT_EQ(ui.statuses.back(), " Successfully added 3 files to ZIP archive");
    EXPECT_EQ(test::UnzipNames(dir.file("backup/out.zip")),
              rels({"data/a.txt", "data/b.txt", "data/sub/new.txt"}));
    EXPECT_EQ(runs().size(), 1u); // RAR made the base only
}

TEST_F(RarJobs, AZipBaseFollowedByARarIncrementalArchive) {
    settings.origarchive = dir.file("backup/base.zip");
    run(JobMode::Base);
    // ZIP counts the six files, and the two folders are not part of the number.
    ASSERT_EQ(ui.statuses.back(), " Successfully added 6 files to ZIP archive");
    nextJob();
    // The minute added to b.txt is also well above the two-second steps of plain ZIP times, so the
    // change shows against a ZIP base too.
    changeFiles();
    const std::string out = dir.file("backup/out.rar");
    settings.incremarchivename = out;
    run(JobMode::Incremental);
    EXPECT_EQ(ui.messageTitles(), Strings{});
    EXPECT_EQ(ui.statuses.back(), " 3 files added to \"out.rar\"");
    // The ZIP base ran no RAR, so the incremental job's run is the first in the log.
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(runs()[0], (Strings{"a", "-u", "-m3", "-ol", "-p-", out, "@" + listFile()}));
    EXPECT_EQ(test::RarNames(out), rels({"data/a.txt", "data/b.txt", "data/sub/new.txt"}));
}

TEST_F(RarJobs, ExcludedExtensionsAndFoldersReachRar) {
    test::SetMtime(dir.write("data/junk.tmp", "temporary"), past);
    test::SetMtime(dir.write("data/run.Log", "log"), past);
    test::SetMtime(dir.write("data/cache/skip.txt", "cached"), past);
    // Blanks around the items and the empty item between the commas are dropped, while the capital
    // in .Log is kept.
    settings.excludeext = " .tmp,, .Log ";
    settings.excludedirs = dir.file("data/cache") + "," + dir.file("data/sub/deep");
    settings.readshared = true;
    settings.maxcompress = true;
    settings.recovery = true;
    settings.recovpercent = 5;
    makeRarBase();
    ASSERT_EQ(runs().size(), 1u);
    // Extensions become one switch each, but the folders go together into one file passed with
    // -x@.
    EXPECT_EQ(runs()[0], (Strings{"a", "-r", "-dh", "-m5", "-ol", "-x*.tmp", "-x*.Log",
                                  "-x@" + excludeList(), "-p-", "-rr5%", baseRar, mask()}));
    EXPECT_EQ(ReadFileToString(excludeList()),
              dir.file("data/cache") + "/\n" + dir.file("data/sub/deep") + "/\n");
    // An excluded folder leaves no entry of its own either: neither data/cache/ nor data/sub/deep/
    // is in the archive.
    EXPECT_EQ(test::RarNames(baseRar), rels({"data/.hidden", "data/a.txt", "data/b.txt",
                                             "data/keep.txt", "data/sub/", "data/sub/c.txt"}));

    // The incremental job's scan leaves them out as well, and RAR gets the same switches.
    dir.write("data/new.tmp", "excluded");
    dir.write("data/cache/new.txt", "excluded folder");
    dir.write("data/sub/new.txt", "new");
    const std::string out = dir.file("backup/out.rar");
    settings.incremarchivename = out;
    run(JobMode::Incremental);
    EXPECT_EQ(listFileLines(), fullPaths({"data/sub/new.txt"}));
    ASSERT_EQ(runs().size(), 2u);
    // Compared with the base run, -r is gone, -u comes in after -dh, and the list file replaces
    // the mask.
    EXPECT_EQ(runs()[1], (Strings{"a", "-dh", "-u", "-m5", "-ol", "-x*.tmp", "-x*.Log",
                                  "-x@" + excludeList(), "-p-", "-rr5%", out, "@" + listFile()}));
    EXPECT_EQ(test::RarNames(out), rels({"data/sub/new.txt"}));
}

TEST_F(RarJobs, APasswordArrivesAsExactlyOneArgument) {
    // Holds what a shell or a second split would change: a switch-like start, both kinds of
    // quotes, a variable, a command in backquotes and a final backslash that would escape a
    // closing quote.
    const std::string password = "-x*.txt \"quoted\" $HOME; rm -rf ~ `id` 'a b' \\";
    // The blanks around the setting are trimmed; those inside the password must arrive.
    settings.pw = "  " + password + "  ";
    makeRarBase();
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(runs()[0], (Strings{"a", "-r", "-m3", "-ol", "-p" + password, baseRar, mask()}));
    // Nothing in it was taken for an exclusion.
    EXPECT_EQ(test::RarNames(baseRar).size(), 8u);
}

TEST_F(RarJobs, RarFailingIsReportedAsAProblem) {
    makeRarBase();
    changeFiles();
    settings.runFlag = settings.quitFlag = true;

    // An archive of the same day that RAR cannot update stays as it was.
    const std::string out = dir.write("backup/out.rar", "not an archive RAR can update");
    settings.incremarchivename = out;
    JobResult failedUpdate = run(JobMode::Incremental);
    EXPECT_EQ(ui.statuses.back(), " Problem encountered.  Output file not created.");
    EXPECT_EQ(failedUpdate.filesAdded, 0u);
    EXPECT_FALSE(failedUpdate.archiveWritten);
    EXPECT_TRUE(failedUpdate.quitProgram); // the unattended end follows whatever the result
    EXPECT_EQ(ReadFileToString(out), "not an archive RAR can update");

    // An output RAR cannot create.
    nextJob();
    settings.incremarchivename = dir.file("backup/no such folder/out.rar");
    run(JobMode::Incremental);
    EXPECT_EQ(ui.statuses.back(), " Problem encountered.  Output file not created.");

    // A RAR that fails without a word, with an existing archive of the same name.
    nextJob();
    // This script writes no output and no log line, so its exit code is the one sign of failure.
    // The old archive beside it must not pass for a result.
    const std::string failing = dir.write("bin/rar", "#!/bin/sh\nexit 2\n");
    // The file was written as plain text and needs the execute permission before it can be run.
    fs::permissions(failing, fs::perms::owner_all);
    settings.rarexe = failing;
    settings.incremarchivename = dir.write("backup/old.rar", "earlier");
    run(JobMode::Incremental);
    EXPECT_EQ(ui.statuses.back(), " Problem encountered.  Output file not created.");

    // A base job RAR fails on (nothing to archive) keeps the old base.
    nextJob();
    settings.rarexe = RAR_STANDIN;
    // Taken as bytes before the job, because the old base is moved aside during the run and has to
    // come back unchanged.
    const std::string before = ReadFileToString(baseRar);
    settings.path = dir.file("empty");
    // An existing but empty folder, so that RAR is really started and finds nothing, instead of
    // the job stopping at a missing path.
    fs::create_directories(settings.path);
    ui.answerYesNo(true);
    JobResult failedBase = run(JobMode::Base);
    // The two flags differ here: RAR was run, but no archive came of it.
    EXPECT_TRUE(failedBase.archiveStepRun);
    EXPECT_FALSE(failedBase.archiveWritten);
    EXPECT_EQ(ui.statuses.back(), " Problem encountered.  Base archive not created.");
    EXPECT_EQ(ReadFileToString(baseRar), before);
}

TEST_F(RarJobs, ARelativeSearchPathGivesTheNamesLaterScansCompare) {
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    // Resolved against the current folder, which was just set to the temporary one.
    settings.path = "data";
    run(JobMode::Base);
    nextJob();
    settings.incremarchivename = dir.file("backup/out.rar");
    run(JobMode::Incremental);
    // Set back before the first ASSERT, which could leave the test early and keep the process in a
    // folder about to be deleted.
    fs::current_path(before);
    ASSERT_EQ(runs().size(), 1u);
    // RAR gets the full path although "data" was set, so the stored names do not depend on the
    // current folder.
    EXPECT_EQ(runs()[0].back(), mask());
    // If the base held names relative to "data", no file would match and the scan would report all
    // six as new.
    EXPECT_EQ(ui.messageTitles(), Strings{"No new or changed files to add."});
}

TEST_F(RarJobs, RarNotFoundWhereTyped) {
    // The branch from SetUp() is replaced by the real default, as the test is about how that one
    // handles a missing program.
    services.rarBranch = DefaultJobServices().rarBranch;
    // The checks before take the path trimmed; RAR is run from the path exactly as typed.
    settings.rarexe = std::string(RAR_STANDIN) + " ";
    settings.runFlag = settings.quitFlag = true;
    JobResult result = run(JobMode::Base);
    EXPECT_EQ(ui.messageTitles(), Strings{"RAR.EXE not found"});
    EXPECT_FALSE(result.archiveStepRun);
    // Unlike a run that fails, a RAR that cannot be started keeps the program open, even with both
    // flags set.
    EXPECT_FALSE(result.quitProgram);
    EXPECT_TRUE(runs().empty());
    EXPECT_FALSE(fs::exists(baseRar));
}

} // namespace
} // namespace vd
