#include "change_scan.h"

#include "archive_time.h"
#include "archiver_text.h"
#include "exclusions.h"
#include "file_utils.h"
#include "text_case.h"
#include "user_interface.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vd {

std::string RelativeName(std::string_view fullPath) {
    size_t slash = fullPath.find(PathDelim);
    return std::string(slash == std::string_view::npos ? fullPath : fullPath.substr(slash + 1));
}

bool FileIsNewOrChanged(const TMyRecList& catalogue, std::string_view relativeName, uint64_t size,
                        double time) {
    size_t index = 0;
    if (!catalogue.FindBaseRecord(relativeName, index))
        return true;
    const TFileRec rec = catalogue[index];
    return rec.size != size || time - rec.time > 1.0 / 12;
}

ChangeScan::ChangeScan(UserInterface& ui, ScanOptions options, CollectFn collect)
    : ui_(ui), options_(std::move(options)), collect_(std::move(collect)) {}

size_t ChangeScan::Run() {
    collected_ = 0;
    ancestors_.clear();
    ScanFolder(options_.searchPath);
    return collected_;
}

// Reads the whole folder first and closes it before descending, so that the walk holds one
// folder open at a time however deep the tree is.
bool ChangeScan::readFolder(const std::string& path, std::vector<Entry>& entries) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat self {};
    if (fstat(fd, &self) != 0 ||
        std::find(ancestors_.begin(), ancestors_.end(), std::pair(self.st_dev, self.st_ino)) !=
            ancestors_.end()) {
        close(fd);
        return false;
    }
    ancestors_.emplace_back(self.st_dev, self.st_ino);
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return true;
    }
    const bool needFacts = options_.mode == ScanMode::Changes;
    while (const dirent* d = readdir(dir)) {
        std::string_view name = d->d_name;
        if (name == "." || name == "..")
            continue;
        Entry entry;
        entry.name = name;
        entry.device = self.st_dev;
        entry.inode = d->d_ino;
        bool known = d->d_type == DT_DIR || d->d_type == DT_REG;
        entry.isFolder = d->d_type == DT_DIR;
        // Links are followed; the size and time are needed only to judge changes.
        if (!known || (needFacts && !entry.isFolder)) {
            struct stat st {};
            if (fstatat(fd, d->d_name, &st, 0) != 0)
                continue;
            if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
                continue;
            entry.isFolder = S_ISDIR(st.st_mode);
            entry.size = static_cast<uint64_t>(st.st_size);
            entry.time =
                DateTimeFromUnix(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
            entry.device = st.st_dev;
            entry.inode = st.st_ino;
        }
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    return true;
}

void ChangeScan::ScanFolder(const std::string& path) {
    std::vector<Entry> entries;
    if (readFolder(path, entries)) {
        // What depends only on the folder is worked out once for all its files, and the
        // relative names are built in one buffer.
        const bool folderExcluded = !options_.excludedDirs.empty() &&
                                    IsExcludedDir(options_.excludedDirs, UpperCaseAscii(path));
        std::string relative = RelativeName(AddBackslash(path));
        const size_t prefixLength = relative.size();
        for (const Entry& entry : entries) {
            if (!entry.isFolder) {
                if (folderExcluded)
                    continue;
                relative.resize(prefixLength);
                relative += entry.name;
                considerFile(relative, entry);
            } else if (options_.recursive) {
                ScanFolder(JoinPath(path, entry.name));
            }
        }
        ancestors_.pop_back();
    }
    ui_.processEvents();
}

void ChangeScan::considerFile(const std::string& relative, const Entry& entry) {
    if (options_.hasSkipFile && entry.device == options_.skipDevice &&
        entry.inode == options_.skipInode)
        return;
    if (!options_.excludedExtensions.empty() &&
        IsExcludedExtension(options_.excludedExtensions, UpperExtension(relative)))
        return;
    if (options_.mode == ScanMode::Changes &&
        !FileIsNewOrChanged(*options_.catalogue, relative, entry.size, entry.time))
        return;
    ++collected_;
    collect_(relative);
}

} // namespace vd
