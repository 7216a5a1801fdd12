#pragma once

#include <QMessageBox>

#include <memory>
#include <string>

class QWidget;

namespace vd {

// The three message boxes of both programs, built but not shown, so that their look can be
// checked without a user. Title is the short statement or question, Text the explanation below
// it (left out when empty). Texts are shown as plain text, never as markup.

// Information with a single OK button and no icon. The caption is the given one, or the
// application's display name when it is empty. Esc closes it.
std::unique_ptr<QMessageBox> CreateMessageOKBox(const std::string& title, const std::string& text,
                                                const std::string& caption,
                                                QWidget* owner = nullptr);
// An error that ended a command: the message with the error icon and a single OK button,
// captioned with the application's display name.
std::unique_ptr<QMessageBox> CreateErrorBox(const std::string& message, QWidget* owner = nullptr);
// A Yes/No question captioned "Verify" with the question icon, Yes as the default button. Esc
// does not close it; the close box counts as No.
std::unique_ptr<QMessageBox> CreateQueryYesNoBox(const std::string& title, const std::string& text,
                                                 QWidget* owner = nullptr);
// A Yes/No/Cancel question captioned "Verify" with the question icon, Yes as the default button;
// Esc and the close box mean Cancel.
std::unique_ptr<QMessageBox> CreateQueryYesNoCancelBox(const std::string& title,
                                                       const std::string& text,
                                                       QWidget* owner = nullptr);

// The answer of a closed question box: mrYes, mrNo, or mrCancel for anything else.
int ModalResultOf(const QMessageBox& box);

} // namespace vd
