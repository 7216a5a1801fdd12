#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vd {

// Exit codes of "vardock -console -restore".
inline constexpr int RestoreExitDone = 0;    // everything asked for is in place
inline constexpr int RestoreExitNothing = 1; // nothing was restored (no base, no such point)
inline constexpr int RestoreExitUsage = 2;   // the command line does not make sense
inline constexpr int RestoreExitPartly = 3;  // some files were skipped or failed

// Restores a point of a backup set without a window (see ParseRestoreCommand for the options):
// the newest point, or the one -at names, all of it or the -only parts, into the -to folder
// (made when missing). Existing files that differ are kept and listed unless -overwrite is
// given. The password comes from -pw, -pwfile or VARDOCK_PASSWORD (environmentPassword), else
// from the stored profile -profile names, else the last one used, as the archive job does.
// -list prints the points to out and restores nothing. Messages, the plan and the summary go to
// err, the password never.
int RunConsoleRestore(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const std::optional<std::string>& environmentPassword = std::nullopt);

} // namespace vd
