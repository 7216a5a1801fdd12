#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vd {

class UserInterface;

// Creates a file afresh for writing, readable by its owner only: whatever has the name already
// (an old file, or a link planted there) is removed first and the new file is created
// exclusively, so that nothing is ever written through a link. Null when it cannot be created.
std::FILE* CreateFreshFile(const std::string& path);

// The job's list file: the files RAR is to archive, one full path per line. It is closed when
// the object goes, so a job that stops at any step leaves it closed.
class ListFile {
public:
    ListFile() = default;
    ~ListFile() { Close(); }
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;

    // Creates the file afresh (see CreateFreshFile) and clears the write-failed flag and the
    // unlisted names; false when it cannot be created.
    bool Create(const std::string& path);
    // Appends one line. A name holding a line break cannot be one line of the list: it is not
    // written but kept in Unlisted, and false is returned. A line that cannot be written sets
    // the write-failed flag.
    bool WriteLine(const std::string& text);
    // Closes the file. Lines still buffered that cannot reach the disk set the write-failed flag:
    // a list cut short would leave files out of the archive without a word.
    void Close();

    bool IsOpen() const { return file_ != nullptr; }
    bool WriteFailed() const { return writeFailed_; }
    // The names WriteLine left out, in order.
    const std::vector<std::string>& Unlisted() const { return unlisted_; }

private:
    std::FILE* file_ = nullptr;
    bool writeFailed_ = false;
    std::vector<std::string> unlisted_;
};

// Tells the user which files were left out of the list file, their line breaks shown as \n and
// \r: "2 files have line breaks in their names and were not archived". Nothing for none.
void ReportUnlistedFiles(UserInterface& ui, const std::vector<std::string>& names);

} // namespace vd
