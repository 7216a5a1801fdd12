/*
 * Picks a start folder by falling back step by step: the typed folder, the parent of the typed
 * path, the desktop, then the home folder.
 */
#include "desktop_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vd {

QString DesktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

QString FolderOrDesktop(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) {
        const QFileInfo info(trimmed);
        if (info.isDir())
            return trimmed;
        // For "/data/new.zip" with no such folder, "/data" is returned when it exists.
        if (QFileInfo(info.absolutePath()).isDir())
            return info.absolutePath();
    }
    return DesktopFolder();
}

} // namespace vd
