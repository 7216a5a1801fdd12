// The header walk of RAR 5 archives. Every header is a CRC32, a variable-length size, then that
// many bytes: type, flags, the optional extra-area and data sizes, the type's own fields and the
// extra area; a data area of the given size follows the header.
#include "archive_time.h"
#include "rar_format.h"

#include <algorithm>

namespace vd {

namespace {

enum HeaderType : uint64_t {
    MainHeader = 1,
    FileHeader = 2,
    ServiceHeader = 3,
    EncryptionHeader = 4,
    EndOfArchive = 5,
};

enum : uint64_t {
    HasExtraArea = 0x0001,
    HasDataArea = 0x0002,
    DataFromPreviousVolume = 0x0008,
    FileIsDirectory = 0x0001,
    FileHasUnixTime = 0x0002,
    FileHasCrc = 0x0004,
    TimeRecord = 3,
    RedirectionRecord = 5,
    UnixSymlink = 1,
    TimeIsUnix = 0x0001,
    TimeHasMtime = 0x0002,
    TimeHasCtime = 0x0004,
    TimeHasAtime = 0x0008,
    TimeHasNanoseconds = 0x0010,
};

// The format caps a header at 2 MiB; nothing larger is ever read.
constexpr uint64_t MaxHeaderSize = 2 * 1024 * 1024;
constexpr size_t MaxVintSize = 10;

// Sequential reading of a header's fields; any read past the end clears ok and yields zeros.
class Fields {
public:
    Fields(const unsigned char* data, size_t size) : data_(data), size_(size) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ >= size_; }
    size_t position() const { return pos_; }

    uint64_t vint() {
        uint64_t value = 0;
        for (unsigned shift = 0; shift < 7 * MaxVintSize; shift += 7) {
            if (pos_ >= size_)
                break;
            unsigned char b = data_[pos_++];
            if (shift < 64)
                value |= static_cast<uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                return value;
        }
        ok_ = false;
        return 0;
    }
    uint32_t u32() { return has(4) ? Le32(data_ + advance(4)) : 0; }
    uint64_t u64() { return has(8) ? Le64(data_ + advance(8)) : 0; }
    const unsigned char* bytes(uint64_t n) { return has(n) ? data_ + advance(n) : nullptr; }

private:
    bool has(uint64_t n) {
        if (n > size_ - pos_)
            ok_ = false;
        return ok_;
    }
    size_t advance(size_t n) {
        pos_ += n;
        return pos_ - n;
    }

