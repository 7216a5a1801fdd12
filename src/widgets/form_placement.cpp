#include "form_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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
    const int right = screen.x() + screen.width();
    const int bottom = screen.y() + screen.height();
    int left = window.x();
    int top = window.y();
    if (left < screen.x())
        left = screen.x();
    if (top < screen.y())
        top = screen.y();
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

void CenterFormOnScreen(QWidget* form) {
    if (form)
        form->move(CenteredPosition(form->frameGeometry().size(), PrimaryScreenRect()));
}

void KeepFormOnScreen(QWidget* form) {
    if (form)
        form->move(OnScreenPosition(form->frameGeometry(), PrimaryScreenRect()));
}

} // namespace vd
