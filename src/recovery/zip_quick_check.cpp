#include "zip_quick_check.h"

#include "processors.h"
#include "zip_central_directory.h"
#include "zip_member_unpacker.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vd {

namespace {

// Members up to this size are read and inflated whole in memory; larger ones go through
// libzip's stream, so that a worker's buffers stay within a few times this much.
constexpr uint64_t wholeLimit = 32u << 20;

constexpr uint16_t encryptedFlag = 1;

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            close(fd);
    }
};

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// Whether libzip sees the member as the directory record says: same method, sizes and CRC, and
// no encryption. The data checks below hold the data against the record; libzip holds it
// against its own view, which must therefore be the same.
bool libzipAgrees(zip_t* archive, zip_uint64_t index, const ZipCentralRecord& r) {
    zip_stat_t st;
    zip_stat_init(&st);
    constexpr zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                    ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    return zip_stat_index(archive, index, 0, &st) == 0 && (st.valid & needed) == needed &&
           st.size == r.size && st.comp_size == r.compressedSize && st.crc == r.crc &&
           st.comp_method == r.method && st.encryption_method == ZIP_EM_NONE;
}

// Memory that only grows, at least twofold, and is never cleared: each read overwrites what it
// fills, and zeroing fresh pages or faulting them in again and again would cost about as much
// as the check itself.
class Buffer {
public:
    unsigned char* get(uint64_t size) {
        if (size > capacity_) {
            capacity_ = std::max(size, 2 * capacity_);
            bytes_.reset(new unsigned char[capacity_]);
        }
        return bytes_.get();
    }

private:
    std::unique_ptr<unsigned char[]> bytes_;
    uint64_t capacity_ = 0;
};

// Members that lie one after the other in the file, brought in by a single read: the file's
// bytes from the first one's local header up to the next member's (or the file's end).
struct Run {
    size_t first = 0; // positions in the members' file order
    size_t last = 0;  // one past the run's last member
    uint64_t begin = 0;
    uint64_t end = 0;
};

// Cuts the members, in the order of their local headers, into runs of about this many bytes; a
// member larger than that makes a run of its own, which is read member by member.
constexpr uint64_t runBytes = 1u << 20;

std::vector<Run> cutIntoRuns(const std::vector<ZipCentralRecord>& records,
                             const std::vector<size_t>& order, uint64_t fileSize) {
    std::vector<Run> runs;
    auto startOf = [&](size_t position) {
        return position < order.size() ? std::min(records[order[position]].localOffset, fileSize)
                                       : fileSize;
    };
    for (size_t position = 0; position < order.size();) {
        Run run{position, position + 1, startOf(position), startOf(position + 1)};
        while (run.last < order.size() && startOf(run.last + 1) - run.begin <= runBytes)
            run.end = startOf(++run.last);
        runs.push_back(run);
        position = run.last;
    }
    return runs;
}

// Checks members on one thread: its own buffers, decompressor and (for very large members)
// libzip handle, which is not to be shared between threads.
class MemberChecker {
public:
    MemberChecker(const std::string& path, int fd) : path_(path), fd_(fd) {}

    // Whether every member of the run certainly reads through intact with a local header that
    // fits. A member that does not lie whole inside the run's bytes is read on its own.
    bool runIntact(const Run& run, const std::vector<ZipCentralRecord>& records,
                   const std::vector<size_t>& order) {
        const uint64_t length = run.end - run.begin;
        if (length > runBytes) {
            for (size_t position = run.first; position < run.last; ++position)
                if (!intact(order[position], records[order[position]]))
                    return false;
            return true;
        }
        unsigned char* bytes = run_.get(runBytes);
        if (!ReadFileAt(fd_, run.begin, bytes, length))
            return false;
        for (size_t position = run.first; position < run.last; ++position) {
            const ZipCentralRecord& r = records[order[position]];
            const uint64_t at = r.localOffset - run.begin;
            const uint64_t headerEnd = at + 30 + r.name.size();
            const std::optional<uint64_t> dataAt =
                headerEnd <= length ? dataOffset(bytes + at, r) : std::nullopt;
            const bool inside =
                dataAt && r.size <= wholeLimit && at + *dataAt + r.compressedSize <= length;
            if (inside ? !dataIntact(bytes + at + *dataAt, r) : !intact(order[position], r))
                return false;
        }
        return true;
    }

    // Whether the member certainly reads through intact with a local header that fits, read
    // from the file on its own.
    bool intact(zip_uint64_t index, const ZipCentralRecord& r) {
        if (!supported(r))
            return false;
        unsigned char* header = header_.get(30 + r.name.size());
        if (!ReadFileAt(fd_, r.localOffset, header, 30 + r.name.size()))
            return false;
        const std::optional<uint64_t> dataAt = dataOffset(header, r);
        if (!dataAt)
            return false;
        if (r.size > wholeLimit || r.compressedSize > wholeLimit)
            return readsThroughLibzip(index, r);
        unsigned char* packed = packed_.get(r.compressedSize);
        return ReadFileAt(fd_, r.localOffset + *dataAt, packed, r.compressedSize) &&
               dataIntact(packed, r);
    }

private:
    static bool supported(const ZipCentralRecord& r) {
        return !(r.flags & encryptedFlag) &&
               (r.method == ZIP_CM_STORE || r.method == ZIP_CM_DEFLATE);
    }

