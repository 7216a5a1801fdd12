/*
 * Lets the user view and edit one text in a dialog whose controls are placed by hand, reading it
 * from a file and saving it back. Each showing arms loadOnActivate_, and FormActivate then loads
 * FileName once, so the name and the options must be set before the window is shown. Edits reach
 * limitTyping and showstatus through the text field's signals. The document's modified flag links
 * the rest: loading clears it, and both saving and the question on closing depend on it. Modal
 * decides whether Ok and closing end exec() with a result.
 */
#include "notes_form.h"

#include "atomic_file.h"
#include "file_utils.h"
#include "find_dialog.h"
#include "user_interface.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTextBlock>
#include <QUrl>

namespace vd {

namespace {

// The designed client size and the places of the controls, which keep their distance to the
// edges they are anchored to when the window is resized.
constexpr int designWidth = 560;
constexpr int designHeight = 391;
constexpr int sideMargin = 30; // the text field keeps half of it on each side
constexpr int buttonTop = 319;
constexpr int buttonHeight = 41;
constexpr int helpLeft = 232, helpWidth = 74;
constexpr int okLeft = 330, okWidth = 94;
constexpr int cancelLeft = 448, cancelWidth = 93;
constexpr int notesTop = 10, notesBottom = 311;
constexpr int labelLeft = 10, labelTop = 343;

// Text with Windows line breaks as the text field keeps it: "\r\n" is a line break, a lone
// "\r" is nothing.
QString fieldText(const QString& text) {
    QString result = text;
    result.replace("\r\n", "\n");
    result.remove('\r');
    return result;
}

// Capitals for a to z only; every other character must match exactly.
QString asciiUpper(const QString& s) {
    // Replaces characters one for one, so the length stays the same and a position found in the
    // result is also valid in the original text.
    QString result = s;
    for (QChar& c : result)
        if (c >= 'a' && c <= 'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return result;
}

// Where what first occurs in text, or -1; an empty search text occurs nowhere.
qsizetype findIn(const QString& text, const QString& what, bool matchCase) {
    // indexOf reports an empty string as found at 0, which would count as a hit of no length.
    if (what.isEmpty())
        return -1;
    return matchCase ? text.indexOf(what) : asciiUpper(text).indexOf(asciiUpper(what));
}

// Rounds to the nearest whole percent, and an exact half to the even neighbour: 1 of 8 is 12.5 and
// gives 12, 3 of 8 is 37.5 and gives 38. whole must not be 0; showstatus checks that before
// calling.
int roundedPercent(qint64 part, qint64 whole) {
    const qint64 product = part * 100;
    qint64 quotient = product / whole;
    const qint64 twiceRemainder = (product % whole) * 2;
    if (twiceRemainder > whole || (twiceRemainder == whole && quotient % 2 == 1))
        ++quotient;
    return static_cast<int>(quotient);
}

} // namespace

Tnotesform::Tnotesform(UserInterface& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    setObjectName("notesform");
    setWindowTitle("Memo");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setMinimumSize(375, 250);

    notesed = new QPlainTextEdit(this);
    notesed->setObjectName("notesed");
    QFont notesFont = notesed->font();
    notesFont.setPointSize(12);
    notesed->setFont(notesFont);
    notesed->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Key presses arrive at the text field itself but mouse events at its viewport, so eventFilter
    // has to watch both.
    notesed->installEventFilter(this);
    notesed->viewport()->installEventFilter(this);

    searchpromptlabel = new QLabel("Ctrl-F to search", this);
    searchpromptlabel->setObjectName("searchpromptlabel");
    searchpromptlabel->hide();
    helpButton = new QPushButton("&Help", this);
    helpButton->setObjectName("helpButton");
    helpButton->hide();
    okbutton = new QPushButton("&Ok", this);
    okbutton->setObjectName("okbutton");
    cancelbtn = new QPushButton("&Cancel", this);
    cancelbtn->setObjectName("cancelbtn");
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press one
    // of them.
    for (QPushButton* b : {helpButton, okbutton, cancelbtn})
        b->setAutoDefault(false);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    QFont statusFont("Tahoma");
    StatusBar1->setFont(statusFont);

    FindDialog1 = new TFindDialog(this);

    connect(okbutton, &QPushButton::clicked, this, &Tnotesform::okbuttonClick);
    connect(cancelbtn, &QPushButton::clicked, this, &Tnotesform::reject);
    connect(helpButton, &QPushButton::clicked, this, [this] {
        if (OnHelpButtonClick)
            OnHelpButtonClick();
    });
    connect(notesed, &QPlainTextEdit::textChanged, this, &Tnotesform::showstatus);
    connect(notesed, &QPlainTextEdit::cursorPositionChanged, this, &Tnotesform::showstatus);
    // contentsChange is used for the limit because it tells where text was added and how much;
    // textChanged carries neither.
    connect(notesed->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { limitTyping(position, added); });
    connect(FindDialog1, &TFindDialog::find, this, &Tnotesform::FindDialog1Find);
    auto* findKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    findKey->setContext(Qt::WindowShortcut);
    connect(findKey, &QShortcut::activated, this, &Tnotesform::openFindDialog);

    resize(designWidth, designHeight);
    // A hidden widget gets its resize event only when it is shown, so the first placement is done
    // directly.
    layoutControls();
    showstatus();
}

// Each control keeps its designed distance to the right or bottom edge. The buttons lie 391 - 319
// = 72 above the bottom, so a window 491 high has them at 419. The text field starts at 15, is 30
// narrower than the window and ends 80 above its bottom. A new control needs its own line here,
// since no Qt layout manages the window.
void Tnotesform::layoutControls() {
    const int w = width();
    const int h = height();
    const int buttonY = h - (designHeight - buttonTop);
    notesed->setGeometry(sideMargin / 2, notesTop, w - sideMargin,
                         h - notesTop - (designHeight - notesBottom));
    searchpromptlabel->move(labelLeft, h - (designHeight - labelTop));
    helpButton->setGeometry(w - (designWidth - helpLeft), buttonY, helpWidth, buttonHeight);
    const int cancelX = w - (designWidth - cancelLeft);
    cancelbtn->setGeometry(cancelX, buttonY, cancelWidth, buttonHeight);
    okbutton->setGeometry(readOnlyLayout_ ? cancelX : w - (designWidth - okLeft), buttonY, okWidth,
                          buttonHeight);
    const int statusHeight = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, h - statusHeight, w, statusHeight);
}

void Tnotesform::setReadOnlyLayout(bool readOnly) {
    // layoutControls reads this flag to place the Ok button, so it is set first.
    readOnlyLayout_ = readOnly;
    cancelbtn->setVisible(!readOnly);
    layoutControls();
}

// Line and column are counted from 1, and a tab is one column. The fill level compares the text's
// length in UTF-16 units with maxLength_; it can pass 100 %, because text set by the program is
// not cut.
void Tnotesform::showstatus() {
    QString text;
    if (ShowLineAndColNums) {
        const QTextCursor cursor = notesed->textCursor();
        text = QString(" Line: %1  Col: %2")
                   .arg(cursor.blockNumber() + 1)
                   .arg(cursor.positionInBlock() + 1);
    }
    if (ShowPercentageFull && maxLength_ != 0) {
        const QString piece =
            QString("%1 % full").arg(roundedPercent(notesed->toPlainText().length(), maxLength_));
        text += (text.isEmpty() ? "  " : "    ") + piece;
    }
    StatusBar1->showMessage(text);
}

void Tnotesform::Loadfile(const QString& fileName) {
    // A file that is missing or cannot be opened leaves the text and FileName as they were, so Ok
    // can still create the file once the text has been edited.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Any of "\r\n", "\n" and "\r" ends a line.
    QString text = QString::fromUtf8(file.readAll());
    // The pairs go first: if each "\r" were turned into "\n" before this, "\r\n" would become two
    // line breaks.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    // One final line break only ends the last line and would show as an extra empty line.
    // okbuttonClick adds it again when saving.
    if (text.endsWith('\n'))
        text.chop(1);
    setNotesText(text);
    FileName = fileName;
    showstatus();
}

void Tnotesform::setNotesText(const QString& text) {
    // setPlainText emits contentsChange before it returns, and limitTyping would take the whole
    // text for typed input.
    settingText_ = true;
    notesed->setPlainText(fieldText(text));
    settingText_ = false;
    notesed->document()->setModified(false);
}

void Tnotesform::setMaxLength(int maxLength) {
    maxLength_ = maxLength;
    showstatus();
}

// Typing (or pasting) past the limit keeps only what still fits, as a limited edit field does;
// text set by the program is not cut.
void Tnotesform::limitTyping(int position, int added) {
    if (settingText_ || maxLength_ <= 0 || added <= 0)
        return;
    // characterCount includes the document's closing paragraph separator, hence the - 1.
    const int excess = notesed->document()->characterCount() - 1 - maxLength_;
    if (excess <= 0)
        return;
    QTextCursor cursor(notesed->document());
    // The surplus is cut from the end of what was just added, wherever the caret was. With a limit
    // of 10, pasting 5 characters at position 3 into 8 makes 13: excess is 3, end is 8, and 5 to 8
    // is removed, which keeps the first two pasted characters. The min protects text that was
    // already over the limit before the edit.
    const int end = position + added;
    cursor.setPosition(end - std::min(excess, added));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void Tnotesform::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Arms the load for this showing; FormActivate is called directly, so the text is in place
    // without waiting for the window to become active.
    loadOnActivate_ = true;
    FormActivate();
}

void Tnotesform::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The same event is sent when the window loses activation, which must not take the focus back.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void Tnotesform::FormActivate() {
    if (loadOnActivate_) {
        // Cleared before loading, so later activations in the same showing only refresh the prompt
        // and the status and set the focus.
        loadOnActivate_ = false;
        if (!FileName.isEmpty())
            Loadfile(FileName);
        notesed->document()->setModified(false);
    }
    searchpromptlabel->setVisible(ShowSearchPrompt);
    showstatus();
    notesed->setFocus();
}

void Tnotesform::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutControls();
    showstatus();
}

