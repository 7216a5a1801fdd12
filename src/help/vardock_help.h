#pragma once

#include <QString>

class QWidget;

namespace vd {

class TssHelpDialog;
class UserInterface;

// The archiver's help page (HTML, compiled into the program).
QString VardockHelpHTML();

// The archiver's Help command (Help button and Help menu): the help component of the window
// (made on first use, as its child "ssHelpDialog1") gets the title "Vardock Help" and, when it
// holds no page, the help page; then the help window is shown, not modally. Messages of the help
// window go to ui, or to message boxes when ui is null. Returns the component.
TssHelpDialog* ShowVardockHelp(QWidget* parent, UserInterface* ui = nullptr);

} // namespace vd
