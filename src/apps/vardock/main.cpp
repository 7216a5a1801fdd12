// The archiver: the main window, or, for unattended runs, the job or the restore without a window.
#include "command_options.h"
#include "console_restore.h"
#include "console_run.h"
#include "crypt_password.h"
#include "display_probe.h"
#include "file_utils.h"
#include "hourglass_cursor.h"
#include "mainform.h"
#include "password_source.h"
#include "program_info.h"
#include "restore_command.h"

#include <QApplication>
#include <QTimer>

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    vd::KeepPasswordsOutOfCoreDumps();
    // Taken before anything else, so that no program started later inherits it.
    const std::optional<std::string> environmentPassword = vd::TakeEnvironmentPassword();
    if (vd::HandleInfoOptions(argc, argv, vd::VardockProgramInfo(), std::cout))
        return 0;

    // Decided before Qt is started, since without a display Qt could not start at all.
    const std::vector<std::string> args(argv, argv + argc);
    const vd::CommandOptions options = vd::ParseCommandOptions(args);
    const bool restore = options.Has("restore");
    const bool display = vd::DisplayAvailable();
    if (restore && (options.Has("console") || !display)) {
        std::setlocale(LC_ALL, "");
        vd::SetAppPath();
        return vd::RunConsoleRestore(args, std::cout, std::cerr, environmentPassword);
    }
    if (vd::IsConsoleRun(options, display)) {
        std::setlocale(LC_ALL, "");
        vd::SetAppPath();
        const vd::ProgramInfo& info = vd::VardockProgramInfo();
        return vd::RunConsoleJob(
            {args, std::string(info.name) + " " + std::string(info.version), environmentPassword},
            std::cout, std::cerr);
    }
    if (!display) {
        std::cerr << "vardock: no display to open the window on (DISPLAY or WAYLAND_DISPLAY is "
                     "unset or names a display that cannot be reached).\nAdd -console to run the "
                     "job without a window; see vardock --help.\n";
        return vd::ConsoleExitUsage;
    }

    QApplication app(argc, argv);
    vd::HourglassCursorScope hourglass;
    vd::MainformServices services;
    // The arguments Qt left, so that its own options (-style, -platform) are no command line.
    services.args.assign(argv, argv + argc);
    vd::Tmainform window(std::move(services));
    window.show();
    // -restore with a display opens the restore window over the main window, for the base given.
    if (restore)
        QTimer::singleShot(0, &window, [&window] { window.restoremenuitemClick(); });
    return app.exec();
}
