/*
 * Encodes and decodes the archive's blocks, each a CRC32, a header size, a header and a data area
 * that may be absent. Writing builds a header field by field as a string, which block() then
 * frames. Reading goes through Reader, whose failure flag sticks, so ReadBlock can take several
 * fields and check once. Both sides must keep the same field order. ReadBlock checks the header's
 * CRC alone; the caller asks DataIntact about the data.
 */
#include "rar5_archive.h"

#include "recovery_data.h"

#include <algorithm>
#include <zlib.h>

namespace rarstandin {

namespace {

// Values overlap because they belong to different fields: 0x01 means an extra area in the header
// flags and a folder in the file flags.
enum : uint64_t {
    HasExtraArea = 0x01,
    HasDataArea = 0x02,
    FileIsDirectory = 0x01,
    FileHasCrc = 0x04,
    HostUnix = 1,
    TimeRecord = 3,
    UnixTimeWithMtimeAndNanoseconds = 0x01 | 0x02 | 0x10,
};

constexpr uint64_t MaxHeaderSize = 2 * 1024 * 1024;

// Writes seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
// 0x02. The do loop gives zero its one byte.
void putVint(std::string& out, uint64_t v) {
    do {
        auto b = static_cast<unsigned char>(v & 0x7F);
        v >>= 7;
        out += static_cast<char>(v ? b | 0x80 : b);
    } while (v);
}

void putLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(v >> (8 * i) & 0xFF);
}

uint32_t le32(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// CRC32, then the header's size, then the header.
std::string block(const std::string& header, std::string_view data = {}) {
    // The CRC covers the size field and the header but not the data; a file's data has its own CRC
    // among the header fields.
    std::string sized;
    putVint(sized, header.size());
    sized += header;
    std::string out;
    putLe32(out, Crc32(sized));
    return out + sized + std::string(data);
}

std::string fileOrServiceBlock(uint64_t type, const Member& m, const std::string& extra) {
    std::string fields;
    uint64_t fileFlags = m.isDirectory ? FileIsDirectory : FileHasCrc;
    putVint(fields, fileFlags);
    putVint(fields, m.data.size());
    putVint(fields, m.mode);
    if (fileFlags & FileHasCrc)
        putLe32(fields, Crc32(m.data));
    putVint(fields, 0); // compression: version 0, stored
    putVint(fields, HostUnix);
    putVint(fields, m.name.size());
    fields += m.name;

    std::string header;
    putVint(header, type);
    // Folders get an empty data area as well, as RAR writes them and some readers insist.
    putVint(header, (extra.empty() ? 0 : uint64_t(HasExtraArea)) | uint64_t(HasDataArea));
    // The extra size is present just when its flag is, and ahead of the data size, as ReadBlock
    // expects.
    if (!extra.empty())
        putVint(header, extra.size());
    putVint(header, m.data.size());
    return block(header + fields + extra, m.data);
}

class Reader {
public:
    Reader(std::string_view s) : s_(s) {}
    bool ok() const { return ok_; }
    size_t position() const { return pos_; }
    // Fails at the end of the input or after ten bytes without a last one; ten groups of seven
    // bits are enough for 64.
    uint64_t vint() {
        uint64_t v = 0;
        for (unsigned shift = 0; shift < 70 && pos_ < s_.size(); shift += 7) {
            auto b = static_cast<unsigned char>(s_[pos_++]);
            if (shift < 64)
                v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80))
                return v;
        }
        ok_ = false;
        return 0;
    }
    std::string_view bytes(uint64_t n) {
        // Comparing with the bytes left, rather than adding n to pos_, avoids overflow when the
        // archive claims a huge length.
        if (!ok_ || n > s_.size() - pos_) {
            ok_ = false;
            return {};
        }
        pos_ += n;
        return s_.substr(pos_ - n, n);
    }
    uint32_t u32() {
        std::string_view b = bytes(4);
        return ok_ ? le32(b, 0) : 0;
    }

private:
    std::string_view s_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Records of other types are skipped by their size. The member's time stays as it was when no
// usable record is found.
void readTimeRecord(std::string_view extra, Member& m) {
    Reader r(extra);
    while (r.ok() && r.position() < extra.size()) {
        Reader record(r.bytes(r.vint()));
        if (record.vint() != TimeRecord)
            continue;
        uint64_t flags = record.vint();
        if ((flags & UnixTimeWithMtimeAndNanoseconds) != UnixTimeWithMtimeAndNanoseconds ||
            (flags & 0x0C))
            return;
        uint32_t seconds = record.u32();
        uint32_t nanoseconds = record.u32();
        if (record.ok()) {
            m.mtime = seconds;
            m.nanoseconds = nanoseconds;
        }
    }
}

} // namespace

