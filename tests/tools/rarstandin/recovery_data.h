#pragma once

#include <string>
#include <string_view>

namespace rarstandin {

// The stand-in's recovery record (not RAR's own format, which it does not reproduce): the
// protected bytes are cut into about 256 equal blocks, each with its CRC32, and the blocks are
// dealt round-robin into groups, each with an XOR parity block. The groups take about percent of
// the protected size, and one damaged block per group can be rebuilt, so a damaged run of up to
// that share of the archive is repaired.
std::string MakeRecoveryData(std::string_view protectedBytes, int percent);

// The percentage a recovery record was made with, or 0 when the data is not one.
int RecoveryPercent(std::string_view recoveryData);

// Rebuilds the damaged blocks of protectedBytes; false when the data does not belong to these
// bytes or some group has more than one damaged block. repairedBlocks counts what was rebuilt.
bool ApplyRecoveryData(std::string& protectedBytes, std::string_view recoveryData,
                       int& repairedBlocks);

} // namespace rarstandin
