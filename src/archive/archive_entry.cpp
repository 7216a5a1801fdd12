#include "archive_entry.h"

#include "file_utils.h"

namespace vd {

std::string NativeArchiveName(std::string_view stored, bool backslashSeparates) {
    std::string name(stored);
    for (char& c : name)
        if (c == '/' || (backslashSeparates && c == '\\'))
            c = PathDelim;
    return name;
}

} // namespace vd
