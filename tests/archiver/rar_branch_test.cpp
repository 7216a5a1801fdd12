/*
 * Runs RunRarBranch with a small shell script in place of RAR and checks how exit code, archive
 * and messages together decide the outcome. A test fills in the request, writes the script with
 * program() and calls run(), which passes in a wait function that records the milliseconds and
 * returns at once. The script logs its arguments to "args", so a test can see whether it ran and
 * with what. The last test feeds RAR output straight to the collector that picks out the problem
 * lines.
 */
#include "fake_user_interface.h"
#include "file_utils.h"
#include "rar_branch.h"
#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vd {
namespace {

using Strings = std::vector<std::string>;
using Waits = std::vector<unsigned>;

// The branch with a program that does what each case needs, and the waits recorded instead of
// waited.
class RarBranchTest : public testing::Test {
protected:
    test::TempDir dir;
    test::FakeUserInterface ui;
    Waits waits;
    // Called after each wait is recorded, so a test can change the files at a chosen wait.
    std::function<void(unsigned)> onWait;
    RarBranchRequest request;

    RarBranchTest() {
        // The program folder and the archive name both contain blanks, so a command line split at
        // blanks would fail in all tests that use them.
        request.rarProgram = dir.file("my programs/rar");
        request.command.arguments = {"a", "-u", "-m3", dir.file("out/files incremental.rar"),
                                     "@" + dir.file("list.txt")};
        request.outputName = dir.file("out/files incremental.rar");
        request.collectedCount = 12;
        fs::create_directories(dir.file("out"));
    }

    // A program that logs its arguments one per line, runs the script body, and exits.
    void program(const std::string& body, mode_t mode = 0755) {
        // "$@" in quotes keeps an argument with blanks on one line. The log is written before the
        // body runs, so it is there even when the body kills the script.
        dir.write("my programs/rar", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + dir.file("args") +
                                         "\"\n" + body + "\n");
        // The mode is set after the file is written; 0644 gives a program that exists but cannot
        // be started.
        chmod(request.rarProgram.c_str(), mode);
    }
    // The path is put into the text at the time of the call, so outputName must be set before.
    std::string makesOutput() { return "echo archive > \"" + request.outputName + "\"\n"; }

