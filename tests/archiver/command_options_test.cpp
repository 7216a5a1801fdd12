/*
 * Tests how arguments become options, how misuse is reported and where the password comes from.
 * Parsing itself rejects nothing: unknown and stray arguments are collected in the result, and
 * CommandUsageError turns them into a message afterwards. ChoosePassword works on the parsed
 * options and receives the environment's password as an argument, so that has to be taken from the
 * environment beforehand.
 */
#include "command_options.h"
#include "password_source.h"
#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vd {
namespace {

using Strings = std::vector<std::string>;

// Takes the list by value, so the program name can be put in front without changing the caller's
// list.
CommandOptions parse(Strings arguments) {
    arguments.insert(arguments.begin(), "vardock");
    return ParseCommandOptions(arguments);
}

TEST(CommandOptions, ValuesTagsAndWhatIsLeftOver) {
    const CommandOptions options = parse({"/PATH", "/run", "-ExcludeDir", "-console", "-only", "a",
                                          "-only", "b", "/home/me/x", "-bogus", "stray"});
    // /run follows an option that needs a value and becomes that value, so the switch of the same
    // name stays unset. The same goes for -console after -ExcludeDir.
    EXPECT_EQ(options.Value("path"), "/run");
    EXPECT_FALSE(options.Has("run"));
    EXPECT_EQ(options.Value("excludedir"), "-console");
    EXPECT_FALSE(options.Has("console"));
    // A repeated option keeps all its values, in the order given.
    EXPECT_EQ(options.Values("only"), (Strings{"a", "b"}));
    EXPECT_EQ(options.unknown, Strings{"-bogus"});
    // A path is a stray argument, not a mistyped option.
    EXPECT_EQ(options.stray, (Strings{"/home/me/x", "stray"}));
}

TEST(CommandOptions, UsageErrorsNameTheArgumentAndTheClosestOption) {
    // An empty error means that the line is accepted. The restore flag decides which options are
    // allowed: -to is refused without it and -recursive with it.
    struct Case {
        Strings args;
        bool restore;
        std::string error;
    } cases[] = {
        {{"-console", "-path", "/x"}, false, ""},
        {{"-recursiv"}, false, "-recursiv: unknown option; did you mean -recursive?"},
        {{"-recovery"}, false, "-recovery: unknown option; did you mean -recoveryrecord?"},
        {{"/CreateBse"}, false, "/CreateBse: unknown option; did you mean -createbase?"},
        {{"-xyzzy"}, false, "-xyzzy: unknown option; see vardock --help."},
        {{"-path", "/a", "/home/me/b"},
         false,
         "\"/home/me/b\": not an option, and no option takes a value here (a path is given after "
         "the "
         "option it belongs to, such as -path FOLDER)."},
        {{"-console", "-pw"}, false, "-pw: needs a value."},
        // The rest of an unquoted password is not repeated on the screen.
        {{"-console", "-pw", "my", "secret"},
         false,
         "an argument after -pw's value is not an option; a password with blanks must be given "
         "in quotes, as one argument."},
        {{"-to", "/r"}, false, "-to: only used with -restore."},
        {{"-restore", "-to", "/r", "-recursive"}, true, "-recursive: not used with -restore."},
        {{"-restore", "-to", "/r", "-list", "-pwfile", "f"}, true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandUsageError(parse(c.args), c.restore), c.error) << c.args.front();
}

TEST(PasswordSources, OnlyAPrivateFileOfTheUsersOwn) {
    test::TempDir dir;
    // Only the first line is the password, without its CR and LF; the blank inside belongs to it.
    const std::string file = dir.write("pw", "s3cret word\r\nsecond line\n");
    // 0640 lets the group read and 0602 lets others write; either is enough for a refusal, even
    // though the owner could read the file.
    struct Case {
        mode_t mode;
        std::optional<std::string> password;
        std::string error;
    } cases[] = {
        {0600, "s3cret word", ""},
        {0400, "s3cret word", ""},
        {0640, std::nullopt, "may be read or written by other users"},
        {0602, std::nullopt, "may be read or written by other users"},
    };
    for (const Case& c : cases) {
        // chmod sets exactly these bits, whereas a mode given when a file is created is reduced by
        // the umask.
        chmod(file.c_str(), c.mode);
        std::string error;
        EXPECT_EQ(ReadPasswordFile(file, error), c.password) << c.mode;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    EXPECT_EQ(ReadPasswordFile(dir.file("none"), error), std::nullopt);
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    symlink(file.c_str(), dir.file("link").c_str());
    EXPECT_EQ(ReadPasswordFile(dir.file("link"), error), std::nullopt);
}

TEST(PasswordSources, CommandLineFileThenEnvironmentAndTheVariableIsTakenAway) {
    test::TempDir dir;
    const std::string file = dir.write("pw", "from file\n");
    // A file open to other users would be refused, and the choice below would then fail for the
    // wrong reason.
    chmod(file.c_str(), 0600);
    const std::optional<std::string> environment = "from environment";
    // A password from the options goes before the environment, which is used only when neither
    // option is given.
    EXPECT_EQ(ChoosePassword(parse({"-pw", "typed"}), environment).password, "typed");
    EXPECT_EQ(ChoosePassword(parse({"-pwfile", file}), environment).password, "from file");
    EXPECT_EQ(ChoosePassword(parse({}), environment).password, environment);
    EXPECT_EQ(ChoosePassword(parse({}), std::nullopt).password, std::nullopt);
    // Giving both options is an error; neither silently wins.
    EXPECT_NE(ChoosePassword(parse({"-pw", "a", "-pwfile", file}), environment).error, "");

    test::ScopedEnv variable(PasswordEnvironmentVariable, "hush");
    EXPECT_EQ(TakeEnvironmentPassword(), "hush");
    // Taking the password also removes the variable, so programs started later do not inherit it,
    // and a second call finds nothing.
    EXPECT_EQ(std::getenv(PasswordEnvironmentVariable), nullptr);
    EXPECT_EQ(TakeEnvironmentPassword(), std::nullopt);
}

} // namespace
} // namespace vd
