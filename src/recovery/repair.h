#pragma once

#include "recovery_inputs.h"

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
// ran; every other outcome is shown as a message.
std::optional<std::string> Repair(UserInterface& ui, const RecoveryInputs& inputs);

// Verifies with the PAR2 tool and repairs only when that fails; shows the outcome.
void RepairPar2(UserInterface& ui, const std::string& par2File);

// Runs RAR's repair, which writes "fixed.<name>" (or, partly mended, "rebuilt.<name>") beside
// the archive, and returns the report: a verdict line naming the copy and a line of hyphens
// when there is a copy, then RAR's cleaned output. Copies left by an earlier repair are deleted
// first; returns nullopt after a message when one cannot be deleted, since it would pass for
// the result of this run.
std::optional<std::string> RepairRar(UserInterface& ui, const std::string& rarExe,
                                     const std::string& archive, const std::string& password);

} // namespace vd
