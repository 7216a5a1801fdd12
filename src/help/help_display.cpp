/*
 * Renders help pages into a read-only text document and turns clicks into jumps or opened files
 * and web addresses. HTML passes through InputHTML, where the renderer writes at the caret and
 * fills linkMap_; the text colours are then adjusted and the contents entries rebuilt from that
 * map. A click goes from CharAt to FollowLink, which searches linkMap_ by document position, so
 * Clear empties map, history and text together. Line numbers come from ForEachLine and change with
 * the view's width, while positions do not. While loading_ is set, setHTML just stores its text.
 */
#include "help_display.h"

#include "file_utils.h"
#include "help_messages.h"
#include "hourglass.h"
#include "html_color.h"
#include "html_renderer.h"
#include "insertion_point.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vd {

namespace {

// Help pages larger than this are refused rather than read into memory.
constexpr qint64 kMaxPageFileBytes = 64 * 1024 * 1024;
// Handed to the renderer for link text. KeepColoursReadable may show it lighter or darker where it
// contrasts too little with the background.
const QColor kLinkColour(0, 0, 255);

// Web schemes a link may hand to the desktop; anything else (scripts, programs, relative names)
// is not opened from a help page.
bool IsWebAddress(const QUrl& url) {
    // A relative name has an empty scheme and so fails the test below.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String("ftp") || scheme == QLatin1String("mailto"));
}

// Clears the loading flag and re-enables painting however a conversion ends.
class LoadingScope {
public:
    // Holds a reference to the owner's flag, so setHTML and changeEvent see it set if events run
    // during a conversion.
    LoadingScope(QWidget& widget, bool& loading) : widget_(widget), loading_(loading) {
        loading_ = true;
        // If updates were already off before the conversion, the destructor leaves them off.
        wasEnabled_ = widget_.updatesEnabled();
        widget_.setUpdatesEnabled(false);
    }
    ~LoadingScope() {
        widget_.setUpdatesEnabled(wasEnabled_);
        loading_ = false;
    }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

private:
    QWidget& widget_;
    bool& loading_;
    bool wasEnabled_;
};

} // namespace

THelpDisplay::THelpDisplay(QWidget* parent)
    : QTextEdit(parent), openUrl_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    // This replaces the text interaction flags, so it has to come before setAllowCopy, which sets
    // the final ones.
    setReadOnly(true);
    setUndoRedoEnabled(false);
    // A bar that is always there keeps the viewport width steady, so a page does not wrap anew
    // when it grows past the view's height.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::StyledPanel);
    setLineWidth(1);
    setCursorWidth(0); // the page reads like a page: no caret, ever
    setAllowCopy(true);
    // Without tracking, move events arrive only while a button is held, and mouseMoveEvent could
    // not show link targets on plain hovering.
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::ArrowCursor);
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPointSize(12);
    setFont(f);
    ApplyMargins();
    AddToHistory(0);
}

UserInterface& THelpDisplay::ui() const {
    return ui_ ? *ui_ : DefaultHelpUserInterface();
}

// Stores the text before the loading test, so that HTML() reports it even when a running
// conversion keeps it from being rendered. InputHTML restores the old scroll position, which is
// why a normal page change has to scroll to the top here.
void THelpDisplay::setHTML(const QString& html) {
    html_ = html;
    if (loading_)
        return;
    InputHTML(html, true, {});
    if (!refreshing_)
        ScrollToTop();
}

