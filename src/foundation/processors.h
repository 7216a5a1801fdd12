#pragma once

namespace vd {

// How many processors this process may run on: those of its affinity mask (taskset, a cgroup's
// cpuset, systemd's CPUAffinity=), not every processor the machine has, so that worker pools
// never outnumber the processors they get. At least 1.
unsigned UsableProcessors();

} // namespace vd
