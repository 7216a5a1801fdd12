/*
 * Drives TssMemoDialog and the Tnotesform window it creates, in the way a user would: typing,
 * clicking and closing. Properties are set first, then execute shows the window, and the text, the
 * flags and the file on disk are checked afterwards. Modal showings go through executeWith,
 * because execute does not return until the window closes; the modeless test calls execute itself
 * and works on the open window. Yes/no questions are answered from a queue in the fake user
 * interface, which has to be filled before the click that raises them.
 */
#include "fake_user_interface.h"
#include "file_utils.h"
#include "find_dialog.h"
#include "notes_form.h"
#include "ss_memo_dialog.h"
#include "temp_dir.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace vd {
namespace {

using test::FakeUserInterface;

// Runs a modal execute, doing steps once the window is up. Each step is a function of the window;
// the last one must close it. A window still open after all steps fails the test and is closed.
bool executeWith(TssMemoDialog& dialog, std::vector<std::function<void(Tnotesform&)>> steps) {
    // execute blocks, so the steps must be queued before it and run from its event loop. The
    // lambda holds references to dialog and steps, which is valid only because a modal execute
    // returns after it has run. A modeless dialog would return first and leave them dangling.
    QTimer::singleShot(0, [&] {
        // Fetched here and not earlier, because before its first showing the dialog has no window.
        Tnotesform* form = dialog.NotesDialog();
        for (auto& step : steps)
            step(*form);
        // Without this a failed step would leave execute waiting and the test run would hang.
        if (form->isVisible()) {
            ADD_FAILURE() << "the window is still open";
            form->done(QDialog::Rejected);
        }
    });
    return dialog.execute();
}

TEST(TssMemoDialog, StartsWithItsDocumentedProperties) {
    FakeUserInterface ui;
    TssMemoDialog dialog(ui);
    // Read by name through Qt's property system, so a renamed property fails here as well as a
    // changed default.
    EXPECT_EQ(dialog.property("Title").toString(), "Notes");
    EXPECT_EQ(dialog.property("FormWidth").toInt(), 458);
    EXPECT_EQ(dialog.property("FormHeight").toInt(), 352);
    EXPECT_EQ(dialog.Position(), TssMemoDialog::poScreenCenter);
    EXPECT_TRUE(dialog.property("Modal").toBool());
    EXPECT_TRUE(dialog.property("WordWrap").toBool());
    EXPECT_TRUE(dialog.property("VerifyOverwrite").toBool());
    EXPECT_FALSE(dialog.property("Modified").toBool());
    EXPECT_DOUBLE_EQ(dialog.property("ScaleAmt").toDouble(), 1.0);
    EXPECT_EQ(dialog.Font().family(), "Calibri");
    EXPECT_EQ(dialog.NotesDialog(), nullptr);
}

TEST(TssMemoDialog, RepairReportIsReadOnlyWithOkInCancelsPlaceAndReusesTheWindow) {
    FakeUserInterface ui;
    TssMemoDialog dialog(ui);
    dialog.setFormWidth(800);
    dialog.setFormHeight(400);
    dialog.setTitle("RAR Recovery Results");
    dialog.setReadOnly(true);
    // Mixes line ends on purpose: each \r\n must become one line break, and a lone \r must vanish,
    // which joins "Repairing" and "Done".
    dialog.setText("Archive has been successfully recovered\r\n---\r\nRepairing\rDone\r\n");

    Tnotesform* first = nullptr;
    EXPECT_TRUE(
        executeWith(dialog, {[&](Tnotesform& form) {
                        // Kept so that the second showing can prove it uses the same window
                        // object.
                        first = &form;
                        EXPECT_EQ(form.windowTitle(), "RAR Recovery Results");
                        EXPECT_EQ(form.size(), QSize(800, 400));
                        EXPECT_TRUE(form.notesed->isReadOnly());
                        EXPECT_FALSE(form.cancelbtn->isVisible());
                        // OK takes the position of the hidden Cancel button.
                        EXPECT_EQ(form.okbutton->x(), form.cancelbtn->x());
                        EXPECT_EQ(form.notesed->toPlainText(),
                                  "Archive has been successfully recovered\n---\nRepairingDone\n");
                        // The cursor stands at the start, so a long report opens at its top.
                        EXPECT_EQ(form.notesed->textCursor().position(), 0);
                        // Plays the part of a user resizing the window, for the next showing to
                        // remember.
                        form.resize(600, 300);
                        QTest::mouseClick(form.okbutton, Qt::LeftButton);
                    }}));

    // The second report replaces the text and keeps the size the user gave the window.
    dialog.setText("second report");
    EXPECT_TRUE(executeWith(dialog, {[&](Tnotesform& form) {
                                EXPECT_EQ(&form, first);
                                EXPECT_EQ(form.size(), QSize(600, 300));
                                EXPECT_EQ(form.notesed->toPlainText(), "second report");
                                form.okbutton->click();
                            }}));

    // With ManualScale later showings are sized from the properties again, rounded.
    dialog.setManualScale(true);
    // The width gives 501 * 1.25 = 626.25, rounded to 626, and the height 400 * 1.25 = 500. The
    // user's 600 by 300 no longer counts.
    dialog.setScaleAmt(1.25);
    dialog.setFormWidth(501);
    EXPECT_TRUE(executeWith(dialog, {[&](Tnotesform& form) {
                                EXPECT_EQ(form.size(), QSize(626, 500));
                                form.okbutton->click();
                            }}));
}

TEST(TssMemoDialog, OkReturnsTheEditedTextAndCancelReturnsFalse) {
    FakeUserInterface ui;
    TssMemoDialog dialog(ui);
    dialog.setText("edit me");
    EXPECT_TRUE(executeWith(dialog, {[](Tnotesform& form) {
                                EXPECT_TRUE(form.cancelbtn->isVisible());
                                // The cursor is at the start of the text, so the typed characters
                                // land in front of "edit me".
                                QTest::keyClicks(form.notesed, "now ");
                                form.okbutton->click();
                            }}));
    EXPECT_EQ(dialog.Text(), "now edit me");
    EXPECT_TRUE(dialog.Modified());

    EXPECT_FALSE(executeWith(dialog, {[](Tnotesform& form) {
                                 QTest::keyClicks(form.notesed, "x");
                                 form.cancelbtn->click();
                             }}));
    // The "x" typed before cancelling stays in the window and never reaches Text.
    EXPECT_EQ(dialog.Text(), "now edit me");
    // Without a file name nothing was asked.
    EXPECT_TRUE(ui.entries.empty());
}

// Gives each test its own file with one line, already set as the dialog's file name. The order of
// the fields matters: dialog is constructed with ui, so ui must be declared before it and is
// destroyed after it.
class MemoDialogFile : public ::testing::Test {
protected:
    void SetUp() override {
        file = QString::fromStdString(dir.write("notes.txt", "old line\n"));
        dialog.setFileName(file);
    }
    // Reads the file from disk each time, so it shows what was really saved and not what the
    // window holds.
    std::string content() const { return ReadFileToString(file.toStdString()); }

