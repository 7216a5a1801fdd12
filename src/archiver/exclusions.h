#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vd {

// The excluded-directories list from the field's text: trimmed, upper-cased, split at commas,
// separators made native. Pieces are not trimmed: a blank after a comma stays part of the entry
// (and then matches no folder), as does a trailing separator.
std::vector<std::string> ParseExcludeDirs(std::string_view fieldText);

// Whether the upper-cased folder path equals an entry of the list exactly.
bool IsExcludedDir(const std::vector<std::string>& excludedDirs, std::string_view upperFolder);

// Whether the extension occurs anywhere in the excluded-extensions text (trimmed, upper-cased):
// a plain substring test, so ".MPG .TMP" excludes ".MP" and ".T" too. An empty extension never
// matches.
bool IsExcludedExtension(std::string_view excludedText, std::string_view upperExtension);

} // namespace vd