    RarBranchOutcome run() {
        return RunRarBranch(ui, request,
                            [this](UserInterface& waitingUi, unsigned ms, const StopToken* stop) {
                                // The wait must get the caller's own window and stop token, or
                                // events and a stop request would go elsewhere during a real wait.
                                EXPECT_EQ(&waitingUi, &ui);
                                EXPECT_EQ(stop, request.stop);
                                // Recorded before the hook is called, so the hook can tell from
                                // waits.size() which wait it is in.
                                waits.push_back(ms);
                                if (onWait)
                                    onWait(ms);
                            });
    }
};

struct OutcomeRow {
    const char* name;
    bool baseMode;
    // Whether an archive already lies at the output path before the run.
    bool existedBefore;
    std::string script; // after the arguments are logged
    // The number of collected files, which the incremental status repeats. Base rows use 0 because
    // their status names the archive only.
    size_t count;
    bool written;
    // The last of the two status lines; the first is the same for all rows.
    std::string status;
    // The expected waits in milliseconds, in order.
    Waits waits;
    Strings messages = {};
};

// Found by the test library through the argument's namespace; a failing row is then shown by name
// instead of as raw bytes.
void PrintTo(const OutcomeRow& row, std::ostream* os) {
    *os << row.name;
}

class RarBranchOutcomes : public RarBranchTest, public testing::WithParamInterface<OutcomeRow> {};

// The path comes from the environment because the rows are built before a test has its temporary
// folder.
const char* const makeIt = "echo archive > \"$OUTPUT\"\n";

TEST_P(RarBranchOutcomes, JudgeTheExitCodeAndTheArchive) {
    const OutcomeRow& row = GetParam();
    request.baseMode = row.baseMode;
    request.collectedCount = row.count;
    if (row.baseMode) {
        // Must come before the archive, OUTPUT and the script are set up, since they all use the
        // output name.
        request.outputName = dir.file("out/base.rar");
        request.command.arguments = {"a", "-r", "-m3", request.outputName, dir.file("data/*.*")};
    }
    // dir.write takes a path relative to the folder, so the folder and the slash after it are cut
    // off: "<folder>/out/base.rar" becomes "out/base.rar".
    if (row.existedBefore)
        dir.write(request.outputName.substr(dir.path().size() + 1), "earlier archive");
    test::ScopedEnv output("OUTPUT", request.outputName.c_str());
    program(row.script);
    const RarBranchOutcome outcome = run();
    EXPECT_TRUE(outcome.carriedOut);
    EXPECT_EQ(outcome.archiveWritten, row.written);
    EXPECT_EQ(ui.statuses, (Strings{" Creating RAR archive . . .", row.status}));
    EXPECT_EQ(waits, row.waits);
    EXPECT_EQ(ui.messageTitles(), row.messages);
    // An archive is incomplete when it counts as written although RAR did not exit with 0. That
    // holds for the rows with exit 1 and exit 6; failed rows are not written and so not
    // incomplete.
    EXPECT_EQ(outcome.archiveIncomplete,
              row.written && row.script.find("exit 0") == std::string::npos);
    std::string expectedArgs;
    for (const std::string& arg : request.command.arguments)
        expectedArgs += arg + "\n";
    EXPECT_EQ(ReadFileToString(dir.file("args")), expectedArgs);
}

const std::string noIncremental = " Problem encountered.  Output file not created.";
const std::string noBase = " Problem encountered.  Base archive not created.";

// Exit codes 0, 1 and 6 count as success if the archive is there, 1 and 6 with a message. Codes 2,
// 7 and 9 and a kill fail even if an archive exists. After exit 0 without an archive a second wait
// follows, 4000 ms for an incremental and 6000 ms for a base, before the archive is given up. In
// ExistingArchiveUpdated the script writes nothing: the archive's presence is enough. The function
// at the end makes each row's name its test name, so names must be unique and without blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, RarBranchOutcomes,
    testing::Values(
        OutcomeRow{"IncrementalWritten",
                   false,
                   false,
                   std::string(makeIt) + "exit 0",
                   12,
                   true,
                   " 12 files added to \"files incremental.rar\"",
                   {4000}},
        OutcomeRow{"OneFile",
                   false,
                   false,
                   std::string(makeIt) + "exit 0",
                   1,
                   true,
                   " 1 file added to \"files incremental.rar\"",
                   {4000}},
        OutcomeRow{"WarningsCountAsSuccess",
                   false,
                   false,
                   std::string(makeIt) + "exit 1",
                   3,
                   true,
                   " 3 files added to \"files incremental.rar\"",
                   {4000},
                   Strings{"RAR wrote the archive but could not add some files"}},
        OutcomeRow{
            "OpenErrorKeepsTheArchive",
            false,
            false,
            std::string(makeIt) +
                "echo 'Cannot open /data/gone.txt'; echo 'No such file or directory'; exit 6",
            3,
            true,
            " 3 files added to \"files incremental.rar\"",
            {4000},
            Strings{"RAR wrote the archive but could not add some files"}},
        OutcomeRow{"ExistingArchiveUpdated",
                   false,
                   true,
                   "exit 0",
                   2,
                   true,
                   " 2 files added to \"files incremental.rar\"",
                   {4000}},
        OutcomeRow{"FailedUpdateOfAnExistingArchive",
                   false,
                   true,
                   "exit 2",
                   2,
                   false,
                   noIncremental,
                   {4000},
                   Strings{"RAR failed"}},
        OutcomeRow{"ArchiveMadeButRarFailed",
                   false,
                   false,
                   std::string(makeIt) + "exit 9",
                   2,
                   false,
                   noIncremental,
                   {4000},
                   Strings{"RAR failed"}},
        OutcomeRow{"KilledWhileWriting",
                   false,
                   true,
                   "kill -9 $$",
                   2,
                   false,
                   noIncremental,
                   {4000},
                   Strings{"RAR failed"}},
        OutcomeRow{"SuccessWithoutArchiveWaitsAgain",
                   false,
                   false,
                   "exit 0",
                   2,
                   false,
                   noIncremental,
                   {4000, 4000},
                   Strings{"RAR did not write the archive"}},
        OutcomeRow{"BaseWritten",
                   true,
                   false,
                   std::string(makeIt) + "exit 0",
                   0,
                   true,
                   " Base archive successfully created: \"base.rar\"",
                   {4000}},
        OutcomeRow{
            "BaseFailed", true, false, "exit 7", 0, false, noBase, {4000}, Strings{"RAR failed"}},
        OutcomeRow{"BaseWithoutArchiveWaitsLonger",
                   true,
                   false,
                   "exit 0",
                   0,
                   false,
                   noBase,
                   {4000, 6000},
                   Strings{"RAR did not write the archive"}}),
    [](const testing::TestParamInfo<OutcomeRow>& info) { return info.param.name; });

TEST_F(RarBranchTest, AnArchiveThatAppearsDuringTheSecondWaitCounts) {
    program("exit 0");
    // Nothing exists at the first wait, which leads to the second. The archive written then is
    // found by the check that follows it.
    onWait = [this](unsigned) {
        if (waits.size() == 2)
            WriteStringToFile(request.outputName, "late");
    };
    EXPECT_TRUE(run().archiveWritten);
    EXPECT_EQ(ui.statuses.back(), " 12 files added to \"files incremental.rar\"");
}

TEST_F(RarBranchTest, TheProgramMustExistExactlyAsTyped) {
    program(makesOutput());
    // A blank at the end, a folder and a missing file. The three strings are built before the loop
    // starts, so changing rarProgram inside it does not affect them.
    for (const std::string& typed :
         {request.rarProgram + " ", dir.file("my programs"), dir.file("my programs/none")}) {
        request.rarProgram = typed;
        // Assigning a new object clears the records but keeps the address, which run() compares
        // with the window passed to the wait.
        ui = test::FakeUserInterface();
        const RarBranchOutcome outcome = run();
        EXPECT_FALSE(outcome.carriedOut) << typed;
        EXPECT_EQ(ui.messageTitles(), Strings{"RAR.EXE not found"});
        EXPECT_EQ(ui.last().text, "");
        EXPECT_EQ(ui.statuses, Strings{});
    }
    EXPECT_EQ(waits, Waits{});
    // The script would have made the archive, so its absence shows that nothing ran.
    EXPECT_FALSE(fs::exists(request.outputName));
}

