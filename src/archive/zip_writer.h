#pragma once

#include "stop_token.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vd {

enum class ZipItemKind {
    File,   // the file's data
    Folder, // a folder entry (the name gets a trailing '/'), no data
    Link,   // a symbolic link as Info-ZIP's -y stores it: Unix link type, the target as data
};

// One item to add: where it is on disk and the member name to store it under ('/' separators,
// any bytes: a name that is not UTF-8 is stored as it is, without the UTF-8 flag).
struct ZipAddItem {
    std::string sourcePath;
    std::string entryName;
    ZipItemKind kind = ZipItemKind::File;
};

struct ZipAddOptions {
    int level = 5;        // deflate level, 1 to 9
    std::string password; // not empty: traditional PKWARE encryption
    // Write a new archive over an existing one instead of adding to it. The old archive stays
    // until the new one is complete, and stays altogether when nothing could be added.
    bool replaceArchive = false;
    unsigned workers = 0; // threads that read and compress; 0: one per processor
    // A request stops the write: the archive on disk stays as it was, nothing is left beside it,
    // and AddFilesToZip throws Cancelled.
    const StopToken* stop = nullptr;
};

// A file that was left out, and why.
struct ZipSkippedFile {
    std::string sourcePath;
    std::string reason;
};

struct ZipAddResult {
    size_t added = 0; // members written from the items
    std::vector<ZipSkippedFile> skipped;
    // Files written whose size or time changed while they were read: their members may mix old
    // and new data.
    std::vector<std::string> changedWhileRead;
    // The unfinished archive a killed write of this archive had left, removed first.
    std::string abandonedWriteRemoved;
};

// Called each time the writer starts on an item's data: how many it has started in this pass and
// how many it writes in all. Adding to an archive, a pass begins again after a file failed while
// being written.
using ZipAddProgress = std::function<void(size_t started, size_t total)>;

// Called now and then (about every 50 ms) while the writer waits for the workers (checking or
// compressing files) or streams a large file, so that a window stays responsive.
using ZipAddIdle = std::function<void()>;

// Adds the items to the ZIP archive (created when missing), deflated at the given level, each
// stored with its local modification time as the DOS date-time and in UTC in Info-ZIP's extended
// timestamp, with its Unix mode and the UTF-8 flag for non-ASCII UTF-8 names, replacing a member
// of the same name. Members already in the archive stay. Links are stored as links and never
// followed: a file that turns out to be a link is left out. Paths may be of any length. Files
// whose data deflate cannot shrink (already compressed) are stored instead; with a password, in
// deflate's stored blocks, so that the workers can encrypt them too.
//
// Worker threads read and compress the files ahead of the writing; progress and idle are called
// only on the calling thread.
//
// The archive is written to a temporary file beside it and renamed over the old one only when
// complete, so a failure or a killed process leaves the previous archive as it was and never a
// half-written file under its name. An item that cannot be read (missing, unreadable, not of its
// kind, or failing while it is read) is left out and listed in the result; the others are still
// written. Any other failure throws ZipError and leaves the archive untouched.
ZipAddResult AddFilesToZip(const std::string& archivePath, const std::vector<ZipAddItem>& items,
                           const ZipAddOptions& options, const ZipAddProgress& progress = {},
                           const ZipAddIdle& idle = {});

} // namespace vd
