#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vd {

// Read-only random access to a file through one buffered window, for walking archive headers:
// forward reads that land in the window cost no system call, and the memory held is that of the
// largest single request (at least 64 KiB), never the file.
class FileWindow {
public:
    FileWindow() = default;
    ~FileWindow();
    FileWindow(const FileWindow&) = delete;
    FileWindow& operator=(const FileWindow&) = delete;

    // Opens a regular file; on failure error says why and false is returned.
    bool open(const std::string& path, std::string& error);
    uint64_t size() const { return size_; }

    // The bytes [offset, offset + length), valid until the next call; nullptr when that range
    // does not lie inside the file or cannot be read.
    const unsigned char* read(uint64_t offset, size_t length);

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    std::vector<unsigned char> buffer_;
    uint64_t bufferStart_ = 0;
    size_t bufferLength_ = 0;
};

} // namespace vd