TEST_F(RarBranchTest, AProgramThatCannotStartIsReportedWithErrorUnderTheQuitFlag) {
    dir.write("out/files incremental.rar", "earlier archive");
    program("exit 0", 0644);
    for (bool quit : {false, true}) {
        request.quitFlag = quit;
        ui = test::FakeUserInterface();
        const RarBranchOutcome outcome = run();
        // The program was found, so the branch counts as carried out, unlike with a missing
        // program. The earlier archive does not make the run a success.
        EXPECT_TRUE(outcome.carriedOut);
        EXPECT_FALSE(outcome.archiveWritten);
        // The text is asked for at run time because its wording depends on the system.
        const std::string error = std::strerror(EACCES);
        EXPECT_EQ(ui.messageTitles(), Strings{quit ? "Error: " + error : error});
        EXPECT_EQ(ui.statuses.back(), noIncremental);
    }
    // A program that never started leaves nothing to wait for, so neither pass waits.
    EXPECT_EQ(waits, Waits{});
}

// A bare name is the PATH's program, never one that happens to lie in the current folder; empty
// and relative PATH entries, which would name the current folder, are skipped.
TEST_F(RarBranchTest, ABareNameRunsTheProgramOnThePathNeverOneInTheCurrentFolder) {
    // This one would fail and leave "args" behind, while the one in "elsewhere" makes the archive.
    // The two outcomes tell which of them ran.
    program("exit 2");
    dir.write("elsewhere/rar", "#!/bin/sh\necho archive > \"$OUTPUT\"\n");
    chmod(dir.file("elsewhere/rar").c_str(), 0755);
    test::ScopedEnv output("OUTPUT", request.outputName.c_str());
    const fs::path before = fs::current_path();
    fs::current_path(dir.file("my programs"));
    request.rarProgram = "rar";
    {
        // The list starts with an empty entry, then "." and a relative folder; the last entry is
        // the first that may be used.
        test::ScopedEnv path("PATH", (":.:my programs:" + dir.file("elsewhere")).c_str());
        EXPECT_TRUE(run().archiveWritten);
    }
    // Without this, the archive of the first run would still be there for the second.
    fs::remove(request.outputName);
    {
        test::ScopedEnv path("PATH", ":.");
        ui = test::FakeUserInterface();
        EXPECT_FALSE(run().carriedOut);
        EXPECT_EQ(ui.messageTitles(), Strings{"RAR.EXE not found"});
    }
    // Put back before the temporary folder goes away, so later tests do not start in a deleted
    // folder. The checks above are EXPECTs, which do not leave the test early and skip this line.
    fs::current_path(before);
    EXPECT_FALSE(fs::exists(dir.file("args"))) << "the current folder's rar ran";
}

// The wait handles events about every 100 ms, and at most 200 ms apart when output wakes it
// early: 0.8 s leaves room for three on a loaded machine.
TEST_F(RarBranchTest, TheWindowHandlesEventsWhileRarRuns) {
    program(makesOutput() + "sleep 0.8");
    run();
    // The recorded waits handle no events, so they add nothing to this count.
    EXPECT_GE(ui.eventsProcessed, 3);
}

// RAR's listing of what it adds is left out; "Cannot open" keeps the reason on the next line,
// wherever the chunks of its output happen to be cut.
TEST(RarProblemLines, KeepsOnlyTheProblemsWhateverTheChunks) {
    // Line ends are mixed and the last line has none, so both forms and an unfinished line are
    // covered. "No such file or directory" carries no sign of a problem itself and is kept because
    // of the line before it.
    const std::string output = "\r\nCreating archive /b/base.rar\r\n\r\n"
                               "Adding    /d/a.txt      OK \r\n"
                               "Cannot open /d/gone.txt\r\nNo such file or directory\r\n"
                               "Adding    /d/b.txt      OK \n"
                               "WARNING: 1 failed to archive\nDone";
    // Carriage returns are dropped, and the lines are joined without a line end after the last.
    const std::string expected = "Cannot open /d/gone.txt\nNo such file or directory\n"
                                 "WARNING: 1 failed to archive";
    EXPECT_EQ(RarProblemLines(output), expected);
    // Both ends are included, so one of the chunks can be empty. In between, cuts fall inside
    // "Cannot open", between a carriage return and its line feed, and just before the reason line.
    // Each cut gets a new collector, because a collector keeps state from one chunk to the next.
    for (size_t cut = 0; cut <= output.size(); ++cut) {
        RarProblemCollector collector;
        collector.add(std::string_view(output).substr(0, cut));
        collector.add(std::string_view(output).substr(cut));
        EXPECT_EQ(collector.text(), expected) << cut;
    }
}

} // namespace
} // namespace vd
