#pragma once

#include "stop_token.h"

namespace vd {

// For runs without a window: SIGINT (Ctrl+C), SIGTERM (systemctl stop, shutdown) and SIGHUP (the
// terminal closed) ask the work to stop through the returned token instead of killing the
// process, so that the work can leave no half-written file behind. Installs the handlers on the
// first call; a signal that was ignored when the program started stays ignored.
const StopToken& StopOnSignals();

// The signal that asked to stop; 0 when none did.
int StopSignal();

// The exit code of a run that a signal stopped: 128 plus the signal, as a shell reports a
// process the signal ended (130 for SIGINT, 143 for SIGTERM).
inline int ExitCodeForSignal(int signal) {
    return 128 + signal;
}

} // namespace vd
