#pragma once

namespace vd {

// Shows the shared Hourglass's busy state as the application's wait cursor. Install once the
// QApplication exists; uninstall (or let the guard do it) before the QApplication is destroyed,
// since the Hourglass outlives it.
void InstallHourglassCursor();
// Restores the normal cursor if the wait cursor is showing and unhooks the Hourglass; its count
// is left as it is.
void UninstallHourglassCursor();

// Installs the hookup for the lifetime of a scope, typically main's, after the QApplication.
class HourglassCursorScope {
public:
    HourglassCursorScope() { InstallHourglassCursor(); }
    ~HourglassCursorScope() { UninstallHourglassCursor(); }
    HourglassCursorScope(const HourglassCursorScope&) = delete;
    HourglassCursorScope& operator=(const HourglassCursorScope&) = delete;
};

} // namespace vd
