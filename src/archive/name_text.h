#pragma once

#include <string>
#include <string_view>

namespace vd {

// Strict UTF-8: no overlong forms, surrogates or values beyond Unicode.
bool IsValidUtf8(std::string_view text);

// A name as a window shows it: a byte that is not part of UTF-8 as \xe9, so that two names that
// differ only there (Latin-1 "caf\xe9" and "caf\xe8") do not both look like "caf\uFFFD".
std::string DisplayName(std::string_view name);

// Appends the UTF-8 form of one Unicode code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// Names in IBM code page 437, the DOS code page older archivers wrote 8-bit names in, as UTF-8.
std::string Cp437ToUtf8(std::string_view text);

} // namespace vd
