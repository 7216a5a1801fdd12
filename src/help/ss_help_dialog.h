#pragma once

#include "help_dialog.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>

#include <optional>

namespace vd {

class UserInterface;

enum TPosition { poDesigned, poScreenCenter };

// The help component a main window owns. It keeps every setting while no help window exists,
// creates the window when it is needed, hands it content and commands, remembers its size and
// state when it closes (every close destroys the window and its content), and creates a new
// window the next time. Content handed over while there is no window is kept and rendered when
// the next window is made. Callers test IsEmpty before showing and hand the page over again when
// it is true.
class TssHelpDialog : public QObject {
    Q_OBJECT
public:
    explicit TssHelpDialog(QObject* parent = nullptr);
    ~TssHelpDialog() override;

    // Where the window's messages and questions go (null: message boxes).
    void setUserInterface(UserInterface* ui);

    QString Title() const { return title_; }
    void setTitle(const QString& title);
    // Reading HTML or Text gives the display's plain text (empty without a window).
    QString HTML() const;
    void setHTML(const QString& html);
    QString Text() const { return HTML(); }
    void setText(const QString& text);
    QString HTMLFileName() const { return htmlFileName_; }
    void setHTMLFileName(const QString& fileName) { htmlFileName_ = fileName; }
    // Position and size; reading gives the live window's values while it exists.
    int FormLeft() const;
    void setFormLeft(int left) { left_ = left; }
    int FormTop() const;
    void setFormTop(int top) { top_ = top; }
    int FormWidth() const;
    void setFormWidth(int width) { width_ = width; }
    int FormHeight() const;
    void setFormHeight(int height) { height_ = height; }
    bool Maximized() const { return maximized_; }
    void setMaximized(bool on) { maximized_ = on; }
    TPosition Position() const { return position_; }
    void setPosition(TPosition position) { position_ = position; }
    QFont Font() const { return font_; }
    void setFont(const QFont& font);
    int FontSize() const { return fontSize_; }
    void setFontSize(int points) { fontSize_ = points; }
    bool ItalicHeading() const { return italicHeading_; }
    void setItalicHeading(bool on) { italicHeading_ = on; }
    double LeftMargin() const { return leftMargin_; }
    void setLeftMargin(double cm) { leftMargin_ = cm; }
    double RightMargin() const { return rightMargin_; }
    void setRightMargin(double cm) { rightMargin_ = cm; }
    bool ShowModal() const { return showModal_; }
    void setShowModal(bool on) { showModal_ = on; }
    bool ShowAboutButton() const { return showAboutButton_; }
    void setShowAboutButton(bool on) { showAboutButton_ = on; }
    bool Refreshing() const { return refreshing_; }
    void setRefreshing(bool on) { refreshing_ = on; }
    QString JumpTo() const { return jumpTo_; }
    void setJumpTo(const QString& topic) { jumpTo_ = topic; }
    QColor Color() const { return colour_; }
    void setColor(const QColor& colour) { colour_ = colour; }
    TSizeGrip SizeGrip() const { return sizeGrip_; }
    void setSizeGrip(TSizeGrip grip) { sizeGrip_ = grip; }
    bool AllowCopy() const { return allowCopy_; }
    void setAllowCopy(bool allow) { allowCopy_ = allow; }
    bool DarkMode() const { return darkMode_; }
    void setDarkMode(bool on) { darkMode_ = on; }
    bool ContentsHorzScrollbar() const { return contentsHorzScrollbar_; }
    void setContentsHorzScrollbar(bool on) { contentsHorzScrollbar_ = on; }

    bool Visible() const;
    bool HelpDialogCreated() const { return created_; }
    bool IsEmpty() const;
    // The live window, or null.
    Thelpdialog* Dialog() const { return dialog_; }

    // Shows the window and jumps to Topic (or JumpTo); false when it was already shown.
    bool Execute(const QString& topic = {});
    bool ShowHelp() { return Execute(); }
    bool ShowHelpTopic(const QString& topic);
    void JumpToTopic(const QString& topic = {});

    void AddHTML(const QString& html, bool clearing);
    bool AddHTMLFromFile(const QString& fname, bool clearing);
    void AddMainHeading(const QString& s, std::optional<QColor> color = {},
                        std::optional<QColor> backcol = {});
    void AddSubHeading(const QString& s, std::optional<QColor> color = {},
                       std::optional<QColor> backcol = {});
    void AddLine(const QString& s, std::optional<QColor> color = {},
                 std::optional<QColor> backcol = {});
    void AddText(const QString& s, std::optional<QColor> color = {},
                 std::optional<QColor> backcol = {});
    void AddContentsMarker(const QString& alabel);
    void AddBlankLine();
    void Clear();
    void HistoryGoBack();
    void HistoryGoForwards();
    void AddToHistory(int location);
    void ScrollToLine(int line);
    int GetScrollLine();

signals:
    void OnShow(QObject* sender);
    void OnClose(QObject* sender);

private:
    bool EnsureWindow();
    bool CreateWindow();
    void PlaceWindow();
    void KeepOnScreen();
    bool JumpToTopicOf(const QString& topic);
    void WindowShown();
    void WindowClosed();
    void WindowDestroyed();
    UserInterface& ui() const;

    UserInterface* ui_ = nullptr;
    QPointer<Thelpdialog> dialog_;
    bool created_ = false;
    std::optional<QString> pendingText_;
    std::optional<QString> pendingHTML_;
    int scrollLine_ = 0;

    QString title_ = QStringLiteral("Help");
    QString htmlFileName_;
    int left_ = 0, top_ = 0, width_ = 700, height_ = 600;
    bool maximized_ = false;
    TPosition position_ = poScreenCenter;
    QFont font_;
    int fontSize_ = 12;
    bool italicHeading_ = true;
    double leftMargin_ = 0.3, rightMargin_ = 0.9;
    bool showModal_ = false;
    bool showAboutButton_ = false;
    bool refreshing_ = false;
    QString jumpTo_;
    QColor colour_;
    TSizeGrip sizeGrip_ = sgStatusBar;
    bool allowCopy_ = true;
    bool darkMode_ = false;
    bool contentsHorzScrollbar_ = false;
};

} // namespace vd
