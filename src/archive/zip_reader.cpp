#include "zip_reader.h"

#include "archive_time.h"
#include "name_text.h"
#include "zip_error.h"
#include "zip_name_encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace vd {

namespace {

constexpr uint32_t endOfDirectorySignature = 0x06054b50;
constexpr uint32_t zip64LocatorSignature = 0x07064b50;
constexpr uint32_t zip64EndSignature = 0x06064b50;
constexpr uint32_t directoryEntrySignature = 0x02014b50;
constexpr size_t endOfDirectorySize = 22;
constexpr size_t zip64LocatorSize = 20;
constexpr size_t zip64EndSize = 56;
constexpr size_t directoryEntrySize = 46;
constexpr size_t maxCommentSize = 65535;

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t le64(const uint8_t* p) {
    return static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

class ArchiveFile {
public:
    explicit ArchiveFile(const std::string& path) : path_(path) {
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            throw ZipError("Cannot open " + quoted(path) + ": " + std::strerror(errno));
        struct stat st {};
        if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd_);
            throw ZipError(quoted(path) + " is not a file");
        }
        size_ = static_cast<uint64_t>(st.st_size);
    }
    ~ArchiveFile() { close(fd_); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    uint64_t size() const { return size_; }
    const std::string& path() const { return path_; }

    // Reads exactly n bytes at offset; false when the file ends first.
    bool readAt(uint64_t offset, void* buffer, size_t n) const {
        auto* out = static_cast<uint8_t*>(buffer);
        while (n > 0) {
            ssize_t got = pread(fd_, out, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw ZipError("Cannot read " + quoted(path_) + ": " + std::strerror(errno));
            if (got == 0)
                return false;
            out += got;
            offset += static_cast<uint64_t>(got);
            n -= static_cast<size_t>(got);
        }
        return true;
    }

    bool signatureAt(uint64_t offset, uint32_t signature) const {
        uint8_t bytes[4];
        return offset + 4 <= size_ && readAt(offset, bytes, 4) && le32(bytes) == signature;
    }

    [[noreturn]] void damaged(const std::string& what) const {
        throw ZipError("The ZIP archive " + quoted(path_) + " is damaged: " + what);
    }

private:
    std::string path_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

struct Directory {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t shift = 0; // bytes in front of the archive, added to every stored offset
};

// Finds the central directory from the end records. Data in front of the archive moves every
// stored offset by the same amount; that amount is where the directory really ends minus where
// its offset and size say it ends.
Directory locateDirectory(const ArchiveFile& file) {
    const uint64_t tailSize =
        std::min<uint64_t>(file.size(), endOfDirectorySize + maxCommentSize + zip64LocatorSize);
    std::string tail(tailSize, '\0');
    if (!file.readAt(file.size() - tailSize, tail.data(), tailSize))
        file.damaged("it ended while being read");
    const auto* t = reinterpret_cast<const uint8_t*>(tail.data());

    int64_t found = -1;
    for (int64_t pos = static_cast<int64_t>(tailSize) - static_cast<int64_t>(endOfDirectorySize);
         pos >= 0; --pos) {
        if (le32(t + pos) == endOfDirectorySignature &&
            static_cast<uint64_t>(pos) + endOfDirectorySize + le16(t + pos + 20) <= tailSize) {
            found = pos;
            break;
        }
    }
    if (found < 0)
        throw ZipError(quoted(file.path()) + " is not a ZIP archive");
    const uint8_t* end = t + found;
    const uint64_t endPos = file.size() - tailSize + static_cast<uint64_t>(found);

    uint64_t disk = le16(end + 4);
    uint64_t directoryDisk = le16(end + 6);
    uint64_t directorySize = le32(end + 12);
    uint64_t directoryOffset = le32(end + 16);
    uint64_t directoryEnd = endPos;

    uint8_t locator[zip64LocatorSize];
    if (endPos >= zip64LocatorSize &&
        file.readAt(endPos - zip64LocatorSize, locator, zip64LocatorSize) &&
        le32(locator) == zip64LocatorSignature) {
        uint64_t recordPos = le64(locator + 8);
        if (!file.signatureAt(recordPos, zip64EndSignature)) {
            // Data in front: the record normally lies right before the locator.
            if (endPos < zip64LocatorSize + zip64EndSize)
                file.damaged("the Zip64 end record is missing");
            recordPos = endPos - zip64LocatorSize - zip64EndSize;
            if (!file.signatureAt(recordPos, zip64EndSignature))
                file.damaged("the Zip64 end record is missing");
        }
        uint8_t record[zip64EndSize];
        if (!file.readAt(recordPos, record, zip64EndSize))
            file.damaged("the Zip64 end record is cut off");
        disk = le32(record + 16);
        directoryDisk = le32(record + 20);
        directorySize = le64(record + 40);
        directoryOffset = le64(record + 48);
        directoryEnd = recordPos;
    }
    if (disk != 0 || directoryDisk != 0)
        throw ZipError(quoted(file.path()) +
                       " is one part of a split ZIP archive, which cannot be read");
    if (directorySize > directoryEnd || directoryOffset > directoryEnd - directorySize)
        file.damaged("the central directory lies outside the file");

    Directory dir{directoryOffset, directorySize};
    const uint64_t shift = directoryEnd - (directoryOffset + directorySize);
    if (directorySize == 0)
        return dir;
    if (file.signatureAt(directoryOffset + shift, directoryEntrySignature)) {
        dir.offset += shift;
        dir.shift = shift;
    } else if (!file.signatureAt(directoryOffset, directoryEntrySignature))
        file.damaged("the central directory was not found");
    return dir;
}

// Reads the directory in slices, so that a directory of a million members needs no buffer of
// its own size.
class DirectoryStream {
public:
    DirectoryStream(const ArchiveFile& file, const Directory& dir)
        : file_(file), next_(dir.offset), end_(dir.offset + dir.size) {}

    bool atEnd() const { return begin_ == buffer_.size() && next_ == end_; }

    // The next n bytes of the directory, kept in the buffer until the next call.
    const uint8_t* peek(size_t n) {
        if (buffer_.size() - begin_ < n) {
            buffer_.erase(0, begin_);
            begin_ = 0;
            size_t want = std::max<size_t>(n - buffer_.size(), sliceSize);
            want = static_cast<size_t>(std::min<uint64_t>(want, end_ - next_));
            size_t have = buffer_.size();
            buffer_.resize(have + want);
            if (!file_.readAt(next_, buffer_.data() + have, want))
                file_.damaged("the central directory is cut off");
            next_ += want;
            if (buffer_.size() < n)
                file_.damaged("the central directory ends inside an entry");
        }
        return reinterpret_cast<const uint8_t*>(buffer_.data()) + begin_;
    }
    void skip(size_t n) { begin_ += n; }

private:
    static constexpr size_t sliceSize = 1 << 20;
    const ArchiveFile& file_;
    uint64_t next_;
    uint64_t end_;
    std::string buffer_;
    size_t begin_ = 0;
};

// The file type bits of a Unix mode, which Unix-like hosts keep in the high half of the external
// attributes.
constexpr uint32_t unixTypeMask = 0170000;
constexpr uint32_t unixFolder = 0040000;
constexpr uint32_t unixLink = 0120000;

bool isDirectoryEntry(std::string_view rawName, int host, uint32_t externalAttributes) {
    if (!rawName.empty() && (rawName.back() == '/' || rawName.back() == '\\'))
        return true;
    if (IsDosLikeZipHost(host))
        return (externalAttributes & 0x10) != 0;
    return IsUnixLikeZipHost(host) && ((externalAttributes >> 16) & unixTypeMask) == unixFolder;
}

struct Extras {
    uint64_t size = 0;
    uint64_t packedSize = 0;
    uint64_t localHeaderOffset = 0;
    std::string unicodeName;
    bool hasUnixTime = false; // Info-ZIP's extended timestamp
    uint32_t unixTime = 0;
    bool hasFileTime = false; // the NTFS field
    uint64_t fileTime = 0;
};

// The modification time of the NTFS field: four reserved bytes, then attributes of a tag, a size
// and that many bytes; tag 1 holds the modification, access and creation times as FILETIMEs.
bool ntfsModificationTime(const uint8_t* body, size_t length, uint64_t& fileTime) {
    size_t pos = 4;
    while (pos + 4 <= length) {
        const uint16_t tag = le16(body + pos);
        const size_t size = le16(body + pos + 2);
        if (size > length - pos - 4)
            return false;
        if (tag == 0x0001 && size >= 24) {
            fileTime = le64(body + pos + 4);
            return true;
        }
        pos += 4 + size;
    }
    return false;
}

// The fields of the extra block that matter here: the Zip64 sizes and offset, Info-ZIP's Unicode
// path, which holds the UTF-8 name of a member whose name field is in another code page, and the
// UTC modification times of Info-ZIP's extended timestamp and of the NTFS field.
Extras readExtras(std::string_view extra, std::string_view rawName, uint64_t size32,
                  uint32_t compressed32, uint32_t offset32) {
    Extras result;
    result.size = size32;
    result.packedSize = compressed32;
    result.localHeaderOffset = offset32;
    size_t pos = 0;
    while (pos + 4 <= extra.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(extra.data()) + pos;
        const uint16_t id = le16(p);
        const uint16_t length = le16(p + 2);
        if (pos + 4 + length > extra.size())
            break;
        const uint8_t* body = p + 4;
        if (id == 0x0001) {
            // Only the fields whose 32-bit ones are full stand here, in this order.
            size_t at = 0;
            if (size32 == 0xFFFFFFFF && length >= at + 8) {
                result.size = le64(body + at);
                at += 8;
            }
            if (compressed32 == 0xFFFFFFFF && length >= at + 8) {
                result.packedSize = le64(body + at);
                at += 8;
            }
            if (offset32 == 0xFFFFFFFF && length >= at + 8)
                result.localHeaderOffset = le64(body + at);
        } else if (id == 0x7075 && length >= 5 && body[0] == 1) {
            const auto crc =
                static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(rawName.data()),
                                            static_cast<uInt>(rawName.size())));
            if (crc == le32(body + 1))
                result.unicodeName.assign(reinterpret_cast<const char*>(body + 5), length - 5);
        } else if (id == 0x5455 && !result.hasUnixTime && length >= 5 && (body[0] & 0x01)) {
            // In the central directory only the modification time follows the flags.
            result.hasUnixTime = true;
            result.unixTime = le32(body + 1);
        } else if (id == 0x000A && !result.hasFileTime) {
            result.hasFileTime = ntfsModificationTime(body, length, result.fileTime);
        }
        pos += 4 + length;
    }
    return result;
}

// Seconds since 1970 from the extended timestamp's 32 bits. Info-ZIP takes them as signed, but
// as unsigned when the DOS date is past January 2038 (which a negative time never has): times
// from 2038 to 2106 then read right.
int64_t unixSeconds(uint32_t stored, uint32_t dosDate) {
    if ((stored & 0x80000000u) && 1980 + (dosDate >> 9) >= 2038)
        return stored;
    return static_cast<int32_t>(stored);
}

// Seconds since 1970 from a FILETIME (100 ns steps since 1601), cut towards the past.
int64_t unixSecondsFromFileTime(uint64_t fileTime) {
    constexpr int64_t secondsFrom1601To1970 = 11644473600;
    return static_cast<int64_t>(fileTime / 10000000) - secondsFrom1601To1970;
}

} // namespace

