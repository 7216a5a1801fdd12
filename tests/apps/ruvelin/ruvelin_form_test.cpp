/*
 * Drives the real Ruvelin window through its named controls and checks its fields, its messages
 * and the files it leaves behind. A test usually writes a settings file, starts the window, which
 * reads that file, and then clicks, types or drops; the fake user interface supplies the answers
 * and records every question and message in order. Destroying the window writes the settings, so
 * several tests end a window's life on purpose. Commands block inside click(), and tests of a
 * running command act from the onProcessEvents callback.
 */
#include "file_name_edit.h"
#include "form_placement.h"
#include "ruvelin_fixture.h"
#include "scoped_env.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <filesystem>

namespace vd {
namespace {

using test::RuvelinTest;
using Kind = test::FakeUserInterface::Kind;

using RuvelinStartUp = RuvelinTest;
using RuvelinShutDown = RuvelinTest;
using RuvelinForm = RuvelinTest;

// A missing control gives a readable mismatch instead of a crash; control() has already reported
// the failure by then.
std::string text(QLineEdit* edit) {
    return edit ? edit->text().toStdString() : "<no field>";
}

// There is no width or height, since the window has a fixed size, and no password. The archive is
// a ZIP, so the RAR field starts disabled unless a test replaces the archive.
const char* rememberedSettings = "[Settings]\n"
                                 "mainformMaximized=0\n"
                                 "mainformLeft=120\n"
                                 "mainformTop=80\n"
                                 "[Form1]\n"
                                 "archiveed.text=/backup/data.zip\n"
                                 "rarexeed.text=/opt/rar/rar\n";

TEST_F(RuvelinStartUp, WithoutArgumentsShowsTheRememberedFieldsAtTheRememberedPlace) {
    // Must be written before start(), because the window reads its settings while it is being
    // constructed.
    dir.write("config/QuenfoldSoftware/Vardock/Ruvelin.ini", rememberedSettings);
    auto form = start();
    EXPECT_EQ(form->IniSettings1.IniFileName(), iniFile());
    EXPECT_EQ(form->windowTitle(), "Ruvelin");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Ruvelin");
    EXPECT_EQ(text(control<FileNameEdit>(*form, "archiveed")), "/backup/data.zip");
    EXPECT_EQ(text(control<FileNameEdit>(*form, "rarexeed")), "/opt/rar/rar");
    EXPECT_EQ(text(control<QLineEdit>(*form, "pwed")), "");
    EXPECT_FALSE(control<FileNameEdit>(*form, "rarexeed")->isEnabled())
        << "a ZIP archive needs no RAR";
    // Compared with geometry() and not pos(), because the stored place is that of the window
    // without its frame.
    EXPECT_EQ(form->geometry().topLeft(), QPoint(120, 80));
    EXPECT_TRUE(ui.entries.empty());
}

TEST_F(RuvelinStartUp, ASavedPlacePartlyOffTheScreenIsMovedBackOn) {
    // On a screen 1920 pixels wide that begins at 0, right() is 1919 and the saved left 1819, so
    // only 101 columns of the window would be visible.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    dir.write("config/QuenfoldSoftware/Vardock/Ruvelin.ini",
              "[Settings]\nmainformLeft=" + std::to_string(available.right() - 100) +
                  "\nmainformTop=" + std::to_string(available.bottom() - 100) + "\n");
    auto form = start();
    // The frame's size is known only once the window is shown; before that frameGeometry() equals
    // geometry().
    form->show();
    EXPECT_TRUE(available.contains(form->frameGeometry()))
        << form->frameGeometry().x() << "," << form->frameGeometry().y();
}

TEST_F(RuvelinStartUp, SetsNoDisplayNameThatQtWouldAppendToEveryOtherWindowsTitle) {
    auto form = start();
    // Without a display name of its own the application has its name's, whatever that is.
    QCoreApplication::setApplicationName(QStringLiteral("Other"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "Other");
    // The application name belongs to the whole process, so it is put back for the tests that
    // follow.
    QCoreApplication::setApplicationName(QStringLiteral("Ruvelin"));
}

TEST_F(RuvelinStartUp, WithoutSettingsFileStartsEmptyAndCentred) {
    auto form = start();
    EXPECT_EQ(text(control<FileNameEdit>(*form, "archiveed")), "");
    EXPECT_EQ(text(control<FileNameEdit>(*form, "rarexeed")), "");
    EXPECT_EQ(text(control<QLineEdit>(*form, "pwed")), "");
    // Enabled although the archive is empty: this is the state before the field has changed at
    // all. Emptying a filled archive field disables the RAR field, as
    // ArchiveExtensionEnablesTheRarField shows.
    EXPECT_TRUE(control<FileNameEdit>(*form, "rarexeed")->isEnabled());
    EXPECT_EQ(form->geometry().topLeft(),
              CenteredPosition(form->frameGeometry().size(), PrimaryScreenRect()));
    // Start-up sets this global to the program's own folder, which is why the fixture restores it
    // afterwards.
    EXPECT_EQ(AppPath, AddBackslash(QCoreApplication::applicationDirPath().toStdString()));
}

TEST_F(RuvelinStartUp, APasswordInTheSettingsFileIsLoadedThoughNeverWritten) {
    dir.write("config/QuenfoldSoftware/Vardock/Ruvelin.ini", "[Form1]\npwed.text=old\n");
    // The window is a temporary that lives until the end of the comparison, long enough for text()
    // to copy the field.
    EXPECT_EQ(text(control<QLineEdit>(*start(), "pwed")), "old");
}

TEST_F(RuvelinStartUp, CommandLineValuesReplaceTheRememberedOnes) {
    struct Case {
        std::vector<std::string> arguments;
        std::string archive, rarExe, password;
    };
    // Option names ignore case and begin with a single "-" or "/", with the value as the next
    // argument. That is why "--pw" and "-pw=no" in the last case set nothing, and the "no" after
    // "--pw" is not taken as a password.
    const Case cases[] = {
        {{"-rarexe", "/usr/bin/rar", "-origarchive", "/new/a b.rar", "-pw", "two words"},
         "/new/a b.rar",
         "/usr/bin/rar",
         "two words"},
        {{"-PW", "Secret"}, "/backup/data.zip", "/opt/rar/rar", "Secret"},
        {{"/pw", "slash"}, "/backup/data.zip", "/opt/rar/rar", "slash"},
        {{"/OrigArchive", "/x/y.rar"}, "/x/y.rar", "/opt/rar/rar", ""},
        // An option without a value, or with an empty one, keeps the remembered field.
        {{"-origarchive", "/x/y.rar", "-rarexe"}, "/x/y.rar", "/opt/rar/rar", ""},
        {{"-rarexe", "", "-origarchive", ""}, "/backup/data.zip", "/opt/rar/rar", ""},
        // Anything else is ignored.
        {{"data.rar", "--pw", "no", "-pw=no"}, "/backup/data.zip", "/opt/rar/rar", ""},
    };
    // Written once for all cases. Each window rewrites the file when its turn of the loop ends, so
    // every later case reads what the one before it saved.
    dir.write("config/QuenfoldSoftware/Vardock/Ruvelin.ini", rememberedSettings);
    for (const Case& c : cases) {
        auto form = start(c.arguments);
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(text(control<FileNameEdit>(*form, "archiveed")), c.archive);
        EXPECT_EQ(text(control<FileNameEdit>(*form, "rarexeed")), c.rarExe);
        EXPECT_EQ(text(control<QLineEdit>(*form, "pwed")), c.password);
        // Follows the archive that won: "/new/a b.rar" enables the field although the remembered
        // archive is a ZIP.
        EXPECT_EQ(control<FileNameEdit>(*form, "rarexeed")->isEnabled(),
                  c.archive.ends_with(".rar"));
        // Closing must not make the command line's values the remembered ones for the next case.
        control<FileNameEdit>(*form, "archiveed")->setText("/backup/data.zip");
        control<FileNameEdit>(*form, "rarexeed")->setText("/opt/rar/rar");
    }
}

TEST_F(RuvelinStartUp, APasswordHandedOverInTheEnvironmentIsTakenOutOfIt) {
    struct Case {
        std::vector<std::string> arguments;
        const char* handed;
        std::string password;
    };
    // An empty value and an unset variable (nullptr) both leave the field empty.
    const Case cases[] = {
        {{}, "handed over", "handed over"},
        {{"-origarchive", "/x/y.zip"}, "handed over", "handed over"},
        // The user's own -pw wins.
        {{"-pw", "typed"}, "handed over", "typed"},
        {{}, "", ""},
        {{}, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments) + (c.handed ? c.handed : "<unset>"));
        // Set before start(), which takes the value over and removes the variable.
        const test::ScopedEnv handed("RUVELIN_PASSWORD", c.handed);
        auto form = start(c.arguments);
        EXPECT_EQ(text(control<QLineEdit>(*form, "pwed")), c.password);
        // The programs the tool starts (RAR, par2) must not inherit it.
        EXPECT_EQ(std::getenv("RUVELIN_PASSWORD"), nullptr);
    }
}

TEST_F(RuvelinShutDown, WritesTheFieldsAndThePositionButNeverThePassword) {
    {
        // The window lives only inside this block; leaving it writes the settings file that is
        // read below.
        auto form = start({"-pw", "top secret"});
        control<FileNameEdit>(*form, "archiveed")->setText("/backup/data.rar");
        control<FileNameEdit>(*form, "rarexeed")->setText("/usr/bin/rar");
        // The window was never shown and so has no frame yet: move() and the saved geometry agree
        // on 140, 90.
        form->move(140, 90);
    }
    using Keys = std::vector<std::pair<std::string, std::string>>;
    const auto contents = iniContents();
    EXPECT_EQ(contents.size(), 2u);
    ASSERT_TRUE(contents.count("Settings"));
    // The list is compared whole and in order. Width and height are missing because the window is
    // not sizeable, so a new key would fail here as well.
    EXPECT_EQ(contents.at("Settings"),
              (Keys{{"mainformMaximized", "0"}, {"mainformLeft", "140"}, {"mainformTop", "90"}}));
    ASSERT_TRUE(contents.count("Form1"));
    EXPECT_EQ(contents.at("Form1"),
              (Keys{{"archiveed.text", "/backup/data.rar"}, {"rarexeed.text", "/usr/bin/rar"}}));
    // Searches the raw file, so that the password is found even under an unexpected key or
    // section.
    EXPECT_EQ(ReadFileToString(iniFile()).find("secret"), std::string::npos);

    // A second window reads what the first one wrote, which checks the round trip and not just the
    // format.
    auto again = start();
    EXPECT_EQ(text(control<FileNameEdit>(*again, "archiveed")), "/backup/data.rar");
    EXPECT_EQ(text(control<FileNameEdit>(*again, "rarexeed")), "/usr/bin/rar");
    EXPECT_TRUE(control<FileNameEdit>(*again, "rarexeed")->isEnabled());
    EXPECT_EQ(text(control<QLineEdit>(*again, "pwed")), "");
    EXPECT_EQ(again->geometry().topLeft(), QPoint(140, 90));
}

TEST_F(RuvelinShutDown, AnEmptiedFieldIsWrittenEmptyAndStaysEmpty) {
    dir.write("config/QuenfoldSoftware/Vardock/Ruvelin.ini", rememberedSettings);
    // The temporary window is destroyed at the end of this statement, which saves the cleared
    // field before the next line starts another window. The empty value must be written: it has to
    // replace the remembered "/opt/rar/rar".
    control<FileNameEdit>(*start(), "rarexeed")->clear();
    EXPECT_EQ(text(control<FileNameEdit>(*start(), "rarexeed")), "");
}

TEST_F(RuvelinForm, ArchiveExtensionEnablesTheRarField) {
    // Only the last extension of the file name counts, in upper or lower case. A ".rar" in a
    // folder's name or before another extension does not enable the field, while a file named just
    // ".rar" does.
    const std::pair<const char*, bool> cases[] = {
        {"/b/backup.rar", true},
        {"/b/backup.RAR", true},
        {"/b/backup.Rar", true},
        {"/b/.rar", true},
        {"/b/backup.zip", false},
        {"/b/backup.7z", false},
        {"/b/backup", false},
        {"/b/backup.", false},
        {"/b/old.rar/backup", false},
        {"/b/backup.rar.zip", false},
        {"", false},
    };
    // One window serves all cases, so each starts from the state the previous one left and the
    // field has to switch both ways.
    auto form = start();
    for (const auto& [archive, enabled] : cases) {
        // Typing goes through the same change as every other way of filling the field.
        control<FileNameEdit>(*form, "archiveed")->clear();
        control<FileNameEdit>(*form, "archiveed")->setFocus();
        // Sends one key at a time, so the field passes through intermediate names:
        // "/b/backup.rar.zip" is a RAR name after ".rar" and must disable the field again when the
        // next dot arrives.
        QTest::keyClicks(control<FileNameEdit>(*form, "archiveed"), archive);
        EXPECT_EQ(control<FileNameEdit>(*form, "rarexeed")->isEnabled(), enabled) << archive;
    }
}

// Sends a drag of these URLs to the window and drops them when it is accepted.
bool dragAndDrop(QWidget& target, const QList<QUrl>& urls,
                 Qt::DropActions actions = Qt::CopyAction | Qt::LinkAction) {
    // The events keep only a pointer to this object, so it has to outlive both of them.
    QMimeData mime;
    mime.setUrls(urls);
    const QPointF where(20, 20);
    QDragEnterEvent enter(where.toPoint(), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    // As in a real drag, a target that refuses the enter event never receives the drop, so false
    // can mean a refusal at either step.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(where, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    return drop.isAccepted();
}

TEST_F(RuvelinForm, DroppingFilesMakesTheFirstOneTheArchive) {
    // Starts with a ZIP, so that the RAR field is disabled and the drop has to enable it.
    auto form = start({"-origarchive", "/b/old.zip"});
    EXPECT_TRUE(dragAndDrop(*form, {QUrl::fromLocalFile("/d/first.rar"),
                                    QUrl::fromLocalFile("/d/second.zip"),
                                    QUrl::fromLocalFile("/d/third.zip")}));
    EXPECT_EQ(text(control<FileNameEdit>(*form, "archiveed")), "/d/first.rar");
    EXPECT_TRUE(control<FileNameEdit>(*form, "rarexeed")->isEnabled());

    EXPECT_TRUE(dragAndDrop(*form, {QUrl::fromLocalFile("/d/not there.zip")},
                            Qt::LinkAction)); // neither checked nor required to exist
    EXPECT_EQ(text(control<FileNameEdit>(*form, "archiveed")), "/d/not there.zip");
    EXPECT_FALSE(control<FileNameEdit>(*form, "rarexeed")->isEnabled());

    // Only files, and only to be copied or linked.
    EXPECT_FALSE(dragAndDrop(*form, {QUrl("https://example.com/a.rar")}));
    EXPECT_FALSE(dragAndDrop(*form, {QUrl::fromLocalFile("/d/moved.rar")}, Qt::MoveAction));
    // The refused drags left the field as the last accepted drop had set it.
    EXPECT_EQ(text(control<FileNameEdit>(*form, "archiveed")), "/d/not there.zip");

    // The fields do not take a drop themselves, so a file dropped on one reaches the window.
    for (const char* name : {"archiveed", "rarexeed", "pwed"})
        EXPECT_FALSE(control<QWidget>(*form, name)->acceptDrops()) << name;
    EXPECT_TRUE(form->acceptDrops());
}

TEST_F(RuvelinForm, ShowRevealsThePasswordOnlyWhileHeld) {
    auto form = start({"-pw", "secret"});
    auto* show = control<QToolButton>(*form, "sSpeedButton1");
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(control<QLineEdit>(*form, "pwed")->echoMode(), QLineEdit::Password);
    // displayText() is what the user sees, one sign for each of the six characters, while text()
    // keeps the real password throughout.
    EXPECT_EQ(control<QLineEdit>(*form, "pwed")->displayText(), "******");
    QTest::mousePress(show, Qt::LeftButton);
    EXPECT_EQ(control<QLineEdit>(*form, "pwed")->displayText(), "secret");
    QTest::mouseRelease(show, Qt::LeftButton);
    EXPECT_EQ(control<QLineEdit>(*form, "pwed")->displayText(), "******");
    // Showing and hiding changes only the display, not the value that the commands use.
    EXPECT_EQ(text(control<QLineEdit>(*form, "pwed")), "secret");
}

TEST_F(RuvelinForm, IsAFixedWindowWhoseControlsShowTheirWholeTexts) {
    auto form = start();
    form->show();
    // Equal limits are what IsSizeable tests, so this also keeps width and height out of the
    // settings file.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);

    // Direct children only, because geometry() is relative to the parent: a nested widget's
    // rectangle could not be compared with the window's.
    for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        SCOPED_TRACE(child->objectName().toStdString());
        EXPECT_TRUE(form->rect().contains(child->geometry()));
        if (qobject_cast<QLabel*>(child)) {
            EXPECT_GE(child->width(), child->sizeHint().width());
        } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
            EXPECT_GT(child->width(), button->fontMetrics().horizontalAdvance(button->text()) + 4);
        }
    }
    // Buttons on one row do not overlap.
    const char* row[] = {"damagarchiveebtn", "damageparbtn", "verifybtn", "repairbtn"};
    // right() is the last column inside a widget. A button at 10 that is 80 wide ends at 89, so a
    // neighbour that begins at 90 passes and one at 89 fails.
    for (size_t i = 1; i < std::size(row); ++i)
        EXPECT_LT(control<QPushButton>(*form, row[i - 1])->geometry().right(),
                  control<QPushButton>(*form, row[i])->geometry().left());

