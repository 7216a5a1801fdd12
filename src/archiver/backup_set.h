#pragma once

#include "change_scan.h"

#include <string>
#include <string_view>
#include <vector>

namespace vd {

// The same set as RAR masks, for a base job in which RAR walks the folder itself: the base and
// output archives, each followed by ".*", and the base's incremental archives on any day.
std::vector<std::string> BackupSetMasks(const std::string& baseName, const std::string& outputName);

// The filter that keeps the backup set out of the scan: the folders of the base and the output
// archive (those that exist), and the names of the set: the base itself, its incremental
// archives on any day by the naming rule, the output archive named, and any file named after one
// of them followed by a dot (PAR2 files, state records, the writers' temporary files, a base
// kept aside while it is re-created).
BackupSetFilter MakeBackupSetFilter(const std::string& baseName, const std::string& outputName);

} // namespace vd
