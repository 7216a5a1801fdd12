#pragma once

#include <string>

namespace vd {

// What the Verify and Repair commands take from the window when they start, unchanged.
struct RecoveryInputs {
    std::string archive;  // full path of the archive
    std::string rarExe;   // path of RAR's console program, possibly empty
    std::string password; // the archive password, possibly empty
};

// The message for a PAR2 set that may not be used: reason from UntrustedPar2SetReason.
std::string UntrustedPar2SetText(const std::string& reason);

// True when the archive name's extension (from the last full stop of the file name on) is
// ".ZIP" in any case. Every other archive is handled as RAR.
bool IsZipFile(const std::string& archive);

// "File not found:" with the archive's path, for a missing archive.
std::string FileNotFoundText(const std::string& archive);
// Says that no PAR2 tool was found and the archive cannot be verified or repaired (action is
// "verified" or "repaired").
std::string Par2ToolMissingText(const std::string& action);
// Says that RAR's program could not be started, with its path and the system's reason.
std::string RarCannotStartText(const std::string& rarExe, const std::string& reason);

} // namespace vd
