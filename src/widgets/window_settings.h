#pragma once

#include "ini_settings.h"

#include <QColor>
#include <QFont>

#include <string>

class QWidget;

namespace vd {

// A window the user may resize: its minimum and maximum sizes differ (QWidget::setFixedSize
// makes them equal). Only such windows have their width and height saved and restored.
bool IsSizeable(const QWidget* form);

// Window placement in the section "Settings", under keys that begin with name: name + "Maximized"
// (Boolean), name + "Left" and name + "Top", and for a sizeable window name + "Width" and
// name + "Height". The rectangle is the window's normal (not maximized) geometry, without the
// frame.

// Saves the placement after letting pending events run. Errors are not reported: a window
// placement that could not be saved is not worth a message at shut-down.
void writewindowpos(TIniSettings& ini, QWidget* form, const std::string& name);
// Restores the placement; a stored value of -1 counts as absent and keeps the window's own.
// oldmethod false (both programs): the stored normal rectangle is applied, the window is moved
// back within reach of the primary screen (ReachablePosition), and then maximized when it was
// saved maximized, so that it returns to the stored rectangle when restored. oldmethod true: only
// the stored left, top (and for a sizeable window width, height) are applied, nothing else.
// Errors are not reported; the window then keeps its own position.
void readwindowpos(TIniSettings& ini, QWidget* form, const std::string& name, bool oldmethod);

// A font and its colour in the section named key: "FontName", "FontSize" (points), "FontColor"
// (0xBBGGRR), "FontCharSet" (always 1, the default character set: Qt fonts have none) and
// "FontStyle" (1 bold, 2 italic, 4 underline, 8 strike-out).
void writefont(TIniSettings& ini, const std::string& key, const QFont& font, const QColor& color);
// Reads the same keys, each with the current value as default, into font and color and returns
// the font. A negative colour value (a system colour elsewhere) leaves the colour alone; the
// character set is not read.
QFont readfont(TIniSettings& ini, const std::string& key, QFont& font, QColor& color);

} // namespace vd
