#include "atomic_file.h"

#include "file_utils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vd {

namespace {

std::string failure(const std::string& fileName, const char* what, int error) {
    return "Cannot replace \"" + fileName + "\": " + what + ": " + std::strerror(error);
}

// The file a name stands for: the target of a link (however many), else the name itself.
std::string resolveLinks(const std::string& fileName) {
    struct stat st {};
    if (lstat(fileName.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return fileName;
    char* real = realpath(fileName.c_str(), nullptr);
    if (!real)
        throw FileError(failure(fileName, "the link cannot be followed", errno));
    std::string target = real;
    std::free(real);
    return target;
}

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Makes the rename itself durable; a folder that cannot be opened for this is left as it is, the
// data is already safe in the file.
void syncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

void ReplaceFileContents(const std::string& fileName, const std::string& data) {
    const std::string target = resolveLinks(fileName);
    const size_t slash = target.rfind(PathDelim);
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    struct stat old {};
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists) {
        if (!S_ISREG(old.st_mode))
            throw FileError(failure(fileName, "not a regular file", EINVAL));
        // Root may write anything; a file with no write permission at all is still meant to stay.
        if ((old.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)
            throw FileError(failure(fileName, "the file is read-only", EACCES));
    }

    std::string temp = JoinPath(folder, "." + base + ".XXXXXX");
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        throw FileError(failure(fileName, "cannot create a temporary file", errno));

    const char* step = nullptr;
    int error = 0;
    auto fail = [&](const char* what) {
        step = what;
        error = errno;
    };
    if (!writeAll(fd, data))
        fail("cannot write");
    // Only root may give the file back to its owner; anybody else keeps the file as theirs.
    else if (exists && (old.st_uid != geteuid() || old.st_gid != getegid()))
        (void)!fchown(fd, old.st_uid, old.st_gid);
    if (!step && exists && fchmod(fd, old.st_mode & 07777) != 0)
        fail("cannot keep the permissions");
    if (!step && fsync(fd) != 0)
        fail("cannot flush to the disk");
    if (close(fd) != 0 && !step)
        fail("cannot write");
    if (!step && rename(temp.c_str(), target.c_str()) != 0)
        fail("cannot rename the temporary file");
    if (step) {
        unlink(temp.c_str());
        throw FileError(failure(fileName, step, error));
    }
    syncFolder(folder);
}

} // namespace vd
