// The archiver: the main window, or, for unattended runs, the job or the restore without a window.
#include "arg_parser.h"
#include "console_restore.h"
#include "console_run.h"
#include "file_utils.h"
#include "hourglass_cursor.h"
#include "mainform.h"
#include "program_info.h"
#include "restore_command.h"

#include <QApplication>
#include <QTimer>

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (vd::HandleInfoOptions(argc, argv, vd::VardockProgramInfo(), std::cout))
        return 0;

    // Decided before Qt is started, since without a display Qt could not start at all.
    const std::vector<std::string> args(argv, argv + argc);
    const vd::TCLArgParser parser(args);
    const bool restore = vd::IsRestoreRun(args);
    const bool display = vd::DisplayAvailable();
    if (restore && (parser.IsArg("console") || !display)) {
        std::setlocale(LC_ALL, "");
        vd::SetAppPath();
        return vd::RunConsoleRestore(args, std::cout, std::cerr);
    }
    if (vd::IsConsoleRun(parser, display)) {
        std::setlocale(LC_ALL, "");
        vd::SetAppPath();
        return vd::RunConsoleJob(parser, std::cerr);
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
