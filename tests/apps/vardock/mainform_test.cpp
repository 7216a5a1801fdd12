#include "crypt_password.h"
#include "exclude_directories_form.h"
#include "file_name_edit.h"
#include "file_utils.h"
#include "mainform_fixture.h"
#include "ss_help_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace vd {
namespace {

using Kind = test::FakeUserInterface::Kind;
using Strings = std::vector<std::string>;

std::string text(const QLineEdit* field) {
    return field->text().toStdString();
}

std::string profileText(const Tmainform& form) {
    return form.profilecombo->currentText().toStdString();
}

// Types into the profile box as a user would, replacing its text.
void typeProfile(Tmainform& form, const QString& name) {
    QLineEdit* edit = form.profilecombo->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, name);
}

class MainformTest : public testing::Test, public test::MainformFixture {
protected:
    void fillSample(Tmainform& form) {
        form.rarexeed->setText("/opt/rar");
        form.origarchivefileed->setText("/backup/work.zip");
        form.pathed->setText("/home/me/work");
        form.incremarchivenameed->setText("/backup/out.zip");
        form.excludeextensionsed->setText(".tmp");
        form.excludedirsed->setText("/home/me/work/cache");
        form.pwed->setText("work secret");
        form.onlinedriveedit->setText("https://example.org/work");
        form.recursivecb->setChecked(false);
        form.maxcompresscb->setChecked(false);
    }
};

TEST_F(MainformTest, FirstStartWithoutSettingsShowsEmptyFieldsAndDefaults) {
    auto form = open();
    EXPECT_EQ(form->windowTitle(), "Vardock");
    EXPECT_EQ(profileText(*form), "");
    EXPECT_EQ(form->profilecombo->count(), 0);
    for (QLineEdit* field : std::initializer_list<QLineEdit*>{
             form->rarexeed, form->origarchivefileed, form->pathed, form->incremarchivenameed,
             form->excludeextensionsed, form->excludedirsed, form->pwed})
        EXPECT_EQ(text(field), "") << field->objectName().toStdString();
    EXPECT_EQ(text(form->onlinedriveedit), "https://drive.google.com/drive/my-drive");
    for (QCheckBox* box :
         {form->recursivecb, form->readsharedcb, form->recoverycb, form->maxcompresscb})
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_EQ(form->recoverypercentcb->currentText(), "5");
    EXPECT_EQ(form->recovpercent, 5);
    EXPECT_TRUE(form->recoverypercentcb->isEnabled());
    EXPECT_FALSE(form->cmdlineruntimer->isActive());
    EXPECT_TRUE(ui.entries.empty());

    // Closing asks about the empty name; No saves the fields as "Untitled", unlisted.
    form->pathed->setText("/home/me");
    ui.answerYesNoCancel(mrNo);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(ui.last().title, "New profile name has been detected");
    EXPECT_EQ(ui.last().text, "  \"\"\n\nDo you want to save this profile?");
    EXPECT_EQ(ini().readinteger("NumProfiles", -1, "Settings"), 0);
    EXPECT_EQ(ini().readstring("LastProfileName", "", "Settings"), "Untitled");
    EXPECT_EQ(quitRequests, 1);

    auto again = open();
    EXPECT_EQ(profileText(*again), "Untitled");
    EXPECT_EQ(again->profilecombo->count(), 0);
    EXPECT_EQ(text(again->pathed), "/home/me");
}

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
        EXPECT_EQ(fs::exists(iniFile()), c.saved);
        if (c.saved) {
            EXPECT_EQ(ini().readstring("LastProfileName", "", "Settings"), "Work");
            EXPECT_EQ(ReadProfileList(ini()), c.listAfter);
            EXPECT_EQ(ReadProfile(ini(), "Work").pw, "work secret");
        }
    }
}

TEST_F(MainformTest, AListedNameClosesWithoutAQuestion) {
    auto form = open();
    typeProfile(*form, "Work");
    QTest::mouseClick(form->saveprofilebtn, Qt::LeftButton);
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(ui.entries.empty());
}

