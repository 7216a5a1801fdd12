#include "help_messages.h"

#include <QApplication>
#include <QMessageBox>

namespace vd {

namespace {

int Ask(const std::string& title, const std::string& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Verify"), QString::fromStdString(title),
                    buttons, QApplication::activeWindow());
    box.setInformativeText(QString::fromStdString(text));
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec();
}

} // namespace

void MessageBoxUserInterface::MessageOK(const std::string& title, const std::string& text,
                                        const std::string& caption) {
    const QString windowTitle =
        caption.empty() ? QApplication::applicationDisplayName() : QString::fromStdString(caption);
    QMessageBox box(QMessageBox::NoIcon, windowTitle, QString::fromStdString(title),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setInformativeText(QString::fromStdString(text));
    box.exec();
}

bool MessageBoxUserInterface::QueryYesNo(const std::string& title, const std::string& text) {
    return Ask(title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int MessageBoxUserInterface::QueryYesNoCancel(const std::string& title, const std::string& text) {
    switch (Ask(title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    default:
        return mrCancel;
    }
}

void MessageBoxUserInterface::processEvents() {
    QCoreApplication::processEvents();
}

UserInterface& DefaultHelpUserInterface() {
    static MessageBoxUserInterface ui;
    return ui;
}

} // namespace vd
