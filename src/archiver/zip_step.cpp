/*
 * Turns the scan's items into a ZIP archive and tells the user how it went. RunZipStep has the
 * writer add the files, then lets afterAdd write companion files, and only then makes the recovery
 * files or removes an outdated set. A stop request leaves by exception, while other errors are
 * shown and the step still returns a result. Left-out paths from scan and writer are joined by one
 * helper, for afterAdd and for the final report.
 */
#include "zip_step.h"

#include "file_utils.h"
#include "left_out_report.h"
#include "par2_step.h"
#include "user_interface.h"
#include "zip_writer.h"

#include <exception>

namespace vd {

namespace {

ZipItemKind zipKind(ScanItemKind kind) {
    switch (kind) {
    case ScanItemKind::Folder:
        return ZipItemKind::Folder;
    case ScanItemKind::Link:
        return ZipItemKind::Link;
    // Leaves the switch for the return below, which also serves a value outside the named kinds.
    case ScanItemKind::File:
        break;
    }
    return ZipItemKind::File;
}

// The scan's left-out paths, then the writer's.
std::vector<LeftOutPath> leftOutOf(const ZipStepInput& input, const ZipAddResult& result) {
    // Works on a copy, because RunZipStep needs the joined list twice.
    std::vector<LeftOutPath> leftOut = input.leftOut;
    for (const ZipSkippedFile& skipped : result.skipped)
        leftOut.push_back({skipped.sourcePath, skipped.reason});
    return leftOut;
}

} // namespace

int ZipProgressPercent(size_t counter, size_t count) {
    // Guards the division below.
    if (count == 0)
        return 0;
    const uint64_t scaled = static_cast<uint64_t>(counter) * 100;
    uint64_t quotient = scaled / count;
    // Compares twice the remainder with count to round without fractions. 1 of 8: 100 / 8 is 12,
    // remainder 4, a tie, and 12 is even, so it stays. 3 of 8: 300 / 8 is 37, remainder 4, a tie,
    // and 37 is odd, so it becomes 38.
    const uint64_t twiceRemainder = (scaled % count) * 2;
    if (twiceRemainder > count || (twiceRemainder == count && quotient % 2 == 1))
        ++quotient;
    return static_cast<int>(quotient);
}

ZipStepResult RunZipStep(UserInterface& ui, ZipStepInput input, const Par2Step& par2Step) {
    std::vector<ZipAddItem> items;
    items.reserve(input.collectedItems.size());
    // A relative name is the full path without its leading separator: put the root back.
    for (const ScanItem& item : input.collectedItems)
        items.push_back(
            {std::string(1, PathDelim) + item.relativeName, item.relativeName, zipKind(item.kind)});
    // Taken before the list is emptied, since the progress callback still needs the number.
    const size_t listCount = input.collectedItems.size();
    // The items say it all from here on: a tree of many files holds its names once less.
    input.collectedItems = {};
    ZipAddOptions options;
    options.level = input.maxCompress ? 9 : 5;
    options.password = input.password;
    options.replaceArchive = input.replaceArchive;
    options.stop = input.stop;

    auto zipProgress = [&ui, listCount](size_t started, size_t) {
        if (listCount > 0)
            ui.setProgress(ZipProgressPercent(started, listCount));
        ui.processEvents();
    };

    ui.setStatus(" Creating ZIP archive . . .");
    ui.setProgressVisible(true);
    ZipAddResult result;
    bool recoveryFailed = false;
    try {
        result = AddFilesToZip(input.outputName, items, options, zipProgress,
                               [&ui] { ui.processEvents(); });
        if (!result.abandonedWriteRemoved.empty())
            ui.MessageOK("Removed an unfinished archive",
                         "\"" + result.abandonedWriteRemoved +
                             "\" was left by a job on this archive that was stopped before it "
                             "ended.");
        // Companion files go beside the archive before the recovery files, which cover them.
        if (result.added > 0 && input.afterAdd)
            input.afterAdd(leftOutOf(input, result));
        // If recovery is wanted but there is no tool, the branch below still removes the old set
        // after an add, and the failure is reported afterwards.
        if (input.recovery && par2Step)
            recoveryFailed = !par2Step(ui, input.outputName, input.stop);
        else if (result.added > 0)
            // A set left by an earlier version of the archive would "repair" it back to that.
            RemovePar2Set(ui, input.outputName);
        if (input.recovery && !par2Step) {
            recoveryFailed = true;
            ui.MessageOK("Failed to create recovery files (.PAR2 files)",
                         "This program has no PAR2 tool to make them with.");
        }
    } catch (const Cancelled&) {
        // Clears the bar and the status text before passing the stop on, so the window does not
        // keep showing a running job.
        ui.setProgressVisible(false);
        ui.setStatus("");
        throw;
    } catch (const std::exception& e) {
        // An exception from afterAdd or the PAR2 step arrives after result was filled, so the
        // files already added are still reported as a success below, with the recovery files
        // marked as failed.
        recoveryFailed = input.recovery;
        ui.MessageOK("Error in Add; Fatal DLL Exception in mainunit", e.what());
    }
    ui.setProgressVisible(false);

    if (result.added < 1) {
        ui.setStatus("");
        ui.MessageOK("Failed to add any files to the ZIP archive", "");
    } else {
        const auto added = static_cast<int64_t>(result.added);
        ui.setStatus(" Successfully added " + FormatNumber(0, static_cast<double>(added)) + " " +
                     Plural(added, "file", "s") + " to ZIP archive");
    }
    ZipStepResult step;
    step.added = result.added;
    step.leftOut = leftOutOf(input, result);
    ReportLeftOut(ui, step.leftOut, "ZIP");
    step.changedWhileRead = std::move(result.changedWhileRead);
    // With nothing added there is no archive content to protect, so missing recovery files are not
    // reported as a failure of their own.
    step.recoveryFilesFailed = recoveryFailed && result.added > 0;
    ReportChangedWhileRead(ui, step.changedWhileRead);
    return step;
}

} // namespace vd
