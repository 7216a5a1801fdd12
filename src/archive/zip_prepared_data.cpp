#include "zip_prepared_data.h"

#include "long_path.h"
#include "zip_traditional_encryption.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vd {

namespace {

// Bytes at the start of a file that a trial compresses: as many as deflate looks back, so that
// repeats as far apart as deflate can use show.
constexpr size_t trialSize = 32u << 10;

// Bytes at the start of a file whose values are counted to tell noise.
constexpr size_t noiseSample = 16u << 10;

// The order-0 entropy, in bits a byte, of n bytes with these counts of their values.
double entropy(const uint32_t* counts, size_t n) {
    double bits = 0;
    for (size_t v = 0; v < 256; ++v)
        if (counts[v] != 0) {
            const double p = static_cast<double>(counts[v]) / static_cast<double>(n);
            bits -= p * std::log2(p);
        }
    return bits;
}

// Adds the counts of the bytes' values to counts. Counted in four tables in turn, so that runs of
// one value (spaces in text) do not make every increment wait for the one before.
void addCounts(const unsigned char* data, size_t n, uint32_t (&counts)[256]) {
    uint32_t part[4][256] = {};
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++part[0][data[i]];
        ++part[1][data[i + 1]];
        ++part[2][data[i + 2]];
        ++part[3][data[i + 3]];
    }
    for (; i < n; ++i)
        ++part[0][data[i]];
    for (size_t v = 0; v < 256; ++v)
        counts[v] += part[0][v] + part[1][v] + part[2][v] + part[3][v];
}

// What a count of the values of a file's first bytes says.
enum class ByteSpread {
    // Huffman coding alone gains: an order-0 entropy of 7.9 bits a byte or less over the first
    // 16 KiB, or fewer than 4 KiB to judge by.
    Skewed,
    // Spread like noise over the first 16 KiB: Huffman coding gains at most about 1 %. Random
    // data comes out at 7.95 and more from 4 KiB on (at 16 KiB, 7.99).
    Noise,
    // Noise, and so even over all the bytes a trial would compress that coding them one by one
    // could gain at most 24 bytes and 0.25 %: less than deflate's table of codes for them costs.
    // Random bytes are uneven by chance, so their entropy falls short of 8 bits by about
    // 255 / (2 n ln 2) bits a byte: about 23 bytes in all, whatever their number n.
    Flat,
};

ByteSpread byteSpread(const unsigned char* data, size_t length) {
    const size_t sample = std::min(length, noiseSample);
    if (sample < 4096)
        return ByteSpread::Skewed;
    uint32_t counts[256] = {};
    addCounts(data, sample, counts);
    if (entropy(counts, sample) <= 7.9)
        return ByteSpread::Skewed;
    const size_t n = std::min(length, trialSize);
    addCounts(data + sample, n - sample, counts);
    const double gain = static_cast<double>(n) * (8 - entropy(counts, n)) / 8;
    return gain <= 24 + static_cast<double>(n) / 400 ? ByteSpread::Flat : ByteSpread::Noise;
}

// Whether the first bytes shrink at all when deflated by the compressor.
bool shrinks(libdeflate_compressor* compressor, const unsigned char* data, size_t length,
             std::vector<unsigned char>& scratch) {
    const size_t n = std::min(length, trialSize);
    if (n < 2)
        return false;
    scratch.resize(n);
    return libdeflate_deflate_compress(compressor, data, n, scratch.data(), n - 1) != 0;
}

// A random 32-bit value for each byte value, for the rolling hash below.
constexpr std::array<uint32_t, 256> makeGearTable() {
    std::array<uint32_t, 256> table{};
    uint64_t x = 0x9E3779B97F4A7C15u;
    for (uint32_t& value : table) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        value = static_cast<uint32_t>(x >> 32);
    }
    return table;
}
constexpr std::array<uint32_t, 256> gearTable = makeGearTable();

