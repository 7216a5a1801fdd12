#include "par2_step.h"

#include "file_utils.h"
#include "par2_tool.h"
#include "process_runner.h"
#include "state_record.h"
#include "user_interface.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vd {

namespace {

struct SetRemoval {
    std::string removed;  // the files removed, one a line
    std::string failures; // "file: reason", one a line
};

SetRemoval removeSet(const std::string& archivePath) {
    SetRemoval removal;
    auto addLine = [](std::string& list, const std::string& line) {
        list += (list.empty() ? "" : "\r") + line;
    };
    for (const std::string& file : ExistingPar2Set(archivePath)) {
        if (unlink(file.c_str()) == 0 || errno == ENOENT)
            addLine(removal.removed, file);
        else
            addLine(removal.failures, file + ": " + std::strerror(errno));
    }
    return removal;
}

void reportFailures(UserInterface& ui, const SetRemoval& removal) {
    if (!removal.failures.empty())
        ui.MessageOK(Par2SetNotRemovedText, removal.failures);
}

} // namespace

void RunPar2Step(UserInterface& ui, const std::string& archivePath) {
    static const std::string failed = "Failed to create recovery files (.PAR2 files)";
    // The old set goes whether or not a new one can be made: it describes another archive.
    reportFailures(ui, removeSet(archivePath));
    const auto tool = FindPar2Tool();
    if (!tool) {
        ui.MessageOK(failed + "\r\rCannot find file:\r" + Par2ToolSearchText(AppPath), "");
        return;
    }
    ui.setStatus(" Creating Recovery files . . .");
    // The state record, when the job wrote one, is protected along with the archive.
    std::vector<std::string> companions;
    if (const std::string record = StateRecordPath(archivePath); IsExistingFile(record))
        companions.push_back(record);
    if (RunConsoleProgram(Par2CreateArgs(*tool, archivePath, companions)) != 0)
        ui.MessageOK(failed, "");
}

void RemovePar2Set(UserInterface& ui, const std::string& archivePath) {
    const SetRemoval removal = removeSet(archivePath);
    if (!removal.removed.empty())
        ui.MessageOK(Par2SetRemovedText, removal.removed);
    reportFailures(ui, removal);
}

} // namespace vd
