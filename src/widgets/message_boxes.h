#pragma once

#include <QMessageBox>

#include <memory>
#include <string>

class QWidget;

namespace vd {

// The three message boxes of both programs, built but not shown, so that their look can be
// checked without a user. Title is the short statement or question, Text the explanation below
// it (left out when empty). Texts are shown as plain text, never as markup. Every box is at least
// wide enough to show its caption whole.

// The window a message box opens in front of, modal to it: the window of the innermost
// MessageOwnerScope while it is shown (unless the modal dialog in front was opened from it: then
// that dialog), else the modal dialog in front, else the active window, else the fallback's
// window. Window managers activate windows when they like, so the active window alone
// may still be the question box just answered, or nothing at all.
QWidget* MessageOwner(QWidget* fallback = nullptr);

// Names the window that the message boxes opened during its life belong to, e.g. the find
// dialog whose search asks and reports. Scopes nest; each restores the one before.
class MessageOwnerScope {
public:
    explicit MessageOwnerScope(QWidget* owner);
    ~MessageOwnerScope();
    MessageOwnerScope(const MessageOwnerScope&) = delete;
    MessageOwnerScope& operator=(const MessageOwnerScope&) = delete;

private:
    QWidget* previous_;
};

// Information with a single OK button and no icon. The caption is the given one, or the
// application's display name when it is empty. Esc closes it.
std::unique_ptr<QMessageBox> CreateMessageOKBox(const std::string& title, const std::string& text,
                                                const std::string& caption,
                                                QWidget* owner = nullptr);
// An error that ended a command: the message with the error icon and a single OK button,
// captioned with the application's display name.
std::unique_ptr<QMessageBox> CreateErrorBox(const std::string& message, QWidget* owner = nullptr);
// A Yes/No question with the question icon, captioned "Verify" unless another caption is given.
// No is the default button, so that Enter pressed in haste never re-creates, overwrites or
// damages anything. Esc does not close it; the close box counts as No.
std::unique_ptr<QMessageBox> CreateQueryYesNoBox(const std::string& title, const std::string& text,
                                                 QWidget* owner = nullptr,
                                                 const std::string& caption = {});
// A Yes/No/Cancel question captioned "Verify" with the question icon, Yes as the default button;
// Esc and the close box mean Cancel.
std::unique_ptr<QMessageBox> CreateQueryYesNoCancelBox(const std::string& title,
                                                       const std::string& text,
                                                       QWidget* owner = nullptr);

// The answer of a closed question box: mrYes, mrNo, or mrCancel for anything else.
int ModalResultOf(const QMessageBox& box);

} // namespace vd
