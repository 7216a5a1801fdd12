#include "change_scan.h"

#include "archive_time.h"
#include "exclusions.h"
#include "file_utils.h"
#include "long_path.h"
#include "user_interface.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vd {

namespace {

// The change rule against one record; time is asked for only where the record has no UTC time.
template <typename LocalTime>
bool changedAgainst(const TFileRec& rec, uint64_t size, int64_t mtimeSeconds,
                    const LocalTime& localTime) {
    // The size settles most cases without any clock. With a UTC time on record, any difference in
    // whole seconds counts, an older file included.
    if (rec.size != size)
        return true;
    if (rec.hasUtcTime)
        return rec.utcSeconds != mtimeSeconds;
    // The times are day counts, so 1.0 / 12 is two hours, and only a later file counts as changed.
    // Against a stored 45000.50, a file at 45000.55 (1.2 hours later) is unchanged and one at
    // 45000.60 (2.4 hours later) is changed.
    return localTime() - rec.time > 1.0 / 12;
}

// Maps stat's file type to readdir's constants, so that the walk switches over one set of values
// wherever the type came from.
unsigned char typeOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return DT_REG;
    case S_IFDIR:
        return DT_DIR;
    case S_IFLNK:
        return DT_LNK;
    case S_IFIFO:
        return DT_FIFO;
    case S_IFSOCK:
        return DT_SOCK;
    case S_IFCHR:
        return DT_CHR;
    case S_IFBLK:
        return DT_BLK;
    default:
        return DT_UNKNOWN;
    }
}

const char* specialFileReason(unsigned char type) {
    switch (type) {
    case DT_FIFO:
        return "a FIFO (named pipe), not a file";
    case DT_SOCK:
        return "a socket, not a file";
    case DT_CHR:
    case DT_BLK:
        return "a device, not a file";
    default:
        return "not a file, folder or link";
    }
}

// Closes the folder on every way out of readFolder. closedir also closes the descriptor the stream
// was made from, so that one must not be closed again.
class FolderCloser {
public:
    explicit FolderCloser(DIR* dir) : dir_(dir) {}
    ~FolderCloser() { closedir(dir_); }
    FolderCloser(const FolderCloser&) = delete;
    FolderCloser& operator=(const FolderCloser&) = delete;

private:
    DIR* dir_;
};

} // namespace

std::string RelativeName(std::string_view fullPath) {
    // Cuts at the first separator, not the last: "/home/u/a.txt" becomes "home/u/a.txt". A path
    // without a separator is returned whole.
    size_t slash = fullPath.find(PathDelim);
    return std::string(slash == std::string_view::npos ? fullPath : fullPath.substr(slash + 1));
}

bool FileIsNewOrChanged(const TMyRecList& catalogue, std::string_view relativeName, uint64_t size,
                        double time, int64_t mtimeSeconds) {
    size_t index = 0;
    // The search is binary, so the catalogue must have been sorted before this is called.
    if (!catalogue.FindBaseRecord(relativeName, index))
        return true;
    return changedAgainst(catalogue[index], size, mtimeSeconds, [time] { return time; });
}

ChangeScan::ChangeScan(UserInterface& ui, ScanOptions options, CollectFn collect)
    : ui_(ui), options_(std::move(options)), collect_(std::move(collect)) {}

