// The program as a scheduled job starts it: no display, options only, messages on standard error.
#include "file_utils.h"
#include "process_runner.h"
#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace vd {
namespace {

using Strings = std::vector<std::string>;

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

class VardockConsole : public testing::Test {
protected:
    VardockConsole()
        : config_("XDG_CONFIG_HOME", dir.file("config").c_str()),
          tmp_("TMPDIR", dir.file("tmp").c_str()), display_("DISPLAY", nullptr),
          wayland_("WAYLAND_DISPLAY", nullptr), platform_("QT_QPA_PLATFORM", nullptr) {
        fs::create_directories(dir.file("tmp"));
        dir.write("data/a.txt", "a");
        dir.write("data/sub/b.txt", "b");
    }

    // Runs vardock with the arguments; a program that waits for an answer is ended after a
    // minute and reports 124.
    Outcome run(const Strings& arguments) {
        Strings argv = {"/bin/sh", "-c",
                        "exec timeout 60 \"$0\" \"$@\" </dev/null >\"$OUT\" 2>\"$ERR\"",
                        VD_BINARY_DIR "/src/apps/vardock/vardock"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        test::ScopedEnv out("OUT", dir.file("out").c_str()), err("ERR", dir.file("err").c_str());
        const int code = RunConsoleProgram(argv);
        return {code, ReadFileToString(dir.file("out")), ReadFileToString(dir.file("err"))};
    }

    Strings job(Strings more) {
        Strings args = {"-origarchive", dir.file("backup/base.zip"),
                        "-path",        dir.file("data"),
                        "-recursive",   "-pw",
                        "Hush Hush"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    test::TempDir dir;

private:
    test::ScopedEnv config_, tmp_, display_, wayland_, platform_;
};

TEST_F(VardockConsole, BackupThenIncrementalWithExitCodeZero) {
    Outcome base = run(job({"-console", "-createbase"}));
    EXPECT_EQ(base.exitCode, 0) << base.err;
    EXPECT_EQ(base.out, "");
    EXPECT_NE(base.err.find("Output folder does not exist."), std::string::npos);
    EXPECT_NE(base.err.find("Successfully added 2 files to ZIP archive"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.file("backup/base.zip")));

    Outcome nothing = run(job({"-console"}));
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_NE(nothing.err.find("No new or changed files to add."), std::string::npos);

    dir.write("data/sub/b.txt", "b, changed and longer");
    Outcome incremental = run(job({"-console", "-createbase"}));
    EXPECT_EQ(incremental.exitCode, 0) << incremental.err;
    EXPECT_NE(incremental.err.find("Successfully added 1 file to ZIP archive"), std::string::npos)
        << incremental.err;

    for (const Outcome* o : {&base, &incremental, &nothing})
        EXPECT_EQ((o->out + o->err).find("Hush"), std::string::npos);
}

TEST_F(VardockConsole, RunQuitWithoutADisplayStopsAtAFailedCheckWithoutWaiting) {
    fs::create_directories(dir.file("backup"));
    Outcome o = run(job({"-run", "-quit"}));
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "Base archive file not found\n\"" + dir.file("backup/base.zip") +
                         "\"\n\nHave you created the base archive?\n");
}

TEST_F(VardockConsole, HelpGoesToStandardOutput) {
    Outcome o = run({"--help"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_NE(o.out.find("-console"), std::string::npos);
    EXPECT_EQ(o.err, "");
}

} // namespace
} // namespace vd
