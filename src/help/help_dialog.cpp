#include "help_dialog.h"

#include "help_display.h"
#include "help_find_dialog.h"
#include "help_messages.h"
#include "message_boxes.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolButton>
#include <QWheelEvent>

namespace vd {

namespace {

constexpr int kListLeft = 15; // also the margin right of the display
// The contents list is 153 pixels wide at design size and grows to fit its longest entry in
// the desktop's font, up to a limit that leaves the page most of the window.
constexpr int kListWidth = 153;
constexpr int kMaxListWidth = 250;
constexpr int kLabelTop = 8;
constexpr int kGap = 6;
constexpr int kDisplayGap = 15;
constexpr int kHorizontalExtent = 280;
const QColor kDarkBackground(0x22, 0x22, 0x22);
const QColor kDarkText(0x80, 0x80, 0x80);

// Draws the contents entries: the list's colour or the highlight, the text at the item's
// top-left, a focus rectangle on the focused item; each item is the font's point size + 10 high.
class ContentsItemDelegate : public QStyledItemDelegate {
public:
    // The flag is kept by reference, so a change made by SetContentsHorzScrollbar reaches the next
    // size hint by itself. The bool must therefore stay alive for as long as the list is measured.
    ContentsItemDelegate(QListWidget* list, const bool& horizontal)
        : QStyledItemDelegate(list), list_(list), horizontal_(horizontal) {}

    // A text 100 pixels wide asks for 106, or for 280 while the horizontal flag is on. For a font
    // set in pixels pointSize() is -1, which would give a height of 9, so the font's height + 4
    // takes over.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int width = option.fontMetrics.horizontalAdvance(index.data().toString()) + 6;
        // At least the font's own height: a font sized in pixels has no point size.
        return {horizontal_ ? std::max(width, kHorizontalExtent) : width,
                std::max(list_->font().pointSize() + 10, list_->fontMetrics().height() + 4)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = list_->palette();
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        painter->setPen(selected ? palette.color(QPalette::HighlightedText)
                                 : palette.color(QPalette::Text));
        painter->setFont(list_->font());
        // The text starts 2 pixels in from the left, which uses part of the 6 extra pixels that
        // sizeHint adds.
        painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                          index.data().toString());
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.rect = option.rect;
            focus.palette = palette;
            list_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, list_);
        }
    }

private:
    QListWidget* list_;
    const bool& horizontal_;
};

// The caption and hint are UTF-8, and a null hint leaves the button without a tooltip.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromUtf8(name));
    if (hint)
        b->setToolTip(QString::fromUtf8(hint));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them instead of going to the contents list.
    b->setAutoDefault(false);
    return b;
}