TEST_F(MainformTest, SavingAndSwitchingProfiles) {
    auto form = open();
    fillSample(*form);
    typeProfile(*form, "Work");
    QTest::mouseClick(form->saveprofilebtn, Qt::LeftButton);
    const ProfileFields work = form->fields();

    typeProfile(*form, "Home");
    form->pathed->setText("/home/me/photos");
    form->pwed->setText("home secret");
    form->recoverycb->setChecked(false);
    QTest::mouseClick(form->saveprofilebtn, Qt::LeftButton);
    const ProfileFields home = form->fields();
    EXPECT_EQ(form->profileList(), (Strings{"Work", "Home"}));

    // The password is stored encrypted and comes back in clear.
    const std::string stored = ini().readstring("Password", "", "Profile: Work");
    EXPECT_EQ(stored, CryptPassword("work secret", true));
    EXPECT_EQ(ReadFileToString(iniFile()).find("secret"), std::string::npos);

    // Typing a listed name, in any case, loads it without asking and drops unsaved edits.
    form->pathed->setText("/unsaved");
    typeProfile(*form, "work");
    EXPECT_EQ(form->fields(), work);
    EXPECT_EQ(text(form->pwed), "work secret");
    EXPECT_FALSE(form->recursivecb->isChecked());
    // Picking a name from the list loads it too.
    form->profilecombo->setCurrentIndex(1);
    emit form->profilecombo->textActivated("Home");
    EXPECT_EQ(form->fields(), home);
    EXPECT_FALSE(form->recoverycb->isChecked());
    EXPECT_FALSE(form->recoverypercentcb->isEnabled());
    EXPECT_TRUE(ui.entries.empty());

    // "work" is not "Work" for the close question; Yes saves into the same section.
    typeProfile(*form, "work");
    form->excludeextensionsed->setText(".bak");
    ui.answerYesNoCancel(mrYes);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(ReadProfileList(ini()), (Strings{"Work", "Home"}));
    EXPECT_EQ(ReadProfile(ini(), "Work").excludeext, ".bak");

    // The next start shows the list and the last profile.
    auto again = open();
    EXPECT_EQ(again->profileList(), (Strings{"Work", "Home"}));
    EXPECT_EQ(profileText(*again), "work");
    EXPECT_EQ(text(again->pwed), "work secret");
}

TEST_F(MainformTest, DeletingAProfileEmptiesTheBoxAndKeepsTheFields) {
    auto form = open();
    fillSample(*form);
    typeProfile(*form, "Work");
    QTest::mouseClick(form->saveprofilebtn, Qt::LeftButton);
    QTest::mouseClick(form->sSpeedButton2, Qt::LeftButton);
    EXPECT_EQ(profileText(*form), "");
    EXPECT_EQ(form->profileList(), Strings{});
    EXPECT_EQ(text(form->pathed), "/home/me/work");
    EXPECT_EQ(ReadProfile(ini(), "Work").path, "");
    EXPECT_TRUE(ui.entries.empty());
    // Closing now asks about the empty name.
    ui.answerYesNoCancel(mrCancel);
    EXPECT_FALSE(form->close());
    EXPECT_EQ(ui.last().title, "New profile name has been detected");
}

TEST_F(MainformTest, SavingABlankNameListsItButSavesAsUntitled) {
    auto form = open();
    typeProfile(*form, "");
    QTest::mouseClick(form->saveprofilebtn, Qt::LeftButton);
    EXPECT_EQ(profileText(*form), "Untitled");
    EXPECT_EQ(form->profileList(), Strings{""});
    EXPECT_EQ(ini().readstring("LastProfileName", "", "Settings"), "Untitled");
}

