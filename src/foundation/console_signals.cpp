#include "console_signals.h"

#include <csignal>

namespace vd {

namespace {

StopToken stopToken;
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signal) {
    // The first signal counts; the token is lock-free, so setting it here is safe.
    if (stopSignal == 0)
        stopSignal = signal;
    stopToken.Request();
}

} // namespace

const StopToken& StopOnSignals() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        // Writes to the log go on after the signal instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            // A signal ignored by whoever started the job (nohup, a script's background job)
            // stays ignored.
            struct sigaction old {};
            if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
                continue;
            sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    (void)installed;
    return stopToken;
}

int StopSignal() {
    return stopSignal;
}

} // namespace vd
