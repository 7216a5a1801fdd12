/*
 * Rewrites the separators of stored member names to PathDelim, in place or on a copy.
 */
#include "archive_entry.h"

#include "file_utils.h"

namespace vd {

std::string NativeArchiveName(std::string_view stored, bool backslashSeparates) {
    std::string name(stored);
    MakeNativeArchiveName(name, backslashSeparates);
    return name;
}

void MakeNativeArchiveName(std::string& name, bool backslashSeparates) {
    if (PathDelim == '/' && !backslashSeparates)
        return;
    // With '/' native and backslashes separating, "a\b/c" becomes "a/b/c".
    for (char& c : name)
        if (c == '/' || (backslashSeparates && c == '\\'))
            c = PathDelim;
}

} // namespace vd
