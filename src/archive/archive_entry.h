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
    bool isLink = false;    // a symbolic link stored as a link: its data is the target
    bool encrypted = false; // ZIP: its data is encrypted (general-purpose bit 0)
    // The archive also recorded the modification time in UTC (ZIP's extended-timestamp or NTFS
    // field, RAR 5's time record): whole seconds since 1970, cut towards the past.
    bool hasUtcTime = false;
    int64_t utcSeconds = 0;
    uint64_t localHeaderOffset = 0; // ZIP: where the member's local header starts in the file
    uint64_t packedSize = 0;        // ZIP: the stored (compressed, encrypted) data's size
    uint32_t crc = 0;               // ZIP: the CRC-32 of the data
    uint16_t method = 0;            // ZIP: the compression method (0 stored, 8 deflated)
};

// Brings a member name as stored in an archive to the native separator. '/' always separates;
// '\' only where the writer's system uses it (RAR 4 always; ZIP and RAR 5 members made on
// Windows or DOS). Elsewhere '\' is an ordinary character of a Unix name.
std::string NativeArchiveName(std::string_view stored, bool backslashSeparates);
// The same, on a name already held.
void MakeNativeArchiveName(std::string& name, bool backslashSeparates);

} // namespace vd
