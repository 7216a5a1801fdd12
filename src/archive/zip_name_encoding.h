#pragma once

#include <string>
#include <string_view>

namespace vd {

// Member names of ZIP archives are UTF-8 when the writer set the UTF-8 flag, and otherwise in
// whatever code page the writer used, by the format's letter IBM 437. Like libzip and unzip, a
// name that is valid UTF-8 is taken as UTF-8, anything else as code page 437.
std::string ZipNameToUtf8(std::string_view raw, bool utf8Flag);

} // namespace vd
