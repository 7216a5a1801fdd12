/*
 * Pairs a line edit with a browse button for choosing a file or folder. A click runs browse(),
 * which asks startFolder() where to begin, opens the dialog for the kind and writes the choice
 * back into the line edit.
 */
#include "path_edit.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>

namespace vd {

QString DesktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

// The parent must not be null: it owns both widgets and its style supplies the icon.
TPathEdit::TPathEdit(const QString& name, Kind kind, QWidget* parent)
    : QObject(parent), kind_(kind), edit_(new QLineEdit(parent)), browse_(new QToolButton(parent)) {
    edit_->setObjectName(name);
    browse_->setObjectName(name + "browse");
    browse_->setIcon(parent->style()->standardIcon(
        kind == Kind::Folder ? QStyle::SP_DirOpenIcon : QStyle::SP_FileDialogStart));
    browse_->setToolTip(kind == Kind::Folder ? "Choose a folder" : "Choose a file");
    connect(browse_, &QToolButton::clicked, this, &TPathEdit::browse);
}

QString TPathEdit::defaultStartFolder() const {
    const QString text = edit_->text().trimmed();
    if (!text.isEmpty()) {
        const QFileInfo info(text);
        // An existing folder is used itself for Kind::Folder; otherwise the parent is taken, so
        // "/data/a.rar" starts in "/data".
        const QString folder = kind_ == Kind::Folder && info.isDir() ? text : info.absolutePath();
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return DesktopFolder();
}

QString TPathEdit::startFolder() const {
    // A startFolder_ callback, when set, replaces the default entirely, and its result is not
    // checked here.
    return startFolder_ ? startFolder_() : defaultStartFolder();
}

void TPathEdit::browse() {
    const QString start = startFolder();
    const QString filter = filters_.join(";;");
    QString chosen;
    switch (kind_) {
    case Kind::OpenFile:
        chosen = QFileDialog::getOpenFileName(edit_, {}, start, filter);
        break;
    case Kind::SaveFile:
        // Picking an existing file returns its name without an overwrite question.
        chosen = QFileDialog::getSaveFileName(edit_, {}, start, filter, nullptr,
                                              QFileDialog::DontConfirmOverwrite);
        break;
    case Kind::Folder:
        chosen = QFileDialog::getExistingDirectory(edit_, {}, start);
        break;
    }
    // A cancelled dialog returns an empty string, which leaves the typed text alone.
    if (!chosen.isEmpty())
        edit_->setText(QDir::toNativeSeparators(chosen));
}

} // namespace vd
