/*
 * Holds the fixed text that HandleInfoOptions prints for ruvelin's --help and --version: an option
 * table and the ProgramInfo that refers to it, handed out by reference. The main function of
 * ruvelin asks for it before it looks for a display.
 */
#include "program_info.h"

namespace vd {

namespace {

// An empty second text marks a switch, as for -console. The rows only feed the help text, so a row
// added here does not by itself make an option work.
constexpr ProgramOption kOptions[] = {
    {"-rarexe", "FILE", "path of RAR's console program (for RAR archives)"},
    {"-origarchive", "FILE", "the archive to verify or repair"},
    {"-pw", "PASSWORD", "the archive password (other users can see it in ps)"},
    {"-pwfile", "FILE", "(console) read the password from a file only you can read"},
    {"-console", "", "run without a window: with -verify FILE or -repair FILE"},
    {"-verify", "FILE", "(console) verify the archive; the verdict is the exit code"},
    {"-repair", "FILE", "(console) repair the archive; the verdict is the exit code"},
};

// Adjacent literals are joined at compile time, so VD_VERSION must be a string literal: "1.13"
// gives "v1.13". The options member only refers to kOptions, which therefore has to stay a static
// array.
constexpr ProgramInfo kInfo = {
    .name = "ruvelin",
    .version = "v" VD_VERSION,
    .summary = "Verifies and repairs ZIP and RAR archives: a test extraction of a ZIP archive,\n"
               "RAR's test and repair commands, and the PAR2 recovery files beside an archive.\n",
    .options = kOptions,
    .notes = "An option starts with \"-\" or \"/\" in any letter case and takes the next\n"
             "argument as its value; an option without a value leaves the field as it was\n"
             "last remembered. Other parameters are ignored, except by a console run,\n"
             "which refuses an unknown option or a stray argument (exit code 4).\n"
             "\n"
             "A console run's password comes from -pw, -pwfile or the environment variable\n"
             "RUVELIN_PASSWORD (removed from the environment at once). It prints every\n"
             "verdict and tool report to standard error and exits with 0 (intact),\n"
             "1 (damaged, repairable), 2 (damaged, not repairable), 3 (could not test:\n"
             "missing file or tool, missing or wrong password) or 4 (usage).\n",
};

} // namespace

const ProgramInfo& RuvelinProgramInfo() {
    return kInfo;
}

} // namespace vd
