#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vd {

// A member as a ZIP archive's central directory records it: what its local header must repeat.
struct ZipCentralRecord {
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0;
    std::string name;
};

// The central directory's records in their order (libzip's index order), with the ZIP64 sizes and
// offsets applied; nothing when the directory cannot be walked. Read with ReadFileAt, so that
// threads may share the descriptor.
std::optional<std::vector<ZipCentralRecord>> ReadZipCentralDirectory(int fd);

// Why a member's local header does not fit its directory record, or "" when it does: the
// signature, the name, the method, and the CRC and sizes unless a data descriptor carries them.
// header: the header's 30 fixed bytes; name: the name it gives (as many bytes as it says).
std::string ZipLocalHeaderFault(const unsigned char* header, std::string_view name,
                                const ZipCentralRecord& record);

// The unsigned little-endian number of bytes bytes (at most 8) at p.
uint64_t ZipLittleEndian(const unsigned char* p, int bytes);

// Reads exactly size bytes at offset with pread; false on an error or the file's end.
bool ReadFileAt(int fd, uint64_t offset, void* data, size_t size);

} // namespace vd
