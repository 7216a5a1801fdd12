#include "left_out_report.h"

#include "file_utils.h"
#include "user_interface.h"

namespace vd {

namespace {

// How many paths a message lists by name before it only counts the rest.
constexpr size_t maxNamedPaths = 20;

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
    std::string text;
    for (size_t i = 0; i < leftOut.size() && i < maxNamedPaths; ++i)
        text += leftOut[i].path + " (" + leftOut[i].reason + ")\n";
    if (leftOut.size() > maxNamedPaths)
        text += "and " + FormatNumber(0, static_cast<double>(leftOut.size() - maxNamedPaths)) +
                " more\n";
    text.pop_back();
    ui.MessageOK(title, text);
}

} // namespace vd
