/*
 * Builds the browse button into the line edit and runs the dialog that fits the field's kind. A
 * click triggers the action, browse() asks startFolder() where to begin, and a chosen path becomes
 * the field's text. The Tab order helper relies on the button that the constructor found.
 */
#include "file_name_edit.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QStyle>
#include <QToolButton>

namespace vd {

FileNameEdit::FileNameEdit(QWidget* parent) : QLineEdit(parent) {
    browseAction_ =
        addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browseAction_->setToolTip(QStringLiteral("Browse"));
    connect(browseAction_, &QAction::triggered, this, &FileNameEdit::browse);
    // The line edit's button takes no focus of its own; Tab must reach it for keyboard users.
    for (QObject* shown : browseAction_->associatedObjects())
        if (auto* button = qobject_cast<QToolButton*>(shown)) {
            // The action is associated with the line edit as well as with its button; the cast
            // picks out the button.
            button->setObjectName(QStringLiteral("browsebutton"));
            button->setFocusPolicy(Qt::TabFocus);
            button->setAccessibleName(browseAction_->toolTip());
            browseButton_ = button;
        }
}

void FileNameEdit::setKind(Kind kind) {
    kind_ = kind;
    browseAction_->setToolTip(kind == Kind::Folder ? QStringLiteral("Choose a folder")
                                                   : QStringLiteral("Browse"));
}

QString FileNameEdit::startFolder() const {
    if (startFolder_)
        return startFolder_();
    const QFileInfo current(text());
    // With "/a/b.txt" typed the start is "/a", while an existing folder "/a/b" is its own start.
    return text().isEmpty() ? QString() : current.isDir() ? current.filePath() : current.path();
}

void FileNameEdit::browse() {
    const QString start = startFolder();
    QString chosen;
    switch (kind_) {
    case Kind::OpenFile:
        chosen = QFileDialog::getOpenFileName(this, QString(), start, filter_);
        break;
    case Kind::SaveFile:
        chosen = QFileDialog::getSaveFileName(this, QString(), start, filter_, nullptr,
                                              QFileDialog::DontConfirmOverwrite);
        break;
    case Kind::Folder:
        chosen = QFileDialog::getExistingDirectory(this, QString(), start);
        break;
    }
    // A cancelled dialog returns an empty string, and the field then keeps its text.
    if (!chosen.isEmpty())
        setText(chosen);
}

void SetTabOrderWithBrowseButtons(const std::vector<QWidget*>& widgets) {
    std::vector<QWidget*> order;
    for (QWidget* w : widgets) {
        order.push_back(w);
        // For A, a file-name field and B the list becomes A, field, button, B, which the loop
        // below links in three pairs.
        if (auto* edit = qobject_cast<FileNameEdit*>(w); edit && edit->browseButton())
            order.push_back(edit->browseButton());
    }
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace vd
