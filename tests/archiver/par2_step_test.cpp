/*
 * Runs whole archive jobs against a real or scripted par2 and checks the recovery files, the
 * messages and the order of the status lines. The fixture writes three source files, points
 * AppPath at a temporary program folder and sets PATH, so a test decides where the tool can be
 * found by changing either one. A job is started with run(), and nextJob() comes before each
 * further run in the same test. par2Verify then checks the finished set with the installed par2,
 * independently of the PATH the job had.
 */
#include "archive_job.h"
#include "file_utils.h"
#include "job_test_support.h"
#include "par2_step.h"
#include "par2_tool.h"
#include "process_runner.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace vd {
namespace {

using Strings = std::vector<std::string>;

const std::string failed = "Failed to create recovery files (.PAR2 files)";

// ZIP jobs with recovery files, the program's folder in a temporary folder of its own and the
// PAR2 tool found on the system folders' PATH unless a test says otherwise.
class Par2Jobs : public testing::Test, public test::JobFixture {
protected:
    // AppPath is shared by the whole program, so its value is taken before SetUp changes it and
    // put back in TearDown; otherwise later tests would search a temporary folder of this one.
    std::string savedAppPath = AppPath;
    test::ScopedEnv path{"PATH", "/usr/bin:/bin"};
    const std::string zip = dir.file("backup/base.zip");

    void SetUp() override {
        setAppFolder("app/");
        // f[5] is the first character after "data/", so the files hold 20000 times 'a', 'b' and
        // 's' (from "sub").
        for (const char* f : {"data/a.txt", "data/b.txt", "data/sub/c.txt"})
            dir.write(f, std::string(20000, f[5]));
        settings.recovery = true;
    }
    void TearDown() override { AppPath = savedAppPath; }