    test::TempDir dir;
    FakeUserInterface ui;
    TssMemoDialog dialog{ui};
    QString file;
};

TEST_F(MemoDialogFile, UnchangedTextClosesWithoutWriting) {
    EXPECT_TRUE(executeWith(dialog, {[](Tnotesform& form) {
                                // The line break that ends the file is not shown in the editor.
                                // Saving puts one at the end again, as the later tests show, and
                                // closing unchanged text leaves the file as it was.
                                EXPECT_EQ(form.notesed->toPlainText(), "old line");
                                form.okbutton->click();
                            }}));
    EXPECT_TRUE(ui.entries.empty());
    EXPECT_EQ(content(), "old line\n");
}

TEST_F(MemoDialogFile, OverwritingAsksFirstAndNoKeepsTheWindowOpen) {
    const std::string question = "File exists. Are you sure you want to overwrite it?";
    // The answers are used in this order: the first click on OK is refused, the second is allowed.
    ui.answerYesNo(false);
    ui.answerYesNo(true);
    EXPECT_TRUE(executeWith(dialog, {[&](Tnotesform& form) {
                                         QTest::keyClicks(form.notesed, "new ");
                                         form.okbutton->click();
                                         // A "no" must cost nothing: the window stays open with
                                         // the edits and the file keeps its old content.
                                         EXPECT_TRUE(form.isVisible());
                                         EXPECT_EQ(content(), "old line\n");
                                     },
                                     [](Tnotesform& form) { form.okbutton->click(); }}));
    ASSERT_EQ(ui.entries.size(), 2u);
    EXPECT_EQ(ui.entries[0].title, question);
    EXPECT_EQ(ui.entries[0].text, file.toStdString());
    EXPECT_EQ(content(), "new old line\n");
    // Saving clears the flag, whereas the test without a file name keeps it set after OK.
    EXPECT_FALSE(dialog.Modified());
}

TEST_F(MemoDialogFile, WithoutOverwriteCheckTheFileIsSavedAtOnce) {
    dialog.setVerifyOverwrite(false);
    EXPECT_TRUE(executeWith(dialog, {[](Tnotesform& form) {
                                // Selects all the text, so the first typed letter replaces the old
                                // line.
                                QTest::keyClick(form.notesed, Qt::Key_A, Qt::ControlModifier);
                                QTest::keyClicks(form.notesed, "a");
                                QTest::keyClick(form.notesed, Qt::Key_Return);
                                QTest::keyClicks(form.notesed, "b");
                                form.okbutton->click();
                            }}));
    EXPECT_TRUE(ui.entries.empty());
    // The editor holds "a", a line break and "b"; the last line break is added on saving.
    EXPECT_EQ(content(), "a\nb\n");
}

TEST_F(MemoDialogFile, AMissingFolderIsReportedAndTheTextStillComesBack) {
    const QString missing = QString::fromStdString(dir.file("gone"));
    dialog.setFileName(missing + "/notes.txt");
    EXPECT_TRUE(executeWith(dialog, {[](Tnotesform& form) {
                                QTest::keyClicks(form.notesed, "unsaved");
                                form.okbutton->click();
                            }}));
    // This is a plain message and not a question, so no answer is queued. The failed save does not
    // stop OK from closing the window and returning the text.
    EXPECT_EQ(ui.messageTitles(), std::vector<std::string>{"Cannot save file\r\rFolder does not "
                                                           "exist.\r\r" +
                                                           missing.toStdString()});
    EXPECT_EQ(dialog.Text(), "unsaved");
    // Saving must not create the folder.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(MemoDialogFile, CancellingChangesAsksFirst) {
    const std::string question = "Text has been changed.  Are you sure you want to cancel?";
    ui.answerYesNo(false);
    ui.answerYesNo(true);
    EXPECT_FALSE(executeWith(dialog, {[](Tnotesform& form) {
                                          QTest::keyClicks(form.notesed, "x");
                                          form.cancelbtn->click();
                                          EXPECT_TRUE(form.isVisible());
                                          // After a "no" the user can go on typing at once,
                                          // because the focus is back in the editor.
                                          EXPECT_EQ(form.focusWidget(), form.notesed);
                                      },
                                      [](Tnotesform& form) { form.cancelbtn->click(); }}));
    // Questions are recorded in entries but do not count as messages, so this list is empty while
    // entries holds two.
    EXPECT_EQ(ui.messageTitles(), std::vector<std::string>{});
    ASSERT_EQ(ui.entries.size(), 2u);
    EXPECT_EQ(ui.entries[0].title, question);
    EXPECT_EQ(ui.entries[1].title, question);
    EXPECT_EQ(content(), "old line\n");
}

TEST_F(MemoDialogFile, FindingTextDoesNotThrowAwayTheEdits) {
    // Coming back to the window from the find dialog activates it again.
    EXPECT_FALSE(executeWith(dialog, {[](Tnotesform& form) {
                                 QTest::keyClicks(form.notesed, "kept ");
                                 form.openFindDialog();
                                 form.FindDialog1->close();
                                 // If activation loaded the file again, the typed "kept " would be
                                 // lost and the document would no longer count as modified.
                                 QApplication::setActiveWindow(&form);
                                 EXPECT_EQ(form.notesed->toPlainText(), "kept old line");
                                 EXPECT_TRUE(form.notesed->document()->isModified());
                                 // Ends the showing without the cancel button, whose question
                                 // about changed text has no answer queued here.
                                 form.done(QDialog::Rejected);
                             }}));
}

TEST_F(MemoDialogFile, ModelessWindowSavesClosesAndIsForgotten) {
    int closed = 0;
    dialog.OnClose = [&] { ++closed; };
    dialog.setModal(false);
    // A modeless execute returns true as soon as the window is up, so the code below works on it
    // directly.
    ASSERT_TRUE(dialog.execute());
    Tnotesform* form = dialog.NotesDialog();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->okbutton->text(), "Save");
    EXPECT_TRUE(form->okbutton->isVisible());
    EXPECT_EQ(form->cancelbtn->text(), "Close");

