/*
 * Serves byte ranges of one regular file from a buffer that is refilled with pread when a request
 * falls outside it. open must succeed first, as it sets the descriptor and the size that read
 * checks against. The descriptor stays with the object until the destructor closes it, even when
 * open rejects the file type.
 */
#include "file_window.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vd {

namespace {
constexpr size_t WindowSize = 64 * 1024;
}

FileWindow::~FileWindow() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileWindow::open(const std::string& path, std::string& error) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    size_ = static_cast<uint64_t>(st.st_size);
    return true;
}

const unsigned char* FileWindow::read(uint64_t offset, size_t length) {
    // Comparing length with size_ - offset, after offset is known to be within the file, avoids
    // the overflow that offset + length could cause.
    if (fd_ < 0 || offset > size_ || length > size_ - offset)
        return nullptr;
    if (offset >= bufferStart_ && offset - bufferStart_ + length <= bufferLength_)
        return buffer_.data() + (offset - bufferStart_);
    // Reads at least a full window but stops at the end of the file: with 10000 bytes left, a
    // 30-byte request loads 10000.
    size_t want =
        static_cast<size_t>(std::min<uint64_t>(std::max(length, WindowSize), size_ - offset));
    if (buffer_.size() < want)
        buffer_.resize(want);
    size_t got = 0;
    while (got < want) {
        ssize_t n =
            ::pread(fd_, buffer_.data() + got, want - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    // A short read is recorded too, so a later, smaller request can still be met from the bytes
    // that arrived.
    bufferStart_ = offset;
    bufferLength_ = got;
    return got >= length ? buffer_.data() : nullptr;
}

} // namespace vd
