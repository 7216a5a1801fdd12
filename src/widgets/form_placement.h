#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vd {

// The primary screen's whole area (not the work area); an empty rectangle without a screen.
QRect PrimaryScreenRect();

// The placement rules, for a window rectangle on a screen rectangle (screens may start at other
// points than 0,0 when there are several).

// Left = screen width / 2 - window width / 2, top likewise (integer halves).
QPoint CenteredPosition(const QSize& window, const QRect& screen);
// The window wholly on the screen, in this order: a left or top before the screen's moves to the
// screen's edge; then a right or bottom edge past the screen's moves back so it ends at the
// screen's edge. A window larger than the screen therefore ends before its left or top edge.
QPoint OnScreenPosition(const QRect& window, const QRect& screen);
// The window reachable with the mouse (at least 60 pixels of it on the screen), in this order:
// ending less than 60 pixels after the screen's left edge moves it to the left edge; likewise the
// top; starting less than 60 pixels before the screen's right edge moves it so it ends at the
// right edge; likewise the bottom.
QPoint ReachablePosition(const QRect& window, const QRect& screen);

// The window fitted into the screen's available area (without panels and docks): a frame larger
// than the area shrinks to it, down to the window's minimum size, then the frame moves wholly
// onto the area as OnScreenPosition does, except that a frame still larger than the area keeps
// its top left corner on the area (the title bar stays reachable). frame is the window's frame,
// inside it the client rectangle; the result is the client rectangle to apply.
QRect FittedClientRect(const QRect& frame, const QRect& client, const QSize& minimum,
                       const QRect& available);

// Both move the window's frame; nothing happens for a null form.
void CenterFormOnScreen(QWidget* form);
void KeepFormOnScreen(QWidget* form);
// Fits the window on the available area of the screen it mostly lies on (the primary screen when
// none), at any scale factor: a saved position that left part of it off the screen is moved back.
// Nothing happens for a null form.
void FitFormOnScreen(QWidget* form);

} // namespace vd
