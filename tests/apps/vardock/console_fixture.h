#pragma once

#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace vd::test {

// The built programs.
std::string VardockProgram();
std::string RuvelinProgram();

struct Outcome {
    int exitCode; // 128 + the signal for a program that a signal ended
    std::string out;
    std::string err;

    // The first and the last line of standard error.
    std::string firstLine() const;
    std::string lastLine() const;
};

// The built archiver as a scheduled job starts it: no display, options only, its settings and
// temporary files in a folder of the test's own.
class VardockConsole : public testing::Test {
public:
    using Strings = std::vector<std::string>;
    using Environment = std::vector<std::pair<std::string, std::string>>;

    VardockConsole();

    // Starts vardock with the arguments (standard input /dev/null, output into files named after
    // tag) and the variables added to its environment; returns its process id.
    pid_t start(const Strings& arguments, const std::string& tag = "run",
                const Environment& environment = {}, const std::string& program = VardockProgram());
    // Waits for a started program; one that still runs after a minute is killed.
    Outcome finish(pid_t pid, const std::string& tag = "run");
    Outcome run(const Strings& arguments, const Environment& environment = {}) {
        return finish(start(arguments, "run", environment), "run");
    }
    // The recovery tool, started the same way.
    Outcome runRuvelin(const Strings& arguments);

    // A job over data/ into backup/base.zip, recursive, with the password "Hush Hush".
    Strings job(Strings more);

    TempDir dir;

private:
    ScopedEnv config_, tmp_, display_, wayland_, platform_, password_;
};

} // namespace vd::test
