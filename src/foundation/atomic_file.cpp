#include "atomic_file.h"

#include "file_utils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vd {

namespace {

std::string failure(const std::string& fileName, const char* what, int error) {
    return "Cannot replace \"" + fileName + "\": " + what + ": " + std::strerror(error);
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
    // The name itself is replaced: a link found there goes, and nothing is written through it to
    // wherever it points.
    const std::string& target = fileName;
    const size_t slash = target.rfind(PathDelim);
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    struct stat old {};
    const bool exists = lstat(target.c_str(), &old) == 0 && !S_ISLNK(old.st_mode);
    if (exists) {
        if (!S_ISREG(old.st_mode))
            throw FileError(failure(fileName, "not a regular file", EINVAL));
        // Another user's file is not taken over, not even by root.
        if (old.st_uid != geteuid())
            throw FileError(failure(fileName, "the file belongs to another user", EPERM));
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
