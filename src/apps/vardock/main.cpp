// The archiver: the main window, or, for unattended runs, the job without a window.
#include "arg_parser.h"
#include "console_run.h"
#include "file_utils.h"
#include "hourglass_cursor.h"
#include "mainform.h"
#include "program_info.h"

#include <QApplication>

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (vd::HandleInfoOptions(argc, argv, vd::VardockProgramInfo(), std::cout))
        return 0;

    // Decided before Qt is started, since without a display Qt could not start at all.
    const vd::TCLArgParser parser(std::vector<std::string>(argv, argv + argc));
    if (vd::IsConsoleRun(parser, vd::DisplayAvailable())) {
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
    return app.exec();
}
