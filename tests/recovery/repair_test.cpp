/*
 * Checks how Repair chooses its tool and what it makes of the result, with shell scripts in place
 * of the real programs. RAR and 7z archives go to RAR, whose success is judged by the copy it
 * leaves behind and comes back as a report. ZIP archives go to PAR2, which answers through
 * messages and gives no report. The scripts log their arguments, so a test can also prove that a
 * tool was not run.
 */
#include "hourglass.h"
#include "recovery_fixture.h"
#include "repair.h"

#include <filesystem>

namespace vd {
namespace {

using test::FakeUserInterface;

const std::string hyphens(83, '-');

class RepairTest : public test::RecoveryTest {
protected:
    // A RAR program that logs its arguments, prints progress the way RAR does, and writes the
    // named copy ("fixed" or "rebuilt", or nothing for "") into the folder it was given.
    std::string writeRar(const std::string& copy) const {
        // The fourth argument is the folder and ends in a slash, so the copy's name is simply
        // added to it. That name is fixed to data.rar, so a copy is recognised only for an archive
        // called that. The script uses only built-in commands, since PATH leads nowhere.
        std::string body = "printf '%s|' \"$@\" >> '" + dir.file("rar.log") + "'\necho >> '" +
                           dir.file("rar.log") +
                           "'\nprintf 'Repairing    7%%\\b\\b\\b\\b   8%%\\nDone\\n'\n";
        if (!copy.empty())
            body += ": > \"${4}" + copy + ".data.rar\"\n";
        return writeScript("bin/rar", body + "exit 0");
    }
    std::optional<std::string> repair(const RecoveryInputs& inputs) {
        auto report = Repair(ui, inputs);
        // The hourglass must be back at zero after every call, including those that end early with
        // a message.
        EXPECT_EQ(Hourglass.Count(), 0);
        return report;
    }
};

// The percentages and backspaces of the progress display have become spaces, and the line ends
// remain.
const std::string cleanedOutput = "Repairing" + std::string(19, ' ') + "\nDone\n\r";

// The password's blank must stay within one argument. The report is handed back, so no message is
// shown.
TEST_F(RepairTest, RarRepairReportsTheFixedCopyAboveTheCleanedOutput) {
    const std::string archive = dir.write("a b/data.rar", "rar");
    auto report = repair({archive, writeRar("fixed"), "two words"});
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, "Archive has been successfully recovered as \"fixed.data.rar\"\r\n" +
                           hyphens + "\r\n" + cleanedOutput);
    EXPECT_EQ(log("rar.log"), "r|-ptwo words|" + archive + "|" + dir.file("a b/") + "|\n");
    EXPECT_TRUE(ui.entries.empty());
}

TEST_F(RepairTest, CopiesOfAnEarlierRepairAreDeletedFirst) {
    const std::string archive = dir.write("data.7z", "7z");
    dir.write("fixed.data.7z", "old");
    dir.write("rebuilt.data.7z", "old");

    // RAR writes nothing: no verdict, its output alone, and the old copies are gone.
    auto report = repair({archive, writeRar(""), ""});
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, cleanedOutput);
    EXPECT_FALSE(std::filesystem::exists(dir.file("fixed.data.7z")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("rebuilt.data.7z")));
    EXPECT_EQ(log("rar.log"), "r|-p-|" + archive + "|" + dir.path() + "/|\n");
}

TEST_F(RepairTest, OnlyARebuiltCopyIsAPartialRepair) {
    const std::string archive = dir.write("data.rar", "rar");
    // Were this old copy still there after the run, it would pass for a complete recovery.
    dir.write("fixed.data.rar", "old");
    auto report = repair({archive, writeScript("bin/rar", ": > \"${4}rebuilt.data.rar\""), ""});
    ASSERT_TRUE(report);
    EXPECT_EQ(*report,
              "Archive has been partially repaired as \"rebuilt.data.rar\"\r\n" + hyphens + "\r\n");
}