// How often runs of 4 bytes or more repeat in the first bytes (as many as a trial compresses).
enum class Repeats {
    // Many times, as in data made of blocks repeated with changes, or of a few thousand distinct
    // words: deflate shrinks it, with no trial needed.
    Often,
    // Never where looked: what deflate gains there it gains from the bytes' values alone.
    None,
    // A few times, or the positions looked at were too many to tell: left to a trial.
    Some,
};

// Far cheaper than a trial: a rolling hash of the last 4 bytes (each byte shifts in 8 bits),
// looked up in a small table only where its top 5 bits are zero. That picks 1 position in 32 by
// content alone, so both copies of a repeat pick the same. Four bytes, as a match of four pays
// in deflate where its distance is short or its words are few.
Repeats findRepeats(const unsigned char* data, size_t length) {
    constexpr size_t slots = 4096; // four times the positions 32 KiB picks on average
    constexpr unsigned enough = 10;
    uint32_t seen[slots] = {}; // 0: free
    const size_t n = std::min(length, trialSize);
    uint32_t hash = 0;
    unsigned repeats = 0;
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        hash = (hash << 8) + gearTable[data[i]];
        if (hash >> 27 != 0 || i < 3)
            continue;
        size_t slot = static_cast<size_t>((hash * 0x9E3779B1u) >> 20);
        while (seen[slot] != 0 && seen[slot] != hash)
            slot = (slot + 1) % slots;
        if (seen[slot] == hash) {
            if (++repeats == enough)
                return Repeats::Often;
        } else if (++kept == slots / 2) {
            return Repeats::Some; // picks twice the positions noise does
        } else {
            seen[slot] = hash;
        }
    }
    return repeats == 0 ? Repeats::None : Repeats::Some;
}

// Whether deflating the bytes could pay. Data with skewed byte values always can. Data that
// looks like noise to a byte count (compressed or encrypted data, but also databases, object
// files and PDFs, whose values are spread evenly yet whose blocks repeat a few kilobytes apart)
// is worth it when its first part repeats often, and not when that part never repeats and its
// values are as even as chance makes them. Anything between is judged by a fast trial on that
// part: it sees what deflate sees, at a fraction of its time, but costs many times the counts.
bool worthDeflating(ZipCompressors& compressors, const unsigned char* data, size_t length) {
    const ByteSpread spread = byteSpread(data, length);
    if (spread == ByteSpread::Skewed)
        return true;
    switch (findRepeats(data, length)) {
    case Repeats::Often:
        return true;
    case Repeats::None:
        if (spread == ByteSpread::Flat)
            return false;
        break;
    case Repeats::Some:
        break;
    }
    return shrinks(compressors.trial(), data, length, compressors.scratch());
}

constexpr size_t storedBlockSize = 65535;

// The bytes as a deflate stream of stored blocks; returns its length.
size_t storeInBlocks(const unsigned char* in, size_t length, unsigned char* out) {
    size_t written = 0;
    size_t done = 0;
    do {
        const size_t n = std::min(length - done, storedBlockSize);
        const bool last = done + n == length;
        out[written++] = last ? 1 : 0; // BFINAL, then BTYPE 00: stored
        out[written++] = static_cast<unsigned char>(n & 0xFF);
        out[written++] = static_cast<unsigned char>(n >> 8);
        out[written++] = static_cast<unsigned char>(~n & 0xFF);
        out[written++] = static_cast<unsigned char>((~n >> 8) & 0xFF);
        std::memcpy(out + written, in + done, n);
        written += n;
        done += n;
    } while (done < length);
    return written;
}

struct FileCloser {
    int fd;
    ~FileCloser() { close(fd); }
};

// Reads up to want bytes at the current position; the count read (short only at the end), or
// -1 with errno set. A read that comes back short once at least `expected` bytes are in is taken
// for the end without asking again: a regular file's read is short only there, and a file that
// grows after it shows in its size when the caller looks again. With nothing expected (files in
// /proc say 0 and give their text a page at a time) the reads go on to the end.
ssize_t readFully(int fd, unsigned char* out, size_t want, size_t expected = 0) {
    size_t got = 0;
    while (got < want) {
        ssize_t n = read(fd, out + got, want - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
        if (expected > 0 && got >= expected && got < want)
            break;
    }
    return static_cast<ssize_t>(got);
}

} // namespace

