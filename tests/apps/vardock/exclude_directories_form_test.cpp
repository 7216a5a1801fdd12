/*
 * Exercises the dialog that edits the comma-separated list of excluded folders, first behind the
 * main window's "..." button and then by itself. The ExcludeEditor tests set the window's field,
 * let runEditor open the dialog and close it by a named button, and look at the field again.
 * ExcludeEditorButtons keeps a dialog of its own, shown without blocking, so its tests call the
 * handlers directly and then check the list, the selected row, the diredit text and the messages
 * recorded in ui. Both work with real folders in the fixture's temporary directory, because Add
 * and Replace refuse folders that do not exist.
 */
#include "desktop_folder.h"
#include "exclude_directories_form.h"
#include "file_name_edit.h"
#include "mainform_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace vd {
namespace {

using Strings = std::vector<std::string>;
using test::control;

class ExcludeEditor : public testing::Test, public test::MainformFixture {
protected:
    ExcludeEditor() {
        // No folder named "missing" is made here, so d("missing") stands for a path that the
        // editor must refuse. "TEMP" is made later by the test that needs it.
        for (const char* d : {"temp", "Temp2", "data", "old"})
            fs::create_directories(dir.file(d));
    }

    std::string d(const char* name) { return dir.file(name); }

    // Opens the editor from the main window's "..." button; while it is shown, edit runs and
    // then the button named close is clicked.
    void runEditor(Tmainform& form, std::function<void(Texcludedirectoriesform&)> edit,
                   const char* close) {
        // The dialog exists as soon as the main window does and is used again by each opening, so
        // entries from an earlier opening have to be replaced by the next one.
        Texcludedirectoriesform& editor =
            *control<Texcludedirectoriesform>(form, "excludedirectoriesform");
        // The click below does not return until the dialog has closed, so the work is queued first
        // and runs from the dialog's own event loop. edit and close are captured by copy because
        // the lambda runs later than this statement.
        QTimer::singleShot(0, &form, [&editor, edit, close] {
            ASSERT_TRUE(editor.isVisible());
            edit(editor);
            control<QPushButton>(editor, close)->click();
        });
        QTest::mouseClick(control<QPushButton>(form, "excludeddirsbtn"), Qt::LeftButton);
        EXPECT_FALSE(editor.isVisible());
    }

