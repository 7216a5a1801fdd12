/*
 * Checks the main window from outside: each test makes a real window through the fixture, works
 * its controls with simulated keys and clicks, and compares what the window shows with what it
 * wrote to the settings file, what it asked the user and what it started. Controls are found by
 * object name, so renaming one in the window breaks the tests that look it up. An answer to a
 * question is scripted before the action that raises the question, because the action runs to its
 * end inside the call. Tests that loop over cases delete the settings file or replace the fake
 * user interface between rounds, so that no answer, message or profile leaks into the next round.
 * Jobs run inside the button click, and the fake's event hook is the place from which a test can
 * act while one is running.
 */
#include "crypt_password.h"
#include "exclude_directories_form.h"
#include "file_name_edit.h"
#include "file_utils.h"
#include "mainform_fixture.h"
#include "par2_tool.h"
#include "process_runner.h"
#include "scoped_env.h"
#include "ss_help_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace vd {
namespace {

using Kind = test::FakeUserInterface::Kind;
using Strings = std::vector<std::string>;
using test::control;

// Takes the base class, so it reads plain line edits and FileNameEdit fields alike.
std::string text(const QLineEdit* field) {
    return field->text().toStdString();
}

// Reads the editable text, not a list entry: the box can show "Untitled" while its list is empty.
std::string profileText(const Tmainform& form) {
    return control<QComboBox>(form, "profilecombo")->currentText().toStdString();
}

// Types into the profile box as a user would, replacing its text.
void typeProfile(Tmainform& form, const QString& name) {
    // Goes through real key events because setting the text from code does not count as an edit by
    // the user in Qt. The window therefore sees each step: for "Work" the empty box, then "W",
    // "Wo", "Wor" and "Work". An empty name leaves just the deletion.
    QLineEdit* edit = control<QComboBox>(form, "profilecombo")->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, name);
}

// Joins the test framework's class with the window fixture. The framework builds a new object for
// each test, so the folder, the settings, the fake and the recorded starts are fresh at the start
// of a test, but not between the rounds of a loop inside one.
class MainformTest : public testing::Test, public test::MainformFixture {
protected:
    // Fills fields with values that differ from what a first start shows, so that a load or a
    // clear is visible afterwards. The two boxes are switched off because they start switched on.
    // It neither names nor saves a profile; the caller does that.
    void fillSample(Tmainform& form) {
        control<FileNameEdit>(form, "rarexeed")->setText("/opt/rar");
        control<FileNameEdit>(form, "origarchivefileed")->setText("/backup/work.zip");
        control<FileNameEdit>(form, "pathed")->setText("/home/me/work");
        control<QLineEdit>(form, "incremarchivenameed")->setText("/backup/out.zip");
        control<QLineEdit>(form, "excludeextensionsed")->setText(".tmp");
        control<QLineEdit>(form, "excludedirsed")->setText("/home/me/work/cache");
        control<QLineEdit>(form, "pwed")->setText("work secret");
        control<QLineEdit>(form, "onlinedriveedit")->setText("https://example.org/work");
        control<QCheckBox>(form, "recursivecb")->setChecked(false);
        control<QCheckBox>(form, "maxcompresscb")->setChecked(false);
    }
};

// Follows one blank profile through a first start, a close and a second start over the same
// settings file.
TEST_F(MainformTest, FirstStartWithoutSettingsShowsEmptyFieldsAndDefaults) {
    auto form = open();
    EXPECT_EQ(form->windowTitle(), "Vardock");
    EXPECT_EQ(profileText(*form), "");
    EXPECT_EQ(control<QComboBox>(*form, "profilecombo")->count(), 0);
    for (const char* name : {"rarexeed", "origarchivefileed", "pathed", "incremarchivenameed",
                             "excludeextensionsed", "excludedirsed", "pwed"})
        EXPECT_EQ(text(control<QLineEdit>(*form, name)), "") << name;
    EXPECT_EQ(text(control<QLineEdit>(*form, "onlinedriveedit")),
              "https://drive.google.com/drive/my-drive");
    for (const char* name : {"recursivecb", "readsharedcb", "recoverycb", "maxcompresscb"})
        EXPECT_TRUE(control<QCheckBox>(*form, name)->isChecked()) << name;
    EXPECT_EQ(control<QComboBox>(*form, "recoverypercentcb")->currentText(), "5");
    // The number in the fields is checked next to the text in the box, since the two are kept
    // separately and can differ.
    EXPECT_EQ(form->fields().recovpercent, 5);
    EXPECT_TRUE(control<QComboBox>(*form, "recoverypercentcb")->isEnabled());
    // Without job arguments on the command line, no automatic run may be waiting.
    EXPECT_FALSE(control<QTimer>(*form, "cmdlineruntimer")->isActive());
    EXPECT_TRUE(ui.entries.empty());

    // An empty name is no new profile: closing saves the fields as "Untitled", unlisted, without
    // a question.
    control<FileNameEdit>(*form, "pathed")->setText("/home/me");
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(ui.entries.empty());
    // The fallback of -1 tells a written 0 from a missing key, so this also proves that closing
    // wrote the count.
    EXPECT_EQ(ini().readinteger("NumProfiles", -1, "Settings"), 0);
    EXPECT_EQ(ini().readstring("LastProfileName", "", "Settings"), "Untitled");
    EXPECT_EQ(quitRequests, 1);

    // The second window finds "Untitled" by the last profile name alone. Its fields come back
    // although the list stays empty.
    auto again = open();
    EXPECT_EQ(profileText(*again), "Untitled");
    EXPECT_EQ(control<QComboBox>(*again, "profilecombo")->count(), 0);
    EXPECT_EQ(text(control<FileNameEdit>(*again, "pathed")), "/home/me");
}

