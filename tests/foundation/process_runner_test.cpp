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

TEST(RunConsoleProgram, ReturnsExitCodeOrMinusOneWhenNotStarted) {
    EXPECT_EQ(RunConsoleProgram({"/bin/sh", "-c", "exit 0"}), 0);
    EXPECT_EQ(RunConsoleProgram({"/bin/sh", "-c", "exit 42"}), 42);
    EXPECT_EQ(RunConsoleProgram({"/nonexistent/program"}), -1);
    EXPECT_EQ(RunConsoleProgram({"no-such-program-on-path-xyz"}), -1);
    EXPECT_EQ(RunConsoleProgram({}), -1);
    // A killed program has no exit code.
    EXPECT_EQ(RunConsoleProgram({"/bin/sh", "-c", "kill -9 $$"}), -1);
}

TEST(RunConsoleProgram, ArgumentsReachTheProgramUnchanged) {
    // Blanks, quotes and shell characters stay inside one argument and never run anything.
    const std::string tricky = "a b\"c'$(touch /tmp/vd-should-not-exist);`x` | & > -p";
    test::FakeUserInterface ui;
    std::string seen;
    int code = RunCaptured(ui, {"/usr/bin/printf", "%s|%s", tricky, "-x"},
                           [&](std::string_view c) { seen += c; });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen, tricky + "|-x");
}

TEST(RunAndWait, ProcessesEventsWhileWaitingAndReportsStartFailures) {
    test::FakeUserInterface ui;
    std::string error = "stale";
    EXPECT_EQ(RunAndWait(ui, {"/bin/sh", "-c", "sleep 0.3; exit 3"}, error), 3);
    EXPECT_TRUE(error.empty());
    EXPECT_GE(ui.eventsProcessed, 2);

    EXPECT_EQ(RunAndWait(ui, {"/nonexistent/rar"}, error), -1);
    EXPECT_EQ(error, "No such file or directory");
}

TEST(RunCaptured, DeliversEveryChunkIncludingZeroBytes) {
    test::FakeUserInterface ui;
    std::string seen;
    int chunks = 0;
    // Two writes with a pause between them arrive as separate chunks; the zero byte survives.
    int code = RunCaptured(ui, {"/bin/sh", "-c", "printf 'one\\000two'; sleep 0.3; printf three"},
                           [&](std::string_view c) {
                               seen += c;
                               ++chunks;
                           });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen, std::string("one\0twothree", 12));
    EXPECT_GE(chunks, 2);
    EXPECT_GE(ui.eventsProcessed, 1);
}

TEST(RunCaptured, CapturesStandardErrorAndExitCode) {
    test::FakeUserInterface ui;
    std::string seen;
    EXPECT_EQ(RunCaptured(ui, {"/bin/sh", "-c", "echo err >&2; exit 9"},
                          [&](std::string_view c) { seen += c; }),
              9);
    EXPECT_EQ(seen, "err\n");
    EXPECT_EQ(RunCaptured(ui, {"/nonexistent/x"}, [](std::string_view) {}), -1);
}

// Gone from the process table: a program that ended but was not reaped is still there as a zombie.
bool reaped(int pid) {
    return kill(pid, 0) != 0 && errno == ESRCH;
}

// Polls until the process is reaped; the generous limit only keeps a broken build from hanging.
bool waitUntilReaped(int pid) {
    for (int i = 0; i < 2000; ++i) {
        if (reaped(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(StartDetached, ReturnsWhileTheProgramRunsAndReapsItWhenItEnds) {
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
    const int pid = StartDetached(
        {"/bin/sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out, "-pw", "a b\"c $(x)", ""}, error);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitUntilReaped(pid));
    EXPECT_EQ(ReadFileToString(out), "-pw|a b\"c $(x)||");
}

TEST(StartDetached, AddsToTheEnvironmentAndReplacesAVariableOfTheSameName) {
    test::TempDir dir;
    const std::string out = dir.file("environment");
    const test::ScopedEnv kept("VD_TEST_KEPT", "kept");
    const test::ScopedEnv replaced("VD_TEST_REPLACED", "old");
    std::string error;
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

TEST(FileOperand, ANameThatLooksLikeASwitchStaysAFileName) {
    EXPECT_EQ(FileOperand("-rr5.zip"), "./-rr5.zip");
    EXPECT_EQ(FileOperand("/tmp/-x.zip"), "/tmp/-x.zip");
    EXPECT_EQ(FileOperand("data.zip"), "data.zip");
    EXPECT_EQ(FileOperand(""), "");
}

} // namespace
} // namespace vd
