#pragma once

#include "stop_token.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vd {

class UserInterface;

// Outside programs are always started from an argument vector (argv[0] is the program, looked
// up on PATH when it has no separator): no shell ever sees a file name or a password.

// How a program that was started to be waited for ended.
struct ProgramRun {
    enum class End {
        NotStarted, // missing, not executable, not a program: startError says why
        Exited,     // ended by itself: exitCode
        Signalled,  // ended by a signal: signal
    };
    End end = End::NotStarted;
    std::string startError; // the system's message, for NotStarted
    int exitCode = -1;      // for Exited
    int signal = 0;         // for Signalled
    // A stop request reached the program (SIGTERM, then SIGKILL). It may still have ended with
    // an exit code of its own, having caught SIGTERM.
    bool stopped = false;

    bool started() const { return end != End::NotStarted; }
    // The exit code, or -1 when the program did not start or did not exit by itself: the form
    // the tools' exit-code tables take.
    int code() const { return end == End::Exited ? exitCode : -1; }
};

// How to run a program and what to do while it runs.
struct RunOptions {
    // Handles the window's events about every 100 ms while the program runs; none when null.
    UserInterface* ui = nullptr;
    // Receives the program's standard output and error, joined into one pipe, chunk by chunk as
    // they arrive (chunks may hold zero bytes). When empty, the program writes to this process's
    // own standard output and error.
    std::function<void(std::string_view chunk)> onOutput{};
    // A stop request sends the program SIGTERM, and SIGKILL two seconds later should it still
    // run.
    const StopToken* stop = nullptr;
    // The program's working folder; this process's when empty.
    std::string directory{};
};

// Starts the program and waits for it, without a time limit. Its standard input is /dev/null: a
// program that asks a question gets end-of-file instead of hanging the caller. Output that is
// captured is read as it comes, so that a program never blocks on a full pipe; once the program
// has ended, what it left in the pipe is read and the run is over, even if a program it started
// itself still holds the pipe.
ProgramRun RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// Starts the program and returns at once, without waiting for it; it is reaped when it ends, so
// it never stays behind as a zombie. Returns its process id; on a start failure errorText gets the
// system's message and -1 is returned. environment: "NAME=value" entries added to the program's
// environment, each replacing a variable of the same name; the place for a secret, which other
// users could read on a command line.
int StartDetached(const std::vector<std::string>& argv, std::string& errorText,
                  const std::vector<std::string>& environment = {});
// The program a bare name stands for: the first executable regular file of that name in the
// absolute folders of searchPath (PATH's form). Empty entries, "." and other relative entries are
// skipped: they would let the current folder decide what runs. Empty when there is none.
std::string FindOnPath(const std::string& name, const std::string& searchPath);
// A program as typed in a field or option, resolved once so that what was checked is what runs:
// a name with a separator is the file it names; a bare name is looked up on the environment's
// PATH. Empty when the text is blank or no such program is found.
std::string ResolveProgram(const std::string& typed);

// A file name to hand a program as an operand: a name beginning with '-' gets "./" in front, so
// that no tool can take it for a switch, whatever its own option syntax.
std::string FileOperand(const std::string& fileName);

} // namespace vd
