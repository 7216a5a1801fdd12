#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vd {

// Splits a command line into parameters, the program part first, by the backslash-aware rule:
// characters with codes 1 to 32 separate parameters outside double quotes; a double quote
// toggles quoting and is dropped; n backslashes before a double quote give n/2 backslashes and,
// when n is odd, a literal double quote; backslashes before anything else stay as they are.
// "" is an empty parameter.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
// Joins arguments into one command line that SplitCommandLine splits into the same arguments:
// an argument that is empty or holds a blank or a double quote is quoted and escaped.
std::string JoinCommandLine(const std::vector<std::string>& args);
// The arguments of the running process (from /proc/self/cmdline), the program first.
std::vector<std::string> ProcessArguments();

// The programs' command-line parser: tagged options such as -run or /path with a value after it.
//
// IsArg and GetArg look at the argument list the parser was given (argv: the program, then its
// arguments, as the system split them). A parameter matches an option name when, with ASCII
// letters upper-cased, it equals a permitted tag followed by the name: with the default tags
// "-" and "/", -RUN, -run and /Run all match "run"; --run and -run=1 do not.
//
// GetParamCount, GetParamStr, GetFirstUntaggedParam and GetUntaggedParams split GetCommandLine
// with SplitCommandLine.
class TCLArgParser {
public:
    explicit TCLArgParser(std::vector<std::string> args,
                          std::vector<std::string> argTags = {"-", "/"});
    TCLArgParser(int argc, const char* const* argv, std::vector<std::string> argTags = {"-", "/"});

    // When true, GetArg and the last piece of GetDelimtedArg lose surrounding blanks.
    bool TrimAll() const { return trimAll_; }
    void setTrimAll(bool value) { trimAll_ = value; }

    // Some argument matches the option name (a value that looks like an option counts too).
    bool IsArg(const std::string& argtag) const;
    // The argument after the last matching one, taken as it is even when it looks like an option;
    // empty when none matches or the match is the last argument.
    std::string GetArg(const std::string& argtag) const;
    // GetArg split at delimiter (one character; a longer delimiter never matches). A delimiter
    // right after another one, or at the very end, stays in the piece: "a,,b" gives "a" and ",b";
    // "a," gives "a,"; an empty value gives no pieces.
    std::vector<std::string> GetDelimtedArg(const std::string& argtag,
                                            const std::string& delimiter) const;

    // The arguments as one command line, the program part first (see JoinCommandLine).
    std::string GetCommandLine() const { return JoinCommandLine(args_); }
    // The number of parameters after the program part.
    int GetParamCount() const;
    // Parameter index (from 1); index 0 or less gives the program part; empty beyond the count,
    // and empty for a parameter beginning with "-" when notags is true.
    std::string GetParamStr(int index, bool notags) const;
    // The first parameter that is not empty and does not begin with "-"; empty when none.
    std::string GetFirstUntaggedParam() const;
    // Appends every parameter that is not empty and does not begin with "-", in order.
    void GetUntaggedParams(std::vector<std::string>& list) const;

private:
    bool matches(const std::string& parameter, const std::string& argtag) const;
    std::vector<std::string> parameters() const;

    std::vector<std::string> args_;
    std::vector<std::string> tags_;
    bool trimAll_ = false;
};

} // namespace vd
