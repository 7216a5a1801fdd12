#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vd::test {

// How a forked child ended and what it reported.
struct ChildOutcome {
    bool exited = false; // ended by _exit; otherwise killed by signal
    int exitCode = -1;
    int signal = 0;
    std::vector<std::string> lines; // what the child sent through Report
};

// Runs body in a forked child, which may limit itself, kill itself or report lines, and waits for
// it. The child ends with exit code 0 when body returns.
ChildOutcome RunInChild(const std::function<void()>& body);

// Sends one line (without line breaks) from a child to its parent.
void Report(const std::string& line);

// The names in a folder (not recursive), sorted.
std::vector<std::string> FolderNames(const std::string& folder);

// A pseudo-random byte string that deflate cannot shrink.
std::string Noise(size_t size, unsigned seed);

} // namespace vd::test
