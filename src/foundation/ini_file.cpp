#include "ini_file.h"

#include "atomic_file.h"
#include "file_utils.h"
#include "text_case.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vd {

namespace {

// One line of the file. Section and entry lines also carry their parsed name (and value); every
// line keeps its text so that untouched lines are written back as they were.
struct Line {
    enum Kind { Section, Entry, Other } kind;
    std::string text;
    std::string name;
    std::string value;
};

using Document = std::vector<Line>;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

Line parseLine(std::string text) {
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    std::string body = trimmed(text);
    if (!body.empty() && body[0] == '[') {
        size_t close = body.rfind(']');
        size_t end = close == std::string::npos ? body.size() : close;
        return {Line::Section, text, body.substr(1, end - 1), {}};
    }
    size_t eq = text.find('=');
    if (body.empty() || body[0] == ';' || eq == std::string::npos)
        return {Line::Other, text, {}, {}};
    return {Line::Entry, text, trimmed(text.substr(0, eq)), text.substr(eq + 1)};
}

Document parse(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    Document doc;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        doc.push_back(parseLine(std::string(text.substr(0, nl))));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }
    return doc;
}

std::string render(const Document& doc) {
    std::string out;
    for (const Line& line : doc)
        out += line.text + '\n';
    return out;
}

// The lines of the first section with this name: [header, end), where end is the next section
// line or the end of the file.
std::optional<std::pair<size_t, size_t>> findSection(const Document& doc,
                                                     const std::string& section) {
    for (size_t i = 0; i < doc.size(); ++i) {
        if (doc[i].kind != Line::Section || !SameTextIgnoringCase(doc[i].name, section))
            continue;
        size_t end = i + 1;
        while (end < doc.size() && doc[end].kind != Line::Section)
            ++end;
        return std::make_pair(i, end);
    }
    return std::nullopt;
}

bool isKey(const Line& line, const std::string& key) {
    return line.kind == Line::Entry && SameTextIgnoringCase(line.name, key);
}

// Cuts a UTF-8 text after its first max characters.
std::string limited(std::string value, size_t max) {
    size_t chars = 0;
    for (size_t i = 0; i < value.size(); ++i)
        if ((static_cast<unsigned char>(value[i]) & 0xC0) != 0x80 && ++chars > max) {
            value.resize(i);
            break;
        }
    return value;
}

std::string oneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

enum class Content { Missing, Loaded, Unreadable };

// Reads the whole file; a missing file (or folder) is an empty one.
Content load(const std::string& fileName, std::string& text) {
    struct stat st {};
    if (stat(fileName.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Content::Missing : Content::Unreadable;
    if (!S_ISREG(st.st_mode))
        return Content::Unreadable;
    try {
        text = ReadFileToString(fileName);
        return Content::Loaded;
    } catch (const FileError&) {
        return Content::Unreadable;
    }
}

// Reads the file, lets change edit it, and writes it back when change altered it.
template <typename Change> void update(const std::string& fileName, Change change) {
    const SettingsError failed("Unable to write to " + fileName);
    std::string before;
    // A file we cannot read must not be replaced by one holding only the new key.
    if (load(fileName, before) == Content::Unreadable)
        throw failed;
    Document doc = parse(before);
    change(doc);
    std::string after = render(doc);
    if (after == before)
        return;
    // A settings folder of another user (root run with a user's environment, say) is that
    // user's to change: writing the settings there would hand them the stored password.
    const size_t slash = fileName.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : fileName.substr(0, slash));
    if (struct stat st{}; lstat(folder.c_str(), &st) == 0 && st.st_uid != geteuid())
        throw SettingsError("The settings folder \"" + folder +
                            "\" belongs to another user; the settings are not written there.");
    try {
        ReplaceFileContents(fileName, after);
    } catch (const FileError&) {
        throw failed;
    }
}

} // namespace

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    std::string text;
    if (load(fileName_, text) != Content::Loaded)
        return defaultValue;
    Document doc = parse(text);
    auto range = findSection(doc, section);
    if (!range)
        return defaultValue;
    for (size_t i = range->first + 1; i < range->second; ++i)
        if (isKey(doc[i], key))
            return limited(doc[i].value, MaxValueLength);
    return defaultValue;
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
    const std::string s = oneLine(section), k = oneLine(key), v = oneLine(value);
    update(fileName_, [&](Document& doc) {
        auto range = findSection(doc, s);
        if (!range) {
            if (!doc.empty() && !trimmed(doc.back().text).empty())
                doc.push_back({Line::Other, "", {}, {}});
            doc.push_back({Line::Section, "[" + s + "]", s, {}});
            doc.push_back({Line::Entry, k + "=" + v, k, v});
            return;
        }
        size_t insertAt = range->first + 1;
        for (size_t i = range->first + 1; i < range->second; ++i) {
            if (isKey(doc[i], k)) {
                // Keep the key as the file spells it.
                Line& line = doc[i];
                line.text = line.text.substr(0, line.text.find('=') + 1) + v;
                line.value = v;
                return;
            }
            if (doc[i].kind == Line::Entry)
                insertAt = i + 1;
        }
        doc.insert(doc.begin() + static_cast<std::ptrdiff_t>(insertAt),
                   {Line::Entry, k + "=" + v, k, v});
    });
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
    update(fileName_, [&](Document& doc) {
        auto range = findSection(doc, section);
        if (!range)
            return;
        auto first = doc.begin() + static_cast<std::ptrdiff_t>(range->first + 1);
        auto last = doc.begin() + static_cast<std::ptrdiff_t>(range->second);
        doc.erase(std::remove_if(first, last, [&](const Line& l) { return isKey(l, key); }), last);
    });
}

void IniFile::EraseSection(const std::string& section) {
    update(fileName_, [&](Document& doc) {
        while (auto range = findSection(doc, section))
            doc.erase(doc.begin() + static_cast<std::ptrdiff_t>(range->first),
                      doc.begin() + static_cast<std::ptrdiff_t>(range->second));
    });
}

} // namespace vd
