#include "option_parser.h"

#include "text_case.h"

#include <algorithm>

namespace vd {

namespace {

// Options are named in any letter case.
const OptionSpec* findOption(std::string_view name, std::span<const OptionSpec> known) {
    for (const OptionSpec& spec : known)
        if (EqualIgnoringAsciiCase(spec.name, name))
            return &spec;
    return nullptr;
}

bool tagged(const std::string& argument) {
    return argument.size() >= 2 && (argument[0] == '-' || argument[0] == '/');
}

// "/home/me" or "/backup/a.zip" is a path, not a mistyped option: a word after "/" that holds
// another separator or a dot.
bool looksLikePath(const std::string& argument) {
    return argument[0] == '/' && argument.find_first_of("/.", 1) != std::string::npos;
}

size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

bool CommandOptions::Has(std::string_view name) const {
    return std::any_of(options.begin(), options.end(),
                       [name](const CommandOption& option) { return option.name == name; });
}

std::string CommandOptions::Value(std::string_view name) const {
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->name == name)
            return it->value.value_or("");
    return {};
}

std::vector<std::string> CommandOptions::Values(std::string_view name) const {
    std::vector<std::string> values;
    for (const CommandOption& option : options)
        if (option.name == name && option.value)
            values.push_back(*option.value);
    return values;
}

CommandOptions ParseCommandOptions(const std::vector<std::string>& args,
                                   std::span<const OptionSpec> known) {
    CommandOptions parsed;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& argument = args[i];
        const OptionSpec* spec =
            tagged(argument) ? findOption(std::string_view(argument).substr(1), known) : nullptr;
        if (!spec) {
            const bool stray = !tagged(argument) || looksLikePath(argument);
            // Likely the rest of an unquoted password: never to be echoed.
            if (stray && parsed.stray.empty() && !parsed.options.empty() &&
                parsed.options.back().name == "pw" && args[i - 1] == parsed.options.back().value)
                parsed.strayFollowsPassword = true;
            (stray ? parsed.stray : parsed.unknown).push_back(argument);
            continue;
        }
        CommandOption option{std::string(spec->name), argument, std::nullopt};
        if (spec->takesValue && i + 1 < args.size())
            option.value = args[++i];
        parsed.options.push_back(std::move(option));
    }
    return parsed;
}

std::string ClosestOption(std::string_view name, std::span<const OptionSpec> known) {
    const std::string typed = UpperCaseAscii(name);
    const OptionSpec* best = nullptr;
    size_t bestDistance = 0;
    for (const OptionSpec& spec : known) {
        const std::string candidate = UpperCaseAscii(spec.name);
        size_t distance = editDistance(typed, candidate);
        // A cut-off name ("-recov") is as close as a typo.
        if (typed.size() >= 3 && candidate.starts_with(typed))
            distance = std::min<size_t>(distance, 1);
        if (!best || distance < bestDistance) {
            best = &spec;
            bestDistance = distance;
        }
    }
    if (!best || bestDistance > std::max<size_t>(1, std::min<size_t>(2, typed.size() / 3)))
        return {};
    return "-" + std::string(best->name);
}

std::string OptionUsageError(const CommandOptions& options, std::span<const OptionSpec> known,
                             std::string_view program, std::string_view valueExample) {
    if (!options.unknown.empty()) {
        const std::string& typed = options.unknown.front();
        const std::string closest = ClosestOption(std::string_view(typed).substr(1), known);
        return typed + ": unknown option; " +
               (closest.empty() ? "see " + std::string(program) + " --help."
                                : "did you mean " + closest + "?");
    }
    if (options.strayFollowsPassword)
        return "an argument after -pw's value is not an option; a password with blanks must be "
               "given in quotes, as one argument.";
    if (!options.stray.empty())
        return "\"" + options.stray.front() +
               "\": not an option, and no option takes a value here (a path is given after the "
               "option it belongs to, such as " +
               std::string(valueExample) + ").";
    for (const CommandOption& option : options.options)
        if (findOption(option.name, known)->takesValue && !option.value)
            return option.typed + ": needs a value.";
    return {};
}

} // namespace vd
