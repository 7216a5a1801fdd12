/*
 * Decides from the flag, the host number and the bytes themselves whether a member name is kept or
 * converted.
 */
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
    std::string name;
    ZipMemberName(raw, utf8Flag, host, name);
    return name;
}

void ZipMemberName(std::string_view raw, bool utf8Flag, int host, std::string& name) {
    // The flag or a Unix-like host keeps even bytes that are not valid UTF-8.
    if (utf8Flag || IsUnixLikeZipHost(host) || IsValidUtf8(raw))
        name.assign(raw);
    else
        name = Cp437ToUtf8(raw);
}

} // namespace vd
