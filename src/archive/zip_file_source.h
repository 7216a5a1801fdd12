#pragma once

#include "zip_prepared_data.h"

#include <zip.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

namespace vd {

// What a member's source asks of the writer, shared by all members of an archive: each call
// names the member by the slot the writer gave it. Every call comes on the thread that closes the
// archive, from inside libzip.
struct ZipFileSourceHooks {
    std::function<void(size_t slot)> started;            // libzip starts on the member's data
    std::function<PreparedZipData(size_t slot)> prepare; // its data, read and compressed ahead
    // Sets the member's method (stored or deflated), time and encryption (by libzip, or none
    // for data encrypted already); false when that failed.
    std::function<bool(size_t slot, bool store, time_t mtime, bool encryptedAlready)> choose;
    // Marks the member encrypted once libzip has settled on copying its encrypted data as it is.
    std::function<bool(size_t slot)> markEncrypted;
    std::function<void()> idle; // now and then while a large file is streamed
    uint16_t deflateFlags = 0;  // general-purpose bits 1-2 of a deflated member
};

// The data of one item on disk (a file, a link's target, a folder's nothing) as a libzip source.
// When libzip first asks about the member, the source takes the item's data, prepared ahead by a
// worker: a raw deflate stream with its size and CRC, which libzip writes as it is (and encrypts
// when asked), or the bytes to store. A file too large to hold is opened only while libzip reads
// it, so thousands of members never hold thousands of open files. Every failure stays with the
// member it belongs to: the writer can tell which item could not be read and leave just that one
// out. An archive may have millions of members, all alive until it is written: each keeps only
// what libzip may still ask about once it has read the member, and lets its data go then.
class ZipFileSource {
public:
    // hooks must outlive the source.
    ZipFileSource(ZipPrepareSource source, const ZipFileSourceHooks& hooks, size_t slot);
    ~ZipFileSource();
    ZipFileSource(const ZipFileSource&) = delete;
    ZipFileSource& operator=(const ZipFileSource&) = delete;

    // A new libzip source reading this item; the object must outlive it. Null on failure.
    zip_source_t* create(zip_error_t* error);

    const ZipPrepareSource& source() const { return source_; }
    // Whether reading failed, and why.
    bool failed() const { return failed_; }
    // Whether the file's size or time changed while it was read: the member may mix old and new
    // data.
    bool changedWhileRead() const { return changedWhileRead_; }
    const std::string& failure() const { return failure_; }

private:
    static zip_int64_t callback(void* state, void* data, zip_uint64_t length,
                                zip_source_cmd_t command);
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t fail(int zipError, int systemError);
    bool prepare();
    zip_int64_t stat(void* data, zip_uint64_t length);
    zip_int64_t attributes(void* data, zip_uint64_t length);
    zip_int64_t read(void* data, zip_uint64_t length);
    void closeFile();

    ZipPrepareSource source_;
    const ZipFileSourceHooks& hooks_;
    size_t slot_;
    PreparedZipData data_;
    size_t position_ = 0;      // in data_'s buffer
    uint64_t sinceIdle_ = 0;   // bytes streamed since idle was last called
    off_t openedSize_ = 0;     // the streamed file as it was when opened
    timespec openedTime_ = {}; // (its modification time)
    int fd_ = -1;              // a streamed file while libzip reads it
    bool prepared_ = false;
    bool changedWhileRead_ = false;
    bool failed_ = false;
    zip_error_t error_;
    std::string failure_;
};

// Whether the item is there as its kind and can be read: a regular file that opens for reading,
// a folder, a link whose target can be read. On failure reason says why.
bool CanReadItem(const ZipPrepareSource& source, std::string& reason);

} // namespace vd
