// The restore window over a real backup set, made by the program's console job.
#include "file_name_edit.h"
#include "file_utils.h"
#include "mainform_fixture.h"
#include "process_runner.h"
#include "restore_form.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace vd {
namespace {

using Kind = test::FakeUserInterface::Kind;
using Strings = std::vector<std::string>;
using test::control;

// The two backups in the constructor give the tests two restore points with different contents.
// Widgets are looked up by object name, and what the program would show or ask is recorded in ui,
// where answers are also set beforehand.
class RestoreFormTest : public testing::Test, public test::MainformFixture {
protected:
    // The order fixes the numbers the tests expect. The first backup holds three files; then b.txt
    // changes and c.txt is added, so the second point shows four files and c.txt is missing from
    // the first.
    RestoreFormTest() {
        dir.write("data/a.txt", "a");
        dir.write("data/sub/b.txt", "b");
        dir.write("data/sub/deeper/d.txt", "d");
        backup();
        dir.write("data/sub/b.txt", "b, changed");
        dir.write("data/c.txt", "c");
        backup();
    }

    // Both calls use the same arguments. The first makes base.zip, and the second, finding it
    // there, adds an incremental archive beside it. The password has to be the one openRestore
    // types in.
    void backup() {
        const Strings argv = {VD_BINARY_DIR "/bin/vardock",
                              "-console",
                              "-origarchive",
                              dir.file("backup/base.zip"),
                              "-path",
                              dir.file("data"),
                              "-recursive",
                              "-pw",
                              "Hush",
                              "-createbase",
                              "-run",
                              "-quit"};
        ASSERT_EQ(RunProgram(argv).code(), 0);
    }

    // The restore window as the main window's button opens it for its base archive field.
    Trestoreform& openRestore(Tmainform& form) {
        // Base and password must be in the main window before the click, since the restore window
        // starts from them and reads the set at once.
        control<FileNameEdit>(form, "origarchivefileed")
            ->setText(QString::fromStdString(dir.file("backup/base.zip")));
        control<QLineEdit>(form, "pwed")->setText("Hush");
        QTest::mouseClick(control<QPushButton>(form, "restoreformbtn"), Qt::LeftButton);
        // The window is a child of the main form, so the returned reference is valid only as long
        // as that form lives.
        Trestoreform* restore = form.findChild<Trestoreform*>("restoreform");
        EXPECT_NE(restore, nullptr);
        EXPECT_TRUE(restore->isVisible());
        return *restore;
    }

    // The tree item of a name below the backed-up folder.
    QTreeWidgetItem* item(Trestoreform& restore, const std::string& relative) {
        // Names in the archive have no leading slash, so it is cut off here too. With /tmp/x as
        // the test folder, a.txt becomes tmp/x/data/a.txt and is found four levels deep.
        const QString name = QString::fromStdString(dir.file("data/" + relative).substr(1));
        // Null stands for the level above the top items, which a QTreeWidget reaches through
        // topLevelItem instead of child.
        QTreeWidgetItem* at = nullptr;
        for (const QString& part : name.split('/')) {
            QTreeWidgetItem* next = nullptr;
            const int count =
                at ? at->childCount()
                   : control<QTreeWidget>(restore, "restoretree")->topLevelItemCount();
            for (int i = 0; i < count && !next; ++i) {
                QTreeWidgetItem* child =
                    at ? at->child(i)
                       : control<QTreeWidget>(restore, "restoretree")->topLevelItem(i);
                if (child->text(0) == part)
                    next = child;
            }
            // A missing part ends the search with null, which tests use to show that a file is not
            // in the chosen point.
            if (!next)
                return nullptr;
            at = next;
        }
        return at;
    }

