#pragma once

#include <optional>
#include <string>

namespace vd {

struct CommandOptions;

// The environment variable a scheduled job may pass the archive password in.
inline constexpr char PasswordEnvironmentVariable[] = "VARDOCK_PASSWORD";

// The password in VARDOCK_PASSWORD, removed from the environment at once so that no program
// started later (RAR, par2) inherits it. Nothing when the variable is not set.
std::optional<std::string> TakeEnvironmentPassword();

// The first line of a password file, without its line break. Refused, with the reason in error,
// unless the file is a regular file of the user's own that nobody else may read or write (a
// password others can read is no secret, and one others can write is not the user's).
std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& error);

struct PasswordChoice {
    std::optional<std::string> password; // nothing: no source given, the stored one applies
    std::string error;                   // a source given that cannot be used
};

// The password of a run without a window: -pw, else -pwfile, else the environment's. Giving both
// -pw and -pwfile is an error, since one of them would be ignored.
PasswordChoice ChoosePassword(const CommandOptions& options,
                              const std::optional<std::string>& environment);

} // namespace vd
