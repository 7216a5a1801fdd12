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

std::string UpperCaseAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string ExtractFilePath(std::string_view path) {
    size_t slash = path.rfind(PathDelim);
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view path) {
    size_t slash = path.rfind(PathDelim);
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtractFileExt(std::string_view path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind(PathDelim);
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot))
        return {};
    return std::string(path.substr(dot));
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
