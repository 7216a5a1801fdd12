/*
 * Creates the process's Qt application on a platform that needs no display.
 */
#include "qt_application.h"

#include <QGuiApplication>

#include <cstdlib>

void StartFuzzApplication(int* argc, char*** argv) {
    // Must come before the constructor below, which reads the variable to choose its platform
    // plugin.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
}
