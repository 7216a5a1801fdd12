/*
 * Drives the window end to end: each test clicks buttons by name and reads the last message that
 * the fake user interface recorded. Answers and notes-window readers are set up before the click
 * that needs them, since the click runs the whole command before it returns. The recovery data is
 * made while the archive is still intact, because it describes the bytes that a later repair must
 * bring back. The ZIP test restores the archive in place; the RAR test expects a new file beside
 * it.
 */
#include "notes_form.h"
#include "par2_tool.h"
#include "process_runner.h"
#include "ruvelin_fixture.h"
#include "ss_memo_dialog.h"
#include "zip_writer.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>
#include <filesystem>
#include <random>

namespace vd {
namespace {

using Kind = test::FakeUserInterface::Kind;

// The whole roads through the window: the archive is made, verified, damaged by the window's own
// tool, verified again, repaired and verified once more, each step a click on a button.
class RuvelinRoad : public test::RuvelinTest {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests dereference tool
    // without checking it.
    void SetUp() override {
        tool = FindPar2Tool("", "/usr/bin:/bin");
        ASSERT_TRUE(tool) << "par2 is not installed";
    }

    // The same size and seed give the same bytes on every run; each draw keeps only its low 8
    // bits. Such bytes hardly compress, so the archive stays close to the size of its input.
    std::string randomBytes(size_t size, unsigned seed) const {
        std::string bytes(size, '\0');
        std::mt19937 random(seed);
        for (char& c : bytes)
            c = static_cast<char>(random());
        return bytes;
    }

    // The damage covers 4 percent of the archive, rounded to the nearest whole number: 700,020
    // bytes give 28,000.8 and so 28001. The tests call this after the damage, which works because
    // damaging keeps the file's length.
    std::string damagedText(const std::string& archive) const {
        const auto length = std::filesystem::file_size(archive);
        return "Archive file has been successfully damaged (" +
               std::to_string(std::llround(length * 0.04)) + " chars)";
    }