    Strings listed(const Texcludedirectoriesform& editor) { return editor.entries(); }
    std::string selected(const Texcludedirectoriesform& editor) {
        const auto items = control<QListWidget>(editor, "ListBox1")->selectedItems();
        return items.size() == 1 ? items[0]->text().toStdString() : "<none>";
    }
};

// The field is split at commas without trimming, and OK joins the entries with a bare comma,
// leaving out empty ones. "temp, data" gives "temp" and " data", whose leading space restores the
// original text; "a,,b" lists an empty middle entry and comes back as "a,b". A field of blanks
// gives no entries and comes back empty.
TEST_F(ExcludeEditor, TheFieldRoundTripsThroughTheListOnOk) {
    auto form = open();
    struct Case {
        std::string field;
        Strings entries;
        std::string afterOk;
        std::string diredit;
    } cases[] = {
        {d("temp") + ", " + d("data"),
         {d("temp"), " " + d("data")},
         d("temp") + ", " + d("data"),
         d("temp")},
        {"a,,b", {"a", "", "b"}, "a,b", "a"},
        {"", {}, "", ""},
        {"   ", {}, "", ""},
    };
    // The window is shared by all the rows, so a row also shows that nothing is left from the one
    // before it: the empty field must give an empty list after "a,,b".
    for (const auto& c : cases) {
        control<QLineEdit>(*form, "excludedirsed")->setText(QString::fromStdString(c.field));
        Strings seen;
        std::string direditSeen;
        runEditor(
            *form,
            [&](Texcludedirectoriesform& e) {
                // Copied out while the dialog is open. Capturing the locals by reference works
                // because the lambda has run before runEditor returns.
                seen = e.entries();
                direditSeen = control<FileNameEdit>(e, "diredit")->text().toStdString();
            },
            "Okbtn");
        EXPECT_EQ(seen, c.entries) << c.field;
        // Opening selects the first entry and puts it into diredit, so the expected text is the
        // first of the entries, or empty without any.
        EXPECT_EQ(direditSeen, c.diredit) << c.field;
        EXPECT_EQ(control<QLineEdit>(*form, "excludedirsed")->text().toStdString(), c.afterOk)
            << c.field;
    }
}

TEST_F(ExcludeEditor, CancelKeepsTheFieldWhateverWasEdited) {
    auto form = open();
    control<QLineEdit>(*form, "excludedirsed")->setText(QString::fromStdString(d("temp")));
    runEditor(
        *form,
        [&](Texcludedirectoriesform& e) {
            control<FileNameEdit>(e, "diredit")->setText(QString::fromStdString(d("old")));
            e.addbuttonClick();
            e.deletebuttonClick();
            // One entry from the field, plus the added "old", which becomes the selected one,
            // minus the deleted selection leaves one again.
            ASSERT_EQ(e.entries().size(), 1u);
        },
        "cancelbtn");
    EXPECT_EQ(control<QLineEdit>(*form, "excludedirsed")->text().toStdString(), d("temp"));

    // The next opening starts again from the field.
    runEditor(
        *form, [&](Texcludedirectoriesform& e) { EXPECT_EQ(e.entries(), Strings{d("temp")}); },
        "cancelbtn");
}

TEST_F(ExcludeEditor, TheFolderPickerStartsInTheLastValidSearchPath) {
    auto form = open();
    Texcludedirectoriesform& editor =
        *control<Texcludedirectoriesform>(*form, "excludedirectoriesform");
    // Before the first opening there is no valid search path to remember, so the picker falls back
    // to the desktop folder.
    EXPECT_EQ(editor.pickerStartFolder(), DesktopFolder());
    EXPECT_EQ(control<FileNameEdit>(editor, "diredit")->startFolder(), DesktopFolder());
    const auto noEdit = [](Texcludedirectoriesform&) {};
    // The search path is taken over when the editor opens, which is why the field is set before
    // runEditor and the start folder is read after it.
    control<FileNameEdit>(*form, "pathed")->setText(QString::fromStdString(d("data")));
    runEditor(*form, noEdit, "cancelbtn");
    EXPECT_EQ(control<FileNameEdit>(editor, "diredit")->startFolder().toStdString(), d("data"));
    // A path that does not exist does not replace the remembered one, so "data" from the opening
    // before must still be there.
    control<FileNameEdit>(*form, "pathed")->setText(QString::fromStdString(d("missing")));
    runEditor(*form, noEdit, "cancelbtn");
    EXPECT_EQ(control<FileNameEdit>(editor, "diredit")->startFolder().toStdString(), d("data"));
}

// The dialog is a member here and has no main window around it. It still reports to the scripted
// ui, so refusals can be read from there.
class ExcludeEditorButtons : public ExcludeEditor {
protected:
    // ui belongs to a base class, so it is constructed before editor and destroyed after it; the
    // dialog can use it for its whole life.
    ExcludeEditorButtons() : editor(ui) {}

    // show() returns at once, unlike the opening through the main window, so the test body goes on
    // with the dialog visible. Afterwards the first entry, if there is one, is selected and stands
    // in diredit.
    void openWith(const Strings& entries) {
        editor.setEntries(entries);
        editor.show();
    }
    void type(const std::string& text) {
        control<FileNameEdit>(editor, "diredit")->setText(QString::fromStdString(text));
    }