ScanResult ChangeScan::Run() {
    result_ = ScanResult();
    const std::string& root = options_.searchPath;
    if (IsExcludedDir(options_.excludedDirs, PlainAbsolutePath(root, "/"))) {
        ui_.processEvents();
        return result_;
    }
    relative_ = RelativeName(AddBackslash(root));
    // Only a walk that descends has folders to read ahead. (A walk stopped by a request leaves
    // its helper to the scan's end.)
    if (options_.recursive)
        startReadAhead();
    size_t standing = 0;
    ScanFolder(root, standing);
    readAhead_.reset();
    // The backed-up folder itself, so that a restore gives it its permission bits and time too
    // (followed where it is reached through a link, as the walk went through it). Read with
    // fstatat, as every entry below it is: a time-shifting test harness (faketime) shifts what
    // stat says and not what fstatat says, and the root would get another clock than its files.
    std::string rootName = relative_;
    while (!rootName.empty() && rootName.back() == PathDelim)
        rootName.pop_back();
    struct stat st {};
    if (options_.record && !rootName.empty() && fstatat(AT_FDCWD, root.c_str(), &st, 0) == 0 &&
        S_ISDIR(st.st_mode))
        options_.record->Add({rootName,
                              StateEntryType::Folder,
                              0,
                              st.st_mtim.tv_sec,
                              static_cast<uint32_t>(st.st_mtim.tv_nsec),
                              static_cast<uint32_t>(st.st_mode & 07777),
                              {}});
    return result_;
}

void ChangeScan::ReadAhead() {
    const std::string& root = options_.searchPath;
    // A helper that already exists is left alone, so a second call does not start the lead again.
    if (!options_.recursive || readAhead_ ||
        IsExcludedDir(options_.excludedDirs, PlainAbsolutePath(root, "/")))
        return;
    startReadAhead();
    // A budget of entries bounds the memory the lead holds (about 100 bytes an entry) while the
    // walk has not begun.
    constexpr size_t leadEntries = 65536;
    readAhead_->lead(
        root,
        [this](const std::string& path, const Listing& listing) {
            // The cost of a folder is its entries plus one, so that even empty folders use up the
            // budget: 99 entries count as 100 of the 65536.
            return FolderReadAhead<Listing>::Lead{subfolders(path, listing),
                                                  listing.entries.size() + 1};
        },
        leadEntries);
}

void ChangeScan::startReadAhead() {
    // The helper's function holds this object's address, so the scan must stay in place while the
    // helper lives. readFolder suits it because it puts failures into the Listing and leaves
    // result_ and relative_ alone.
    if (!readAhead_)
        readAhead_ = std::make_unique<FolderReadAhead<Listing>>(
            [this](const std::string& path) { return readFolder(path); });
}

// Builds paths and applies exclusions exactly as ScanFolder does, so that the folders announced
// are those the walk will ask for, under the same strings and in the same order.
std::vector<std::string> ChangeScan::subfolders(const std::string& path,
                                                const Listing& listing) const {
    std::vector<std::string> below;
    for (const Entry& entry : listing.entries)
        if (entry.type == DT_DIR) {
            std::string folder = JoinPath(path, entry.name);
            if (!IsExcludedDir(options_.excludedDirs, folder))
                below.push_back(std::move(folder));
        }
    return below;
}

void ChangeScan::leaveOut(const std::string& path, std::string reason) {
    result_.leftOut.push_back({path, std::move(reason)});
}

