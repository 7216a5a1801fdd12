/*
 * Holds the table of options the archiver accepts and passes it to the general parser and usage
 * check, then adds its own check that an option fits the kind of run, restore or job.
 */
#include "command_options.h"

#include <algorithm>
#include <array>

namespace vd {

namespace {

// In the order --help lists them.
constexpr std::array<OptionSpec, 25> knownOptions = {{
    {"rarexe", true},
    {"origarchive", true},
    {"path", true},
    {"incremarchive", true},
    {"excludeext", true},
    {"excludedir", true},
    {"gdriveurl", true},
    {"pw", true},
    {"pwfile", true},
    {"profile", true},
    {"recursive", false},
    {"maxcompress", false},
    {"recoveryrecord", false},
    {"readshared", false},
    {"run", false},
    {"createbase", false},
    {"quit", false},
    {"console", false},
    {"dryrun", false},
    {"restore", false},
    {"to", true},
    {"at", true},
    {"only", true},
    {"list", false},
    {"overwrite", false},
}};

// The options that belong to one kind of run only; every other one is for both.
constexpr std::string_view restoreOnly[] = {
    "to", "at", "only", "list", "overwrite",
};
// A name in neither list passes in both kinds of run, as "pw" does, so a new option for one kind
// must be added here or above as well as to knownOptions.
constexpr std::string_view jobOnly[] = {
    "path",        "incremarchive",  "excludeext", "excludedir", "gdriveurl", "recursive",
    "maxcompress", "recoveryrecord", "readshared", "createbase", "dryrun",
};

bool listed(std::span<const std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

std::span<const OptionSpec> KnownOptions() {
    return knownOptions;
}

CommandOptions ParseCommandOptions(const std::vector<std::string>& args) {
    // The second argument selects the general overload, so this does not call itself.
    return ParseCommandOptions(args, knownOptions);
}

std::string CommandUsageError(const CommandOptions& options, bool restore) {
    // General faults win over a wrong kind of run, even when the misplaced option was typed
    // earlier.
    if (std::string error = OptionUsageError(options, knownOptions, "vardock", "-path FOLDER");
        !error.empty())
        return error;
    // Stops at the first misplaced option, so one line is reported however many there are.
    for (const CommandOption& option : options.options) {
        if (!restore && listed(restoreOnly, option.name))
            return option.typed + ": only used with -restore.";
        if (restore && listed(jobOnly, option.name))
            return option.typed + ": not used with -restore.";
    }
    return {};
}

} // namespace vd
