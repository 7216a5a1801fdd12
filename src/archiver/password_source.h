#pragma once

// The password file and the choice among the sources, shared with the recovery tool.
#include "password_file.h"

#include <optional>
#include <string>

namespace vd {

// The environment variable a scheduled job may pass the archive password in.
inline constexpr char PasswordEnvironmentVariable[] = "VARDOCK_PASSWORD";

// The password in VARDOCK_PASSWORD, removed from the environment at once so that no program
// started later (RAR, par2) inherits it. Nothing when the variable is not set.
std::optional<std::string> TakeEnvironmentPassword();

} // namespace vd
