/*
 * Answers --help and --version with plain text on a stream. HandleInfoOptions looks at the first
 * argument alone and, for help, passes the program's description to WriteHelp, which measures the
 * options before printing any of them. The program's own options come first, then the two
 * informational ones shared by the programs.
 */
#include "program_info.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace vd {

namespace {

constexpr ProgramOption kInfoOptions[] = {
    {"--help", "", "show this help and exit"},
    {"--version", "", "show the version and exit"},
};

std::string Synopsis(const ProgramOption& option) {
    std::string synopsis(option.name);
    if (!option.value.empty()) {
        synopsis += ' ';
        synopsis += option.value;
    }
    return synopsis;
}

// The column must be at least as wide as the longest synopsis: the subtraction is unsigned, and a
// narrower column would wrap round to a huge blank count.
void WriteOptions(std::ostream& out, std::span<const ProgramOption> options, std::size_t column) {
    for (const ProgramOption& option : options) {
        const std::string synopsis = Synopsis(option);
        out << "  " << synopsis << std::string(column - synopsis.size(), ' ') << option.text
            << '\n';
    }
}

void WriteHelp(std::ostream& out, const ProgramInfo& info) {
    // The explanations start in one column, two blanks after the longest option.
    std::size_t column = 0;
    // Both lists are measured together so that their explanations line up. With "-origarchive
    // FILE" (17 characters) as the longest, the column is 19, and "-rarexe FILE" (12) is followed
    // by 7 blanks.
    for (const auto options : {info.options, std::span<const ProgramOption>(kInfoOptions)}) {
        for (const ProgramOption& option : options) {
            column = std::max(column, Synopsis(option).size() + 2);
        }
    }
    out << "Usage: " << info.name << " [options]\n\n" << info.summary << "\nOptions:\n";
    WriteOptions(out, info.options, column);
    WriteOptions(out, kInfoOptions, column);
    if (!info.notes.empty()) {
        out << '\n' << info.notes;
    }
}

} // namespace

bool HandleInfoOptions(int argc, const char* const* argv, const ProgramInfo& info,
                       std::ostream& out) {
    // The null checks must precede the string_view below, which would read through a null pointer
    // to find the length.
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) {
        return false;
    }
    const std::string_view first = argv[1];
    if (first == "--help") {
        WriteHelp(out, info);
        return true;
    }
    if (first == "--version") {
        out << info.name << ' ' << info.version << '\n';
        return true;
    }
    return false;
}

} // namespace vd
