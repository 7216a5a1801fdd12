#pragma once

#include <string>
#include <string_view>

namespace vd {

// True when two UTF-8 texts are equal apart from letter case, by Unicode's simple case mapping
// (so "Müller" equals "MÜLLER"), the same whatever locale the process runs in. Bytes that are not
// valid UTF-8 are compared as they are.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

// Only 'a' to 'z' become 'A' to 'Z'; every other byte stays as it is.
std::string UpperCaseAscii(std::string_view text);

// True when the texts are equal once 'a' to 'z' are taken as 'A' to 'Z'.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace vd
