#pragma once

#include <optional>
#include <string>

namespace vd {

struct CommandOptions;

// The first line of a password file, without its line break. Refused, with the reason in error,
// unless the file is a regular file of the user's own that nobody else may read or write (a
// password others can read is no secret, and one others can write is not the user's).
std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& error);

struct PasswordChoice {
    std::optional<std::string> password; // nothing: no source given
    std::string error;                   // a source given that cannot be used
};

// The password of a run without a window: -pw, else -pwfile, else the environment's. Giving both
// -pw and -pwfile is an error, since one of them would be ignored.
PasswordChoice ChoosePassword(const CommandOptions& options,
                              const std::optional<std::string>& environment);

} // namespace vd
