#pragma once

#include <string>

namespace vd {

// The stored form of the archive password in a profile. This hides the password from a casual
// look at the settings file; it does not protect it: the key comes from a passphrase built into
// the program (the build setting VD_PASSPHRASE), so anyone with the program can read it back.
//
// Encrypt: the bytes of text, Blowfish in 8-bit cipher-feedback mode under the key
// SHA-1(passphrase) with the register starting at the Blowfish encryption of eight zero bytes, in
// standard Base64 with "=" padding (n bytes give 4 * ceil(n / 3) characters). Decrypt: the reverse;
// only complete groups of four characters are decoded, and characters outside the Base64 alphabet
// count as "A" (nothing is reported). Texts are UTF-8, so every character can be stored. Equal
// passwords give equal stored texts; an empty text gives an empty text either way.
std::string CryptPassword(const std::string& text, bool encrypt);

// Keeps the process's memory, archive passwords included, out of core dumps and away from other
// processes of the user that would read it (/proc/PID/mem, a debugger attaching). Called once at
// start by each program.
void KeepPasswordsOutOfCoreDumps();

} // namespace vd
