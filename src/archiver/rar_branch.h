#pragma once

#include "file_utils.h"
#include "job_services.h"
#include "rar_tool.h"

#include <functional>
#include <string>

namespace vd {

class UserInterface;

// A wait that lets the window handle its events meanwhile and ends on a stop request (Delay;
// tests pass a quicker one).
using EventWait = std::function<void(UserInterface&, unsigned milliseconds, const StopToken* stop)>;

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
