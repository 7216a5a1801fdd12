#include "archive_job.h"

#include "archiver_text.h"
#include "atomic_file.h"
#include "backup_set.h"
#include "change_scan.h"
#include "exclusions.h"
#include "file_utils.h"
#include "hourglass.h"
#include "incremental_name.h"
#include "left_out_report.h"
#include "list_file.h"
#include "par2_step.h"
#include "previous_base.h"
#include "process_runner.h"
#include "rar_command.h"
#include "state_record.h"
#include "text_case.h"
#include "user_interface.h"
#include "zip_step.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vd {

namespace {

bool isArchiveExtension(const std::string& upperExtension) {
    return upperExtension == ".ZIP" || upperExtension == ".RAR";
}

// The folder the scan walks: absolute and without "." or doubled separators, so that every
// relative name is the file's path below the root. A trailing separator is kept as typed.
std::string scanRoot(const std::string& searchPath) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(searchPath, ec);
    return ec ? searchPath : absolute.lexically_normal().string();
}

// Whether a folder is the root or lies below it (both absolute).
bool isBelow(const std::string& folder, const std::string& root) {
    const std::string plainRoot = PlainAbsolutePath(root, "/");
    return folder == plainRoot || plainRoot == "/" || folder.starts_with(plainRoot + PathDelim);
}

// The record goes beside the archive, replacing the record of an earlier run under that name.
// The archive is complete without it: a failure is said, not fatal.
bool writeStateRecord(UserInterface& ui, const std::string& archive, const StateRecord& record) {
    try {
        ReplaceFileContents(StateRecordPath(archive), EncodeStateRecord(record));
        return true;
    } catch (const std::exception& e) {
        ui.MessageOK("The state record could not be written",
                     std::string(e.what()) +
                         "\n\nThe archive is complete; a restore of this point brings back the "
                         "archive's files without knowing which were deleted.");
        return false;
    }
}

// An incremental archive written without the password of an encrypted base would hold the
// changed files in the clear, and one with another password could not be restored with the
// base's: the user decides (a run without a window answers No, and the job stops).
bool passwordFitsBase(UserInterface& ui, const PasswordCheck& check, const std::string& baseName,
                      const std::string& password) {
    if (!check)
        return true;
    const ZipPasswordFit fit = check(baseName, password);
    if (fit != ZipPasswordFit::Missing && fit != ZipPasswordFit::Wrong)
        return true;
    const std::string how =
        "\n\n(Without a window, give the password with -pwfile FILE, the environment variable "
        "VARDOCK_PASSWORD or a stored profile with -profile NAME.)";
    if (fit == ZipPasswordFit::Missing)
        return ui.Ask(Question::WriteWithoutPassword,
                      "The base archive is encrypted, and no password was given",
                      "Write the incremental archive without a password, so that its "
                      "files are stored unencrypted?" +
                          how);
    return ui.Ask(Question::WriteWithOtherPassword, "The password does not open the base archive",
                  "Write the incremental archive with this password anyway, so that its "
                  "files need another password than the base archive's?" +
                      how);
}

// A base made elsewhere, or with relative names, matches nothing on disk: every file would count
// as new. Said once, with an example of each side, before the job archives them all.
void warnOfForeignBase(UserInterface& ui, const ScanResult& scanned, const TMyRecList& catalogue,
                       const std::string& root) {
    std::string example;
    for (size_t i = 0; i < catalogue.Count() && example.empty(); ++i)
        if (!catalogue[i].fname.ends_with(PathDelim))
            example = catalogue[i].fname;
    // Fewer than one in ten names in common on the smaller side.
    const size_t smaller = std::min(scanned.filesSeen, catalogue.Count());
    if (example.empty() || smaller == 0 || scanned.filesKnown * 10 >= smaller ||
        scanned.exampleFile.empty())
        return;
    ui.MessageOK("The base archive's names do not match the files of the folder",
                 "Few of the files under \"" + root +
                     "\" have a member of the same name in the base archive, so they are "
                     "archived as new. Was the base made from another folder, or with "
                     "relative names?\n\nA member of the base: " +
                     example + "\nA file on disk: " + scanned.exampleFile);
}

} // namespace