// The inner block covers the conversion itself. When it ends, loading_ is false and painting is
// back in its former state, and the steps after it work on the finished text. The colour step
// there also catches a palette change that changeEvent passed over during the conversion.
void THelpDisplay::InputHTML(const QString& html, bool clearing, const QString& folderforCSS) {
    BusyScope busy;
    {
        LoadingScope loading(*this, loading_);
        // Read before Clear, which empties the document and with it the scroll range.
        const int scrolled = verticalScrollBar()->value();
        if (clearing)
            Clear();
        TRenderOptions options;
        // The display has already emptied itself; the renderer writes at the caret.
        options.clearing = false;
        options.linkColour = kLinkColour;
        options.styleSheetFolder = folderforCSS;
        options.linkMap = &linkMap_;
        options.clientWidth = viewport()->width();
        options.clientHeight = viewport()->height();
        // Both side margins as one sum in pixels: at 96 pixels per inch the default 0.3 and 0.9 cm
        // give 11 + 34 = 45.
        options.marginWidth = MarginPixels(leftMargin_) +
                              MarginPixels(rightMargin_ == -1 ? leftMargin_ : rightMargin_);
        options.underscoreWidth = std::max(1, fontMetrics().horizontalAdvance(u'_'));
        // Repaints may run; clicks and keys wait until the page is complete.
        options.processEvents = [] {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        // After Clear the caret is at position 0. Without clearing it is wherever the last
        // insertion, click or jump left it, and the new text goes in there.
        QTextCursor cursor = textCursor();
        RenderHTML(cursor, html, options);
        setTextCursor(cursor);
        // Placing the caret scrolls to it; the view stays where it was (Refreshing relies on it)
        // once the new page is laid out and the scroll range fits it again.
        document()->documentLayout()->blockBoundingRect(document()->lastBlock());
        verticalScrollBar()->setValue(scrolled);
    }
    KeepColoursReadable();
    UpdateContents();
}

// Collects the changes in one walk and applies them in a second. Navy text on a view that turns
// black gets a lighter navy and keeps the page's navy in the property; when the view turns white
// again, the result is worked out from that navy and the text returns to it.
void THelpDisplay::KeepColoursReadable() {
    // The page's own colour stays in the format, so that a later palette starts from it.
    constexpr int pageColour = QTextFormat::UserProperty + 1;
    struct Change {
        int start;
        int length;
        QColor page;
        QColor readable;
    };
    std::vector<Change> changes;
    const QColor viewBackground = palette().color(QPalette::Base);
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // Text without a colour of its own is drawn in the palette's text colour and follows a
            // new palette by itself.
            if (!format.hasProperty(QTextFormat::ForegroundBrush) &&
                !format.hasProperty(pageColour))
                continue;
            // The stored colour goes first because the foreground may already be an adjusted one;
            // starting from that would let the colour drift with each palette change.
            const QColor page = format.hasProperty(pageColour) ? format.colorProperty(pageColour)
                                                               : format.foreground().color();
            const QColor background = format.hasProperty(QTextFormat::BackgroundBrush)
                                          ? format.background().color()
                                          : viewBackground;
            const QColor readable = ReadableColor(page, background);
            // Compared with the colour now shown, not with the page's: that way text goes back to
            // its page colour once this is readable again.
            if (readable != format.foreground().color())
                changes.push_back({fragment.position(), fragment.length(), page, readable});
        }
    }
    // Changing formats splits and joins fragments: the changes wait until the walk is over.
    for (const Change& c : changes) {
        QTextCursor cursor(document());
        cursor.setPosition(c.start);
        cursor.setPosition(c.start + c.length, QTextCursor::KeepAnchor);
        QTextCharFormat change;
        change.setProperty(pageColour, c.page);
        change.setForeground(c.readable);
        // Merging leaves the other attributes alone, such as the underline that FollowLink relies
        // on. No characters are added or removed, so the remaining changes and the positions in
        // linkMap_ still fit.
        cursor.mergeCharFormat(change);
    }
}

void THelpDisplay::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !loading_)
        KeepColoursReadable();
}

// Each failure returns before InputHTML, so the page on view stays. html_ is not touched: HTML()
// goes on reporting the last text given to setHTML.
bool THelpDisplay::LoadHTMLFromFile(const QString& fname, bool clearing) {
    const QFileInfo file(fname);
    // A folder counts as not found too.
    if (!file.isFile()) {
        ui().MessageOK(("File not found.\n\n" + fname).toStdString(), {});
        return false;
    }
    if (file.size() > kMaxPageFileBytes)
        return false;
    QString text;
    try {
        text = QString::fromStdString(ReadFileToString(QFile::encodeName(fname).toStdString()));
    } catch (const FileError&) {
        return false;
    }
    // InputHTML restores the scroll position it finds, so going to the top first makes it come
    // back to 0 and not to an offset from the previous page.
    if (!refreshing_)
        ScrollToTop();
    InputHTML(text, clearing, file.absolutePath() + QLatin1Char('/'));
    if (!refreshing_)
        ScrollToTop();
    return true;
}

void THelpDisplay::AddContentsMarker(const QString& alabel) {
    // A quote would end the name attribute early, so such a label adds nothing.
    if (alabel.contains(u'"'))
        return;
    InputHTML(QStringLiteral("<a name=\"Contents:") + alabel + QStringLiteral("\">"), false, {});
}

