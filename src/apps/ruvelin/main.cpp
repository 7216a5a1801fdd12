#include "app_icons.h"
#include "console_recovery.h"
#include "crypt_password.h"
#include "display_probe.h"
#include "hourglass_cursor.h"
#include "password_handoff.h"
#include "program_info.h"
#include "qt_user_interface.h"
#include "ruvelin_form.h"

#include <QApplication>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    vd::KeepPasswordsOutOfCoreDumps();
    // --help and --version answer without a display.
    if (vd::HandleInfoOptions(argc, argv, vd::RuvelinProgramInfo(), std::cout))
        return 0;
    // A console run needs no display: it verifies or repairs and exits with the verdict. It takes
    // a script's password the way the window takes the archiver's, and before par2 or RAR could
    // inherit it.
    const std::vector<std::string> args(argv, argv + argc);
    if (vd::IsRecoveryConsoleRun(args))
        return vd::RunRecoveryConsole(args, std::cerr, vd::TakeRecoveryPassword());
    // Qt would abort on a display that is gone; say what to do instead.
    if (!vd::DisplayAvailable()) {
        std::cerr << "ruvelin: no display to open the window on (DISPLAY or WAYLAND_DISPLAY is "
                     "unset or names a display that cannot be reached).\nAdd -console to verify "
                     "or repair without a window; see ruvelin --help.\n";
        return vd::ConsoleUsageExit;
    }
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("ruvelin"));
    QApplication::setWindowIcon(vd::RuvelinIcon());
    vd::HourglassCursorScope hourglass;
    vd::QtUserInterface ui;
    vd::TForm1 form(ui, args);
    form.show();
    return app.exec();
}