TEST_F(RepairTest, ACopyThatCannotBeDeletedStopsTheRepair) {
    const std::string archive = dir.write("data.rar", "rar");
    // A folder with a file in it cannot be removed like a file, which makes the deletion fail.
    dir.write("fixed.data.rar/keep", "a folder in the way");
    EXPECT_FALSE(repair({archive, writeRar("rebuilt"), ""}));
    ASSERT_EQ(ui.entries.size(), 1u);
    // Searching from position 0 only tests the beginning of the title, because what follows comes
    // from the system and may vary.
    EXPECT_EQ(ui.last().title.rfind("Cannot delete the copy of an earlier repair:\r\r" +
                                        dir.file("fixed.data.rar") + "\r\r",
                                    0),
              0u);
    EXPECT_EQ(log("rar.log"), "");
}

TEST_F(RepairTest, ChecksBeforeAnyToolRuns) {
    // A script that works, so that an empty log at the end proves the checks stopped each call and
    // not a missing program.
    const std::string rar = writeRar("fixed");
    EXPECT_FALSE(repair({dir.file("missing.rar"), rar, ""}));
    EXPECT_EQ(ui.last().title, "File not found:\r\r" + dir.file("missing.rar"));

    // A ZIP archive never goes to RAR.
    const std::string zip = dir.write("data.zip", "zip");
    EXPECT_FALSE(repair({zip, rar, ""}));
    EXPECT_EQ(ui.last().title, "PAR2 Recovery File not found:\r\r" + zip +
                                   ".PAR2\r\rIf there is no PAR2 recovery file, try recovering "
                                   "the file with either Winzip or Winrar.");

    const std::string archive = dir.write("data.rar", "rar");
    EXPECT_FALSE(repair({archive, "", ""}));
    EXPECT_EQ(ui.last().title, "RAR.EXE not found:\r\r");
    // The folder exists, but a folder is no program and is refused like an empty path.
    EXPECT_FALSE(repair({archive, dir.file("bin"), ""}));
    EXPECT_EQ(ui.last().title, "RAR.EXE not found:\r\r" + dir.file("bin"));
    EXPECT_EQ(log("rar.log"), "");
}

TEST_F(RepairTest, Par2RepairVerifiesFirstAndRepairsOnlyWhenNeeded) {
    struct Case {
        int verifyCode;
        int repairCode;
        const char* message;
        // Tells whether the repair command is run, not whether it succeeds, so it is also true for
        // the failing case.
        bool repaired;
    };
    const Case cases[] = {
        {0, 0, "No need to repair.  Archive verifies OK.", false},
        {132, 0, "File was successfully repaired.", true},
        {132, 20, "Operation did not succeed.\r\rRepair failed", true},
    };
    const std::string archive = dir.write("data.zip", "zip");
    const std::string par2 = dir.write("data.zip.PAR2", "p");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The script appends to its log, so lines of the case before would otherwise be counted
        // again.
        std::filesystem::remove(dir.file("par2j.log"));
        writePar2j(c.verifyCode, c.repairCode);
        ui = FakeUserInterface();
        EXPECT_FALSE(repair({archive, "", ""}));
        EXPECT_EQ(ui.messageTitles(), std::vector<std::string>{c.message});
        // Verification comes first in every case. The repair line follows only when the code was
        // not 0.
        EXPECT_EQ(log("par2j.log"),
                  "v|" + par2 + "|\n" + (c.repaired ? "r|/b|" + par2 + "|\n" : ""));
    }

    // The recovery file is still there, so the message has to be about the missing tool. It names
    // all the places that were searched.
    std::filesystem::remove(dir.file("app/par2j"));
    ui = FakeUserInterface();
    repair({archive, "", ""});
    EXPECT_EQ(ui.last().title, "The PAR2 tool was not found, so the archive cannot be repaired."
                               "\r\rLooked for " +
                                   app + "par2j, " + app + "par2 or par2 on the PATH.");
}

} // namespace
} // namespace vd