void THelpDisplay::AddText(const QString& s, std::optional<QColor> color,
                           std::optional<QColor> backcol) {
    // Writes at the caret, unlike AddLine, which goes to the end of the document first.
    QTextCursor cursor = textCursor();
    TInsertionPoint ip(cursor);
    ip.setStyle({});
    if (color)
        ip.setColor(color);
    if (backcol)
        ip.setBackground(backcol);
    ip.insertText(s);
    setTextCursor(cursor);
}

void THelpDisplay::AddLine(const QString& s, std::optional<QColor> color,
                           std::optional<QColor> backcol) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    TInsertionPoint ip(cursor);
    ip.setStyle({});
    if (color)
        ip.setColor(color);
    if (backcol)
        ip.setBackground(backcol);
    // A line already begun is ended first. After an unfinished "abc", adding "x" gives the lines
    // "abc" and "x" and then an empty one; if the last paragraph is empty, "x" goes straight into
    // it.
    if (!cursor.block().text().isEmpty())
        ip.newline();
    ip.insertText(s);
    ip.newline();
    setTextCursor(cursor);
}

void THelpDisplay::AddBlankLine() {
    AddLine({}, palette().color(QPalette::Text));
}

void THelpDisplay::AddMainHeading(const QString& s, std::optional<QColor> color,
                                  std::optional<QColor> backcol) {
    QTextCursor cursor = textCursor();
    TInsertionPoint ip(cursor);
    ip.setAlignment(Qt::AlignHCenter);
    if (color)
        ip.setColor(color);
    if (backcol)
        ip.setBackground(backcol);
    // The increase is relative and taken back by the same amount below: from 12 points to 19 and
    // back to 12. The two numbers have to stay equal, or text after each heading would change
    // size.
    ip.setSize(ip.size() + 7);
    ip.setStyle(FontStyle::Bold);
    ip.insertText(s);
    ip.newline();
    ip.setSize(ip.size() - 7);
    ip.newline();
    ip.setAlignment(Qt::AlignLeft);
    if (color)
        ip.setColor(std::nullopt);
    // Later text at the caret continues in the restored attributes.
    cursor.setCharFormat(ip.format());
    setTextCursor(cursor);
}

void THelpDisplay::AddSubHeading(const QString& s, std::optional<QColor> color,
                                 std::optional<QColor> backcol) {
    QTextCursor cursor = textCursor();
    TInsertionPoint ip(cursor);
    ip.setAlignment(Qt::AlignHCenter);
    ip.setSize(ip.size() + 2);
    // setItalicHeading affects headings added afterwards; those already in the text keep their
    // style.
    ip.setStyle(italicHeading_ ? FontStyle::Bold | FontStyle::Italic : FontStyles(FontStyle::Bold));
    if (color)
        ip.setColor(color);
    if (backcol)
        ip.setBackground(backcol);
    ip.insertText(s);
    ip.setSize(ip.size() - 2);
    ip.newline();
    ip.newline();
    ip.setAlignment(Qt::AlignLeft);
    cursor.setCharFormat(ip.format());
    setTextCursor(cursor);
}

void THelpDisplay::Clear() {
    document()->clear();
    linkMap_.clear();
    contents_.clear();
    // The count goes to 0 first, or AddToHistory would return early when the newest entry is
    // already 0. The call then leaves one entry and the pointer at 1.
    historyCount_ = 0;
    historyPointer_ = 0;
    AddToHistory(0);
    QTextCursor cursor(document());
    QTextBlockFormat left = cursor.blockFormat();
    left.setAlignment(Qt::AlignLeft);
    cursor.setBlockFormat(left);
    setTextCursor(cursor);
    // Clearing the document also drops the margins of its root frame, so they are set again.
    ApplyMargins();
}

// Starts from an empty list and reads linkMap_ alone, so repeated calls give the same entries, in
// the map's order. Leading blanks are cut: "  Setup" becomes "Setup".
void THelpDisplay::UpdateContents() {
    contents_.clear();
    for (const TLinkEntry& e : linkMap_) {
        if (e.rec.Kind != lkContents)
            continue;
        QString text = e.str;
        qsizetype blanks = 0;
        while (blanks < text.size() && text[blanks] == u' ')
            ++blanks;
        contents_.push_back({text.mid(blanks), e.rec.Start});
    }
}

void THelpDisplay::setLeftMargin(double cm) {
    leftMargin_ = cm;
    ApplyMargins();
}

void THelpDisplay::setRightMargin(double cm) {
    rightMargin_ = cm;
    ApplyMargins();
}

