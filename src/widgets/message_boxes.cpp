#include "message_boxes.h"

#include "user_interface.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace vd {

namespace {

// A box that Esc does not close, for the questions the user must answer with a button.
class AnswerRequiredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
};

void fill(QMessageBox& box, const QString& caption, const std::string& title,
          const std::string& text) {
    // File names may contain "<": never let Qt guess that a text is markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(caption);
    box.setText(QString::fromStdString(title));
    if (!text.empty()) {
        box.setInformativeText(QString::fromStdString(text));
        // QMessageBox gives its explanation label no format of its own; Qt names that label.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }
}

std::unique_ptr<QMessageBox> question(std::unique_ptr<QMessageBox> box, const std::string& title,
                                      const std::string& text,
                                      QMessageBox::StandardButtons buttons) {
    fill(*box, QStringLiteral("Verify"), title, text);
    box->setIcon(QMessageBox::Question);
    box->setStandardButtons(buttons);
    box->setDefaultButton(QMessageBox::Yes);
    return box;
}

} // namespace

std::unique_ptr<QMessageBox> CreateMessageOKBox(const std::string& title, const std::string& text,
                                                const std::string& caption, QWidget* owner) {
    auto box = std::make_unique<QMessageBox>(owner);
    fill(*box,
         caption.empty() ? QGuiApplication::applicationDisplayName()
                         : QString::fromStdString(caption),
         title, text);
    box->setIcon(QMessageBox::NoIcon);
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

std::unique_ptr<QMessageBox> CreateErrorBox(const std::string& message, QWidget* owner) {
    auto box = CreateMessageOKBox(message, "", "", owner);
    box->setIcon(QMessageBox::Critical);
    return box;
}

std::unique_ptr<QMessageBox> CreateQueryYesNoBox(const std::string& title, const std::string& text,
                                                 QWidget* owner) {
    return question(std::make_unique<AnswerRequiredBox>(owner), title, text,
                    QMessageBox::Yes | QMessageBox::No);
}

std::unique_ptr<QMessageBox> CreateQueryYesNoCancelBox(const std::string& title,
                                                       const std::string& text, QWidget* owner) {
    auto box = question(std::make_unique<QMessageBox>(owner), title, text,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

int ModalResultOf(const QMessageBox& box) {
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    default:
        return mrCancel;
    }
}

} // namespace vd
