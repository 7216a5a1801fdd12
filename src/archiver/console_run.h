#pragma once

#include "job_services.h"

#include <ostream>
#include <string>

namespace vd {

class TCLArgParser;

// Exit codes of a run without a window.
inline constexpr int ConsoleExitSuccess = 0; // the archive was written, or nothing was new
inline constexpr int ConsoleExitFailure = 1; // a check stopped the job, or no archive was written

// Whether a window can be opened: an X11 or Wayland display is named, or a Qt platform is chosen
// (QT_QPA_PLATFORM, e.g. offscreen). Empty variables count as unset.
bool DisplayAvailable();

// Whether the program runs without a window: with -console, or with -run and -quit when no
// window can be opened (a modal message there would wait for ever).
bool IsConsoleRun(const TCLArgParser& parser, bool displayAvailable);

// Runs the command line's job without a window, as the window would run it after -run -quit:
// the stored profile list and last profile are loaded, the command line replaces the fields, the
// job runs in the mode the deferred run would choose (base with -createbase when the base archive
// is missing), with the automatic output name taken without asking, and the fields are saved as
// the profile "Untitled" afterwards. Messages and status texts go to err through a
// ConsoleUserInterface that never shows the password. Returns ConsoleExitSuccess or
// ConsoleExitFailure.
int RunConsoleJob(const TCLArgParser& parser, std::ostream& err,
                  JobServices services = DefaultJobServices());

} // namespace vd
