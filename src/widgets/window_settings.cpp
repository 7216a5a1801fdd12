/*
 * Saves and restores window placement and fonts as single keys of an ini file. Reading starts from
 * the current state, so a missing key leaves that part of the window or font as it is. Placement
 * is written from and applied to the geometry without the frame, so that the window does not drift
 * by the frame's size from one run to the next.
 */
#include "window_settings.h"

#include "form_placement.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QWidget>

#include <exception>

namespace vd {

namespace {

const std::string settings = "Settings";

void moveTo(QWidget* form, const QPoint& topLeft) {
    form->setGeometry(QRect(topLeft, form->geometry().size()));
}

// Red is the lowest byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023. The alpha
// channel is dropped.
int colorValue(const QColor& color) {
    return color.red() | color.green() << 8 | color.blue() << 16;
}

// Bold and underlined gives 1 + 4 = 5; readfont tests the same bits.
int styleBits(const QFont& font) {
    return (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) |
           (font.strikeOut() ? 8 : 0);
}

} // namespace

bool IsSizeable(const QWidget* form) {
    return form->minimumSize() != form->maximumSize();
}

void writewindowpos(TIniSettings& ini, QWidget* form, const std::string& name) {
    try {
        // Moves, resizes and state changes still in the queue must reach the widget first, or
        // older values could be saved.
        QCoreApplication::processEvents();
        const bool maximized = form->isMaximized();
        QRect normal = form->geometry();
        // In these states geometry() is not the rectangle to return to. A window without a valid
        // normal geometry falls back to its present one.
        if ((maximized || form->isFullScreen() || form->isMinimized()) &&
            form->normalGeometry().isValid())
            normal = form->normalGeometry();
        ini.writebool(name + "Maximized", maximized, settings);
        ini.writeinteger(name + "Left", normal.x(), settings);
        ini.writeinteger(name + "Top", normal.y(), settings);
        if (IsSizeable(form)) {
            ini.writeinteger(name + "Width", normal.width(), settings);
            ini.writeinteger(name + "Height", normal.height(), settings);
        }
    } catch (const std::exception&) {
        // The keys written so far stay; the placement is only a convenience.
    }
}

void readwindowpos(TIniSettings& ini, QWidget* form, const std::string& name, bool oldmethod) {
    // Taken before anything changes, so that the handler below can put the window back.
    const QPoint original = form->geometry().topLeft();
    try {
        auto stored = [&](const char* what, int current) {
            const int value = ini.readinteger(name + what, -1, settings);
            return value == -1 ? current : value;
        };
        QRect rect = form->geometry();
        rect.moveTo(stored("Left", rect.x()), stored("Top", rect.y()));
        if (IsSizeable(form))
            rect.setSize({stored("Width", rect.width()), stored("Height", rect.height())});
        if (oldmethod) {
            form->setGeometry(rect);
            return;
        }
        const bool maximized = ini.readbool(name + "Maximized", false, settings);
        // Back to the normal state first, so that the rectangle is not applied to a maximized
        // window.
        form->setWindowState(form->windowState() &
                             ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
        form->setGeometry(rect);
        // Starts from the geometry the window really took, since its size limits may have altered
        // the requested one.
        moveTo(form, ReachablePosition(form->geometry(), PrimaryScreenRect()));
        // Maximizing last keeps the rectangle above as the one to return to.
        if (maximized)
            form->setWindowState(form->windowState() | Qt::WindowMaximized);
    } catch (const std::exception&) {
        moveTo(form, original);
    }
}

void writefont(TIniSettings& ini, const std::string& key, const QFont& font, const QColor& color) {
    ini.writestring("FontName", font.family().toStdString(), key);
    // QFontInfo gives points even for a font set in pixels, where QFont::pointSize() returns -1.
    ini.writeinteger("FontSize", QFontInfo(font).pointSize(), key);
    ini.writeinteger("FontColor", colorValue(color), key);
    ini.writeinteger("FontCharSet", 1, key);
    ini.writeinteger("FontStyle", styleBits(font), key);
}

QFont readfont(TIniSettings& ini, const std::string& key, QFont& font, QColor& color) {
    const std::string family = ini.readstring("FontName", font.family().toStdString(), key);
    const int size = ini.readinteger("FontSize", QFontInfo(font).pointSize(), key);
    const int value = ini.readinteger("FontColor", colorValue(color), key);
    const int style = ini.readinteger("FontStyle", styleBits(font), key);
    font.setFamily(QString::fromStdString(family));
    // setPointSize() needs a positive size; zero or less keeps the font's own.
    if (size > 0)
        font.setPointSize(size);
    if (value >= 0)
        color = QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    font.setBold(style & 1);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    font.setStrikeOut(style & 8);
    return font;
}

} // namespace vd