    // The name as the archive holds it, which is also the form in which selection returns it.
    std::string stored(const std::string& relative) {
        return dir.file("data/" + relative).substr(1);
    }
};

TEST_F(RestoreFormTest, ListsThePointsNewestFirstWithTheirTrees) {
    auto form = open();
    EXPECT_NE(form->findChild<QAction*>("restoremenuitem"), nullptr);
    Trestoreform& restore = openRestore(*form);
    EXPECT_EQ(control<FileNameEdit>(restore, "restorebaseed")->text().toStdString(),
              dir.file("backup/base.zip"));
    ASSERT_EQ(control<QTreeWidget>(restore, "restorepointslist")->topLevelItemCount(), 2);
    const QTreeWidgetItem* newest =
        control<QTreeWidget>(restore, "restorepointslist")->topLevelItem(0);
    EXPECT_EQ(control<QTreeWidget>(restore, "restorepointslist")->currentItem(), newest);
    EXPECT_TRUE(newest->text(4).endsWith(" base incremental.zip")) << newest->text(4).toStdString();
    // Column 2 is the number of files at that point, not in that archive: the incremental run had
    // only two files to store, yet all four can be restored.
    EXPECT_EQ(newest->text(2), "4");
    EXPECT_EQ(control<QTreeWidget>(restore, "restorepointslist")->topLevelItem(1)->text(4),
              "base.zip");
    EXPECT_EQ(control<QTreeWidget>(restore, "restorepointslist")->topLevelItem(1)->text(2), "3");

    ASSERT_NE(item(restore, "c.txt"), nullptr);
    // Choosing another point fills the tree anew, so items are looked up again afterwards and not
    // kept from before.
    control<QTreeWidget>(restore, "restorepointslist")
        ->setCurrentItem(control<QTreeWidget>(restore, "restorepointslist")->topLevelItem(1));
    EXPECT_EQ(item(restore, "c.txt"), nullptr);
    // This file is in both points. Finding it shows that c.txt is missing because of the older
    // point and not because the tree is empty.
    ASSERT_NE(item(restore, "sub/deeper/d.txt"), nullptr);
    EXPECT_TRUE(ui.entries.empty());
}

TEST_F(RestoreFormTest, CheckBoxesAndFilterMakeTheSelection) {
    auto form = open();
    Trestoreform& restore = openRestore(*form);
    EXPECT_EQ(restore.selection(), Strings{}); // everything

    // A folder hands its check mark down to everything below it. The folders above are then only
    // partly checked, so the selection names the remaining files one by one.
    item(restore, "sub")->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(item(restore, "sub/deeper/d.txt")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(restore.selection(), (Strings{stored("a.txt"), stored("c.txt")}));

    // Now sub holds an unchecked b.txt and a checked folder, hence the partial mark. A fully
    // checked folder is returned under its own name, without the files in it.
    item(restore, "sub/deeper")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(item(restore, "sub")->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(restore.selection(),
              (Strings{stored("a.txt"), stored("c.txt"), stored("sub/deeper")}));

    // The filter ignores case and matches a part of the name: D.TX finds d.txt but not b.txt.
    // Folders above a match stay visible, or the match could not be reached.
    QTest::keyClicks(control<QLineEdit>(restore, "restorefilteredit"), "D.TX");
    EXPECT_FALSE(item(restore, "sub/deeper/d.txt")->isHidden());
    EXPECT_FALSE(item(restore, "sub")->isHidden());
    EXPECT_TRUE(item(restore, "a.txt")->isHidden());
    EXPECT_TRUE(item(restore, "sub/b.txt")->isHidden());
    control<QLineEdit>(restore, "restorefilteredit")->clear();
    EXPECT_FALSE(item(restore, "a.txt")->isHidden());

    // Clearing the top items is enough, because the mark is passed down.
    for (int i = 0; i < control<QTreeWidget>(restore, "restoretree")->topLevelItemCount(); ++i)
        control<QTreeWidget>(restore, "restoretree")
            ->topLevelItem(i)
            ->setCheckState(0, Qt::Unchecked);
    control<FileNameEdit>(restore, "restoretargeted")
        ->setText(QString::fromStdString(dir.file("out")));
    QTest::mouseClick(control<QPushButton>(restore, "restorebtn"), Qt::LeftButton);
    // An empty selection stands for everything, so a tree without any check mark has to be stopped
    // with a message before it could restore the whole set.
    EXPECT_EQ(ui.messageTitles(), Strings{"Nothing is checked to restore."});
    EXPECT_FALSE(fs::exists(dir.file("out")));

    // A folder that does not exist yet is made.
    item(restore, "c.txt")->setCheckState(0, Qt::Checked);
    control<FileNameEdit>(restore, "restoretargeted")
        ->setText(QString::fromStdString(dir.file("new/out")));
    QTest::mouseClick(control<QPushButton>(restore, "restorebtn"), Qt::LeftButton);
    // The full original path is rebuilt below the target. The path from dir.file starts with a
    // slash, so the two can simply be joined.
    EXPECT_EQ(ReadFileToString(dir.file("new/out") + dir.file("data/c.txt")), "c");
    EXPECT_FALSE(fs::exists(dir.file("new/out") + dir.file("data/a.txt")));
}

TEST_F(RestoreFormTest, TheRestoreButtonCancelsARunningRestore) {
    auto form = open();
    Trestoreform& restore = openRestore(*form);
    control<QRadioButton>(restore, "restorefolderrb")->setChecked(true);
    control<FileNameEdit>(restore, "restoretargeted")
        ->setText(QString::fromStdString(dir.file("out")));
    // The restore runs inside the click below and calls this hook while it works. The second click
    // thus reaches the same button in its role as Cancel; the busy test keeps the hook from
    // starting a restore of its own.
    ui.onProcessEvents = [&] {
        if (restore.busy())
            QTest::mouseClick(control<QPushButton>(restore, "restorebtn"), Qt::LeftButton);
    };
    QTest::mouseClick(control<QPushButton>(restore, "restorebtn"), Qt::LeftButton);
    EXPECT_FALSE(restore.busy());
    EXPECT_TRUE(control<QLabel>(restore, "restoresummarylabel")->text().startsWith("Cancelled."))
        << control<QLabel>(restore, "restoresummarylabel")->text().toStdString();
    // The caption goes back from Cancel once the run is over, so the button can start another
    // restore.
    EXPECT_EQ(control<QPushButton>(restore, "restorebtn")->text(), "&Restore");
}

TEST_F(RestoreFormTest, RestoresTheCheckedPartsAndSumsUp) {
    auto form = open();
    Trestoreform& restore = openRestore(*form);
    item(restore, "a.txt")->setCheckState(0, Qt::Unchecked);
    control<QRadioButton>(restore, "restorefolderrb")->setChecked(true);
    control<FileNameEdit>(restore, "restoretargeted")
        ->setText(QString::fromStdString(dir.file("out")));
    control<QComboBox>(restore, "restoreoverwritecombo")->setCurrentIndex(1); // keep existing files
    fs::create_directories(dir.file("out") + dir.file("data"));
    // This file stands where c.txt would be restored. Its different content shows whether it was
    // kept.
    WriteStringToFile(dir.file("out") + dir.file("data/c.txt"), "mine");

    bool busyWhileRunning = false;
    ui.onProcessEvents = [&] {
        // The restore button is its Cancel while it runs; the rest waits.
        busyWhileRunning =
            busyWhileRunning ||
            (restore.busy() && control<QPushButton>(restore, "restorebtn")->text() == "Cancel" &&
             !control<QPushButton>(restore, "restoreclosebtn")->isEnabled());
    };
    QTest::mouseClick(control<QPushButton>(restore, "restorebtn"), Qt::LeftButton);
    EXPECT_TRUE(busyWhileRunning);
    EXPECT_FALSE(restore.busy());
    EXPECT_TRUE(control<QPushButton>(restore, "restorebtn")->isEnabled());
    EXPECT_FALSE(ui.progress.empty());

    const std::string out = dir.file("out") + dir.file("data");
    EXPECT_FALSE(fs::exists(out + "/a.txt"));
    EXPECT_EQ(ReadFileToString(out + "/sub/b.txt"), "b, changed");
    EXPECT_EQ(ReadFileToString(out + "/sub/deeper/d.txt"), "d");
    EXPECT_EQ(ReadFileToString(out + "/c.txt"), "mine");
    const std::string summary =
        control<QLabel>(restore, "restoresummarylabel")->text().toStdString();
    // Only c.txt counts as skipped. The unchecked a.txt was never part of the restore and does not
    // appear in the numbers.
    EXPECT_NE(summary.find("skipped: 1, failed: 0"), std::string::npos) << summary;
    ASSERT_EQ(control<QListWidget>(restore, "restoresummarylist")->count(), 1);
    // Only the end is compared, since the line may carry other text before the name.
    EXPECT_TRUE(control<QListWidget>(restore, "restoresummarylist")
                    ->item(0)
                    ->text()
                    .endsWith(QString::fromStdString(stored("c.txt"))));
}

TEST_F(RestoreFormTest, TheOriginalPlaceIsOnlyWrittenAfterYes) {
    auto form = open();
    Trestoreform& restore = openRestore(*form);
    control<QRadioButton>(restore, "restoreoriginalrb")->setChecked(true);
    EXPECT_FALSE(control<FileNameEdit>(restore, "restoretargeted")->isEnabled());
    // With the data gone, whatever is found there later was written by the restore.
    fs::remove_all(dir.file("data"));
    // The answer must be set before the click, because the question is asked while the click is
    // being handled.
    ui.answerYesNo(false);
    QTest::mouseClick(control<QPushButton>(restore, "restorebtn"), Qt::LeftButton);
    EXPECT_EQ(ui.last().kind, Kind::YesNo);
    EXPECT_EQ(ui.last().title, "Restore to the original place?");
    EXPECT_FALSE(fs::exists(dir.file("data")));

    ui.answerYesNo(true);
    QTest::mouseClick(control<QPushButton>(restore, "restorebtn"), Qt::LeftButton);
    EXPECT_EQ(ReadFileToString(dir.file("data/c.txt")), "c");
    // The changed text shows that the newest point was restored, with b.txt taken from the
    // incremental archive and not from the base.
    EXPECT_EQ(ReadFileToString(dir.file("data/sub/b.txt")), "b, changed");
}

TEST_F(RestoreFormTest, AMissingBaseIsSaidAndListsNothing) {
    auto form = open();
    // The fields are filled here and not through openRestore, which would enter the base that
    // exists. No archive was ever made under this name.
    control<FileNameEdit>(*form, "origarchivefileed")
        ->setText(QString::fromStdString(dir.file("backup/other.zip")));
    QTest::mouseClick(control<QPushButton>(*form, "restoreformbtn"), Qt::LeftButton);
    EXPECT_EQ(ui.messageTitles(), Strings{"The backup set cannot be read."});
    Trestoreform* restore = form->findChild<Trestoreform*>("restoreform");
    // The window opens in spite of the message and stays empty, so another base can still be
    // entered in it.
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(control<QTreeWidget>(*restore, "restorepointslist")->topLevelItemCount(), 0);
    EXPECT_EQ(control<QTreeWidget>(*restore, "restoretree")->topLevelItemCount(), 0);
}

} // namespace
} // namespace vd
