/*
 * Drives the help display and the help window around it with simulated clicks, moves and keys,
 * then checks the caret, scroll line, history, contents list and reported messages. Both fixtures
 * hand the code under test a fake user interface, so questions and messages become entries to
 * inspect instead of boxes that wait for a user. Display tests work on a bare display, while
 * window tests set a page on the help object first and reach the window once Execute has made it.
 * Closed windows are deleted later by the event loop, so tests that look past a close run those
 * deletions themselves. The last two tests check the real help page, first as source text and then
 * as shown.
 */
#include "fake_user_interface.h"
#include "help_dialog.h"
#include "help_display.h"
#include "help_find_dialog.h"
#include "html_color.h"
#include "ss_help_dialog.h"
#include "temp_dir.h"
#include "vardock_help.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vd {
namespace {

// A page long enough to scroll: numbered lines between a link at the top and its anchor below.
QString LongPage(const QString& top, const QString& bottom) {
    QString html = top;
    for (int i = 1; i <= 80; ++i)
        html += QStringLiteral("Line %1<br>").arg(i);
    return html + bottom;
}

// Deletes windows whose close asked for deletion, as the event loop would.
void ProcessDeferredDeletes() {
    // Qt holds deferred deletes back until control returns to an event loop, which a test body
    // never does by itself. Asking for this event type by name runs them now, and the null
    // receiver means for all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A shown display of fixed size with its outlets replaced: messages go to ui, opened links to a
// list. The display is declared last and so destroyed first, while the objects it was given
// pointers to still exist.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = std::make_unique<THelpDisplay>();
        display->setUserInterface(&ui);
        // Recording the URL and returning true plays an opener that succeeded, so no browser or
        // viewer starts during a test.
        display->setUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        display->setStatusBar(&status);
        // Clicks and scroll lines depend on the layout, so the size is fixed and the display shown
        // before a test sets a page.
        display->resize(400, 300);
        display->show();
    }

    // A point inside the given character of the view.
    QPoint PointOf(int character) const {
        // Takes the caret rectangles before and after the character and returns the middle between
        // them. Both must lie on the same line, so this doesn't suit the last character of a line,
        // and the position after the character must exist.
        QTextCursor c(display->document());
        c.setPosition(character);
        const QRect left = display->cursorRect(c);
        c.setPosition(character + 1);
        const QRect right = display->cursorRect(c);
        return {(left.left() + right.left()) / 2, left.center().y()};
    }

    // First occurrence, with case observed; -1 when the text is absent. The index serves as a
    // document position because the plain text has one character for each position.
    int PositionOf(const QString& text) const {
        return static_cast<int>(display->toPlainText().indexOf(text));
    }

    // The viewport gets the event, as it is the child widget that receives the mouse in a Qt
    // scroll area; PointOf gives its coordinates too.
    void ClickOn(int character) {
        QTest::mouseClick(display->viewport(), Qt::LeftButton, {}, PointOf(character));
    }

    test::FakeUserInterface ui;
    QStatusBar status;
    std::vector<QUrl> opened;
    std::unique_ptr<THelpDisplay> display;
};