ArchiveJob::ArchiveJob(JobServices services) : services_(std::move(services)) {
    if (services_.tempFolder.empty()) {
        ownTempFolder_ = MakePrivateTempFolder(tempFolderError_);
        services_.tempFolder = ownTempFolder_;
    }
}

ArchiveJob::~ArchiveJob() {
    if (!listFilePath_.empty())
        unlink(listFilePath_.c_str());
    if (!excludeListFilePath_.empty())
        unlink(excludeListFilePath_.c_str());
    if (!ownTempFolder_.empty())
        rmdir(ownTempFolder_.c_str());
}

JobResult ArchiveJob::Run(UserInterface& ui, JobMode mode, const JobSettings& settings) {
    JobResult result;
    if (running_) {
        ui.MessageOK("An archive job is already running",
                     "Wait until it has finished, then start the next one.");
        result.refused = true;
        return result;
    }
    running_ = true;
    try {
        runSteps(ui, mode, settings, result);
    } catch (const Cancelled&) {
        result.cancelled = true;
        ui.setStatus("");
        ui.MessageOK("Cancelled", "The job was stopped before it ended. A new archive it was "
                                  "writing is gone; an archive it was updating is as it was.");
    } catch (const std::exception& e) {
        // Everything the steps hold (list file, busy cursor, old base) is released by now.
        ui.MessageOK(e.what(), "");
    }
    running_ = false;
    return result;
}

