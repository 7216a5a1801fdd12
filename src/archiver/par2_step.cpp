#include "par2_step.h"

#include "file_utils.h"
#include "par2_tool.h"
#include "process_runner.h"
#include "user_interface.h"

#include <unistd.h>

namespace vd {

void RunPar2Step(UserInterface& ui, const std::string& archivePath) {
    static const std::string failed = "Failed to create recovery files (.PAR2 files)";
    const auto tool = FindPar2Tool();
    if (!tool) {
        ui.MessageOK(failed + "\r\rCannot find file:\r" + Par2ToolSearchText(AppPath), "");
        return;
    }
    ui.setStatus(" Creating Recovery files . . .");
    // A stale file that cannot be removed makes the tool fail, which is then reported.
    for (const std::string& file : ExistingPar2Set(archivePath))
        unlink(file.c_str());
    if (RunConsoleProgram(Par2CreateArgs(*tool, archivePath)) != 0)
        ui.MessageOK(failed, "");
}

} // namespace vd
