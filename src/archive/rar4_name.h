#pragma once

#include <string>
#include <string_view>

namespace vd {

// The UTF-8 form of a RAR 4 file header's name field, separators as stored.
//
// With the Unicode flag the field is either the 8-bit name, a zero byte and the compressed
// UTF-16 name that RAR encodes against the 8-bit one, or (no zero byte) the name in UTF-8.
// Without the flag it is the 8-bit name: kept when it is valid UTF-8 (Unix archivers store that),
// otherwise read as code page 437, the DOS code page such names were written in.
std::string DecodeRar4Name(std::string_view field, bool unicodeFlag);

} // namespace vd
