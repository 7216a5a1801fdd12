#pragma once

#include "link_map.h"

#include <QColor>
#include <QPointer>
#include <QStatusBar>
#include <QTextEdit>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QTextBlock;
class QTextLine;

namespace vd {

class UserInterface;

// The read-only rich-text view of the help window. It renders help pages into its document, keeps
// the link map the renderer fills and the contents entries made from it, follows a click on a
// link (in-page anchors, files, images, web addresses), shows the target under the mouse in a
// status bar, and keeps a ten-place history of positions for Back and Forwards. It never shows a
// caret. Lines are the view's laid-out lines; positions are character positions in the document.
class THelpDisplay : public QTextEdit {
    Q_OBJECT
public:
    struct TContentsEntry {
        QString text;
        int position;
    };
    static constexpr int kHistorySize = 10;
    using UrlOpener = std::function<bool(const QUrl&)>;

    explicit THelpDisplay(QWidget* parent = nullptr);

    // Where messages go (null: message boxes), and how files and web addresses are opened
    // (default: the desktop's handler).
    void setUserInterface(UserInterface* ui) { ui_ = ui; }
    void setUrlOpener(UrlOpener opener) { openUrl_ = std::move(opener); }

    // The last HTML handed over; setting it renders it, cleared, and scrolls to the top unless
    // Refreshing. While a conversion runs it is only stored.
    QString HTML() const { return html_; }
    void setHTML(const QString& html);
    // Renders HTML (cleared first or at the caret), then rebuilds the contents entries.
    void InputHTML(const QString& html, bool clearing, const QString& folderforCSS);
    // Loads a help page (UTF-8) from a file; a missing file shows "File not found." and gives
    // false, any other failure gives false without a message.
    bool LoadHTMLFromFile(const QString& fname, bool clearing);

    void AddContentsMarker(const QString& alabel);
    void AddText(const QString& s, std::optional<QColor> color = {},
                 std::optional<QColor> backcol = {});
    void AddLine(const QString& s, std::optional<QColor> color = {},
                 std::optional<QColor> backcol = {});
    void AddBlankLine();
    void AddMainHeading(const QString& s, std::optional<QColor> color = {},
                        std::optional<QColor> backcol = {});
    void AddSubHeading(const QString& s, std::optional<QColor> color = {},
                       std::optional<QColor> backcol = {});
    // Empties text, link map, contents and history; the history then holds position 0.
    void Clear();
    void UpdateContents();

    const std::vector<TContentsEntry>& Contents() const { return contents_; }
    const TLinkMap& LinkMap() const { return linkMap_; }

    bool ItalicHeading() const { return italicHeading_; }
    void setItalicHeading(bool on) { italicHeading_ = on; }
    // Text margins in centimetres; a RightMargin of -1 means the same as LeftMargin.
    double LeftMargin() const { return leftMargin_; }
    void setLeftMargin(double cm);
    double RightMargin() const { return rightMargin_; }
    void setRightMargin(double cm);
    bool AllowCopy() const { return allowCopy_; }
    void setAllowCopy(bool allow);
    QStatusBar* StatusBar() const { return statusBar_; }
    void setStatusBar(QStatusBar* bar) { statusBar_ = bar; }
    bool Refreshing() const { return refreshing_; }
    void setRefreshing(bool on) { refreshing_ = on; }
    bool Loading() const { return loading_; }

    // History of positions, newest first; the pointer is 1-based (1 = newest).
    void AddToHistory(int location);
    void HistoryGoBack();
    void HistoryGoForwards();
    std::vector<int> History() const;
    int HistoryPointer() const { return historyPointer_; }

    void ScrollToTop();
    void ScrollToBottom();
    // The first visible line, 0 while hidden; ScrollToLine puts a line at the top with the caret
    // on it (only while visible).
    int GetScrollLine() const;
    void ScrollToLine(int line);
    // Every jump: the line's first character is placed percent % of the view's height below the
    // top; the caret follows when asked. Nothing for a line that does not exist.
    void ScrollLineToTop(int line, int percent, bool moveCaret);
    // Scrolls by whole lines (negative: up).
    void ScrollByLines(int delta);

    int LineCount() const;
    int LineFromChar(int position) const;
    // Position of the line's first character, or -1.
    int LineIndex(int line) const;
    QString LineText(int line) const;
    // The line at a height in the view (pixels from its top); the last line below the text.
    int LineAtY(int viewportY) const;
    int CaretPosition() const;
    void SetCaretPosition(int position);

    // px(cm) = round(pixels per inch x cm / 2.54)
    int MarginPixels(double centimetres) const;
    // The character under a point of the view, or -1 where there is none.
    int CharAt(const QPoint& viewportPos) const;

signals:
    // The view jumped to a place: Back, Forwards, or a link within the page.
    void Jumped(int position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A new palette re-colours the text that would no longer read well on it.
    void changeEvent(QEvent* event) override;

private:
    // Calls f(index, block, line) for each laid-out line until it returns true.
    void ForEachLine(const std::function<bool(int, const QTextBlock&, const QTextLine&)>& f) const;
    double LineTop(const QTextBlock& block, const QTextLine& line) const;
    bool ExactlyUnderlined(int character) const;
    const TLinkEntry* EntryCovering(int character) const;
    void FollowLink(int character);
    void GoToHistoryEntry();
    void ApplyMargins();
    // Gives every coloured run of text a colour that reads well on its background (the run's
    // own or the view's), from the colour the page gave it.
    void KeepColoursReadable();
    UserInterface& ui() const;

    UserInterface* ui_ = nullptr;
    UrlOpener openUrl_;
    QString html_;
    TLinkMap linkMap_;
    std::vector<TContentsEntry> contents_;
    bool italicHeading_ = true;
    double leftMargin_ = 0.3;
    double rightMargin_ = 0.9;
    bool allowCopy_ = true;
    QPointer<QStatusBar> statusBar_;
    bool refreshing_ = false;
    bool loading_ = false;
    std::array<int, kHistorySize> history_{};
    int historyCount_ = 0;
    int historyPointer_ = 0;
};

} // namespace vd
