#pragma once

#include "archive_entry.h"
#include "file_window.h"

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

namespace vd {

// Shared by the RAR 4 and RAR 5 header walkers of the RAR lister.

// How a walk that starts behind a signature ended.
enum class RarWalk {
    NotArchive, // no valid main header follows this signature: it was a chance match
    Listed,     // every header was read
    Failed,     // the archive is a RAR archive but cannot be listed; the error says why
};

// Walk the headers that follow a RAR 4 / RAR 5 signature ending at start, appending one entry per
// file and folder header that begins in this volume.
RarWalk WalkRar4(FileWindow& file, uint64_t start, std::vector<ArchiveEntry>& entries,
                 std::string& error);
RarWalk WalkRar5(FileWindow& file, uint64_t start, std::vector<ArchiveEntry>& entries,
                 std::string& error);

inline uint32_t Crc32(const unsigned char* data, size_t length) {
    return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(length)));
}

inline uint16_t Le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t Le32(const unsigned char* p) {
    return static_cast<uint32_t>(Le16(p)) | static_cast<uint32_t>(Le16(p + 2)) << 16;
}

inline uint64_t Le64(const unsigned char* p) {
    return static_cast<uint64_t>(Le32(p)) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

} // namespace vd
