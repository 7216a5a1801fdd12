#pragma once

#include <string>

namespace vd {

// The archiver hands the archive password to the recovery tool it starts in this environment
// variable rather than on the command line: any user of the computer can read a process's
// arguments (ps, /proc/PID/cmdline), but only its owner can read its environment. A script hands
// its password to "ruvelin -console" the same way.
inline constexpr const char* RecoveryPasswordVariable = "RUVELIN_PASSWORD";

// The "NAME=value" entry that hands the password over.
std::string RecoveryPasswordEntry(const std::string& password);

// The handed-over password, or "" when there is none. The variable is removed from this
// process's environment, so that the programs the recovery tool starts never inherit it.
std::string TakeRecoveryPassword();

} // namespace vd
