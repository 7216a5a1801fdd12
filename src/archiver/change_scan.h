#pragma once

#include "catalogue.h"

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vd {

class UserInterface;

enum class ScanMode {
    ListAll, // base job: every file
    Changes, // incremental job: files new to the catalogue or changed against it
};

struct ScanOptions {
    std::string searchPath; // absolute folder where the walk starts
    bool recursive = true;
    ScanMode mode = ScanMode::Changes;
    std::string excludedExtensions;        // trimmed and upper-cased field text
    std::vector<std::string> excludedDirs; // from ParseExcludeDirs
    const TMyRecList* catalogue = nullptr; // sorted; used in change mode
    // A file never collected, by device and inode: the archive being written, which may lie in
    // the folder it archives.
    bool hasSkipFile = false;
    dev_t skipDevice = 0;
    ino_t skipInode = 0;
};

// The relative name of a file: its absolute path without the leading separator, which is how
// archivers store absolute paths ("/data/sub/f.txt" gives "data/sub/f.txt").
std::string RelativeName(std::string_view fullPath);

// The change rule: the catalogue lacks the name, or its record has another size, or the file is
// more than two hours (exactly 1/12 day) newer than the record. A file older than its archived
// copy, or newer by two hours at most, is unchanged.
bool FileIsNewOrChanged(const TMyRecList& catalogue, std::string_view relativeName, uint64_t size,
                        double time);

// The walk over the search path that decides what goes into the archive. Each collected file's
// relative name goes to collect; the count is returned by Run.
class ChangeScan {
public:
    using CollectFn = std::function<void(const std::string& relativeName)>;

    ChangeScan(UserInterface& ui, ScanOptions options, CollectFn collect);

    // Walks depth first in the order the file system lists each folder: files in it, and its
    // subfolders when recursive (excluded folders are entered too). Hidden files count like any
    // other; folder links are followed, but never into a folder already on the way down, so a
    // link back to an ancestor cannot make the walk endless. Entries that are neither files nor
    // folders (sockets, pipes, devices, dangling links) are left out. A folder that cannot be
    // read yields nothing. Events are processed once after every folder.
    size_t Run();

private:
    struct Entry {
        std::string name;
        bool isFolder = false;
        uint64_t size = 0;
        double time = 0;
        dev_t device = 0;
        ino_t inode = 0;
    };

    void ScanFolder(const std::string& path);
    bool readFolder(const std::string& path, std::vector<Entry>& entries);
    void considerFile(const std::string& relative, const Entry& entry);

    UserInterface& ui_;
    ScanOptions options_;
    CollectFn collect_;
    size_t collected_ = 0;
    // Device and inode of every folder from the start down to the current one.
    std::vector<std::pair<dev_t, ino_t>> ancestors_;
};

} // namespace vd