QToolButton* MakeSpeedButton(QWidget* parent, const char* name, const char* caption,
                             const char* hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setText(QString::fromUtf8(caption));
    b->setToolTip(QString::fromUtf8(hint));
    // Without focus on click, the keyboard stays with the control that had it when the user steps
    // through the history.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

Thelpdialog::Thelpdialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("helpdialog"));
    // Closing also schedules the deletion of the dialog, so unless this attribute is cleared
    // again, a pointer to it must not be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(500, 400);
    resize(673, 501);
    setCursor(Qt::ArrowCursor);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    contentslabel = new QLabel(QStringLiteral("Contents:"), this);
    contentslabel->setObjectName(QStringLiteral("contentslabel"));
    contentslb = new QListWidget(this);
    contentslb->setObjectName(QStringLiteral("contentslb"));
    // The list is the delegate's parent and so owns it; the setter does not take ownership.
    contentslb->setItemDelegate(new ContentsItemDelegate(contentslb, contentsHorzScrollbar_));
    contentslb->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contentslb->setUniformItemSizes(true);
    HelpDisplay = new THelpDisplay(this);
    HelpDisplay->setObjectName(QStringLiteral("HelpDisplay"));
    backbtn = MakeSpeedButton(this, "backbtn", "<", "Go back");
    Forwardsbtn = MakeSpeedButton(this, "Forwardsbtn", ">", "Go forwards");
    copybtn = MakeButton(this, "copybtn", "Co&py", "Copy displayed text to clipboard");
    findbtn = MakeButton(this, "findbtn", "&Search", "Search the document");
    aboutbtn = MakeButton(this, "aboutbtn", "?", "About this help viewer");
    closebtn = MakeButton(this, "closebtn", "&Close", nullptr);
    sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("sb"));
    sb->setSizeGripEnabled(true);
    grip_ = new QSizeGrip(this);
    // The grip stays hidden until setSizeGrip chooses sgCustom; the status bar has a grip of its
    // own.
    grip_->hide();
    HelpFindDialog = new THelpFindDialog(this);
    HelpDisplay->setStatusBar(sb);
    aboutbtn->hide();
    // The width is at least 80 pixels: a hint of 62 gives 80, a hint of 95 stays 95. DoLayout
    // relies on these fixed sizes when it places the button row.
    for (QPushButton* b : {copybtn, findbtn, aboutbtn, closebtn})
        b->setFixedSize(std::max(b->sizeHint().width(), 80), b->sizeHint().height());
    aboutbtn->setFixedWidth(aboutbtn->height());
    for (QToolButton* b : {backbtn, Forwardsbtn})
        b->setFixedSize(copybtn->height(), copybtn->height());

    // The selection of a search stays visible while the find dialog has the focus.
    QPalette displayPalette = HelpDisplay->palette();
    displayPalette.setColor(QPalette::Inactive, QPalette::Highlight,
                            displayPalette.color(QPalette::Active, QPalette::Highlight));
    displayPalette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                            displayPalette.color(QPalette::Active, QPalette::HighlightedText));
    HelpDisplay->setPalette(displayPalette);

    connect(backbtn, &QToolButton::clicked, this, &Thelpdialog::backbtnClick);
    connect(Forwardsbtn, &QToolButton::clicked, this, &Thelpdialog::ForwardsbtnClick);
    connect(copybtn, &QPushButton::clicked, this, &Thelpdialog::copybtnClick);
    connect(findbtn, &QPushButton::clicked, this, &Thelpdialog::findbtnClick);
    connect(aboutbtn, &QPushButton::clicked, this, &Thelpdialog::aboutbtnClick);
    connect(closebtn, &QPushButton::clicked, this, &QWidget::close);
    connect(HelpFindDialog, &THelpFindDialog::FindNext, this, &Thelpdialog::HelpFindDialogFind);
    connect(HelpDisplay, &THelpDisplay::Jumped, this, &Thelpdialog::FollowInContents);
    // itemClicked comes from the mouse only. Setting the current row in code does not emit it, so
    // FollowInContents can move the row without starting another jump.
    connect(contentslb, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { JumpToRow(contentslb->row(item)); });

    // Key preview: the window sees the keys of its own controls first.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->window() == this)
            w->installEventFilter(this);
    // Wheel events arrive at the viewports, and FormMouseWheel compares the watched object with
    // exactly these two. Installing the same filter again does not make it run twice.
    HelpDisplay->viewport()->installEventFilter(this);
    contentslb->viewport()->installEventFilter(this);

    // This runs the first DoLayout, so every child widget must exist by now. UpdateContents then
    // hides the list and its label if there are no entries.
    setSizeGrip(sgStatusBar);
    UpdateContents();
}

void Thelpdialog::setUserInterface(UserInterface* ui) {
    ui_ = ui;
    HelpDisplay->setUserInterface(ui);
}

// While no interface is set, or after a null one, messages go to the default help interface. The
// pointer is stored as given and must stay valid while the dialog can show messages.
UserInterface& Thelpdialog::ui() const {
    return ui_ ? *ui_ : DefaultHelpUserInterface();
}

void Thelpdialog::setTitle(const QString& title) {
    // The title is also kept in a member because showEvent sets it again after the FormShown
    // handlers have run.
    title_ = title;
    setWindowTitle(title);
}

QString Thelpdialog::Text() const {
    return HelpDisplay->toPlainText();
}

// The text goes in as plain text, so markup in it is shown literally. The contents are rebuilt
// afterwards because the old rows hold positions in the previous text.
void Thelpdialog::setText(const QString& text) {
    Clear();
    QTextCursor cursor(HelpDisplay->document());
    cursor.insertText(text);
    UpdateContents();
}

void Thelpdialog::setHTML(const QString& html) {
    HelpDisplay->setHTML(html);
    UpdateContents();
}

// The name is always remembered, but the file is loaded only into an empty display. After
// setText("abc"), for example, a file name is stored and the text stays; an empty name does not
// clear the page.
void Thelpdialog::setHTMLFileName(const QString& fileName) {
    htmlFileName_ = fileName;
    if (fileName.isEmpty() || !HelpDisplay->HTML().isEmpty() || !HelpDisplay->document()->isEmpty())
        return;
    Clear();
    HelpDisplay->LoadHTMLFromFile(fileName, true);
    UpdateContents();
}

