/*
 * Moves an archive aside by renaming it over a freshly reserved name, and back again by the
 * reverse rename. The done_ flag lets the destructor restore only when neither Discard nor Restore
 * has run.
 */
#include "previous_base.h"

#include "file_utils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace vd {

PreviousBase::PreviousBase(std::string archivePath) : path_(std::move(archivePath)) {
    std::string pattern = path_ + ".previous-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw FileError("Cannot keep the old base archive \"" + path_ + "\". " +
                        std::strerror(errno));
    // Only the reserved name is needed, not the open file.
    close(fd);
    // The rename replaces the placeholder in one step.
    if (std::rename(path_.c_str(), pattern.c_str()) != 0) {
        // Saved first, because unlink may change errno.
        int error = errno;
        unlink(pattern.c_str());
        throw FileError("Cannot keep the old base archive \"" + path_ + "\". " +
                        std::strerror(error));
    }
    aside_ = pattern;
}

PreviousBase::~PreviousBase() {
    if (!done_)
        Restore();
}

void PreviousBase::Discard() {
    done_ = true;
    unlink(aside_.c_str());
}

bool PreviousBase::Restore() {
    // Set before the rename, so the destructor does not try again after a failure.
    done_ = true;
    return std::rename(aside_.c_str(), path_.c_str()) == 0;
}

} // namespace vd