// Closing with a new, unlisted name asks whether to keep it. Yes saves and lists the profile. No
// still writes the fields and the last name, but leaves the profile out of the list. Cancel keeps
// the window open and writes nothing.
TEST_F(MainformTest, TheCloseQuestionsThreeAnswers) {
    struct Case {
        int answer;
        bool closes;
        Strings listAfter;
        bool saved;
    } cases[] = {
        {mrYes, true, {"Work"}, true},
        {mrNo, true, {}, true},
        {mrCancel, false, {}, false},
    };
    for (const auto& c : cases) {
        // Without this, "Work" would still be listed from the Yes round, and the No round would
        // close without a question.
        fs::remove(iniFile());
        ui = test::FakeUserInterface();
        auto form = open();
        fillSample(*form);
        typeProfile(*form, "Work");
        ui.answerYesNoCancel(c.answer);
        EXPECT_EQ(form->close(), c.closes) << c.answer;
        EXPECT_EQ(ui.last().text, "  \"Work\"\n\nDo you want to save this profile?");
        EXPECT_EQ(form->isVisible(), !c.closes);
        EXPECT_EQ(form->profileList(), c.listAfter);
        // In the Cancel round this also shows that opening a window and typing a name do not
        // create the settings file by themselves.
        EXPECT_EQ(fs::exists(iniFile()), c.saved);
        if (c.saved) {
            EXPECT_EQ(ini().readstring("LastProfileName", "", "Settings"), "Work");
            EXPECT_EQ(ReadProfileList(ini()), c.listAfter);
            // Holds for No as well: the section can be read by name although the list does not
            // mention it.
            EXPECT_EQ(ReadProfile(ini(), "Work").pw, "work secret");
        }
    }
}

// The save button puts the name on the list, and a listed name with no further edits gives closing
// nothing to ask about.
TEST_F(MainformTest, AListedNameClosesWithoutAQuestion) {
    auto form = open();
    typeProfile(*form, "Work");
    QTest::mouseClick(control<QPushButton>(*form, "saveprofilebtn"), Qt::LeftButton);
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(ui.entries.empty());
}

// Takes two profiles through saving, loading by typing, loading from the list, closing and
// reopening. The steps build on each other: later checks depend on which profile is shown and
// whether it has unsaved edits.
TEST_F(MainformTest, SavingAndSwitchingProfiles) {
    auto form = open();
    fillSample(*form);
    typeProfile(*form, "Work");
    QTest::mouseClick(control<QPushButton>(*form, "saveprofilebtn"), Qt::LeftButton);
    // A snapshot of the fields as saved, to compare with after the profile has been left and
    // loaded again.
    const ProfileFields work = form->fields();

    typeProfile(*form, "Home");
    control<FileNameEdit>(*form, "pathed")->setText("/home/me/photos");
    control<QLineEdit>(*form, "pwed")->setText("home secret");
    // Makes the two profiles differ in a check box too, so that a load that restores just the
    // texts is caught.
    control<QCheckBox>(*form, "recoverycb")->setChecked(false);
    QTest::mouseClick(control<QPushButton>(*form, "saveprofilebtn"), Qt::LeftButton);
    const ProfileFields home = form->fields();
    EXPECT_EQ(form->profileList(), (Strings{"Work", "Home"}));

    // The password is stored encrypted and comes back in clear.
    const std::string stored = ini().readstring("Password", "", "Profile: Work");
    EXPECT_EQ(stored, CryptPassword("work secret", true));
    // Both passwords contain the word "secret", so one search of the whole file covers both
    // profiles.
    EXPECT_EQ(ReadFileToString(iniFile()).find("secret"), std::string::npos);

    EXPECT_EQ(ui.statuses.back(), "Profile \"Home\" saved");
    EXPECT_TRUE(ui.entries.empty());

    // Typing a listed name, in any case, loads it; unsaved edits are asked about first.
    control<FileNameEdit>(*form, "pathed")->setText("/unsaved");
    ui.answerYesNoCancel(mrNo);
    // The unfinished names "w", "wo" and "wor" match nothing in the list. The last key completes a
    // listed name, which raises the question about "Home" and then loads "Work".
    typeProfile(*form, "work");
    EXPECT_EQ(ui.last().title, "Save the changes to profile \"Home\"?");
    EXPECT_EQ(form->fields(), work);
    EXPECT_EQ(text(control<QLineEdit>(*form, "pwed")), "work secret");
    EXPECT_FALSE(control<QCheckBox>(*form, "recursivecb")->isChecked());
    EXPECT_EQ(ReadProfile(ini(), "Home").path, "/home/me/photos") << "No saves nothing";
    // Picking a name from the list loads it too; without edits nothing is asked.
    ui.entries.clear();
    // Qt sends textActivated for a choice made by the user, not for setCurrentIndex, so the test
    // sets the index and sends the signal itself. Index 1 is "Home", the second profile saved.
    control<QComboBox>(*form, "profilecombo")->setCurrentIndex(1);
    emit control<QComboBox>(*form, "profilecombo")->textActivated("Home");
    EXPECT_EQ(form->fields(), home);
    EXPECT_FALSE(control<QCheckBox>(*form, "recoverycb")->isChecked());
    // Loading a profile has to refresh dependent controls as well: with recovery off in "Home",
    // the percentage cannot be chosen.
    EXPECT_FALSE(control<QComboBox>(*form, "recoverypercentcb")->isEnabled());
    EXPECT_TRUE(ui.entries.empty());

    // "work" is not "Work" for the close question; Yes saves into the same section.
    typeProfile(*form, "work");
    control<QLineEdit>(*form, "excludeextensionsed")->setText(".bak");
    ui.answerYesNoCancel(mrYes);
    EXPECT_TRUE(form->close());
    // A third entry here would mean that "work" had been listed as a profile of its own beside
    // "Work".
    EXPECT_EQ(ReadProfileList(ini()), (Strings{"Work", "Home"}));
    EXPECT_EQ(ReadProfile(ini(), "Work").excludeext, ".bak");

    // The next start shows the list and the last profile.
    auto again = open();
    EXPECT_EQ(again->profileList(), (Strings{"Work", "Home"}));
    // The last name is remembered as it was typed, in lower case, and still finds the fields
    // stored for "Work".
    EXPECT_EQ(profileText(*again), "work");
    EXPECT_EQ(text(control<QLineEdit>(*again, "pwed")), "work secret");
}