void THelpDisplay::setAllowCopy(bool allow) {
    allowCopy_ = allow;
    // Without copying there is no selection to copy, by mouse or by keyboard.
    setTextInteractionFlags(allow ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                  : Qt::NoTextInteraction);
}

int THelpDisplay::MarginPixels(double centimetres) const {
    // At 96 pixels per inch, 1 cm is 37.8 and rounds to 38.
    return static_cast<int>(std::lround(logicalDpiX() * centimetres / 2.54));
}

void THelpDisplay::ApplyMargins() {
    const int left = MarginPixels(leftMargin_);
    const int right = MarginPixels(rightMargin_ == -1 ? leftMargin_ : rightMargin_);
    QTextFrame* root = document()->rootFrame();
    QTextFrameFormat f = root->frameFormat();
    // The test reads the document's own frame, so it notices margins lost in Clear, and it spares
    // a new layout on a resize that changes nothing here.
    if (f.leftMargin() == left && f.rightMargin() == right && f.topMargin() == 2 &&
        f.bottomMargin() == 2)
        return;
    f.setLeftMargin(left);
    f.setRightMargin(right);
    f.setTopMargin(2);
    f.setBottomMargin(2);
    root->setFrameFormat(f);
}

void THelpDisplay::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    ApplyMargins();
}

// An ignored event goes on to the parent widget.
void THelpDisplay::contextMenuEvent(QContextMenuEvent* event) {
    if (allowCopy_)
        QTextEdit::contextMenuEvent(event);
    else
        event->ignore();
}

// History

void THelpDisplay::AddToHistory(int location) {
    // Only the newest entry is compared; the same position may occur again further back.
    if (historyCount_ > 0 && history_[0] == location)
        return;
    // Moves each entry one place back, and the tenth falls off. From 41, 0 adding 300 gives 300,
    // 41, 0. The pointer then returns to the newest, wherever Back had taken it.
    std::copy_backward(history_.begin(), history_.end() - 1, history_.end());
    history_[0] = location;
    historyCount_ = std::min(historyCount_ + 1, kHistorySize);
    historyPointer_ = 1;
}

std::vector<int> THelpDisplay::History() const {
    return {history_.begin(), history_.begin() + historyCount_};
}

void THelpDisplay::HistoryGoBack() {
    if (historyCount_ == 0)
        return;
    // At the oldest entry the pointer stays, but the view still jumps there, which brings it back
    // after scrolling away.
    if (historyPointer_ < historyCount_)
        ++historyPointer_;
    GoToHistoryEntry();
}

void THelpDisplay::HistoryGoForwards() {
    if (historyCount_ == 0)
        return;
    if (historyPointer_ > 1)
        --historyPointer_;
    GoToHistoryEntry();
}

// Needs a non-empty history, which both callers check; the pointer is then at least 1. A position
// beyond the end of the present text is clamped when the caret is set, so the line is taken from
// the caret, while Jumped carries the stored value.
void THelpDisplay::GoToHistoryEntry() {
    const int position = history_[historyPointer_ - 1];
    SetCaretPosition(position);
    ScrollLineToTop(LineFromChar(CaretPosition()), 0, false);
    emit Jumped(position);
}

// Lines and scrolling

void THelpDisplay::ForEachLine(
    const std::function<bool(int, const QTextBlock&, const QTextLine&)>& f) const {
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    layout->blockBoundingRect(document()->lastBlock()); // lays out the whole document
    // Numbering runs on across paragraphs: if the first wraps into three lines, 0 to 2, the second
    // starts at 3.
    int index = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* textLayout = block.layout();
        for (int i = 0; textLayout && i < textLayout->lineCount(); ++i, ++index)
            if (f(index, block, textLayout->lineAt(i)))
                return;
    }
}

// The line's own y counts from the top of its paragraph; adding the paragraph's position gives
// document pixels, the unit of the vertical scroll bar.
double THelpDisplay::LineTop(const QTextBlock& block, const QTextLine& line) const {
    return block.layout()->position().y() + line.y();
}

int THelpDisplay::LineCount() const {
    int count = 0;
    ForEachLine([&](int, const QTextBlock&, const QTextLine&) {
        ++count;
        return false;
    });
    return count;
}

