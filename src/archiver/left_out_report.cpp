#include "left_out_report.h"

#include "file_utils.h"
#include "user_interface.h"

namespace vd {

namespace {

// How many paths a message lists by name before it only counts the rest.
constexpr size_t maxNamedPaths = 20;

// The first paths by name, then how many more.
std::string namedPaths(const std::vector<std::string>& paths) {
    std::string text;
    for (size_t i = 0; i < paths.size() && i < maxNamedPaths; ++i)
        text += paths[i] + "\n";
    if (paths.size() > maxNamedPaths)
        text +=
            "and " + FormatNumber(0, static_cast<double>(paths.size() - maxNamedPaths)) + " more\n";
    text.pop_back();
    return text;
}

} // namespace

void ReportLeftOut(UserInterface& ui, const std::vector<LeftOutPath>& leftOut,
                   const std::string& archiveKind) {
    if (leftOut.empty())
        return;
    const auto count = static_cast<int64_t>(leftOut.size());
    const std::string title = FormatNumber(0, static_cast<double>(count)) + " " +
                              Plural(count, "file", "s") +
                              (count == 1 ? " could not be read and was not added to the "
                                          : " could not be read and were not added to the ") +
                              archiveKind + " archive";
    std::vector<std::string> lines;
    for (const LeftOutPath& path : leftOut)
        lines.push_back(path.path + " (" + path.reason + ")");
    ui.MessageOK(title, namedPaths(lines));
}

void ReportChangedWhileRead(UserInterface& ui, const std::vector<std::string>& paths) {
    if (paths.empty())
        return;
    const auto count = static_cast<int64_t>(paths.size());
    ui.MessageOK(FormatNumber(0, static_cast<double>(count)) + " " + Plural(count, "file", "s") +
                     (count == 1 ? " changed while it was read" : " changed while they were read"),
                 "The archive holds them as they were read, which may mix old and new data. "
                 "They are archived again by the next job.\n\n" +
                     namedPaths(paths));
}

} // namespace vd
