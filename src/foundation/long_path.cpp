/*
 * Reaches paths too long for one system call by walking them through folder descriptors, a stretch
 * at a time. OpenLongPath does the walk; StatLongPath and ReadLinkLongPath get the parent folder
 * from it through openParent and then act on the last name alone. Errno is saved around close,
 * which may change it, so callers see the cause of the failure. RemoveTreeAt also works relative
 * to descriptors, so depth does not lengthen its paths.
 */
#include "long_path.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace vd {

namespace {

// How much of a long path is opened in one step: well below PATH_MAX, and above NAME_MAX, so
// that every stretch ends at a separator.
constexpr size_t stretch = 2048;

// Opens the folder that holds the path's last part (O_PATH) and gives that part in name.
int openParent(const std::string& path, std::string& name) {
    const size_t lastSlash = path.find_last_of('/');
    if (lastSlash == std::string::npos) {
        name = path;
        return open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    name = path.substr(lastSlash + 1);
    // For "/name" the part before the slash is empty, so the root is passed explicitly.
    return OpenLongPath(lastSlash == 0 ? std::string("/") : path.substr(0, lastSlash),
                        O_PATH | O_DIRECTORY);
}

} // namespace

int OpenLongPath(const std::string& path, int flags) {
    int fd = open(path.c_str(), flags | O_CLOEXEC, 0);
    if (fd >= 0 || errno != ENAMETOOLONG)
        return fd;
    int folder = AT_FDCWD;
    size_t pos = 0;
    while (path.size() - pos >= stretch) {
        // Searching back from pos + 2048 keeps each part within that length: with slashes at 2040
        // and 2060 the first part is 2040 bytes and the next starts at 2041. No slash after pos
        // means a single name fills the stretch.
        const size_t cut = path.rfind('/', pos + stretch);
        if (cut == std::string::npos || cut <= pos) {
            if (folder != AT_FDCWD)
                close(folder);
            errno = ENAMETOOLONG;
            return -1;
        }
        const std::string part = pos == 0 && cut == 0 ? "/" : path.substr(pos, cut - pos);
        const int next = openat(folder, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int saved = errno;
        if (folder != AT_FDCWD)
            close(folder);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        folder = next;
        pos = cut + 1;
    }
    // The caller's flags apply only to this last part; the folders before it were opened with
    // O_PATH, which needs no read permission on them.
    fd = openat(folder, path.c_str() + pos, flags | O_CLOEXEC, 0);
    const int saved = errno;
    if (folder != AT_FDCWD)
        close(folder);
    errno = saved;
    return fd;
}

int StatLongPath(const std::string& path, struct stat& st, bool followLinks) {
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(AT_FDCWD, path.c_str(), &st, flags) == 0)
        return 0;
    if (errno != ENAMETOOLONG)
        return -1;
    std::string name;
    const int folder = openParent(path, name);
    if (folder < 0)
        return -1;
    const int result = fstatat(folder, name.c_str(), &st, flags);
    const int saved = errno;
    close(folder);
    errno = saved;
    return result;
}

bool ReadLinkLongPath(const std::string& path, std::string& target) {
    std::string name;
    int folder = AT_FDCWD;
    const char* at = path.c_str();
    // PATH_MAX counts the terminating null, so a path of exactly that many characters is already
    // too long.
    if (path.size() >= PATH_MAX) {
        folder = openParent(path, name);
        if (folder < 0)
            return false;
        at = name.c_str();
    }
    char buffer[PATH_MAX];
    const ssize_t n = readlinkat(folder, at, buffer, sizeof buffer);
    const int saved = errno;
    if (folder != AT_FDCWD)
        close(folder);
    errno = saved;
    if (n < 0)
        return false;
    target.assign(buffer, static_cast<size_t>(n));
    return true;
}

void RemoveTreeAt(int folder, const std::string& name) {
    // O_NOFOLLOW makes a link fail to open, so the link itself is unlinked and its target stays
    // untouched.
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlinkat(folder, name.c_str(), 0);
        return;
    }
    fchmod(fd, 0700);
    // closedir closes the descriptor it was given, so it gets a duplicate and fd stays usable for
    // the entries.
    if (DIR* dir = fdopendir(dup(fd))) {
        while (const dirent* d = readdir(dir)) {
            const std::string entry = d->d_name;
            if (entry == "." || entry == "..")
                continue;
            if (d->d_type == DT_DIR)
                RemoveTreeAt(fd, entry);
            else
                unlinkat(fd, entry.c_str(), 0);
        }
        closedir(dir);
    }
    close(fd);
    unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

} // namespace vd
