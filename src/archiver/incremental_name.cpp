/*
 * Builds the dated name of an incremental archive from the base field and recognises such names
 * later. The tail is cut from a name made by the same function, so the two cannot drift apart.
 */
#include "incremental_name.h"

#include <algorithm>

#include "archiver_text.h"
#include "file_utils.h"
#include "text_case.h"

#include <cstdio>

namespace vd {

std::string MakeIncrementalName(const std::string& baseFieldText, const std::tm& today) {
    if (Trim(baseFieldText).empty())
        return {};
    std::string name = ExtractFileName(baseFieldText);
    std::string word = "rar";
    // Only ASCII letters change, so a position found in this copy is also right in name.
    const std::string upper = UpperCaseAscii(name);
    if (size_t at = upper.find(".RAR"); at != std::string::npos) {
        name.erase(at, 4);
    } else {
        word = "zip";
        if (at = upper.find(".ZIP"); at != std::string::npos)
            name.erase(at, 4);
    }
    char date[40];
    std::snprintf(date, sizeof date, "%04d%02d%02d", today.tm_year + 1900, today.tm_mon + 1,
                  today.tm_mday);
    return JoinPath(ExtractFilePath(baseFieldText),
                    std::string(date) + " " + name + " incremental." + word);
}

std::string IncrementalNameTail(const std::string& baseFieldText) {
    // The zeroed date prints as "19000100", eight characters that the cut below removes again.
    const std::tm anyDay{};
    const std::string name = ExtractFileName(MakeIncrementalName(baseFieldText, anyDay));
    return name.size() > 8 ? name.substr(8) : std::string();
}

bool IsIncrementalName(std::string_view fileName, std::string_view tail) {
    // The length test must precede the eight-character steps, which a shorter name could not bear.
    return !tail.empty() && fileName.size() == 8 + tail.size() && fileName.substr(8) == tail &&
           std::all_of(fileName.begin(), fileName.begin() + 8,
                       [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace vd