int LibdeflateLevel(int zipLevel) {
    return zipLevel <= 5 ? std::max(zipLevel, 1) : zipLevel <= 6 ? 6 : 7;
}

ZipCompressors::ZipCompressors(int zipLevel)
    : compressor_(libdeflate_alloc_compressor(LibdeflateLevel(zipLevel))),
      trial_(libdeflate_alloc_compressor(1)) {
    if (!compressor_ || !trial_) {
        libdeflate_free_compressor(compressor_);
        libdeflate_free_compressor(trial_);
        throw std::bad_alloc();
    }
}

ZipCompressors::~ZipCompressors() {
    libdeflate_free_compressor(compressor_);
    libdeflate_free_compressor(trial_);
}

std::vector<unsigned char>& ZipCompressors::scratch() {
    return scratch_;
}

void ZipCompressors::trimScratch() {
    // One large file must not keep its room for the rest of the job.
    if (scratch_.capacity() > scratchKept)
        std::vector<unsigned char>().swap(scratch_);
}

int OpenRegularFile(const std::string& path, struct stat& st, int& systemError) {
    // O_NONBLOCK keeps a FIFO from stalling the open; reads of a regular file ignore it.
    // O_NOFOLLOW: a file replaced by a link since the tree was read is not followed.
    int fd = OpenLongPath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        systemError = errno;
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        systemError = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        return -1;
    }
    return fd;
}

std::string ZipReadFailure(int systemError, ZipItemKind kind) {
    if (systemError == EINVAL)
        return kind == ZipItemKind::Link ? "not a symbolic link" : "not a regular file";
    if (systemError == ELOOP && kind == ZipItemKind::File)
        return "a symbolic link";
    return std::strerror(systemError);
}

namespace {

// Deflates (or stores) the bytes read into in, which holds capacity bytes. The stream is made in
// the compressors' scratch room, which takes the input's length, then copied into a buffer of its
// own size: what waits for the writer is no larger than what it will write.
PreparedZipData compress(PreparedZipData data, std::unique_ptr<unsigned char[]> in, size_t length,
                         size_t capacity, ZipCompressors& compressors,
                         const ZipTraditionalEncryption* encryption) {
    data.size = length;
    data.crc = libdeflate_crc32(0, in.get(), length);
    const size_t header = encryption ? ZipTraditionalEncryption::headerSize : 0;
    std::vector<unsigned char>& scratch = compressors.scratch();
    size_t n = 0;
    if (length > 1 && worthDeflating(compressors, in.get(), length)) {
        // The output may use at most one byte less than the input; when deflate needs more, the
        // compressor gives up and the file is stored.
        scratch.resize(length - 1);
        n = libdeflate_deflate_compress(compressors.compressor(), in.get(), length, scratch.data(),
                                        length - 1);
    }
    std::unique_ptr<unsigned char[]> out;
    if (n != 0) {
        out.reset(new unsigned char[header + n]);
        std::memcpy(out.get() + header, scratch.data(), n);
    } else if (encryption) {
        // libzip computes the CRC of stored data itself, which it cannot do once the data is
        // encrypted: the bytes go into deflate's stored blocks instead, at 5 bytes in 64 KiB.
        const size_t blocks = std::max<size_t>(1, (length + storedBlockSize - 1) / storedBlockSize);
        out.reset(new unsigned char[header + length + 5 * blocks]);
        n = storeInBlocks(in.get(), length, out.get() + header);
    }
    compressors.trimScratch();
    if (n != 0) {
        if (encryption)
            encryption->Encrypt(out.get(), header + n, static_cast<uint8_t>(data.crc >> 24));
        data.form = ZipDataForm::Deflated;
        data.encrypted = encryption != nullptr;
        data.buffer = std::move(out);
        data.length = header + n;
        data.capacity = data.length;
        return data;
    }
    data.form = ZipDataForm::Stored;
    data.buffer = std::move(in);
    data.length = length;
    data.capacity = capacity;
    return data;
}

// A folder or a link, from lstat and readlink.
PreparedZipData prepareFolderOrLink(const ZipPrepareSource& source, ZipCompressors& compressors,
                                    const ZipTraditionalEncryption* encryption) {
    PreparedZipData data;
    struct stat st {};
    if (StatLongPath(source.path, st, false) != 0) {
        data.systemError = errno;
        return data;
    }
    const bool folder = source.kind == ZipItemKind::Folder;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISLNK(st.st_mode)) {
        data.systemError = folder ? ENOTDIR : EINVAL;
        return data;
    }
    data.mtime = st.st_mtime;
    data.mode = st.st_mode;
    if (folder) {
        data.ok = true;
        data.form = ZipDataForm::Stored;
        return data;
    }
    std::string target;
    if (!ReadLinkLongPath(source.path, target)) {
        data.systemError = errno;
        return data;
    }
    data.ok = true;
    std::unique_ptr<unsigned char[]> in(new unsigned char[target.size() + 1]);
    std::memcpy(in.get(), target.data(), target.size());
    return compress(std::move(data), std::move(in), target.size(), target.size() + 1, compressors,
                    encryption);
}

} // namespace