// Switching away from an edited profile can go three ways. Yes stores "/edited" under "Work"
// before "Home" is loaded, No drops the edit, and Cancel stays on "Work" with the edit still in
// the field.
TEST_F(MainformTest, SwitchingProfilesWithUnsavedEditsAsksFirst) {
    struct Case {
        int answer;
        std::string workPathAfter; // as stored
        std::string shownAfter;    // the profile box
        std::string pathFieldAfter;
    } cases[] = {
        {mrYes, "/edited", "Home", "/home/me/photos"},
        {mrNo, "/home/me/work", "Home", "/home/me/photos"},
        {mrCancel, "/home/me/work", "Work", "/edited"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each round saves both profiles again from nothing, since the Yes round leaves "/edited"
        // stored under "Work".
        fs::remove(iniFile());
        ui = test::FakeUserInterface();
        auto form = open();
        typeProfile(*form, "Home");
        control<FileNameEdit>(*form, "pathed")->setText("/home/me/photos");
        QTest::mouseClick(control<QPushButton>(*form, "saveprofilebtn"), Qt::LeftButton);
        typeProfile(*form, "Work");
        control<FileNameEdit>(*form, "pathed")->setText("/home/me/work");
        QTest::mouseClick(control<QPushButton>(*form, "saveprofilebtn"), Qt::LeftButton);

        control<FileNameEdit>(*form, "pathed")->setText("/edited");
        ui.answerYesNoCancel(c.answer);
        // From here the box already shows "Home", before the window has heard of the choice. After
        // Cancel the window must therefore put "Work" back, not merely skip the load.
        control<QComboBox>(*form, "profilecombo")->setCurrentIndex(0);
        emit control<QComboBox>(*form, "profilecombo")->textActivated("Home");
        // Exactly one question: neither saving the two profiles nor the load that follows the
        // answer may ask again.
        ASSERT_EQ(ui.entries.size(), 1u);
        EXPECT_EQ(ui.last().kind, Kind::YesNoCancel);
        EXPECT_EQ(ui.last().title, "Save the changes to profile \"Work\"?");
        EXPECT_EQ(ReadProfile(ini(), "Work").path, c.workPathAfter);
        EXPECT_EQ(profileText(*form), c.shownAfter);
        EXPECT_EQ(text(control<FileNameEdit>(*form, "pathed")), c.pathFieldAfter);
    }
}

// Covers actions that look like a switch but end on the same profile. Reloading it would overwrite
// the unsaved path with the stored one, so the window must neither load nor ask.
TEST_F(MainformTest, OpeningTheListOrPickingTheShownProfileKeepsTheEdits) {
    auto form = open();
    typeProfile(*form, "Work");
    control<FileNameEdit>(*form, "pathed")->setText("/home/me/work");
    QTest::mouseClick(control<QPushButton>(*form, "saveprofilebtn"), Qt::LeftButton);
    control<FileNameEdit>(*form, "pathed")->setText("/edited");
    control<QComboBox>(*form, "profilecombo")->showPopup();
    control<QComboBox>(*form, "profilecombo")->hidePopup();
    emit control<QComboBox>(*form, "profilecombo")->textActivated("Work");
    // Differs from the shown name in case alone, which counts as the same profile. The box is
    // empty and then partly filled on the way, and the edit has to survive that too.
    typeProfile(*form, "work");
    EXPECT_EQ(text(control<FileNameEdit>(*form, "pathed")), "/edited");
    EXPECT_TRUE(ui.entries.empty());
}

// Refusing must leave the name, the list, the fields and the stored section alone. Agreeing must
// clear all four.
TEST_F(MainformTest, DeletingAProfileAsksThenClearsTheFields) {
    for (bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        fs::remove(iniFile());
        ui = test::FakeUserInterface();
        auto form = open();
        fillSample(*form);
        typeProfile(*form, "Work");
        QTest::mouseClick(control<QPushButton>(*form, "saveprofilebtn"), Qt::LeftButton);
        ui.answerYesNo(answer);
        QTest::mouseClick(control<QPushButton>(*form, "sSpeedButton2"), Qt::LeftButton);
        ASSERT_EQ(ui.entries.size(), 1u);
        EXPECT_EQ(ui.last().kind, Kind::YesNo);
        EXPECT_EQ(ui.last().title, "Delete profile \"Work\"?");
        EXPECT_EQ(profileText(*form), answer ? "" : "Work");
        EXPECT_EQ(form->profileList(), answer ? Strings{} : Strings{"Work"});
        // Reading a profile whose section is gone gives empty fields, not an error, so an empty
        // path stands for "deleted".
        EXPECT_EQ(ReadProfile(ini(), "Work").path, answer ? "" : "/home/me/work");
        if (answer) {
            // After a deletion the fields equal those of a new ProfileFields, except for the
            // online drive address, which the window fills with its own default.
            ProfileFields defaults;
            defaults.onlinedrive = "https://drive.google.com/drive/my-drive";
            EXPECT_EQ(form->fields(), defaults);
        } else {
            EXPECT_EQ(text(control<FileNameEdit>(*form, "pathed")), "/home/me/work");
        }
        // An empty name is never offered as a new profile when closing.
        EXPECT_TRUE(form->close());
        // Still just the question about deleting. After a refusal the name is listed and unedited,
        // so closing has no reason to ask either.
        EXPECT_EQ(ui.entries.size(), 1u);
    }
}

// An explicit save lists "Untitled", unlike closing with an empty name, which stores the fields
// under that name but keeps it off the list.
TEST_F(MainformTest, SavingABlankNameSavesAndListsItAsUntitled) {
    auto form = open();
    typeProfile(*form, "");
    QTest::mouseClick(control<QPushButton>(*form, "saveprofilebtn"), Qt::LeftButton);
    EXPECT_EQ(profileText(*form), "Untitled");
    EXPECT_EQ(form->profileList(), Strings{"Untitled"});
    EXPECT_EQ(ini().readstring("LastProfileName", "", "Settings"), "Untitled");
    EXPECT_EQ(ui.statuses.back(), "Profile \"Untitled\" saved");
}

// The choice runs from 1 to 10. A stored number outside that range is moved to the nearer end when
// a window is made, while a later profile load takes the stored number unchanged.
TEST_F(MainformTest, TheRecoveryPercentageIsBroughtIntoRangeAtStartOnly) {
    // 0 is raised to 1, 15 is lowered to 10, and 7 is within the range and stays.
    for (auto [stored, shown] : {std::pair{0, "1"}, {15, "10"}, {7, "7"}}) {
        ini().writeinteger("RecoveryPercent", stored, "Settings");
        // The window is made but not shown, which proves that the number is corrected before the
        // window appears.
        auto form = make();
        EXPECT_EQ(control<QComboBox>(*form, "recoverypercentcb")->currentText(), shown) << stored;
        EXPECT_EQ(form->fields().recovpercent, QString(shown).toInt());
    }
    // The profile is written by hand with nothing but an archive name, so the 50 read later can
    // come from the general settings alone.
    ini().writeinteger("RecoveryPercent", 50, "Settings");
    ini().writestring("BaseArchiveFile", "x.zip", "Profile: Other");
    ini().writeinteger("NumProfiles", 1, "Settings");
    ini().writestring("ProfileName0", "Other", "Settings");
    auto form = open();
    EXPECT_EQ(form->fields().recovpercent, 10);
    typeProfile(*form, "Other");
    // Start turned the 50 into 10 for the fields without writing it back, so loading the profile
    // finds 50 again. The box has no such entry and keeps showing 10.
    EXPECT_EQ(form->fields().recovpercent, 50);
    EXPECT_EQ(control<QComboBox>(*form, "recoverypercentcb")->currentText(), "10");

    // Choosing a percentage sets it; the recovery box switches the choice on and off.
    control<QComboBox>(*form, "recoverypercentcb")->setCurrentIndex(2);
    emit control<QComboBox>(*form, "recoverypercentcb")->activated(2);
    EXPECT_EQ(form->fields().recovpercent, 3);
    // The box starts checked, so this first click switches recovery off and the second one
    // switches it on again.
    QTest::mouseClick(control<QCheckBox>(*form, "recoverycb"), Qt::LeftButton);
    EXPECT_FALSE(control<QComboBox>(*form, "recoverypercentcb")->isEnabled());
    EXPECT_FALSE(control<QLabel>(*form, "percentlabel")->isEnabled());
    QTest::mouseClick(control<QCheckBox>(*form, "recoverycb"), Qt::LeftButton);
    EXPECT_TRUE(control<QComboBox>(*form, "recoverypercentcb")->isEnabled());
    EXPECT_TRUE(control<QLabel>(*form, "percentlabel")->isEnabled());
}

// Press and release are sent separately, because a complete click would be over before the visible
// state could be checked.
TEST_F(MainformTest, ThePasswordShowsOnlyWhileShowIsHeld) {
    auto form = open();
    control<QLineEdit>(*form, "pwed")->setText("abc");
    EXPECT_EQ(control<QLineEdit>(*form, "pwed")->echoMode(), QLineEdit::Password);
    QTest::mousePress(control<QPushButton>(*form, "sSpeedButton1"), Qt::LeftButton);
    EXPECT_EQ(control<QLineEdit>(*form, "pwed")->echoMode(), QLineEdit::Normal);
    QTest::mouseRelease(control<QPushButton>(*form, "sSpeedButton1"), Qt::LeftButton);
    EXPECT_EQ(control<QLineEdit>(*form, "pwed")->echoMode(), QLineEdit::Password);
}

// Checks what reaches the desktop for folders and addresses, and then what the user is told when
// the desktop or the system refuses.
TEST_F(MainformTest, OpeningFoldersAndTheOnlineDrive) {
    auto form = open();
    // Ends in a slash because the window hands over the folder part of a file name with its slash.
    // For "base.zip" inside it, the expected folder is this very string.
    const std::string backup = dir.file("backup") + "/";
    fs::create_directories(backup);
    struct Case {
        QPushButton* button;
        QLineEdit* field;
        std::string value;
        Strings opened;
        const char* message; // null: none
        std::string folder;
    } cases[] = {
        {control<QPushButton>(*form, "sSpeedButton3"),
         control<FileNameEdit>(*form, "origarchivefileed"),
         "  ",
         {},
         nullptr,
         ""},
        {control<QPushButton>(*form, "sSpeedButton3"),
         control<FileNameEdit>(*form, "origarchivefileed"),
         backup + "base.zip",
         {backup},
         nullptr,
         ""},
        {control<QPushButton>(*form, "openfolderbtn"),
         control<QLineEdit>(*form, "incremarchivenameed"),
         "out.zip",
         {},
         "Folder not found:",
         ""},
        {control<QPushButton>(*form, "openfolderbtn"),
         control<QLineEdit>(*form, "incremarchivenameed"),
         dir.file("gone/out.zip"),
         {},
         "Folder not found:",
         dir.file("gone") + "/"},
    };
    // Covers four inputs. A blank field does nothing, and a file that does not exist still opens
    // its existing folder. A bare "out.zip" has no folder part, so the message names none, while a
    // missing folder is named in full.
    for (const auto& c : cases) {
        ui = test::FakeUserInterface();
        opened.clear();
        c.field->setText(QString::fromStdString(c.value));
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(opened, c.opened) << c.value;
        if (c.message) {
            EXPECT_EQ(ui.last().title, c.message);
            EXPECT_EQ(ui.last().text, c.folder);
        } else {
            EXPECT_TRUE(ui.entries.empty()) << c.value;
        }
    }

    opened.clear();
    // Spaces around the address are removed before it is opened, and an address of nothing but
    // spaces is ignored. Two clicks therefore leave one opened address.
    control<QLineEdit>(*form, "onlinedriveedit")->setText("  https://example.org/drive ");
    QTest::mouseClick(control<QPushButton>(*form, "visiturlbtn"), Qt::LeftButton);
    control<QLineEdit>(*form, "onlinedriveedit")->setText("   ");
    QTest::mouseClick(control<QPushButton>(*form, "visiturlbtn"), Qt::LeftButton);
    EXPECT_EQ(opened, Strings{"https://example.org/drive"});

    // What the desktop or the system says when it cannot open or start something reaches the
    // user.
    systemError = "No application is registered for this kind of file";
    // AppPath is shared by the whole test program and decides where the recovery tool is looked
    // for. It is pointed at the test's folder and put back at the end, so that later tests find
    // the real value.
    const std::string programFolder = AppPath;
    AppPath = AddBackslash(dir.path());
    // The tool has to be there and be executable. Otherwise the window would report a missing file
    // and never reach the failing start.
    WriteStringToFile(dir.file("ruvelin"), "#!/bin/sh\n");
    chmod(dir.file("ruvelin").c_str(), 0755);
    control<FileNameEdit>(*form, "origarchivefileed")
        ->setText(QString::fromStdString(backup + "base.zip"));
    control<QLineEdit>(*form, "onlinedriveedit")->setText("https://example.org/drive");
    struct Failure {
        std::function<void()> act;
        std::string title;
        std::string subject;
    } failures[] = {
        {[&] { QTest::mouseClick(control<QPushButton>(*form, "sSpeedButton3"), Qt::LeftButton); },
         "The folder cannot be opened:", backup},
        {[&] { QTest::mouseClick(control<QPushButton>(*form, "visiturlbtn"), Qt::LeftButton); },
         "The address cannot be opened:", "https://example.org/drive"},
        {[&] { control<QAction>(*form, "recoverybtn")->trigger(); },
         "The recovery tool cannot be started:", dir.file("ruvelin")},
    };
    // The three actions share one form of message: what failed in the title, then the subject, an
    // empty line and the system's own words.
    for (const Failure& f : failures) {
        ui = test::FakeUserInterface();
        f.act();
        ASSERT_FALSE(ui.entries.empty()) << f.title;
        EXPECT_EQ(ui.last().title, f.title);
        EXPECT_EQ(ui.last().text, f.subject + "\n\n" + systemError);
    }
    AppPath = programFolder;
}

// Starts the tool in four states of the file and the fields, then compares the recorded starts in
// one go. The missing file comes first, so that the same window is seen to recover once the tool
// appears.
TEST_F(MainformTest, DamagedRuvelinStartsTheToolBesideTheProgram) {
    auto form = open();
    const std::string programFolder = AppPath;
    AppPath = AddBackslash(dir.path());
    const std::string ruvelin = dir.file("ruvelin");

    // The file does not exist yet: the full path is reported and nothing is started.
    control<QAction>(*form, "recoverybtn")->trigger();
    EXPECT_EQ(ui.last().title, "File not found:");
    EXPECT_EQ(ui.last().text, ruvelin);
    EXPECT_TRUE(started.empty());

    WriteStringToFile(ruvelin, "#!/bin/sh\n");
    chmod(ruvelin.c_str(), 0755);
    // Empty fields: no arguments at all.
    control<QAction>(*form, "recoverybtn")->trigger();
    // Each field as typed, as one argument after its option.
    control<FileNameEdit>(*form, "rarexeed")->setText(" /opt/rar ");
    control<FileNameEdit>(*form, "origarchivefileed")->setText("/backup/my base.zip");
    // The space, the quote and the "$(" would be changed by a shell. Their unchanged arrival shows
    // that no shell reads the value.
    control<QLineEdit>(*form, "pwed")->setText("p w\"$(x)");
    control<QAction>(*form, "recoverybtn")->trigger();
    control<FileNameEdit>(*form, "rarexeed")->clear();
    control<QLineEdit>(*form, "pwed")->clear();
    control<QAction>(*form, "recoverybtn")->trigger();
    // An empty field leaves out its option as well as its value, so the third start has no
    // "-rarexe". Spaces around a path stay, unlike those around the online address.
    EXPECT_EQ(started,
              (std::vector<Strings>{
                  {ruvelin},
                  {ruvelin, "-rarexe", " /opt/rar ", "-origarchive", "/backup/my base.zip"},
                  {ruvelin, "-origarchive", "/backup/my base.zip"},
              }));
    // The password never stands on the command line, where other users could read it.
    EXPECT_EQ(startedEnvironments, (std::vector<Strings>{{}, {"RUVELIN_PASSWORD=p w\"$(x)"}, {}}));
    EXPECT_EQ(ui.entries.size(), 1u);
    AppPath = programFolder;
}

// Runs a base archive, an incremental one and a refused one from the same window. The order
// matters: the incremental job needs the base archive, and the refusal needs an earlier outcome
// that could wrongly remain.
TEST_F(MainformTest, TheJobButtonsRunTheJobThroughTheWindow) {
    dir.write("data/a.txt", "a");
    auto form = open();
    control<FileNameEdit>(*form, "origarchivefileed")
        ->setText(QString::fromStdString(dir.file("backup/base.zip")));
    control<FileNameEdit>(*form, "pathed")->setText(QString::fromStdString(dir.file("data")));
    // Keeps this test independent of an installed PAR2 tool.
    control<QCheckBox>(*form, "recoverycb")->setChecked(false);
    fs::create_directories(dir.file("backup"));

    QTest::mouseClick(control<QPushButton>(*form, "createbasebtn"), Qt::LeftButton);
    // Can be checked straight after the click, because the click returns once the job has
    // finished.
    EXPECT_EQ(ui.statuses.back(), " Successfully added 1 file to ZIP archive");
    EXPECT_TRUE(fs::exists(dir.file("backup/base.zip")));

    // An accepted automatic name goes into the output field.
    dir.write("data/b.txt", "b");
    ui.answerYesNo(true);
    QTest::mouseClick(control<QPushButton>(*form, "createincrembtn"), Qt::LeftButton);
    // The date comes from the fixture's fixed clock and "base" from the base archive's name, which
    // makes the name predictable.
    const std::string automatic = dir.file("backup/20240619 base incremental.zip");
    EXPECT_EQ(ui.entries.front().title,
              "No filename has been specified for the output incremental archive.");
    EXPECT_EQ(text(control<QLineEdit>(*form, "incremarchivenameed")), automatic);
    EXPECT_TRUE(fs::exists(automatic));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(quitRequests, 0);

    // A job refused at its first question leaves no earlier job's outcome in the status bar.
    control<QLineEdit>(*form, "incremarchivenameed")->clear();
    ui.answerYesNo(false);
    QTest::mouseClick(control<QPushButton>(*form, "createincrembtn"), Qt::LeftButton);
    EXPECT_EQ(ui.statuses.back(), "");
}

// The running job's button is its Cancel; closing the window asks to cancel, and the window goes
// once the job has stopped. Either way no archive is left.
TEST_F(MainformTest, ARunningJobIsCancelledByItsButtonOrByClosing) {
    // Twenty folders with one file each give the job enough steps to let events through before it
    // is done. They are found only with subdirectories switched on, as set below.
    for (int i = 0; i < 20; ++i)
        dir.write("data/f" + std::to_string(i) + "/a.txt", "alpha");
    for (const bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "closing" : "button");
        auto form = open();
        control<FileNameEdit>(*form, "origarchivefileed")
            ->setText(QString::fromStdString(dir.file("backup/base.zip")));
        control<FileNameEdit>(*form, "pathed")->setText(QString::fromStdString(dir.file("data")));
        control<QCheckBox>(*form, "recursivecb")->setChecked(true);
        fs::create_directories(dir.file("backup"));
        bool asked = false;
        // Called from inside the running job whenever it lets the window handle events, which is
        // how the test acts in the middle of a click that has not returned.
        ui.onProcessEvents = [&] {
            if (asked)
                return;
            // Set before acting, because the click or the close may let events through again and
            // would otherwise enter this block a second time.
            asked = true;
            EXPECT_EQ(control<QPushButton>(*form, "createbasebtn")->text(), "&Cancel");
            if (byClosing) {
                ui.answerYesNo(true);
                // Refused even though the answer is Yes: the job is still on the stack and needs
                // its window. The window goes later, once the job has stopped.
                EXPECT_FALSE(form->close());
            } else {
                QTest::mouseClick(control<QPushButton>(*form, "createbasebtn"), Qt::LeftButton);
            }
        };
        QTest::mouseClick(control<QPushButton>(*form, "createbasebtn"), Qt::LeftButton);
        // The hook holds references to variables of this round, so it must not outlive them.
        ui.onProcessEvents = nullptr;
        ASSERT_TRUE(asked);
        EXPECT_EQ(control<QPushButton>(*form, "createbasebtn")->text(), "Create &Base Archive");
        EXPECT_EQ(ui.messageTitles().back(), "Cancelled");
        EXPECT_FALSE(fs::exists(dir.file("backup/base.zip")));
        // Cancelling by the button leaves the window open; cancelling by closing carries out the
        // close that was put off.
        EXPECT_EQ(form->isVisible(), !byClosing);
        ui = test::FakeUserInterface();
    }
}

