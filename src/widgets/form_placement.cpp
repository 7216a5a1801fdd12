/*
 * Works out window positions with plain rectangle arithmetic and applies them to widgets. The
 * rules take the screen as a parameter and touch no window, so they can be used with any
 * rectangles; the form functions at the end supply the real geometry.
 */
#include "form_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vd {

QRect PrimaryScreenRect() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

QPoint CenteredPosition(const QSize& window, const QRect& screen) {
    return {screen.x() + screen.width() / 2 - window.width() / 2,
            screen.y() + screen.height() / 2 - window.height() / 2};
}

QPoint OnScreenPosition(const QRect& window, const QRect& screen) {
    // QRect::right() and bottom() lie one pixel inside the true edge, so the edges are computed
    // from position and size.
    const int right = screen.x() + screen.width();
    const int bottom = screen.y() + screen.height();
    int left = window.x();
    int top = window.y();
    if (left < screen.x())
        left = screen.x();
    if (top < screen.y())
        top = screen.y();
    // On a screen from 0 to 1000, a window 800 wide at 300 would end at 1100 and moves to 200.
    if (left + window.width() > right)
        left = right - window.width();
    if (top + window.height() > bottom)
        top = bottom - window.height();
    return {left, top};
}

QPoint ReachablePosition(const QRect& window, const QRect& screen) {
    constexpr int margin = 60;
    const int right = screen.x() + screen.width();
    const int bottom = screen.y() + screen.height();
    int left = window.x();
    int top = window.y();
    // With a screen from 0 to 1000, a window 800 wide at -750 shows 50 pixels and moves to 0; at
    // 950 it moves to 200, and at -700 it stays.
    if (left + window.width() < screen.x() + margin)
        left = screen.x();
    if (top + window.height() < screen.y() + margin)
        top = screen.y();
    if (left > right - margin)
        left = right - window.width();
    if (top > bottom - margin)
        top = bottom - window.height();
    return {left, top};
}

QRect FittedClientRect(const QRect& frame, const QRect& client, const QSize& minimum,
                       const QRect& available) {
    // The title bar and borders keep their size when the client area shrinks, so they are taken
    // off the available space.
    const int frameWidth = frame.width() - client.width();
    const int frameHeight = frame.height() - client.height();
    const QSize size(
        std::max(minimum.width(), std::min(client.width(), available.width() - frameWidth)),
        std::max(minimum.height(), std::min(client.height(), available.height() - frameHeight)));
    const QRect fittedFrame(frame.topLeft(),
                            QSize(size.width() + frameWidth, size.height() + frameHeight));
    // A window that cannot shrink enough keeps its title bar on the area, where it can be moved.
    const QPoint onScreen = OnScreenPosition(fittedFrame, available);
    // A frame 770 wide on an area 700 wide starting at 0 comes back at -70; the maximum puts it at
    // 0.
    const QPoint frameAt(std::max(onScreen.x(), available.x()),
                         std::max(onScreen.y(), available.y()));
    return {frameAt + (client.topLeft() - frame.topLeft()), size};
}

void CenterFormOnScreen(QWidget* form) {
    // move() places the frame, not the client area, so the frame's size is what gets centred.
    if (form)
        form->move(CenteredPosition(form->frameGeometry().size(), PrimaryScreenRect()));
}

void KeepFormOnScreen(QWidget* form) {
    if (form)
        form->move(OnScreenPosition(form->frameGeometry(), PrimaryScreenRect()));
}

void FitFormOnScreen(QWidget* form) {
    if (!form)
        return;
    // The result is null when the window's centre lies on no screen.
    const QScreen* screen = QGuiApplication::screenAt(form->frameGeometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // A maximized or full-screen window has its size from the window system and is left alone.
    if (!screen || form->isMaximized() || form->isFullScreen())
        return;
    const QRect fitted = FittedClientRect(form->frameGeometry(), form->geometry(),
                                          form->minimumSize(), screen->availableGeometry());
    // Unlike move(), setGeometry() takes the client rectangle, which is what FittedClientRect
    // returns.
    if (fitted != form->geometry())
        form->setGeometry(fitted);
}

} // namespace vd
