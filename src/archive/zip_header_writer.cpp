/*
 * Lays out ZipHeaderFields as the byte records of a ZIP archive, appended to the caller's buffer
 * through small little-endian helpers. SetZipMemberTime fills the time fields before any header is
 * made. A member's local header precedes its data and a data descriptor may follow it; the central
 * records and the directory end come after all members. Both headers draw on the same fields, so
 * they agree as long as the caller leaves those unchanged in between. No state is kept between
 * calls.
 */
#include "zip_header_writer.h"

#include <cstdint>

namespace vd {

namespace {

constexpr uint32_t full32 = 0xFFFFFFFF;
constexpr uint16_t madeByUnix = (3 << 8) | 63; // Unix, ZIP 6.3
constexpr uint16_t extendedTimestampId = 0x5455;
constexpr uint16_t zip64Id = 0x0001;

// Low byte first: 0x5455 goes out as 55 54. Higher bits are dropped silently, which put32 relies
// on, so callers must keep values such as the name's length within 16 bits.
void put16(std::vector<unsigned char>& out, uint64_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& out, uint64_t v) {
    put16(out, v);
    put16(out, v >> 16);
}

void put64(std::vector<unsigned char>& out, uint64_t v) {
    put32(out, v);
    put32(out, v >> 32);
}

void putName(std::vector<unsigned char>& out, std::string_view name) {
    out.insert(out.end(), name.begin(), name.end());
}

// Flags (bit 0: the modification time follows), then the time; the same in both headers.
void putTimestamp(std::vector<unsigned char>& out, const ZipHeaderFields& f) {
    if (!f.hasUtcTime)
        return;
    put16(out, extendedTimestampId);
    put16(out, 5);
    out.push_back(0x01);
    put32(out, static_cast<uint64_t>(f.utcTime));
}

// ZIP64 outranks the rest: a stored file with a ZIP64 field still asks for 4.5, not 1.0.
uint16_t versionNeeded(const ZipHeaderFields& f, bool zip64) {
    return zip64 ? 45 : f.isStoredFile ? 10 : 20;
}

} // namespace

uint16_t ZipDeflateFlags(int level) {
    return level >= 8 ? 0x0002 : level == 2 ? 0x0004 : level == 1 ? 0x0006 : 0x0000;
}

void SetZipMemberTime(ZipHeaderFields& fields, time_t mtime) {
    tm local{};
    uint32_t dos = 0;
    // tm_year counts from 1900 and the 7-bit DOS year from 1980, so 80 to 207 (1980 to 2107) fit.
    // 2024-05-17 13:45:31 packs as year 44, month 5, day 17, hour 13, minute 45 and 15 two-second
    // units.
    if (!localtime_r(&mtime, &local) || local.tm_year < 80)
        dos = (0u << 25) | (1u << 21) | (1u << 16); // 1980-01-01 00:00
    else if (local.tm_year > 207)
        dos = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    else
        dos = (static_cast<uint32_t>(local.tm_year - 80) << 25) |
              (static_cast<uint32_t>(local.tm_mon + 1) << 21) |
              (static_cast<uint32_t>(local.tm_mday) << 16) |
              (static_cast<uint32_t>(local.tm_hour) << 11) |
              (static_cast<uint32_t>(local.tm_min) << 5) | static_cast<uint32_t>(local.tm_sec / 2);
    fields.dosDateTime = dos;
    // Takes in both the signed and the unsigned 32-bit range, since putTimestamp writes just the
    // low 32 bits: -1 goes out as FF FF FF FF.
    fields.hasUtcTime = mtime >= INT32_MIN && mtime <= static_cast<time_t>(UINT32_MAX);
    fields.utcTime = mtime;
}

// The length depends on the name, zip64Local and hasUtcTime, not on the CRC or sizes, so a header
// can be rewritten in place once those are known.
void AppendZipLocalHeader(std::vector<unsigned char>& out, const ZipHeaderFields& f) {
    put32(out, 0x04034b50);
    put16(out, versionNeeded(f, f.zip64Local));
    put16(out, f.flags);
    put16(out, f.method);
    put32(out, f.dosDateTime);
    put32(out, f.crc);
    put32(out, f.zip64Local ? full32 : f.compressedSize);
    put32(out, f.zip64Local ? full32 : f.size);
    put16(out, f.name.size());
    // Each extra field has a 4-byte head: 4 + 16 for ZIP64, 4 + 5 for the timestamp. The sum must
    // match what is appended below.
    put16(out, (f.zip64Local ? 20 : 0) + (f.hasUtcTime ? 9 : 0));
    putName(out, f.name);
    if (f.zip64Local) {
        put16(out, zip64Id);
        put16(out, 16);
        // The uncompressed size comes first here, the reverse of the fixed part.
        put64(out, f.size);
        put64(out, f.compressedSize);
    }
    putTimestamp(out, f);
}

void AppendZipCentralHeader(std::vector<unsigned char>& out, const ZipHeaderFields& f) {
    // The test is >= because full32 itself means "see the ZIP64 field", so a value of exactly
    // 0xFFFFFFFF must go there too.
    const bool bigSize = f.size >= full32, bigCompressed = f.compressedSize >= full32,
               bigOffset = f.localOffset >= full32;
    const int zip64Fields = bigSize + bigCompressed + bigOffset;
    put32(out, 0x02014b50);
    put16(out, madeByUnix);
    put16(out, versionNeeded(f, f.zip64Local || zip64Fields > 0));
    put16(out, f.flags);
    put16(out, f.method);
    put32(out, f.dosDateTime);
    put32(out, f.crc);
    put32(out, bigCompressed ? full32 : f.compressedSize);
    put32(out, bigSize ? full32 : f.size);
    put16(out, f.name.size());
    // With just the offset too big, zip64Fields is 1: 4 + 8 = 12 bytes, or 21 with the timestamp.
    put16(out, (zip64Fields > 0 ? 4 + 8 * zip64Fields : 0) + (f.hasUtcTime ? 9 : 0));
    put16(out, 0); // comment
    put16(out, 0); // disk
    put16(out, 0); // internal attributes
    // The Unix mode, and for a folder also the MS-DOS folder bit: readers on other systems look
    // only at the latter.
    put32(out, (static_cast<uint64_t>(f.mode) << 16) | (f.isFolder ? 0x10 : 0));
    put32(out, bigOffset ? full32 : f.localOffset);
    putName(out, f.name);
    if (zip64Fields > 0) {
        put16(out, zip64Id);
        put16(out, 8 * zip64Fields);
        if (bigSize)
            put64(out, f.size);
        if (bigCompressed)
            put64(out, f.compressedSize);
        if (bigOffset)
            put64(out, f.localOffset);
    }
    putTimestamp(out, f);
}

void AppendZipDirectoryEnd(std::vector<unsigned char>& out, uint64_t count,
                           uint64_t directoryOffset, uint64_t directorySize) {
    const bool zip64 = count >= 0xFFFF || directoryOffset >= full32 || directorySize >= full32;
    if (zip64) {
        // Holds only if this is appended right after the directory's last record.
        const uint64_t recordOffset = directoryOffset + directorySize;
        put32(out, 0x06064b50);
        put64(out, 44); // the record's size after this field
        put16(out, madeByUnix);
        put16(out, 45);
        put32(out, 0); // this disk
        put32(out, 0); // the directory's disk
        put64(out, count);
        put64(out, count);
        put64(out, directorySize);
        put64(out, directoryOffset);
        put32(out, 0x07064b50);
        put32(out, 0); // the record's disk
        put64(out, recordOffset);
        put32(out, 1); // disks
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, count >= 0xFFFF ? 0xFFFF : count);
    put16(out, count >= 0xFFFF ? 0xFFFF : count);
    put32(out, directorySize >= full32 ? full32 : directorySize);
    put32(out, directoryOffset >= full32 ? full32 : directoryOffset);
    put16(out, 0); // comment
}

void AppendZipDataDescriptor(std::vector<unsigned char>& out, const ZipHeaderFields& f) {
    put32(out, 0x08074b50);
    put32(out, f.crc);
    if (f.zip64Local) {
        put64(out, f.compressedSize);
        put64(out, f.size);
    } else {
        put32(out, f.compressedSize);
        put32(out, f.size);
    }
}

} // namespace vd
