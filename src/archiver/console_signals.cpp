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
        sigemptyset(&action.sa_mask);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaction(signal, &action, nullptr);
        return true;
    }();
    (void)installed;
    return stopToken;
}

int StopSignal() {
    return stopSignal;
}

} // namespace vd
