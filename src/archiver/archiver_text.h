#pragma once

#include "file_utils.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vd {

// Small text rules of the archiver's fields, kept in one place.

// Splits text at every separator into pieces, which are not trimmed: "a,,b" gives "a", "" and
// "b", "a," gives "a" and "". A text that is blank when trimmed gives no pieces at all.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);
// Joins entries with commas, no blank after a comma: each entry is appended with a comma after
// the text built so far has been trimmed; empty entries are left out; one final comma is
// removed. "C:/TEMP" and " D:/OLD" give "C:/TEMP, D:/OLD"; "a", "" and "b" give "a,b".
std::string JoinWithCommas(const std::vector<std::string>& entries);

// A size for people: "512 B", "1.5 KiB", "12.0 MiB".
std::string SizeText(uint64_t bytes);

} // namespace vd