void Thelpdialog::setSizeGrip(TSizeGrip grip) {
    sizeGrip_ = grip;
    sb->setVisible(grip == sgStatusBar);
    grip_->setVisible(grip == sgCustom);
    DoLayout();
}

bool Thelpdialog::AllowCopy() const {
    return HelpDisplay->AllowCopy();
}

// Hiding the button covers the mouse only; FormKeyDown asks AllowCopy() for the keyboard side.
void Thelpdialog::setAllowCopy(bool allow) {
    HelpDisplay->setAllowCopy(allow);
    copybtn->setVisible(allow);
}

bool Thelpdialog::Refreshing() const {
    return HelpDisplay->Refreshing();
}

void Thelpdialog::setRefreshing(bool on) {
    HelpDisplay->setRefreshing(on);
}

// In dark mode the colour is only stored, and setDarkMode(false) applies it later. An invalid
// colour changes nothing at once, but makes that later call fall back to the application's button
// colour.
void Thelpdialog::setColor(const QColor& colour) {
    colour_ = colour;
    if (!darkMode_ && colour.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
    }
}

void Thelpdialog::setDarkMode(bool on) {
    darkMode_ = on;
    QPalette window = QApplication::palette();
    // The display starts from its own palette, not the application's, so that the highlight
    // colours the constructor set for the inactive state survive. The window and list start fresh,
    // which drops the dark colours when the mode is switched off.
    QPalette display = HelpDisplay->palette();
    QPalette list = QApplication::palette();
    if (on) {
        window.setColor(QPalette::Window, kDarkBackground);
        window.setColor(QPalette::WindowText, kDarkText);
        display.setColor(QPalette::Base, kDarkBackground);
        display.setColor(QPalette::Text, kDarkText);
        list.setColor(QPalette::Base, kDarkBackground);
        list.setColor(QPalette::Text, Qt::white);
    } else {
        const QPalette app = QApplication::palette();
        window.setColor(QPalette::Window,
                        colour_.isValid() ? colour_ : app.color(QPalette::Button));
        display.setColor(QPalette::Base, app.color(QPalette::Base));
        display.setColor(QPalette::Text, app.color(QPalette::Text));
    }
    setPalette(window);
    HelpDisplay->setPalette(display);
    contentslb->setPalette(list);
}

// A window that is not modal stays on top of the others. Qt hides a visible window when its flags
// change, so this belongs before show().
void Thelpdialog::setShownModally(bool modal) {
    setWindowFlag(Qt::WindowStaysOnTopHint, !modal);
}

void Thelpdialog::SetContentsHorzScrollbar(bool on) {
    contentsHorzScrollbar_ = on;
    contentslb->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The delegate's width depends on the flag, so the items have to be measured again. The next
    // UpdateContents decides the scroll bar policy anew.
    contentslb->doItemsLayout();
}

// Must run after each change of the page: the rows are copies of the display's entries and do not
// follow it by themselves.
void Thelpdialog::UpdateContents() {
    HelpDisplay->UpdateContents();
    contentslb->clear();
    const auto& entries = HelpDisplay->Contents();
    int widest = 0;
    for (const auto& entry : entries) {
        auto* item = new QListWidgetItem(entry.text, contentslb);
        // JumpToRow and FollowInContents read this position back, so both must use the same role.
        item->setData(Qt::UserRole, entry.position);
        item->setToolTip(entry.text);
        widest = std::max(widest, contentslb->fontMetrics().horizontalAdvance(entry.text));
    }
    // With a frame width of 1 this is 10 pixels. A widest entry of 120 then gives the minimum of
    // 153, one of 200 gives 210, and one of 300 needs 310, is cut to 250 and gets the scroll bar.
    const int frame = 2 * contentslb->frameWidth() + 8;
    listWidth_ = std::clamp(widest + frame, kListWidth, kMaxListWidth);
    // An entry wider than the list can be scrolled to rather than cut off.
    contentslb->setHorizontalScrollBarPolicy(contentsHorzScrollbar_ || widest + frame > listWidth_
                                                 ? Qt::ScrollBarAsNeeded
                                                 : Qt::ScrollBarAlwaysOff);
    // DoLayout tests whether the list is hidden and then gives its space to the display, so the
    // visibility has to be set before that call.
    contentslb->setVisible(!entries.empty());
    contentslabel->setVisible(!entries.empty());
    DoLayout();
}

