/*
 * Splits and joins command lines and looks up tagged arguments in them. SplitCommandLine and
 * JoinCommandLine follow the same quoting rules, so joined arguments split back into the same
 * list. TCLArgParser works from two sources: IsArg, GetArg and GetDelimtedArg search the stored
 * args_, whereas the parameter methods go through parameters(), which splits the text of
 * GetCommandLine afresh on each call. In both, entry 0 is the program and is not searched.
 */
#include "arg_parser.h"

#include "file_utils.h"
#include "text_case.h"

namespace vd {

namespace {

bool isBlank(char c) {
    // Bytes of 128 and up, as in UTF-8 text, are not blank whether char is signed or not, and
    // neither is a NUL.
    return c >= 1 && c <= 32;
}

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    // The cast keeps UTF-8 bytes, which are negative where char is signed, from being taken for
    // blanks.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

// The UTF-8 characters of a text, each as its bytes.
std::vector<std::string> characters(const std::string& s) {
    std::vector<std::string> chars;
    for (size_t i = 0; i < s.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character: in C3 A9 the first starts an element
        // and the second joins it. A text that begins with such a byte still gets an element to
        // put it in.
        if (chars.empty() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            chars.emplace_back();
        chars.back() += s[i];
    }
    return chars;
}

} // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> params;
    size_t i = 0;
    for (;;) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i >= line.size())
            return params;
        std::string param;
        bool quoted = false;
        // A blank ends the parameter only outside quotes, so a"b c"d gives ab cd, and an unclosed
        // quote runs to the end of the line.
        while (i < line.size() && (quoted || !isBlank(line[i]))) {
            if (line[i] == '\\') {
                // Before a double quote, each pair of backslashes gives one, and an odd one left
                // over makes the quote literal: three and a quote give one backslash and a quote.
                // With an even number the quote is left for the next turn, which toggles quoting.
                size_t n = 0;
                while (i < line.size() && line[i] == '\\')
                    ++n, ++i;
                if (i < line.size() && line[i] == '"') {
                    param.append(n / 2, '\\');
                    if (n % 2 == 1)
                        param += line[i++];
                } else {
                    param.append(n, '\\');
                }
            } else if (line[i] == '"') {
                quoted = !quoted;
                ++i;
            } else {
                param += line[i++];
            }
        }
        // Pushed even when empty, so a pair of quotes alone counts as a parameter.
        params.push_back(std::move(param));
    }
}

std::string JoinCommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty())
            line += ' ';
        // An empty argument needs quotes too, or it would vanish when the line is split.
        bool plain = !arg.empty();
        for (char c : arg)
            if (isBlank(c) || c == '"')
                plain = false;
        if (plain) {
            line += arg;
            continue;
        }
        line += '"';
        // Counts a run until the character after it is known. One backslash before a quote is
        // written as three, which SplitCommandLine reads back as one and a literal quote.
        size_t backslashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // Backslashes only escape when a double quote follows them.
            line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
            line += c;
            backslashes = 0;
        }
        line.append(2 * backslashes, '\\');
        line += '"';
    }
    return line;
}

std::vector<std::string> ProcessArguments() {
    std::string raw = ReadFileToString("/proc/self/cmdline");
    std::vector<std::string> args;
    // Each argument ends in a NUL, so two in a row give an empty argument, while the last one adds
    // nothing after it.
    for (size_t start = 0; start < raw.size();) {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos)
            end = raw.size();
        args.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

TCLArgParser::TCLArgParser(std::vector<std::string> args, std::vector<std::string> argTags)
    : args_(std::move(args)), tags_(std::move(argTags)) {}

TCLArgParser::TCLArgParser(int argc, const char* const* argv, std::vector<std::string> argTags)
    : TCLArgParser(std::vector<std::string>(argv, argv + argc), std::move(argTags)) {}

bool TCLArgParser::matches(const std::string& parameter, const std::string& argtag) const {
    // Both sides are put in upper case, so letter case does not count for ASCII letters. The whole
    // parameter must equal tag plus name; a longer one does not match.
    const std::string p = UpperCaseAscii(parameter);
    for (const std::string& tag : tags_)
        if (p == UpperCaseAscii(tag + argtag))
            return true;
    return false;
}

bool TCLArgParser::IsArg(const std::string& argtag) const {
    for (size_t i = 1; i < args_.size(); ++i)
        if (matches(args_[i], argtag))
            return true;
    return false;
}

std::string TCLArgParser::GetArg(const std::string& argtag) const {
    std::string result;
    // Runs on after a match, so the last occurrence wins. The value is the next argument, whatever
    // it looks like, or empty when the tag comes last.
    for (size_t i = 1; i < args_.size(); ++i)
        if (matches(args_[i], argtag))
            result = i + 1 < args_.size() ? args_[i + 1] : std::string();
    return trimAll_ ? trimmed(result) : result;
}

std::vector<std::string> TCLArgParser::GetDelimtedArg(const std::string& argtag,
                                                      const std::string& delimiter) const {
    const std::vector<std::string> chars = characters(GetArg(argtag));
    std::vector<std::string> pieces;
    std::string piece;
    for (size_t k = 0; k + 1 < chars.size(); ++k) {
        // The delimiter is compared with one whole character and splits only after a non-empty
        // piece. The loop stops before the last character, which is added as text: with a comma,
        // "a,,b," gives "a" and ",b,".
        if (chars[k] != delimiter || piece.empty()) {
            piece += chars[k];
        } else {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    if (!chars.empty()) {
        piece += chars.back();
        pieces.push_back(trimAll_ ? trimmed(piece) : piece);
    }
    return pieces;
}

std::vector<std::string> TCLArgParser::parameters() const {
    return SplitCommandLine(GetCommandLine());
}

int TCLArgParser::GetParamCount() const {
    const size_t count = parameters().size();
    // The program is not counted, and an empty line gives 0, not -1.
    return count == 0 ? 0 : static_cast<int>(count - 1);
}

std::string TCLArgParser::GetParamStr(int index, bool notags) const {
    const std::vector<std::string> params = parameters();
    // Zero and negative indexes give the program; one past the end gives an empty text.
    if (index <= 0)
        return params.empty() ? std::string() : params[0];
    if (static_cast<size_t>(index) >= params.size())
        return {};
    const std::string& param = params[static_cast<size_t>(index)];
    // Goes by a leading '-' alone; the tags given to the constructor play no part.
    return notags && !param.empty() && param[0] == '-' ? std::string() : param;
}

std::string TCLArgParser::GetFirstUntaggedParam() const {
    std::vector<std::string> untagged;
    GetUntaggedParams(untagged);
    return untagged.empty() ? std::string() : untagged.front();
}

void TCLArgParser::GetUntaggedParams(std::vector<std::string>& list) const {
    const std::vector<std::string> params = parameters();
    // The value after a tag counts as untagged: "-o out" adds out. Entries are appended, so what
    // the list held before stays.
    for (size_t i = 1; i < params.size(); ++i)
        if (!params[i].empty() && params[i][0] != '-')
            list.push_back(params[i]);
}

} // namespace vd