TEST_F(MainformTest, TheRecoveryPercentageIsBroughtIntoRangeAtStartOnly) {
    for (auto [stored, shown] : {std::pair{0, "1"}, {15, "10"}, {7, "7"}}) {
        ini().writeinteger("RecoveryPercent", stored, "Settings");
        auto form = make();
        EXPECT_EQ(form->recoverypercentcb->currentText(), shown) << stored;
        EXPECT_EQ(form->recovpercent, QString(shown).toInt());
    }
    ini().writeinteger("RecoveryPercent", 50, "Settings");
    ini().writestring("BaseArchiveFile", "x.zip", "Profile: Other");
    ini().writeinteger("NumProfiles", 1, "Settings");
    ini().writestring("ProfileName0", "Other", "Settings");
    auto form = open();
    EXPECT_EQ(form->recovpercent, 10);
    typeProfile(*form, "Other");
    EXPECT_EQ(form->recovpercent, 50);
    EXPECT_EQ(form->recoverypercentcb->currentText(), "10");

    // Choosing a percentage sets it; the recovery box switches the choice on and off.
    form->recoverypercentcb->setCurrentIndex(2);
    emit form->recoverypercentcb->activated(2);
    EXPECT_EQ(form->recovpercent, 3);
    QTest::mouseClick(form->recoverycb, Qt::LeftButton);
    EXPECT_FALSE(form->recoverypercentcb->isEnabled());
    EXPECT_FALSE(form->percentlabel->isEnabled());
    QTest::mouseClick(form->recoverycb, Qt::LeftButton);
    EXPECT_TRUE(form->recoverypercentcb->isEnabled());
    EXPECT_TRUE(form->percentlabel->isEnabled());
}

TEST_F(MainformTest, ThePasswordShowsOnlyWhileShowIsHeld) {
    auto form = open();
    form->pwed->setText("abc");
    EXPECT_EQ(form->pwed->echoMode(), QLineEdit::Password);
    QTest::mousePress(form->sSpeedButton1, Qt::LeftButton);
    EXPECT_EQ(form->pwed->echoMode(), QLineEdit::Normal);
    QTest::mouseRelease(form->sSpeedButton1, Qt::LeftButton);
    EXPECT_EQ(form->pwed->echoMode(), QLineEdit::Password);
}

TEST_F(MainformTest, OpeningFoldersAndTheOnlineDrive) {
    auto form = open();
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
        {form->sSpeedButton3, form->origarchivefileed, "  ", {}, nullptr, ""},
        {form->sSpeedButton3, form->origarchivefileed, backup + "base.zip", {backup}, nullptr, ""},
        {form->openfolderbtn, form->incremarchivenameed, "out.zip", {}, "Folder not found:", ""},
        {form->openfolderbtn,
         form->incremarchivenameed,
         dir.file("gone/out.zip"),
         {},
         "Folder not found:",
         dir.file("gone") + "/"},
    };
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
    form->onlinedriveedit->setText("  https://example.org/drive ");
    QTest::mouseClick(form->visiturlbtn, Qt::LeftButton);
    form->onlinedriveedit->setText("   ");
    QTest::mouseClick(form->visiturlbtn, Qt::LeftButton);
    EXPECT_EQ(opened, Strings{"https://example.org/drive"});
}