    const unsigned char* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// What the extra area tells about a file.
struct ExtraFacts {
    bool hasTime = false; // the time record's modification time, in UTC
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
    bool isUnixLink = false; // a redirection record of a Unix symbolic link
};

// The modification time of a time record: Unix seconds (with optional nanoseconds) or a Windows
// FILETIME (100 ns steps since 1601); false when it has none.
bool readTimeRecord(Fields f, ExtraFacts& facts) {
    uint64_t flags = f.vint();
    if (!(flags & TimeHasMtime))
        return false;
    bool unix = flags & TimeIsUnix;
    auto readTime = [&]() -> uint64_t { return unix ? f.u32() : f.u64(); };
    uint64_t mtime = readTime();
    if (flags & TimeHasCtime)
        readTime();
    if (flags & TimeHasAtime)
        readTime();
    uint32_t nanoseconds = unix && (flags & TimeHasNanoseconds) ? f.u32() : 0;
    if (!f.ok())
        return false;
    if (unix) {
        facts.seconds = static_cast<int64_t>(mtime);
        facts.nanoseconds = nanoseconds % 1000000000;
    } else {
        constexpr int64_t SecondsFrom1601To1970 = 11644473600;
        facts.seconds = static_cast<int64_t>(mtime / 10000000) - SecondsFrom1601To1970;
        facts.nanoseconds = static_cast<uint32_t>(mtime % 10000000) * 100;
    }
    return true;
}

// The records of the extra area that matter for the listing; a broken record ends the search.
ExtraFacts readExtraArea(Fields extra) {
    ExtraFacts facts;
    while (!extra.atEnd()) {
        uint64_t recordSize = extra.vint();
        const unsigned char* record = extra.bytes(recordSize);
        if (!extra.ok() || recordSize == 0)
            break;
        Fields f(record, static_cast<size_t>(recordSize));
        const uint64_t type = f.vint();
        if (type == TimeRecord && !facts.hasTime) {
            facts.hasTime = readTimeRecord(f, facts);
        } else if (type == RedirectionRecord) {
            const uint64_t redirection = f.vint();
            facts.isUnixLink = f.ok() && redirection == UnixSymlink;
        }
    }
    return facts;
}

// The fields of a file header after the common ones; false when they do not fit.
bool readFileHeader(Fields& f, const unsigned char* extra, size_t extraSize, ArchiveEntry& entry) {
    uint64_t fileFlags = f.vint();
    uint64_t unpacked = f.vint();
    f.vint(); // attributes
    uint32_t unixTime = (fileFlags & FileHasUnixTime) ? f.u32() : 0;
    if (fileFlags & FileHasCrc)
        f.u32();
    f.vint();                             // compression information
    const uint64_t hostSystem = f.vint(); // 0 Windows, 1 Unix
    uint64_t nameSize = f.vint();
    const unsigned char* name = f.bytes(nameSize);
    if (!f.ok())
        return false;

    entry.name = NativeArchiveName(
        std::string_view(reinterpret_cast<const char*>(name), static_cast<size_t>(nameSize)),
        hostSystem == 0);
    entry.size = unpacked;
    entry.isDirectory = fileFlags & FileIsDirectory;
    // Both times are UTC, brought to local time like the times of files on disk.
    const ExtraFacts facts = readExtraArea(Fields(extra, extraSize));
    entry.hasUtcTime = facts.hasTime || (fileFlags & FileHasUnixTime);
    entry.utcSeconds = facts.hasTime ? facts.seconds : unixTime;
    entry.time = entry.hasUtcTime ? DateTimeFromUnix(entry.utcSeconds, facts.nanoseconds) : 0;
    entry.isLink = facts.isUnixLink;
    return true;
}

} // namespace

RarWalk WalkRar5(FileWindow& file, uint64_t start, std::vector<ArchiveEntry>& entries,
                 std::string& error) {
    const uint64_t end = file.size();
    uint64_t pos = start;
    for (bool first = true;; first = false) {
        auto fail = [&](const char* why) {
            error = why;
            return first ? RarWalk::NotArchive : RarWalk::Failed;
        };
        uint64_t available = end - pos;
        const unsigned char* h =
            file.read(pos, static_cast<size_t>(std::min<uint64_t>(available, 4 + MaxVintSize)));
        if (!h || available < 6)
            return fail("the archive is truncated");
        Fields sizeField(h + 4,
                         static_cast<size_t>(std::min<uint64_t>(available - 4, MaxVintSize)));
        uint64_t size = sizeField.vint();
        if (!sizeField.ok() || size < 2 || size > MaxHeaderSize)
            return fail("a header is broken");
        size_t headerSize = 4 + sizeField.position() + static_cast<size_t>(size);
        h = file.read(pos, headerSize);
        if (!h)
            return fail("the archive is truncated");
        if (Le32(h) != Crc32(h + 4, headerSize - 4))
            return fail("a header is broken");

        Fields f(h + 4 + sizeField.position(), static_cast<size_t>(size));
        uint64_t type = f.vint();
        uint64_t flags = f.vint();
        uint64_t extraSize = (flags & HasExtraArea) ? f.vint() : 0;
        uint64_t dataSize = (flags & HasDataArea) ? f.vint() : 0;
        if (!f.ok() || extraSize > size - f.position())
            return fail("a header is broken");
        const unsigned char* extra = h + headerSize - extraSize;
        Fields body(h + 4 + sizeField.position(), static_cast<size_t>(size - extraSize));
        body.bytes(f.position());

        if (first && type == EncryptionHeader) {
            error = "the archive's headers are encrypted";
            return RarWalk::Failed;
        }
        if (first && type != MainHeader)
            return RarWalk::NotArchive;
        if (type == EndOfArchive)
            return RarWalk::Listed;
        if (type == FileHeader) {
            ArchiveEntry entry;
            if (!readFileHeader(body, extra, static_cast<size_t>(extraSize), entry)) {
                error = "a file header is broken";
                return RarWalk::Failed;
            }
            // A file continued from an earlier volume is listed from the volume it starts in.
            if (!(flags & DataFromPreviousVolume))
                entries.push_back(std::move(entry));
        }
        // Main, service (comment, quick open, ACL, streams, recovery record) and unknown headers
        // carry nothing for the listing.

        if (dataSize > end - pos - headerSize) {
            error = "the archive is truncated";
            return RarWalk::Failed;
        }
        pos += headerSize + dataSize;
    }
}

} // namespace vd
