#pragma once

#include "profiles.h"

#include <ostream>

namespace vd {

// Readable failures for comparisons of profile fields.
inline void PrintTo(const ProfileFields& f, std::ostream* os) {
    *os << "{rarexe=" << f.rarexe << " origarchive=" << f.origarchive << " path=" << f.path
        << " incremarchivename=" << f.incremarchivename << " excludeext=" << f.excludeext
        << " excludedirs=" << f.excludedirs << " pw=" << f.pw << " onlinedrive=" << f.onlinedrive
        << " recursive=" << f.recursive << " readshared=" << f.readshared
        << " recovery=" << f.recovery << " maxcompress=" << f.maxcompress
        << " recovpercent=" << f.recovpercent << "}";
}

} // namespace vd
