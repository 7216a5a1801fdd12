#include "zip_new_archive.h"

#include "name_text.h"
#include "write_marker.h"
#include "zip_error.h"
#include "zip_header_writer.h"
#include "zip_prepare_pipeline.h"
#include "zip_prepared_data.h"
#include "zip_traditional_encryption.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace vd {

namespace {

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

constexpr uint32_t full32 = 0xFFFFFFFF;
// Files from this size on get a ZIP64 local header before their data is read: a file may grow
// while it is streamed, and deflate may make noise a little larger.
constexpr uint64_t zip64From = 0xF0000000;
// What the output holds before it is written out, and the pieces a large file is streamed in.
constexpr size_t outputBuffer = 1u << 20;
constexpr size_t streamPiece = 1u << 20;
// How much of a streamed file is read between two idle calls.
constexpr uint64_t idleEvery = 4u << 20;

constexpr uint16_t encryptedFlag = 0x0001;
constexpr uint16_t descriptorFlag = 0x0008;
constexpr uint16_t utf8Flag = 0x0800;

bool isAscii(std::string_view name) {
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The archive being written: a temporary file beside it ("<archive>.XXXXXX", which the write
// marker names while it exists), written through a buffer, renamed over the archive once complete
// and removed otherwise.
class ArchiveOutput {
public:
    explicit ArchiveOutput(const std::string& archivePath)
        : archivePath_(archivePath), marker_(archivePath), tempPath_(archivePath + ".XXXXXX") {
        buffer_.reserve(outputBuffer + 64 * 1024);
        fd_ = mkostemp(tempPath_.data(), O_CLOEXEC);
        if (fd_ < 0)
            throw ZipError("Cannot create a temporary file beside " + quoted(archivePath_) + ": " +
                           std::strerror(errno));
        marker_.NoteTemporary();
        // An archive written anew keeps the mode the user gave the one it replaces; a new one is
        // its owner's only, as the temporary file is.
        struct stat st {};
        if (stat(archivePath_.c_str(), &st) == 0 && fchmod(fd_, st.st_mode & 07777) != 0) {
            const int error = errno;
            close(fd_);
            unlink(tempPath_.c_str());
            errno = error;
            fail(); // the destructor does not run for an object not made
        }
    }

    ~ArchiveOutput() {
        if (fd_ >= 0)
            close(fd_);
        if (!committed_)
            unlink(tempPath_.c_str());
    }

    ArchiveOutput(const ArchiveOutput&) = delete;
    ArchiveOutput& operator=(const ArchiveOutput&) = delete;

    uint64_t position() const { return flushed_ + buffer_.size(); }

    // Headers are appended here directly; flushIfFull writes them out now and then.
    std::vector<unsigned char>& buffer() { return buffer_; }

    void flushIfFull() {
        if (buffer_.size() >= outputBuffer)
            flush();
    }

    void append(const unsigned char* data, size_t length) {
        if (buffer_.size() + length > outputBuffer)
            flush();
        if (length >= outputBuffer) {
            writeAll(data, length);
            flushed_ += length;
        } else {
            buffer_.insert(buffer_.end(), data, data + length);
        }
    }

    // Rewrites bytes already appended.
    void patch(uint64_t offset, const std::vector<unsigned char>& bytes) {
        size_t done = 0;
        if (offset < flushed_) {
            const size_t inFile =
                static_cast<size_t>(std::min<uint64_t>(bytes.size(), flushed_ - offset));
            for (size_t written = 0; written < inFile;) {
                const ssize_t n = pwrite(fd_, bytes.data() + written, inFile - written,
                                         static_cast<off_t>(offset + written));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n == 0)
                    errno = ENOSPC;
                if (n <= 0)
                    fail();
                written += static_cast<size_t>(n);
            }
            done = inFile;
        }
        if (done < bytes.size())
            std::memcpy(buffer_.data() + (offset + done - flushed_), bytes.data() + done,
                        bytes.size() - done);
    }

    // Drops everything from offset on: a member that could not be read whole.
    void rollBack(uint64_t offset) {
        if (offset >= flushed_) {
            buffer_.resize(static_cast<size_t>(offset - flushed_));
            return;
        }
        buffer_.clear();
        if (ftruncate(fd_, static_cast<off_t>(offset)) != 0 ||
            lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
            fail();
        flushed_ = offset;
    }

    // Puts the complete archive in place of the old one.
    void commit() {
        flush();
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0)
            fail();
        if (rename(tempPath_.c_str(), archivePath_.c_str()) != 0)
            fail();
        committed_ = true;
    }

private:
    void flush() {
        writeAll(buffer_.data(), buffer_.size());
        flushed_ += buffer_.size();
        buffer_.clear();
    }

    void writeAll(const unsigned char* data, size_t length) {
        while (length > 0) {
            const ssize_t n = write(fd_, data, length);
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0)
                errno = ENOSPC; // no error given for a write that wrote nothing
            if (n <= 0)
                fail();
            data += n;
            length -= static_cast<size_t>(n);
        }
    }

    [[noreturn]] void fail() {
        throw ZipError("Cannot write the ZIP archive " + quoted(archivePath_) + ": " +
                       std::strerror(errno));
    }

    std::string archivePath_;
    WriteMarker marker_; // goes last, once the temporary file is renamed or removed
    std::string tempPath_;
    int fd_ = -1;
    std::vector<unsigned char> buffer_;
    uint64_t flushed_ = 0; // bytes written to the file
    bool committed_ = false;
};

struct FileCloser {
    int fd;
    ~FileCloser() { close(fd); }
};

struct DeflateStream {
    z_stream z{};
    bool open = false;
    ~DeflateStream() {
        if (open)
            deflateEnd(&z);
    }
};

// The members written so far and what the central directory will say of them.
class MemberWriter {
public:
    MemberWriter(ArchiveOutput& output, const ZipAddOptions& options, const ZipAddIdle& idle)
        : output_(output), options_(options), idle_(idle),
          encryption_(options.password.empty()
                          ? nullptr
                          : std::make_unique<ZipTraditionalEncryption>(options.password)) {}