// Holds the PAR2 step open until the window has been looked at, then checks the result text and
// when that text disappears.
TEST_F(MainformTest, AJobShowsItsPar2StepAndLeavesItsResult) {
    dir.write("data/a.txt", "alpha");
    dir.write("data/b.txt", "beta");
    auto form = open();
    const std::string archive = dir.file("backup/base.zip");
    control<FileNameEdit>(*form, "origarchivefileed")->setText(QString::fromStdString(archive));
    control<FileNameEdit>(*form, "pathed")->setText(QString::fromStdString(dir.file("data")));
    control<QCheckBox>(*form, "recoverycb")->setChecked(true);
    fs::create_directories(dir.file("backup"));

    // A PAR2 tool that starts its work only once the window was seen during the step.
    const std::string realPar2 = FindOnPath("par2", std::getenv("PATH"));
    ASSERT_FALSE(realPar2.empty()) << "par2 is not installed";
    const std::string go = dir.file("go");
    // The script sleeps in short steps until the file "go" exists, then replaces itself with the
    // real tool and passes all arguments on unchanged.
    const std::string par2 =
        dir.write("bin/par2", "#!/bin/sh\nwhile [ ! -e '" + go +
                                  "' ]; do sleep 0.05; done\nexec '" + realPar2 + "' \"$@\"\n");
    fs::permissions(par2, fs::perms::owner_all);
    // Puts the script's folder in front of the real one for the rest of this test; the old PATH
    // returns when the object goes out of scope.
    const test::ScopedEnv path("PATH", (dir.file("bin") + ":" + std::getenv("PATH")).c_str());

    bool par2Seen = false;
    bool closeRefused = false;
    ui.onProcessEvents = [&] {
        if (!closeRefused) {
            // The window never goes while its job goes on: closing asks to cancel it; No.
            ui.answerYesNo(false);
            // The opposite answer to the cancelling test: No leaves the job running, so the steps
            // below can still be reached.
            EXPECT_FALSE(form->close());
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(ui.last().title, "The archive job is still running");
            closeRefused = true;
        }
        if (ui.statuses.back() == " Creating Recovery files . . .") {
            par2Seen = true;
            EXPECT_TRUE(control<QProgressBar>(*form, "pb")->isVisible());
            // In Qt a range of 0 to 0 shows a moving bar without a percentage.
            EXPECT_EQ(control<QProgressBar>(*form, "pb")->maximum(), 0)
                << "a busy bar while the PAR2 tool works";
            // Releases the waiting script. Without it the tool, and with it the job, would never
            // finish.
            WriteStringToFile(go, "");
        }
    };
    QTest::mouseClick(control<QPushButton>(*form, "createbasebtn"), Qt::LeftButton);
    ui.onProcessEvents = nullptr;
    EXPECT_TRUE(closeRefused);
    ASSERT_TRUE(par2Seen) << "the PAR2 step did not run";
    EXPECT_FALSE(control<QProgressBar>(*form, "pb")->isVisible());
    // The ordinary range has to return, or the next job's bar would stay in its busy form.
    EXPECT_EQ(control<QProgressBar>(*form, "pb")->maximum(), 100);

    // Counted on disk, so the number in the result text is compared with the files that are really
    // there.
    const size_t par2Files = ExistingPar2Set(archive).size();
    ASSERT_GT(par2Files, 0u);
    ASSERT_TRUE(control<QLabel>(*form, "resultpanel")->isVisible());
    const std::string result = control<QLabel>(*form, "resultpanel")->text().toStdString();
    // The size is that of the two files: "alpha" has 5 bytes and "beta" has 4, which makes 9 B.
    // The time is the fixture's fixed noon.
    for (const std::string& part : {std::string("Base ZIP archive written\n") + archive + "\n",
                                    std::string("Files added: 2 "), std::string("(9 B)"),
                                    std::string("Finished: 2024-06-19 12:00:00"),
                                    "PAR2 recovery files made: " + std::to_string(par2Files)})
        EXPECT_NE(result.find(part), std::string::npos) << part << " in\n" << result;
    EXPECT_EQ(result.find("Left out"), std::string::npos) << result;

    // The result belongs to that job: another profile clears it.
    typeProfile(*form, "Other");
    QTest::mouseClick(control<QPushButton>(*form, "saveprofilebtn"), Qt::LeftButton);
    typeProfile(*form, "Work");
    QTest::mouseClick(control<QPushButton>(*form, "saveprofilebtn"), Qt::LeftButton);
    ui.answerYesNo(true); // re-create the base archive
    // The script does not wait this time, since "go" is still there from the first job.
    QTest::mouseClick(control<QPushButton>(*form, "createbasebtn"), Qt::LeftButton);
    EXPECT_TRUE(control<QLabel>(*form, "resultpanel")->isVisible());
    typeProfile(*form, "Other");
    EXPECT_FALSE(control<QLabel>(*form, "resultpanel")->isVisible());
    EXPECT_EQ(control<QLabel>(*form, "resultpanel")->text(), "");
}

