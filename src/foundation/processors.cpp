#include "processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace vd {

unsigned UsableProcessors() {
    // The mask is sized for the machine's processors: a fixed cpu_set_t fails on more than 1,024.
    const unsigned online = std::max(std::thread::hardware_concurrency(), 1u);
    const unsigned slots = std::max(online, 1024u);
    cpu_set_t* mask = CPU_ALLOC(slots);
    if (!mask)
        return online;
    const size_t size = CPU_ALLOC_SIZE(slots);
    CPU_ZERO_S(size, mask);
    unsigned usable = online;
    if (sched_getaffinity(0, size, mask) == 0)
        usable = static_cast<unsigned>(std::max(CPU_COUNT_S(size, mask), 1));
    CPU_FREE(mask);
    return usable;
}

} // namespace vd