    // Tab goes through the fields (each with its browse button), the everyday commands, then the
    // damage commands.
    std::vector<std::string> order;
    // The focus chain is a ring, so the walk ends when it is back at its first widget. The
    // do-while is needed because the start and the end are the same.
    QWidget* w = control<FileNameEdit>(*form, "archiveed");
    do {
        // The chain also holds widgets that Tab skips: the window itself, hidden ones and those
        // that take no focus by Tab.
        if (w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(form.get()) && w != form.get())
            order.push_back(w->objectName().toStdString());
        w = w->nextInFocusChain();
    } while (w != control<FileNameEdit>(*form, "archiveed"));
    // "browsebutton" appears twice because both path fields give their button the same name.
    EXPECT_EQ(order, (std::vector<std::string>{"archiveed", "browsebutton", "rarexeed",
                                               "browsebutton", "pwed", "verifybtn", "repairbtn",
                                               "damagarchiveebtn", "damageparbtn"}));
    EXPECT_EQ(control<QPushButton>(*form, "verifybtn")->toolTip(), "Verify an archive");
    EXPECT_EQ(control<QPushButton>(*form, "repairbtn")->toolTip(), "Repair a damaged archive");
    EXPECT_EQ(control<QToolButton>(*form, "sSpeedButton1")->toolTip(), "Click to show password");
    EXPECT_EQ(control<FileNameEdit>(*form, "archiveed")->maxLength(), MaxPathLength);
    EXPECT_EQ(control<FileNameEdit>(*form, "rarexeed")->maxLength(), MaxPathLength);
}