// Compares shortcuts with the platform's standard ones, and makes sure that no Alt letter is
// claimed twice, which would make the key ambiguous.
TEST_F(MainformTest, KeysAndHints) {
    auto form = open();
    EXPECT_EQ(control<QAction>(*form, "helpmenuitem")->shortcut(),
              QKeySequence(QKeySequence::HelpContents));
    EXPECT_EQ(control<QAction>(*form, "quitmenuitem")->shortcut(),
              QKeySequence(QKeySequence::Quit));
    EXPECT_FALSE(control<QAction>(*form, "recoverybtn")->toolTip().isEmpty());
    EXPECT_EQ(control<QAction>(*form, "recoverybtn")->statusTip(),
              control<QAction>(*form, "recoverybtn")->toolTip());
    // Each Alt letter once in the window: the menus' and the buttons'.
    std::map<QChar, std::vector<std::string>> letters;
    // Gives the letter after the first "&" in lower case, so "Create &Base Archive" gives "b" and
    // clashes with any other "b". A caption without "&", or with nothing after it, gives the null
    // character.
    auto letterOf = [](const QString& caption) {
        const int at = caption.indexOf('&');
        return at >= 0 && at + 1 < caption.size() ? caption[at + 1].toLower() : QChar();
    };
    for (QAction* menu : form->menuBar()->actions())
        letters[letterOf(menu->text())].push_back(menu->text().toStdString());
    // The common base class takes in check boxes as well as push buttons. Hidden buttons are
    // passed over, as their letters cannot clash on the screen.
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
        if (b->isVisible() && !letterOf(b->text()).isNull())
            letters[letterOf(b->text())].push_back(b->text().toStdString());
    for (const auto& [letter, users] : letters) {
        // Menus without a letter are all gathered under the null character, where more than one is
        // allowed.
        if (!letter.isNull()) {
            EXPECT_EQ(users.size(), 1u) << QString(letter).toStdString();
        }
    }
}

