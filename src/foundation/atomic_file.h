#pragma once

#include <string>

namespace vd {

// Replaces the whole content of a file so that every reader, and the disk after a crash, holds
// either the old or the new content, never a mix: the data goes into a temporary file in the same
// folder, is flushed to the disk and then renamed over the old file. An existing file keeps its
// permissions (and its owner where we may set it); a new file is created readable and writable by
// its owner only. A link is followed, so the file it points at is replaced, not the link. A file
// without any write permission counts as read-only and is not replaced. Throws FileError naming
// the file on any failure; the old file is then unchanged and no temporary file is left behind.
void ReplaceFileContents(const std::string& fileName, const std::string& data);

} // namespace vd
