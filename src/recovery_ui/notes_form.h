#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace vd {

class TFindDialog;
class UserInterface;

// The notes window: a resizable text field with OK, Cancel and Help buttons, a status bar with
// the caret's line and column (and how full the field is), Ctrl+F search and Ctrl+A. Questions
// and messages go through the user interface it is given. TssMemoDialog configures and shows it.
class Tnotesform : public QDialog {
    Q_OBJECT
public:
    explicit Tnotesform(UserInterface& ui, QWidget* parent = nullptr);

    // Recomputes the status text.
    void showstatus();
    // Loads the file into the text field line by line when it exists; otherwise does nothing.
    void Loadfile(const QString& fileName);

    // Replaces the text, which then counts as unmodified. Line breaks may be "\r\n" or "\n"; a
    // carriage return on its own is dropped.
    void setNotesText(const QString& text);
    // The text field's character limit for typing; 0 means none.
    void setMaxLength(int maxLength);
    int maxLength() const { return maxLength_; }
    // Places the OK button where the Cancel button is, and hides Cancel, for a read-only text.
    void setReadOnlyLayout(bool readOnly);

    QString FileName;
    bool VerifyOverwrite = true;
    bool ShowLineAndColNums = true;
    bool ShowPercentageFull = true;
    bool ShowSearchPrompt = false;
    bool ShowHelpButton = false;
    bool Modal = true;
    // Passed on by TssMemoDialog; the window keeps them for its owner.
    bool Scaled = true;
    bool ShowHint = false;
    bool AutoScroll = false;
    std::function<void()> OnHelpButtonClick;

    QPlainTextEdit* notesed;
    QLabel* searchpromptlabel;
    QPushButton* helpButton;
    QPushButton* okbutton;
    QPushButton* cancelbtn;
    QStatusBar* StatusBar1;
    TFindDialog* FindDialog1;

public slots:
    void okbuttonClick();
    void FindDialog1Find();
    void notesedDblClick();
    void openFindDialog();
    // Esc and the Cancel button close the window, after the close question.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // However the window goes (OK, Cancel, Esc, closing), its find dialog goes with it.
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormActivate();
    bool FormCloseQuery();
    void layoutControls();
    void limitTyping(int position, int added);
    void selectWordAt(const QPoint& viewportPos);

    UserInterface& ui_;
    int FSelPos = 0; // 1-based position of the last search hit, 0 for none
    int maxLength_ = 0;
    bool settingText_ = false;
    bool readOnlyLayout_ = false;
    // Whether the file is still to be loaded for this showing. Loading it again at every
    // activation would throw away what the user typed, e.g. after using the find dialog.
    bool loadOnActivate_ = false;
};

} // namespace vd