    // Writes the member from data prepared in memory.
    void writePrepared(std::string_view name, ZipItemKind kind, const PreparedZipData& data);
    // Reads, compresses and writes a file too large to hold. On failure, leaves the output as it
    // was and says why.
    bool writeStreamed(std::string_view name, const std::string& path, bool store,
                       bool& changedWhileRead, std::string& failure);
    // The central directory and its end.
    void finish();
    size_t count() const { return members_.size(); }

private:
    ZipHeaderFields fieldsFor(std::string_view name, ZipItemKind kind, mode_t mode,
                              time_t mtime) const;
    bool stream(int fd, ZipHeaderFields& fields, bool store, std::string& failure);

    ArchiveOutput& output_;
    const ZipAddOptions& options_;
    const ZipAddIdle& idle_;
    std::unique_ptr<ZipTraditionalEncryption> encryption_;
    std::vector<ZipHeaderFields> members_;
};

ZipHeaderFields MemberWriter::fieldsFor(std::string_view name, ZipItemKind kind, mode_t mode,
                                        time_t mtime) const {
    ZipHeaderFields f;
    f.name = name;
    // Names that are not UTF-8 go as they are, without the flag, as Info-ZIP writes them on Unix.
    if (!isAscii(name) && IsValidUtf8(name))
        f.flags = utf8Flag;
    f.mode = mode;
    f.isFolder = kind == ZipItemKind::Folder;
    SetZipMemberTime(f, mtime);
    f.localOffset = output_.position();
    return f;
}

void MemberWriter::writePrepared(std::string_view name, ZipItemKind kind,
                                 const PreparedZipData& data) {
    ZipHeaderFields f = fieldsFor(name, kind, data.mode, data.mtime);
    if (data.form == ZipDataForm::Deflated) {
        f.method = 8;
        f.flags |= ZipDeflateFlags(options_.level) | (data.encrypted ? encryptedFlag : 0);
    } else {
        // Folders and, without a password, data deflate cannot shrink (with one, the workers put
        // it in deflate's stored blocks to encrypt it).
        f.isStoredFile = kind != ZipItemKind::Folder;
    }
    f.crc = data.crc;
    f.size = data.size;
    f.compressedSize = data.length;
    AppendZipLocalHeader(output_.buffer(), f);
    output_.append(data.buffer.get(), data.length);
    output_.flushIfFull();
    members_.push_back(f);
}

bool MemberWriter::stream(int fd, ZipHeaderFields& f, bool store, std::string& failure) {
    const uint64_t dataStart = output_.position();
    std::optional<ZipTraditionalEncryption::Stream> encrypt;
    if (encryption_) {
        // With the data descriptor that follows, readers check the header's last byte against
        // the DOS time's high byte: the CRC is not known yet.
        unsigned char header[ZipTraditionalEncryption::headerSize];
        encrypt.emplace(*encryption_);
        encrypt->Header(header, static_cast<uint8_t>((f.dosDateTime >> 8) & 0xFF));
        output_.append(header, sizeof header);
    }
    DeflateStream deflate;
    if (!store) {
        if (deflateInit2(&deflate.z, options_.level, Z_DEFLATED, -MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
        deflate.open = true;
    }
    std::vector<unsigned char> in(streamPiece), out(store ? 0 : streamPiece);
    uint32_t crc = 0;
    uint64_t size = 0, sinceIdle = 0;
    auto put = [&](unsigned char* data, size_t length) {
        if (encrypt)
            encrypt->Encrypt(data, length);
        output_.append(data, length);
    };
    for (bool end = false; !end;) {
        const ssize_t n = read(fd, in.data(), in.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failure = ZipReadFailure(errno, ZipItemKind::File);
            return false;
        }
        end = n == 0;
        crc = libdeflate_crc32(crc, in.data(), static_cast<size_t>(n));
        size += static_cast<uint64_t>(n);
        if (store) {
            put(in.data(), static_cast<size_t>(n));
        } else {
            deflate.z.next_in = in.data();
            deflate.z.avail_in = static_cast<uInt>(n);
            int status = Z_OK;
            do {
                deflate.z.next_out = out.data();
                deflate.z.avail_out = static_cast<uInt>(out.size());
                status = ::deflate(&deflate.z, end ? Z_FINISH : Z_NO_FLUSH);
                if (status == Z_STREAM_ERROR)
                    throw ZipError("Cannot deflate " + std::string(f.name));
                put(out.data(), out.size() - deflate.z.avail_out);
            } while (deflate.z.avail_out == 0 || (end && status != Z_STREAM_END));
        }
        sinceIdle += static_cast<uint64_t>(n);
        if (sinceIdle >= idleEvery) {
            sinceIdle = 0;
            StopIfRequested(options_.stop);
            if (idle_)
                idle_();
        }
    }
    f.crc = crc;
    f.size = size;
    f.compressedSize = output_.position() - dataStart;
    if (!f.zip64Local && (f.size >= full32 || f.compressedSize >= full32)) {
        failure = "grew beyond 4 GiB while it was read";
        return false;
    }
    return true;
}

bool MemberWriter::writeStreamed(std::string_view name, const std::string& path, bool store,
                                 bool& changedWhileRead, std::string& failure) {
    struct stat st {};
    int systemError = 0;
    const int fd = OpenRegularFile(path, st, systemError);
    if (fd < 0) {
        failure = ZipReadFailure(systemError, ZipItemKind::File);
        return false;
    }
    FileCloser closer{fd};
    ZipHeaderFields f = fieldsFor(name, ZipItemKind::File, st.st_mode, st.st_mtime);
    f.zip64Local = static_cast<uint64_t>(st.st_size) >= zip64From;
    f.method = store ? 0 : 8;
    f.flags |= (store ? 0 : ZipDeflateFlags(options_.level)) |
               (encryption_ ? encryptedFlag | descriptorFlag : 0);
    f.isStoredFile = store && !encryption_;
    AppendZipLocalHeader(output_.buffer(), f);
    if (!stream(fd, f, store, failure)) {
        output_.rollBack(f.localOffset);
        return false;
    }
    struct stat after {};
    changedWhileRead = fstat(fd, &after) == 0 && ChangedSince(st, after);
    if (encryption_)
        AppendZipDataDescriptor(output_.buffer(), f);
    // The local header with the CRC and sizes now known.
    std::vector<unsigned char> header;
    AppendZipLocalHeader(header, f);
    output_.patch(f.localOffset, header);
    output_.flushIfFull();
    members_.push_back(f);
    return true;
}

void MemberWriter::finish() {
    const uint64_t directoryOffset = output_.position();
    for (const ZipHeaderFields& f : members_) {
        AppendZipCentralHeader(output_.buffer(), f);
        output_.flushIfFull();
    }
    const uint64_t directorySize = output_.position() - directoryOffset;
    AppendZipDirectoryEnd(output_.buffer(), members_.size(), directoryOffset, directorySize);
}

} // namespace

void WriteNewZipArchive(const std::string& archivePath, const std::vector<ZipAddItem>& items,
                        const ZipAddOptions& options, unsigned workers,
                        const ZipAddProgress& progress, const ZipAddIdle& idle,
                        ZipAddResult& result) {
    // The names as stored: a folder's ends in '/'.
    std::deque<std::string> folderNames;
    std::vector<std::string_view> names;
    names.reserve(items.size());
    for (const ZipAddItem& item : items) {
        if (item.kind == ZipItemKind::Folder &&
            (item.entryName.empty() || item.entryName.back() != '/'))
            names.push_back(folderNames.emplace_back(item.entryName + "/"));
        else
            names.push_back(item.entryName);
    }
    // Which item each member comes from: of items with one name, the later one, in the place
    // of the first.
    std::vector<size_t> members(items.size());
    {
        std::vector<size_t> byName(items.size());
        std::iota(byName.begin(), byName.end(), size_t{0});
        std::sort(byName.begin(), byName.end(), [&](size_t a, size_t b) {
            return names[a] != names[b] ? names[a] < names[b] : a < b;
        });
        std::iota(members.begin(), members.end(), size_t{0});
        constexpr size_t dropped = SIZE_MAX;
        for (size_t i = 0; i < byName.size();) {
            size_t j = i + 1;
            while (j < byName.size() && names[byName[j]] == names[byName[i]])
                members[byName[j++]] = dropped;
            members[byName[i]] = byName[j - 1];
            i = j;
        }
        std::erase(members, dropped);
    }
    std::vector<ZipPrepareSource> sources;
    sources.reserve(members.size());
    std::vector<const ZipPrepareSource*> toPrepare;
    toPrepare.reserve(members.size());
    for (size_t m : members) {
        sources.push_back({items[m].sourcePath, items[m].kind});
        toPrepare.push_back(&sources.back());
    }

    ArchiveOutput output(archivePath);
    MemberWriter writer(output, options, idle);
    ZipPreparePipeline pipeline(std::move(toPrepare), options.level, options.password, workers);
    for (size_t k = 0; k < members.size(); ++k) {
        const ZipAddItem& item = items[members[k]];
        const std::string_view name = names[members[k]];
        StopIfRequested(options.stop);
        if (progress)
            progress(k + 1, members.size());
        PreparedZipData data = pipeline.take(k, idle);
        std::string failure;
        if (name.size() > 0xFFFF) {
            failure = "the name is too long for a ZIP archive";
        } else if (!data.ok) {
            failure = ZipReadFailure(data.systemError, item.kind);
        } else if (data.form != ZipDataForm::Streamed) {
            writer.writePrepared(name, item.kind, data);
            if (data.changedWhileRead)
                result.changedWhileRead.push_back(item.sourcePath);
        } else {
            bool changed = false;
            if (writer.writeStreamed(name, item.sourcePath, data.store, changed, failure) &&
                (changed || data.changedWhileRead))
                result.changedWhileRead.push_back(item.sourcePath);
        }
        if (!failure.empty())
            result.skipped.push_back({item.sourcePath, failure});
    }
    if (writer.count() == 0)
        return; // nothing to write: whatever is on disk stays as it was
    writer.finish();
    StopIfRequested(options.stop);
    output.commit();
    result.added = writer.count();
}

} // namespace vd