int THelpDisplay::LineFromChar(int position) const {
    int result = 0;
    ForEachLine([&](int index, const QTextBlock& block, const QTextLine& line) {
        result = index;
        const int start = block.position() + line.textStart();
        const bool lastInBlock = line.lineNumber() == block.layout()->lineCount() - 1;
        // The last line of a paragraph also owns the position of the paragraph end. A one-line
        // "hello" starting at 10 covers 10 to 15, and 16 opens the next paragraph. A position that
        // matches nowhere gives the last line.
        const int end = start + line.textLength() + (lastInBlock ? 1 : 0);
        return position >= start && position < end;
    });
    return result;
}

int THelpDisplay::LineIndex(int line) const {
    int result = -1;
    ForEachLine([&](int index, const QTextBlock& block, const QTextLine& textLine) {
        if (index != line)
            return false;
        result = block.position() + textLine.textStart();
        return true;
    });
    return result;
}

QString THelpDisplay::LineText(int line) const {
    QString result;
    ForEachLine([&](int index, const QTextBlock& block, const QTextLine& textLine) {
        if (index != line)
            return false;
        result = block.text().mid(textLine.textStart(), textLine.textLength());
        return true;
    });
    return result;
}

int THelpDisplay::LineAtY(int viewportY) const {
    // With the view scrolled to 200, a height of 10 means 210 in the document; the first line
    // whose bottom lies below that is the answer.
    const double y = verticalScrollBar()->value() + viewportY;
    int result = 0;
    ForEachLine([&](int index, const QTextBlock& block, const QTextLine& line) {
        result = index;
        return LineTop(block, line) + line.height() > y;
    });
    return result;
}

int THelpDisplay::CaretPosition() const {
    return textCursor().position();
}

void THelpDisplay::SetCaretPosition(int position) {
    QTextCursor cursor(document());
    // The character count includes the final paragraph end, so an empty document counts 1 and
    // allows just position 0.
    cursor.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
    setTextCursor(cursor);
}

void THelpDisplay::ScrollLineToTop(int line, int percent, bool moveCaret) {
    const int index = LineIndex(line);
    if (index < 0)
        return;
    // The caret goes first: placing it scrolls it into view, which the scroll below overrides.
    if (moveCaret)
        SetCaretPosition(index);
    double top = 0;
    ForEachLine([&](int i, const QTextBlock& block, const QTextLine& textLine) {
        if (i != line)
            return false;
        top = LineTop(block, textLine);
        return true;
    });
    verticalScrollBar()->setValue(0);
    // With the line at 1000, a view 400 high and percent 25, the view scrolls to 900 and the line
    // appears 100 pixels down. The scroll bar limits values outside its range, so lines near
    // either end may land elsewhere.
    verticalScrollBar()->setValue(
        static_cast<int>(std::lround(top - percent / 100.0 * viewport()->height())));
}

void THelpDisplay::ScrollByLines(int delta) {
    const int target = std::clamp(LineAtY(0) + delta, 0, std::max(0, LineCount() - 1));
    ScrollLineToTop(target, 0, false);
}

void THelpDisplay::ScrollToTop() {
    verticalScrollBar()->setValue(0);
}

void THelpDisplay::ScrollToBottom() {
    // For a document without lines this passes -1, which ScrollLineToTop ignores.
    ScrollLineToTop(LineCount() - 1, 0, true);
}

int THelpDisplay::GetScrollLine() const {
    return isVisible() ? LineAtY(0) : 0;
}

void THelpDisplay::ScrollToLine(int line) {
    if (isVisible())
        ScrollLineToTop(line, 0, true);
}

// Links under the mouse

int THelpDisplay::CharAt(const QPoint& viewportPos) const {
    // The cursor position is a gap between characters, and the point may lie on either side of it:
    // for gap 7 both characters 6 and 7 are tested. A point in a margin or beyond a line's end
    // hits neither.
    const int nearest = cursorForPosition(viewportPos).position();
    const QPointF point(viewportPos.x() + horizontalScrollBar()->value(),
                        viewportPos.y() + verticalScrollBar()->value());
    for (int k : {nearest - 1, nearest}) {
        if (k < 0 || k >= document()->characterCount() - 1)
            continue;
        const QTextBlock block = document()->findBlock(k);
        const int inBlock = k - block.position();
        if (!block.isValid() || inBlock >= block.length() - 1)
            continue; // the paragraph end is no character
        const QTextLine line = block.layout()->lineForTextPosition(inBlock);
        if (!line.isValid())
            continue;
        const QPointF origin = block.layout()->position();
        const double x0 = origin.x() + line.cursorToX(inBlock, QTextLine::Leading);
        const double x1 = origin.x() + line.cursorToX(inBlock, QTextLine::Trailing);
        const double top = LineTop(block, line);
        // In right-to-left text the trailing edge lies left of the leading one, hence min and max.
        // The right and bottom edges are excluded, so neighbours do not both match.
        if (point.x() >= std::min(x0, x1) && point.x() < std::max(x0, x1) && point.y() >= top &&
            point.y() < top + line.height())
            return k;
    }
    return -1;
}