    std::optional<Par2Tool> tool;
};

TEST_F(RuvelinRoad, ZipArchiveIsDamagedFoundAndRepairedWithPar2cmdline) {
    const std::string first = dir.write("files/first.bin", randomBytes(700000, 1));
    const std::string second = dir.write("files/second.txt", std::string(300000, 'v'));
    // This only builds the path, so the folder has to be made before the archive is written. The
    // space in its name must survive the trip to par2 as part of one argument.
    const std::string archive = dir.file("my backups/data.zip");
    std::filesystem::create_directories(dir.file("my backups"));
    AddFilesToZip(archive, {{first, "first.bin"}, {second, "second.txt"}},
                  {9, "road password", false});
    const std::string original = ReadFileToString(archive);

    auto form = start({"-origarchive", archive, "-pw", "road password"});
    form->show();
    // Without a PAR2 file the ZIP test decides.
    click(*form, "verifybtn");
    EXPECT_EQ(ui.last().title, "Verification successful");

    ASSERT_EQ(RunProgram(Par2CreateArgs(*tool, archive)).code(), 0);
    click(*form, "verifybtn");
    EXPECT_EQ(ui.last().title, "Verification successful using the PAR Recovery record.");

    ui.answerYesNo(true);
    click(*form, "damagarchiveebtn");
    EXPECT_EQ(ui.last().title, damagedText(archive));
    // Stops the test if nothing changed, since the later verdicts would then say nothing about
    // damage. The equal size shows that bytes are overwritten, not cut or added.
    ASSERT_NE(ReadFileToString(archive), original);
    EXPECT_EQ(ReadFileToString(archive).size(), original.size());

    click(*form, "verifybtn");
    EXPECT_EQ(ui.last().title, "Verification failed.\r\rRepair is possible");

    click(*form, "repairbtn");
    EXPECT_EQ(ui.last().title, "File was successfully repaired.");

    click(*form, "verifybtn");
    EXPECT_EQ(ui.last().title, "Verification successful using the PAR Recovery record.");
    EXPECT_EQ(ReadFileToString(archive), original);
    // Messages only, besides the damage command's question.
    for (const auto& e : ui.entries)
        EXPECT_TRUE(e.kind == Kind::Message || e.title == "Damage \"" + archive + "\" on purpose?")
            << e.title;
}

TEST_F(RuvelinRoad, RarArchiveIsDamagedFoundAndRepairedWithItsRecoveryRecord) {
    const std::string file = dir.write("files/data.bin", randomBytes(400000, 2));
    const std::string archive = dir.file("data.rar");
    ASSERT_EQ(RunProgram({RAR_STANDIN, "a", "-rr10%", archive, file}).code(), 0);
    ASSERT_EQ(RunProgram(Par2CreateArgs(*tool, archive)).code(), 0);
    test::ScopedEnv log("RAR_STANDIN_LOG", dir.file("rar.log").c_str());

    auto form = start({"-rarexe", RAR_STANDIN, "-origarchive", archive, "-pw", "two words"});
    form->show();
    // Each RAR test shows RAR's own report in the notes window before its verdict.
    QString testTitle, testReport;
    // Arms a reader for the next notes window and returns a flag to check after the click. It must
    // be armed before the click, and it presses OK so that the command can go on to its verdict.
    auto readTestReport = [&] {
        return test::whenNotesShown(*form, [&](Tnotesform& notes) {
            testTitle = notes.windowTitle();
            testReport = notes.notesed->toPlainText();
            notes.okbutton->click();
        });
    };
    auto testShown = readTestReport();
    click(*form, "verifybtn");
    EXPECT_EQ(ui.last().title, "Archive file verifies OK");
    ASSERT_TRUE(*testShown) << "the notes window did not show";
    EXPECT_EQ(testTitle, "RAR Test Results");
    EXPECT_TRUE(testReport.contains("Testing archive " + QString::fromStdString(archive)))
        << testReport.toStdString();
    EXPECT_FALSE(testReport.contains('%')) << testReport.toStdString();

    ui.answerYesNo(true);
    click(*form, "damagarchiveebtn");
    EXPECT_EQ(ui.last().title, damagedText(archive));

    // The failed test offers the PAR2 file; No ends the command.
    ui.entries.clear();
    ui.answerYesNo(false);
    testShown = readTestReport();
    click(*form, "verifybtn");
    EXPECT_TRUE(*testShown);
    EXPECT_TRUE(testReport.contains("checksum error")) << testReport.toStdString();
    // The entries were cleared before this run, so entry 0 is the verdict and entry 1 the offer.
    // The size is asserted first because the lines below index into the list.
    ASSERT_EQ(ui.entries.size(), 2u);
    EXPECT_EQ(ui.entries[0].title, "Invalid checksum. Data is damaged.");
    EXPECT_EQ(ui.entries[1].kind, Kind::YesNo);
    EXPECT_EQ(ui.entries[1].title, "A PAR recovery record was found.  Do you want to verify the "
                                   "RAR file using the PAR recovery record?");
    // Yes verifies against the PAR2 file as well.
    ui.answerYesNo(true);
    testShown = readTestReport();
    click(*form, "verifybtn");
    EXPECT_TRUE(*testShown);
    EXPECT_EQ(ui.last().title, "Verification failed.\r\rRepair is possible");

    QString title, report;
    bool readOnly = false;
    auto shown = test::whenNotesShown(*form, [&](Tnotesform& notes) {
        title = notes.windowTitle();
        readOnly = notes.notesed->isReadOnly();
        report = notes.notesed->toPlainText();
        EXPECT_FALSE(notes.cancelbtn->isVisible());
        notes.okbutton->click();
    });
    // While RAR repairs, the window handles events: no second command may start, and the
    // window stays open. A RAR that takes its time shows it.
    const std::string slowRar = dir.write("slow/rar", std::string("#!/bin/sh\nsleep 0.3\nexec '") +
                                                          RAR_STANDIN + "' \"$@\"\n");
    std::filesystem::permissions(slowRar, std::filesystem::perms::owner_all);
    control<FileNameEdit>(*form, "rarexeed")->setText(QString::fromStdString(slowRar));
    int eventsWhileRepairing = 0;
    // Runs whenever the command handles events during the repair. The counter goes up before the
    // close, so a call made from within the close question would not ask a second time. Each call
    // then checks that Repair reads Cancel and that Verify is disabled.
    ui.onProcessEvents = [&] {
        // Closing asks once whether to cancel the repair; No lets it go on.
        if (++eventsWhileRepairing == 1) {
            ui.answerYesNo(false);
            EXPECT_FALSE(form->close());
        }
        EXPECT_EQ(control<QPushButton>(*form, "repairbtn")->text(), "&Cancel");
        EXPECT_FALSE(control<QPushButton>(*form, "verifybtn")->isEnabled());
    };
    ui.entries.clear();
    click(*form, "repairbtn");
    // The hook expects the Cancel text and the disabled button, which hold only during the repair,
    // so it must be gone before a later command handles events.
    ui.onProcessEvents = nullptr;
    EXPECT_GT(eventsWhileRepairing, 0);
    EXPECT_TRUE(control<QPushButton>(*form, "repairbtn")->isEnabled());
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(*shown) << "the notes window did not show";
    // Only the refusals to close; the report went to the notes window.
    for (const auto& e : ui.entries)
        EXPECT_EQ(e.title, "Ruvelin is still working");
    EXPECT_EQ(title, "RAR Recovery Results");
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(control<TssMemoDialog>(*form, "memodlg")->FormWidth(), 800);
    EXPECT_EQ(control<TssMemoDialog>(*form, "memodlg")->FormHeight(), 400);
    const QString verdict =
        "Archive has been successfully recovered as \"fixed.data.rar\"\n" + QString(83, '-') + "\n";
    EXPECT_TRUE(report.startsWith(verdict)) << report.toStdString();
    EXPECT_TRUE(report.contains("Recovery record is found")) << report.toStdString();
    EXPECT_FALSE(report.contains('%')) << report.toStdString();
    // A console progress display steps back over its own text with backspaces, which would be
    // stray characters in a text field.
    EXPECT_FALSE(report.contains('\b')) << report.toStdString();

    const std::string fixed = dir.file("fixed.data.rar");
    ASSERT_TRUE(std::filesystem::is_regular_file(fixed));
    EXPECT_EQ(RunProgram({RAR_STANDIN, "t", fixed}).code(), 0);
    // Every run had the password field's text as one switch.
    const std::string runs = ReadFileToString(dir.file("rar.log"));
    // The log holds one argument per line, so the password and its space on a single line prove
    // that it was passed as one switch. The repair gets the archive's folder, with a closing
    // slash, as its destination.
    EXPECT_NE(runs.find("r\n-ptwo words\n" + archive + "\n" + dir.path() + "/\n"),
              std::string::npos)
        << runs;
    EXPECT_NE(runs.find("t\n-ptwo words\n" + archive + "\n"), std::string::npos) << runs;
}

} // namespace
} // namespace vd
