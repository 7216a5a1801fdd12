#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vd {

// One option a program's command line knows: its name without a tag, in lower case.
struct OptionSpec {
    std::string_view name;
    bool takesValue = false;
};

struct CommandOption {
    std::string name;                 // the known name: "excludedir"
    std::string typed;                // as given: "/ExcludeDir"
    std::optional<std::string> value; // a value option's value; none when it ended the line
};

// A command line read left to right against the options a program knows. An argument is an
// option when it is "-" or "/" followed by a known name in any letter case; a value option takes
// the next argument as its value whatever it begins with, so "-excludedir /run" excludes /run and
// starts nothing.
struct CommandOptions {
    std::vector<CommandOption> options; // the known ones, in order
    std::vector<std::string> unknown;   // "-" or "/" and a word that names no option
    std::vector<std::string> stray;     // any other argument: a path, a second folder, a typo
    bool strayFollowsPassword = false;  // the first stray one came right after -pw's value

    bool Has(std::string_view name) const;
    // The value of the last one given; empty when the option is absent or has no value.
    std::string Value(std::string_view name) const;
    // Every value given, in order.
    std::vector<std::string> Values(std::string_view name) const;
};

// Reads the arguments, the program first, against the known options.
CommandOptions ParseCommandOptions(const std::vector<std::string>& args,
                                   std::span<const OptionSpec> known);

// The known option closest to a mistyped name (with its "-"), or empty when none is close.
std::string ClosestOption(std::string_view name, std::span<const OptionSpec> known);

// The first fault of a command line that a run without a window must not guess about, as one
// line: an unknown option with the closest known one ("-recursiv: unknown option; did you mean
// -recursive?", else "see PROGRAM --help."), a stray argument (the hint names valueExample, such
// as "-path FOLDER"), a value option without its value. Empty when there is none.
std::string OptionUsageError(const CommandOptions& options, std::span<const OptionSpec> known,
                             std::string_view program, std::string_view valueExample);

} // namespace vd
