#pragma once

#include <cstdio>
#include <string>

namespace vd {

// The job's list file: the files RAR is to archive, one full path per line. It is closed when
// the object goes, so a job that stops at any step leaves it closed.
class ListFile {
public:
    ListFile() = default;
    ~ListFile() { Close(); }
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;

    // Creates the file afresh (truncating an old one) and clears the write-failed flag; false
    // when it cannot be created.
    bool Create(const std::string& path);
    // Appends one line. A line that cannot be written, or a name holding a line break (which a
    // line-based list cannot carry), sets the write-failed flag.
    void WriteLine(const std::string& text);
    // Closes the file. Lines still buffered that cannot reach the disk set the write-failed flag:
    // a list cut short would leave files out of the archive without a word.
    void Close();

    bool IsOpen() const { return file_ != nullptr; }
    bool WriteFailed() const { return writeFailed_; }

private:
    std::FILE* file_ = nullptr;
    bool writeFailed_ = false;
};

} // namespace vd