TEST_F(RuvelinForm, CommandsReportAMissingArchive) {
    auto form = start({"-origarchive", dir.file("gone.zip")});
    form->show();
    for (const char* button : {"verifybtn", "repairbtn"}) {
        click(*form, button);
        EXPECT_EQ(ui.last().kind, Kind::Message) << button;
        // The title carries the statement and the path together, separated by two carriage
        // returns.
        EXPECT_EQ(ui.last().title, "File not found:\r\r" + dir.file("gone.zip")) << button;
    }
}

TEST_F(RuvelinForm, ZipWithoutPar2FileIsTestedWithThePasswordField) {
    const std::string fixtures = std::string(VD_FIXTURES_DIR) + "/archives/";
    // Copies under a name of the test's choosing, with no PAR2 file beside it, so that the command
    // has to test the archive itself.
    auto copy = [&](const char* fixture, const char* name) {
        return dir.write(name, ReadFileToString(fixtures + fixture));
    };
    const std::string encrypted = copy("zip_zipcrypto.zip", "secret.zip");
    // The mixed-case extension must still be recognized as a ZIP.
    const std::string broken = copy("zip_bad_crc.zip", "broken.Zip");
    // RAR data under a ZIP name: the extension selects the ZIP test, which then has to reject the
    // contents.
    const std::string notZip = copy("rar5_stored.rar", "fake.zip");
    struct Case {
        std::string archive;
        const char* password;
        Kind kind;
        std::string message;
        int crcErrors;
    };
    const Case cases[] = {
        {encrypted, "12345678", Kind::Message, "Verification successful", 0},
        {encrypted, "1234567", Kind::Message,
         "Wrong password.\r\rThe password does not fit the archive's encrypted files.", 0},
        {broken, "crypt", Kind::Message, "CRC Errors found in the Archive.\r\rCorrupt files: 3", 3},
        {notZip, "", Kind::Message, "Invalid zip file: Not a zip archive", 0},
    };
    auto form = start();
    form->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive + " / " + c.password);
        control<FileNameEdit>(*form, "archiveed")->setText(QString::fromStdString(c.archive));
        control<QLineEdit>(*form, "pwed")->setText(c.password);
        // A value no case expects, so that an expected 0 proves the command set the counter and
        // did not just leave it alone.
        form->NumCRCErrors = -1;
        ui.entries.clear();
        click(*form, "verifybtn");
        // Stops here when nothing was recorded, since last() below needs an entry. Exactly one
        // also means that no second message follows the result.
        ASSERT_EQ(ui.entries.size(), 1u);
        EXPECT_EQ(ui.last().kind, c.kind);
        EXPECT_EQ(ui.last().title, c.message);
        EXPECT_EQ(form->NumCRCErrors, c.crcErrors);
    }
}