    Texcludedirectoriesform editor;
};

// Three refusals with one message each, then one success without a message; the count of titles
// goes 1, 2, 3 and stays at 3.
TEST_F(ExcludeEditorButtons, AddTrimsAndRefusesMissingOrListedFolders) {
    openWith({d("temp")});
    type(d("missing"));
    editor.addbuttonClick();
    EXPECT_EQ(ui.last().title, "Directory not found");
    type("   ");
    editor.addbuttonClick();
    EXPECT_EQ(ui.messageTitles().size(), 2u);
    // Listed already when the names differ only in case.
    fs::create_directories(d("TEMP"));
    // The folder has to exist, or the test for a missing directory would refuse it before the
    // comparison with the list is reached.
    type(d("TEMP"));
    editor.addbuttonClick();
    EXPECT_EQ(ui.last().title, "Folder is already in the list");
    EXPECT_EQ(listed(editor), Strings{d("temp")});

    // Add trims before it checks and stores, so the entry has no spaces around it, and the new
    // entry becomes the selected one.
    type("  " + d("data") + " ");
    editor.addbuttonClick();
    EXPECT_EQ(listed(editor), (Strings{d("temp"), d("data")}));
    EXPECT_EQ(selected(editor), d("data"));
    EXPECT_EQ(ui.messageTitles().size(), 3u);
}

TEST_F(ExcludeEditorButtons, ReplaceKeepsTheTypedTextAndNeedsASelection) {
    openWith({d("temp"), d("data")});
    EXPECT_EQ(selected(editor), d("temp"));
    EXPECT_EQ(control<FileNameEdit>(editor, "diredit")->text().toStdString(), d("temp"));
    type(" " + d("old") + " ");
    editor.replacebtnClick();
    // Unlike Add, Replace stores the text as typed, spaces included, although the folder exists
    // only under the trimmed name.
    EXPECT_EQ(listed(editor), (Strings{" " + d("old") + " ", d("data")}));
    EXPECT_EQ(selected(editor), " " + d("old") + " ");

    type(d("data"));
    editor.replacebtnClick();
    EXPECT_EQ(ui.last().title, "Folder is already in the list");
    type(d("missing"));
    editor.replacebtnClick();
    EXPECT_EQ(ui.last().title, "Directory not found");

    // In Qt clearing the selection leaves the current row as it was, so both are reset to have no
    // entry chosen in either sense.
    control<QListWidget>(editor, "ListBox1")->clearSelection();
    control<QListWidget>(editor, "ListBox1")->setCurrentRow(-1);
    // "Temp2" exists and is not listed, so the lack of a selection is the one reason left for the
    // list to stay unchanged. That case is silent: the count of messages stays at 2.
    type(d("Temp2"));
    editor.replacebtnClick();
    EXPECT_EQ(listed(editor), (Strings{" " + d("old") + " ", d("data")}));
    EXPECT_EQ(ui.messageTitles().size(), 2u);
}

// Row 1 of a, b, c is deleted, "c" moves up into that row and is selected. Deleting "c", the last
// row, selects the new last entry "a"; deleting "a" leaves no selection and an empty field. No
// step asks a question, and the entries need not be real folders.
TEST_F(ExcludeEditorButtons, DeleteSelectsTheNextOrTheNewLastEntry) {
    openWith({"a", "b", "c"});
    control<QListWidget>(editor, "ListBox1")->setCurrentRow(1);
    editor.deletebuttonClick();
    EXPECT_EQ(listed(editor), (Strings{"a", "c"}));
    EXPECT_EQ(selected(editor), "c");
    EXPECT_EQ(control<FileNameEdit>(editor, "diredit")->text(), "c");
    editor.deletebuttonClick();
    EXPECT_EQ(selected(editor), "a");
    EXPECT_EQ(control<FileNameEdit>(editor, "diredit")->text(), "a");
    editor.deletebuttonClick();
    EXPECT_EQ(listed(editor), Strings{});
    EXPECT_EQ(selected(editor), "<none>");
    EXPECT_EQ(control<FileNameEdit>(editor, "diredit")->text(), "");
    EXPECT_TRUE(ui.entries.empty());
}

TEST_F(ExcludeEditorButtons, DeleteWithoutASelectionOnlyEmptiesTheField) {
    openWith({"a", "b"});
    control<QListWidget>(editor, "ListBox1")->clearSelection();
    control<QListWidget>(editor, "ListBox1")->setCurrentRow(-1);
    type("typed");
    // The typed text goes while both entries stay, so a delete without a chosen row cannot take
    // away an entry by accident.
    editor.deletebuttonClick();
    EXPECT_EQ(listed(editor), (Strings{"a", "b"}));
    EXPECT_EQ(control<FileNameEdit>(editor, "diredit")->text(), "");
    EXPECT_EQ(selected(editor), "<none>");
}

TEST_F(ExcludeEditorButtons, ClickingAnEntryPutsItIntoTheField) {
    openWith({"a", "b"});
    type("typed");
    QListWidgetItem* b = control<QListWidget>(editor, "ListBox1")->item(1);
    // visualItemRect gives coordinates of the viewport, so the click has to be sent to the
    // viewport and not to the list widget around it.
    QTest::mouseClick(control<QListWidget>(editor, "ListBox1")->viewport(), Qt::LeftButton, {},
                      control<QListWidget>(editor, "ListBox1")->visualItemRect(b).center());
    EXPECT_EQ(control<FileNameEdit>(editor, "diredit")->text(), "b");
    EXPECT_EQ(selected(editor), "b");
}

TEST_F(ExcludeEditorButtons, EnterMeansOkAndEscapeCancel) {
    openWith({});
    EXPECT_TRUE(control<QPushButton>(editor, "Okbtn")->isDefault());
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_EQ(editor.result(), QDialog::Rejected);
    EXPECT_FALSE(editor.isVisible());
    openWith({});
    // The key goes to the list, not to the button, and still has to reach the dialog's default
    // button.
    QTest::keyClick(control<QListWidget>(editor, "ListBox1"), Qt::Key_Return);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
}

} // namespace
} // namespace vd
