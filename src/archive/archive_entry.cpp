#include "archive_entry.h"

#include "file_utils.h"

namespace vd {

std::string NativeArchiveName(std::string_view stored) {
    std::string name(stored);
    for (char& c : name)
        if (c == '\\' || c == '/')
            c = PathDelim;
    return name;
}

} // namespace vd
