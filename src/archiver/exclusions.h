#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vd {

// The excluded extensions: the field's text split at commas, semicolons and blanks, empty items
// dropped, each item as typed (".tmp", ".tar.gz", "~").
std::vector<std::string> ParseExcludedExtensions(std::string_view fieldText);

// Whether a file name ends with one of the items, compared without regard to ASCII case: ".c"
// leaves out "main.c" and "MAIN.C", never "x.class".
bool IsExcludedName(const std::vector<std::string>& items, std::string_view fileName);

// The excluded folders from the field's text: split at commas, each piece trimmed, '\' made the
// native separator, a relative piece taken below the search root, then made absolute and plain
// (no "." or "..", no doubled or trailing separator). Empty pieces are dropped. Case is kept:
// folder names compare byte for byte.
std::vector<std::string> ParseExcludeDirs(std::string_view fieldText,
                                          const std::string& searchRoot);

// Whether the folder (absolute and plain, as the scan walks it) is one of the excluded ones.
// The scan then leaves out the folder's whole subtree.
bool IsExcludedDir(const std::vector<std::string>& excludedDirs, std::string_view folder);

// A path made absolute (below base when relative) and plain: no "." or "..", no doubled or
// trailing separator ("/" stays "/").
std::string PlainAbsolutePath(const std::string& path, const std::string& base);

} // namespace vd
