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

// The last lines of a tool's output, without progress lines overwritten in place.
std::string lastLines(const std::string& output, size_t count) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < output.size(); ++i) {
        const char c = output[i];
        // "\r\n" ends a line; a "\r" alone starts it again, as progress output does.
        const bool lineEnd =
            c == '\n' || (c == '\r' && i + 1 < output.size() && output[i + 1] == '\n');
        if (lineEnd) {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
            if (c == '\r')
                ++i;
        } else if (c == '\r') {
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    std::string text;
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        text += (text.empty() ? "" : "\n") + lines[i];
    return text;
}

void reportFailures(UserInterface& ui, const SetRemoval& removal) {
    if (!removal.failures.empty())
        ui.MessageOK(Par2SetNotRemovedText, removal.failures);
}

} // namespace

bool RunPar2Step(UserInterface& ui, const std::string& archivePath, const StopToken* stop) {
    static const std::string failed = "Failed to create recovery files (.PAR2 files)";
    // The old set goes whether or not a new one can be made: it describes another archive.
    reportFailures(ui, removeSet(archivePath));
    const auto tool = FindPar2Tool();
    if (!tool) {
        ui.MessageOK(failed + "\r\rCannot find file:\r" + Par2ToolSearchText(AppPath), "");
        return false;
    }
    ui.setStatus(Par2StepStatus);
    // The state record, when the job wrote one, is protected along with the archive.
    std::vector<std::string> companions;
    if (const std::string record = StateRecordPath(archivePath); IsExistingFile(record))
        companions.push_back(record);
    // Only the tool's last words explain a failure.
    std::string output;
    // The recovery files hold the archive's data too: private, as the archive is.
    const PrivateFilesScope privateFiles;
    const ProgramRun run = RunProgram(Par2CreateArgs(*tool, archivePath, companions),
                                      {.ui = &ui,
                                       .onOutput =
                                           [&output](std::string_view chunk) {
                                               output.append(chunk);
                                               if (output.size() > 64 * 1024)
                                                   output.erase(0, output.size() - 16 * 1024);
                                           },
                                       .stop = stop});
    if (run.code() == 0)
        return true;
    // Stopped: the archive is complete, a set cut short describes nothing and goes.
    if (run.stopped) {
        reportFailures(ui, removeSet(archivePath));
        ui.MessageOK(failed, "Stopped on request; the archive itself is complete.");
        return false;
    }
    ui.MessageOK(failed,
                 !run.started() ? tool->path + ": " + run.startError : lastLines(output, 5));
    return false;
}

void RemovePar2Set(UserInterface& ui, const std::string& archivePath) {
    const SetRemoval removal = removeSet(archivePath);
    if (!removal.removed.empty())
        ui.MessageOK(Par2SetRemovedText, removal.removed);
    reportFailures(ui, removal);
}

} // namespace vd
