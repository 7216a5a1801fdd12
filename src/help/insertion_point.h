#pragma once

#include <QColor>
#include <QFlags>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>

#include <optional>

namespace vd {

enum class FontStyle : unsigned { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };
Q_DECLARE_FLAGS(FontStyles, FontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(FontStyles)

// The style set of a character format.
FontStyles StyleOf(const QTextCharFormat& format);

// Points (font sizes, indents) to document units (pixels at the screen's logical resolution).
double PointsToPixels(double points);

// Paragraph indents in points, kept beside the pixel margins so that repeated steps of +10 and
// -10 points return exactly where they started.
inline constexpr int kStartIndentPoints = QTextFormat::UserProperty + 1;
inline constexpr int kRightIndentPoints = QTextFormat::UserProperty + 2;
double StartIndentOf(const QTextBlockFormat& format);
double RightIndentOf(const QTextBlockFormat& format);

// The insertion point of a rich-text document: the character attributes the next inserted text
// gets (font name, size in whole points, colour, style set, background) and the paragraph
// attributes of the caret's paragraph (alignment, start and right indents in points). New
// paragraphs take over the paragraph attributes of the one they split from, as in a rich-edit
// control. Sizes are kept between 1 and 1638 points and indents at 0 or more, whatever the page
// asks.
class TInsertionPoint {
public:
    // Starts from the attributes at the cursor; missing font name and size come from the
    // document's default font.
    explicit TInsertionPoint(QTextCursor& cursor);

    QTextCursor& cursor() { return cursor_; }
    const QTextCharFormat& format() const { return format_; }
    int position() const { return cursor_.position(); }

    int size() const;
    void setSize(int points);
    std::optional<QColor> color() const;
    void setColor(const std::optional<QColor>& color);
    QString fontName() const;
    void setFontName(const QString& name);
    FontStyles style() const { return StyleOf(format_); }
    void setStyle(FontStyles style);
    void addStyle(FontStyle s) { setStyle(style() | s); }
    void removeStyle(FontStyle s) { setStyle(style() & ~FontStyles(s)); }
    std::optional<QColor> background() const;
    void setBackground(const std::optional<QColor>& color);

    Qt::Alignment alignment() const;
    void setAlignment(Qt::Alignment alignment);
    double startIndent() const;
    void setStartIndent(double points);
    double rightIndent() const;
    void setRightIndent(double points);

    // Inserts text with the current attributes; line feeds in it start new paragraphs.
    void insertText(const QString& text);
    // Ends the paragraph at the caret (a CR LF in the rich-edit sense).
    void newline();
    // The caret's paragraph is not the first and holds more than blanks.
    bool caretLineHasText() const;

private:
    QTextCursor& cursor_;
    QTextCharFormat format_;
};

} // namespace vd
