/*
 * Reads a ZIP archive's central directory straight from a descriptor and checks local headers
 * against it. ReadZipCentralDirectory finds the end record near the file's end, takes the
 * directory's place and size from it or from its ZIP64 counterpart, loads the directory in one
 * piece and walks it record by record. A wrong signature or a record running past the directory
 * gives up the whole list, not just one member. ZipLocalHeaderFault compares a header its caller
 * has already read with one of these records.
 */
#include "zip_central_directory.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vd {

bool ReadFileAt(int fd, uint64_t offset, void* data, size_t size) {
    auto* at = static_cast<unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = pread(fd, at, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before size bytes were read; data may then be partly filled.
        if (n <= 0)
            return false;
        at += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

uint64_t ZipLittleEndian(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    // Starts at the last, most significant byte: 50 4B 01 02 becomes 0x02014B50.
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

std::optional<std::vector<ZipCentralRecord>> ReadZipCentralDirectory(int fd) {
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0)
        return std::nullopt;
    const auto fileSize = static_cast<uint64_t>(end);
    // The end record takes 22 bytes and its comment at most 65535, so it must begin within the
    // last 65557 bytes.
    const uint64_t tailSize = std::min<uint64_t>(fileSize, 65557);
    std::vector<unsigned char> tail(tailSize);
    if (tailSize < 22 || !ReadFileAt(fd, fileSize - tailSize, tail.data(), tailSize))
        return std::nullopt;
    size_t eocd = tailSize - 22;
    while (!(tail[eocd] == 'P' && tail[eocd + 1] == 'K' && tail[eocd + 2] == 5 &&
             tail[eocd + 3] == 6)) {
        if (eocd == 0)
            return std::nullopt;
        --eocd;
    }
    uint64_t count = ZipLittleEndian(&tail[eocd + 10], 2);
    uint64_t cdSize = ZipLittleEndian(&tail[eocd + 12], 4);
    uint64_t cdOffset = ZipLittleEndian(&tail[eocd + 16], 4);
    // One full field is enough to switch to ZIP64, and then all three values come from its end
    // record. The 20-byte locator sits directly before the ordinary end record and holds the ZIP64
    // record's offset at byte 8.
    if (count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) {
        unsigned char locator[20], end64[56];
        const uint64_t eocdPos = fileSize - tailSize + eocd;
        if (eocdPos < 20 || !ReadFileAt(fd, eocdPos - 20, locator, 20) ||
            ZipLittleEndian(locator, 4) != 0x07064b50 ||
            !ReadFileAt(fd, ZipLittleEndian(locator + 8, 8), end64, 56) ||
            ZipLittleEndian(end64, 4) != 0x06064b50)
            return std::nullopt;
        count = ZipLittleEndian(end64 + 32, 8);
        cdSize = ZipLittleEndian(end64 + 40, 8);
        cdOffset = ZipLittleEndian(end64 + 48, 8);
    }
    // A record takes at least 46 bytes, so a directory of 100 bytes can hold no more than 2.
    // Checked before the allocations, so that a damaged count or size cannot ask for memory out of
    // proportion to the file.
    if (cdSize > fileSize || count > cdSize / 46)
        return std::nullopt;
    std::vector<unsigned char> cd(cdSize);
    if (!ReadFileAt(fd, cdOffset, cd.data(), cdSize))
        return std::nullopt;
    std::vector<ZipCentralRecord> records;
    records.reserve(count);
    size_t pos = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (pos + 46 > cd.size() || ZipLittleEndian(&cd[pos], 4) != 0x02014b50)
            return std::nullopt;
        const unsigned char* h = &cd[pos];
        ZipCentralRecord r;
        r.flags = static_cast<uint16_t>(ZipLittleEndian(h + 8, 2));
        r.method = static_cast<uint16_t>(ZipLittleEndian(h + 10, 2));
        r.crc = static_cast<uint32_t>(ZipLittleEndian(h + 16, 4));
        r.compressedSize = ZipLittleEndian(h + 20, 4);
        r.size = ZipLittleEndian(h + 24, 4);
        r.localOffset = ZipLittleEndian(h + 42, 4);
        const size_t nameLen = ZipLittleEndian(h + 28, 2), extraLen = ZipLittleEndian(h + 30, 2),
                     commentLen = ZipLittleEndian(h + 32, 2);
        // The three lengths come from the file, so they are checked before the name and the extra
        // field are read.
        if (pos + 46 + nameLen + extraLen + commentLen > cd.size())
            return std::nullopt;
        r.name.assign(reinterpret_cast<const char*>(h + 46), nameLen);
        // The ZIP64 field holds, in this order, those of the three that overflowed.
        for (size_t x = 46 + nameLen; x + 4 <= 46 + nameLen + extraLen;) {
            const uint64_t id = ZipLittleEndian(h + x, 2), len = ZipLittleEndian(h + x + 2, 2);
            if (id == 1) {
                size_t v = x + 4;
                // If only localOffset is full, the first 8 bytes are its value: v moves on only
                // past a field that was taken from here.
                for (uint64_t* field : {&r.size, &r.compressedSize, &r.localOffset})
                    if (*field == 0xFFFFFFFF && v + 8 <= x + 4 + len) {
                        *field = ZipLittleEndian(h + v, 8);
                        v += 8;
                    }
            }
            x += 4 + len;
        }
        records.push_back(std::move(r));
        pos += 46 + nameLen + extraLen + commentLen;
    }
    return records;
}

std::string ZipLocalHeaderFault(const unsigned char* header, std::string_view name,
                                const ZipCentralRecord& r) {
    // The signature goes first, since the other fields mean nothing in bytes that are not a local
    // header.
    if (ZipLittleEndian(header, 4) != 0x04034b50)
        return "Local header signature missing at offset " + std::to_string(r.localOffset);
    if (name != r.name)
        return "Local header names another file";
    if (ZipLittleEndian(header + 8, 2) != r.method)
        return "Local header gives another compression method";
    // With a data descriptor, the local header may carry zeros; ZIP64 sizes live in its extra
    // field.
    if (!(r.flags & 8)) {
        const uint64_t compressedSize = ZipLittleEndian(header + 18, 4),
                       size = ZipLittleEndian(header + 22, 4);
        if (ZipLittleEndian(header + 14, 4) != r.crc ||
            (compressedSize != 0xFFFFFFFF && compressedSize != r.compressedSize) ||
            (size != 0xFFFFFFFF && size != r.size))
            return "Local header gives another CRC or size";
    }
    return {};
}

} // namespace vd