TEST_F(DisplayTest, HistoryKeepsTheNewestTenPositionsAndSkipsRepeats) {
    // A cleared history isn't empty: it holds position 0, the top of the page.
    display->Clear();
    EXPECT_EQ(display->History(), std::vector<int>{0});
    for (int position = 1; position <= 11; ++position)
        display->AddToHistory(position);
    // With the initial 0, twelve positions went in; the newest ten stay, so 0 and 1 have dropped
    // off the end. The pointer counts from 1 at the newest entry.
    EXPECT_EQ(display->History(), (std::vector<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    EXPECT_EQ(display->HistoryPointer(), 1);

    // The repeat of the newest position must not push out the 2 at the end.
    display->AddToHistory(11);
    EXPECT_EQ(display->History().size(), 10u);
    EXPECT_EQ(display->History().front(), 11);

    // The same with room to spare: a full list has ten entries whether or not a repeat was added,
    // but here a second 7 would show.
    display->Clear();
    display->AddToHistory(7);
    display->AddToHistory(7);
    EXPECT_EQ(display->History(), (std::vector<int>{7, 0}));
}

TEST_F(DisplayTest, BackAndForwardsStopAtTheEndsOfTheHistory) {
    // Setting a page leaves 0 in the history, so the list becomes 30, 20, 10, 0 and Back can go
    // three steps.
    display->setHTML(LongPage({}, {}));
    for (int position : {10, 20, 30})
        display->AddToHistory(position);
    // Already at the newest entry, so the caret stays at 30.
    display->HistoryGoForwards();
    EXPECT_EQ(display->CaretPosition(), 30);
    // The fourth Back finds nothing older and stays at 0.
    for (int expected : {20, 10, 0, 0}) {
        display->HistoryGoBack();
        EXPECT_EQ(display->CaretPosition(), expected);
    }
    // The pointer stopped at the fourth and oldest entry. Had the extra Back moved it past the
    // end, the next Forwards would not arrive at 10.
    EXPECT_EQ(display->HistoryPointer(), 4);
    display->HistoryGoForwards();
    EXPECT_EQ(display->CaretPosition(), 10);
}

TEST_F(DisplayTest, NewContentScrollsToTheTopUnlessRefreshing) {
    const QString page = LongPage({}, LongPage({}, {}));
    display->setHTML(page);
    display->ScrollToLine(10);
    display->setRefreshing(true);
    display->setHTML(page);
    EXPECT_EQ(display->GetScrollLine(), 10);
    display->setRefreshing(false);
    display->setHTML(page);
    EXPECT_EQ(display->GetScrollLine(), 0);
}

TEST_F(DisplayTest, AClickOnAnInPageLinkJumpsAndBackReturns) {
    // The link says Target and the anchor target: names match regardless of case. The 80 lines
    // above the anchor put it out of view, and the 80 below let its line reach the top.
    display->setHTML(LongPage("<a href=\"#Target\">Go there</a><br>",
                              LongPage("<a name=\"target\"></a>Target text<br>", {})));
    const int link = PositionOf("Go there");
    const int anchor = PositionOf("Target text");
    ASSERT_GE(link, 0);
    ASSERT_GT(anchor, link);
    ASSERT_EQ(display->GetScrollLine(), 0);

    ClickOn(link + 3);
    EXPECT_EQ(display->CaretPosition(), anchor);
    EXPECT_EQ(display->GetScrollLine(), display->LineFromChar(anchor));
    EXPECT_GT(display->verticalScrollBar()->value(), 0);
    // The place left is recorded below the place reached, which is what lets Back return to the
    // link. A click in the middle of character link + 3 puts the caret behind it, hence link + 4.
    EXPECT_EQ(display->History(), (std::vector<int>{anchor, link + 4, 0}));

    display->HistoryGoBack();
    EXPECT_EQ(display->CaretPosition(), link + 4);
    // Back restores the view as well as the caret: the link's line is at the top of the page
    // again.
    EXPECT_EQ(display->GetScrollLine(), 0);
    display->HistoryGoForwards();
    EXPECT_EQ(display->CaretPosition(), anchor);
    EXPECT_EQ(display->GetScrollLine(), display->LineFromChar(anchor));
}

TEST_F(DisplayTest, ClicksOffALinkDoNothing) {
    // Underlined and bold text may look like a link without being one, so neither look may count
    // as a target. The real link in the page shows that links are present while these clicks do
    // nothing.
    display->setHTML(LongPage("Plain <u>underlined</u> <b><u>bold link</u></b><br>"
                              "<a href=\"#away\">x</a>",
                              "<a name=\"away\"></a>Away"));
    for (const char* text : {"Plain", "underlined", "bold link"}) {
        SCOPED_TRACE(text);
        ClickOn(PositionOf(text) + 1);
        EXPECT_EQ(display->GetScrollLine(), 0);
        EXPECT_EQ(display->History(), std::vector<int>{0});
    }
    EXPECT_TRUE(ui.entries.empty());
    EXPECT_TRUE(opened.empty());
}

TEST_F(DisplayTest, FileImageAndWebLinksAreOpenedOrReported) {
    test::TempDir dir;
    const QString existing = QString::fromStdString(dir.write("notes.txt", "x"));
    // This file exists while the page is set and is removed before the click, so the report must
    // reflect the disk at the time of the click.
    const QString deleted = QString::fromStdString(dir.write("gone.txt", "x"));
    display->setHTML("<a href=\"" + existing + "\">Notes</a><br><a href=\"" + deleted +
                     "\">Gone</a><br><img src=\"" + existing +
                     "x\" alt=\"Pic\"><br><a href=\"www.example.com\">Web</a><br>"
                     "<a href=\"javascript:alert(1)\">Script</a>");
    QFile::remove(deleted);

    ClickOn(PositionOf("Notes"));
    ASSERT_EQ(opened.size(), 1u);
    // A plain path in a link reaches the opener as a local file URL.
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(existing));

    ClickOn(PositionOf("Gone"));
    ASSERT_EQ(ui.entries.size(), 1u);
    EXPECT_EQ(ui.last().title, ("File not found:\n\n" + deleted).toStdString());

    // The image's source is the existing path with an x added, so it names no file. Clicking its
    // alternative text reports it as an image, worded differently from a missing link target.
    ClickOn(PositionOf("Pic"));
    ASSERT_EQ(ui.entries.size(), 2u);
    EXPECT_EQ(ui.last().title, ("File (image) not found:\n\n" + existing + "x").toStdString());

    ClickOn(PositionOf("Web"));
    ASSERT_EQ(opened.size(), 2u);
    // A target that starts with www and has no scheme gets http in front.
    EXPECT_EQ(opened[1], QUrl("http://www.example.com"));

    ClickOn(PositionOf("Script"));
    // The script link must not reach the opener, so the count stays at the two from before.
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(DisplayTest, TheStatusBarShowsTheTargetUnderThePointer) {
    display->setHTML("Text <a href=\"https://example.com/\">link</a>");
    // The offset of one puts the pointer inside the word, clear of the link's edge.
    QTest::mouseMove(display->viewport(), PointOf(PositionOf("link") + 1));
    EXPECT_EQ(status.currentMessage(), "https://example.com/");
    EXPECT_EQ(display->viewport()->cursor().shape(), Qt::PointingHandCursor);
    // Moving on to plain text has to undo both effects, or the status bar would go on naming a
    // link the pointer has left.
    QTest::mouseMove(display->viewport(), PointOf(1));
    EXPECT_EQ(status.currentMessage(), "");
    EXPECT_EQ(display->viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(DisplayTest, MarginsAreCentimetresOfTheScreen) {
    const QTextFrameFormat initial = display->document()->rootFrame()->frameFormat();
    // Read before any page is set, so these are the display's own defaults: 0.3 cm on the left and
    // 0.9 cm on the right.
    EXPECT_EQ(initial.leftMargin(), display->MarginPixels(0.3));
    EXPECT_EQ(initial.rightMargin(), display->MarginPixels(0.9));
    // 2.54 cm is one inch, so it must come to exactly the screen's dots per inch; at 96 dpi one
    // centimetre is about 38 pixels.
    EXPECT_EQ(display->MarginPixels(2.54), display->logicalDpiX());
    display->setLeftMargin(1.0);
    // A negative right margin means the same as the left one, here 1 cm.
    display->setRightMargin(-1);
    display->setHTML("text");
    const QTextFrameFormat f = display->document()->rootFrame()->frameFormat();
    EXPECT_EQ(f.leftMargin(), display->MarginPixels(1.0));
    EXPECT_EQ(f.rightMargin(), f.leftMargin());
}

TEST_F(DisplayTest, ContentsMarkersAndLoadingFromFiles) {
    display->Clear();
    // A marker whose text contains a double quote is dropped without an entry.
    display->AddContentsMarker("Has \"quote\"");
    EXPECT_TRUE(display->Contents().empty());
    display->AddText("Intro ");
    // Leading blanks are removed from the entry's text, and its position is the length of the text
    // so far: "Intro " has 6 characters.
    display->AddContentsMarker("  Later");
    ASSERT_EQ(display->Contents().size(), 1u);
    EXPECT_EQ(display->Contents()[0].text, "Later");
    EXPECT_EQ(display->Contents()[0].position, 6);

    test::TempDir dir;
    // The page names its style sheet without a folder, so the red heading below proves that the
    // name is resolved against the page's own folder.
    dir.write("help/style.css", "h2 { color: red }");
    const std::string page = dir.write(
        "help/page.html", "<link rel=stylesheet href=style.css><a name=\"Contents:Start\"></a>"
                          "<h2>Red</h2>");
    ASSERT_TRUE(display->LoadHTMLFromFile(QString::fromStdString(page), true));
    // Just one entry, from the page's own anchor: the marker added by hand before went with the
    // old content.
    ASSERT_EQ(display->Contents().size(), 1u);
    QTextCursor c(display->document());
    // A Qt cursor reports the format of the character before it, so one past the start gives the
    // colour of the first letter.
    c.setPosition(PositionOf("Red") + 1);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(255, 0, 0));

    // A failed load gives both signs: the false result for the caller and a message for the user.
    const QString missing = QString::fromStdString(dir.file("nope.html"));
    EXPECT_FALSE(display->LoadHTMLFromFile(missing, true));
    EXPECT_EQ(ui.last().title, ("File not found.\n\n" + missing).toStdString());
}

// Each test gets a fresh help object; its window exists from Execute until the close has been
// carried through. The fake interface is declared before help, so it outlives the object that
// points to it.
class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override { help.setUserInterface(&ui); }
    // A window closed at the end of a test may still await deletion; running it here keeps it out
    // of the next test.
    void TearDown() override { ProcessDeferredDeletes(); }

    // Null before the first Execute and again after the window's deletion, so tests fetch it anew
    // instead of keeping an old pointer across a close.
    Thelpdialog* Window() const { return help.Dialog(); }

    static QString ContentsPage() {
        // Gives two contents entries, "Usage" and "- Details": the blank after the colon is
        // dropped, the dash kept. The word apple occurs twice, for the search tests, and the long
        // tail lets Details scroll to the top.
        return "<h1>Title</h1><a name=\"Contents:Usage\"></a><h2>Usage</h2>"
               "<p>apple one</p><p>pear</p><p>apple two</p>"
               "<a name=\"Contents: - Details\"></a><h2>Details</h2>" +
               LongPage({}, "<p>End</p>");
    }

    test::FakeUserInterface ui;
    TssHelpDialog help;
};

TEST_F(HelpWindowTest, PendingPageIsRenderedWhenTheWindowIsMadeAndShownOnce) {
    EXPECT_TRUE(help.IsEmpty());
    EXPECT_FALSE(help.HelpDialogCreated());
    help.setTitle("Vardock Help");
    help.setHTML(ContentsPage());
    EXPECT_TRUE(help.IsEmpty()); // pending until a window exists
    // True says that this call made and showed a window.
    EXPECT_TRUE(help.Execute());
    ASSERT_TRUE(Window());
    EXPECT_TRUE(help.Visible());
    EXPECT_FALSE(help.IsEmpty());
    EXPECT_EQ(Window()->windowTitle(), "Vardock Help");
    EXPECT_TRUE(Window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(Window()->HelpDisplay->toPlainText().contains("apple one"));
    EXPECT_EQ(Window()->contentslb->count(), 2);
    EXPECT_EQ(Window()->contentslb->item(1)->text(), "- Details");
    EXPECT_FALSE(Window()->contentslb->isHidden());
    EXPECT_FALSE(Window()->contentslabel->isHidden());
    // The list takes the left side, and the display begins 15 pixels to the right of its edge.
    EXPECT_EQ(Window()->HelpDisplay->x(),
              Window()->contentslb->x() + Window()->contentslb->width() + 15);

    // A second Help command only brings the open window to the front.
    Thelpdialog* first = Window();
    EXPECT_FALSE(help.Execute());
    EXPECT_EQ(Window(), first);
}

TEST_F(HelpWindowTest, APageWithoutContentsHidesTheListAndTheDisplayFillsTheWidth) {
    help.setHTML("<h1>Plain</h1><p>No anchors here.</p>");
    help.Execute();
    Thelpdialog* w = Window();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->contentslb->isHidden());
    EXPECT_TRUE(w->contentslabel->isHidden());
    // The display moves over to where the list would start and leaves the same margin on the right
    // as on the left.
    EXPECT_EQ(w->HelpDisplay->x(), w->contentslb->x());
    EXPECT_EQ(w->HelpDisplay->x() + w->HelpDisplay->width(), w->width() - w->contentslb->x());
    // Close lines up with the display's right edge, one pixel further out.
    EXPECT_EQ(w->closebtn->x() + w->closebtn->width(),
              w->HelpDisplay->x() + w->HelpDisplay->width() + 1);
}

TEST_F(HelpWindowTest, ContentsEntriesAndTopicsJumpToTheirSection) {
    help.setHTML(ContentsPage());
    help.Execute();
    Thelpdialog* w = Window();
    // Each list entry carries the document position of its section as user data, which is where a
    // jump must put the caret.
    const int details = w->contentslb->item(1)->data(Qt::UserRole).toInt();

    // Blanks around a topic and its case don't matter: this finds "- Details".
    help.JumpToTopic("  - details ");
    EXPECT_TRUE(ui.entries.empty());
    EXPECT_EQ(w->HelpDisplay->CaretPosition(), details);
    EXPECT_EQ(w->contentslb->currentRow(), 1);
    EXPECT_EQ(w->HelpDisplay->GetScrollLine(), w->HelpDisplay->LineFromChar(details));

    help.JumpToTopic("DETAILS"); // the entry's own text counts, dash included
    ASSERT_EQ(ui.entries.size(), 1u);
    EXPECT_EQ(ui.last().title, "Topic not found");
    // A topic that isn't found leaves the caret where it was.
    EXPECT_EQ(w->HelpDisplay->CaretPosition(), details);

    // Clicking an entry jumps and records the place.
    const QRect first = w->contentslb->visualItemRect(w->contentslb->item(0));
    QTest::mouseClick(w->contentslb->viewport(), Qt::LeftButton, {}, first.center());
    const int usage = w->contentslb->item(0)->data(Qt::UserRole).toInt();
    EXPECT_EQ(w->HelpDisplay->CaretPosition(), usage);
    EXPECT_EQ(w->HelpDisplay->History().front(), usage);
    // The topic jump before the click was recorded too, so one Back from Usage lands on Details.
    w->backbtnClick();
    EXPECT_EQ(w->HelpDisplay->CaretPosition(), details);
    w->ForwardsbtnClick();
    EXPECT_EQ(w->HelpDisplay->CaretPosition(), usage);
}

TEST_F(HelpWindowTest, TheContentsListFollowsBackForwardsAndLinks) {
    // The contents anchor and the link's anchor stand at the same spot, so following the link must
    // also select the second entry, though the list itself was not used.
    help.setHTML("<a href=\"#details\">See the details</a><br>"
                 "<a name=\"Contents:Usage\"></a><h2>Usage</h2>" +
                 LongPage({}, "<a name=\"Contents: - Details\"></a><a name=\"details\"></a>"
                              "<h2>Details</h2>" +
                                  LongPage({}, "<p>End</p>")));
    help.Execute();
    Thelpdialog* w = Window();
    ASSERT_EQ(w->contentslb->count(), 2);

    // A link within the page.
    const int link = static_cast<int>(w->HelpDisplay->toPlainText().indexOf("See the details"));
    // The click needs the link's line in view, since the cursor's rectangle is relative to the
    // viewport.
    w->HelpDisplay->ScrollToTop();
    QTextCursor c(w->HelpDisplay->document());
    c.setPosition(link + 2);
    QTest::mouseClick(w->HelpDisplay->viewport(), Qt::LeftButton, {},
                      w->HelpDisplay->cursorRect(c).center());
    EXPECT_EQ(w->contentslb->currentRow(), 1);
    // Clicking an entry, then Back and Forwards.
    QTest::mouseClick(w->contentslb->viewport(), Qt::LeftButton, {},
                      w->contentslb->visualItemRect(w->contentslb->item(0)).center());
    EXPECT_EQ(w->contentslb->currentRow(), 0);
    // The history is now Usage, Details, the link, top, newest first. Two Backs reach the link,
    // which is above both sections and so selects no row; two Forwards return through Details (row
    // 1) to Usage (row 0).
    struct Step {
        void (Thelpdialog::*command)();
        int row; // -1: before the first section
    } steps[] = {
        {&Thelpdialog::backbtnClick, 1},
        {&Thelpdialog::backbtnClick, -1},
        {&Thelpdialog::ForwardsbtnClick, 1},
        {&Thelpdialog::ForwardsbtnClick, 0},
    };
    for (const auto& step : steps) {
        (w->*step.command)();
        EXPECT_EQ(w->contentslb->currentRow(), step.row)
            << "caret at " << w->HelpDisplay->CaretPosition();
    }
}

TEST_F(HelpWindowTest, NoContentsEntryIsCut) {
    const QString longEntry = "A very long contents entry that is wider than the contents list";
    help.setHTML("<a name=\"Contents:" + longEntry + "\"></a><h2>x</h2>" +
                 "<a name=\"Contents:Short\"></a><h2>y</h2>");
    help.Execute();
    Thelpdialog* w = Window();
    QFont pixelFont = w->contentslb->font();
    // A font far larger than usual shows whether the row height follows the font or is fixed.
    pixelFont.setPixelSize(30);
    w->contentslb->setFont(pixelFont);
    // Lays the rows out at once, so the rectangles measured next belong to the new font.
    w->contentslb->doItemsLayout();
    for (int row = 0; row < w->contentslb->count(); ++row)
        EXPECT_GE(w->contentslb->visualItemRect(w->contentslb->item(row)).height(),
                  w->contentslb->fontMetrics().height())
            << row;
    // Too wide for the list: it scrolls sideways instead of cutting the entry off.
    EXPECT_GT(w->contentslb->fontMetrics().horizontalAdvance(longEntry),
              w->contentslb->viewport()->width());
    EXPECT_NE(w->contentslb->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(HelpWindowTest, SearchFindsEachHitThenAsksToStartAgain) {
    help.setHTML(ContentsPage());
    help.Execute();
    Thelpdialog* w = Window();
    const QString text = w->HelpDisplay->toPlainText();
    const int firstApple = static_cast<int>(text.indexOf("apple"));
    // Starting one past the first hit keeps indexOf from finding the same one again.
    const int secondApple = static_cast<int>(text.indexOf("apple", firstApple + 1));

    w->findbtnClick();
    EXPECT_TRUE(w->HelpFindDialog->isVisible());
    // Written with a capital while the page has it in lower case: the search ignores case unless
    // told otherwise.
    w->HelpFindDialog->setFindText("Apple");
    w->HelpFindDialog->findnextbtn->click();
    EXPECT_EQ(w->HelpDisplay->textCursor().selectionStart(), firstApple);
    w->HelpFindDialog->findnextbtn->click();
    EXPECT_EQ(w->HelpDisplay->textCursor().selectionStart(), secondApple);
    EXPECT_EQ(w->SearchHits(), 2);

    // The answer must be in place before the click, because the question is asked and answered
    // inside it.
    ui.answerYesNo(true);
    w->HelpFindDialog->findnextbtn->click();
    ASSERT_EQ(ui.entries.size(), 1u);
    EXPECT_EQ(ui.last().kind, test::FakeUserInterface::Kind::YesNo);
    EXPECT_EQ(ui.last().title, "Item not found. Start again at the beginning?");
    // Yes goes straight on to the first hit from the top, and the count begins again at 1 instead
    // of reaching 3.
    EXPECT_EQ(w->HelpDisplay->textCursor().selectionStart(), firstApple);
    EXPECT_EQ(w->SearchHits(), 1);

    // No: the dialog closes and the caret returns to where the search began.
    w->HelpFindDialog->findnextbtn->click();
    // The click before this one moved to the second hit, so the next finds nothing and asks again,
    // this time to be told no.
    ui.answerYesNo(false);
    w->HelpFindDialog->findnextbtn->click();
    EXPECT_FALSE(w->HelpFindDialog->isVisible());
    EXPECT_EQ(w->HelpDisplay->CaretPosition(), 0);
    EXPECT_FALSE(w->HelpDisplay->textCursor().hasSelection());

    w->findbtnClick();
    // With no hit at all there is nothing to start again for, so a plain message comes instead of
    // the question.
    w->HelpFindDialog->setFindText("kiwi");
    w->HelpFindDialog->findnextbtn->click();
    EXPECT_EQ(ui.last().kind, test::FakeUserInterface::Kind::Message);
    EXPECT_EQ(ui.last().title, "Could not find \"kiwi\"");

    // Match case.
    w->HelpFindDialog->setFindText("Apple");
    // The page has apple in lower case only, so the text found before is now missing.
    w->HelpFindDialog->matchcasecb->setChecked(true);
    w->HelpFindDialog->findnextbtn->click();
    EXPECT_EQ(ui.last().title, "Could not find \"Apple\"");
}

TEST_F(HelpWindowTest, SearchMessagesOpenInFrontOfTheFindDialog) {
    help.setUserInterface(nullptr); // real message boxes
    help.setHTML(ContentsPage());
    help.Execute();
    Thelpdialog* w = Window();
    w->findbtnClick();
    w->HelpFindDialog->setFindText("kiwi");
    QWidget* owner = nullptr;
    QString title;
    // The message box runs its own event loop and holds up the click until it closes. The timer is
    // therefore set first and fires inside that loop, where it notes the box's parent and text and
    // then accepts it, which lets the click return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        owner = box->parentWidget();
        title = box->text();
        box->accept();
    });
    w->HelpFindDialog->findnextbtn->click();
    EXPECT_EQ(title, "Could not find \"kiwi\"");
    // The find dialog as parent is what keeps the box in front of it; with the help window as
    // parent it could open behind.
    EXPECT_EQ(owner, w->HelpFindDialog);
}

TEST_F(HelpWindowTest, EscClosesTheWindowAndTheNextOneKeepsItsSize) {
    help.setHTML(ContentsPage());
    help.Execute();
    Window()->resize(640, 480);
    int closes = 0;
    QObject::connect(&help, &TssHelpDialog::OnClose, [&](QObject*) { ++closes; });

    // The key goes to the display, which has to pass Esc on as a close of the whole window.
    QTest::keyClick(Window()->HelpDisplay, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(help.Visible());
    // The window counts as gone from the moment it closes, although the object itself is deleted
    // only by the call below.
    EXPECT_FALSE(help.HelpDialogCreated());
    // The size is kept in the help object, as the window that had it is about to be deleted.
    EXPECT_EQ(help.FormWidth(), 640);
    EXPECT_EQ(help.FormHeight(), 480);
    ProcessDeferredDeletes();
    EXPECT_EQ(Window(), nullptr);
    EXPECT_TRUE(help.IsEmpty()); // the page went with the window: hand it over again

    help.setHTML(ContentsPage());
    help.Execute();
    ASSERT_TRUE(Window());
    EXPECT_EQ(Window()->size(), QSize(640, 480));
    EXPECT_EQ(Window()->contentslb->count(), 2);
}

// At its smallest the row of buttons still fits: Close covers none of them.
TEST_F(HelpWindowTest, AtItsSmallestTheButtonsDoNotOverlap) {
    help.setHTML(ContentsPage());
    help.Execute();
    Window()->resize(1, 1);
    // Qt holds the size at the window's minimum; pending events run first so that the buttons are
    // at their final places.
    QApplication::processEvents();
    const QRect close = Window()->closebtn->geometry();
    const std::vector<QWidget*> row = {Window()->backbtn, Window()->Forwardsbtn, Window()->copybtn,
                                       Window()->findbtn};
    for (const QWidget* button : row) {
        // A hidden button can't be covered, and its geometry may be out of date.
        if (button->isVisible()) {
            EXPECT_FALSE(button->geometry().intersects(close))
                << button->objectName().toStdString();
        }
    }
    EXPECT_LE(close.right(), Window()->width());
}

TEST_F(HelpWindowTest, AModalWindowJumpsOnceShownAndIsDestroyedWhenItsLoopEnds) {
    // Modal, Execute returns only after the window has closed, so all checks on the open window
    // run from a timer that is set beforehand.
    help.setShowModal(true);
    help.setJumpTo(" USAGE ");
    help.setHTML(ContentsPage());
    // No caret position is negative, so a timer that never ran can't pass for a jump.
    int caretWhenClosed = -1;
    QTimer::singleShot(50, [&] {
        ASSERT_TRUE(Window());
        EXPECT_FALSE(Window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        caretWhenClosed = Window()->HelpDisplay->CaretPosition();
        Window()->close();
    });
    EXPECT_TRUE(help.Execute());
    // Null without running deferred deletes here: a modal window is destroyed before Execute
    // returns.
    EXPECT_EQ(Window(), nullptr);
    EXPECT_FALSE(help.HelpDialogCreated());
    EXPECT_GT(caretWhenClosed, 0); // the jump to Usage ran inside the modal loop
    EXPECT_TRUE(ui.entries.empty());
}

TEST_F(HelpWindowTest, KeysScrollTheDisplayBeforeTheControlsSeeThem) {
    help.setHTML(ContentsPage());
    help.Execute();
    THelpDisplay* display = Window()->HelpDisplay;
    // The list has the key first and would select a row by itself; the display scrolls one line
    // instead, and the row stays at -1.
    QTest::keyClick(Window()->contentslb, Qt::Key_Down);
    EXPECT_EQ(display->GetScrollLine(), 1);
    EXPECT_EQ(Window()->contentslb->currentRow(), -1);
    QTest::keyClick(display, Qt::Key_Up);
    EXPECT_EQ(display->GetScrollLine(), 0);
    QTest::keyClick(display, Qt::Key_End, Qt::ControlModifier);
    // Ctrl+End puts the caret at the start of the last line, not behind its last character.
    EXPECT_EQ(display->CaretPosition(), display->LineIndex(display->LineCount() - 1));
    EXPECT_GT(display->GetScrollLine(), 0);
    QTest::keyClick(display, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(display->GetScrollLine(), 0);
    EXPECT_EQ(display->CaretPosition(), 0);
}

TEST_F(HelpWindowTest, CopyTakesTheVisibleLinesOnly) {
    help.setHTML(LongPage("<p>First line</p>", {}));
    help.Execute();
    THelpDisplay* display = Window()->HelpDisplay;
    display->ScrollLineToTop(3, 0, false);
    // Emptied first, so that text from an earlier copy can't satisfy the checks.
    QApplication::clipboard()->clear();
    Window()->copybtnClick();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(display->LineText(3) + "\n"));
    EXPECT_FALSE(copied.contains("First line"));
    EXPECT_FALSE(copied.contains("Line 80"));
    EXPECT_EQ(copied.count('\n'), display->LineAtY(display->viewport()->height() - 4) - 3 + 1);
}

TEST_F(HelpWindowTest, WithoutCopyingThereIsNoCopyButtonAndCtrlCIsRefused) {
    help.setAllowCopy(false);
    help.setHTML(ContentsPage());
    help.Execute();
    Thelpdialog* w = Window();
    EXPECT_TRUE(w->copybtn->isHidden());
    QApplication::clipboard()->setText("before");
    QTest::keyClick(w->HelpDisplay, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ui.last().title, "Sorry, copying text not enabled.");
    // A refused copy also empties the clipboard: the earlier text is gone, not merely left alone.
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    // Shift+Down would normally extend a selection; without copying, none may be made.
    QTest::keyClick(w->HelpDisplay, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_FALSE(w->HelpDisplay->textCursor().hasSelection());
}

TEST_F(HelpWindowTest, DarkModeColoursTheWindow) {
    help.setDarkMode(true);
    help.setHTML(ContentsPage());
    help.Execute();
    Thelpdialog* w = Window();
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(0x22, 0x22, 0x22));
    EXPECT_EQ(w->HelpDisplay->palette().color(QPalette::Base), QColor(0x22, 0x22, 0x22));
    EXPECT_EQ(w->HelpDisplay->palette().color(QPalette::Text), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(w->contentslb->palette().color(QPalette::Text), QColor(Qt::white));
}

TEST_F(HelpWindowTest, HeadingsAndLinksReadWellOnADarkPalette) {
    // Navy nearly vanishes on this base: by the WCAG formula their contrast is about 1.0, where 1
    // means no difference.
    const QColor darkBase(0x20, 0x20, 0x28);
    help.setHTML("<h1><font color=\"navy\">Navy heading</font></h1>"
                 "<a href=\"#x\">A blue link</a><br><a name=\"x\"></a>"
                 "<font color=\"#FFFF00\">Yellow</font>");
    help.Execute();
    Thelpdialog* w = Window();
    QPalette dark = w->HelpDisplay->palette();
    dark.setColor(QPalette::Base, darkBase);
    dark.setColor(QPalette::Text, Qt::white);
    // The page is already rendered, so the new palette alone must cause its colours to be
    // adjusted.
    w->HelpDisplay->setPalette(dark);
    auto colourAt = [&](const QString& text) {
        QTextCursor c(w->HelpDisplay->document());
        // One past the start, so that the cursor reports the format of the first letter.
        c.setPosition(static_cast<int>(w->HelpDisplay->toPlainText().indexOf(text)) + 1);
        return c.charFormat().foreground().color();
    };
    for (const char* text : {"Navy heading", "A blue link", "Yellow"})
        EXPECT_GE(ContrastRatio(colourAt(text), darkBase), 3.0) << text;
    // Yellow already stands out on the dark base, so only colours that fall short are changed.
    EXPECT_EQ(colourAt("Yellow"), QColor(0xFF, 0xFF, 0x00)) << "readable colours stay";
    EXPECT_GT(colourAt("A blue link").blue(), colourAt("A blue link").red()) << "still blue";

    // Back on a light palette the page's own colours return.
    dark.setColor(QPalette::Base, Qt::white);
    w->HelpDisplay->setPalette(dark);
    // Exact navy again, which works only if adjusting starts from the page's colours and not from
    // the ones last shown.
    EXPECT_EQ(colourAt("Navy heading"), QColor(0, 0, 0x80));
}

// Source line breaks vanish in rendering, so running text that continues on the next line must
// end in a blank, or its last word is glued to the next line's first.
TEST(VardockHelp, NoWordsAreJoinedAcrossSourceLines) {
    const QStringList lines = VardockHelpHTML().split('\n');
    // Guards the loop: an empty or very short page would pass without a single line being
    // compared.
    ASSERT_GT(lines.size(), 100);
    bool inPre = false;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString& line = lines[i];
        // The flag is updated before the line is judged: a line that opens a pre block is already
        // exempt, and the one that closes it is checked again.
        if (line.contains("<pre>"))
            inPre = true;
        if (line.contains("</pre>"))
            inPre = false;
        const QString next = lines[i + 1];
        // A joint is harmless in a pre block, beside an empty line, after a blank, or between two
        // tags, where no words meet.
        if (inPre || line.isEmpty() || next.isEmpty() || line.endsWith(' ') ||
            (line.endsWith('>') && next.startsWith('<')))
            continue;
        // Recorded without ending the test, so one run lists every joint; i + 1 gives the line
        // number counted from 1.
        ADD_FAILURE() << "line " << i + 1 << " runs into the next: " << line.toStdString();
    }
}

TEST(VardockHelp, ThePageOpensWithItsContentsAndEveryInPageLinkResolves) {
    QWidget owner;
    test::FakeUserInterface ui;
    TssHelpDialog* help = ShowVardockHelp(&owner, &ui);
    ASSERT_TRUE(help);
    // A second call reuses the help object made for this owner.
    EXPECT_EQ(help, ShowVardockHelp(&owner, &ui));
    ASSERT_TRUE(help->Visible());
    Thelpdialog* w = help->Dialog();
    EXPECT_EQ(w->windowTitle(), "Vardock Help");

    QStringList entries;
    for (int i = 0; i < w->contentslb->count(); ++i)
        entries << w->contentslb->item(i)->text();
    // Compares names and order, so a section added, renamed or moved in the help page needs the
    // same change here.
    EXPECT_EQ(entries,
              (QStringList{"Overview", "Usage", "Command line parameters", "Notes",
                           "Recovery Records", "Recovery of Damaged Archives",
                           "Restoring from archives", "Disclaimer", "Contact", "Change log"}));

    for (int i = 0; i < w->contentslb->count(); ++i)
        EXPECT_LE(w->contentslb->fontMetrics().horizontalAdvance(entries[i]),
                  w->contentslb->viewport()->width())
            << "clipped: " << entries[i].toStdString();

    // The map holds link targets and anchor names alike: a link stored as "#usage" needs an entry
    // "usage", found by dropping its first character.
    const TLinkMap& links = w->HelpDisplay->LinkMap();
    for (const TLinkEntry& e : links) {
        if (e.str.startsWith('#')) {
            SCOPED_TRACE(e.str.toStdString());
            EXPECT_TRUE(FindLinkString(links, e.str.mid(1)));
            // A link of length 0 would cover no text and could not be clicked.
            EXPECT_GT(e.rec.Length, 0);
        }
    }

    const QString text = w->HelpDisplay->toPlainText();
    for (const char* option : {"-rarexe", "-origarchive", "-path", "-incremarchive", "-excludeext",
                               "-excludedir", "-gdriveurl", "-pw", "-recursive", "-maxcompress",
                               "-recoveryrecord", "-readshared", "-run", "-createbase", "-quit",
                               "-console", "~/.config/QuenfoldSoftware/Vardock/Vardock.ini"})
        EXPECT_TRUE(text.contains(QLatin1String(option))) << option;
    // Matches named and numeric references such as &nbsp; or &#160; that would show up as raw
    // text.
    EXPECT_FALSE(text.contains(QRegularExpression("&#?[A-Za-z0-9]+;")))
        << "an undecoded character reference";
    EXPECT_TRUE(ui.entries.empty());
}

} // namespace
} // namespace vd
