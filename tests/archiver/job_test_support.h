#pragma once

#include "archive_job.h"
#include "fake_user_interface.h"
#include "temp_dir.h"

#include <memory>
#include <string>
#include <vector>

namespace vd::test {

// A job over a folder tree in a temporary folder, with its own temp folder and a fixed clock
// (19 June 2024, noon local time). The base is backup/base.zip, the incremental output
// backup/out.zip, the search path data.
class JobFixture {
public:
    JobFixture();

    TempDir dir;
    FakeUserInterface ui;
    JobServices services;
    JobSettings settings;
    std::unique_ptr<ArchiveJob> job;

    // Runs a job on the fixture's job object (made from services on first use).
    JobResult run(JobMode mode);
    // The next job starts afresh: a new user interface, the same job object.
    void nextJob() { ui = FakeUserInterface(); }

    std::string tempFolder() const { return dir.file("tmp/"); }
    std::string listFile() const { return tempFolder() + "vardockfilelist.txt"; }
};

// Whether this process has the file open.
bool IsOpenHere(const std::string& path);

// Member names of a ZIP archive as unzip lists them, sorted.
std::vector<std::string> UnzipNames(const std::string& archive);

// Sets a file's modification time.
void SetMtime(const std::string& path, time_t when);

// The RAR branch as the program has it, with its waits cut to event processing.
RarBranch QuickRarBranch();

// The runs the RAR stand-in logged in the file named by RAR_STANDIN_LOG: each run's arguments.
std::vector<std::vector<std::string>> RarStandinRuns(const std::string& logFile);

// Member names of a RAR archive as our lister gives them, folders with a trailing '/', sorted.
std::vector<std::string> RarNames(const std::string& archive);

} // namespace vd::test
