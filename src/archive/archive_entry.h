#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vd {

// One member of an archive's listing, as the catalogue needs it.
struct ArchiveEntry {
    std::string name; // relative name with native separators (see NativeArchiveName)
    uint64_t size = 0;
    double time = 0; // local date-time as a day count (see archive_time.h)
    bool isDirectory = false;
};

// Brings a member name as stored in an archive to the native separator: RAR 4 always stores '\',
// some ZIP writers do too, ZIP and RAR 5 normally store '/'.
std::string NativeArchiveName(std::string_view stored);

} // namespace vd
