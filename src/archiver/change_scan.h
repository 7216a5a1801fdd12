#pragma once

#include "catalogue.h"
#include "folder_read_ahead.h"
#include "state_record.h"
#include "stop_token.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vd {

class UserInterface;

enum class ScanMode {
    ListAll, // base job: every file
    Changes, // incremental job: files new to the catalogue or changed against it
};

// What an archive member stands for on disk. Links are archived as links, never followed.
enum class ScanItemKind { File, Folder, Link };

// Why the scan collected an item: not in the base archive (every item of a base job), or in it
// with another size or time.
enum class ChangeReason { New, SizeChanged, TimeChanged };

// One thing the scan collected for the archive: its relative name, kind, size and why. A folder
// is collected only when nothing below it is, so that restoring the archive recreates it.
struct ScanItem {
    std::string relativeName;
    ScanItemKind kind = ScanItemKind::File;
    uint64_t size = 0;
    ChangeReason reason = ChangeReason::New;
};

// A path under the search path that the scan could not take, and why.
struct LeftOutPath {
    std::string path;
    std::string reason;
};

// The files a job writes itself, which must never go into its own archives: files of the named
// folders (by device and inode, so any spelling of the folder counts) whose names the predicate
// accepts.
struct BackupSetFilter {
    struct Folder {
        dev_t device = 0;
        ino_t inode = 0;
    };
    std::vector<Folder> folders;
    std::function<bool(std::string_view name)> isBackupName;
};

struct ScanOptions {
    std::string searchPath; // absolute folder where the walk starts
    bool recursive = true;
    ScanMode mode = ScanMode::Changes;
    std::vector<std::string> excludedExtensions; // from ParseExcludedExtensions
    std::vector<std::string> excludedDirs;       // from ParseExcludeDirs
    const TMyRecList* catalogue = nullptr;       // sorted; used in change mode
    BackupSetFilter backupSet;
    // Given every file, link and folder the walk takes (collected or not), with its type, size,
    // time, permission bits and link target: the tree as the job saw it, for its state record.
    StateRecordEncoder* record = nullptr;
    const StopToken* stop = nullptr; // checked at every folder; a request throws Cancelled
};

struct ScanResult {
    size_t collected = 0;
    std::vector<LeftOutPath> leftOut; // unreadable, special or unreachable paths
    size_t backupFilesLeftOut = 0;    // files of the backup set met under the search path
    // Change mode: files and links seen, and how many of them the catalogue knows by name.
    size_t filesSeen = 0;
    size_t filesKnown = 0;
    std::string exampleFile; // the relative name of the first of them
};

// The relative name of a file: its absolute path without the leading separator, which is how
// archivers store absolute paths ("/data/sub/f.txt" gives "data/sub/f.txt").
std::string RelativeName(std::string_view fullPath);

// The change rule. New: the catalogue lacks the name. Changed: another size, or, where the
// record carries a UTC time, a modification time a second or more away from it in either
// direction; where it carries only a local DOS time, a file more than two hours (exactly 1/12
// day) newer than the record. mtimeSeconds is the file's UTC modification time cut to whole
// seconds, time the same instant as a local day count.
bool FileIsNewOrChanged(const TMyRecList& catalogue, std::string_view relativeName, uint64_t size,
                        double time, int64_t mtimeSeconds);

// The walk over the search path that decides what goes into the archive. Each collected item
// goes to collect.
class ChangeScan {
public:
    using CollectFn = std::function<void(const ScanItem& item)>;

    ChangeScan(UserInterface& ui, ScanOptions options, CollectFn collect);

    // Walks depth first in the order the file system lists each folder: files and links in it,
    // and its subfolders when recursive, except excluded folders, whose whole subtree is left
    // out. Links are taken as links, so a link to a folder is never walked. Hidden files count
    // like any other. Folders are opened by handle, so paths of any length are reached. What
    // cannot be taken (an unreadable folder, a FIFO, socket or device, a path the walk cannot
    // open) is named in the result with the reason. Events are processed once after every
    // folder.
    ScanResult Run();
    // Starts listing the tree on a second thread, in the order Run walks it, so that Run finds
    // its first folders listed: for a caller with other work to do before Run. Without it, Run
    // reads ahead from its own start.
    void ReadAhead();

private:
    struct Entry {
        std::string name;
        unsigned char type = 0; // DT_REG, DT_DIR, DT_LNK, ... once known
        uint64_t size = 0;
        int64_t mtimeSeconds = 0;
        uint32_t mtimeNanoseconds = 0;
        uint32_t mode = 0;
        std::string linkTarget;
    };

    // One folder as read from the file system, with what could not be taken from it.
    struct Listing {
        bool opened = false;
        bool isBackupFolder = false; // one of the backup set's folders
        std::vector<Entry> entries;
        std::vector<LeftOutPath> leftOut;
    };

    // Walks one folder; false when it could not be read (and is left out). standing counts the
    // files, links and folders in it that the archive holds or will hold.
    bool ScanFolder(const std::string& path, size_t& standing);
    // Safe to call from two threads at once: it reads only the options.
    Listing readFolder(const std::string& path) const;
    // The helper that lists folders ahead of the walk, unless it runs already.
    void startReadAhead();
    // The folders the walk enters from a listing, in its order.
    std::vector<std::string> subfolders(const std::string& path, const Listing& listing) const;
    // Collects the item unless the catalogue holds it unchanged (change mode).
    void considerItem(const std::string& relative, const Entry& entry, ScanItemKind kind);
    void tell(const std::string& relative, const Entry& entry, StateEntryType type);
    void leaveOut(const std::string& path, std::string reason);

    UserInterface& ui_;
    ScanOptions options_;
    CollectFn collect_;
    ScanResult result_;
    std::string relative_; // the relative name being built, one buffer for the whole walk
    std::unique_ptr<FolderReadAhead<Listing>> readAhead_; // while Run walks a tree
};

} // namespace vd
