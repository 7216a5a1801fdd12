#pragma once

#include "zip_writer.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

struct libdeflate_compressor;

namespace vd {

class ZipTraditionalEncryption;

// How a member's data reaches libzip.
enum class ZipDataForm {
    Deflated, // a raw deflate stream made in advance, written as it is
    Stored,   // the file's bytes, stored uncompressed because deflate could not shrink them
    Streamed, // too large to hold: libzip reads the file itself and deflates or stores it
};

// One item read and compressed ahead of the writer, with the facts its member needs: a file's
// bytes, a link's target, nothing for a folder.
struct PreparedZipData {
    bool ok = false;
    int systemError = 0; // when not ok: why the file could not be opened or read (EINVAL: not a
                         // regular file)
    ZipDataForm form = ZipDataForm::Streamed;
    bool store = false;     // Streamed: store it, for its first part did not shrink
    bool encrypted = false; // Deflated: the stream is encrypted, its header first
    std::unique_ptr<unsigned char[]> buffer; // Deflated: the stream; Stored: the bytes
    size_t length = 0;                       // bytes of buffer in use
    size_t capacity = 0;                     // bytes buffer holds
    uint64_t size = 0;                       // the file's length (Deflated, Stored)
    uint32_t crc = 0;                        // CRC-32 of the file's bytes (Deflated, Stored)
    time_t mtime = 0;
    mode_t mode = 0;
    bool changedWhileRead = false; // its size or time changed between opening and the end
};

// Whether a file's size or modification time differs between two looks at it.
bool ChangedSince(const struct stat& before, const struct stat& after);

// Where an item's data comes from: the path of an item held elsewhere (an archive may have
// millions of members, and each path is held once).
struct ZipPrepareSource {
    const std::string& path;
    ZipItemKind kind = ZipItemKind::File;
};

// The largest file read into memory whole; larger files are streamed.
constexpr size_t zipInMemoryLimit = 64u << 20;

// The libdeflate level for zlib's (and Info-ZIP's) level zipLevel, 1 to 9: within 0.5 % of its
// size, and faster. libdeflate's 5 comes out a little larger than zlib's 5 on text (0.3 % on the
// benchmark's), and its 6, 1 % smaller, takes a third more time there; its 7 is as small as
// zlib's 9 (within 0.05 %), which its own 9 is not.
int LibdeflateLevel(int zipLevel);

// A worker's two compressors, one at the job's level and a fast one for trials, with the room
// they compress into, kept from one file to the next.
class ZipCompressors {
public:
    // Throws std::bad_alloc when the compressors cannot be made.
    explicit ZipCompressors(int zipLevel);
    ~ZipCompressors();
    ZipCompressors(const ZipCompressors&) = delete;
    ZipCompressors& operator=(const ZipCompressors&) = delete;

    libdeflate_compressor* compressor() const { return compressor_; }
    libdeflate_compressor* trial() const { return trial_; }
    std::vector<unsigned char>& scratch();
    // Lets the scratch room go when a large file has made it large.
    void trimScratch();

private:
    static constexpr size_t scratchKept = 4u << 20;
    libdeflate_compressor* compressor_;
    libdeflate_compressor* trial_;
    std::vector<unsigned char> scratch_;
};

// Opens a regular file for reading without blocking on a FIFO, without becoming its controlling
// terminal and without following a link in its place, however long its path, with st set to its
// facts; -1 with systemError set otherwise (EINVAL: not a regular file, ELOOP: a link).
int OpenRegularFile(const std::string& path, struct stat& st, int& systemError);

// Why an item of the kind could not be read, from the system error.
std::string ZipReadFailure(int systemError, ZipItemKind kind);

// Reads the item and deflates its data with the compressors (at their level), storing it
// instead when its deflated form would be no smaller, or when it looks like noise and a trial on
// its first part finds nothing to gain. A link's data is its target (the link
// itself is never followed), a folder has none and is never encrypted; the times and modes are
// those of the link or folder itself. With encryption given, the deflate stream is encrypted,
// and data that would be stored goes into a stream of deflate's stored blocks, so that it can be
// encrypted here too. Files above memoryLimit, or that grow beyond it while read, are left to be
// streamed; of those only the first part is compressed, to decide whether deflating is worth it.
PreparedZipData PrepareZipData(const ZipPrepareSource& source, ZipCompressors& compressors,
                               const ZipTraditionalEncryption* encryption = nullptr,
                               size_t memoryLimit = zipInMemoryLimit);

} // namespace vd