TEST_F(RuvelinForm, WhileThePar2ToolRunsTheWindowHandlesEventsWithItsCommandsLocked) {
    // The contents need not be a real archive: the PAR2 file beside it sends both commands to the
    // external tool, which is the script below.
    const std::string archive = dir.write("data.zip", "zip");
    dir.write("data.zip.par2", "p");
    // A par2cmdline on the PATH that takes its time: damage found, repaired.
    const std::string par2 =
        dir.write("bin/par2", "#!/bin/sh\n/bin/sleep 0.3\n"
                              "case \"$1\" in verify) exit 1;; esac\nexit 0\n");
    std::filesystem::permissions(par2, std::filesystem::perms::owner_all);
    // The script's folder becomes the whole PATH, so an installed par2 cannot be picked up. This
    // is also why the script calls /bin/sleep by its full path.
    const test::ScopedEnv path("PATH", dir.file("bin").c_str());
    const std::pair<const char*, const char*> cases[] = {
        {"verifybtn", "Verification failed.\r\rRepair is possible"},
        {"repairbtn", "File was successfully repaired."},
    };
    auto form = start({"-origarchive", archive});
    form->show();
    for (const auto& [button, message] : cases) {
        SCOPED_TRACE(button);
        int events = 0;
        bool closeRefused = false;
        auto* running = control<QPushButton>(*form, button);
        const QString caption = running->text();
        // Called from inside the command, while click() below has not returned yet. This is the
        // only point where the locked state can be seen.
        ui.onProcessEvents = [&] {
            ++events;
            // The running command's button is its Cancel; everything else waits.
            EXPECT_TRUE(running->isEnabled());
            EXPECT_EQ(running->text(), "&Cancel");
            // "rarexeed" is not in the list: it is disabled for a ZIP archive anyway and would
            // prove nothing.
            for (const char* name : {"verifybtn", "repairbtn", "damagarchiveebtn", "damageparbtn",
                                     "archiveed", "pwed"})
                if (std::string(name) != button) {
                    EXPECT_FALSE(control<QWidget>(*form, name)->isEnabled()) << name;
                }
            EXPECT_TRUE(control<QProgressBar>(*form, "busybar")->isVisible());
            EXPECT_EQ(control<QProgressBar>(*form, "busybar")->maximum(), 0)
                << "a busy bar, since the tools give no progress";
            // The callback runs many times during one command; one refused close is enough, and
            // each further try would ask again.
            if (!closeRefused) {
                // No to cancelling: the command goes on.
                ui.answerYesNo(false);
                EXPECT_FALSE(form->close());
                EXPECT_EQ(ui.last().kind, test::FakeUserInterface::Kind::YesNo);
                EXPECT_EQ(ui.last().title, "Ruvelin is still working");
                closeRefused = true;
            }
        };
        // Returns only when the tool has ended, so the lines after it see the unlocked window.
        click(*form, button);
        EXPECT_EQ(running->text(), caption);
        // The callback refers to locals of this turn of the loop and must not outlive them.
        ui.onProcessEvents = nullptr;
        // Without these two checks the test would pass even if the callback, and all expectations
        // in it, had never run.
        EXPECT_GT(events, 0);
        EXPECT_TRUE(closeRefused);
        EXPECT_EQ(ui.last().title, message);
        EXPECT_TRUE(control<QPushButton>(*form, "verifybtn")->isEnabled());
        EXPECT_TRUE(control<FileNameEdit>(*form, "archiveed")->isEnabled());
        EXPECT_FALSE(control<QProgressBar>(*form, "busybar")->isVisible());
        EXPECT_TRUE(form->isVisible());
    }
}