bool ChangedSince(const struct stat& before, const struct stat& after) {
    return before.st_size != after.st_size || before.st_mtim.tv_sec != after.st_mtim.tv_sec ||
           before.st_mtim.tv_nsec != after.st_mtim.tv_nsec;
}

PreparedZipData PrepareZipData(const ZipPrepareSource& source, ZipCompressors& compressors,
                               const ZipTraditionalEncryption* encryption, size_t memoryLimit) {
    if (source.kind != ZipItemKind::File)
        return prepareFolderOrLink(source, compressors, encryption);
    PreparedZipData data;
    struct stat st {};
    const int fd = OpenRegularFile(source.path, st, data.systemError);
    if (fd < 0)
        return data;
    FileCloser closer{fd};
    data.mtime = st.st_mtime;
    data.mode = st.st_mode;

    // Read to the end, not just the size stat gave: files grow, and some (in /proc) say 0.
    const auto statSize = static_cast<uint64_t>(st.st_size);
    size_t capacity = statSize < memoryLimit ? static_cast<size_t>(statSize) + 1 : 0;
    std::unique_ptr<unsigned char[]> in;
    size_t length = 0;
    while (capacity > 0) {
        if (!in) {
            in.reset(new unsigned char[capacity]);
        } else {
            auto bigger = std::unique_ptr<unsigned char[]>(new unsigned char[capacity]);
            std::memcpy(bigger.get(), in.get(), length);
            in = std::move(bigger);
        }
        const size_t expected = statSize > length ? static_cast<size_t>(statSize) - length : 0;
        const ssize_t got = readFully(fd, in.get() + length, capacity - length, expected);
        if (got < 0) {
            data.systemError = errno;
            return data;
        }
        length += static_cast<size_t>(got);
        if (length < capacity)
            break;
        capacity = capacity >= memoryLimit ? 0 : std::min(capacity * 2, memoryLimit + 1);
    }
    data.ok = true;
    struct stat after {};
    data.changedWhileRead = fstat(fd, &after) == 0 && ChangedSince(st, after);

    if (capacity == 0) {
        // Streamed. Its first part decides between deflating and storing.
        unsigned char trial[trialSize];
        if (!in) {
            const ssize_t got = readFully(fd, trial, trialSize);
            if (got < 0) {
                data.ok = false;
                data.systemError = errno;
                return data;
            }
            data.store = !worthDeflating(compressors, trial, static_cast<size_t>(got));
        } else {
            data.store = !worthDeflating(compressors, in.get(), length);
        }
        compressors.trimScratch();
        return data;
    }
    return compress(std::move(data), std::move(in), length, capacity, compressors, encryption);
}

} // namespace vd