// Reads the whole folder first and closes it before descending, so that the walk holds one
// folder open at a time however deep the tree is.
ChangeScan::Listing ChangeScan::readFolder(const std::string& path) const {
    Listing listing;
    // The search path itself may be a link to the folder the user means; below it, a folder
    // replaced by a link since it was listed is not followed.
    const bool top = path == options_.searchPath;
    const int fd = OpenLongPath(path, O_RDONLY | O_DIRECTORY | (top ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        // A folder deleted since its parent was listed holds nothing to lose.
        if (top || errno != ENOENT)
            listing.leftOut.push_back({path, std::strerror(errno)});
        return listing;
    }
    struct stat self {};
    // Once fdopendir succeeds, the stream owns fd, though fd stays usable for the calls relative
    // to the folder below. If either call fails, fd is still ours to close, after errno has been
    // read, since close may change it.
    DIR* dir = fstat(fd, &self) == 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        listing.leftOut.push_back({path, std::strerror(errno)});
        close(fd);
        return listing;
    }
    FolderCloser closer(dir);
    listing.opened = true;
    // Compares the identity of the folder actually opened, so a backup folder is recognised by
    // whatever path the walk reached it.
    listing.isBackupFolder =
        std::any_of(options_.backupSet.folders.begin(), options_.backupSet.folders.end(),
                    [&](const BackupSetFilter::Folder& f) {
                        return f.device == self.st_dev && f.inode == self.st_ino;
                    });
    const bool needFacts = options_.mode == ScanMode::Changes;
    const bool recording = options_.record != nullptr;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared on each pass because calls made for the previous entry may have set it.
        errno = 0;
        const dirent* d = readdir(dir);
        if (!d) {
            if (errno != 0)
                listing.leftOut.push_back(
                    {path, std::string("cannot be listed to the end: ") + std::strerror(errno)});
            break;
        }
        std::string_view name = d->d_name;
        if (name == "." || name == "..")
            continue;
        Entry entry;
        entry.name = name;
        entry.type = d->d_type;
        const bool judged = entry.type == DT_REG || entry.type == DT_LNK;
        // One stat call per entry is costly in a large tree, so it is made only when the listing
        // gave no type, when a file or link must be compared, or when a record needs the facts of
        // everything. Otherwise size and times keep their initial values.
        if (entry.type == DT_UNKNOWN || (needFacts && judged) || recording) {
            struct stat st {};
            if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) // deleted since it was listed
                    listing.leftOut.push_back({JoinPath(path, entry.name), std::strerror(errno)});
                continue;
            }
            // Replaces the type readdir gave, so that type, size and time all describe the same
            // moment.
            entry.type = typeOf(st.st_mode);
            entry.size = static_cast<uint64_t>(st.st_size);
            entry.mtimeSeconds = st.st_mtim.tv_sec;
            entry.mtimeNanoseconds = static_cast<uint32_t>(st.st_mtim.tv_nsec);
            // Keeps the permission bits with setuid, setgid and sticky; the file type is already
            // held in entry.type.
            entry.mode = static_cast<uint32_t>(st.st_mode & 07777);
            if (recording && entry.type == DT_LNK) {
                char target[PATH_MAX];
                const ssize_t n = readlinkat(fd, d->d_name, target, sizeof target);
                // readlinkat writes no terminating zero, so the length it returns sets the end of
                // the target. If it fails, the entry is kept with its linkTarget unset.
                if (n >= 0)
                    entry.linkTarget.assign(target, static_cast<size_t>(n));
            }
        }
        listing.entries.push_back(std::move(entry));
    }
    return listing;
}

