/*
 * Runs real programs, mostly small /bin/sh scripts, and checks what the caller gets back.
 * RunProgram waits for its program and returns a ProgramRun, so those tests compare exit code,
 * signal, start error and the output gathered by a callback. StartDetached returns a process id
 * while the program still runs, so its tests poll the process table with waitUntilReaped before
 * they read the file the child wrote. FakeUserInterface counts rounds of events and gives the stop
 * test its hook. FileOperand is tested on its own as plain string work.
 */
#include "fake_user_interface.h"
#include "file_utils.h"
#include "process_runner.h"
#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace vd {
namespace {

// code() is -1 both for a failed start and for a death by signal, so end, signal and startError
// are needed to tell the two apart.
TEST(RunProgram, SaysHowTheProgramEnded) {
    using End = ProgramRun::End;
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        End end;
        int exitCode;
        int signal;
        const char* startError;
    };
    // /dev/null exists but cannot be executed, hence "Permission denied", while an empty argument
    // list gives the same text as a missing file.
    const Case cases[] = {
        {"success", {"/bin/sh", "-c", "exit 0"}, End::Exited, 0, 0, ""},
        {"exit code", {"/bin/sh", "-c", "exit 42"}, End::Exited, 42, 0, ""},
        {"missing file",
         {"/nonexistent/program"},
         End::NotStarted,
         -1,
         0,
         "No such file or directory"},
        {"not on PATH",
         {"no-such-program-on-path-xyz"},
         End::NotStarted,
         -1,
         0,
         "No such file or directory"},
        {"no program", {}, End::NotStarted, -1, 0, "No such file or directory"},
        {"not a program", {"/dev/null"}, End::NotStarted, -1, 0, "Permission denied"},
        {"killed", {"/bin/sh", "-c", "kill -9 $$"}, End::Signalled, -1, SIGKILL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = RunProgram(c.argv);
        EXPECT_EQ(run.end, c.end);
        EXPECT_EQ(run.started(), c.end != End::NotStarted);
        EXPECT_EQ(run.code(), c.exitCode);
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_EQ(run.startError, c.startError);
        EXPECT_FALSE(run.stopped);
    }
}

TEST(RunProgram, ArgumentsAndFolderReachTheProgramUnchanged) {
    // Blanks, quotes and shell characters stay inside one argument and never run anything.
    const std::string tricky = "a b\"c'$(touch /tmp/vd-should-not-exist);`x` | & > -p";
    test::TempDir dir;
    std::string seen;
    // The shell takes the first word after the script as $0 and the next as $1, so both come back
    // between bars; pwd then prints the working folder and a newline.
    const ProgramRun run =
        RunProgram({"/bin/sh", "-c", "printf '%s|%s|' \"$0\" \"$1\"; pwd", tricky, "-x"},
                   {.onOutput = [&](std::string_view c) { seen += c; }, .directory = dir.path()});
    EXPECT_EQ(run.code(), 0);
    EXPECT_EQ(seen, tricky + "|-x|" + dir.path() + "\n");
}

TEST(RunProgram, ProcessesEventsWhileWaitingWithOrWithoutCapture) {
    // Without onOutput nothing is captured, and events have to be processed in that case too.
    for (const bool capture : {false, true}) {
        SCOPED_TRACE(capture);
        test::FakeUserInterface ui;
        RunOptions options{.ui = &ui};
        if (capture)
            options.onOutput = [](std::string_view) {};
        EXPECT_EQ(RunProgram({"/bin/sh", "-c", "sleep 0.3; exit 3"}, options).code(), 3);
        // Only a lower bound, since the number of rounds during the 0.3 s sleep depends on timing.
        EXPECT_GE(ui.eventsProcessed, 2);
    }
}

TEST(RunProgram, DeliversEveryChunkIncludingZeroBytesAndStandardError) {
    test::FakeUserInterface ui;
    std::string seen;
    int chunks = 0;
    // Two writes with a pause between them arrive as separate chunks; the zero byte survives.
    const ProgramRun run =
        RunProgram({"/bin/sh", "-c", "printf 'one\\000two'; sleep 0.3; printf three >&2; exit 9"},
                   {.ui = &ui, .onOutput = [&](std::string_view c) {
                        seen += c;
                        ++chunks;
                    }});
    EXPECT_EQ(run.code(), 9);
    // The length is given because a plain C string would end at the zero byte: 3 + 1 + 3 + 5 = 12.
    EXPECT_EQ(seen, std::string("one\0twothree", 12));
    EXPECT_GE(chunks, 2);
}

// The background sleep inherits standard output and keeps the pipe's write end open for 5 s. End
// of file therefore cannot mark the end of the run; the shell's own exit does, and what it wrote
// before must still be delivered.
TEST(RunProgram, EndsWhenTheProgramDoesThoughAProgramItStartedHoldsThePipe) {
    std::string seen;
    const ProgramRun run = RunProgram({"/bin/sh", "-c", "sleep 5 & echo done"},
                                      {.onOutput = [&](std::string_view c) { seen += c; }});
    EXPECT_EQ(run.code(), 0);
    EXPECT_EQ(seen, "done\n");
}

// The stop request comes once the program is ready to show how it takes SIGTERM.
TEST(RunProgram, AStopSendsSigtermThenSigkillToAProgramThatIgnoresIt) {
    struct Case {
        const char* what;
        const char* script;
        int signal;
        const char* output;
    };
    // With exec the shell becomes sleep, so the started process itself dies of SIGTERM. The second
    // script's trap prints TERM and the loop goes on, which proves that SIGTERM arrived before
    // SIGKILL ended it.
    const Case cases[] = {
        {"ends on SIGTERM", "echo ready; exec sleep 30", SIGTERM, "ready\n"},
        {"ignores SIGTERM", "trap 'echo TERM' TERM; echo ready; while :; do sleep 0.1; done",
         SIGKILL, "ready\nTERM\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeUserInterface ui;
        StopToken stop;
        std::string seen;
        // The output callback fills seen during the same run. Later rounds of events request the
        // stop again, yet the expected output has a single TERM.
        ui.onProcessEvents = [&] {
            if (seen.starts_with("ready"))
                stop.Request();
        };
        const ProgramRun run = RunProgram(
            {"/bin/sh", "-c", c.script},
            {.ui = &ui, .onOutput = [&](std::string_view chunk) { seen += chunk; }, .stop = &stop});
        EXPECT_EQ(run.end, ProgramRun::End::Signalled);
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_TRUE(run.stopped);
        EXPECT_EQ(run.code(), -1);
        EXPECT_EQ(seen, c.output);
    }
}

// Gone from the process table: a program that ended but was not reaped is still there as a zombie.
bool reaped(int pid) {
    // Signal 0 sends nothing and only looks the process up. ESRCH is checked because kill also
    // fails with EPERM for a process that does exist.
    return kill(pid, 0) != 0 && errno == ESRCH;
}

// Polls until the process is reaped; the generous limit only keeps a broken build from hanging.
bool waitUntilReaped(int pid) {
    // 2000 rounds of 10 ms make a limit of about 20 s.
    for (int i = 0; i < 2000; ++i) {
        if (reaped(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(StartDetached, ReturnsWhileTheProgramRunsAndReapsItWhenItEnds) {
    // A successful start must empty the text left from before.
    std::string error = "stale";
    const int pid = StartDetached({"/bin/sleep", "60"}, error);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(reaped(pid));
    kill(pid, SIGTERM);
    EXPECT_TRUE(waitUntilReaped(pid));
}

TEST(StartDetached, HandsOverEveryArgumentUnchanged) {
    test::TempDir dir;
    const std::string out = dir.file("args");
    std::string error;
    // The file name goes in as $0, so "$@" holds just the three arguments after it. The empty last
    // one shows as the second of the two closing bars.
    const int pid = StartDetached(
        {"/bin/sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out, "-pw", "a b\"c $(x)", ""}, error);
    ASSERT_GT(pid, 0);
    // The file is complete only once the shell has ended.
    ASSERT_TRUE(waitUntilReaped(pid));
    EXPECT_EQ(ReadFileToString(out), "-pw|a b\"c $(x)||");
}

TEST(StartDetached, AddsToTheEnvironmentAndReplacesAVariableOfTheSameName) {
    test::TempDir dir;
    const std::string out = dir.file("environment");
    const test::ScopedEnv kept("VD_TEST_KEPT", "kept");
    const test::ScopedEnv replaced("VD_TEST_REPLACED", "old");
    std::string error;
    // Only the first "=" splits name from value, so "a b=c" arrives whole. The count from grep is
    // 1 when the old entry was replaced and would be 2 if the new one stood beside it.
    const int pid = StartDetached(
        {"/bin/sh", "-c",
         "printf '%s|%s|%s|' \"$VD_TEST_ADDED\" \"$VD_TEST_REPLACED\" \"$VD_TEST_KEPT\" > \"$0\"; "
         "env | grep -c '^VD_TEST_REPLACED=' >> \"$0\"",
         out},
        error, {"VD_TEST_ADDED=a b=c", "VD_TEST_REPLACED=new"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitUntilReaped(pid));
    EXPECT_EQ(ReadFileToString(out), "a b=c|new|kept|1\n");
    // This process's own environment is left as it was.
    EXPECT_EQ(std::getenv("VD_TEST_ADDED"), nullptr);
}

TEST(StartDetached, ReportsAStartFailure) {
    std::string error;
    EXPECT_EQ(StartDetached({"/nonexistent/ruvelin"}, error), -1);
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_EQ(StartDetached({}, error), -1);
    EXPECT_FALSE(error.empty());
}

// Only a leading dash earns the "./"; a dash after a slash and an empty name are left alone.
TEST(FileOperand, ANameThatLooksLikeASwitchStaysAFileName) {
    EXPECT_EQ(FileOperand("-rr5.zip"), "./-rr5.zip");
    EXPECT_EQ(FileOperand("/tmp/-x.zip"), "/tmp/-x.zip");
    EXPECT_EQ(FileOperand("data.zip"), "data.zip");
    EXPECT_EQ(FileOperand(""), "");
}

} // namespace
} // namespace vd