    // The path must end with a slash, because tool names are appended to AppPath directly, as in
    // AppPath + "par2".
    void setAppFolder(const std::string& relative) {
        AppPath = dir.file(relative);
        fs::create_directories(AppPath);
    }
    // What par2 itself says of the archive's recovery files.
    int par2Verify(const std::string& archive) {
        // Tests may have emptied PATH for the job, so the check sets its own. Without a tool it
        // returns -1, which no test accepts as the expected 0.
        test::ScopedEnv systemPath("PATH", "/usr/bin:/bin");
        const auto tool = FindPar2Tool("", "/usr/bin:/bin");
        EXPECT_TRUE(tool) << "par2 is not installed";
        return tool ? RunProgram(Par2VerifyArgs(*tool, Par2FileName(archive))).code() : -1;
    }
    void expectZipReportAfterRecoveryFiles(const std::string& report) {
        // The size is asserted first because end() - 3 is invalid on a shorter list.
        ASSERT_GE(ui.statuses.size(), 3u);
        EXPECT_EQ(
            Strings(ui.statuses.end() - 3, ui.statuses.end()),
            (Strings{" Creating ZIP archive . . .", " Creating Recovery files . . .", report}));
    }
};

TEST_F(Par2Jobs, ARealPar2RunMakesRecoveryFilesThatVerify) {
    run(JobMode::Base);
    EXPECT_EQ(ui.messageTitles(), Strings{});
    expectZipReportAfterRecoveryFiles(" Successfully added 3 files to ZIP archive");
    EXPECT_TRUE(fs::exists(zip + ".par2"));
    // More than one file is expected, so the set must hold something besides base.zip.par2.
    EXPECT_GT(ExistingPar2Set(zip).size(), 1u);
    EXPECT_EQ(par2Verify(zip), 0);

    // Jobs of the same day add to one archive: each time its recovery files are made afresh, not
    // left describing the archive as it was.
    settings.incremarchivename = dir.file("backup/inc.zip");
    // The first pass creates inc.zip and the second adds to it. Verifying after both shows that
    // the set matches the archive's current content, since a set left from the first pass would
    // not verify against the grown file.
    for (const char* added : {"data/new.txt", "data/sub/newer.txt"}) {
        dir.write(added, std::string(30000, 'n'));
        nextJob();
        run(JobMode::Incremental);
        EXPECT_EQ(ui.messageTitles(), Strings{}) << added;
        EXPECT_EQ(par2Verify(dir.file("backup/inc.zip")), 0) << added;
    }
}

// An archive written again never keeps the PAR2 set of its earlier version beside it: a repair
// from that set would put the earlier version back in place of the newest data.
TEST_F(Par2Jobs, AnArchiveWrittenAgainKeepsNoSetOfItsEarlierVersion) {
    const std::string inc = dir.file("backup/inc.zip");
    const std::string removed = Par2SetRemovedText;
    struct Case {
        const char* name;
        JobMode mode;
        // Whether recovery is still on for the second job; the first job runs with it on.
        bool recoveryAgain;
        const char* path; // PATH for the second job
        Strings messages; // of the second job
    };
    const Case cases[] = {
        {"same-day incremental, recovery on then off",
         JobMode::Incremental,
         false,
         "/usr/bin:/bin",
         {removed}},
        {"base re-created with recovery off", JobMode::Base, false, "/usr/bin:/bin", {removed}},
        {"base re-created with recovery on, no PAR2 tool",
         JobMode::Base,
         true,
         "",
         {failed + "\r\rCannot find file:\r" + AppPath + "par2j, " + AppPath +
          "par2 or par2 on the PATH"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leftovers of the previous case would count as an existing archive or set. The folder may
        // not exist yet in the first case.
        if (fs::exists(dir.file("backup")))
            for (const auto& file : fs::directory_iterator(dir.file("backup")))
                fs::remove_all(file.path());
        const bool incremental = c.mode == JobMode::Incremental;
        const std::string archive = incremental ? inc : zip;
        settings.recovery = true;
        settings.incremarchivename = inc;
        nextJob();
        run(JobMode::Base);
        if (incremental) {
            dir.write("data/new.txt", "new");
            nextJob();
            run(JobMode::Incremental);
        }
        // The old set must exist and verify before the second job, or finding none afterwards
        // would prove nothing.
        ASSERT_EQ(par2Verify(archive), 0);
        ASSERT_FALSE(ExistingPar2Set(archive).empty());

        dir.write("data/newer.txt", "newer");
        settings.recovery = c.recoveryAgain;
        nextJob();
        if (!incremental)
            ui.answerYesNo(true); // "Base archive already exists": re-create it
        {
            // The row's PATH applies to this run alone and ends with the block, before the results
            // are checked.
            test::ScopedEnv jobPath("PATH", c.path);
            run(c.mode);
        }
        EXPECT_EQ(ui.messageTitles(), c.messages);
        EXPECT_EQ(ExistingPar2Set(archive), Strings{});
        // The incremental archive holds new.txt and newer.txt, so 2 names; the base archive holds
        // the three source files and newer.txt, so 4.
        EXPECT_EQ(test::UnzipNames(archive).size(), incremental ? 2u : 4u);
        // The next case must start from the three source files again. In the base cases new.txt
        // was never made, and removing a file that does not exist is no error.
        fs::remove(dir.file("data/new.txt"));
        fs::remove(dir.file("data/newer.txt"));
    }
}

TEST_F(Par2Jobs, AMissingToolIsReportedWithWhereItWasLookedForAndTheZipReportFollows) {
    // The program folder is empty too, so both places the message names come up without a tool.
    // The ZIP archive must still be made and reported.
    test::ScopedEnv emptyPath("PATH", "");
    run(JobMode::Base);
    ASSERT_EQ(ui.messageTitles().size(), 1u);
    EXPECT_EQ(ui.messageTitles()[0], failed + "\r\rCannot find file:\r" + AppPath + "par2j, " +
                                         AppPath + "par2 or par2 on the PATH");
    EXPECT_EQ(ui.statuses.back(), " Successfully added 3 files to ZIP archive");
    EXPECT_TRUE(fs::exists(zip));
    EXPECT_EQ(ExistingPar2Set(zip), Strings{});
}

TEST_F(Par2Jobs, AToolThatFailsGivesThePlainMessage) {
    // The fixture's PATH still leads to the installed par2, so the failure also shows that the
    // program folder is searched before the PATH.
    const std::string tool = dir.write("app/par2", "#!/bin/sh\nexit 1\n");
    fs::permissions(tool, fs::perms::owner_all);
    run(JobMode::Base);
    ASSERT_EQ(ui.entries.size(), 1u);
    EXPECT_EQ(ui.entries[0].title, failed);
    EXPECT_EQ(ui.entries[0].text, "");
    expectZipReportAfterRecoveryFiles(" Successfully added 3 files to ZIP archive");
}

TEST_F(Par2Jobs, AToolInAProgramFolderWithBlanksIsRun) {
    setAppFolder("my program folder/");
    fs::create_symlink("/usr/bin/par2", AppPath + "par2");
    // With PATH empty, the link in the program folder is the one way to reach par2, so success
    // means the path with blanks arrived as a single program name.
    test::ScopedEnv emptyPath("PATH", "");
    run(JobMode::Base);
    EXPECT_EQ(ui.messageTitles(), Strings{});
    EXPECT_EQ(par2Verify(zip), 0);
}

TEST_F(Par2Jobs, AnAddThatWroteNothingGetsTheRecoveryFailureFirst) {
    fs::remove(dir.file("data/b.txt"));
    fs::remove_all(dir.file("data/sub"));
    // The one file left disappears while the job is handling events. The hook may be called again
    // after that, which does no harm because removing a missing file is no error.
    ui.onProcessEvents = [&] { fs::remove(dir.file("data/a.txt")); };
    run(JobMode::Base);
    const Strings titles = ui.messageTitles();
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles[0], failed);
    EXPECT_EQ(titles[1], "Failed to add any files to the ZIP archive");
}

TEST_F(Par2Jobs, TheRarRecoveryPercentageStaysAsTheUserChoseIt) {
    test::ScopedEnv log("RAR_STANDIN_LOG", dir.file("rar.log").c_str());
    // The ZIP job's PAR2 step runs first with this 3; the RAR job afterwards must still pass
    // -rr3%, which shows that the step left the setting alone.
    settings.recovpercent = 3;
    run(JobMode::Base);
    ASSERT_EQ(par2Verify(zip), 0);
    dir.write("data/new.txt", "new");
    nextJob();
    settings.rarexe = RAR_STANDIN;
    settings.incremarchivename = dir.file("backup/out.rar");
    services.rarBranch = test::QuickRarBranch();
    // The job object is dropped after the RAR branch is replaced, so the next run does not go on
    // with one made before the change.
    job.reset();
    run(JobMode::Incremental);
    const auto runs = test::RarStandinRuns(dir.file("rar.log"));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(std::find(runs[0].begin(), runs[0].end(), "-rr3%"), runs[0].end());
    EXPECT_EQ(ui.statuses.back(), " 1 file added to \"out.rar\"");
}

} // namespace
} // namespace vd
