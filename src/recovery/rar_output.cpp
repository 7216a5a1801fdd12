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

namespace {

// Where an incomplete UTF-8 sequence at the end of s begins, or s.size() when there is none.
size_t incompleteTail(const std::string& s) {
    for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
        const auto c = static_cast<unsigned char>(s[s.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const size_t length = (c & 0xE0) == 0xC0   ? 2
                              : (c & 0xF0) == 0xE0 ? 3
                              : (c & 0xF8) == 0xF0 ? 4
                                                   : 1;
        if (length <= back)
            return s.size();
        // The word the character belongs to waits with it, so that no chunk's carriage return
        // falls inside the word.
        size_t start = s.size() - back;
        while (start > 0 && !endsFigure(s[start - 1]) && s[start - 1] != '\b')
            --start;
        return start;
    }
    return s.size();
}

} // namespace

void RarOutputCollector::append(std::string_view chunk) {
    std::string whole = pending_ + std::string(chunk);
    const size_t tail = incompleteTail(whole);
    pending_ = whole.substr(tail);
    whole.resize(tail);
    if (!whole.empty() || pending_.empty())
        AppendRarOutput(output_, whole);
}

std::string RarOutputCollector::text() const {
    if (pending_.empty())
        return output_;
    std::string rest;
    AppendRarOutput(rest, pending_);
    return output_ + rest;
}

} // namespace vd
