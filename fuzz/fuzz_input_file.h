#pragma once

// The fuzz input as a file on disk, for code that reads files: one file per process, rewritten
// for every input and removed at exit. It lies in $TMPDIR (else /tmp).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace vd::fuzz {

inline const std::string& InputFilePath(const char* name) {
    // Never destroyed: a static string's destructor, registered once it is built, would run
    // before the exit handler registered while building it, which would then remove nothing.
    static const std::string& path = *[name] {
        const char* tmp = std::getenv("TMPDIR");
        auto* p = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/vd-fuzz-" +
                                  std::to_string(getpid()) + "-" + name);
        std::atexit([] { std::remove(InputFilePath(nullptr).c_str()); });
        return p;
    }();
    return path;
}

// Writes the input into the file and returns its path; traps when it cannot be written, since a
// run on a stale file would test nothing.
inline const std::string& WriteInputFile(const char* name, const uint8_t* data, size_t size) {
    const std::string& path = InputFilePath(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0)
        __builtin_trap();
    return path;
}

} // namespace vd::fuzz
