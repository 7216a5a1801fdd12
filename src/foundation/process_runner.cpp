#include "process_runner.h"

#include "user_interface.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vd {

namespace {

// Owns a posix_spawn_file_actions_t for the length of one start.
struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

std::vector<char*> argvPointers(const std::vector<std::string>& argv) {
    std::vector<char*> ptrs;
    ptrs.reserve(argv.size() + 1);
    for (const auto& a : argv)
        ptrs.push_back(const_cast<char*>(a.c_str()));
    ptrs.push_back(nullptr);
    return ptrs;
}

// This process's environment with the "NAME=value" entries added, each replacing a variable of
// the same name.
std::vector<std::string> environmentWith(const std::vector<std::string>& added) {
    std::vector<std::string> result;
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const std::string name = nameOf(entry);
        if (std::none_of(added.begin(), added.end(),
                         [&](const std::string& a) { return nameOf(a) == name; }))
            result.push_back(entry);
    }
    result.insert(result.end(), added.begin(), added.end());
    return result;
}

// Starts argv; returns the pid or -1 with errno-like code in error.
pid_t spawn(const std::vector<std::string>& argv, const std::string& directory,
            posix_spawn_file_actions_t* actions, int& error, char* const* envp = environ) {
    error = 0;
    if (argv.empty() || argv[0].empty()) {
        error = ENOENT;
        return -1;
    }
    FileActions local;
    if (!actions)
        actions = &local.actions;
    if (!directory.empty()) {
        error = posix_spawn_file_actions_addchdir_np(actions, directory.c_str());
        if (error != 0)
            return -1;
    }
    auto ptrs = argvPointers(argv);
    pid_t pid = -1;
    error = posix_spawnp(&pid, argv[0].c_str(), actions, nullptr, ptrs.data(), envp);
    return error == 0 ? pid : -1;
}

// A tool that asks a question reads end-of-file at once instead of waiting for an answer
// nobody can give.
void noInput(FileActions& actions) {
    posix_spawn_file_actions_addopen(&actions.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
}

int exitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for pid, calling between() every slice until it has ended.
int waitInSlices(pid_t pid, std::chrono::milliseconds slice, const std::function<void()>& between) {
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return exitCodeOf(status);
        if (r < 0 && errno != EINTR)
            return -1;
        std::this_thread::sleep_for(slice);
        between();
    }
}

} // namespace

int RunConsoleProgram(const std::vector<std::string>& argv) {
    int error = 0;
    FileActions actions;
    noInput(actions);
    pid_t pid = spawn(argv, {}, &actions.actions, error);
    if (pid < 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return exitCodeOf(status);
}

int RunAndWait(UserInterface& ui, const std::vector<std::string>& argv, std::string& errorText,
               const std::string& directory) {
    errorText.clear();
    int error = 0;
    FileActions actions;
    noInput(actions);
    pid_t pid = spawn(argv, directory, &actions.actions, error);
    if (pid < 0) {
        errorText = std::strerror(error);
        return -1;
    }
    return waitInSlices(pid, std::chrono::milliseconds(50), [&] { ui.processEvents(); });
}

int RunCaptured(UserInterface& ui, const std::vector<std::string>& argv,
                const std::function<void(std::string_view chunk)>& onOutput,
                std::string* startError, const StopToken* stop) {
    if (startError)
        startError->clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        if (startError)
            *startError = std::strerror(errno);
        return -1;
    }
    FileActions actions;
    posix_spawn_file_actions_adddup2(&actions.actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions.actions, fds[1], STDERR_FILENO);
    noInput(actions);
    int error = 0;
    pid_t pid = spawn(argv, {}, &actions.actions, error);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        if (startError)
            *startError = std::strerror(error);
        return -1;
    }

    // Read until the pipe closes, waking at least every 100 ms to keep the window alive.
    char buf[4096];
    auto lastEvents = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> terminatedAt;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        int ready = poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0) {
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            onOutput(std::string_view(buf, static_cast<size_t>(n)));
        }
        auto now = std::chrono::steady_clock::now();
        if (now - lastEvents >= std::chrono::milliseconds(100)) {
            ui.processEvents();
            lastEvents = now;
        }
        // Asked to stop: the program gets SIGTERM to end cleanly, then SIGKILL after a grace.
        if (stop && stop->Requested()) {
            if (!terminatedAt) {
                kill(pid, SIGTERM);
                terminatedAt = now;
            } else if (now - *terminatedAt >= std::chrono::seconds(2)) {
                kill(pid, SIGKILL);
            }
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return exitCodeOf(status);
}

int StartDetached(const std::vector<std::string>& argv, std::string& errorText,
                  const std::vector<std::string>& environment) {
    errorText.clear();
    int error = 0;
    const std::vector<std::string> entries = environmentWith(environment);
    const std::vector<char*> envp = argvPointers(entries);
    pid_t pid = spawn(argv, {}, nullptr, error, envp.data());
    if (pid < 0) {
        errorText = std::strerror(error);
        return -1;
    }
    // A waiting thread of its own collects the exit status whenever the program ends; a SIGCHLD
    // handler would also reap the children the other runners wait for.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return pid;
}

std::string FileOperand(const std::string& fileName) {
    return !fileName.empty() && fileName[0] == '-' ? "./" + fileName : fileName;
}

std::string FindOnPath(const std::string& name, const std::string& searchPath) {
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    std::string_view rest = searchPath;
    for (;;) {
        const size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        if (folder.starts_with('/')) {
            const std::string path = folder + (folder.ends_with('/') ? "" : "/") + name;
            struct stat st {};
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                access(path.c_str(), X_OK) == 0)
                return path;
        }
        if (colon == std::string_view::npos)
            return {};
        rest.remove_prefix(colon + 1);
    }
}

std::string ResolveProgram(const std::string& typed) {
    if (typed.empty() || typed.find_first_not_of(" \t") == std::string::npos)
        return {};
    if (typed.find('/') != std::string::npos)
        return typed;
    const char* path = std::getenv("PATH");
    return FindOnPath(typed, path ? path : "");
}

} // namespace vd
