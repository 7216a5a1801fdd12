/*
 * Drives a real Tnotesform through its widgets and checks what a user would see: the status bar,
 * the selection, the clipboard, the visible windows and the loaded text. Questions and messages go
 * to a FakeUserInterface, which gives the form the answer set beforehand and records what was
 * asked, so an answer must be set before the action that asks. The search and double-click tests
 * share fixtures that prepare the text or catch opened addresses; the others build their own form.
 * All of them need a running QApplication before the first form is built.
 */
#include "fake_user_interface.h"
#include "find_dialog.h"
#include "notes_form.h"
#include "temp_dir.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>

namespace vd {
namespace {

using test::FakeUserInterface;

QString status(const Tnotesform& form) {
    return form.StatusBar1->currentMessage();
}

// textCursor() returns a copy, so moving it changes nothing on screen until setTextCursor() puts
// it back.
void moveCaret(Tnotesform& form, int position) {
    QTextCursor cursor = form.notesed->textCursor();
    cursor.setPosition(position);
    form.notesed->setTextCursor(cursor);
}

TEST(NotesFormStatus, ShowsLineColumnAndHowFullTheFieldIs) {
    FakeUserInterface ui;
    Tnotesform form(ui);
    form.setNotesText("first line\r\nsecond line");
    moveCaret(form, 0);
    EXPECT_EQ(status(form), " Line: 1  Col: 1");
    // The CR LF pair counts as one position: "first line" takes 0 to 9, the break is 10 and the
    // second line starts at 11, so 13 is its third column.
    moveCaret(form, 13);
    EXPECT_EQ(status(form), " Line: 2  Col: 3");

    form.setNotesText(QString(50, 'x'));
    form.setMaxLength(200);
    moveCaret(form, 0);
    // 50 characters of 200 allowed make 25 %. No percentage appears before a maximum length is
    // set.
    EXPECT_EQ(status(form), " Line: 1  Col: 1    25 % full");
    // The flag is a plain field, so the status bar keeps its old text until showstatus() runs.
    // Setting the text or moving the caret refreshes it without that call.
    form.ShowLineAndColNums = false;
    form.showstatus();
    EXPECT_EQ(status(form), "  25 % full");

    // Halves go to the even whole number: 12.5 gives 12, 37.5 gives 38.
    form.setMaxLength(8);
    form.setNotesText("x");
    EXPECT_EQ(status(form), "  12 % full");
    form.setNotesText("xxx");
    EXPECT_EQ(status(form), "  38 % full");

    form.ShowPercentageFull = false;
    form.showstatus();
    EXPECT_EQ(status(form), "");
}

TEST(NotesFormStatus, TypingStopsAtTheCharacterLimit) {
    FakeUserInterface ui;
    Tnotesform form(ui);
    form.show();
    form.setMaxLength(5);
    QTest::keyClicks(form.notesed, "abcdefg");
    EXPECT_EQ(form.notesed->toPlainText(), "abcde");
    // The column is that of the caret, which stands after the fifth character, hence 6 in a field
    // limited to 5.
    EXPECT_EQ(status(form), " Line: 1  Col: 6    100 % full");
}

TEST(NotesFormKeys, CtrlASelectsAllAndCtrlFOpensTheFindDialog) {
    FakeUserInterface ui;
    Tnotesform form(ui);
    form.show();
    // Qt's focus and shortcut handling depend on the active window, and show() alone does not
    // ensure that the form is it.
    QApplication::setActiveWindow(&form);
    form.setNotesText("one\ntwo");
    QTest::keyClick(form.notesed, Qt::Key_A, Qt::ControlModifier);
    // selectedText() gives a paragraph separator (U+2029) where the document has a line break, so
    // comparing with "one\ntwo" would fail.
    EXPECT_EQ(form.notesed->textCursor().selectedText(),
              QString("one") + QChar::ParagraphSeparator + "two");

    EXPECT_FALSE(form.FindDialog1->isVisible());
    QTest::keyClick(form.notesed, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(form.FindDialog1->isVisible());
    EXPECT_EQ(form.FindDialog1->y(), form.frameGeometry().top() + 40);
}

TEST(NotesFormClosing, TheFindDialogGoesWithTheWindowHoweverItCloses) {
    // Each row pairs a label for the failure output with one way to close. The last one calls
    // hide() directly, so the form cannot rely on a button or a close event to take the dialog
    // along.
    const std::pair<const char*, std::function<void(Tnotesform&)>> cases[] = {
        {"Ok", [](Tnotesform& form) { form.okbutton->click(); }},
        {"Cancel", [](Tnotesform& form) { form.cancelbtn->click(); }},
        {"Esc", [](Tnotesform& form) { QTest::keyClick(form.notesed, Qt::Key_Escape); }},
        {"close button", [](Tnotesform& form) { form.close(); }},
        {"owner hides it", [](Tnotesform& form) { form.hide(); }},
    };
    for (const auto& [way, closeWindow] : cases) {
        SCOPED_TRACE(way);
        FakeUserInterface ui;
        // A new form for each way, so that no row starts with what the previous one left behind.
        Tnotesform form(ui);
        form.show();
        form.openFindDialog();
        // Without this the last check would also pass if the dialog had never opened.
        ASSERT_TRUE(form.FindDialog1->isVisible());
        closeWindow(form);
        EXPECT_FALSE(form.isVisible());
        EXPECT_FALSE(form.FindDialog1->isVisible());
    }
}

TEST(NotesFormClosing, AWindowThatStaysOpenKeepsItsFindDialog) {
    test::TempDir dir;
    FakeUserInterface ui;
    Tnotesform form(ui);
    form.FileName = QString::fromStdString(dir.write("notes.txt", "old"));
    form.show();
    // Typing marks the document as modified, which is what makes close() ask. The answer must be
    // ready by then because the question is put and answered inside that call.
    QTest::keyClicks(form.notesed, "new ");
    form.openFindDialog();
    ui.answerYesNo(false);
    form.close();
    EXPECT_EQ(ui.last().title, "Text has been changed.  Are you sure you want to cancel?");
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.FindDialog1->isVisible());
}

// The text has "ABC" at positions 3 and 10: the first line and its break take 0 to 6, so the
// second line starts at 7. The search text is in lower case, so hits depend on case being ignored.
class NotesFormSearch : public ::testing::Test {
protected:
    void SetUp() override {
        form.setNotesText("xx ABC\nyy ABC");
        form.FindDialog1->setFindText("abc");
    }
    // Clicking the button from code works while the dialog is hidden, so most searches here never
    // show it.
    void findNext() { form.FindDialog1->findNextButton->click(); }
    int selectionStart() const { return form.notesed->textCursor().selectionStart(); }
    QString selection() const { return form.notesed->textCursor().selectedText(); }

