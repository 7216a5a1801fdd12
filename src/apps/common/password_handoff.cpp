/*
 * Builds the environment entry that carries a password to another process, and takes the password
 * out of the environment on the receiving side.
 */
#include "password_handoff.h"

#include <cstdlib>

namespace vd {

std::string RecoveryPasswordEntry(const std::string& password) {
    return std::string(RecoveryPasswordVariable) + "=" + password;
}

std::string TakeRecoveryPassword() {
    const char* value = std::getenv(RecoveryPasswordVariable);
    std::string password = value ? value : "";
    // Only after the copy above: removing the variable may invalidate the pointer getenv returned.
    unsetenv(RecoveryPasswordVariable);
    return password;
}

} // namespace vd