TEST_F(MainformTest, DamagedRuvelinStartsTheToolBesideTheProgram) {
    auto form = open();
    const std::string programFolder = AppPath;
    AppPath = AddBackslash(dir.path());
    const std::string ruvelin = dir.file("ruvelin");

    form->recoverybtn->trigger();
    EXPECT_EQ(ui.last().title, "File not found:");
    EXPECT_EQ(ui.last().text, ruvelin);
    EXPECT_TRUE(started.empty());

    WriteStringToFile(ruvelin, "#!/bin/sh\n");
    chmod(ruvelin.c_str(), 0755);
    // Empty fields: no arguments at all.
    form->recoverybtn->trigger();
    // Each field as typed, as one argument after its option.
    form->rarexeed->setText(" /opt/rar ");
    form->origarchivefileed->setText("/backup/my base.zip");
    form->pwed->setText("p w\"$(x)");
    form->recoverybtn->trigger();
    form->rarexeed->clear();
    form->pwed->clear();
    form->recoverybtn->trigger();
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

TEST_F(MainformTest, TheJobButtonsRunTheJobThroughTheWindow) {
    dir.write("data/a.txt", "a");
    auto form = open();
    form->origarchivefileed->setText(QString::fromStdString(dir.file("backup/base.zip")));
    form->pathed->setText(QString::fromStdString(dir.file("data")));
    form->recoverycb->setChecked(false);
    fs::create_directories(dir.file("backup"));

    QTest::mouseClick(form->createbasebtn, Qt::LeftButton);
    EXPECT_EQ(ui.statuses.back(), " Successfully added 1 file to ZIP archive");
    EXPECT_TRUE(fs::exists(dir.file("backup/base.zip")));

    // An accepted automatic name goes into the output field.
    dir.write("data/b.txt", "b");
    ui.answerYesNo(true);
    QTest::mouseClick(form->createincrembtn, Qt::LeftButton);
    const std::string automatic = dir.file("backup/20240619 base incremental.zip");
    EXPECT_EQ(ui.entries.front().title,
              "No filename has been specified for the output incremental archive.");
    EXPECT_EQ(text(form->incremarchivenameed), automatic);
    EXPECT_TRUE(fs::exists(automatic));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(quitRequests, 0);
}

TEST_F(MainformTest, HelpAndAbout) {
    auto form = open();
    QTest::mouseClick(form->helpbtn, Qt::LeftButton);
    ASSERT_NE(form->ssHelpDialog1, nullptr);
    EXPECT_TRUE(form->ssHelpDialog1->Visible());
    EXPECT_EQ(form->ssHelpDialog1->Title(), "Vardock Help");
    EXPECT_TRUE(form->ssHelpDialog1->HTML().contains("Command line parameters"));
    // The help window goes with the main window.
    ui.answerYesNoCancel(mrNo);
    form->close();
    EXPECT_FALSE(form->ssHelpDialog1->Visible());
}

TEST_F(MainformTest, EveryControlHasItsCaptionHintAndTheRoomItNeeds) {
    auto form = open();
    const std::pair<QWidget*, const char*> hints[] = {
        {form->saveprofilebtn, "Save profile"},
        {form->sSpeedButton2, "Delete profile"},
        {form->origarchivelabel, "The original or base archive"},
        {form->pathlabel, "Path for files in both the base and incremental archives"},
        {form->inclabel,
         "Leave blank to have the filename generated automatically, based on current date"},
        {form->incremarchivenameed,
         "Leave blank to have the filename generated automatically, based on current date"},
        {form->excludeextensionsed, "e.g.  .MPG  .TMP"},
        {form->excludeddirsbtn, "Manage directories to exclude"},
        {form->sSpeedButton1, "Click and hold down to show password"},
        {form->visiturlbtn, "Browse to online drive"},
        {form->recursivecb, "Include files within subdirectories of the path"},
        {form->readsharedcb, "Allow reading of files that are in use"},
        {form->recoverycb, "Recovery record to help recover a damaged archive"},
        {form->createbasebtn,
         "Create a base archive, with name specified by \"Archive file (base file)\""},
    };
    for (const auto& [widget, hint] : hints)
        EXPECT_EQ(widget->toolTip(), hint) << widget->objectName().toStdString();
    EXPECT_EQ(form->createincrembtn->text(), "&Create Incremental Archive");
    EXPECT_EQ(form->createbasebtn->text(), "Create &Base Archive");
    EXPECT_EQ(form->archiveoptionsb->title(), "Archive Options ");
    EXPECT_EQ(form->inclabel->text(),
              "Name of output Incremental Archive file (.RAR or .ZIP): [Can leave blank]");
    for (QLineEdit* field :
         std::initializer_list<QLineEdit*>{form->origarchivefileed, form->pathed, form->rarexeed})
        EXPECT_EQ(field->maxLength(), MaxPathLength);
    EXPECT_EQ(form->recoverypercentcb->count(), 10);
    EXPECT_EQ(form->pb->minimum(), 0);
    EXPECT_EQ(form->pb->maximum(), 100);
    EXPECT_EQ(form->pwed->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->focusWidget(), form->createincrembtn);

    // Every visible control lies inside the window and has at least the size it asks for.
    const QRect window = form->rect();
    for (QWidget* w : form->findChildren<QWidget*>()) {
        // Qt's own parts: the status bar places its size grip only once the window has a real
        // frame, and a line edit sizes its browse button itself.
        if (!w->isVisible() || w->objectName().startsWith("qt_") || !w->parentWidget() ||
            qobject_cast<QSizeGrip*>(w) || qobject_cast<QLineEdit*>(w->parentWidget()))
            continue;
        const QRect place(w->mapTo(form.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(window.contains(place))
            << w->metaObject()->className() << " " << w->objectName().toStdString() << " "
            << place.x() << "," << place.y() << " " << place.width() << "x" << place.height()
            << " in " << window.width() << "x" << window.height();
        const QSize needed = w->minimumSizeHint();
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
