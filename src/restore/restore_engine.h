#pragma once

#include "state_record.h"
#include "stop_token.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vd {

class UserInterface;

// One point in time a backup set can be restored to: the state after one job.
struct RestorePoint {
    std::string archivePath; // the base, or the incremental archive of that job
    bool isBase = false;
    bool hasRecord = false; // the job's state record was found and read
    int64_t jobTime = 0;    // UTC seconds: the record's job time, else the archive's mtime
    size_t files = 0;       // files (and links) in that point's tree
    uint64_t totalSize = 0; // their bytes
};

// A base archive with its incremental archives, oldest point first.
struct RestoreSet {
    std::string basePath;
    std::vector<RestorePoint> points;
    std::vector<std::string> warnings; // said once to the user before restoring
};

// Finds the incremental archives of a base beside it (by the naming rule), reads their state
// records and orders the points by job time; archives without a record go by name, with a
// warning. Throws FileError when the base does not exist.
RestoreSet FindRestorePoints(const std::string& baseArchive);

// The point to restore for "the state after the last job on or before that day" (local date,
// YYYY-MM-DD); points.size() when there is none.
size_t PointOnOrBefore(const RestoreSet& set, int year, int month, int day);

// One path of a point's tree, as the tree view shows it.
struct RestoreTreeEntry {
    std::string path; // relative name
    StateEntryType type = StateEntryType::File;
    uint64_t size = 0;
    int64_t mtimeSeconds = 0;
};

// The tree of a point, sorted by path. Without a record: the union of base and incremental.
std::vector<RestoreTreeEntry> PointTree(const RestoreSet& set, size_t point);

enum class OverwriteRule {
    Ask,  // ask through the user interface: replace all, skip all, or cancel
    Skip, // keep existing files that differ, list them as skipped
    Replace,
};

struct RestoreOptions {
    std::string target;            // folder that receives the stored paths below it
    std::vector<std::string> only; // relative names of files or folders; empty: everything
    OverwriteRule overwrite = OverwriteRule::Skip;
    std::string password;
    std::string rarProgram; // for RAR archives
    // Checked before every item and while a file's data is copied: a stopped restore removes
    // the file it was writing and says it was cancelled.
    const StopToken* stop = nullptr;
};

struct RestoreProblem {
    std::string path;
    std::string reason;
};

struct RestoreResult {
    bool cancelled = false;
    size_t restored = 0;  // files and links written (folders are made as they are needed)
    size_t unchanged = 0; // already there as recorded
    std::vector<std::string> skipped;   // existing files that differ, kept
    std::vector<RestoreProblem> failed; // damaged members, refused names, write errors
};

// Restores a point's tree (or the selected part of it) below the target: files with content,
// modification time and permission bits, links, folders (their times set last). Nothing is
// written outside the target: names with "..", absolute names and paths through a link are
// refused and reported. Each file is written under a temporary name and renamed once complete
// and its CRC checks. Progress goes to the user interface as percentages.
RestoreResult RestorePointTo(UserInterface& ui, const RestoreSet& set, size_t point,
                             const RestoreOptions& options);

} // namespace vd