// A repair cancelled half-way: the PAR2 tool has moved the damaged archive aside and begun the
// mended one. Cancel, Escape and closing the window each stop it and put the archive back.
TEST_F(RuvelinForm, CancellingARepairStopsTheToolAndLeavesTheArchiveAsItWas) {
    const std::string archive = dir.write("data.zip", "damaged archive");
    dir.write("data.zip.par2", "p");
    // "verify" reports damage, so that the repair goes on. The repair moves the archive to
    // data.zip.1, writes a partial new one, and only then creates "started" to tell the test that
    // the files are in their half-way state. exec replaces the shell with sleep, so stopping the
    // process leaves no child running for the remaining time.
    const std::string par2 = dir.write(
        "bin/par2", "#!/bin/sh\ncd '" + dir.path() +
                        "'\ncase \"$1\" in verify) exit 1;; esac\n/bin/mv data.zip data.zip.1\n"
                        "printf half > data.zip\n: > started\nexec /bin/sleep 30\n");
    std::filesystem::permissions(par2, std::filesystem::perms::owner_all);
    const test::ScopedEnv path("PATH", dir.file("bin").c_str());
    enum class Way { CancelButton, Escape, Close };
    // All three ways use the same archive, so one that failed to put it back would also spoil the
    // next.
    for (const Way way : {Way::CancelButton, Way::Escape, Way::Close}) {
        SCOPED_TRACE(static_cast<int>(way));
        auto form = start({"-origarchive", archive});
        form->show();
        form->activateWindow();
        // Makes the window active at once in Qt's view, since the window manager may take its time
        // and shortcuts work only in the active window.
        QApplication::setActiveWindow(form.get());
        ui.entries.clear();
        ui.onProcessEvents = [&] {
            // Nothing is cancelled until the tool has changed the files; an earlier cancel would
            // leave nothing to put back.
            if (!std::filesystem::exists(dir.file("started")))
                return;
            // Removed before acting, so that further calls of this callback do nothing and the
            // next way waits for its own run of the tool.
            std::filesystem::remove(dir.file("started"));
            // The running command's button serves as Cancel, so a second click on "repairbtn"
            // stops the repair and does not start another.
            if (way == Way::CancelButton)
                click(*form, "repairbtn");
            else if (way == Way::Escape)
                QTest::keyClick(form.get(), Qt::Key_Escape);
            else {
                ui.answerYesNo(true);
                // Refused even after a Yes, because the repair is still running beneath this
                // callback.
                EXPECT_FALSE(form->close());
            }
        };
        click(*form, "repairbtn");
        ui.onProcessEvents = nullptr;
        // Both halves of the undo: the old contents are back under the archive's name and the copy
        // set aside is gone.
        EXPECT_EQ(ReadFileToString(archive), "damaged archive");
        EXPECT_FALSE(std::filesystem::exists(archive + ".1"));
        EXPECT_EQ(control<QPushButton>(*form, "repairbtn")->text(), "Repair");
        if (way == Way::Close) {
            // The window closes once the repair has stopped, without a message in its way.
            EXPECT_FALSE(form->isVisible());
            // The question answered before closing does not count here; only messages would.
            EXPECT_EQ(ui.messageTitles(), std::vector<std::string>{});
        } else {
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(ui.messageTitles(), std::vector<std::string>{"Cancelled"});
        }
    }
}

