#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace vd {

// One command-line option as the help text shows it.
struct ProgramOption {
    std::string_view name;  // as typed, with its tag: "-rarexe"
    std::string_view value; // placeholder of the value that follows it; empty for a switch
    std::string_view text;  // one line of explanation
};

// What --help and --version print for a program.
struct ProgramInfo {
    std::string_view name;    // the program's file name: "vardock"
    std::string_view version; // "v1.13"
    std::string_view summary; // lines under the usage line, each ending in a line feed
    std::span<const ProgramOption> options;
    std::string_view notes; // lines after the options list, each ending in a line feed
};

const ProgramInfo& VardockProgramInfo();
const ProgramInfo& RuvelinProgramInfo();

// Handles the two informational options, which only count as the first argument so that they
// can never be taken from an option's value (-pw --help) and leave the programs' own option
// parsing alone: "--help" writes the help text to out, "--version" the name and version.
// Returns true when one of them was given, and the program should then end with exit code 0
// without opening a window. Anything else, "-help" included, returns false and writes nothing.
bool HandleInfoOptions(int argc, const char* const* argv, const ProgramInfo& info,
                       std::ostream& out);

} // namespace vd