bool THelpDisplay::ExactlyUnderlined(int character) const {
    QTextCursor cursor(document());
    // A cursor reports the format of the character before it, so it is placed just after the one
    // asked about. Bold or italic underlined text does not count.
    cursor.setPosition(character + 1);
    return StyleOf(cursor.charFormat()) == FontStyles(FontStyle::Underline);
}

const TLinkEntry* THelpDisplay::EntryCovering(int character) const {
    // Entries of length 0 cover no character and are passed over; if several cover it, the first
    // in the map wins.
    for (const TLinkEntry& e : linkMap_)
        if (e.rec.Length >= 1 && e.rec.Start <= character && character < e.rec.Start + e.rec.Length)
            return &e;
    return nullptr;
}

void THelpDisplay::mousePressEvent(QMouseEvent* event) {
    QTextEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        FollowLink(CharAt(event->position().toPoint()));
}

void THelpDisplay::FollowLink(int character) {
    if (character < 0 || character >= document()->characterCount() - 1)
        return;
    const int clicked = character + 1; // the caret just after the clicked character
    if (!ExactlyUnderlined(character))
        return;
    // The underlined run that holds the click starts the link; a run may wrap over several
    // lines but not over a paragraph end.
    const int paragraphStart = document()->findBlock(character).position();
    // With characters 20 to 25 underlined and 23 clicked, this starts at 24 and steps down to 20,
    // since 19 is not underlined. The link entry has to start exactly there.
    int runStart = clicked;
    while (runStart > paragraphStart && runStart > 0 && ExactlyUnderlined(runStart - 1))
        --runStart;
    const auto it = std::find_if(linkMap_.begin(), linkMap_.end(), [&](const TLinkEntry& e) {
        return e.rec.Start == runStart && e.rec.Length != 0 && e.rec.Start <= character &&
               character < e.rec.Start + e.rec.Length;
    });
    if (it == linkMap_.end())
        return;
    // A copy, because linkMap_ may be cleared if a message or an opener lets a new page load.
    const TLinkEntry entry = *it;

    if (entry.str.startsWith(u'#')) {
        const TLinkEntry* target = FindLinkString(linkMap_, entry.str.mid(1));
        if (!target)
            return;
        const int to = target->rec.Start;
        SetCaretPosition(to);
        ScrollLineToTop(LineFromChar(to), 0, false);
        // The place of the click goes in before the target, so Back leads to it: a click on
        // character 40 that jumps to 300 leaves 300, 41 at the front.
        AddToHistory(clicked);
        AddToHistory(to);
        emit Jumped(to);
    } else if (entry.rec.Kind == lkImage) {
        const QFileInfo file(entry.str);
        if (file.isFile())
            openUrl_(QUrl::fromLocalFile(file.absoluteFilePath()));
        else
            ui().MessageOK(("File (image) not found:\n\n" + entry.str).toStdString(), {});
    } else if (entry.rec.Kind == lkFile) {
        QString name = entry.str;
        if (name.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
            name.remove(0, 7);
        const QFileInfo file(name);
        if (file.isFile())
            openUrl_(QUrl::fromLocalFile(file.absoluteFilePath()));
        else
            ui().MessageOK(("File not found:\n\n" + name).toStdString(), {});
    } else if (entry.rec.Kind == lkURL) {
        const QUrl url(entry.str);
        if (IsWebAddress(url))
            openUrl_(url);
    }
}

// Clears the message on each move and sets it again only over a link entry, so it goes away when
// the mouse leaves the link. Underlined text shows the hand even without an entry.
void THelpDisplay::mouseMoveEvent(QMouseEvent* event) {
    QTextEdit::mouseMoveEvent(event);
    const int character = CharAt(event->position().toPoint());
    bool hand = character >= 0 && ExactlyUnderlined(character);
    if (statusBar_)
        statusBar_->clearMessage();
    if (character >= 0) {
        if (const TLinkEntry* entry = EntryCovering(character)) {
            hand = true;
            if (statusBar_)
                statusBar_->showMessage(entry->str);
        }
    }
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace vd
