/*
 * Runs the built programs as child processes and hands back their exit code and both outputs.
 * start launches a child with its output going to files named after a tag, and finish waits for it
 * and reads those files, so both need the same tag. Children that run at the same time need
 * different tags, or they would overwrite each other's output.
 */
#include "console_fixture.h"

#include "file_utils.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace vd::test {

std::string Outcome::firstLine() const {
    return err.substr(0, err.find('\n'));
}

// Leaves out one closing newline before looking for the previous one: a, newline, b, newline gives
// end 3 and start 1, so the result is b. Text without a newline is returned whole.
std::string Outcome::lastLine() const {
    if (err.empty())
        return {};
    const size_t end = err.back() == '\n' ? err.size() - 1 : err.size();
    const size_t start = err.rfind('\n', end - 1);
    return err.substr(start == std::string::npos ? 0 : start + 1,
                      end - (start == std::string::npos ? 0 : start + 1));
}

VardockConsole::VardockConsole()
    : config_("XDG_CONFIG_HOME", dir.file("config").c_str()),
      tmp_("TMPDIR", dir.file("tmp").c_str()), display_("DISPLAY", nullptr),
      wayland_("WAYLAND_DISPLAY", nullptr), platform_("QT_QPA_PLATFORM", nullptr),
      password_("VARDOCK_PASSWORD", nullptr) {
    std::filesystem::create_directories(dir.file("tmp"));
    dir.write("data/a.txt", "a");
    dir.write("data/sub/b.txt", "b");
}

std::string VardockProgram() {
    return VD_BINARY_DIR "/bin/vardock";
}

std::string RuvelinProgram() {
    return VD_BINARY_DIR "/bin/ruvelin";
}

Outcome VardockConsole::runRuvelin(const Strings& arguments) {
    return finish(start(arguments, "ruvelin", {}, RuvelinProgram()), "ruvelin");
}

pid_t VardockConsole::start(const Strings& arguments, const std::string& tag,
                            const Environment& environment, const std::string& program) {
    const std::string out = dir.file(tag + ".out"), err = dir.file(tag + ".err");
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // execv wants writable, null-terminated pointers. They point into the strings of args, which
    // must not change from here on.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    // Only the child runs this block. It leaves through _exit so that the test program's exit
    // handlers and buffered output are not run twice. Code 125 means the redirection failed, 127
    // that the program could not be started.
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
            _exit(125);
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

Outcome VardockConsole::finish(pid_t pid, const std::string& tag) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "vardock still ran after a minute";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal reports 128 plus the signal's number, as shells do: SIGKILL is 9,
    // so a run killed at the deadline gives 137.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {code, ReadFileToString(dir.file(tag + ".out")),
            ReadFileToString(dir.file(tag + ".err"))};
}

VardockConsole::Strings VardockConsole::job(Strings more) {
    Strings args = {
        "-origarchive", dir.file("backup/base.zip"), "-path", dir.file("data"), "-recursive", "-pw",
        "Hush Hush"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

} // namespace vd::test
