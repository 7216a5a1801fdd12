/*
 * Turns the engine's questions, reports and progress into modal Qt boxes and updates of the
 * window's own widgets. A box is built by a factory, run with exec(), which blocks in a nested
 * event loop until the user answers, and then read for its result. Status and progress calls do
 * nothing while their widget is missing, so windows without a status bar or progress bar can use
 * the same object.
 */
#include "qt_user_interface.h"

#include "message_boxes.h"

#include <QApplication>

namespace vd {

QtUserInterface::QtUserInterface(QStatusBar* statusBar, QProgressBar* progressBar)
    : statusBar_(statusBar) {
    setProgressBar(progressBar);
}

void QtUserInterface::setProgressBar(QProgressBar* progressBar) {
    progressBar_ = progressBar;
    if (progressBar_)
        progressBar_->setRange(0, 100);
}

void QtUserInterface::MessageOK(const std::string& title, const std::string& text,
                                const std::string& caption) {
    // The temporary owner of the box lives until the end of this statement, so the box outlasts
    // exec() and is destroyed right after it.
    CreateMessageOKBox(title, text, caption, owner())->exec();
}

bool QtUserInterface::QueryYesNo(const std::string& title, const std::string& text) {
    return QueryYesNo({}, title, text);
}

bool QtUserInterface::QueryYesNo(const std::string& caption, const std::string& title,
                                 const std::string& text) {
    auto box = CreateQueryYesNoBox(title, text, owner(), caption);
    box->exec();
    // A box closed without an answer gives false, the same as No.
    return ModalResultOf(*box) == mrYes;
}

int QtUserInterface::QueryYesNoCancel(const std::string& title, const std::string& text) {
    auto box = CreateQueryYesNoCancelBox(title, text, owner());
    box->exec();
    return ModalResultOf(*box);
}

void QtUserInterface::ShowError(const std::string& message) {
    CreateErrorBox(message, owner())->exec();
}

QWidget* QtUserInterface::owner() const {
    return MessageOwner(statusBar_ ? statusBar_->window() : nullptr);
}

void QtUserInterface::setStatus(const std::string& text) {
    if (statusBar_)
        statusBar_->showMessage(QString::fromStdString(text));
}

void QtUserInterface::setProgressVisible(bool visible) {
    if (progressBar_)
        progressBar_->setVisible(visible);
}

void QtUserInterface::setProgress(int percent) {
    if (progressBar_)
        progressBar_->setValue(percent);
}

void QtUserInterface::processEvents() {
    QCoreApplication::processEvents();
}

bool QueryYesNoCaptioned(UserInterface& ui, const std::string& caption, const std::string& title,
                         const std::string& text) {
    // The overload with a caption overrides nothing in UserInterface, so it can be reached only
    // through the concrete type.
    if (auto* qt = dynamic_cast<QtUserInterface*>(&ui))
        return qt->QueryYesNo(caption, title, text);
    return ui.QueryYesNo(title, text);
}

} // namespace vd
