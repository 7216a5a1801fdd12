/*
 * Keeps the state of the insertion point while rich text is written through a QTextCursor.
 * Character attributes live in format_ and reach the document only when insertText or newline
 * passes them along. Paragraph attributes take another route: each setter reads the block format
 * at the cursor, alters it and writes it back at once. Indents are stored twice, as points in user
 * properties and as pixel margins.
 */
#include "insertion_point.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace vd {

namespace {

constexpr int kMinSize = 1;
constexpr int kMaxSize = 1638;

} // namespace

FontStyles StyleOf(const QTextCharFormat& format) {
    FontStyles s;
    // Weights from Bold upwards count as bold, but setStyle writes back only Normal or Bold, so
    // other weights do not survive a style change.
    if (format.fontWeight() >= QFont::Bold)
        s |= FontStyle::Bold;
    if (format.fontItalic())
        s |= FontStyle::Italic;
    if (format.fontUnderline())
        s |= FontStyle::Underline;
    if (format.fontStrikeOut())
        s |= FontStyle::StrikeOut;
    return s;
}

double PointsToPixels(double points) {
    // Without a GUI application there is no screen to ask, so 96 dpi is used: 30 points then
    // become 30 * 96 / 72 = 40 pixels.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return points * dpi / 72.0;
}

TInsertionPoint::TInsertionPoint(QTextCursor& cursor) : cursor_(cursor) {
    // Must come first, because fontName and the size test below read format_.
    format_ = cursor_.charFormat();
    const QFont defaultFont = cursor_.document() ? cursor_.document()->defaultFont() : QFont();
    if (fontName().isEmpty())
        setFontName(defaultFont.family());
    // QFont::pointSize() is -1 for a font sized in pixels; the size becomes 12 points then.
    if (format_.fontPointSize() <= 0)
        setSize(defaultFont.pointSize() > 0 ? defaultFont.pointSize() : 12);
}

int TInsertionPoint::size() const {
    // A fractional size taken over from the cursor is rounded, so 10.5 reads as 11.
    return static_cast<int>(std::lround(format_.fontPointSize()));
}

void TInsertionPoint::setSize(int points) {
    format_.setFontPointSize(std::clamp(points, kMinSize, kMaxSize));
}

std::optional<QColor> TInsertionPoint::color() const {
    // An unset brush would read as black, so this test keeps "no colour" apart from real black.
    if (!format_.hasProperty(QTextFormat::ForegroundBrush))
        return std::nullopt;
    return format_.foreground().color();
}

void TInsertionPoint::setColor(const std::optional<QColor>& color) {
    if (color)
        format_.setForeground(*color);
    else
        format_.clearForeground();
}

QString TInsertionPoint::fontName() const {
    const QStringList families = format_.fontFamilies().toStringList();
    return families.isEmpty() ? QString() : families.first();
}

void TInsertionPoint::setFontName(const QString& name) {
    format_.setFontFamilies({name});
}

void TInsertionPoint::setStyle(FontStyles style) {
    format_.setFontWeight(style.testFlag(FontStyle::Bold) ? QFont::Bold : QFont::Normal);
    format_.setFontItalic(style.testFlag(FontStyle::Italic));
    format_.setFontUnderline(style.testFlag(FontStyle::Underline));
    format_.setFontStrikeOut(style.testFlag(FontStyle::StrikeOut));
}

std::optional<QColor> TInsertionPoint::background() const {
    if (!format_.hasProperty(QTextFormat::BackgroundBrush))
        return std::nullopt;
    return format_.background().color();
}

void TInsertionPoint::setBackground(const std::optional<QColor>& color) {
    if (color)
        format_.setBackground(*color);
    else
        format_.clearBackground();
}

Qt::Alignment TInsertionPoint::alignment() const {
    // Justified text matches neither test below and reads as left.
    const Qt::Alignment a = cursor_.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter)
        return Qt::AlignHCenter;
    if (a & Qt::AlignRight)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

void TInsertionPoint::setAlignment(Qt::Alignment alignment) {
    QTextBlockFormat f = cursor_.blockFormat();
    f.setAlignment(alignment);
    cursor_.setBlockFormat(f);
}

double StartIndentOf(const QTextBlockFormat& format) {
    // A property that was never set reads as 0, so a paragraph without an indent needs no special
    // case.
    return format.doubleProperty(kStartIndentPoints);
}

double RightIndentOf(const QTextBlockFormat& format) {
    return format.doubleProperty(kRightIndentPoints);
}

double TInsertionPoint::startIndent() const {
    return StartIndentOf(cursor_.blockFormat());
}

void TInsertionPoint::setStartIndent(double points) {
    // Steps below 0 are cut off: from 5 points, -10 gives 0 and a following +10 gives 10, not 5.
    points = std::max(points, 0.0);
    QTextBlockFormat f = cursor_.blockFormat();
    // Write both values together: startIndent reads the points, the layout uses the pixels.
    f.setProperty(kStartIndentPoints, points);
    f.setLeftMargin(PointsToPixels(points));
    cursor_.setBlockFormat(f);
}

double TInsertionPoint::rightIndent() const {
    return RightIndentOf(cursor_.blockFormat());
}

void TInsertionPoint::setRightIndent(double points) {
    points = std::max(points, 0.0);
    QTextBlockFormat f = cursor_.blockFormat();
    f.setProperty(kRightIndentPoints, points);
    f.setRightMargin(PointsToPixels(points));
    cursor_.setBlockFormat(f);
}

void TInsertionPoint::insertText(const QString& text) {
    // format_ is passed explicitly because the character setters leave the cursor's own format
    // alone.
    if (!text.isEmpty())
        cursor_.insertText(text, format_);
}

void TInsertionPoint::newline() {
    // Handing over the current block format carries alignment, margins and the point properties
    // into the new paragraph.
    cursor_.insertBlock(cursor_.blockFormat(), format_);
}

bool TInsertionPoint::caretLineHasText() const {
    return cursor_.blockNumber() > 0 && !cursor_.block().text().trimmed().isEmpty();
}

} // namespace vd