void ArchiveJob::runSteps(UserInterface& ui, JobMode mode, const JobSettings& s,
                          JobResult& result) {
    const bool baseMode = mode == JobMode::Base;

    // 1. A RAR program given must exist. A bare name is looked up on the PATH once, and that
    // file is what runs.
    const std::string rarTyped = Trim(s.rarexe);
    const std::string rarProgram = ResolveProgram(rarTyped);
    if (!rarTyped.empty() && !IsExistingFile(rarProgram)) {
        ui.MessageOK("RAR.EXE not found", "");
        return;
    }

    // 2. The base archive's folder, created on request.
    const std::string baseName = Trim(s.origarchive);
    const std::string baseFolder = ExtractFilePath(baseName);
    if (!baseFolder.empty() && !IsExistingFolder(baseFolder) && s.dryRun) {
        ui.MessageOK("Output folder does not exist.", "A real run creates it: " + baseFolder);
    } else if (!baseFolder.empty() && !IsExistingFolder(baseFolder)) {
        if (ui.Ask(Question::CreateOutputFolder, "Output folder does not exist.",
                   "Do you want to create it?\n\n" + baseFolder)) {
            std::error_code ec;
            std::filesystem::create_directories(baseFolder, ec);
        }
        if (!IsExistingFolder(baseFolder)) {
            ui.MessageOK("Cannot proceed, as output folder does not exist", "");
            return;
        }
    }

    // 3. Re-creating a base archive. The old one is not deleted here: it stays until a new one
    // exists (the ZIP writer replaces it in one step; a RAR base is moved aside while RAR runs).
    const std::string baseExtension = UpperExtension(baseName);
    if (baseMode && isArchiveExtension(baseExtension) && IsExistingFile(baseName) && !s.dryRun &&
        !ui.Ask(Question::RecreateBase, "Base archive already exists",
                "Are you sure you want to re-create the base archive?\n"
                "(The existing base archive will be deleted)"))
        return;

    // 4. Reset the job's data and read the settings.
    catalogue_.Clear();
    collectedItems_.clear();
    const std::vector<std::string> excludedExtensions = ParseExcludedExtensions(s.excludeext);
    const std::string searchPath = Trim(s.path);
    const std::string root = scanRoot(searchPath);
    excludedDirs_ = ParseExcludeDirs(s.excludedirs, root);
    std::string outputName = baseMode ? baseName : Trim(s.incremarchivename);
    listFilePath_ = services_.tempFolder.empty()
                        ? std::string()
                        : JoinPath(services_.tempFolder, "vardockfilelist.txt");
    const std::string password = Trim(s.pw);

    // 5. The base archive's kind.
    if (!isArchiveExtension(baseExtension)) {
        ui.MessageOK("The base archive file name must have an extension of either .RAR or .ZIP",
                     "");
        return;
    }
    const bool baseIsZip = baseExtension == ".ZIP";

    // 6. An incremental job needs its base.
    if (!baseMode && !IsExistingFile(baseName)) {
        ui.MessageOK("Base archive file not found",
                     "\"" + baseName + "\"\n\nHave you created the base archive?");
        return;
    }
    // 7. The output name, made automatically when none was given.
    if (!baseMode) {
        if (outputName.empty()) {
            std::time_t now = services_.clock ? services_.clock() : std::time(nullptr);
            std::tm today{};
            localtime_r(&now, &today);
            const std::string automatic = MakeIncrementalName(s.origarchive, today);
            if (!s.runFlag &&
                !ui.Ask(Question::AcceptOutputName,
                        "No filename has been specified for the output incremental archive.",
                        "Do you want to accept the following file name?\n\n\"" + automatic +
                            "\" ?"))
                return;
            result.acceptedOutputName = automatic;
            outputName = Trim(automatic);
        } else if (!isArchiveExtension(UpperExtension(outputName))) {
            ui.MessageOK("The output incremental archive name must have an extension of either "
                         ".RAR or .ZIP",
                         "");
            return;
        }
    }

    // 8. The output's kind.
    const bool outputIsZip = UpperExtension(outputName) == ".ZIP";

    // A base or an archive to update that another user could have planted or changed decides
    // what is backed up, or takes the user's files into the planter's archive.
    for (const std::string& archive : {baseMode ? std::string() : baseName, outputName}) {
        if (archive.empty() || !IsAnythingAt(archive))
            continue;
        if (const std::string reason = UntrustedFileReason(archive); !reason.empty()) {
            ui.MessageOK("The archive is not used",
                         "\"" + archive + "\" " + reason +
                             ".\n\nOnly an archive that is your own file, which nobody else may "
                             "change, is read or updated.");
            return;
        }
    }

    // 9. The list file, closed whichever step ends the job.
    ListFile listFile;
    if (listFilePath_.empty() || !listFile.Create(listFilePath_)) {
        ui.MessageOK("Failed to open temp file", listFilePath_.empty()
                                                     ? tempFolderError_
                                                     : listFilePath_ + ": " + std::strerror(errno));
        return;
    }

    // 10. RAR is needed only to write a RAR archive.
    if (!outputIsZip && !IsExistingFile(rarProgram)) {
        ui.MessageOK("Program (RAR.EXE) not found", rarTyped);
        return;
    }

    // 11. The folder to archive.
    if (!IsExistingFolder(searchPath)) {
        ui.MessageOK("Path not found", searchPath);
        return;
    }

    StopIfRequested(services_.stop);

    // 12. The base archive's listing.
    if (!baseMode) {
        BusyScope busy;
        ui.setStatus(" Reading base archive file info . . .");
        const BaseLister& lister = baseIsZip ? services_.listZip : services_.listRar;
        if (!lister && !baseIsZip) {
            ui.MessageOK("Could not open RAR file", "This program has no RAR listing component.");
            return;
        }
        const bool listed = lister && lister(baseName, [this](const ArchiveEntry& entry) {
                                TFileRec rec{entry.name, entry.size, entry.time, entry.hasUtcTime,
                                             entry.utcSeconds};
                                // Folders are kept with a trailing separator, so that a file
                                // of the same name never matches one.
                                std::string folder;
                                if (entry.isDirectory && !entry.name.ends_with(PathDelim)) {
                                    folder = entry.name + PathDelim;
                                    rec.fname = folder;
                                }
                                catalogue_.Add(rec);
                            });
        if (!listed) {
            ui.MessageOK(baseIsZip ? "Delzip190.dll not found." : "Could not open RAR file", "");
            return;
        }
        if (baseIsZip && !passwordFitsBase(ui, services_.checkZipPassword, baseName, password))
            return;
    }

    // 13.
    catalogue_.Sort();

    // 14. The change scan. It also records the whole tree as the job sees it, for the state
    // record written beside the archive.
    size_t collected = 0;
    std::vector<LeftOutPath> leftOut;
    StateRecord record;
    bool recordWritten = false;
    auto now = [this] { return services_.clock ? services_.clock() : std::time(nullptr); };
    record.kind = baseMode ? StateJobKind::Base : StateJobKind::Incremental;
    record.searchPath = root;
    record.archiveName = outputName;
    if (!baseMode || outputIsZip || s.dryRun) {
        ScanOptions options;
        options.searchPath = root;
        options.recursive = s.recursive;
        options.mode = baseMode ? ScanMode::ListAll : ScanMode::Changes;
        options.excludedExtensions = excludedExtensions;
        options.excludedDirs = excludedDirs_;
        options.catalogue = &catalogue_;
        options.backupSet = MakeBackupSetFilter(baseName, outputName);
        options.onTaken = [&record](const StateEntry& entry) { record.entries.push_back(entry); };
        options.stop = services_.stop;
        const std::string rootPrefix(1, PathDelim);
        ChangeScan scan(ui, std::move(options), [&](const ScanItem& item) {
            result.bytesCollected += item.size;
            if (outputIsZip || s.dryRun)
                collectedItems_.push_back(item);
            else
                listFile.WriteLine(rootPrefix + item.relativeName);
        });
        ui.setStatus(baseMode ? " Creating file list . . ."
                              : " Searching for changed or new files . . .");
        ScanResult scanned;
        {
            BusyScope busy;
            scanned = scan.Run();
        }
        collected = scanned.collected;
        leftOut = std::move(scanned.leftOut);
        if (scanned.backupFilesLeftOut > 0)
            ui.MessageOK("The backup folder lies in the folder being archived",
                         "This backup's own archives and their companion files there (" +
                             FormatNumber(0, static_cast<double>(scanned.backupFilesLeftOut)) +
                             " " +
                             Plural(static_cast<int64_t>(scanned.backupFilesLeftOut), "file", "s") +
                             ") were left out.");
        if (!baseMode)
            warnOfForeignBase(ui, scanned, catalogue_, root);
        // Names the list file cannot carry are left out, and named.
        ReportUnlistedFiles(ui, listFile.Unlisted());
        collected -= listFile.Unlisted().size();
        if (collected == 0) {
            result.nothingToAdd = true;
            result.pathsLeftOut = leftOut.size();
            ReportLeftOut(ui, leftOut, outputIsZip ? "ZIP" : "RAR");
            if (!baseMode) {
                listFile.Close();
                ui.setStatus("");
            }
            ui.MessageOK("No new or changed files to add.", "");
            return;
        }
        if (s.dryRun) {
            result.wouldWrite = true;
            result.pathsLeftOut = leftOut.size();
            ReportLeftOut(ui, leftOut, outputIsZip ? "ZIP" : "RAR");
            listFile.Close();
            ui.setStatus("");
            return;
        }
    }

    if (baseMode && !outputIsZip) {
        // RAR walks the folder itself; the walk here only records the tree.
        ScanOptions options;
        options.searchPath = root;
        options.recursive = s.recursive;
        options.mode = ScanMode::ListAll;
        options.excludedExtensions = excludedExtensions;
        options.excludedDirs = excludedDirs_;
        options.backupSet = MakeBackupSetFilter(baseName, outputName);
        options.onTaken = [&record](const StateEntry& entry) { record.entries.push_back(entry); };
        options.stop = services_.stop;
        BusyScope busy;
        ChangeScan(ui, std::move(options), [&result](const ScanItem& item) {
            result.bytesCollected += item.size;
        }).Run();
    }

    // 15.
    StopIfRequested(services_.stop);
    ui.setStatus("");
    listFile.Close();
    if (listFile.WriteFailed()) {
        ui.MessageOK("Failed to write temp file. Cannot proceed.", "");
        return;
    }

    // 16. The RAR command line and its exclude list, built for every job that gets here.
    excludeListFilePath_ = JoinPath(services_.tempFolder, "vardockexcludelist.txt");
    RarCommandInput command;
    command.baseMode = baseMode;
    command.recursive = s.recursive;
    command.readShared = s.readshared;
    command.maxCompress = s.maxcompress;
    command.recovery = s.recovery;
    command.recoveryPercent = s.recovpercent;
    command.excludedExtensions = excludedExtensions;
    switch (WriteExcludeListFile(excludeListFilePath_, excludedDirs_)) {
    case ExcludeListResult::CannotCreate:
        ui.MessageOK("Failed to create required file for excluded directories.", "");
        break;
    case ExcludeListResult::Written:
        command.excludeListFile = excludeListFilePath_;
        break;
    case ExcludeListResult::NotNeeded:
        break;
    }
    command.password = password;
    command.outputName = outputName;
    command.listFile = listFilePath_;
    // The folder as the scan sees it, so that a base archive made by RAR holds the names later
    // scans compare (a relative path as typed would make RAR store relative names).
    command.searchPath = root;

    // 17. Write the archive.
    result.outputName = outputName;
    if (outputIsZip) {
        ZipStepInput zip;
        zip.outputName = outputName;
        zip.collectedItems = collectedItems_;
        zip.leftOut = leftOut;
        zip.password = password;
        zip.maxCompress = s.maxcompress;
        zip.recovery = s.recovery;
        zip.replaceArchive = baseMode;
        zip.stop = services_.stop;
        zip.afterAdd = [&](const std::vector<LeftOutPath>& writtenLeftOut) {
            record.jobTime = static_cast<int64_t>(now());
            for (const LeftOutPath& path : writtenLeftOut)
                record.leftOut.push_back({path.path, path.reason});
            result.stateRecordFailed = !writeStateRecord(ui, outputName, record);
            recordWritten = true;
        };
        result.archiveStepRun = true;
        const ZipStepResult written = RunZipStep(ui, zip, services_.par2Step);
        result.filesAdded = written.added;
        result.pathsLeftOut = written.leftOut.size();
        result.filesChangedWhileRead = written.changedWhileRead.size();
        result.recoveryFilesFailed = written.recoveryFilesFailed;
        leftOut = written.leftOut;
        result.archiveWritten = result.filesAdded > 0;
    } else {
        if (!services_.rarBranch) {
            ui.MessageOK("Cannot write RAR archives",
                         "This program has no RAR writer. Choose an output archive ending in "
                         ".zip.");
            return;
        }
        result.pathsLeftOut = leftOut.size();
        ReportLeftOut(ui, leftOut, "RAR");
        // RAR walks the folder itself in a base job: it must leave out the backup set too.
        if (baseMode &&
            isBelow(PlainAbsolutePath(ExtractFilePath(baseName), std::filesystem::current_path()),
                    root))
            for (const std::string& mask :
                 BackupSetMasks(PlainAbsolutePath(baseName, std::filesystem::current_path()),
                                PlainAbsolutePath(outputName, std::filesystem::current_path())))
                command.excludedFiles.push_back(mask);
        std::unique_ptr<PreviousBase> previous;
        if (baseMode && IsExistingFile(outputName)) {
            previous = std::make_unique<PreviousBase>(outputName);
            command.excludedFiles.push_back(previous->AsidePath());
        }
        // An archive RAR starts but does not finish must not stay under the name.
        const bool outputExisted = IsExistingFile(outputName);
        RarBranchRequest request;
        request.baseMode = baseMode;
        request.rarProgram = s.rarexe;
        request.command = BuildRarCommand(command);
        request.outputName = outputName;
        request.collectedCount = collected;
        request.quitFlag = s.quitFlag;
        request.stop = services_.stop;
        const RarBranchOutcome outcome = services_.rarBranch(ui, request);
        result.archiveStepRun = outcome.carriedOut;
        result.archiveWritten = outcome.archiveWritten;
        result.archiveIncomplete = outcome.archiveIncomplete;
        result.filesAdded = outcome.archiveWritten ? collected : 0;
        if (!outcome.archiveWritten && !outputExisted)
            unlink(outputName.c_str());
        // A RAR archive carries its own recovery record; a PAR2 set of its name describes an
        // earlier version, and a repair from it would bring that back.
        if (outcome.archiveWritten)
            RemovePar2Set(ui, outputName);
        if (previous && outcome.archiveWritten)
            previous->Discard();
        else if (previous && !previous->Restore())
            ui.MessageOK("The old base archive could not be put back",
                         "It is kept as \"" + previous->AsidePath() + "\".");
        // An archive RAR finished is kept, with its record, even when a stop came meanwhile.
        if (!outcome.archiveWritten)
            StopIfRequested(services_.stop);
    }

    if (result.archiveWritten && !recordWritten) {
        record.jobTime = static_cast<int64_t>(now());
        for (const LeftOutPath& path : leftOut)
            record.leftOut.push_back({path.path, path.reason});
        result.stateRecordFailed = !writeStateRecord(ui, outputName, record);
    }

    // 18. The unattended end.
    result.quitProgram = s.runFlag && s.quitFlag && result.archiveStepRun;
}

} // namespace vd