TEST_F(RuvelinForm, DamageToolsReportFileErrorsAsErrors) {
    // No PAR2 file is written beside it, so damaging that file has to fail.
    const std::string archive = dir.write("data.zip", std::string(1000, 'x'));
    auto form = start({"-origarchive", archive});
    form->show();
    ui.answerYesNo(true);
    click(*form, "damageparbtn");
    // The question, then the error.
    ASSERT_EQ(ui.entries.size(), 2u);
    EXPECT_EQ(ui.last().kind, Kind::Error);
    // With no PAR2 file present, the error names the archive with ".PAR2" added.
    EXPECT_NE(ui.last().title.find(archive + ".PAR2"), std::string::npos) << ui.last().title;

    control<FileNameEdit>(*form, "archiveed")
        ->setText(QString::fromStdString(dir.file("gone.zip")));
    ui.answerYesNo(true);
    click(*form, "damagarchiveebtn");
    EXPECT_EQ(ui.last().kind, Kind::Error);
    EXPECT_NE(ui.last().title.find(dir.file("gone.zip")), std::string::npos) << ui.last().title;
    // The entries were not cleared in between: two questions and two errors make four.
    EXPECT_EQ(ui.entries.size(), 4u) << "no success message after an error";
}

TEST_F(RuvelinForm, DamageCommandsAskFirstNamingTheFile) {
    const std::string original(2000, 'x');
    const std::string archive = dir.write("data.zip", original);
    const std::string par2 = dir.write("data.zip.par2", original);
    struct Case {
        // Each command is refused before it is confirmed, so a file damaged in spite of a No is
        // noticed while it should still be intact.
        const char* button;
        std::string file;
        bool answer;
    } cases[] = {
        {"damagarchiveebtn", archive, false},
        {"damageparbtn", par2, false},
        {"damagarchiveebtn", archive, true},
        {"damageparbtn", par2, true},
    };
    auto form = start({"-origarchive", archive});
    form->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.answer ? " Yes" : " No"));
        ui.entries.clear();
        ui.answerYesNo(c.answer);
        click(*form, c.button);
        // Stops here when nothing was asked, because front() of an empty list is undefined.
        ASSERT_FALSE(ui.entries.empty());
        EXPECT_EQ(ui.entries.front().kind, Kind::YesNo);
        EXPECT_EQ(ui.entries.front().title, "Damage \"" + c.file + "\" on purpose?");
        // True on both sides after a Yes, when the contents must differ, and false on both after a
        // No, when every byte must be unchanged.
        EXPECT_EQ(ReadFileToString(c.file) != original, c.answer);
        EXPECT_EQ(ui.entries.size(), c.answer ? 2u : 1u) << "the report follows only a Yes";
        // Restores the file so that the next case again compares with undamaged contents.
        WriteStringToFile(c.file, original);
    }
    EXPECT_FALSE(control<QPushButton>(*form, "damagarchiveebtn")->toolTip().isEmpty());
    EXPECT_FALSE(control<QPushButton>(*form, "damageparbtn")->toolTip().isEmpty());
}

} // namespace
} // namespace vd
