/*
 * Builds the main window from argument lists and checks what the options do to the fields, the
 * saved profile and the unattended run. open gives a window that is already showing, while make
 * leaves the showing to the test; this matters because the first showing starts the run timer.
 * Some tests let the event loop fire that timer, others call its handler directly to run the job
 * at once. Questions and statuses are read from ui, requests to end from quitRequests.
 */
#include "file_name_edit.h"
#include "file_utils.h"
#include "mainform_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace vd {
namespace {

using Strings = std::vector<std::string>;
using test::control;

std::string text(const QLineEdit* field) {
    return field->text().toStdString();
}

class CommandLineWindow : public testing::Test, public test::MainformFixture {
protected:
    // Runs before any window exists, so the stored profile is there to be loaded when one is
    // built. The backup folder is made but left empty: the tests start with a missing base
    // archive.
    CommandLineWindow() {
        dir.write("data/a.txt", "a");
        fs::create_directories(dir.file("backup"));
        // A stored profile that a command line replaces.
        ProfileFields stored;
        stored.path = "/stored/path";
        stored.pw = "stored";
        stored.onlinedrive = "https://example.org/stored";
        SaveProfile(ini(), {"Stored"}, "Stored", stored);
    }

    Strings jobArgs(Strings more) {
        Strings args = {"vardock", "-origarchive",   dir.file("backup/base.zip"),
                        "-path",   dir.file("data"), "-recursive"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

TEST_F(CommandLineWindow, AnUnknownParameterAloneStillReplacesTheProfile) {
    auto form = open({"vardock", "-unknown"});
    EXPECT_EQ(control<QComboBox>(*form, "profilecombo")->currentText(), "");
    for (const char* name : {"rarexeed", "origarchivefileed", "pathed", "excludeextensionsed",
                             "excludedirsed", "pwed"})
        EXPECT_EQ(text(control<QLineEdit>(*form, name)), "") << name;
    EXPECT_EQ(text(control<QLineEdit>(*form, "incremarchivenameed")), "06-19-24 outfile.rar");
    // Unlike the fields above, this one keeps the stored profile's value, because the command line
    // gave no drive address.
    EXPECT_EQ(text(control<QLineEdit>(*form, "onlinedriveedit")), "https://example.org/stored");
    for (const char* name : {"recursivecb", "readsharedcb", "recoverycb", "maxcompresscb"})
        EXPECT_FALSE(control<QCheckBox>(*form, name)->isChecked()) << name;
    EXPECT_FALSE(control<QTimer>(*form, "cmdlineruntimer")->isActive());

    // The user closes: the question for the empty name, then the values saved as "Untitled".
    ui.answerYesNoCancel(mrNo);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(ReadLastProfileName(ini()), "Untitled");
    EXPECT_EQ(ReadProfile(ini(), "Untitled").incremarchivename, "06-19-24 outfile.rar");
    EXPECT_EQ(ReadProfileList(ini()), Strings{"Stored"});
}

// With the base missing, the run makes only the base. The incremental name is filled in all the
// same, which is why the test checks that no such file appears.
TEST_F(CommandLineWindow, CreateBaseRunQuitMakesTheMissingBaseThenEnds) {
    auto form = open(jobArgs({"-createbase", "-run", "-quit", "-pw", "cmd secret"}));
    EXPECT_EQ(text(control<QLineEdit>(*form, "incremarchivenameed")),
              dir.file("backup/20240619 base incremental.zip"));
    // The first showing starts the 300 ms timer once; it runs the job from the event loop.
    EXPECT_TRUE(control<QTimer>(*form, "cmdlineruntimer")->isActive());
    EXPECT_EQ(control<QTimer>(*form, "cmdlineruntimer")->interval(), 300);
    EXPECT_TRUE(control<QTimer>(*form, "cmdlineruntimer")->isSingleShot());
    // Handles events until the job has asked to quit, for at most 20 seconds. ASSERT stops here
    // because the checks below mean nothing for an unfinished job.
    ASSERT_TRUE(QTest::qWaitFor([&] { return quitRequests > 0; }, 20000));

    EXPECT_TRUE(fs::exists(dir.file("backup/base.zip")));
    EXPECT_FALSE(fs::exists(dir.file("backup/20240619 base incremental.zip")));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(quitRequests, 1);
    EXPECT_TRUE(ui.messageTitles().empty());
    EXPECT_TRUE(ui.entries.empty()) << "no close question after an unattended run";
    // Saved as "Untitled", the password encrypted.
    EXPECT_EQ(ReadLastProfileName(ini()), "Untitled");
    EXPECT_EQ(ReadProfile(ini(), "Untitled").pw, "cmd secret");
    EXPECT_EQ(ReadFileToString(iniFile()).find("cmd secret"), std::string::npos);
}

TEST_F(CommandLineWindow, CreateBaseRunWithTheBasePresentRunsTheIncrementalJob) {
    {
        // This window is destroyed at the end of the block, before the second is built. Calling
        // the timer's handler directly skips the showing and the 300 ms wait, so the base exists
        // when the call returns.
        auto first = make(jobArgs({"-createbase", "-run"}));
        first->cmdlineruntimerTimer();
        ASSERT_TRUE(fs::exists(dir.file("backup/base.zip")));
    }
    dir.write("data/new.txt", "new");
    // A fresh fake drops what the first run recorded. The status checked below then belongs to the
    // second run, where a.txt is already in the base and new.txt is the one file added.
    ui = test::FakeUserInterface();
    auto form = make(jobArgs({"-createbase", "-run"}));
    form->cmdlineruntimerTimer();
    // No question about the automatic name under -run; the window stays without -quit.
    EXPECT_TRUE(ui.entries.empty());
    EXPECT_EQ(ui.statuses.back(), " Successfully added 1 file to ZIP archive");
    EXPECT_TRUE(fs::exists(dir.file("backup/20240619 base incremental.zip")));
    EXPECT_EQ(quitRequests, 0);
}

TEST_F(CommandLineWindow, RunWithAMissingBaseStopsAndDoesNotEndEvenWithQuit) {
    // Slash and dash both start an option, and case does not matter: /RUN and -Quit set the same
    // flags as -run and -quit.
    auto form = make(jobArgs({"/RUN", "-Quit"}));
    EXPECT_TRUE(form->automation().run && form->automation().quit);
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.entries.empty(); }, 20000));
    EXPECT_EQ(ui.last().title, "Base archive file not found");
    EXPECT_EQ(ui.last().text,
              "\"" + dir.file("backup/base.zip") + "\"\n\nHave you created the base archive?");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(quitRequests, 0);
    EXPECT_FALSE(control<QTimer>(*form, "cmdlineruntimer")->isActive());
    // Showing the window again does not run the job again.
    form->hide();
    form->show();
    EXPECT_FALSE(control<QTimer>(*form, "cmdlineruntimer")->isActive());
}

TEST_F(CommandLineWindow, CreateBaseOrQuitWithoutRunOnlySetFlags) {
    auto form = open(jobArgs({"-createbase", "-quit"}));
    EXPECT_TRUE(form->automation().createbase && form->automation().quit);
    EXPECT_FALSE(control<QTimer>(*form, "cmdlineruntimer")->isActive());
    // Even when the handler is called by hand it does nothing without -run: no message, and no
    // base archive.
    form->cmdlineruntimerTimer();
    EXPECT_TRUE(ui.entries.empty());
    EXPECT_FALSE(fs::exists(dir.file("backup/base.zip")));
}

TEST_F(CommandLineWindow, OptionsFillTheFieldsAndTheDriveAddress) {
    // Each folder in the list is quoted on its own; the quotes are dropped and the comma stays, so
    // the space in /a b is kept.
    auto form = make({"vardock", "-excludedir", "\"/a b\",\"/c\"", "-gdriveurl",
                      "https://cmd.example", "-PW", "x y", "/MaxCompress", "-readshared"});
    EXPECT_EQ(text(control<QLineEdit>(*form, "excludedirsed")), "/a b,/c");
    EXPECT_EQ(text(control<QLineEdit>(*form, "onlinedriveedit")), "https://cmd.example");
    EXPECT_EQ(text(control<QLineEdit>(*form, "pwed")), "x y");
    EXPECT_TRUE(control<QCheckBox>(*form, "maxcompresscb")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(*form, "readsharedcb")->isChecked());
    EXPECT_FALSE(control<QCheckBox>(*form, "recoverycb")->isChecked());
    EXPECT_FALSE(control<QComboBox>(*form, "recoverypercentcb")->isEnabled());
}

TEST_F(CommandLineWindow, AProfileNamedLoadsUnderTheOtherOptions) {
    // The profile name matches without regard to case, stored finding Stored. The value /run looks
    // like an option, but it follows -excludedir and is taken as its value, so it lands in the
    // field and sets off no run.
    auto form = make({"vardock", "-profile", "stored", "-recursive", "-excludedir", "/run"});
    EXPECT_EQ(control<QComboBox>(*form, "profilecombo")->currentText(), "Stored");
    EXPECT_EQ(text(control<FileNameEdit>(*form, "pathed")), "/stored/path");
    EXPECT_EQ(text(control<QLineEdit>(*form, "pwed")), "stored");
    EXPECT_EQ(text(control<QLineEdit>(*form, "excludedirsed")), "/run");
    EXPECT_TRUE(control<QCheckBox>(*form, "recursivecb")->isChecked());
    EXPECT_FALSE(control<QTimer>(*form, "cmdlineruntimer")->isActive());
    // Closing leaves the stored profile as it was stored.
    EXPECT_TRUE(form->close());
    EXPECT_EQ(ReadProfile(ini(), "Stored").excludedirs, "");
}

TEST_F(CommandLineWindow, PathsUpToTheSystemsLimitStayWhole) {
    // 263 characters cut at 255 would name a sibling folder.
    const std::string longPath = dir.file(std::string(263 - dir.path().size() - 1, 'p'));
    const std::string longest = "/" + std::string(MaxPathLength - 1, 'q');
    auto form = make({"vardock", "-path", longPath, "-origarchive", longest, "-rarexe", longest});
    EXPECT_EQ(text(control<FileNameEdit>(*form, "pathed")), longPath);
    EXPECT_EQ(text(control<FileNameEdit>(*form, "origarchivefileed")), longest);
    EXPECT_EQ(text(control<FileNameEdit>(*form, "rarexeed")), longest);
}

} // namespace
} // namespace vd
