/*
 * Gives the job tests a ready folder tree, a fixed clock and helpers that read back what a job
 * left behind. The fixture fills services and settings first and makes the job at the first run,
 * so a test can still adjust both. The name helpers return sorted lists, which tests compare
 * directly with expected ones.
 */
#include "job_test_support.h"

#include "file_utils.h"
#include "process_runner.h"
#include "rar_branch.h"
#include "rar_lister.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace vd::test {

JobFixture::JobFixture() {
    fs::create_directories(tempFolder());
    services = DefaultJobServices();
    services.tempFolder = tempFolder();
    services.clock = [] {
        std::tm noon{};
        noon.tm_year = 2024 - 1900;
        noon.tm_mon = 5;
        noon.tm_mday = 19;
        noon.tm_hour = 12;
        // Minus one lets mktime work out daylight saving, so the result is noon in whatever zone
        // is set when the clock is called.
        noon.tm_isdst = -1;
        return std::mktime(&noon);
    };
    settings.origarchive = dir.file("backup/base.zip");
    settings.path = dir.file("data");
    settings.incremarchivename = dir.file("backup/out.zip");
    settings.recursive = true;
    fs::create_directories(dir.file("backup"));
}

JobResult JobFixture::run(JobMode mode) {
    // Services are handed over here, once per job object. To use changed services after a run,
    // reset job first.
    if (!job)
        job = std::make_unique<ArchiveJob>(services);
    return job->Run(ui, mode, settings);
}

bool IsOpenHere(const std::string& path) {
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        // A descriptor whose link cannot be read yields an empty path and no exception, so it
        // simply does not match.
        std::error_code ec;
        if (fs::read_symlink(fd.path(), ec) == fs::path(path))
            return true;
    }
    return false;
}

std::vector<std::string> UnzipNames(const std::string& archive) {
    std::string out;
    const int code =
        RunProgram({"unzip", "-Z1", archive}, {.onOutput = [&](std::string_view c) { out += c; }})
            .code();
    EXPECT_EQ(code, 0) << out;
    std::vector<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    std::sort(names.begin(), names.end());
    return names;
}

void SetMtime(const std::string& path, time_t when) {
    // The pair is access time, then modification time, both on a whole second.
    timespec t[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0) << path;
}

RarBranch QuickRarBranch() {
    // The replaced wait handles events once and returns at once, so tests do not sit through real
    // delays.
    return [](UserInterface& ui, const RarBranchRequest& request) {
        return RunRarBranch(ui, request, [](UserInterface& waiting, unsigned, const StopToken*) {
            waiting.processEvents();
        });
    };
}

// An empty line closes a run, so lines after the last empty one are not returned. A log that does
// not exist means no runs.
std::vector<std::vector<std::string>> RarStandinRuns(const std::string& logFile) {
    std::vector<std::vector<std::string>> runs;
    if (!fs::exists(logFile))
        return runs;
    std::istringstream lines(ReadFileToString(logFile));
    std::vector<std::string> run;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) {
            runs.push_back(run);
            run.clear();
        } else {
            run.push_back(line);
        }
    }
    return runs;
}

std::vector<std::string> RarNames(const std::string& archive) {
    std::vector<ArchiveEntry> entries;
    std::string error;
    EXPECT_TRUE(ListRarArchive(archive, entries, &error)) << archive << ": " << error;
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.name + (e.isDirectory ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace vd::test
