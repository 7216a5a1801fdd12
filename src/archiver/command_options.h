#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vd {

// What an option is for: every run, only a restore, or only an archive job.
enum class OptionUse { Any, Restore, Job };

// One of the archiver's command-line options: its name without a tag, in lower case.
struct OptionSpec {
    std::string_view name;
    bool takesValue = false;
    OptionUse use = OptionUse::Any;
};

// Every option the archiver knows.
std::span<const OptionSpec> KnownOptions();

struct CommandOption {
    std::string name;                 // the known name: "excludedir"
    std::string typed;                // as given: "/ExcludeDir"
    std::optional<std::string> value; // a value option's value; none when it ended the line
};

// The archiver's command line read left to right. An argument is an option when it is "-" or
// "/" followed by a known name in any letter case; a value option takes the next argument as its
// value whatever it begins with, so "-excludedir /run" excludes /run and starts nothing.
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

// Reads the arguments, the program first.
CommandOptions ParseCommandOptions(const std::vector<std::string>& args);

// The first fault of a command line that a run without a window must not guess about, as one
// line: an unknown option with the closest known one ("-recursiv: unknown option; did you mean
// -recursive?"), a stray argument, a value option without its value, an option of the other kind
// of run (-to without -restore). Empty when there is none.
std::string CommandUsageError(const CommandOptions& options, bool restore);

// The known option closest to a mistyped name (with its "-"), or empty when none is close.
std::string ClosestOption(std::string_view name);

} // namespace vd
