#include "password_source.h"

#include <cstdlib>

namespace vd {

std::optional<std::string> TakeEnvironmentPassword() {
    const char* value = std::getenv(PasswordEnvironmentVariable);
    if (!value)
        return std::nullopt;
    // Copied before unsetenv, since the pointer from getenv leads into the environment itself.
    std::string password = value;
    unsetenv(PasswordEnvironmentVariable);
    return password;
}

} // namespace vd
