/*
 * Turns the exclusion fields into lists and tests file names and folders against them. Extensions
 * match as name endings, folders as whole paths. The folder test is a plain comparison, so it
 * relies on both sides having the form that PlainAbsolutePath gives.
 */
#include "exclusions.h"

#include "archiver_text.h"
#include "file_utils.h"
#include "text_case.h"

#include <algorithm>
#include <filesystem>

namespace vd {

std::vector<std::string> ParseExcludedExtensions(std::string_view fieldText) {
    std::vector<std::string> items;
    std::string item;
    // In ".tmp; .bak" the semicolon ends ".tmp", the blank finds no item to add, and ".bak" is
    // added after the loop because no separator follows it.
    for (char c : fieldText) {
        if (c == ',' || c == ';' || c == ' ' || c == '\t') {
            if (!item.empty())
                items.push_back(std::move(item));
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.empty())
        items.push_back(std::move(item));
    return items;
}

bool IsExcludedName(const std::vector<std::string>& items, std::string_view fileName) {
    return std::any_of(items.begin(), items.end(), [&](const std::string& item) {
        // The length test comes first: for a name shorter than the item, the subtraction would
        // wrap around.
        return fileName.size() >= item.size() &&
               EqualIgnoringAsciiCase(fileName.substr(fileName.size() - item.size()), item);
    });
}

std::string PlainAbsolutePath(const std::string& path, const std::string& base) {
    std::filesystem::path p(path);
    if (p.is_relative())
        p = std::filesystem::path(base) / p;
    std::string plain = p.lexically_normal().string();
    // Normalising keeps a trailing separator: "/data/x/../old/" becomes "/data/old/", and this
    // loop makes it "/data/old". Links are not followed, as only the text is worked on.
    while (plain.size() > 1 && plain.back() == PathDelim)
        plain.pop_back();
    return plain;
}

std::vector<std::string> ParseExcludeDirs(std::string_view fieldText,
                                          const std::string& searchRoot) {
    std::vector<std::string> dirs;
    for (std::string piece : SplitText(Trim(fieldText), ",")) {
        piece = Trim(piece);
        if (piece.empty())
            continue;
        std::replace(piece.begin(), piece.end(), '\\', PathDelim);
        dirs.push_back(PlainAbsolutePath(piece, searchRoot));
    }
    return dirs;
}

bool IsExcludedDir(const std::vector<std::string>& excludedDirs, std::string_view folder) {
    return std::find(excludedDirs.begin(), excludedDirs.end(), folder) != excludedDirs.end();
}

} // namespace vd
