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
    CreateMessageOKBox(title, text, caption, QApplication::activeWindow())->exec();
}

bool QtUserInterface::QueryYesNo(const std::string& title, const std::string& text) {
    auto box = CreateQueryYesNoBox(title, text, QApplication::activeWindow());
    box->exec();
    return ModalResultOf(*box) == mrYes;
}

int QtUserInterface::QueryYesNoCancel(const std::string& title, const std::string& text) {
    auto box = CreateQueryYesNoCancelBox(title, text, QApplication::activeWindow());
    box->exec();
    return ModalResultOf(*box);
}

void QtUserInterface::ShowError(const std::string& message) {
    CreateErrorBox(message, QApplication::activeWindow())->exec();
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

} // namespace vd
