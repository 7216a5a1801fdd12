/*
 * Checks how a command line becomes arguments and how options are looked up in them.
 * SplitCommandLine() and JoinCommandLine() are tested as opposites, and TCLArgParser works on the
 * split list, where the first element is the program and is not searched for options. Most tests
 * are tables, with one row for each rule or edge case.
 */
#include "arg_parser.h"

#include <gtest/gtest.h>

namespace vd {
namespace {

using Strings = std::vector<std::string>;

TEST(SplitCommandLine, BackslashAndQuoteRules) {
    struct Case {
        const char* line;
        Strings params;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"prog -path \"C:\\My Files\" -run", {"prog", "-path", "C:\\My Files", "-run"}},
        // A backslash before the closing quote escapes it: the rest of the line joins in.
        {"prog -path \"C:\\Data\\\" -run", {"prog", "-path", "C:\\Data\" -run"}},
        {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},            // 3 backslashes + quote
        {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},          // 2 backslashes + quote
        {"prog a\\\\b \\x\\", {"prog", "a\\\\b", "\\x\\"}}, // no quote: kept
        {"prog \"\" x", {"prog", "", "x"}},
        {"prog a\"\"b", {"prog", "ab"}},
        {"\tprog\x01x\x1f y  ", {"prog", "x", "y"}},
        {"prog \"unterminated quote", {"prog", "unterminated quote"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.params) << c.line;
}

TEST(JoinCommandLine, SplitsBackIntoTheSameArguments) {
    // Picked for what joining must protect: empty arguments, quotes, tabs, and backslashes at the
    // end, which would escape the closing quote if they were not doubled.
    const Strings cases[] = {
        {"prog"},
        {"/usr/bin/vardock", "-path", "/home/a b/c", "-pw", "", "-run"},
        {"p", "say \"hi\"", "ends\\", "ends with blank\\ ", "\\\\\"", "tab\there"},
        {"p", "a\\b\\\\c", "\"", "\\"},
    };
    for (const auto& args : cases)
        EXPECT_EQ(SplitCommandLine(JoinCommandLine(args)), args) << JoinCommandLine(args);
    // Quotes are added where they are needed: the path has a blank, the other two arguments stay
    // bare.
    EXPECT_EQ(JoinCommandLine({"prog", "-path", "/home/a b"}), "prog -path \"/home/a b\"");
}

TEST(ProcessArguments, StartsWithThisProgram) {
    const Strings args = ProcessArguments();
    ASSERT_FALSE(args.empty());
    // Depends on the name of the test program; renaming that target means changing this text.
    EXPECT_NE(args[0].find("foundation_tests"), std::string::npos) << args[0];
}

// The value is whatever follows the option, even "-run", which still counts as an option itself.
// The last of two equal options wins, and a missing value reads as "". After the tag the whole
// name must match, so "--path" and "-path=1" are not "path".
TEST(TCLArgParser, OptionsAndTheirValues) {
    struct Case {
        Strings args;
        const char* option;
        bool isArg;
        const char* value;
    } cases[] = {
        {{"p", "-path", "C:\\My Files", "-run"}, "path", true, "C:\\My Files"},
        {{"p", "-path", "C:\\My Files", "-run"}, "run", true, ""},
        {{"p", "-path", "C:\\Data\\"}, "path", true, "C:\\Data\\"},
        {{"p", "-pw"}, "pw", true, ""},
        {{"p", "-path", "A", "-path", "B"}, "path", true, "B"},
        {{"p", "/PATH", "x"}, "path", true, "x"},
        {{"p", "-Path", "x"}, "PATH", true, "x"},
        {{"p", "--path", "x"}, "path", false, ""},
        {{"p", "-path=1"}, "path", false, ""},
        {{"p", "path", "x"}, "path", false, ""},
        {{"p", "-path", "-run"}, "path", true, "-run"},
        {{"p", "-path", "-run"}, "run", true, ""},
        {{"-run"}, "run", false, ""}, // the program part is never an option
        {{"p", "-Über"}, "Über", true, ""},
        {{"p", "-ÜBER"}, "Über", true, ""}, // ASCII letters fold, Ü is the same
        {{"p", "-über"}, "Über", false, ""},
        // An empty argument is an argument like any other: later options still count.
        {{"p", "-pw", "", "-run"}, "pw", true, ""},
        {{"p", "-pw", "", "-run"}, "run", true, ""},
        {{"p", "-x", "  a b  "}, "x", true, "  a b  "},
    };
    for (const auto& c : cases) {
        TCLArgParser parser(c.args);
        EXPECT_EQ(parser.IsArg(c.option), c.isArg) << c.option << " in " << JoinCommandLine(c.args);
        EXPECT_EQ(parser.GetArg(c.option), c.value)
            << c.option << " in " << JoinCommandLine(c.args);
    }
}

TEST(TCLArgParser, TagsAndTrimming) {
    // The given tags replace the default ones. "-path" is then no option and its "x" is not taken,
    // so "+path" supplies the value.
    TCLArgParser custom(Strings{"p", "--run", "-path", "x", "+path", "y"}, {"--", "+"});
    EXPECT_TRUE(custom.IsArg("run"));
    EXPECT_EQ(custom.GetArg("path"), "y");
    EXPECT_FALSE(TCLArgParser(Strings{"p", "-run"}, {"--"}).IsArg("run"));

    const char* argv[] = {"p", "-x", " \t a b  "};
    // The count includes the program, as in main().
    TCLArgParser parser(3, argv);
    EXPECT_FALSE(parser.TrimAll());
    // Works on a parser that is already built, since trimming happens when a value is read.
    parser.setTrimAll(true);
    EXPECT_EQ(parser.GetArg("x"), "a b");
}

// A delimiter splits only with text on both sides: "a," and ",a" stay whole, and "a,,b" gives "a"
// and ",b". It has to be one character, where "§" counts as one despite its two bytes in UTF-8.
// With trimming on, the last piece alone loses its leading blank: " y " keeps both of its own.
TEST(TCLArgParser, GetDelimtedArg) {
    struct Case {
        const char* value;
        const char* delimiter;
        bool trimAll;
        Strings pieces;
    } cases[] = {
        {"a,b", ",", false, {"a", "b"}},
        {"a,,b", ",", false, {"a", ",b"}},
        {"a,", ",", false, {"a,"}},
        {",a", ",", false, {",a"}},
        {",", ",", false, {","}},
        {"", ",", false, {}},
        {"abc", ",", false, {"abc"}},
        {"a;;b", ";;", false, {"a;;b"}}, // a longer delimiter never matches
        {"a§b§c", "§", false, {"a", "b", "c"}},
        {"x , y , z ", ",", false, {"x ", " y ", " z "}},
        {"x , y , z ", ",", true, {"x ", " y ", "z"}},
    };
    for (const auto& c : cases) {
        TCLArgParser parser(Strings{"p", "-ext", c.value});
        parser.setTrimAll(c.trimAll);
        EXPECT_EQ(parser.GetDelimtedArg("ext", c.delimiter), c.pieces) << '"' << c.value << '"';
    }
    // A missing option gives the same empty list as an empty value.
    EXPECT_EQ(TCLArgParser(Strings{"p"}).GetDelimtedArg("ext", ","), Strings{});
}

TEST(TCLArgParser, NumberedAndUntaggedParameters) {
    TCLArgParser parser(Strings{"/opt/vardock", "-run", "", "-path", "/x y", "file.txt", "/z"});
    EXPECT_EQ(parser.GetCommandLine(), "/opt/vardock -run \"\" -path \"/x y\" file.txt /z");
    // Seven elements, but the program is not counted, so 6 is also the last valid index.
    EXPECT_EQ(parser.GetParamCount(), 6);
    struct Case {
        int index;
        bool notags;
        const char* param;
    } cases[] = {
        {-1, false, "/opt/vardock"},
        {0, true, "/opt/vardock"},
        {1, false, "-run"},
        {1, true, ""},
        {2, false, ""},
        {4, true, "/x y"},
        {6, true, "/z"},
        {7, false, ""},
    };
    // An index below 0 gives the program and one past the end gives "". With notags set, "-run"
    // reads as "", while "/x y" and "/z" come through despite the slash.
    for (const auto& c : cases)
        EXPECT_EQ(parser.GetParamStr(c.index, c.notags), c.param) << c.index << c.notags;

    EXPECT_EQ(parser.GetFirstUntaggedParam(), "/x y"); // an option's value counts as untagged
    Strings list{"kept"};
    parser.GetUntaggedParams(list);
    // The found parameters are appended, so what the list held stays. The program and the empty
    // argument are left out.
    EXPECT_EQ(list, (Strings{"kept", "/x y", "file.txt", "/z"}));

    TCLArgParser onlyOptions(Strings{"p", "-run", "-quit"});
    EXPECT_EQ(onlyOptions.GetFirstUntaggedParam(), "");
    // With no program element either, the count is 0 and does not drop to -1.
    EXPECT_EQ(TCLArgParser(Strings{}).GetParamCount(), 0);
    EXPECT_EQ(TCLArgParser(Strings{}).GetParamStr(0, false), "");
}

} // namespace
} // namespace vd