TEST_F(MainformTest, ASavedPlacePartlyOffTheScreenIsMovedBackOn) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Within the 60 pixels that keep a window reachable, yet mostly off the screen.
    ini().writeinteger("mainformLeft", available.right() - 100, "Settings");
    ini().writeinteger("mainformTop", available.bottom() - 100, "Settings");
    auto form = open();
    const QRect frame = form->frameGeometry();
    // The upper left corner must be on the screen whatever its size, so that the title and the
    // menus can be reached.
    EXPECT_GE(frame.left(), available.left());
    EXPECT_GE(frame.top(), available.top());
    const QSize needed = form->minimumSizeHint();
    // On a screen smaller than the window's minimum size the whole frame cannot fit, so full
    // containment is asked for just when there is room.
    if (needed.width() <= available.width() && needed.height() <= available.height()) {
        EXPECT_TRUE(available.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    }
}

TEST_F(MainformTest, HelpAndAbout) {
    auto form = open();
    QTest::mouseClick(control<QPushButton>(*form, "helpbtn"), Qt::LeftButton);
    // Found as a child of the main window by its object name, so the window owns the dialog and
    // the pointer must not be used after the window is gone.
    TssHelpDialog* help = form->findChild<TssHelpDialog*>("ssHelpDialog1");
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->Visible());
    EXPECT_EQ(help->Title(), "Vardock Help");
    EXPECT_TRUE(help->HTML().contains("Command line parameters"));
    // The help window goes with the main window.
    ui.answerYesNoCancel(mrNo);
    form->close();
    // Closing hides the main window without destroying it, since the test still holds it. The
    // dialog therefore still exists and can be asked.
    EXPECT_FALSE(help->Visible());
}

