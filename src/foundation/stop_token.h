#pragma once

#include <atomic>
#include <stdexcept>

namespace vd {

// A request to stop long work: set from a window's Cancel button or a signal handler (it is
// lock-free), checked by the work at points where stopping leaves nothing half-written.
class StopToken {
public:
    void Request() { requested_.store(true, std::memory_order_relaxed); }
    bool Requested() const { return requested_.load(std::memory_order_relaxed); }
    void Reset() { requested_.store(false, std::memory_order_relaxed); }

private:
    std::atomic<bool> requested_{false};
};

// Thrown by work that saw a stop request, at a point where stopping leaves nothing half-written;
// the command that started the work reports it.
class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("Cancelled") {}
};

inline void StopIfRequested(const StopToken* stop) {
    if (stop && stop->Requested())
        throw Cancelled();
}

} // namespace vd