    // Answers the overwrite question that the Save button raises.
    ui.answerYesNo(true);
    QTest::keyClicks(form->notesed, "saved ");
    form->okbutton->click();
    EXPECT_EQ(content(), "saved old line\n");
    // Save writes the file but leaves a modeless window open; only Close ends it.
    EXPECT_TRUE(form->isVisible());

    form->cancelbtn->click();
    // Qt deletes the window later, from the event loop. No loop is running here, so the pending
    // deletion has to be pushed through before NotesDialog can be expected to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialog.NotesDialog(), nullptr);
    EXPECT_EQ(closed, 1);

    // Without a file name there is nothing to save.
    dialog.setText("just reading");
    ASSERT_TRUE(dialog.execute());
    EXPECT_FALSE(dialog.NotesDialog()->okbutton->isVisible());
    // Closing the window itself must be reported through OnClose just as the Close button is.
    dialog.NotesDialog()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(closed, 2);
}

TEST(TssMemoDialog, TextAndFileNamePropertiesReachTheWindow) {
    FakeUserInterface ui;
    // Declared outside the block because the dialog's destructor still calls OnClose, which writes
    // to it.
    int closed = 0;
    {
        TssMemoDialog dialog(ui);
        dialog.OnClose = [&] { ++closed; };
        dialog.setFileName("/some/file.txt");
        // Text and file name exclude each other: setting the text clears the name set just before,
        // so it does not matter whether that file exists.
        dialog.setText("shown");
        EXPECT_TRUE(dialog.FileName().isEmpty());
        EXPECT_TRUE(executeWith(dialog, {[](Tnotesform& form) { form.okbutton->click(); }}));

        dialog.setText("at once");
        // After a modal showing the window is kept, and new text goes straight into it without
        // another execute.
        EXPECT_EQ(dialog.NotesDialog()->notesed->toPlainText(), "at once");
        char buffer[8];
        // "at once" has 7 characters and needs 8 with the closing zero, so a size of 8 just fits
        // and a size of 7 gives a null pointer.
        EXPECT_EQ(dialog.getcstring(buffer, 8), buffer);
        EXPECT_STREQ(buffer, "at once");
        EXPECT_EQ(dialog.getcstring(buffer, 7), nullptr);
        char big[64];
        // A size of -1 is accepted as well, so there the caller has to know that the buffer is
        // large enough.
        EXPECT_STREQ(dialog.getcstring(big, -1), "at once");

        dialog.NotesDialog()->notesed->document()->setModified(true);
        // A name of blanks counts as no name. It empties the window and resets the modified flag
        // that was set on the line above.
        dialog.setFileName("  ");
        EXPECT_EQ(dialog.NotesDialog()->notesed->toPlainText(), "");
        EXPECT_FALSE(dialog.Modified());
        // Closing a modal window with OK does not call OnClose, as the window lives on for reuse.
        EXPECT_EQ(closed, 0);
    }
    // Destroying the component frees its window and says so.
    EXPECT_EQ(closed, 1);
}