// Fixes the texts a user reads and the state on opening, then measures the layout, so that a
// longer caption or a larger font that no longer fits makes the test fail.
TEST_F(MainformTest, EveryControlHasItsCaptionHintAndTheRoomItNeeds) {
    auto form = open();
    const std::pair<const char*, const char*> hints[] = {
        {"saveprofilebtn", "Save profile"},
        {"sSpeedButton2", "Delete profile"},
        {"origarchivelabel", "The original or base archive"},
        {"pathlabel", "Path for files in both the base and incremental archives"},
        {"inclabel",
         "Leave blank to have the filename generated automatically, based on current date"},
        {"incremarchivenameed",
         "Leave blank to have the filename generated automatically, based on current date"},
        {"excludeextensionsed", "e.g.  .MPG  .TMP"},
        {"excludeddirsbtn", "Manage directories to exclude"},
        {"sSpeedButton1", "Click and hold down to show password"},
        {"visiturlbtn", "Browse to online drive"},
        {"recursivecb", "Include files within subdirectories of the path"},
        {"readsharedcb", "Allow reading of files that are in use"},
        {"recoverycb", "Recovery record to help recover a damaged archive"},
        {"createbasebtn",
         "Create a base archive, with name specified by \"Archive file (base file)\""},
    };
    for (const auto& [name, hint] : hints)
        EXPECT_EQ(control<QWidget>(*form, name)->toolTip(), hint) << name;
    EXPECT_EQ(control<QPushButton>(*form, "createincrembtn")->text(),
              "&Create Incremental Archive");
    EXPECT_EQ(control<QPushButton>(*form, "createbasebtn")->text(), "Create &Base Archive");
    // Compared exactly, including the space at the end.
    EXPECT_EQ(control<QGroupBox>(*form, "archiveoptionsb")->title(), "Archive Options ");
    EXPECT_EQ(control<QLabel>(*form, "inclabel")->text(),
              "Name of output Incremental Archive file (.RAR or .ZIP): [Can leave blank]");
    for (const char* name : {"origarchivefileed", "pathed", "rarexeed"})
        EXPECT_EQ(control<QLineEdit>(*form, name)->maxLength(), MaxPathLength);
    EXPECT_EQ(control<QComboBox>(*form, "recoverypercentcb")->count(), 10);
    EXPECT_EQ(control<QProgressBar>(*form, "pb")->minimum(), 0);
    EXPECT_EQ(control<QProgressBar>(*form, "pb")->maximum(), 100);
    EXPECT_EQ(control<QLineEdit>(*form, "pwed")->echoMode(), QLineEdit::Password);
    // The incremental job is the action ready at the keyboard when the window opens.
    EXPECT_EQ(form->focusWidget(), control<QPushButton>(*form, "createincrembtn"));

    // Every visible control lies inside the window and has at least the size it asks for.
    const QRect window = form->rect();
    for (QWidget* w : form->findChildren<QWidget*>()) {
        // Qt's own parts: the status bar places its size grip only once the window has a real
        // frame, and a line edit sizes its browse button itself.
        if (!w->isVisible() || w->objectName().startsWith("qt_") || !w->parentWidget() ||
            qobject_cast<QSizeGrip*>(w) || qobject_cast<QLineEdit*>(w->parentWidget()))
            continue;
        // A control's own position is relative to its parent, such as a group box, so it is
        // translated to the window before the comparison.
        const QRect place(w->mapTo(form.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(window.contains(place))
            << w->metaObject()->className() << " " << w->objectName().toStdString() << " "
            << place.x() << "," << place.y() << " " << place.width() << "x" << place.height()
            << " in " << window.width() << "x" << window.height();
        const QSize needed = w->minimumSizeHint();
        // Qt gives an invalid size for widgets that have no minimum of their own, and those have
        // nothing to be measured against.
        if (needed.isValid()) {
            EXPECT_GE(w->width(), needed.width())
                << w->metaObject()->className() << " " << w->objectName().toStdString();
            EXPECT_GE(w->height(), needed.height())
                << w->metaObject()->className() << " " << w->objectName().toStdString();
        }
    }
}

} // namespace
} // namespace vd