// Returns whether the window may close. Text without a file name is given up without a question.
// After a Yes the modified flag is cleared, so the same changes are not asked about twice; after a
// No the focus returns to the text.
bool Tnotesform::FormCloseQuery() {
    if (!notesed->document()->isModified() || FileName.isEmpty())
        return true;
    if (ui_.QueryYesNo("Text has been changed.  Are you sure you want to cancel?", "")) {
        notesed->document()->setModified(false);
        return true;
    }
    notesed->setFocus();
    return false;
}

void Tnotesform::reject() {
    close();
}

// QDialog::closeEvent is not called because it would call reject(), which in this class is close()
// again. For the same reason a modal window is ended with QDialog::done. A modeless one just
// accepts the event.
void Tnotesform::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    if (Modal)
        QDialog::done(QDialog::Rejected);
    event->accept();
}

void Tnotesform::hideEvent(QHideEvent* event) {
    FindDialog1->close();
    QDialog::hideEvent(event);
}

void Tnotesform::okbuttonClick() {
    if (!FileName.isEmpty() && notesed->document()->isModified()) {
        // Splits off the folder: "/a/b.txt" gives "/a". A bare "b.txt" gives an empty folder, as
        // does "/b.txt", and the folder check is then skipped.
        const int slash = FileName.lastIndexOf('/');
        const QString folder = slash < 0 ? QString() : FileName.left(slash);
        if (folder.isEmpty() || QFileInfo(folder).isDir()) {
            // Answering No returns at once: nothing is written, and the window stays open with the
            // changes still marked as modified.
            if (VerifyOverwrite && QFileInfo::exists(FileName) &&
                !ui_.QueryYesNo("File exists. Are you sure you want to overwrite it?",
                                FileName.toStdString()))
                return;
            QString text = notesed->toPlainText();
            // A file that is not empty ends with a line break; an empty text is saved as an empty
            // file.
            if (!text.isEmpty() && !text.endsWith('\n'))
                text += '\n';
            try {
                // Replaced whole, never written through a link at the name, and new notes
                // are the owner's only: they may quote paths of a private backup.
                ReplaceFileContents(FileName.toStdString(), text.toStdString());
                // Reached only when the replacement did not throw, so a failed save leaves the
                // text marked as modified.
                notesed->document()->setModified(false);
            } catch (const FileError& e) {
                ui_.MessageOK(std::string("Cannot save file\r\r") + e.what(), "");
            }
        } else {
            ui_.MessageOK("Cannot save file\r\rFolder does not exist.\r\r" + folder.toStdString(),
                          "");
        }
    }
    // A modal window is accepted even if there was nothing to save; a modeless one stays open
    // after saving.
    if (Modal)
        QDialog::done(QDialog::Accepted);
}