    // Where the member's data begins, counted from its local header, when the header (given with
    // the bytes of the record's name after it) fits the record as TestZipArchive requires.
    static std::optional<uint64_t> dataOffset(const unsigned char* h, const ZipCentralRecord& r) {
        if (!supported(r) || ZipLittleEndian(h + 26, 2) != r.name.size() ||
            !ZipLocalHeaderFault(h, {reinterpret_cast<const char*>(h + 30), r.name.size()}, r)
                 .empty())
            return std::nullopt;
        return 30 + r.name.size() + ZipLittleEndian(h + 28, 2);
    }

    // Whether the member's data, stored or deflated, gives its size (at most wholeLimit) and CRC
    // exactly.
    bool dataIntact(const unsigned char* packed, const ZipCentralRecord& r) {
        return unpacker_.Unpack(packed, r.compressedSize, r.method, r.size, r.crc) != nullptr;
    }

    // Reads the member through libzip's stream, as TestZipArchive does.
    bool readsThroughLibzip(zip_uint64_t index, const ZipCentralRecord& r) {
        if (!archive_) {
            int code = 0;
            archive_.reset(zip_open(path_.c_str(), ZIP_RDONLY, &code));
            if (!archive_)
                return false;
        }
        zip_file_t* file = zip_fopen_index(archive_.get(), index, 0);
        if (!file)
            return false;
        std::vector<char> buffer(1 << 16);
        uint64_t total = 0;
        bool ok = true;
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            total += static_cast<uint64_t>(n);
        }
        zip_fclose(file);
        return ok && total == r.size;
    }

    const std::string& path_;
    int fd_;
    Buffer run_;
    Buffer header_;
    Buffer packed_;
    ZipMemberUnpacker unpacker_;
    ZipPtr archive_;
};

// Whether libzip opens the archive and sees every member as the records say; TestZipArchive
// reads the archive through libzip, which must therefore agree with the workers' view of it.
bool libzipAgrees(const std::string& archivePath, const std::vector<ZipCentralRecord>& records) {
    int code = 0;
    const ZipPtr archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &code));
    if (!archive ||
        zip_get_num_entries(archive.get(), 0) != static_cast<zip_int64_t>(records.size()))
        return false;
    for (size_t i = 0; i < records.size(); ++i)
        if (!libzipAgrees(archive.get(), i, records[i]))
            return false;
    return true;
}

} // namespace

bool ZipArchiveQuicklyIntact(const std::string& archivePath, const std::function<void()>& between) {
    const Fd file{open(archivePath.c_str(), O_RDONLY | O_CLOEXEC)};
    const std::optional<std::vector<ZipCentralRecord>> records =
        file.fd < 0 ? std::nullopt : ReadZipCentralDirectory(file.fd);
    const off_t fileSize = file.fd < 0 ? -1 : lseek(file.fd, 0, SEEK_END);
    if (!records || fileSize < 0)
        return false;
    std::vector<size_t> order(records->size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return (*records)[a].localOffset < (*records)[b].localOffset;
    });
    const std::vector<Run> runs = cutIntoRuns(*records, order, static_cast<uint64_t>(fileSize));

    std::atomic<size_t> next{0};
    std::atomic<bool> doubt{false};
    std::mutex mutex;
    std::condition_variable finished;
    size_t running = 0;
    auto work = [&] {
        // A failure of the check itself only sends the archive to the full test.
        try {
            MemberChecker checker(archivePath, file.fd);
            for (size_t i = next++; i < runs.size() && !doubt; i = next++)
                if (!checker.runIntact(runs[i], *records, order))
                    doubt = true;
        } catch (const std::exception&) {
            doubt = true;
        }
        const std::lock_guard lock(mutex);
        --running;
        finished.notify_all();
    };
    const size_t workers =
        std::clamp<size_t>(UsableProcessors(), 1, std::max<size_t>(runs.size(), 1));
    std::vector<std::thread> threads;
    // Should anything below throw, the workers are stopped and joined before the stack unwinds.
    struct Joiner {
        std::vector<std::thread>& threads;
        std::atomic<bool>& stop;
        ~Joiner() {
            for (std::thread& t : threads)
                if (t.joinable()) {
                    stop = true;
                    t.join();
                }
        }
    } joiner{threads, doubt};
    for (size_t t = 0; t < workers; ++t) {
        {
            const std::lock_guard lock(mutex);
            ++running;
        }
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            const std::lock_guard lock(mutex);
            --running;
            doubt = true;
            break;
        }
    }
    // Opening the archive with libzip takes a while for many members (it converts every
    // member's time); it overlaps the workers' reading.
    if (!libzipAgrees(archivePath, *records))
        doubt = true;
    for (std::unique_lock lock(mutex); running > 0;) {
        if (!finished.wait_for(lock, std::chrono::milliseconds(100),
                               [&] { return running == 0; })) {
            lock.unlock();
            between();
            lock.lock();
        }
    }
    for (std::thread& t : threads)
        t.join();
    return !doubt;
}

} // namespace vd