    // Must stay above the form, which takes a reference to it and so has to be destroyed first.
    FakeUserInterface ui;
    Tnotesform form{ui};
};

TEST_F(NotesFormSearch, FindsEachHitInTurnAndOffersToStartAgain) {
    findNext();
    EXPECT_EQ(selectionStart(), 3);
    EXPECT_EQ(selection(), "ABC");
    findNext();
    EXPECT_EQ(selectionStart(), 10);
    // The caret ends up behind the hit, at 13, which is column 13 - 7 + 1 = 7 of the second line.
    EXPECT_EQ(status(form), " Line: 2  Col: 7");

    ui.answerYesNo(true);
    // Nothing follows position 10. After a yes, the same click goes on to search from the top and
    // selects the hit at 3.
    findNext();
    ASSERT_EQ(ui.entries.size(), 1u);
    EXPECT_EQ(ui.last().title, "Item not found. Start again at the beginning?");
    EXPECT_EQ(selectionStart(), 3);

    findNext();
    // Shown first so that the check below proves that a no hides the dialog. The selection stays
    // on the last hit.
    form.FindDialog1->show();
    ui.answerYesNo(false);
    findNext();
    EXPECT_EQ(ui.entries.size(), 2u);
    EXPECT_FALSE(form.FindDialog1->isVisible());
    EXPECT_EQ(selectionStart(), 10);
}

TEST_F(NotesFormSearch, CtrlFStartsTheSearchAgainFromTheTop) {
    findNext();
    findNext();
    EXPECT_EQ(selectionStart(), 10);
    // Two hits are used up, so without the fresh start the next search would ask whether to begin
    // again; the empty message list shows that it did not.
    form.openFindDialog();
    findNext();
    EXPECT_EQ(selectionStart(), 3);
    EXPECT_TRUE(ui.entries.empty());
}

TEST_F(NotesFormSearch, TextThatIsNotThereIsReported) {
    // With case respected there is no hit at all, and a plain message takes the place of the
    // question about starting again.
    form.FindDialog1->setMatchCase(true);
    findNext();
    EXPECT_EQ(ui.messageTitles(), std::vector<std::string>{"Could not find \"abc\""});
    form.FindDialog1->setFindText("");
    findNext();
    EXPECT_EQ(ui.last().title, "Could not find \"\"");

    // Only a to z are folded: "é" does not match "É".
    form.setNotesText("CAFÉ");
    form.FindDialog1->setMatchCase(false);
    form.FindDialog1->setFindText("café");
    findNext();
    EXPECT_EQ(ui.last().title, "Could not find \"café\"");
    // This hit proves that case is ignored now, so the miss before it came from the accented
    // letter alone.
    form.FindDialog1->setFindText("caf");
    findNext();
    EXPECT_EQ(selection(), "CAF");
}

// Records the addresses handed to the desktop instead of opening them.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

class NotesFormDoubleClick : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt calls the handler by the slot's name, which is why the recorder needs Q_OBJECT and a
        // public slot called "open".
        QDesktopServices::setUrlHandler("mailto", &recorder, "open");
        QDesktopServices::setUrlHandler("http", &recorder, "open");
        form.show();
    }
    void TearDown() override {
        // Handlers are registered for the whole application; left in place, they would outlast the
        // recorder they point to.
        QDesktopServices::unsetUrlHandler("mailto");
        QDesktopServices::unsetUrlHandler("http");
    }
    void doubleClickAt(int position) {
        // A separate cursor on the same document finds the spot without moving the form's caret.
        // cursorRect() gives viewport coordinates, so the click goes to the viewport and not to
        // the edit field itself.
        QTextCursor cursor(form.notesed->document());
        cursor.setPosition(position);
        QTest::mouseDClick(form.notesed->viewport(), Qt::LeftButton, {},
                           form.notesed->cursorRect(cursor).center());
    }

