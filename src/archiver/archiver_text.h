#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vd {

// Small text rules of the archiver's fields, kept in one place.

// Without leading and trailing blanks and control characters (bytes up to ' ').
std::string Trim(std::string_view text);
// Only 'a' to 'z' become 'A' to 'Z'; every other byte stays as it is.
std::string UpperCaseAscii(std::string_view text);

// The folder part of a path, up to and including its last separator; may be empty.
std::string ExtractFilePath(std::string_view path);
// The part after the last separator.
std::string ExtractFileName(std::string_view path);
// From the last dot of the file-name part on, dot included; empty when the name has no dot.
std::string ExtractFileExt(std::string_view path);

// Splits text at every separator into pieces, which are not trimmed: "a,,b" gives "a", "" and
// "b", "a," gives "a" and "". A text that is blank when trimmed gives no pieces at all.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);
// Joins entries with commas, no blank after a comma: each entry is appended with a comma after
// the text built so far has been trimmed; empty entries are left out; one final comma is
// removed. "C:/TEMP" and " D:/OLD" give "C:/TEMP, D:/OLD"; "a", "" and "b" give "a,b".
std::string JoinWithCommas(const std::vector<std::string>& entries);

} // namespace vd
