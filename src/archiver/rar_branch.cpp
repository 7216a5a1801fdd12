#include "rar_branch.h"

#include "archiver_text.h"
#include "file_utils.h"
#include "process_runner.h"
#include "user_interface.h"

namespace vd {

namespace {

// The program is the file that was checked: a bare name means the file in the current folder,
// not one found on the PATH.
std::string programToStart(const std::string& path) {
    return path.find(PathDelim) == std::string::npos ? "." + std::string(1, PathDelim) + path
                                                     : path;
}

std::string successStatus(const RarBranchRequest& request) {
    const std::string name = "\"" + ExtractFileName(request.outputName) + "\"";
    if (request.baseMode)
        return " Base archive successfully created: " + name;
    const auto count = static_cast<int64_t>(request.collectedCount);
    return " " + FormatNumber(0, static_cast<double>(count)) + " " + Plural(count, "file", "s") +
           " added to " + name;
}

} // namespace

bool RarExitSucceeded(int exitCode) {
    return exitCode == 0 || exitCode == 1;
}

RarBranchOutcome RunRarBranch(UserInterface& ui, const RarBranchRequest& request,
                              const EventWait& wait) {
    RarBranchOutcome outcome;
    if (!IsExistingFile(request.rarProgram)) {
        ui.MessageOK("RAR.EXE not found", "");
        return outcome;
    }
    ui.setStatus(" Creating RAR archive . . .");
    std::vector<std::string> argv{programToStart(request.rarProgram)};
    argv.insert(argv.end(), request.command.arguments.begin(), request.command.arguments.end());
    std::string errorText;
    const int exitCode = RunAndWait(ui, argv, errorText);
    outcome.carriedOut = true;

    bool succeeded = false;
    if (!errorText.empty()) {
        ui.MessageOK(request.quitFlag ? "Error: " + errorText : errorText, "");
    } else {
        wait(ui, 4000);
        succeeded = RarExitSucceeded(exitCode);
    }
    // Only an archive RAR says it wrote counts: one left from an earlier run (an incremental
    // archive of the same day) proves nothing when the update failed.
    bool exists = IsExistingFile(request.outputName);
    if (succeeded && !exists) {
        wait(ui, request.baseMode ? 6000 : 4000);
        exists = IsExistingFile(request.outputName);
    }
    outcome.archiveWritten = succeeded && exists;
    if (outcome.archiveWritten)
        ui.setStatus(successStatus(request));
    else
        ui.setStatus(request.baseMode ? " Problem encountered.  Base archive not created."
                                      : " Problem encountered.  Output file not created.");
    return outcome;
}

} // namespace vd