    UrlRecorder recorder;
    FakeUserInterface ui;
    Tnotesform form{ui};
};

TEST_F(NotesFormDoubleClick, AnAddressIsOfferedAsEmailOrWebPage) {
    form.setNotesText("write to joe@example.com or see www.example.org today");
    ui.answerYesNo(true);
    // Position 12 is the "@". The whole address from 9 to 23 is taken, not just the word on one
    // side of it.
    doubleClickAt(12);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "joe@example.com");
    EXPECT_EQ(ui.last().title, "Create email to joe@example.com ?");

    // The address reaches the clipboard even when the offer to open it is declined.
    ui.answerYesNo(false);
    doubleClickAt(40);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "www.example.org");
    EXPECT_EQ(ui.last().title, "Open web URL:\nwww.example.org ?");
    ui.answerYesNo(true);
    doubleClickAt(40);

    ASSERT_EQ(recorder.opened.size(), 2u);
    EXPECT_EQ(recorder.opened[0], QUrl("mailto:joe@example.com"));
    EXPECT_EQ(recorder.opened[1], QUrl("http://www.example.org"));
}

TEST_F(NotesFormDoubleClick, OtherSelectionsAreOnlyCopied) {
    form.setNotesText("plain words a@b c");
    doubleClickAt(2);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "plain");

    // A selection with a blank in it offers nothing, however it looks.
    QTextCursor cursor = form.notesed->textCursor();
    cursor.setPosition(12);
    cursor.setPosition(17, QTextCursor::KeepAnchor);
    form.notesed->setTextCursor(cursor);
    // Called directly because a real double-click would first replace the selection made above.
    form.notesedDblClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a@b c");
    EXPECT_TRUE(ui.entries.empty());
    EXPECT_TRUE(recorder.opened.empty());
}

TEST(NotesFormLayout, ResizingKeepsTheMarginsAndTheReadOnlyOkButtonInCancelsPlace) {
    FakeUserInterface ui;
    Tnotesform form(ui);
    form.show();
    form.setReadOnlyLayout(true);
    form.resize(700, 500);
    EXPECT_EQ(form.notesed->x(), 15);
    // 700 less a margin of 15 on both sides.
    EXPECT_EQ(form.notesed->width(), 670);
    EXPECT_EQ(form.okbutton->x(), form.cancelbtn->x());
    EXPECT_EQ(form.cancelbtn->x() + form.cancelbtn->width(), 700 - 19);
    EXPECT_FALSE(form.cancelbtn->isVisible());
    EXPECT_EQ(form.okbutton->y() + form.okbutton->height(), 500 - 31);

    // The buttons move back at once, without another resize.
    form.setReadOnlyLayout(false);
    EXPECT_TRUE(form.cancelbtn->isVisible());
    EXPECT_EQ(form.okbutton->x(), 700 - 230);
}

TEST(NotesFormFile, LoadfileReadsEveryKindOfLineBreakAndIgnoresMissingFiles) {
    FakeUserInterface ui;
    Tnotesform form(ui);
    form.setNotesText("kept");
    // A failed load leaves both the text and FileName as they were.
    form.Loadfile("/nonexistent/notes.txt");
    EXPECT_EQ(form.notesed->toPlainText(), "kept");
    EXPECT_TRUE(form.FileName.isEmpty());

    test::TempDir dir;
    const QString file =
        QString::fromStdString(dir.write("notes.txt", "one\r\ntwo\nthree\rfour\r\n"));
    form.Loadfile(file);
    // CR LF, LF and a lone CR each become one break, and the break at the end of the file adds no
    // empty last line.
    EXPECT_EQ(form.notesed->toPlainText(), "one\ntwo\nthree\nfour");
    EXPECT_EQ(form.FileName, file);
    EXPECT_FALSE(form.notesed->document()->isModified());
}

} // namespace
} // namespace vd

#include "notes_form_test.moc"
