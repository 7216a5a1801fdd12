#pragma once

#include <sys/stat.h>

#include <string>

namespace vd {

// File access for paths of any length. The kernel refuses a path of PATH_MAX (4096) bytes or
// more at once, although the file system holds such trees; these calls then reach the file one
// stretch of folders at a time through folder handles. Shorter paths take the plain call.

// open(2) with O_CLOEXEC added; -1 with errno set on failure.
int OpenLongPath(const std::string& path, int flags);

// lstat(2) when followLinks is false, stat(2) when true; 0 or -1 with errno set.
int StatLongPath(const std::string& path, struct stat& st, bool followLinks);

// readlink(2) into target; false with errno set on failure.
bool ReadLinkLongPath(const std::string& path, std::string& target);

// Removes name in the folder open as folder (AT_FDCWD: the current one), with everything below
// it when it is a folder, through folder handles: never through a link, at any depth, and also
// below folders whose permissions forbid it to their owner. Best effort: what cannot be removed
// stays.
void RemoveTreeAt(int folder, const std::string& name);

} // namespace vd
