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

// Every program started to be waited for reads its standard input from /dev/null: one that asks
// a question gets end-of-file instead of hanging the caller.

// Starts the program and blocks until it ends, without a time limit. Returns its exit code, or
// -1 when it could not be started or did not end normally.
int RunConsoleProgram(const std::vector<std::string>& argv);

// Starts the program and waits for it in 50 ms slices, letting the window handle its events
// after every slice. On a start failure errorText gets the system's message and -1 is returned;
// otherwise errorText is empty and the exit code (or -1 for a killed program) is returned.
int RunAndWait(UserInterface& ui, const std::vector<std::string>& argv, std::string& errorText,
               const std::string& directory = {});

// Starts the program with its standard output and error joined into one pipe and hands every
// chunk read to onOutput (chunks may hold zero bytes). Never blocks on an empty pipe: the window
// handles its events about every 100 ms while the program runs. Returns the exit code, or -1
// when the program could not be started or did not end normally; startError, when given, gets the
// system's message for a program that could not be started (missing, not executable, not a
// program) and is empty otherwise.
// With a stop token, a stop request sends the program SIGTERM, and SIGKILL two seconds later
// should it still run; it then counts as not ended normally.
int RunCaptured(UserInterface& ui, const std::vector<std::string>& argv,
                const std::function<void(std::string_view chunk)>& onOutput,
                std::string* startError = nullptr, const StopToken* stop = nullptr);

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
