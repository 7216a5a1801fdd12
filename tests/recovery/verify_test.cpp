/*
 * Checks what Verify decides and shows for RAR, 7z and ZIP archives, with small scripts in place
 * of the outside tools. The tests put an archive into a temporary folder, run Verify and then read
 * three traces: the entries recorded by the fake user interface, the argument logs the scripts
 * append to, and zipTested, which the substitute ZIP test fills. An empty log or an empty
 * zipTested shows that a path was not taken.
 */
#include "hourglass.h"
#include "recovery_fixture.h"
#include "verify.h"

#include <filesystem>

namespace vd {
namespace {

using test::FakeUserInterface;

// The logs grow over all runs within a test, so an expected log lists earlier runs too. Tests that
// want only the latest messages put a new FakeUserInterface into ui first.
class VerifyTest : public test::RecoveryTest {
protected:
    // A RAR program that logs its arguments to rar.log and exits with code.
    std::string writeRar(int code) const {
        // Each argument is followed by a bar and each run by a line break, so the log shows where
        // arguments begin and end: t and -p- give "t|-p-|". An argument split in two would show as
        // an extra bar.
        return writeScript("bin/rar", "printf '%s|' \"$@\" >> '" + dir.file("rar.log") +
                                          "'\necho >> '" + dir.file("rar.log") + "'\nexit " +
                                          std::to_string(code));
    }
    // Runs Verify and records whether the ZIP test was asked for, and with what.
    void verify(const RecoveryInputs& inputs) {
        Verify(ui, inputs,
               [&](UserInterface&, const std::string& archive, const std::string& password) {
                   // Even an empty password leaves the bar, so an empty zipTested can only mean
                   // that the ZIP test was not called.
                   zipTested = archive + "|" + password;
                   return Verdict::Intact;
               });
        // The busy cursor must be switched off again however Verify ends, so every run through
        // this helper checks it, including those that stop with an error.
        EXPECT_EQ(Hourglass.Count(), 0);
    }
    std::string zipTested;
};

TEST_F(VerifyTest, AMissingArchiveOrAFolderIsNotFound) {
    const std::string missing = dir.file("data.rar");
    // The RAR program would work here, so the empty rar.log below shows that the archive is looked
    // for before any tool starts.
    verify({missing, writeRar(0), ""});
    EXPECT_EQ(ui.messageTitles(), std::vector<std::string>{"File not found:\r\r" + missing});

    // The folder exists and is named like a ZIP file, so a check for mere existence would let it
    // through to the ZIP test.
    std::filesystem::create_directories(dir.file("folder.zip"));
    verify({dir.file("folder.zip"), "", ""});
    EXPECT_EQ(ui.last().title, "File not found:\r\r" + dir.file("folder.zip"));
    EXPECT_EQ(log("rar.log"), "");
    EXPECT_EQ(zipTested, "");
}

TEST_F(VerifyTest, RarTestPassesThePasswordAsOneSwitch) {
    const std::string archive = dir.write("a/data.rar", "rar");
    const std::string rar = writeRar(0);
    // The space and the quotes must reach the program unchanged and inside one argument. The
    // second run shows that an empty password still gives a switch, -p-.
    verify({archive, rar, "two words \"quoted\""});
    verify({archive, rar, ""});
    EXPECT_EQ(log("rar.log"),
              "t|-ptwo words \"quoted\"|" + archive + "|\nt|-p-|" + archive + "|\n");
    EXPECT_EQ(ui.messageTitles(),
              (std::vector<std::string>{"Archive file verifies OK", "Archive file verifies OK"}));
}

TEST_F(VerifyTest, AFailedRarTestExplainsTheCodeAndOffersThePar2File) {
    const std::string archive = dir.write("a/data.rar", "rar");
    const std::string rar = writeRar(3);
    // The PAR2 tool is in place from the start, so what makes the difference between the first run
    // and the later ones is the PAR2 file.
    writePar2j(0, 0);

    // Without a PAR2 file: the explanation alone.
    verify({archive, rar, "pw"});
    EXPECT_EQ(ui.messageTitles(), std::vector<std::string>{"Invalid checksum. Data is damaged."});
    EXPECT_EQ(ui.entries.size(), 1u);

    const std::string question = "A PAR recovery record was found.  Do you want to verify the "
                                 "RAR file using the PAR recovery record?";
    const std::string par2 = dir.write("a/data.rar.PAR2", "par2");
    ui = FakeUserInterface();
    // Answers are queued before the run, because the question comes up while Verify is working.
    ui.answerYesNo(false);
    verify({archive, rar, "pw"});
    ASSERT_EQ(ui.entries.size(), 2u);
    EXPECT_EQ(ui.entries[1].title, question);
    // After a "no" the PAR2 tool must not have been started at all.
    EXPECT_EQ(log("par2j.log"), "");

    ui = FakeUserInterface();
    ui.answerYesNo(true);
    verify({archive, rar, "pw"});
    EXPECT_EQ(ui.last().title, "Verification successful using the PAR Recovery record.");
    EXPECT_GE(ui.eventsProcessed, 1);
    EXPECT_EQ(log("par2j.log"), "v|" + par2 + "|\n");
}

TEST_F(VerifyTest, ARarProgramThatCannotStartIsNamedWithTheReason) {
    const std::string archive = dir.write("a/data.rar", "rar");
    struct Case {
        const char* name;
        bool executable;
        const char* reason;
    };
    // The two cases fail for different reasons: the first file lacks the execute permission, the
    // second has it but holds plain text that the system cannot load as a program.
    for (const Case& c : {Case{"not executable", false, "Permission denied"},
                          Case{"not a program", true, "Exec format error"}}) {
        SCOPED_TRACE(c.name);
        const std::string rar = dir.write("bin/rar", "not a program");
        std::filesystem::permissions(rar, c.executable ? std::filesystem::perms::owner_all
                                                       : std::filesystem::perms::owner_read);
        ui = FakeUserInterface();
        verify({archive, rar, ""});
        EXPECT_EQ(ui.messageTitles(), std::vector<std::string>{"Cannot run RAR's program:\r\r" +
                                                               rar + "\r\r" + c.reason});
    }
}

TEST_F(VerifyTest, RarsReportGoesToTheNotesAndItsQuestionsGetNoAnswer) {
    const std::string archive = dir.write("a/data.rar", "rar");
    // Prints a report with progress figures, then asks a question: with nothing to read it must
    // end at once, not wait for an answer.
    const std::string rar =
        writeScript("bin/rar", "printf 'Testing     data.txt  50%%\\b\\b\\b\\bOK\\nB\\303'\n"
                               "printf '\\274cher OK\\n'\n"
                               "[ /proc/$$/fd/0 -ef /dev/null ] && echo stdin /dev/null\n"
                               "read answer || exit 3\nexit 0");
    std::vector<std::pair<std::string, std::string>> notes;
    // Called directly and not through the helper, because this test needs the extra callback that
    // receives the tool's report.
    EXPECT_EQ(Verify(ui, {archive, rar, ""}, nullptr,
                     [&](const std::string& title, const std::string& text) {
                         notes.emplace_back(title, text);
                     }),
              Verdict::Repairable);
    // The script finds its input at the end at once, so read fails and it exits with 3. That is
    // why the verdict is Repairable and the message is the one for damaged data.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].first, "RAR Test Results");
    // The percentage and its backspaces must be gone. The 20 characters up to the end of the file
    // name plus 14 spaces put OK 34 characters after the start of the line.
    EXPECT_NE(notes[0].second.find("Testing     data.txt" + std::string(14, ' ') + "OK\n"),
              std::string::npos)
        << notes[0].second;
    // The script prints the two UTF-8 bytes of one letter with separate commands, so they can
    // arrive in separate reads and must still come out together.
    EXPECT_NE(notes[0].second.find("B\303\274cher OK"), std::string::npos) << notes[0].second;
    EXPECT_NE(notes[0].second.find("stdin /dev/null"), std::string::npos) << notes[0].second;
    EXPECT_EQ(ui.messageTitles(), std::vector<std::string>{"Invalid checksum. Data is damaged."});
}

TEST_F(VerifyTest, ThePar2FileDecidesForZipAndWhenRarIsMissing) {
    writePar2j(132, 0);
    struct Case {
        const char* archive;
        bool withRar;
    };
    // A .7z archive is handled like a RAR archive; .Zip counts as ZIP.
    for (const Case c : {Case{"data.Zip", true}, Case{"data.rar", false}, Case{"data.7z", false}}) {
        SCOPED_TRACE(c.archive);
        // A new folder for each case keeps the PAR2 files of earlier cases out of the search.
        test::TempDir other;
        const std::string archive = other.write(c.archive, "x");
        const std::string par2 = other.write(std::string(c.archive) + ".par2", "p");
        ui = FakeUserInterface();
        // The ZIP case gets a working RAR program to show that it is left alone; the other two get
        // none, which sends them to the PAR2 file.
        verify({archive, c.withRar ? writeRar(0) : "", "pw"});
        EXPECT_EQ(ui.messageTitles(),
                  std::vector<std::string>{"Verification failed.\r\rRepair is possible"});
        // Searched for and not compared whole, since the log also holds the lines of earlier
        // cases.
        EXPECT_NE(log("par2j.log").find("v|" + par2 + "|\n"), std::string::npos);
    }
    EXPECT_EQ(log("rar.log"), "");
    EXPECT_EQ(zipTested, "");
}

TEST_F(VerifyTest, ZipWithoutPar2FileGoesToTheZipTest) {
    const std::string archive = dir.write("data.ZIP", "zip");
    verify({archive, writeRar(0), "secret"});
    EXPECT_EQ(zipTested, archive + "|secret");
    EXPECT_TRUE(ui.entries.empty());
    EXPECT_EQ(log("rar.log"), "");

    // Without a ZIP test to run, nothing happens.
    Verify(ui, {archive, "", ""}, nullptr);
    EXPECT_TRUE(ui.entries.empty());
}

TEST_F(VerifyTest, NeitherRarNorPar2File) {
    const std::string archive = dir.write("data.rar", "rar");
    // A RAR path that leads nowhere counts as having no RAR program, unlike a file that exists but
    // cannot be started.
    verify({archive, dir.file("missing/rar"), ""});
    EXPECT_EQ(ui.messageTitles(),
              std::vector<std::string>{"RAR.EXE not found, and PAR recovery record not found"});
}

TEST_F(VerifyTest, AMissingPar2ToolIsReportedAndNothingRuns) {
    const std::string archive = dir.write("data.zip", "zip");
    dir.write("data.zip.PAR2", "p");
    // No PAR2 tool was written for this test. The PAR2 file still decides the path: Verify reports
    // the missing tool and does not fall back on the ZIP test.
    verify({archive, "", ""});
    ASSERT_EQ(ui.entries.size(), 1u);
    EXPECT_EQ(ui.last().title, "The PAR2 tool was not found, so the archive cannot be verified."
                               "\r\rLooked for " +
                                   app + "par2j, " + app + "par2 or par2 on the PATH.");
    EXPECT_EQ(zipTested, "");
}

} // namespace
} // namespace vd