void Thelpdialog::JumpToRow(int row) {
    const QListWidgetItem* item = contentslb->item(row);
    // There is no item for row -1, which is what Enter passes on when the list has no current row.
    if (!item)
        return;
    const int position = item->data(Qt::UserRole).toInt();
    HelpDisplay->SetCaretPosition(position);
    // Recording the position here lets the Back and Forwards buttons return to a place chosen from
    // the list.
    HelpDisplay->AddToHistory(position);
    HelpDisplay->ScrollLineToTop(HelpDisplay->LineFromChar(position), 0, false);
}

// Makes the last row that starts at or before the position current. With entries at 0, 120 and
// 300, position 150 gives row 1. This is the nearest heading only while the entries are in
// ascending order of position.
void Thelpdialog::FollowInContents(int position) {
    int row = -1;
    for (int i = 0; i < contentslb->count(); ++i)
        if (contentslb->item(i)->data(Qt::UserRole).toInt() <= position)
            row = i;
    // Before the first entry, row stays -1, and the list ends up with neither a selection nor a
    // current row.
    if (row < 0)
        contentslb->clearSelection();
    contentslb->setCurrentRow(row);
}

// Compares without regard to case or outer spaces and takes the first match, so a later entry with
// the same text cannot be reached this way. False means that nothing moved.
bool Thelpdialog::JumpToContentItem(const QString& item) {
    const QString wanted = item.trimmed().toUpper();
    for (int row = 0; row < contentslb->count(); ++row) {
        if (contentslb->item(row)->text().trimmed().toUpper() == wanted) {
            contentslb->setCurrentRow(row);
            JumpToRow(row);
            return true;
        }
    }
    return false;
}

// Empties the list and the page together, since rows left behind would point into text that is
// gone. The list's visibility and width stay as they are until UpdateContents.
void Thelpdialog::Clear() {
    contentslb->clear();
    HelpDisplay->Clear();
}

void Thelpdialog::backbtnClick() {
    HelpDisplay->HistoryGoBack();
}

void Thelpdialog::ForwardsbtnClick() {
    HelpDisplay->HistoryGoForwards();
}

// Copies the lines on screen in full, whatever is selected. If they hold nothing but white space,
// the clipboard keeps its content.
void Thelpdialog::copybtnClick() {
    const int first = HelpDisplay->GetScrollLine();
    const int last = HelpDisplay->LineAtY(HelpDisplay->viewport()->height() - 4);
    QString text;
    for (int line = first; line <= last; ++line)
        text += HelpDisplay->LineText(line) + QLatin1Char('\n');
    if (!text.trimmed().isEmpty())
        QApplication::clipboard()->setText(text);
}

void Thelpdialog::findbtnClick() {
    // A new search starts with no hits and remembers the caret, which HelpFindDialogFind restores
    // if the user declines to start again.
    hits_ = 0;
    searchStart_ = HelpDisplay->CaretPosition();
    HelpFindDialog->show();
    HelpFindDialog->raise();
    HelpFindDialog->activateWindow();
}

void Thelpdialog::HelpFindDialogFind() {
    // The question and the report open in front of the find dialog, whatever the window manager
    // makes active after the question closes.
    const MessageOwnerScope owner(HelpFindDialog);
    const QString wanted = HelpFindDialog->FindText();
    const QTextCursor current = HelpDisplay->textCursor();
    // The search goes on behind the current selection, which is normally the previous hit, and
    // starts at the top if there is none. For "ab" in "ab ab" the first hit is 0 to 2, the next
    // search starts at 2 and finds 3 to 5, and the one from 5 finds nothing.
    const int from = current.hasSelection() ? current.selectionEnd() : 0;
    QTextDocument::FindFlags flags;
    if (HelpFindDialog->MatchCase())
        flags |= QTextDocument::FindCaseSensitively;
    if (HelpFindDialog->WholeWord())
        flags |= QTextDocument::FindWholeWords;
    // An empty search text gives a null cursor and so takes the same path as a text that is not
    // found.
    const QTextCursor found =
        wanted.isEmpty() ? QTextCursor() : HelpDisplay->document()->find(wanted, from, flags);
    if (!found.isNull()) {
        ++hits_;
        HelpDisplay->setTextCursor(found);
        return;
    }
    // Earlier hits mean that the end was reached, so the user is asked whether to wrap round; with
    // no hits the text is reported as missing.
    if (hits_ > 0) {
        if (ui().QueryYesNo("Item not found. Start again at the beginning?", {})) {
            HelpDisplay->SetCaretPosition(0);
            // The count must be zero before the call below. If that search finds nothing either,
            // it ends in the report instead of asking again, so the recursion goes one level deep.
            hits_ = 0;
            HelpFindDialogFind();
        } else {
            HelpFindDialog->close();
            HelpDisplay->SetCaretPosition(searchStart_);
        }
    } else {
        ui().MessageOK(("Could not find \"" + wanted + "\"").toStdString(), {});
    }
}

