#pragma once

#include "option_parser.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vd {

// Every option the archiver knows.
std::span<const OptionSpec> KnownOptions();

// The archiver's command line (see the foundation's ParseCommandOptions), the program first.
CommandOptions ParseCommandOptions(const std::vector<std::string>& args);

// The first fault of a command line that a run without a window must not guess about, as one
// line: an unknown option with the closest known one ("-recursiv: unknown option; did you mean
// -recursive?"), a stray argument, a value option without its value, an option of the other kind
// of run (-to without -restore). Empty when there is none.
std::string CommandUsageError(const CommandOptions& options, bool restore);

} // namespace vd
