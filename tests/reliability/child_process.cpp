/*
 * Runs a test body in a forked process and carries its lines back over a pipe. The child keeps the
 * write end in reportFd, which stays -1 in the parent, so Report does nothing there. The parent
 * reads to end of file, then collects the exit status.
 */
#include "child_process.h"

#include <algorithm>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace vd::test {

namespace {
int reportFd = -1;
} // namespace

ChildOutcome RunInChild(const std::function<void()>& body) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        reportFd = pipeFds[1];
        body();
        // Skips exit handlers and stdio flushing inherited from the test runner.
        _exit(0);
    }
    // While the parent held this copy open, read would never return 0.
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    // Waiting before draining could deadlock once the child filled the pipe.
    waitpid(pid, &status, 0);
    ChildOutcome outcome;
    outcome.exited = WIFEXITED(status);
    outcome.exitCode = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        outcome.lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return outcome;
}

void Report(const std::string& line) {
    const std::string text = line + "\n";
    size_t done = 0;
    while (reportFd >= 0 && done < text.size()) {
        // A write may be partial, so the next one resumes at done.
        const ssize_t n = write(reportFd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Noise(size_t size, unsigned seed) {
    std::string noise;
    noise.reserve(size);
    unsigned x = seed;
    while (noise.size() < size) {
        x = x * 1103515245 + 12345;
        // Bits 16 to 23 are used because the low bits repeat quickly; seed 1 gives x = 1103527590,
        // byte 0xC6.
        noise += static_cast<char>(x >> 16);
    }
    return noise;
}

} // namespace vd::test
