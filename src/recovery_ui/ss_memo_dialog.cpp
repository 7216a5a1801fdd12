/*
 * Keeps the settings of a notes window and applies them to a Tnotesform each time execute() is
 * called. The window is made on demand and held through a QPointer, which turns null when the
 * window is freed. A modal showing keeps the window and copies its text back after Ok; a modeless
 * one returns at once and lets the window free itself on closing. Settings changed between calls
 * mostly reach the window at the next execute(), while a new text is passed on immediately.
 */
#include "ss_memo_dialog.h"

#include "notes_form.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QWidget>
#include <cmath>
#include <cstring>

namespace vd {

TssMemoDialog::TssMemoDialog(UserInterface& ui, QObject* owner) : QObject(owner), ui_(ui) {}

TssMemoDialog::~TssMemoDialog() {
    // Freed here, while the connection to this object still stands, so OnClose is raised. If a
    // parent widget has already freed the window, the pointer is null and nothing happens.
    delete notesDialog_.data();
}

void TssMemoDialog::setText(const QString& text) {
    text_ = text;
    fileName_.clear();
    if (notesDialog_)
        notesDialog_->setNotesText(text);
}

void TssMemoDialog::setFileName(const QString& fileName) {
    fileName_ = fileName;
    if (fileName.trimmed().isEmpty() && notesDialog_) {
        notesDialog_->setNotesText(QString());
        notesDialog_->FileName.clear();
    }
}

bool TssMemoDialog::Modified() const {
    return notesDialog_ && notesDialog_->notesed->document()->isModified();
}

char* TssMemoDialog::getcstring(char* dest, int destSize) const {
    const QByteArray bytes = (notesDialog_ ? notesDialog_->notesed->toPlainText() : text_).toUtf8();
    // The terminating zero needs a byte too: 5 bytes of UTF-8 need a destSize of at least 6. With
    // -1 the caller must have made enough room.
    if (destSize != -1 && bytes.size() >= destSize)
        return nullptr;
    std::memcpy(dest, bytes.constData(), static_cast<size_t>(bytes.size()));
    dest[bytes.size()] = '\0';
    return dest;
}

void TssMemoDialog::placeWindow() {
    Tnotesform* form = notesDialog_;
    QRect area;
    if (position_ == poScreenCenter) {
        if (QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen())
            area = screen->availableGeometry();
    } else if (position_ == poOwnerFormCenter) {
        if (QWidget* owner = form->parentWidget())
            area = owner->frameGeometry();
    }
    // area stays invalid for poDesigned, or when there is no owner widget, and the window then
    // remains where execute() put it.
    if (area.isValid())
        form->move(area.center() - QPoint(form->width() / 2, form->height() / 2));
}

bool TssMemoDialog::execute() {
    // Clears firstCall_ on every way out of execute(), exceptions included, but only after the
    // code below has read it.
    struct FirstCallEnds {
        bool& flag;
        ~FirstCallEnds() { flag = false; }
    } firstCallEnds{firstCall_};

    if (!notesDialog_) {
        notesDialog_ = new Tnotesform(ui_, qobject_cast<QWidget*>(parent()));
        connect(notesDialog_, &QObject::destroyed, this, [this] {
            if (OnClose)
                OnClose();
        });
    }
    Tnotesform* form = notesDialog_;

    form->VerifyOverwrite = verifyOverwrite_;
    form->ShowLineAndColNums = showLineAndColumnNumbers_;
    form->ShowPercentageFull = showPercentageFull_;
    form->ShowSearchPrompt = showSearchPrompt_;
    form->ShowHelpButton = showHelpButton_;
    form->OnHelpButtonClick = OnHelpButtonClick;
    form->helpButton->setVisible(showHelpButton_);

    form->notesed->setReadOnly(readOnly_);
    form->setWindowTitle(title_);
    form->notesed->moveCursor(QTextCursor::Start);
    form->setMaxLength(maxLength_);
    form->notesed->setLineWrapMode(wordWrap_ ? QPlainTextEdit::WidgetWidth
                                             : QPlainTextEdit::NoWrap);
    form->notesed->setHorizontalScrollBarPolicy(wordWrap_ ? Qt::ScrollBarAlwaysOff
                                                          : Qt::ScrollBarAlwaysOn);

    if (firstCall_) {
        form->move(formLeft_, formTop_);
        form->resize(formWidth_, formHeight_);
        form->notesed->setFont(font_);
    } else {
        form->move(formLeft_, formTop_);
        // Scaling starts from the set size each time, so it does not build up over calls. With
        // 1.25, 458 becomes 572.5 and, in the default rounding mode, 572; 352 becomes 440.
        if (manualScale_)
            form->resize(static_cast<int>(std::nearbyint(formWidth_ * scaleAmt_)),
                         static_cast<int>(std::nearbyint(formHeight_ * scaleAmt_)));
    }
    form->setReadOnlyLayout(readOnly_);

    // Must be set before the window is shown, because the show event loads this file. If that
    // succeeds, the file's contents replace the text put in below.
    form->FileName = fileName_;
    if (!text_.isEmpty()) {
        form->setNotesText(text_);
        form->notesed->moveCursor(QTextCursor::Start);
    }
    form->Scaled = scaled_;
    form->ShowHint = showHint_;
    form->AutoScroll = autoScroll_;
    placeWindow();

    form->Modal = modal_;
    if (modal_) {
        form->okbutton->setText("&Ok");
        form->okbutton->setVisible(true);
        form->cancelbtn->setText("&Cancel");
        // The window has to outlive exec(), since its text is read afterwards.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        const bool ok = form->exec() == QDialog::Accepted;
        // exec() runs an event loop in which the window may be freed, so the pointer is tested
        // again. Without Ok, text_ stays as it was.
        if (ok && notesDialog_)
            text_ = notesDialog_->notesed->toPlainText();
        return ok;
    }
    form->okbutton->setText("Save");
    // Without a file name there is nothing for Save to write to.
    form->okbutton->setVisible(!fileName_.isEmpty());
    form->cancelbtn->setText("Close");
    // Closing frees the window, which raises OnClose, and the next execute() makes a new one.
    form->setAttribute(Qt::WA_DeleteOnClose, true);
    form->show();
    return true;
}

} // namespace vd
