#pragma once

#include "job_services.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vd {

struct CommandOptions;

// Exit codes of a run without a window.
inline constexpr int ConsoleExitSuccess = 0; // every selected file archived, or nothing was new
inline constexpr int ConsoleExitFailure = 1; // no archive written (a check stopped the job)
inline constexpr int ConsoleExitUsage = 2;   // the command line cannot be used
inline constexpr int ConsoleExitPartial = 3; // written, but something was left out or failed

// Whether the program runs without a window: with -console, or with -run and -quit when no
// window can be opened (a modal message there would wait for ever).
bool IsConsoleRun(const CommandOptions& options, bool displayAvailable);

struct ConsoleRunInputs {
    std::vector<std::string> args;                  // the program first
    std::string programTitle;                       // "vardock v1.13", for the log's first line
    std::optional<std::string> environmentPassword; // VARDOCK_PASSWORD, taken at the start
};

// Runs the command line's job without a window, as the window would run it after -run -quit:
// the command line is checked strictly first (an unknown option, a stray argument or a missing
// value is a usage error). The stored profile named by -profile, else the last profile, is
// loaded, and the command line replaces its fields (see ApplyCommandLine); the password comes
// from -pw, -pwfile, VARDOCK_PASSWORD or the profile. The job runs in the mode the deferred run
// would choose (base with -createbase when the base archive is missing, said in plain words),
// with the automatic output name taken without asking. Without -profile and -dryrun the fields
// are saved as the profile "Untitled" afterwards.
//
// Messages go to err through a ConsoleUserInterface, framed by a first line (date and time,
// program, job kind, folder, archive) and a last line (files, bytes read and written, time
// taken, outcome). -dryrun writes nothing and lists on out what the job would archive, one file
// a line with why and its size, then the totals. Returns one of the ConsoleExit codes.
int RunConsoleJob(const ConsoleRunInputs& inputs, std::ostream& out, std::ostream& err,
                  JobServices services = DefaultJobServices());

} // namespace vd
