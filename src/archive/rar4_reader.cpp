// The block walk of RAR 1.5 to 4.x archives. Every block starts with a 7-byte base header (CRC
// 16, type 8, flags 16, size 16); the whole block is the header plus, when flag 0x8000 is set, a
// data area whose size follows the base header (file and service headers add a high 32 bits).
#include "archive_time.h"
#include "rar4_name.h"
#include "rar_format.h"

namespace vd {

namespace {

enum BlockType : unsigned {
    MainHeader = 0x73,
    FileHeader = 0x74,
    ServiceHeader = 0x7A,
    EndOfArchive = 0x7B,
    FirstOldBlock = 0x75, // comment, authenticity, subblock, recovery record, signature
    LastOldBlock = 0x79,
};

enum : unsigned {
    LongBlock = 0x8000,
    MainHeadersEncrypted = 0x0080,
    MainOldComment = 0x0002,
    FileSplitBefore = 0x0001,
    FileDirectoryMask = 0x00E0,
    FileLarge = 0x0100,
    FileUnicodeName = 0x0200,
    FileSalt = 0x0400,
    FileExtTime = 0x1000,
};

constexpr unsigned HostUnix = 3;
constexpr uint32_t UnixTypeMask = 0170000;
constexpr uint32_t UnixLink = 0120000;

constexpr size_t BaseSize = 7;
constexpr size_t MainSize = 13;
constexpr size_t FileFixedSize = 32; // up to and including the attributes
constexpr size_t LargeSize = 8;

uint16_t headerCrc(const unsigned char* h, size_t length) {
    return static_cast<uint16_t>(Crc32(h + 2, length - 2) & 0xFFFF);
}

// The modification time: the DOS field of the header, refined by the extended-time record when
// it carries one for the modification time (one more second, and a fraction in 100 ns units).
// Both are the archiver's local time, so no zone is applied.
double modificationTime(uint32_t dosTime, const unsigned char* ext, size_t extLength) {
    double time = DateTimeFromDos(dosTime);
    if (time == 0 || extLength < 2)
        return time;
    unsigned mode = Le16(ext) >> 12;
    if ((mode & 8) == 0)
        return time;
    unsigned count = mode & 3;
    if (extLength < 2 + count)
        return time;
    uint32_t remainder = 0;
    for (unsigned j = 0; j < count; ++j)
        remainder |= static_cast<uint32_t>(ext[2 + j]) << ((j + 3 - count) * 8);
    double seconds = ((mode & 4) ? 1.0 : 0.0) + remainder / 1e7;
    return time + seconds / 86400.0;
}

// The file header fields behind the base header; false when they do not fit in the header.
bool readFileHeader(const unsigned char* h, size_t size, ArchiveEntry& entry, bool& splitBefore) {
    unsigned flags = Le16(h + 3);
    size_t nameOffset = FileFixedSize + ((flags & FileLarge) ? LargeSize : 0);
    if (size < nameOffset)
        return false;
    size_t nameSize = Le16(h + 26);
    if (nameSize > size - nameOffset)
        return false;
    size_t nameEnd = nameOffset + nameSize;
    // The published notes say the CRC covers the header up to the name; RAR computes it over the
    // whole header. Either is accepted.
    uint16_t crc = Le16(h);
    if (crc != headerCrc(h, size) && crc != headerCrc(h, nameEnd))
        return false;

    uint64_t unpacked = Le32(h + 11);
    if (flags & FileLarge)
        unpacked |= static_cast<uint64_t>(Le32(h + 36)) << 32;
    size_t extOffset = nameEnd + ((flags & FileSalt) ? 8 : 0);
    const unsigned char* ext = nullptr;
    size_t extLength = 0;
    if ((flags & FileExtTime) && extOffset < size) {
        ext = h + extOffset;
        extLength = size - extOffset;
    }

    entry.name = NativeArchiveName(
        DecodeRar4Name(std::string_view(reinterpret_cast<const char*>(h + nameOffset), nameSize),
                       (flags & FileUnicodeName) != 0),
        true);
    entry.size = unpacked;
    entry.time = modificationTime(Le32(h + 20), ext, extLength);
    entry.isDirectory = (flags & FileDirectoryMask) == FileDirectoryMask;
    // The times are local: RAR 4 records no UTC time. A link made on Unix has the link file type
    // in its mode.
    entry.isLink = h[15] == HostUnix && (Le32(h + 28) & UnixTypeMask) == UnixLink;
    splitBefore = (flags & FileSplitBefore) != 0;
    return true;
}

} // namespace

RarWalk WalkRar4(FileWindow& file, uint64_t start, std::vector<ArchiveEntry>& entries,
                 std::string& error) {
    const unsigned char* h = file.read(start, MainSize);
    if (!h || h[2] != MainHeader || Le16(h + 5) < MainSize)
        return RarWalk::NotArchive;
    unsigned mainFlags = Le16(h + 3);
    size_t mainSize = Le16(h + 5);
    uint16_t mainCrc = Le16(h);
    bool crcOk = (mainFlags & MainOldComment) && mainCrc == headerCrc(h, MainSize);
    if (!crcOk) {
        h = file.read(start, mainSize);
        if (!h || mainCrc != headerCrc(h, mainSize))
            return RarWalk::NotArchive;
    }
    if (mainFlags & MainHeadersEncrypted) {
        error = "the archive's headers are encrypted";
        return RarWalk::Failed;
    }

    const uint64_t end = file.size();
    uint64_t pos = start + mainSize;
    // RAR 1.5 to 2.x may end an archive without an end block.
    while (pos < end) {
        h = file.read(pos, BaseSize);
        if (!h) {
            error = "the archive is truncated";
            return RarWalk::Failed;
        }
        unsigned type = h[2];
        unsigned flags = Le16(h + 3);
        size_t size = Le16(h + 5);
        if (size < BaseSize) {
            error = "a block header is broken";
            return RarWalk::Failed;
        }
        h = file.read(pos, size);
        if (!h) {
            error = "the archive is truncated";
            return RarWalk::Failed;
        }

        uint64_t dataSize = 0;
        if (type == FileHeader || type == ServiceHeader) {
            if (size < FileFixedSize + ((flags & FileLarge) ? LargeSize : 0)) {
                error = "a file header is broken";
                return RarWalk::Failed;
            }
            dataSize = Le32(h + 7);
            if (flags & FileLarge)
                dataSize |= static_cast<uint64_t>(Le32(h + 32)) << 32;
            if (type == ServiceHeader && Le16(h) != headerCrc(h, size)) {
                error = "a service header is broken";
                return RarWalk::Failed;
            }
            if (type == FileHeader) {
                ArchiveEntry entry;
                bool splitBefore = false;
                if (!readFileHeader(h, size, entry, splitBefore)) {
                    error = "a file header is broken";
                    return RarWalk::Failed;
                }
                // A file continued from an earlier volume is listed from the volume it starts in.
                if (!splitBefore)
                    entries.push_back(std::move(entry));
            }
        } else if (type == EndOfArchive) {
            return RarWalk::Listed;
        } else if (type >= FirstOldBlock && type <= LastOldBlock) {
            if (flags & LongBlock) {
                if (size < BaseSize + 4) {
                    error = "a block header is broken";
                    return RarWalk::Failed;
                }
                dataSize = Le32(h + 7);
            }
        } else {
            error = "a block of unknown type was found";
            return RarWalk::Failed;
        }

        if (dataSize > end - pos - size) {
            error = "the archive is truncated";
            return RarWalk::Failed;
        }
        pos += size + dataSize;
    }
    return RarWalk::Listed;
}

} // namespace vd
