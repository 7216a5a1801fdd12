#include "rar_output.h"

namespace vd {

namespace {

// A percentage figure ends at a blank; a line break ends it too, so that removing a figure at
// the start of a line never eats the end of the line before it.
bool endsFigure(char c) {
    return c == ' ' || c == '\r' || c == '\n';
}

} // namespace

void AppendRarOutput(std::string& output, std::string_view chunk) {
    std::string s;
    s.reserve(chunk.size());
    for (char c : chunk) {
        if (c == '\b')
            s += "   ";
        else if (c != '\0')
            s += c;
    }
    size_t percent = s.find('%');
    while (percent != std::string::npos) {
        size_t start = percent;
        while (start > 0 && !endsFigure(s[start - 1]))
            --start;
        s.erase(start, percent + 1 - start);
        percent = s.find('%', start);
    }
    output += s;
    output += '\r';
}

} // namespace vd
