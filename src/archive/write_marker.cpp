#include "write_marker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace vd {

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A writer's temporary name: the archive's name, a dot and six letters or digits.
bool isTemporaryName(const std::string& name, const std::string& archiveName) {
    if (name.size() != archiveName.size() + 7 || !name.starts_with(archiveName + "."))
        return false;
    for (size_t i = archiveName.size() + 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// When the process started (field 22 of /proc/PID/stat), so that a new process that got a dead
// writer's id is not taken for it. Empty when there is no such process.
std::string processStart(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return {};
    const size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    return field;
}

bool writeAll(int fd, const std::string& text) {
    return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The marker appears whole or not at all: a writer killed while writing it must not leave an
// empty marker that names nothing. Written as an unnamed file that is then linked into place;
// where the file system has no unnamed files, written under its name.
bool placeMarker(const std::string& marker, const std::string& folder, const std::string& text) {
    unlink(marker.c_str());
    const int unnamed = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
        const bool placed =
            writeAll(unnamed, text) &&
            linkat(AT_FDCWD, self.c_str(), AT_FDCWD, marker.c_str(), AT_SYMLINK_FOLLOW) == 0;
        close(unnamed);
        return placed;
    }
    const int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false; // the write goes on; only the clean-up after a kill is lost
    const bool written = writeAll(fd, text);
    close(fd);
    if (!written)
        unlink(marker.c_str());
    return written;
}

} // namespace

std::string WriteMarkerPath(const std::string& archivePath) {
    return archivePath + ".vdwriting";
}

WriteMarker::WriteMarker(const std::string& archivePath)
    : archivePath_(archivePath), before_(siblings()) {}

WriteMarker::~WriteMarker() {
    if (written_)
        unlink(WriteMarkerPath(archivePath_).c_str());
}

std::vector<WriteMarker::Sibling> WriteMarker::siblings() const {
    std::vector<Sibling> found;
    const std::string archiveName = nameOf(archivePath_);
    DIR* dir = opendir(folderOf(archivePath_).c_str());
    if (!dir)
        return found;
    // The inode as stat gives it, which is what the clean-up compares: a folder listing's d_ino
    // differs from it on some file systems (overlayfs).
    while (const dirent* entry = readdir(dir)) {
        struct stat st {};
        if (isTemporaryName(entry->d_name, archiveName) &&
            fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            found.push_back({entry->d_name, st.st_ino});
    }
    closedir(dir);
    return found;
}

void WriteMarker::NoteTemporary() {
    if (noted_)
        return;
    noted_ = true;
    for (const Sibling& sibling : siblings()) {
        bool old = false;
        for (const Sibling& earlier : before_)
            old = old || (earlier.name == sibling.name && earlier.inode == sibling.inode);
        if (old)
            continue;
        const std::string text = std::to_string(getpid()) + "\n" + processStart(getpid()) + "\n" +
                                 std::to_string(sibling.inode) + "\n" + sibling.name + "\n";
        written_ = placeMarker(WriteMarkerPath(archivePath_), folderOf(archivePath_), text);
        return;
    }
}

std::string RemoveAbandonedWrite(const std::string& archivePath) {
    const std::string marker = WriteMarkerPath(archivePath);
    std::ifstream in(marker);
    if (!in)
        return {};
    pid_t pid = 0;
    std::string start, name;
    unsigned long long inode = 0;
    in >> pid >> start >> inode;
    in.ignore();
    std::getline(in, name);
    in.close();
    if (pid > 0 && !start.empty() && processStart(pid) == start)
        return {}; // still writing
    std::string removed;
    // Only a writer's name for this archive, never a path the marker could point elsewhere with.
    if (isTemporaryName(name, nameOf(archivePath))) {
        const std::string path = folderOf(archivePath) + "/" + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_ino == inode &&
            st.st_uid == geteuid() && unlink(path.c_str()) == 0)
            removed = path;
    }
    unlink(marker.c_str());
    return removed;
}

} // namespace vd
