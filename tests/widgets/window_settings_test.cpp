/*
 * Checks that window placement and fonts survive a trip through an ini file. The fixture gives
 * each test its own file in a temporary folder; store and stored reach the keys directly, so
 * writing and reading can be checked apart from each other. The last argument of readwindowpos
 * chooses between the direct method, which applies the rectangle as stored, and the placement
 * method, which keeps the window within reach and can maximize it.
 */
#include "file_utils.h"
#include "form_placement.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "window_settings.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace vd {
namespace {

class WindowSettingsTest : public testing::Test {
protected:
    test::TempDir dir;
    TIniSettings ini;
    QRect screen = PrimaryScreenRect();

    void SetUp() override {
        ini.setIniFileName(dir.file("Vardock.ini"));
        // The rectangles used below, such as 250 by 150 at an offset of 30 and 40, need a screen
        // of at least this size to be left uncorrected.
        ASSERT_GE(screen.width(), 400);
        ASSERT_GE(screen.height(), 300);
    }
    // Returns -99 for a missing key, a value none of the tests stores.
    int stored(const std::string& key) { return ini.readinteger(key, -99, "Settings"); }
    void store(int left, int top, int width, int height, bool maximized = false) {
        ini.writeinteger("mainformLeft", left, "Settings");
        ini.writeinteger("mainformTop", top, "Settings");
        ini.writeinteger("mainformWidth", width, "Settings");
        ini.writeinteger("mainformHeight", height, "Settings");
        ini.writebool("mainformMaximized", maximized, "Settings");
    }
};

TEST_F(WindowSettingsTest, ASizeableWindowRoundTrips) {
    QWidget form;
    form.setGeometry(screen.x() + 30, screen.y() + 40, 250, 150);
    writewindowpos(ini, &form, "mainform");
    EXPECT_EQ(stored("mainformMaximized"), 0);
    EXPECT_EQ(stored("mainformLeft"), screen.x() + 30);
    EXPECT_EQ(stored("mainformTop"), screen.y() + 40);
    EXPECT_EQ(stored("mainformWidth"), 250);
    EXPECT_EQ(stored("mainformHeight"), 150);

    QWidget restored;
    // A different starting rectangle, so that a read that did nothing would show.
    restored.setGeometry(0, 0, 100, 100);
    readwindowpos(ini, &restored, "mainform", false);
    EXPECT_EQ(restored.geometry(), QRect(screen.x() + 30, screen.y() + 40, 250, 150));
    EXPECT_FALSE(restored.windowState() & Qt::WindowMaximized);
}

TEST_F(WindowSettingsTest, AFixedBorderWindowHasNoSizeKeysAndIgnoresStoredOnes) {
    QWidget form;
    form.setFixedSize(200, 120);
    ASSERT_FALSE(IsSizeable(&form));
    form.move(10, 20);
    writewindowpos(ini, &form, "mainform");
    // No size may be written for a window whose size is fixed.
    EXPECT_EQ(stored("mainformWidth"), -99);
    EXPECT_EQ(stored("mainformHeight"), -99);

    // Only the position may be taken from these values: 15, 25 is applied, while 900 by 700 gives
    // way to the fixed 200 by 120 under both methods.
    store(15, 25, 900, 700);
    for (bool oldmethod : {false, true}) {
        QWidget fixed;
        fixed.setFixedSize(200, 120);
        readwindowpos(ini, &fixed, "mainform", oldmethod);
        EXPECT_EQ(fixed.geometry(), QRect(15, 25, 200, 120)) << oldmethod;
    }
}

TEST_F(WindowSettingsTest, AbsentValuesKeepTheWindowsOwn) {
    ini.writeinteger("mainformLeft", -1, "Settings"); // -1 is the same as absent
    ini.writeinteger("mainformWidth", 260, "Settings");
    QWidget form;
    form.setGeometry(screen.x() + 70, screen.y() + 80, 100, 90);
    readwindowpos(ini, &form, "mainform", false);
    // Only the width comes from the file. Left is stored as -1, and top and height are missing, so
    // these three keep the form's own values.
    EXPECT_EQ(form.geometry(), QRect(screen.x() + 70, screen.y() + 80, 260, 90));
}

TEST_F(WindowSettingsTest, ThePlacementMethodKeepsTheWindowWithinReach) {
    const int W = screen.width(), H = screen.height();
    // Each case gives a stored rectangle and the corner it must end up at; the size never changes.
    // In the first, -5000 + 300 is below 60, so left becomes 0. In the second, H - 10 is above H -
    // 60, so top becomes H - 200 and the window sits on the bottom edge. The third lies exactly on
    // the limit and stays. The last is corrected on both axes at once.
    struct Case {
        QRect storedRect;
        QPoint expected;
    } cases[] = {
        {{-5000, 10, 300, 200}, {0, 10}},        // L + w < 60
        {{10, H - 10, 300, 200}, {10, H - 200}}, // T > H - 60
        {{W - 60, 10, 300, 200}, {W - 60, 10}},  // 60 pixels showing are enough
        {{W - 59, 10, 300, 200}, {W - 300, 10}}, // L > W - 60
        {{W - 50, -400, 300, 200}, {W - 300, 0}},
    };
    for (const auto& c : cases) {
        store(c.storedRect.x(), c.storedRect.y(), c.storedRect.width(), c.storedRect.height());
        QWidget form;
        readwindowpos(ini, &form, "mainform", false);
        EXPECT_EQ(form.geometry(), QRect(c.expected, c.storedRect.size()))
            << c.storedRect.x() << "," << c.storedRect.y();
    }
}

TEST_F(WindowSettingsTest, TheDirectMethodAppliesAnOffScreenPlacementAndNeverMaximizes) {
    store(-5000, 30, 300, 200, true);
    QWidget form;
    readwindowpos(ini, &form, "mainform", true);
    // The maximized flag is stored as true and the rectangle lies off the screen, yet the direct
    // method ignores the first and keeps the second.
    EXPECT_EQ(form.geometry(), QRect(-5000, 30, 300, 200));
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
}

TEST_F(WindowSettingsTest, AMaximizedWindowKeepsItsNormalRectangle) {
    const QRect normal(screen.x() + 20, screen.y() + 30, 300, 200);
    store(normal.x(), normal.y(), normal.width(), normal.height(), true);
    QWidget form;
    readwindowpos(ini, &form, "mainform", false);
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    form.show();
    // The window system has to have handled the maximized window before its state and normal
    // rectangle can be relied on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.isMaximized());
    EXPECT_EQ(form.normalGeometry(), normal);

    // Saved while maximized: the flag and the normal rectangle, not the maximized one.
    ini.EraseSection("Settings");
    writewindowpos(ini, &form, "mainform");
    EXPECT_EQ(stored("mainformMaximized"), 1);
    EXPECT_EQ(stored("mainformLeft"), normal.x());
    EXPECT_EQ(stored("mainformTop"), normal.y());
    EXPECT_EQ(stored("mainformWidth"), normal.width());
    EXPECT_EQ(stored("mainformHeight"), normal.height());

    form.showNormal();
    // Lets the change back to the normal size arrive before the geometry is compared.
    QApplication::processEvents();
    EXPECT_EQ(form.geometry(), normal);
}

TEST_F(WindowSettingsTest, ErrorsAreNotReported) {
    ini.setIniFileName("no-folder.ini"); // the store cannot open
    QWidget form;
    form.setGeometry(11, 12, 130, 140);
    EXPECT_NO_THROW(writewindowpos(ini, &form, "mainform"));
    EXPECT_NO_THROW(readwindowpos(ini, &form, "mainform", false));
    EXPECT_NO_THROW(readwindowpos(ini, &form, "mainform", true));
    // With nothing readable, neither method may move or resize the window.
    EXPECT_EQ(form.geometry(), QRect(11, 12, 130, 140));
}

TEST_F(WindowSettingsTest, Fonts) {
    QFont font(QStringLiteral("DejaVu Sans"), 13);
    font.setBold(true);
    font.setStrikeOut(true);
    writefont(ini, "HelpFont", font, QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(ini.readstring("FontName", "", "HelpFont"), "DejaVu Sans");
    EXPECT_EQ(ini.readinteger("FontSize", 0, "HelpFont"), 13);
    // Red is kept in the lowest byte and blue in the highest of the three, so 0x11, 0x22, 0x33
    // becomes 0x332211.
    EXPECT_EQ(ini.readinteger("FontColor", 0, "HelpFont"), 0x332211);
    EXPECT_EQ(ini.readinteger("FontCharSet", 0, "HelpFont"), 1);
    // Bold and strike-out together are stored as 9.
    EXPECT_EQ(ini.readinteger("FontStyle", 0, "HelpFont"), 1 | 8);

    QFont other(QStringLiteral("Serif"), 8);
    // Set beforehand to show that reading also turns off styles that are not stored.
    other.setItalic(true);
    QColor color(Qt::white);
    QFont result = readfont(ini, "HelpFont", other, color);
    // The font is handed back twice, as the return value and through the parameter; the color
    // comes back only through its parameter.
    EXPECT_EQ(result, other);
    EXPECT_EQ(other.family(), "DejaVu Sans");
    EXPECT_EQ(other.pointSize(), 13);
    EXPECT_TRUE(other.bold());
    EXPECT_FALSE(other.italic());
    EXPECT_FALSE(other.underline());
    EXPECT_TRUE(other.strikeOut());
    EXPECT_EQ(color, QColor(0x11, 0x22, 0x33));

    // Missing keys keep the current values; a system colour (negative) keeps the colour.
    ini.writeinteger("FontColor", -16777208, "Partial");
    QFont kept(QStringLiteral("Serif"), 9);
    kept.setUnderline(true);
    QColor keptColor(Qt::red);
    readfont(ini, "Partial", kept, keptColor);
    EXPECT_EQ(kept.family(), "Serif");
    EXPECT_EQ(kept.pointSize(), 9);
    EXPECT_TRUE(kept.underline());
    EXPECT_EQ(keptColor, QColor(Qt::red));
}

} // namespace
} // namespace vd
