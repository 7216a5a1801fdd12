#pragma once

#include <string_view>

namespace vd {

// True when two UTF-8 texts are equal apart from letter case, by Unicode's simple case mapping
// (so "Müller" equals "MÜLLER"), the same whatever locale the process runs in. Bytes that are not
// valid UTF-8 are compared as they are.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

} // namespace vd
