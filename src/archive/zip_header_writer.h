#pragma once

#include <cstdint>
#include <ctime>
#include <string_view>
#include <vector>

namespace vd {

// What a member's local header and its central directory record say.
struct ZipHeaderFields {
    std::string_view name; // the stored bytes; the name's storage outlives the fields
    uint16_t flags = 0;
    uint16_t method = 0; // 0 stored, 8 deflated
    uint32_t dosDateTime = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0; // the member's data as written, encryption header included
    uint64_t size = 0;
    uint64_t localOffset = 0;
    uint32_t mode = 0;         // the Unix mode, type bits included
    int64_t utcTime = 0;       // the modification time for the extended timestamp
    bool zip64Local = false;   // the local header gives its sizes in a ZIP64 field
    bool hasUtcTime = false;   // (only times the field can hold)
    bool isFolder = false;     // for the MS-DOS folder bit
    bool isStoredFile = false; // stored without encryption: readers of ZIP 1.0 can extract it
};

// General-purpose bits 1-2 of a member deflated at the ZIP level, as Info-ZIP sets them: maximum,
// fast, super fast or normal compression.
uint16_t ZipDeflateFlags(int level);

// The fields for a member written now: its local DOS date-time (1980's first moment for earlier
// times, as Info-ZIP writes them; the last DOS moment for later ones) and, when it fits the
// extended timestamp, the UTC time.
void SetZipMemberTime(ZipHeaderFields& fields, time_t mtime);

// Appends a local header, written as Info-ZIP does on Unix: the extended timestamp, and a ZIP64
// field first when zip64Local is set.
void AppendZipLocalHeader(std::vector<unsigned char>& out, const ZipHeaderFields& fields);

// Appends the member's central directory record, with a ZIP64 field for the sizes and offset that
// do not fit 32 bits.
void AppendZipCentralHeader(std::vector<unsigned char>& out, const ZipHeaderFields& fields);

// Appends the end of the central directory, with ZIP64's end record and locator in front when
// the count, size or offset do not fit the classic record.
void AppendZipDirectoryEnd(std::vector<unsigned char>& out, uint64_t count,
                           uint64_t directoryOffset, uint64_t directorySize);

// A data descriptor with its signature: 8-byte sizes for a member with a ZIP64 local header.
void AppendZipDataDescriptor(std::vector<unsigned char>& out, const ZipHeaderFields& fields);

} // namespace vd
