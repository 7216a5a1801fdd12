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
    // False for an incremental job that found nothing new since the base: it wrote only its
    // record, at the name its archive would have had, and its files all come from the base.
    bool hasArchive = true;
    bool hasRecord = false; // the job's state record was found and read
    // Why the point cannot be restored (its archive or record may have been changed by another
    // user, or its record is damaged); empty when it can.
    std::string unusable;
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

// Finds the incremental archives of a base beside it (by the naming rule) and the records of
// jobs that found nothing new, reads their state records and orders the points by job time;
// archives without a record go by name, with a warning. A point whose archive or record cannot
// be trusted or read stays in the list, marked unusable. Throws FileError when the base does not
// exist or is not the user's own.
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
// modification time and permission bits, links, folders (their times set last). Each file comes
// from the archive whose copy is the one the point's record describes: the incremental's, else
// the base's; a file of which neither holds that copy (the job could not read it) fails with the
// reason rather than coming back in another version. An existing file that differs from the
// record in content, time or permission bits counts as differing. Nothing is
// written outside the target: names with "..", absolute names and paths through a link are
// refused and reported. Each file is written under a temporary name and renamed once complete
// and its CRC checks. Progress goes to the user interface as percentages.
RestoreResult RestorePointTo(UserInterface& ui, const RestoreSet& set, size_t point,
                             const RestoreOptions& options);

} // namespace vd
