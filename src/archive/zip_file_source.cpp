#include "zip_file_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vd {

namespace {

// Opens without blocking (a FIFO never stalls the writer) and only regular files.
int openRegular(const std::string& path, int& systemError) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        systemError = errno;
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        systemError = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

bool CanReadRegularFile(const std::string& path, std::string& reason) {
    int systemError = 0;
    int fd = openRegular(path, systemError);
    if (fd < 0) {
        reason = systemError == EINVAL ? "not a regular file" : std::strerror(systemError);
        return false;
    }
    close(fd);
    return true;
}

ZipFileSource::ZipFileSource(std::string path, StartedFn started)
    : path_(std::move(path)), started_(std::move(started)) {
    zip_error_init(&error_);
}

ZipFileSource::~ZipFileSource() {
    if (fd_ >= 0)
        close(fd_);
    zip_error_fini(&error_);
}

zip_source_t* ZipFileSource::create(zip_error_t* error) {
    return zip_source_function_create(&ZipFileSource::callback, this, error);
}

void ZipFileSource::clearFailure() {
    failed_ = false;
    failure_.clear();
    zip_error_fini(&error_);
    zip_error_init(&error_);
}

zip_int64_t ZipFileSource::callback(void* state, void* data, zip_uint64_t length,
                                    zip_source_cmd_t command) {
    return static_cast<ZipFileSource*>(state)->handle(data, length, command);
}

zip_int64_t ZipFileSource::fail(int zipError, int systemError) {
    zip_error_set(&error_, zipError, systemError);
    failed_ = true;
    failure_ = systemError == EINVAL && zipError == ZIP_ER_OPEN ? "not a regular file"
               : systemError != 0                               ? std::strerror(systemError)
                                                                : zip_error_strerror(&error_);
    return -1;
}

zip_int64_t ZipFileSource::handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
    case ZIP_SOURCE_OPEN: {
        int systemError = 0;
        fd_ = openRegular(path_, systemError);
        if (fd_ < 0)
            return fail(ZIP_ER_OPEN, systemError);
        if (started_) {
            // libzip is C: nothing may be thrown through it.
            try {
                started_();
            } catch (...) {
                return fail(ZIP_ER_INTERNAL, 0);
            }
        }
        return 0;
    }
    case ZIP_SOURCE_READ: {
        for (;;) {
            ssize_t n = read(fd_, data, length);
            if (n >= 0)
                return n;
            if (errno != EINTR)
                return fail(ZIP_ER_READ, errno);
        }
    }
    case ZIP_SOURCE_CLOSE:
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        return 0;
    case ZIP_SOURCE_STAT: {
        if (length < sizeof(zip_stat_t))
            return fail(ZIP_ER_INVAL, 0);
        struct stat st {};
        if ((fd_ >= 0 ? fstat(fd_, &st) : stat(path_.c_str(), &st)) != 0)
            return fail(ZIP_ER_READ, errno);
        auto* out = static_cast<zip_stat_t*>(data);
        zip_stat_init(out);
        out->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        out->size = static_cast<zip_uint64_t>(st.st_size);
        // libzip stores this as the local DOS date-time of the member.
        out->mtime = st.st_mtime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        if (length < sizeof(zip_file_attributes_t))
            return fail(ZIP_ER_INVAL, 0);
        struct stat st {};
        if ((fd_ >= 0 ? fstat(fd_, &st) : stat(path_.c_str(), &st)) != 0)
            return fail(ZIP_ER_READ, errno);
        auto* attributes = static_cast<zip_file_attributes_t*>(data);
        attributes->valid |=
            ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES;
        attributes->host_system = ZIP_OPSYS_UNIX;
        attributes->external_file_attributes = static_cast<zip_uint32_t>(st.st_mode) << 16;
        return sizeof(zip_file_attributes_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace vd