// Returns false when the folder could not be opened. standing receives the number of files, links
// and opened subfolders that belong to the backup, changed or not. Excluded entries, the backup's
// own files, special files and unopened subfolders do not count, so a folder holding nothing else
// is treated as empty by its parent.
bool ChangeScan::ScanFolder(const std::string& path, size_t& standing) {
    StopIfRequested(options_.stop);
    standing = 0;
    bool readAhead = false;
    Listing listing = readAhead_ ? readAhead_->take(path, &readAhead) : readFolder(path);
    // A folder deleted since it was read ahead holds nothing to lose, as one deleted before.
    struct stat still {};
    if (readAhead && lstat(path.c_str(), &still) != 0 && errno == ENOENT)
        listing = Listing();
    // Done before the test for opened, because a folder that failed to open carries its reason in
    // this list.
    for (LeftOutPath& left : listing.leftOut)
        result_.leftOut.push_back(std::move(left));
    if (!listing.opened) {
        ui_.processEvents();
        return false;
    }
    const bool isBackupFolder = listing.isBackupFolder;
    const size_t prefixLength = relative_.size();
    // Announced before the entries are judged, so that the helper knows of the subfolders before
    // the loop asks for the first.
    if (readAhead_)
        readAhead_->announce(subfolders(path, listing));
    for (const Entry& entry : listing.entries) {
        // Each entry starts again from the folder's prefix, since the cases below leave the switch
        // with differing tails: after "home/u/a.txt" the next name is "home/u/b.txt".
        relative_.resize(prefixLength);
        relative_ += entry.name;
        switch (entry.type) {
        case DT_DIR: {
            if (!options_.recursive)
                break;
            const std::string folder = JoinPath(path, entry.name);
            if (IsExcludedDir(options_.excludedDirs, folder))
                break;
            // The recursive call appends to relative_, so it must end in a separator; the folder
            // item below is looked up in this form too.
            relative_ += PathDelim;
            size_t below = 0;
            if (!ScanFolder(folder, below))
                break; // left out, with the reason
            // A folder with nothing to archive below it is archived itself, so that a restore
            // recreates it.
            if (below == 0)
                considerItem(relative_, entry, ScanItemKind::Folder);
            // The record takes folder names without the trailing separator, unlike the catalogue.
            // This relies on the recursive call having restored relative_ to its own prefix. A
            // folder is told after everything below it.
            relative_.resize(prefixLength + entry.name.size());
            tell(relative_, entry, StateEntryType::Folder);
            ++standing;
            break;
        }
        case DT_REG:
        case DT_LNK:
            // Tested before the extensions, so a backup file with an excluded extension is still
            // counted in backupFilesLeftOut. The name alone is not enough: a file of the same name
            // in another folder is archived.
            if (isBackupFolder && options_.backupSet.isBackupName &&
                options_.backupSet.isBackupName(entry.name)) {
                ++result_.backupFilesLeftOut;
                break;
            }
            if (IsExcludedName(options_.excludedExtensions, entry.name))
                break;
            considerItem(relative_, entry,
                         entry.type == DT_REG ? ScanItemKind::File : ScanItemKind::Link);
            // Told whether or not considerItem collected it, so the record describes the whole
            // tree as it stands and not just the changes.
            tell(relative_, entry,
                 entry.type == DT_REG ? StateEntryType::File : StateEntryType::Link);
            ++standing;
            break;
        default:
            leaveOut(JoinPath(path, entry.name), specialFileReason(entry.type));
            break;
        }
    }
    relative_.resize(prefixLength);
    ui_.processEvents();
    return true;
}

void ChangeScan::tell(const std::string& relative, const Entry& entry, StateEntryType type) {
    // A folder's st_size depends on the file system and says nothing of its content, so 0 is
    // recorded.
    if (options_.record)
        options_.record->Add({relative, type, type == StateEntryType::Folder ? 0 : entry.size,
                              entry.mtimeSeconds, entry.mtimeNanoseconds, entry.mode,
                              entry.linkTarget});
}

void ChangeScan::considerItem(const std::string& relative, const Entry& entry, ScanItemKind kind) {
    ChangeReason reason = ChangeReason::New;
    // Outside this mode every item is collected as New, the catalogue is not touched, and the seen
    // and known counts stay as they were.
    if (options_.mode == ScanMode::Changes) {
        size_t index = 0;
        const bool known = options_.catalogue->FindBaseRecord(relative, index);
        if (kind == ScanItemKind::Folder) {
            // Folder entries are kept in the catalogue with their trailing separator.
            if (known)
                return;
        } else {
            if (result_.filesSeen++ == 0)
                result_.exampleFile = relative;
            if (known) {
                ++result_.filesKnown;
                const TFileRec& record = options_.catalogue->Items(index);
                if (!changedAgainst(record, entry.size, entry.mtimeSeconds, [&entry] {
                        return DateTimeFromUnix(entry.mtimeSeconds, entry.mtimeNanoseconds);
                    }))
                    return;
                // The size takes precedence: a file whose size and time both differ is reported as
                // SizeChanged.
                reason = record.size != entry.size ? ChangeReason::SizeChanged
                                                   : ChangeReason::TimeChanged;
            }
        }
    }
    ++result_.collected;
    collect_({relative, kind, kind == ScanItemKind::Folder ? 0 : entry.size, reason});
}

} // namespace vd
