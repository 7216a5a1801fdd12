/*
 * Stateless helpers for turning field text into pieces and back, and byte counts into short
 * readable sizes.
 */
#include "archiver_text.h"

#include "file_utils.h"

#include <cstdio>

namespace vd {

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    // An empty separator would be found at every position without moving start, so the loop would
    // not end; it yields no pieces instead.
    if (Trim(text).empty() || separator.empty())
        return pieces;
    // The text with one more separator behind it: every piece then ends in one.
    std::string rest = std::string(text) + std::string(separator);
    size_t start = 0;
    while (start < rest.size()) {
        size_t at = rest.find(separator, start);
        pieces.push_back(rest.substr(start, at - start));
        start = at + separator.size();
    }
    return pieces;
}

std::string JoinWithCommas(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) {
        // The trim runs before the append, so it touches only what earlier entries left: blanks
        // before the first entry go once a second one follows, while a lone entry keeps its own.
        text = Trim(text);
        if (!entry.empty())
            text += entry + ",";
    }
    if (!text.empty() && text.back() == ',')
        text.pop_back();
    return text;
}

std::string SizeText(uint64_t bytes) {
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    static constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // The bound keeps unit inside the table. 1536 bytes give 1.5 KiB without a pass; the largest
    // uint64_t comes out as 16.0 EiB.
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

} // namespace vd
