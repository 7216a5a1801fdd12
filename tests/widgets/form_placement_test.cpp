/*
 * Checks the arithmetic that places windows on a screen, mostly with plain rectangles and fixed
 * numbers. The last test applies the same rules to a real widget on the primary screen, where the
 * expected values have to be derived from that screen's size.
 */
#include "form_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace vd {
namespace {

const QRect screen(0, 0, 1920, 1080);

TEST(FormPlacement, Centered) {
    EXPECT_EQ(CenteredPosition({800, 600}, screen), QPoint(560, 240));
    // Each half is truncated before subtracting: 960 - 400 = 560, whereas halving the difference
    // 1119 would give 559.
    EXPECT_EQ(CenteredPosition({801, 601}, screen), QPoint(560, 240)); // halves truncated
    // A window larger than the screen hangs over equally on both sides: 960 - 1000 = -40.
    EXPECT_EQ(CenteredPosition({2000, 1200}, screen), QPoint(-40, -60));
    // The position is relative to the desktop, so the second screen's left edge is added: 1920 +
    // 640 - 400 = 2160.
    EXPECT_EQ(CenteredPosition({800, 600}, QRect(1920, 0, 1280, 1024)), QPoint(2160, 212));
}

TEST(FormPlacement, OnScreen) {
    struct Case {
        QRect window;
        QPoint expected;
    } cases[] = {
        {{100, 100, 800, 600}, {100, 100}},
        {{-50, 100, 800, 600}, {0, 100}},
        {{100, -1, 800, 600}, {100, 0}},
        {{1140, 100, 800, 600}, {1120, 100}}, // right edge 20 past the screen's
        {{100, 500, 800, 600}, {100, 480}},
        {{-10, -10, 2000, 1200}, {-80, -120}}, // larger than the screen
    };
    // When the window is larger than the screen, the right and bottom edges win over the left and
    // top ones: 1920 - 2000 = -80 and 1080 - 1200 = -120.
    for (const auto& c : cases)
        EXPECT_EQ(OnScreenPosition(c.window, screen), c.expected)
            << c.window.x() << "," << c.window.y();
}

TEST(FormPlacement, Reachable) {
    struct Case {
        QRect window;
        QPoint expected;
    } cases[] = {
        {{100, 100, 800, 600}, {100, 100}},    {{-5000, 100, 800, 600}, {0, 100}}, // L + w < 60
        {{-741, 100, 800, 600}, {0, 100}},    // 59 pixels showing
        {{-740, 100, 800, 600}, {-740, 100}}, // 60 pixels are enough
        {{100, -541, 800, 600}, {100, 0}},     {{1860, 100, 800, 600}, {1860, 100}},
        {{1861, 100, 800, 600}, {1120, 100}}, // L > W - 60
        {{100, 1070, 800, 600}, {100, 480}},  // T = H - 10
        {{5000, 5000, 800, 600}, {1120, 480}},
    };
    // A window may hang over the edge while enough of it can still be grabbed. At x = -741 a width
    // of 800 leaves 59 pixels, one too few, so it moves to 0; beyond the right limit it is aligned
    // to the right edge, 1920 - 800 = 1120.
    for (const auto& c : cases)
        EXPECT_EQ(ReachablePosition(c.window, screen), c.expected)
            << c.window.x() << "," << c.window.y();
}

TEST(FormPlacement, FittedOnTheAvailableArea) {
    // A frame of 4 pixels at the sides and the bottom and a 30-pixel title bar; an area below a
    // 40-pixel panel.
    const QRect area(0, 40, 1920, 1040);
    // Takes the frame off: 808 by 634 at 100,100 becomes 800 by 600 at 104,130. The frame is what
    // must fit the area, while minimum and result are client sizes.
    auto clientOf = [](const QRect& frame) { return frame.adjusted(4, 30, -4, -4); };
    struct Case {
        const char* what;
        QRect frame;
        QSize minimum;
        QRect expected; // the client rectangle
    } cases[] = {
        {"fits already", {100, 100, 808, 634}, {0, 0}, {104, 130, 800, 600}},
        {"under the panel", {100, 0, 808, 634}, {0, 0}, {104, 70, 800, 600}},
        {"partly off the right", {1500, 100, 808, 634}, {0, 0}, {1116, 130, 800, 600}},
        {"too large shrinks", {-20, 10, 2500, 1500}, {0, 0}, {4, 70, 1912, 1006}},
        {"no smaller than its minimum: title bar kept on the area",
         {500, 500, 2500, 1500},
         {2000, 1200},
         {4, 70, 2000, 1200}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FittedClientRect(c.frame, clientOf(c.frame), c.minimum, area), c.expected)
            << c.what;
}

TEST(FormPlacement, FormsOnThePrimaryScreen) {
    const QRect primary = PrimaryScreenRect();
    ASSERT_FALSE(primary.isEmpty());
    QWidget form;
    form.resize(300, 200);
    CenterFormOnScreen(&form);
    EXPECT_EQ(form.pos(), CenteredPosition({300, 200}, primary));

    form.move(primary.x() - 50, primary.y() + 10);
    KeepFormOnScreen(&form);
    EXPECT_EQ(form.pos(), QPoint(primary.x(), primary.y() + 10));
    // QRect::right() is the last column inside, so the edge is right() + 1; the window starts 20
    // pixels past it.
    form.move(primary.right() + 1 - 300 + 20, primary.y() + 10);
    KeepFormOnScreen(&form);
    EXPECT_EQ(form.pos(), QPoint(primary.right() + 1 - 300, primary.y() + 10));

    // Fitting: a window larger than the screen's area shrinks into it.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    form.setGeometry(available.x() + 50, available.y() + 50, available.width() + 300,
                     available.height() + 200);
    FitFormOnScreen(&form);
    EXPECT_TRUE(available.contains(form.frameGeometry())) << form.frameGeometry().width();

    // A null form must be accepted by all three functions.
    CenterFormOnScreen(nullptr);
    KeepFormOnScreen(nullptr);
    FitFormOnScreen(nullptr);
}

} // namespace
} // namespace vd
