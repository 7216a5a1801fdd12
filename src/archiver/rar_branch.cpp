#include "rar_branch.h"

#include "archiver_text.h"
#include "file_utils.h"
#include "process_runner.h"
#include "user_interface.h"

namespace vd {

namespace {

std::string successStatus(const RarBranchRequest& request) {
    const std::string name = "\"" + ExtractFileName(request.outputName) + "\"";
    if (request.baseMode)
        return " Base archive successfully created: " + name;
    const auto count = static_cast<int64_t>(request.collectedCount);
    return " " + FormatNumber(0, static_cast<double>(count)) + " " + Plural(count, "file", "s") +
           " added to " + name;
}

} // namespace

RarBranchOutcome RunRarBranch(UserInterface& ui, const RarBranchRequest& request,
                              const EventWait& wait) {
    RarBranchOutcome outcome;
    // The file checked here is the file that runs; a bare name is the PATH's program.
    const std::string program = ResolveProgram(request.rarProgram);
    if (!IsExistingFile(program)) {
        ui.MessageOK("RAR.EXE not found", "");
        return outcome;
    }
    ui.setStatus(" Creating RAR archive . . .");
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), request.command.arguments.begin(), request.command.arguments.end());
    // RAR names every file it adds, a line each; only the lines about problems are kept.
    RarProblemCollector output;
    // RAR creates the archive with the mask it inherits: private, as every archive is.
    const PrivateFilesScope privateFiles;
    const ProgramRun run =
        RunProgram(argv, {.ui = &ui,
                          .onOutput = [&output](std::string_view chunk) { output.add(chunk); },
                          .stop = request.stop});
    const std::string& errorText = run.startError;
    const int exitCode = run.code();
    outcome.carriedOut = true;

    bool succeeded = false;
    if (!errorText.empty()) {
        ui.MessageOK(request.quitFlag ? "Error: " + errorText : errorText, "");
    } else {
        wait(ui, 4000, request.stop);
        succeeded = RarArchiveWritten(exitCode);
    }
    // Only an archive RAR says it wrote counts: one left from an earlier run (an incremental
    // archive of the same day) proves nothing when the update failed.
    bool exists = IsExistingFile(request.outputName);
    if (succeeded && !exists) {
        wait(ui, request.baseMode ? 6000 : 4000, request.stop);
        exists = IsExistingFile(request.outputName);
    }
    outcome.archiveWritten = succeeded && exists;
    outcome.archiveIncomplete = outcome.archiveWritten && exitCode != 0;
    const std::string problems = output.text();
    if (outcome.archiveIncomplete)
        ui.MessageOK("RAR wrote the archive but could not add some files",
                     "RAR ended with exit code " + std::to_string(exitCode) +
                         (static_cast<RarExit>(exitCode) == RarExit::OpenError
                              ? " (a file could not be opened)"
                              : " (warnings)") +
                         (problems.empty() ? "." : ":\n" + problems));
    else if (!outcome.archiveWritten && succeeded)
        ui.MessageOK("RAR did not write the archive", "RAR ended with exit code " +
                                                          std::to_string(exitCode) + ", but \"" +
                                                          request.outputName + "\" is not there.");
    else if (!outcome.archiveWritten && errorText.empty())
        ui.MessageOK("RAR failed", "RAR ended with " +
                                       (exitCode < 0 ? std::string("a signal")
                                                     : "exit code " + std::to_string(exitCode)) +
                                       (problems.empty() ? "." : ":\n" + problems));
    if (outcome.archiveWritten)
        ui.setStatus(successStatus(request));
    else
        ui.setStatus(request.baseMode ? " Problem encountered.  Base archive not created."
                                      : " Problem encountered.  Output file not created.");
    return outcome;
}

} // namespace vd
