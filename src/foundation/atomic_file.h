#pragma once

#include <string>

namespace vd {

// Replaces the whole content of a file so that every reader, and the disk after a crash, holds
// either the old or the new content, never a mix: the data goes into a temporary file in the same
// folder, is flushed to the disk and then renamed over the old file. An existing file keeps its
// permissions; a new file is created readable and writable by its owner only. A link at the name
// is never followed: the new file takes its place, and whatever it pointed at stays untouched. A
// file of another user is not replaced (the new one would change owner), nor is a file without
// any write permission, which counts as read-only. Throws FileError naming the file on any
// failure; the old file is then unchanged and no temporary file is left behind.
void ReplaceFileContents(const std::string& fileName, const std::string& data);

} // namespace vd
