#include "hourglass_cursor.h"

#include "hourglass.h"

#include <QApplication>

namespace vd {

namespace {

// The Hourglass reports "busy" on every nested On; the override cursor is a stack, so only the
// first one may push and the final "not busy" pops.
bool showing = false;

void show(bool busy) {
    if (busy && !showing)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (!busy && showing)
        QApplication::restoreOverrideCursor();
    showing = busy;
}

} // namespace

void InstallHourglassCursor() {
    Hourglass.setCursorSetter(show);
    if (Hourglass.Count() > 0)
        show(true);
}

void UninstallHourglassCursor() {
    show(false);
    Hourglass.setCursorSetter(nullptr);
}

} // namespace vd
