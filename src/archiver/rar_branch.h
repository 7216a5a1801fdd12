#pragma once

#include "file_utils.h"
#include "job_services.h"

#include <functional>
#include <string>
#include <string_view>

namespace vd {

class UserInterface;

// A wait that lets the window handle its events meanwhile (Delay; tests pass a quicker one).
using EventWait = std::function<void(UserInterface&, unsigned milliseconds)>;

// RAR's exit codes for an archive written without some files: warnings (a file it could not
// read), and a file it could not open (one that vanished since the scan).
inline constexpr int RarExitWarning = 1;
inline constexpr int RarExitOpenError = 6;

// Whether RAR's exit code means the archive was written: 0 (success), or RarExitWarning or
// RarExitOpenError (written, some files missing). Every other code, and -1 for a program that did
// not end normally, is a failure.
bool RarExitSucceeded(int exitCode);

// The lines of RAR's output about problems ("Cannot open <file>" with the reason after it,
// warnings and errors), one a line; empty when there are none.
std::string RarProblemLines(const std::string& output);

// The same, for output that arrives in chunks: only the problem lines are kept, so that the
// listing of a million files costs no memory.
class RarProblemCollector {
public:
    void add(std::string_view chunk);
    // The problem lines so far, the last line counted even without its line break.
    std::string text();

private:
    void takeLine();

    std::string line_;
    std::string problems_;
    bool reasonFollows_ = false;
};

// Runs RAR once with the request's argument vector (never through a shell) and reports in the
// status bar:
// - no file at the program path exactly as typed, or for a bare name none on the PATH (see
//   ResolveProgram): "RAR.EXE not found", and RAR is not run;
// - " Creating RAR archive . . ." while it runs, the window handling its events;
// - a program that cannot be started: its start error as a message ("Error: " in front under
//   the quit flag);
// - RAR's output is captured; its problem lines go into a message when it wrote the archive
//   without some files ("RAR wrote the archive but could not add some files") or failed
//   ("RAR failed");
// - after a start, a wait of 4 s; when RAR succeeded but its archive is not there yet, another
//   4 s (incremental) or 6 s (base);
// - " N files added to "<name>"" or " Base archive successfully created: "<name>"" when RAR
//   succeeded and the archive exists, else " Problem encountered.  Output file not created." or
//   " Problem encountered.  Base archive not created.". An archive that existed before the run
//   counts only when RAR succeeded, so a failed update is never reported as success.
RarBranchOutcome RunRarBranch(UserInterface& ui, const RarBranchRequest& request,
                              const EventWait& wait = Delay);

} // namespace vd