void ReadZipDirectory(const std::string& archivePath,
                      const std::function<void(const ArchiveEntry&)>& onEntry) {
    ArchiveFile file(archivePath);
    const Directory dir = locateDirectory(file);
    DirectoryStream stream(file, dir);
    ArchiveEntry entry;
    while (!stream.atEnd()) {
        const uint8_t* h = stream.peek(directoryEntrySize);
        if (le32(h) != directoryEntrySignature)
            file.damaged("a central directory entry is corrupt");
        const uint16_t madeBy = le16(h + 4);
        const uint16_t flags = le16(h + 8);
        const uint16_t method = le16(h + 10);
        const uint32_t dosTime = le16(h + 12);
        const uint32_t dosDate = le16(h + 14);
        const uint32_t crc = le32(h + 16);
        const uint32_t compressed32 = le32(h + 20);
        const uint32_t size32 = le32(h + 24);
        const uint32_t offset32 = le32(h + 42);
        const size_t nameLength = le16(h + 28);
        const size_t extraLength = le16(h + 30);
        const size_t commentLength = le16(h + 32);
        const uint32_t externalAttributes = le32(h + 38);
        const size_t total = directoryEntrySize + nameLength + extraLength + commentLength;
        h = stream.peek(total);
        std::string_view rawName(reinterpret_cast<const char*>(h + directoryEntrySize), nameLength);
        std::string_view extra(rawName.data() + nameLength, extraLength);

        const bool utf8Flag = (flags & 0x0800) != 0;
        const int host = madeBy >> 8;
        Extras extras = readExtras(extra, rawName, size32, compressed32, offset32);
        if (!utf8Flag && !extras.unicodeName.empty() && IsValidUtf8(extras.unicodeName))
            entry.name.assign(extras.unicodeName);
        else
            ZipMemberName(rawName, utf8Flag, host, entry.name);
        MakeNativeArchiveName(entry.name, IsDosLikeZipHost(host));
        entry.size = extras.size;
        entry.packedSize = extras.packedSize;
        entry.crc = crc;
        entry.method = method;
        entry.localHeaderOffset = extras.localHeaderOffset + dir.shift;
        entry.time = DateTimeFromDos((dosDate << 16) | dosTime);
        entry.hasUtcTime = extras.hasUnixTime || extras.hasFileTime;
        entry.utcSeconds = extras.hasUnixTime   ? unixSeconds(extras.unixTime, dosDate)
                           : extras.hasFileTime ? unixSecondsFromFileTime(extras.fileTime)
                                                : 0;
        entry.isDirectory = isDirectoryEntry(rawName, host, externalAttributes);
        entry.isLink =
            IsUnixLikeZipHost(host) && ((externalAttributes >> 16) & unixTypeMask) == unixLink;
        entry.encrypted = (flags & 0x0001) != 0;
        stream.skip(total);
        onEntry(entry);
    }
}

std::vector<ArchiveEntry> ListZipArchive(const std::string& archivePath) {
    std::vector<ArchiveEntry> entries;
    ReadZipDirectory(archivePath, [&](const ArchiveEntry& e) { entries.push_back(e); });
    return entries;
}

} // namespace vd
