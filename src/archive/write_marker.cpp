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

// libzip's temporary name: the archive's name, a dot and six letters or digits.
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
    while (const dirent* entry = readdir(dir))
        if (isTemporaryName(entry->d_name, archiveName))
            found.push_back({entry->d_name, entry->d_ino});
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
        const std::string marker = WriteMarkerPath(archivePath_);
        const int fd =
            open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return; // the write goes on; only the clean-up after a kill is lost
        const std::string text = std::to_string(getpid()) + "\n" + processStart(getpid()) + "\n" +
                                 std::to_string(sibling.inode) + "\n" + sibling.name + "\n";
        written_ = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(fd);
        if (!written_)
            unlink(marker.c_str());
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
    // Only libzip's name for this archive, never a path the marker could point elsewhere with.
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
