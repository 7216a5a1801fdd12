/*
 * Checks that Qt's override cursor follows the nesting count kept by the shared Hourglass while a
 * hookup is in place, made either by HourglassCursorScope or by the install and uninstall pair.
 * Both the count and the override cursor are global, so each test must hand them on cleared.
 */
#include "hourglass.h"
#include "hourglass_cursor.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace vd {
namespace {

bool waitCursorShown() {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

TEST(HourglassCursor, FollowsTheNestingOfTheSharedHourglass) {
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        HourglassCursorScope hookup;
        Hourglass.On();
        Hourglass.On();
        EXPECT_TRUE(waitCursorShown());
        Hourglass.Off();
        EXPECT_TRUE(waitCursorShown());
        Hourglass.Off();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "a nested On left a cursor behind";
        // One Off more than there were Ons must not disturb the cursor state.
        Hourglass.Off();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        Hourglass.On();
        Hourglass.On();
        Hourglass.ForceOff();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        Hourglass.On(); // still busy when the hookup ends
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    Hourglass.On();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hookup outlived its scope";
    // Clears the Ons still outstanding so that the next test starts idle.
    Hourglass.ForceOff();
}

TEST(HourglassCursor, InstallingWhileBusyShowsTheCursorAtOnce) {
    Hourglass.On();
    InstallHourglassCursor();
    EXPECT_TRUE(waitCursorShown());
    Hourglass.Off();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    UninstallHourglassCursor();
}

} // namespace
} // namespace vd
