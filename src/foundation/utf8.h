#pragma once

#include <cstddef>
#include <string_view>

namespace vd {

// The length of the strict UTF-8 sequence at text[i] (no overlong forms, surrogates or values
// beyond Unicode), 0 when none starts there. i must be within text.
size_t Utf8SequenceAt(std::string_view text, size_t i);

} // namespace vd