void Thelpdialog::aboutbtnClick() {
    ui().MessageOK("Help viewer",
                   "Shows the program's help page. Pick a topic in the contents list or click a "
                   "link; Back and Forwards return to earlier places, Search finds text and Copy "
                   "puts the visible lines on the clipboard.",
                   "About");
}

void Thelpdialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The caret is reset before FormShown is emitted, so a handler that jumps to a topic is not
    // sent back to the top. The About button, grip and title are applied after it and pick up what
    // the handler changed.
    HelpDisplay->SetCaretPosition(0);
    emit FormShown();
    aboutbtn->setVisible(showAboutButton_);
    sb->setVisible(sizeGrip_ == sgStatusBar);
    setWindowTitle(title_);
    DoLayout();
}

void Thelpdialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    DoLayout();
}

void Thelpdialog::DoLayout() {
    const int w = width(), h = height();
    int statusTop = h;
    if (sizeGrip_ == sgStatusBar) {
        const int sbHeight = sb->sizeHint().height();
        statusTop = h - sbHeight;
        sb->setGeometry(0, statusTop, w, sbHeight);
    }
    const int closeTop = statusTop - closebtn->height() - kGap;
    contentslabel->move(kListLeft, kLabelTop);
    contentslabel->adjustSize();
    const int listTop = kLabelTop + contentslabel->height() + 4;
    const int listHeight = std::max(0, closeTop - listTop - kGap);
    contentslb->setGeometry(kListLeft, listTop, listWidth_, listHeight);
    const int displayLeft =
        contentslb->isHidden() ? kListLeft : kListLeft + listWidth_ + kDisplayGap;
    const int displayWidth = std::max(0, w - displayLeft - kListLeft);
    HelpDisplay->setGeometry(displayLeft, listTop, displayWidth, listHeight);
    const int rowTop = listTop + listHeight + kGap;
    backbtn->move(displayLeft, rowTop);
    Forwardsbtn->move(backbtn->x() + backbtn->width() + 3, rowTop);
    copybtn->move(Forwardsbtn->x() + Forwardsbtn->width() + 50, rowTop);
    findbtn->move(copybtn->x() + copybtn->width() + 14, rowTop);
    aboutbtn->move(kListLeft, rowTop);
    closebtn->move(displayLeft + displayWidth + 1 - closebtn->width(), rowTop);
    // Never narrower than the row of buttons: Close would cover Search.
    const int rowWidth = findbtn->x() + findbtn->width() + kGap + closebtn->width() + kListLeft - 1;
    if (minimumWidth() < rowWidth)
        setMinimumWidth(rowWidth);
    if (sizeGrip_ == sgCustom) {
        const QSize g = grip_->sizeHint();
        grip_->setGeometry(w - g.width(), h - g.height(), g.width(), g.height());
        grip_->raise();
    }
}

void Thelpdialog::closeEvent(QCloseEvent* event) {
    // Every close empties the window; the owner hands the page over again next time.
    Clear();
    HelpFindDialog->hide();
    emit FormClosed();
    // The event is not passed to QDialog::closeEvent, which would call reject() and so come back
    // to close(). FormClosed handlers already find the page empty.
    event->accept();
}

// Goes through close() so that a rejected dialog is emptied and emits FormClosed like one closed
// by its button.
void Thelpdialog::reject() {
    close();
}

// Empties the clipboard and drops the selection with or without the message, so nothing stays
// marked after a refused copy or cut.
void Thelpdialog::RefusedCopy(bool withMessage) {
    if (withMessage)
        ui().MessageOK("Sorry, copying text not enabled.", {});
    QApplication::clipboard()->clear();
    QTextCursor cursor = HelpDisplay->textCursor();
    cursor.clearSelection();
    HelpDisplay->setTextCursor(cursor);
}

