#include "archiver_text.h"

#include "file_utils.h"

namespace vd {

std::string Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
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
        text = Trim(text);
        if (!entry.empty())
            text += entry + ",";
    }
    if (!text.empty() && text.back() == ',')
        text.pop_back();
    return text;
}

} // namespace vd