void Tnotesform::openFindDialog() {
    // Each opening makes the next search start at the beginning of the text.
    FSelPos = 0;
    const QRect frame = frameGeometry();
    const QRect screen = this->screen() ? this->screen()->geometry() : QRect();
    // Puts the dialog over the window's right edge, or further inside where 200 more pixels would
    // not fit. A frame 560 wide at left 300 needs 1060: on a screen 1920 wide the dialog goes to
    // 300 + 560 - 20 = 840, on one 1024 wide to 400.
    const int left = frame.left() + frame.width() + 200 > screen.width()
                         ? frame.left() + 100
                         : frame.left() + width() - 20;
    FindDialog1->move(left, frame.top() + 40);
    FindDialog1->show();
    FindDialog1->raise();
    FindDialog1->activateWindow();
}

// Searches from FSelPos, which counts from 1, while the cursor counts from 0. For "bc" in "abcabc"
// the first pass has base 1, finds offset 1, sets FSelPos to 2 and selects 1 to 3. The next call
// has base 2 + 2 = 4, finds offset 1 in "abc", sets FSelPos to 5 and selects 4 to 6.
void Tnotesform::FindDialog1Find() {
    const QString what = FindDialog1->findText();
    for (;;) {
        // After a hit the search goes on just behind it; otherwise it starts at the beginning.
        const bool findNext = FSelPos != 0;
        const int base = findNext ? FSelPos + int(what.length()) : 1;
        const QString part = notesed->toPlainText().mid(base - 1);
        const qsizetype found = findIn(part, what, FindDialog1->matchCase());
        if (found >= 0) {
            FSelPos = base + int(found);
            QTextCursor cursor = notesed->textCursor();
            cursor.setPosition(FSelPos - 1);
            cursor.setPosition(FSelPos - 1 + int(what.length()), QTextCursor::KeepAnchor);
            notesed->setTextCursor(cursor);
            showstatus();
            notesed->setFocus();
            return;
        }
        if (!findNext) {
            ui_.MessageOK("Could not find \"" + what.toStdString() + "\"", "", "Information");
            return;
        }
        if (!ui_.QueryYesNo("Item not found. Start again at the beginning?", "")) {
            FindDialog1->close();
            return;
        }
        // The next pass runs from the beginning, and a miss there ends with the message above, so
        // the loop cannot go round forever.
        FSelPos = 0;
    }
}

