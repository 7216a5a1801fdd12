#include "process_runner.h"

#include "user_interface.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// Owns a descriptor: one end of a pipe, or a process.
struct OwnedDescriptor {
    int fd = -1;
    ~OwnedDescriptor() { closeNow(); }
    void closeNow() {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
};

// Reads what is in the pipe now and hands it on; false once the pipe is closed or fails.
bool readAvailable(int fd, const std::function<void(std::string_view)>& onOutput) {
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            onOutput(std::string_view(buf, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

} // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
    using Clock = std::chrono::steady_clock;
    ProgramRun run;
    OwnedDescriptor readEnd, writeEnd;
    FileActions actions;
    if (options.onOutput) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            run.startError = std::strerror(errno);
            return run;
        }
        readEnd.fd = fds[0];
        writeEnd.fd = fds[1];
        // Reads never block, so that the program's end is noticed while the pipe stays open.
        fcntl(readEnd.fd, F_SETFL, fcntl(readEnd.fd, F_GETFL) | O_NONBLOCK);
        posix_spawn_file_actions_adddup2(&actions.actions, writeEnd.fd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions.actions, writeEnd.fd, STDERR_FILENO);
    }
    noInput(actions);
    int error = 0;
    const pid_t pid = spawn(argv, options.directory, &actions.actions, error);
    writeEnd.closeNow();
    if (pid < 0) {
        run.startError = std::strerror(error);
        return run;
    }

    // Waits in slices of at most 100 ms (less while output flows), handling the window's events
    // and a stop request between them. A descriptor of the process itself, where the system has
    // them, wakes the wait the moment it ends instead of at the end of a slice.
    OwnedDescriptor processEnd;
    processEnd.fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    auto lastEvents = Clock::now();
    std::optional<Clock::time_point> terminatedAt;
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            break;
        if (ended < 0 && errno != EINTR) {
            // Reaped elsewhere: nothing is known of its end.
            run.end = ProgramRun::End::Signalled;
            return run;
        }
        pollfd watched[2] = {{readEnd.fd, POLLIN, 0}, {processEnd.fd, POLLIN, 0}};
        if (poll(watched, 2, readEnd.fd >= 0 ? 100 : 50) > 0 && (watched[0].revents != 0) &&
            !readAvailable(readEnd.fd, options.onOutput))
            readEnd.closeNow();
        const auto now = Clock::now();
        if (options.ui && now - lastEvents >= std::chrono::milliseconds(100)) {
            options.ui->processEvents();
            lastEvents = now;
        }
        // Asked to stop: the program gets SIGTERM to end cleanly, then SIGKILL after a grace.
        if (options.stop && options.stop->Requested()) {
            run.stopped = true;
            if (!terminatedAt) {
                kill(pid, SIGTERM);
                terminatedAt = now;
            } else if (now - *terminatedAt >= std::chrono::seconds(2)) {
                kill(pid, SIGKILL);
            }
        }
    }
    // The program's last words are in the pipe already; a program it left behind may keep the
    // pipe open, but is not waited for.
    if (readEnd.fd >= 0)
        readAvailable(readEnd.fd, options.onOutput);
    if (WIFEXITED(status)) {
        run.end = ProgramRun::End::Exited;
        run.exitCode = WEXITSTATUS(status);
    } else {
        run.end = ProgramRun::End::Signalled;
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return run;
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
    // handler would also reap the children RunProgram waits for.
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
