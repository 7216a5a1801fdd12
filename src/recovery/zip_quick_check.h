#pragma once

#include <functional>
#include <string>

namespace vd {

// Whether TestZipArchive would find every member of the archive intact, told several times
// faster: the members are read on one worker thread per core, each inflated in memory by
// libdeflate (a very large one through libzip's stream), checked against its stored size and
// CRC, and its local header against its directory record as TestZipArchive checks it. Only an
// archive that opens and whose members are all stored or deflated without encryption can pass.
// False as soon as any member is in doubt, or the check itself fails (out of memory, a thread
// that cannot start): TestZipArchive then tells what is wrong. While waiting for the workers,
// between() is called about every 100 ms.
bool ZipArchiveQuicklyIntact(const std::string& archivePath, const std::function<void()>& between);

} // namespace vd