TEST(TssMemoDialog, HelpButtonAndSearchPromptFollowTheProperties) {
    FakeUserInterface ui;
    TssMemoDialog dialog(ui);
    int helped = 0;
    dialog.OnHelpButtonClick = [&] { ++helped; };
    dialog.setShowHelpButton(true);
    dialog.setShowSearchPrompt(true);
    EXPECT_TRUE(executeWith(dialog, {[](Tnotesform& form) {
                                EXPECT_TRUE(form.helpButton->isVisible());
                                EXPECT_TRUE(form.searchpromptlabel->isVisible());
                                EXPECT_EQ(form.searchpromptlabel->text(), "Ctrl-F to search");
                                // The help button only calls the handler; the window stays open,
                                // so OK is still needed to end the showing.
                                form.helpButton->click();
                                form.okbutton->click();
                            }}));
    EXPECT_EQ(helped, 1);

    // The same dialog is shown again, so its kept window has to take up the changed properties and
    // not only those of its first showing.
    dialog.setShowHelpButton(false);
    dialog.setShowSearchPrompt(false);
    EXPECT_TRUE(executeWith(dialog, {[](Tnotesform& form) {
                                EXPECT_FALSE(form.helpButton->isVisible());
                                EXPECT_FALSE(form.searchpromptlabel->isVisible());
                                form.okbutton->click();
                            }}));
}

} // namespace
} // namespace vd
