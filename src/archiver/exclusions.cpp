#include "exclusions.h"

#include "archiver_text.h"
#include "file_utils.h"
#include "text_case.h"

#include <algorithm>

namespace vd {

std::vector<std::string> ParseExcludeDirs(std::string_view fieldText) {
    std::vector<std::string> dirs = SplitText(UpperCaseAscii(Trim(fieldText)), ",");
    for (std::string& dir : dirs)
        std::replace(dir.begin(), dir.end(), '\\', PathDelim);
    return dirs;
}

bool IsExcludedDir(const std::vector<std::string>& excludedDirs, std::string_view upperFolder) {
    return std::find(excludedDirs.begin(), excludedDirs.end(), upperFolder) != excludedDirs.end();
}

bool IsExcludedExtension(std::string_view excludedText, std::string_view upperExtension) {
    return !upperExtension.empty() && excludedText.find(upperExtension) != std::string_view::npos;
}

} // namespace vd