// Returns true when the key is used up and false when the focused control should still get it.
// Only the four modifiers below count, so the keypad flag does not stop a keypad arrow or Enter
// from matching.
bool Thelpdialog::FormKeyDown(QObject* watched, QKeyEvent* event) {
    const Qt::KeyboardModifiers mods =
        event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool plain = mods == Qt::NoModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    const bool shift = mods == Qt::ShiftModifier;
    const int key = event->key();
    QScrollBar* bar = HelpDisplay->verticalScrollBar();

    // The filter sees the keys of all the controls, so plain arrows and page keys scroll the page
    // even while the contents list has the focus.
    if (plain && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        HelpDisplay->ScrollByLines(key == Qt::Key_Up ? -1 : 1);
    } else if (plain && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        bar->triggerAction(key == Qt::Key_PageUp ? QAbstractSlider::SliderPageStepSub
                                                 : QAbstractSlider::SliderPageStepAdd);
    } else if (ctrl && key == Qt::Key_Home) {
        HelpDisplay->ScrollLineToTop(0, 0, true);
    } else if (ctrl && key == Qt::Key_End) {
        HelpDisplay->ScrollLineToTop(HelpDisplay->LineCount() - 1, 90, true);
    } else if (shift && (key == Qt::Key_Up || key == Qt::Key_Down) && !AllowCopy()) {
        // no keyboard selection without copying
    } else if (plain && key == Qt::Key_Escape) {
        close();
    } else if (ctrl && (key == Qt::Key_A || key == Qt::Key_C) && !AllowCopy()) {
        RefusedCopy(true);
    } else if (ctrl && key == Qt::Key_X && !AllowCopy()) {
        RefusedCopy(false);
    } else if (ctrl && key == Qt::Key_F) {
        findbtnClick();
    } else if (watched == contentslb && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        JumpToRow(contentslb->currentRow());
    } else {
        return false;
    }
    return true;
}

bool Thelpdialog::FormMouseWheel(QObject* watched, QWheelEvent* event) {
    // Fine wheels and touchpads send parts of a step of 120, so the rest is carried over. Three
    // turns of 50 give 0, 0 and then 1 notch with 30 left; -150 gives -1 with -30 left, as
    // division rounds toward zero.
    wheelRemainder_ += event->angleDelta().y();
    const int notches = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRemainder_ %= QWheelEvent::DefaultDeltasPerStep;
    if (watched == HelpDisplay->viewport()) {
        const int lines = QApplication::wheelScrollLines();
        if (lines >= 1 && notches != 0)
            HelpDisplay->ScrollByLines(-notches * lines);
        // Consumed even when no full notch has built up, since the display would otherwise add its
        // own scrolling.
        return true;
    }
    if (watched == contentslb->viewport()) {
        contentslb->setFocus();
        if (notches != 0 && contentslb->count() > 0) {
            // The wheel moves the current row without jumping in the page. From row 2, three
            // notches up stop at 0; with no current row (-1), a notch either way also gives row 0.
            const int row =
                std::clamp(contentslb->currentRow() - notches, 0, contentslb->count() - 1);
            contentslb->setCurrentRow(row);
        }
        return true;
    }
    return false;
}

bool Thelpdialog::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Every shortcut counts as handled here, so the other windows' shortcuts stay silent;
        // Alt combinations are this window's own button accelerators.
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver the key as an ordinary KeyPress, which then
        // reaches FormKeyDown. The filter still returns false so that the control sees the event
        // too.
        if (!(key->modifiers() & Qt::AltModifier))
            event->accept();
        return false;
    }
    case QEvent::KeyPress:
        return FormKeyDown(watched, static_cast<QKeyEvent*>(event));
    case QEvent::Wheel:
        return FormMouseWheel(watched, static_cast<QWheelEvent*>(event));
    default:
        return QDialog::eventFilter(watched, event);
    }
}

// The filter is installed on the children only, so keys sent to the dialog itself, or ignored by a
// child and passed up, are handled here. The Enter branch for the list cannot match, as the
// watched object is the dialog.
void Thelpdialog::keyPressEvent(QKeyEvent* event) {
    if (!FormKeyDown(this, event))
        QDialog::keyPressEvent(event);
}

void Thelpdialog::mousePressEvent(QMouseEvent* event) {
    QDialog::mousePressEvent(event);
    // A click on the bare window hands the keyboard to the contents list, unless the page has no
    // entries and the list is hidden.
    if (!contentslb->isHidden())
        contentslb->setFocus();
}

} // namespace vd
