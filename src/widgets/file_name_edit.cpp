#include "file_name_edit.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QStyle>

namespace vd {

FileNameEdit::FileNameEdit(QWidget* parent) : QLineEdit(parent) {
    browseAction_ =
        addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browseAction_->setToolTip(QStringLiteral("Browse"));
    connect(browseAction_, &QAction::triggered, this, &FileNameEdit::browse);
}

void FileNameEdit::browse() {
    const QFileInfo current(text());
    const QString folder = current.isDir() ? current.filePath() : current.path();
    const QString chosen = QFileDialog::getOpenFileName(
        this, QString(), text().isEmpty() ? QString() : folder, filter_);
    if (!chosen.isEmpty())
        setText(chosen);
}

} // namespace vd
