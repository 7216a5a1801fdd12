#pragma once

#include "recovery_inputs.h"
#include "stop_token.h"
#include "verdict.h"

#include <optional>
#include <string>

namespace vd {

class UserInterface;

// How the notes window shows a RAR repair's report.
inline constexpr const char* RarRepairNotesTitle = "RAR Recovery Results";
inline constexpr int RarRepairNotesWidth = 800;
inline constexpr int RarRepairNotesHeight = 400;

// The Repair command. A ZIP archive is repaired from its PAR2 file with the PAR2 tool; any other
// archive by RAR's repair command. Returns the report for the notes window when RAR's repair
// ran; every other outcome is shown as a message. verdict, when given, gets what the command
// concluded: Intact for an archive that needed no repair or was repaired.
// A stop request ends the running tool; the command then throws Cancelled, after putting the
// archive back as it was and deleting what the stopped repair wrote.
std::optional<std::string> Repair(UserInterface& ui, const RecoveryInputs& inputs,
                                  Verdict* verdict = nullptr, const StopToken* stop = nullptr);

// Verifies the archive with the PAR2 tool and repairs it only when that fails. A ZIP archive is
// first tested itself: one that tests intact is never replaced (StalePar2RepairText), and one
// that cannot be tested for want of its password is not repaired either. After a repair, the
// message names the copy of the damaged archive that the tool kept ("<archive>.1").
// The tool repairs by renaming a damaged file to such a numbered copy and writing the mended file
// in its place. Stopped half-way, the half-written file is deleted and the copy renamed back, so
// that the archive (and its state record) are byte for byte what they were; then Cancelled is
// thrown. Should that fail, a message names the copy that holds the original.
Verdict RepairPar2(UserInterface& ui, const std::string& archive, const std::string& par2File,
                   const std::string& password, const StopToken* stop = nullptr);

inline constexpr const char* StalePar2RepairText =
    "The archive tests intact, but its PAR2 recovery file calls it damaged: the PAR2 file belongs "
    "to another version of the archive.\r\rThe archive was not repaired: a repair from this file "
    "would put that other version in its place.";

// Runs RAR's repair, which writes "fixed.<name>" (or, partly mended, "rebuilt.<name>") beside
// the archive, and returns the report: a verdict line naming the copy and a line of hyphens
// when there is a copy, then RAR's cleaned output. Copies left by an earlier repair are deleted
// first; returns nullopt after a message when one cannot be deleted, since it would pass for
// the result of this run, and when RAR's program cannot be started (RarCannotStartText). RAR
// never writes into the archive itself; stopped, the copy it was writing is deleted and
// Cancelled is thrown.
std::optional<std::string> RepairRar(UserInterface& ui, const std::string& rarExe,
                                     const std::string& archive, const std::string& password,
                                     const StopToken* stop = nullptr);

} // namespace vd
