#pragma once

#include "change_scan.h"
#include "job_services.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vd {

class UserInterface;

// The progress bar's position for the counter-th file started of count: counter / count * 100,
// rounded to the nearest integer with halves to even (1 of 8 gives 12, 3 of 8 gives 38).
int ZipProgressPercent(size_t counter, size_t count);

struct ZipStepInput {
    std::string outputName;
    std::vector<ScanItem> collectedItems; // from the change scan
    std::vector<LeftOutPath> leftOut;     // what the scan could not take, reported with the rest
    std::string password;                 // trimmed; empty: no encryption
    bool maxCompress = false;             // level 9, else 5
    bool recovery = false;                // run the PAR2 step after the add
    bool replaceArchive = false;          // a base archive re-created: old members go
    // Called once files were added, before the recovery files are made, with everything left
    // out: writes the archive's companion files (its state record), which the set then covers.
    std::function<void(const std::vector<LeftOutPath>& leftOut)> afterAdd;
    const StopToken* stop = nullptr; // a request during the write throws Cancelled
};

struct ZipStepResult {
    size_t added = 0;
    std::vector<LeftOutPath> leftOut;          // the scan's and the writer's, in that order
    std::vector<std::string> changedWhileRead; // archived, but changing while read
    bool recoveryFilesFailed = false;          // recovery files asked for and not made
};

// Writes the collected files into the ZIP archive under their relative names and reports in the
// status bar: " Successfully added N files to ZIP archive", or "Failed to add any files to the
// ZIP archive" when none was added. Paths that could not be taken, by the scan or the writer,
// are named in one message of their own.
ZipStepResult RunZipStep(UserInterface& ui, ZipStepInput input, const Par2Step& par2Step);

} // namespace vd
