#pragma once

#include <string>

namespace vd {

class UserInterface;

// Makes the PAR2 recovery files of a ZIP archive just written, beside it, with the PAR2 tool
// found next to the program or on the PATH and a redundancy of 5 percent (whatever recovery
// percentage the user chose for RAR). A set left from an earlier state of the archive is removed
// first: it no longer matches, and a repair from it would bring the old archive back.
// - no tool: "Failed to create recovery files (.PAR2 files)", then "Cannot find file:" and the
//   places looked in;
// - " Creating Recovery files . . ." while the tool runs (the window waits for it);
// - the tool failing or not starting: "Failed to create recovery files (.PAR2 files)".
void RunPar2Step(UserInterface& ui, const std::string& archivePath);

} // namespace vd
