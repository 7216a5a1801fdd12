// Random stored passwords through the decoding (Base64, then the cipher): no crash, a bounded
// result; and any text stores and reads back unchanged.
#include "crypt_password.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Four characters give at most three bytes.
    if (vd::CryptPassword(text, false).size() > size / 4 * 3)
        __builtin_trap();
    const std::string stored = vd::CryptPassword(text, true);
    if (stored.size() != (size + 2) / 3 * 4 || vd::CryptPassword(stored, false) != text)
        __builtin_trap();
    return 0;
}
