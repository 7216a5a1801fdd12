#pragma once

#include <QString>

namespace vd {

// The user's desktop folder, where folder pickers start without a better place; the home folder
// when there is no desktop folder.
QString DesktopFolder();

// The folder a picker for this field text starts in: the text when it names a folder, else its
// folder part when that exists, else the desktop.
QString FolderOrDesktop(const QString& text);

} // namespace vd
