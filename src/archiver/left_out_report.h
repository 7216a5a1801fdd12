#pragma once

#include "change_scan.h"

#include <string>
#include <vector>

namespace vd {

class UserInterface;

// Names the paths left out of an archive, each with its reason, in one message: "3 files could
// not be read and were not added to the ZIP archive", the first 20 by name and a count of the
// rest. Nothing for none. archiveKind is "ZIP" or "RAR".
void ReportLeftOut(UserInterface& ui, const std::vector<LeftOutPath>& leftOut,
                   const std::string& archiveKind);

// Names the files that changed while they were read, in one message: "2 files changed while they
// were read", the first 20 by name. Nothing for none.
void ReportChangedWhileRead(UserInterface& ui, const std::vector<std::string>& paths);

} // namespace vd
