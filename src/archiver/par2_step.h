#pragma once

#include "stop_token.h"

#include <string>

namespace vd {

class UserInterface;

// Makes the PAR2 recovery files of a ZIP archive just written, beside it, with the PAR2 tool
// found next to the program or on the PATH and a redundancy of 5 percent (whatever recovery
// percentage the user chose for RAR). The archive's state record, when there is one, is in the
// set too. A set left from an earlier state of the archive is removed
// first, even when no new set can be made: it no longer matches, and a repair from it would bring
// the old archive back.
// - no tool: "Failed to create recovery files (.PAR2 files)", then "Cannot find file:" and the
//   places looked in;
// - " Creating Recovery files . . ." while the tool runs; the window handles its events
//   meanwhile, and the tool's progress output is kept out of the messages;
// - the tool failing or not starting: "Failed to create recovery files (.PAR2 files)" with the
//   system's reason or the last lines the tool wrote;
// - an old set file that cannot be removed: Par2SetNotRemovedText, naming it and why.
// Returns whether the new set was made.
bool RunPar2Step(UserInterface& ui, const std::string& archivePath,
                 const StopToken* stop = nullptr);

// For an archive just written without recovery files: removes the PAR2 set of the archive's name
// left by an earlier version, saying so (Par2SetRemovedText with the files), or, for files that
// stay, Par2SetNotRemovedText with each file and the reason. Says nothing when there is no set.
void RemovePar2Set(UserInterface& ui, const std::string& archivePath);

// The status text while the PAR2 tool makes the recovery files; the window shows a busy bar then.
inline constexpr char Par2StepStatus[] = " Creating Recovery files . . .";

inline constexpr const char* Par2SetRemovedText =
    "Removed the PAR2 recovery files of an earlier version of the archive: they do not fit the "
    "archive just written.";
inline constexpr const char* Par2SetNotRemovedText =
    "Cannot remove the PAR2 recovery files of an earlier version of the archive. They do not fit "
    "the archive just written: never repair it from them, or the earlier version comes back.";

} // namespace vd
