#pragma once

#include <QColor>
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QSizeGrip;
class QStatusBar;
class QToolButton;

namespace vd {

class THelpDisplay;
class THelpFindDialog;
class UserInterface;

// sgNone: no status bar; sgStatusBar: status bar with its own grip; sgCustom: no status bar, a
// grip in the bottom-right corner.
enum TSizeGrip { sgNone, sgStatusBar, sgCustom };

// The help window: the contents list on the left, the rendered page on the right, Back and
// Forwards, Copy, Search, "?" and Close, and a status bar with the link under the mouse. It sees
// every key before its controls (scrolling keys, Esc, the copy keys, Ctrl+F) and keeps the
// shortcuts of the program's other windows from firing while it is active. Closing empties it
// and destroys it.
class Thelpdialog : public QDialog {
    Q_OBJECT
public:
    explicit Thelpdialog(QWidget* parent = nullptr);

    // Where messages and questions go (null: message boxes).
    void setUserInterface(UserInterface* ui);

    QString Title() const { return title_; }
    void setTitle(const QString& title);
    // Reading Text or HTML gives the display's plain text.
    QString Text() const;
    void setText(const QString& text);
    QString HTML() const { return Text(); }
    void setHTML(const QString& html);
    QString HTMLFileName() const { return htmlFileName_; }
    void setHTMLFileName(const QString& fileName);
    TSizeGrip SizeGrip() const { return sizeGrip_; }
    void setSizeGrip(TSizeGrip grip);
    bool AllowCopy() const;
    void setAllowCopy(bool allow);
    bool DarkMode() const { return darkMode_; }
    void setDarkMode(bool on);
    bool Refreshing() const;
    void setRefreshing(bool on);
    void setColor(const QColor& colour);
    bool ShowAboutButton() const { return showAboutButton_; }
    void setShowAboutButton(bool show) { showAboutButton_ = show; }
    // Modal windows are not stay-on-top; set before the window is shown.
    void setShownModally(bool modal);

    void SetContentsHorzScrollbar(bool on);
    void UpdateContents();
    bool JumpToContentItem(const QString& item);
    void Clear();
    int SearchHits() const { return hits_; }

    QLabel* contentslabel;
    QListWidget* contentslb;
    THelpDisplay* HelpDisplay;
    QToolButton* backbtn;
    QToolButton* Forwardsbtn;
    QPushButton* copybtn;
    QPushButton* findbtn;
    QPushButton* aboutbtn;
    QPushButton* closebtn;
    QStatusBar* sb;
    THelpFindDialog* HelpFindDialog;

public slots:
    void backbtnClick();
    void ForwardsbtnClick();
    void copybtnClick();
    void findbtnClick();
    void HelpFindDialogFind();
    void aboutbtnClick();

signals:
    // For the owning component: the window was shown; the window is closing.
    void FormShown();
    void FormClosed();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    bool FormKeyDown(QObject* watched, QKeyEvent* event);
    bool FormMouseWheel(QObject* watched, QWheelEvent* event);
    void JumpToRow(int row);
    // Selects the contents entry of the section that holds the position (none before the first).
    void FollowInContents(int position);
    void DoLayout();
    void RefusedCopy(bool withMessage);
    UserInterface& ui() const;

    UserInterface* ui_ = nullptr;
    QSizeGrip* grip_;
    QString title_ = QStringLiteral("Help");
    QString htmlFileName_;
    TSizeGrip sizeGrip_ = sgStatusBar;
    bool darkMode_ = false;
    bool showAboutButton_ = false;
    bool contentsHorzScrollbar_ = false;
    QColor colour_;
    int hits_ = 0;
    int searchStart_ = 0;
    int wheelRemainder_ = 0;
    int listWidth_ = 153;
};

} // namespace vd
