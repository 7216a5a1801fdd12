#pragma once

#include "notes_form.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace vd {

class UserInterface;

// A component that shows a text, or edits a text file, in the notes window (Tnotesform),
// modally or not. Its owner configures it through properties and calls execute(). The window
// is created at the first execute and reused; size and font are taken from the properties only
// then, so later showings keep what the user made of the window.
class TssMemoDialog : public QObject {
    Q_OBJECT
public:
    // Where the window appears: at FormLeft/FormTop, centred on the screen, or centred on the
    // owner's window.
    enum TPosition { poDesigned, poScreenCenter, poOwnerFormCenter };
    Q_ENUM(TPosition)

    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(QString Title READ Title WRITE setTitle)
    Q_PROPERTY(int FormLeft READ FormLeft WRITE setFormLeft)
    Q_PROPERTY(int FormTop READ FormTop WRITE setFormTop)
    Q_PROPERTY(int FormWidth READ FormWidth WRITE setFormWidth)
    Q_PROPERTY(int FormHeight READ FormHeight WRITE setFormHeight)
    Q_PROPERTY(TPosition Position READ Position WRITE setPosition)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE setMaxLength)
    Q_PROPERTY(QFont Font READ Font WRITE setFont)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE setWordWrap)
    Q_PROPERTY(QString FileName READ FileName WRITE setFileName)
    Q_PROPERTY(bool VerifyOverwrite READ VerifyOverwrite WRITE setVerifyOverwrite)
    Q_PROPERTY(bool ShowLineAndColumnNumbers READ ShowLineAndColumnNumbers WRITE
                   setShowLineAndColumnNumbers)
    Q_PROPERTY(bool ShowPercentageFull READ ShowPercentageFull WRITE setShowPercentageFull)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool Modified READ Modified)
    Q_PROPERTY(bool Modal READ Modal WRITE setModal)
    Q_PROPERTY(bool Scaled READ Scaled WRITE setScaled)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE setShowHint)
    Q_PROPERTY(bool AutoScroll READ AutoScroll WRITE setAutoScroll)
    Q_PROPERTY(bool ManualScale READ ManualScale WRITE setManualScale)
    Q_PROPERTY(double ScaleAmt READ ScaleAmt WRITE setScaleAmt)
    Q_PROPERTY(bool ShowSearchPrompt READ ShowSearchPrompt WRITE setShowSearchPrompt)
    Q_PROPERTY(bool ShowHelpButton READ ShowHelpButton WRITE setShowHelpButton)

    // Questions and messages of the window go through ui. A widget owner becomes the window's
    // parent.
    explicit TssMemoDialog(UserInterface& ui, QObject* owner = nullptr);
    ~TssMemoDialog() override;

    // Shows the window. Modal: waits, and returns true when it was closed with OK (Text then
    // holds the edited text). Modeless: returns true at once.
    bool execute();

    // The text field's text as UTF-8 with a terminating zero, copied into dest, which is
    // returned; nullptr, and nothing copied, when destSize is not -1 and the text needs destSize
    // bytes or more. destSize -1 means no limit.
    char* getcstring(char* dest, int destSize) const;

    // The window while it exists (created by the first execute), else nullptr.
    Tnotesform* NotesDialog() const { return notesDialog_; }

    QString Text() const { return text_; }
    // Also clears FileName; a window that exists shows the text at once.
    void setText(const QString& text);
    QString FileName() const { return fileName_; }
    // An empty (or blank) name also empties the text field and the window's file name.
    void setFileName(const QString& fileName);
    // Whether the text field's text was changed; false while there is no window.
    bool Modified() const;

    QString Title() const { return title_; }
    void setTitle(const QString& v) { title_ = v; }
    int FormLeft() const { return formLeft_; }
    void setFormLeft(int v) { formLeft_ = v; }
    int FormTop() const { return formTop_; }
    void setFormTop(int v) { formTop_ = v; }
    int FormWidth() const { return formWidth_; }
    void setFormWidth(int v) { formWidth_ = v; }
    int FormHeight() const { return formHeight_; }
    void setFormHeight(int v) { formHeight_ = v; }
    TPosition Position() const { return position_; }
    void setPosition(TPosition v) { position_ = v; }
    int MaxLength() const { return maxLength_; }
    void setMaxLength(int v) { maxLength_ = v; }
    QFont Font() const { return font_; }
    void setFont(const QFont& v) { font_ = v; }
    bool WordWrap() const { return wordWrap_; }
    void setWordWrap(bool v) { wordWrap_ = v; }
    bool VerifyOverwrite() const { return verifyOverwrite_; }
    void setVerifyOverwrite(bool v) { verifyOverwrite_ = v; }
    bool ShowLineAndColumnNumbers() const { return showLineAndColumnNumbers_; }
    void setShowLineAndColumnNumbers(bool v) { showLineAndColumnNumbers_ = v; }
    bool ShowPercentageFull() const { return showPercentageFull_; }
    void setShowPercentageFull(bool v) { showPercentageFull_ = v; }
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool v) { readOnly_ = v; }
    bool Modal() const { return modal_; }
    void setModal(bool v) { modal_ = v; }
    bool Scaled() const { return scaled_; }
    void setScaled(bool v) { scaled_ = v; }
    bool ShowHint() const { return showHint_; }
    void setShowHint(bool v) { showHint_ = v; }
    bool AutoScroll() const { return autoScroll_; }
    void setAutoScroll(bool v) { autoScroll_ = v; }
    bool ManualScale() const { return manualScale_; }
    void setManualScale(bool v) { manualScale_ = v; }
    double ScaleAmt() const { return scaleAmt_; }
    void setScaleAmt(double v) { scaleAmt_ = v; }
    bool ShowSearchPrompt() const { return showSearchPrompt_; }
    void setShowSearchPrompt(bool v) { showSearchPrompt_ = v; }
    bool ShowHelpButton() const { return showHelpButton_; }
    void setShowHelpButton(bool v) { showHelpButton_ = v; }

    // Raised whenever the window is freed while the component holds it: a modeless window
    // closed by the user, or the component being destroyed.
    std::function<void()> OnClose;
    // Raised by the window's Help button.
    std::function<void()> OnHelpButtonClick;

private:
    void placeWindow();

    UserInterface& ui_;
    QPointer<Tnotesform> notesDialog_;
    bool firstCall_ = true;

    QString text_;
    QString title_ = "Notes";
    int formLeft_ = 0;
    int formTop_ = 0;
    int formWidth_ = 458;
    int formHeight_ = 352;
    TPosition position_ = poScreenCenter;
    int maxLength_ = 0;
    QFont font_{"Calibri", 12};
    bool wordWrap_ = true;
    QString fileName_;
    bool verifyOverwrite_ = true;
    bool showLineAndColumnNumbers_ = true;
    bool showPercentageFull_ = true;
    bool readOnly_ = false;
    bool modal_ = true;
    bool scaled_ = true;
    bool showHint_ = false;
    bool autoScroll_ = false;
    bool manualScale_ = false;
    double scaleAmt_ = 1.0;
    bool showSearchPrompt_ = false;
    bool showHelpButton_ = false;
};

} // namespace vd