uint32_t Crc32(std::string_view bytes) {
    uLong crc = crc32(0, nullptr, 0);
    // zlib takes at most 4 GiB at a time.
    for (size_t at = 0; at < bytes.size(); at += 1u << 30) {
        size_t n = std::min<size_t>(bytes.size() - at, 1u << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(n));
    }
    return static_cast<uint32_t>(crc);
}

// b.data points into archive, which must outlive b. After false, b may hold the previous block or
// half of this one.
bool ReadBlock(std::string_view archive, uint64_t offset, Block& b) {
    if (offset > archive.size() || archive.size() - offset < 6)
        return false;
    Reader sizeField(archive.substr(offset + 4, 10));
    uint64_t size = sizeField.vint();
    // A header needs at least a type byte and a flags byte, hence 2. The last test keeps the CRC
    // below within the archive.
    if (!sizeField.ok() || size < 2 || size > MaxHeaderSize ||
        size > archive.size() - offset - 4 - sizeField.position())
        return false;
    std::string_view header = archive.substr(offset + 4 + sizeField.position(), size);
    if (le32(archive, offset) != Crc32(archive.substr(offset + 4, sizeField.position() + size)))
        return false;

    Reader r(header);
    b = Block{};
    b.offset = offset;
    b.type = r.vint();
    uint64_t flags = r.vint();
    uint64_t extraSize = (flags & HasExtraArea) ? r.vint() : 0;
    uint64_t dataSize = (flags & HasDataArea) ? r.vint() : 0;
    uint64_t dataStart = offset + 4 + sizeField.position() + size;
    if (!r.ok() || extraSize > size - r.position() || dataSize > archive.size() - dataStart)
        return false;
    b.data = archive.substr(dataStart, dataSize);
    b.end = dataStart + dataSize;
    if (b.type != FileBlock && b.type != ServiceBlock)
        return true;

    // Starts over on the header without its extra area, so a false name length cannot run into it,
    // then skips the fields r has read.
    Reader f(header.substr(0, size - extraSize));
    f.bytes(r.position());
    uint64_t fileFlags = f.vint();
    f.vint(); // unpacked size: stored data is the file
    b.member.mode = static_cast<uint32_t>(f.vint());
    if (fileFlags & 0x02)
        b.member.mtime = f.u32();
    b.hasDataCrc = fileFlags & FileHasCrc;
    if (b.hasDataCrc)
        b.dataCrc = f.u32();
    // The method sits in bits 7 to 9: 0x180 gives 3.
    b.method = f.vint() >> 7 & 7;
    f.vint(); // host system
    b.member.name = std::string(f.bytes(f.vint()));
    b.member.isDirectory = fileFlags & FileIsDirectory;
    readTimeRecord(header.substr(size - extraSize), b.member);
    return f.ok();
}

// Data without a CRC, as folders have it, counts as intact.
bool DataIntact(const Block& b) {
    return !b.hasDataCrc || Crc32(b.data) == b.dataCrc;
}

std::string EncodeServiceBlock(std::string_view name, std::string_view data) {
    Member m;
    m.name = name;
    m.mode = 0;
    m.data = data;
    return fileOrServiceBlock(ServiceBlock, m, {});
}

std::string EncodeEndBlock() {
    std::string header;
    putVint(header, EndBlock);
    putVint(header, 0);
    putVint(header, 0); // not followed by another volume
    return block(header);
}

std::string EncodeArchive(const std::vector<Member>& members, int recoveryPercent) {
    std::string out(Signature);
    std::string main;
    putVint(main, MainBlock);
    putVint(main, 0);
    putVint(main, 0); // archive flags: one volume, not solid
    out += block(main);
    for (const Member& m : members) {
        std::string record;
        putVint(record, TimeRecord);
        putVint(record, UnixTimeWithMtimeAndNanoseconds);
        putLe32(record, static_cast<uint32_t>(m.mtime));
        putLe32(record, m.nanoseconds);
        std::string extra;
        // The record's size goes in front of it, where readTimeRecord looks for it.
        putVint(extra, record.size());
        out += fileOrServiceBlock(FileBlock, m, extra + record);
    }
    // The recovery data covers the bytes built so far, so this block has to follow the members and
    // precede the end header.
    if (recoveryPercent > 0)
        out += EncodeServiceBlock(RecoveryName, MakeRecoveryData(out, recoveryPercent));
    return out + EncodeEndBlock();
}

} // namespace rarstandin
