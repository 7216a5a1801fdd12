#include "zip_name_encoding.h"

#include "name_text.h"

namespace vd {

std::string ZipNameToUtf8(std::string_view raw, bool utf8Flag) {
    if (utf8Flag || IsValidUtf8(raw))
        return std::string(raw);
    return Cp437ToUtf8(raw);
}

} // namespace vd