void Tnotesform::notesedDblClick() {
    QString selection = notesed->textCursor().selectedText();
    // Qt separates the lines of a selection with U+2029, which other programs would not take as a
    // line break.
    selection.replace(QChar::ParagraphSeparator, '\n');
    QGuiApplication::clipboard()->setText(selection);
    if (selection.isEmpty())
        return;
    // A selection with a blank in it is only copied, never offered as an address.
    for (QChar c : selection)
        if (c.isSpace())
            return;
    if (selection.contains('@')) {
        if (ui_.QueryYesNo("Create email to " + selection.toStdString() + " ?", ""))
            QDesktopServices::openUrl(QUrl("mailto:" + selection));
        return;
    }
    if (selection.contains("http:") || selection.contains("www.")) {
        if (ui_.QueryYesNo("Open web URL:\n" + selection.toStdString() + " ?", ""))
            QDesktopServices::openUrl(QUrl::fromUserInput(selection));
    }
}

// A double-click selects the run of non-blank characters under the mouse, so that an e-mail or
// web address is selected whole.
void Tnotesform::selectWordAt(const QPoint& viewportPos) {
    const QTextCursor at = notesed->cursorForPosition(viewportPos);
    const QTextBlock block = at.block();
    const QString line = block.text();
    // Widens both ways from the click, within one line. In "ab cd ef" a click at 4 gives start 3
    // and end 5, thus "cd". A click with blanks on both sides selects nothing. block.position()
    // turns these into document positions.
    int start = at.positionInBlock();
    int end = start;
    while (start > 0 && !line[start - 1].isSpace())
        --start;
    while (end < line.length() && !line[end].isSpace())
        ++end;
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + start);
    cursor.setPosition(block.position() + end, QTextCursor::KeepAnchor);
    notesed->setTextCursor(cursor);
}

bool Tnotesform::eventFilter(QObject* watched, QEvent* event) {
    if (watched == notesed && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            notesed->selectAll();
            return true;
        }
    }
    if (watched == notesed->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // The selection comes first because notesedDblClick works on it. Returning true keeps the
        // text field from making its own word selection afterwards.
        selectWordAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        notesedDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vd
