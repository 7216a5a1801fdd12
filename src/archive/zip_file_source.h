#pragma once

#include <zip.h>

#include <functional>
#include <string>

namespace vd {

// The data of one file on disk as a libzip source. libzip opens it only while it writes the
// archive, so thousands of members never hold thousands of open files, and every failure stays
// with the member it belongs to: the writer can tell which file could not be read and leave just
// that one out. A later variant may hand libzip data it has already compressed (a stat that
// reports ZIP_CM_DEFLATE with valid compressed size and CRC) without changing the writer.
class ZipFileSource {
public:
    // Called when libzip starts reading the file's data.
    using StartedFn = std::function<void()>;

    ZipFileSource(std::string path, StartedFn started);
    ~ZipFileSource();
    ZipFileSource(const ZipFileSource&) = delete;
    ZipFileSource& operator=(const ZipFileSource&) = delete;

    // A new libzip source reading this file; the object must outlive it. Null on failure.
    zip_source_t* create(zip_error_t* error);

    const std::string& path() const { return path_; }
    // Whether reading failed since the last clearFailure, and why.
    bool failed() const { return failed_; }
    const std::string& failure() const { return failure_; }
    void clearFailure();

private:
    static zip_int64_t callback(void* state, void* data, zip_uint64_t length,
                                zip_source_cmd_t command);
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t fail(int zipError, int systemError);

    std::string path_;
    StartedFn started_;
    int fd_ = -1;
    zip_error_t error_;
    bool failed_ = false;
    std::string failure_;
};

// Whether the file can be opened for reading as a regular file; on failure reason says why.
bool CanReadRegularFile(const std::string& path, std::string& reason);

} // namespace vd
