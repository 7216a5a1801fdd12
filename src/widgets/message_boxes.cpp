#include "message_boxes.h"

#include "user_interface.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>

namespace vd {

namespace {

QPointer<QWidget>& scopedOwner() {
    static QPointer<QWidget> owner;
    return owner;
}

bool shown(const QWidget* window) {
    return window && window->isVisible();
}

// Whether the window was opened from the owner: the owner is among its parents.
bool opensFrom(const QWidget* window, const QWidget* owner) {
    for (const QWidget* w = window->parentWidget(); w; w = w->parentWidget())
        if (w == owner)
            return true;
    return false;
}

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

// QMessageBox fixes its own size from its texts, so a long caption would be cut in the title
// bar; a spacer as wide as the caption (bold in many title bars, beside the window's buttons)
// keeps it whole. Added last: setting the icon or texts rebuilds the box's layout.
std::unique_ptr<QMessageBox> widenForCaption(std::unique_ptr<QMessageBox> box) {
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (!grid)
        return box;
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    const int width =
        metrics.horizontalAdvance(box->windowTitle()) * 6 / 5 + metrics.averageCharWidth() * 20;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
    return box;
}

std::unique_ptr<QMessageBox> question(std::unique_ptr<QMessageBox> box, const std::string& caption,
                                      const std::string& title, const std::string& text,
                                      QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton) {
    fill(*box, caption.empty() ? QStringLiteral("Verify") : QString::fromStdString(caption), title,
         text);
    box->setIcon(QMessageBox::Question);
    box->setStandardButtons(buttons);
    box->setDefaultButton(defaultButton);
    return box;
}

} // namespace

QWidget* MessageOwner(QWidget* fallback) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!shown(modal))
        modal = nullptr;
    // A dialog that the named window opened itself (the notes window of a command) comes first.
    if (QWidget* owner = scopedOwner(); shown(owner) && !(modal && opensFrom(modal, owner)))
        return owner;
    if (modal)
        return modal;
    if (QWidget* active = QApplication::activeWindow(); shown(active))
        return active;
    return fallback ? fallback->window() : nullptr;
}

MessageOwnerScope::MessageOwnerScope(QWidget* owner) : previous_(scopedOwner()) {
    scopedOwner() = owner ? owner->window() : nullptr;
}

MessageOwnerScope::~MessageOwnerScope() {
    scopedOwner() = previous_;
}

std::unique_ptr<QMessageBox> CreateMessageOKBox(const std::string& title, const std::string& text,
                                                const std::string& caption, QWidget* owner) {
    auto box = std::make_unique<QMessageBox>(owner);
    fill(*box,
         caption.empty() ? QGuiApplication::applicationDisplayName()
                         : QString::fromStdString(caption),
         title, text);
    box->setIcon(QMessageBox::NoIcon);
    box->setStandardButtons(QMessageBox::Ok);
    return widenForCaption(std::move(box));
}

std::unique_ptr<QMessageBox> CreateErrorBox(const std::string& message, QWidget* owner) {
    auto box = CreateMessageOKBox(message, "", "", owner);
    box->setIcon(QMessageBox::Critical);
    return widenForCaption(std::move(box));
}

std::unique_ptr<QMessageBox> CreateQueryYesNoBox(const std::string& title, const std::string& text,
                                                 QWidget* owner, const std::string& caption) {
    return widenForCaption(question(std::make_unique<AnswerRequiredBox>(owner), caption, title,
                                    text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No));
}

std::unique_ptr<QMessageBox> CreateQueryYesNoCancelBox(const std::string& title,
                                                       const std::string& text, QWidget* owner) {
    auto box = question(std::make_unique<QMessageBox>(owner), {}, title, text,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::Cancel);
    return widenForCaption(std::move(box));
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
