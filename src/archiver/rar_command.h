#pragma once

// The list written here is handed to RAR's add command (BuildRarCommand).
#include "rar_tool.h"

#include <string>
#include <vector>

namespace vd {

enum class ExcludeListResult { NotNeeded, Written, CannotCreate };

// Writes RAR's exclude list afresh (see CreateFreshFile), one folder per line with a trailing
// separator: the folders of ParseExcludeDirs, so that RAR leaves out what the scan does. NotNeeded
// (nothing written) for an empty list; CannotCreate when the file cannot be created. A line that
// cannot be written throws FileError.
ExcludeListResult WriteExcludeListFile(const std::string& path,
                                       const std::vector<std::string>& folders);

} // namespace vd
