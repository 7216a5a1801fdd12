#include "zip_name_encoding.h"

#include "name_text.h"

namespace vd {

bool IsDosLikeZipHost(int host) {
    return host == 0 || host == 6 || host == 10 || host == 11 || host == 14;
}

bool IsUnixLikeZipHost(int host) {
    return host == 3 || host == 19;
}

std::string ZipMemberName(std::string_view raw, bool utf8Flag, int host) {
    if (utf8Flag || IsValidUtf8(raw) || IsUnixLikeZipHost(host))
        return std::string(raw);
    return Cp437ToUtf8(raw);
}

} // namespace vd
