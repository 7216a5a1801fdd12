#include "shell_open.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace vd {

bool ShellOpen(const std::string& file, std::string& errorText) {
    errorText.clear();
    const QString text = QString::fromStdString(file);
    const QUrl asUrl(text);
    // A scheme has two characters or more: "c:" would be a Windows drive, never a scheme here.
    const bool isUrl =
        asUrl.isValid() && asUrl.scheme().size() > 1 && !text.startsWith(QLatin1Char('/'));
    QUrl url;
    if (isUrl && !asUrl.isLocalFile()) {
        url = asUrl;
    } else if (!isUrl && text.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) {
        url = QUrl::fromUserInput(text);
    } else {
        const QString path = isUrl ? asUrl.toLocalFile() : text;
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            errorText = "File not found";
            return false;
        }
        // Resolves a relative name against the current folder, since a file URL needs the full
        // path.
        url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    }
    if (QDesktopServices::openUrl(url))
        return true;
    errorText = "Unable to open \"" + file + "\": no program to open it with could be started";
    return false;
}

} // namespace vd
