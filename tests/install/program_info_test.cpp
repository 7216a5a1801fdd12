/*
 * Sends command lines through HandleInfoOptions and checks both its answer and the text it writes,
 * for vardock and for ruvelin. A table of calls covers which first arguments count as --help or
 * --version. The later tests get their text through Help, which runs the same function, and read
 * it back line by line, so they depend on the layout: an "Options:" line, one option per line,
 * then a blank line.
 */
#include "command_options.h"
#include "program_info.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vd {
namespace {

struct Call {
    // Becomes part of the gtest name, so it must be unique in the table and hold just letters,
    // digits or underscores.
    const char* name;
    std::vector<const char*> args; // after the program
    bool handled;
    const char* output; // "HELP" for the help text
};

class InfoOptionsTest : public ::testing::TestWithParam<Call> {};

TEST_P(InfoOptionsTest, OnlyExactFirstArgumentIsHandled) {
    const Call& call = GetParam();
    // The program stands at index 0, so {"--help"} arrives as argc 2 with the option at index 1.
    std::vector<const char*> argv = {"/usr/bin/vardock"};
    argv.insert(argv.end(), call.args.begin(), call.args.end());
    std::ostringstream out;
    EXPECT_EQ(
        HandleInfoOptions(static_cast<int>(argv.size()), argv.data(), VardockProgramInfo(), out),
        call.handled);
    // "HELP" is a mark, not real output. Searching backwards from position 0 can match at the very
    // start or not at all, so this checks that the text begins with the usage line.
    if (std::string(call.output) == "HELP") {
        EXPECT_EQ(out.str().rfind("Usage: vardock [options]\n", 0), 0u) << out.str();
    } else {
        // Other output is compared whole, so a missing newline or an extra word fails.
        EXPECT_EQ(out.str(), call.output);
    }
}

// The refused calls are near misses: one dash, a slash, upper case, a value, a longer word. After
// -pw, --help may be the password itself, so it must not be taken for a request for help.
INSTANTIATE_TEST_SUITE_P(
    Calls, InfoOptionsTest,
    ::testing::Values(
        Call{"NoArguments", {}, false, ""}, Call{"Help", {"--help"}, true, "HELP"},
        Call{"Version", {"--version"}, true, "vardock v1.13\n"},
        Call{"FirstOfTwoWins", {"--version", "--help"}, true, "vardock v1.13\n"},
        Call{"HelpAfterOptions", {"-run", "--help"}, false, ""},
        Call{"PasswordValue", {"-pw", "--help"}, false, ""},
        Call{"SingleDashHelp", {"-help"}, false, ""}, Call{"SlashHelp", {"/help"}, false, ""},
        Call{"ShortH", {"-h"}, false, ""}, Call{"UpperCase", {"--HELP"}, false, ""},
        Call{"WithValue", {"--help=1"}, false, ""}, Call{"Longer", {"--helpme"}, false, ""},
        Call{"SingleDashVersion", {"-version"}, false, ""}, Call{"Empty", {""}, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InfoOptionsTest, MissingArgumentVectorIsNotHandled) {
    std::ostringstream out;
    EXPECT_FALSE(HandleInfoOptions(0, nullptr, VardockProgramInfo(), out));
    // The count says 2 but the second entry is null, so the count alone does not prove that there
    // is an argument to read.
    const char* onlyProgram[] = {"ruvelin", nullptr};
    EXPECT_FALSE(HandleInfoOptions(2, onlyProgram, RuvelinProgramInfo(), out));
    EXPECT_EQ(out.str(), "");
}

// The result of the call is not checked here; if nothing was written, the callers' comparisons
// fail on the empty text.
std::string Help(const ProgramInfo& info) {
    const char* argv[] = {info.name.data(), "--help"};
    std::ostringstream out;
    HandleInfoOptions(2, argv, info, out);
    return out.str();
}

// The option names the help text lists, in order: the first word of each line of the block
// that follows "Options:".
std::vector<std::string> ListedOptions(const std::string& help) {
    std::istringstream lines(help);
    std::string line;
    // Without an "Options:" line this runs to the end of the text, the next loop reads nothing and
    // the list comes back empty.
    while (std::getline(lines, line) && line != "Options:") {
    }
    std::vector<std::string> names;
    while (std::getline(lines, line) && !line.empty()) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        names.push_back(name);
    }
    return names;
}

TEST(HelpTextTest, ListsEachProgramsOptionsOncePerLine) {
    // The archiver's help lists exactly the options its command line knows, in the same order.
    std::vector<std::string> vardock;
    // The table holds the names without their dash. --help and --version are not in it and are
    // added by hand, last, as the help lists them.
    for (const OptionSpec& option : KnownOptions())
        vardock.push_back("-" + std::string(option.name));
    vardock.push_back("--help");
    vardock.push_back("--version");
    EXPECT_EQ(ListedOptions(Help(VardockProgramInfo())), vardock);
    EXPECT_EQ(ListedOptions(Help(RuvelinProgramInfo())),
              (std::vector<std::string>{"-rarexe", "-origarchive", "-pw", "-pwfile", "-console",
                                        "-verify", "-repair", "--help", "--version"}));
}

TEST(HelpTextTest, ExplanationsShareOneColumnAndFitATerminal) {
    for (const ProgramInfo* info : {&VardockProgramInfo(), &RuvelinProgramInfo()}) {
        const std::string help = Help(*info);
        std::istringstream lines(help);
        std::string line;
        while (std::getline(lines, line) && line != "Options:") {
        }
        // npos means that no option line has been read yet; the first one sets the column for the
        // rest.
        std::size_t column = std::string::npos;
        while (std::getline(lines, line) && !line.empty()) {
            // The explanation starts after the option, its value and at least two blanks.
            const std::size_t gap = line.find("  ", 2);
            // The search begins at index 2 to pass the indent. In "  -run  Text" the gap is at 6
            // and the explanation starts at 8.
            ASSERT_NE(gap, std::string::npos) << line;
            const std::size_t start = line.find_first_not_of(' ', gap);
            if (column == std::string::npos) {
                column = start;
            }
            EXPECT_EQ(start, column) << line;
        }
        // A second stream, since the first one has stopped at the end of the option block and the
        // width limit holds for the whole text.
        std::istringstream all(help);
        while (std::getline(all, line)) {
            EXPECT_LE(line.size(), 79u) << info->name << ": " << line;
        }
        EXPECT_EQ(help.back(), '\n');
    }
}

TEST(HelpTextTest, ValueOptionsShowTheirValue) {
    const std::string help = Help(VardockProgramInfo());
    for (const char* synopsis : {"  -origarchive FILE  ", "  -path FOLDER  ", "  -pw PASSWORD  "}) {
        EXPECT_NE(help.find(synopsis), std::string::npos) << synopsis;
    }
    // Two blanks right after the name show that -run is listed without a value.
    EXPECT_NE(help.find("\n  -run  "), std::string::npos);
}

} // namespace
} // namespace vd
