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
#include <functional>
#include <future>
#include <memory>
#include <optional>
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
// The archive is complete without it: a failure, of the encoding or of the writing, is said, not
// fatal.
bool writeRecordBeside(UserInterface& ui, const std::string& archive,
                       const std::function<std::string()>& encoded) {
    try {
        ReplaceFileContents(StateRecordPath(archive), encoded());
        return true;
    } catch (const std::exception& e) {
        ui.MessageOK("The state record could not be written",
                     std::string(e.what()) +
                         "\n\nThe archive is complete; a restore of this point brings back the "
                         "archive's files without knowing which were deleted.");
        return false;
    }
}

std::vector<StateLeftOut> stateLeftOut(const std::vector<LeftOutPath>& leftOut) {
    std::vector<StateLeftOut> paths;
    paths.reserve(leftOut.size());
    for (const LeftOutPath& path : leftOut)
        paths.push_back({path.path, path.reason});
    return paths;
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

// What the steps of one job share: the settings as the job reads them, the names worked out from
// them, and what the scan found for the writing steps.
struct ArchiveJob::JobContext {
    JobContext(UserInterface& ui, const JobSettings& settings, JobResult& result, bool baseMode)
        : ui(ui), settings(settings), result(result), baseMode(baseMode) {}

    UserInterface& ui;
    const JobSettings& settings;
    JobResult& result;
    const bool baseMode;
    std::string rarTyped;   // the RAR program as typed
    std::string rarProgram; // the file that runs: a bare name looked up on the PATH
    std::string baseName;
    bool baseIsZip = false;
    std::vector<std::string> excludedExtensions;
    std::string searchPath; // as typed
    std::string root;       // as the scan walks it
    std::string outputName;
    bool outputIsZip = false;
    std::string password;
    ListFile listFile;    // closed whichever step ends the job
    size_t collected = 0; // files the scan collected and the list file could carry
    std::vector<LeftOutPath> leftOut;
    // The tree as the job saw it, written beside the archive, and the paths it names left out.
    std::optional<StateRecordEncoder> record;
    std::vector<StateLeftOut> recordLeftOut;
    int64_t jobTime = 0; // when the archive's writing started
    bool recordWritten = false;
    RarCommandInput command;
    std::unique_ptr<ChangeScan> scan; // made before the base is read, so that it reads ahead
    // The record as the scan left it, encoded while the ZIP archive is written.
    std::future<std::string> encodedRecord;
};

void ArchiveJob::runSteps(UserInterface& ui, JobMode mode, const JobSettings& settings,
                          JobResult& result) {
    static constexpr Step steps[] = {
        &ArchiveJob::findRarProgram,
        &ArchiveJob::prepareOutputFolder,
        &ArchiveJob::confirmBaseRecreation,
        &ArchiveJob::readSettings,
        &ArchiveJob::checkBaseKind,
        &ArchiveJob::checkBaseExists,
        &ArchiveJob::chooseOutputName,
        &ArchiveJob::checkArchivesTrusted,
        &ArchiveJob::openListFile,
        &ArchiveJob::checkRarForOutput,
        &ArchiveJob::checkSearchPath,
        &ArchiveJob::stopIfRequested,
        &ArchiveJob::startScan,
        &ArchiveJob::readBase,
        &ArchiveJob::scanChanges,
        &ArchiveJob::recordRarBaseTree,
        &ArchiveJob::stopIfRequested,
        &ArchiveJob::closeListFile,
        &ArchiveJob::prepareRarCommand,
        &ArchiveJob::writeArchive,
        &ArchiveJob::writeStateRecord,
        &ArchiveJob::decideQuit,
    };
    JobContext job(ui, settings, result, mode == JobMode::Base);
    for (const Step step : steps)
        if ((this->*step)(job) == StepOutcome::Stop)
            return;
}

// A RAR program given must exist. A bare name is looked up on the PATH once, and that file is
// what runs.
ArchiveJob::StepOutcome ArchiveJob::findRarProgram(JobContext& job) {
    job.rarTyped = Trim(job.settings.rarexe);
    job.rarProgram = ResolveProgram(job.rarTyped);
    if (!job.rarTyped.empty() && !IsExistingFile(job.rarProgram)) {
        job.ui.MessageOK("RAR.EXE not found", "");
        return StepOutcome::Stop;
    }
    return StepOutcome::Continue;
}

// The base archive's folder, created on request.
ArchiveJob::StepOutcome ArchiveJob::prepareOutputFolder(JobContext& job) {
    job.baseName = Trim(job.settings.origarchive);
    const std::string baseFolder = ExtractFilePath(job.baseName);
    // An incremental job's base lies in that folder: without the folder there is no base, which
    // the check of the base says; making the folder would only leave it behind.
    if (baseFolder.empty() || IsExistingFolder(baseFolder) || !job.baseMode)
        return StepOutcome::Continue;
    if (job.settings.dryRun) {
        job.ui.MessageOK("Output folder does not exist.", "A real run creates it: " + baseFolder);
        return StepOutcome::Continue;
    }
    if (job.ui.Ask(Question::CreateOutputFolder, "Output folder does not exist.",
                   "Do you want to create it?\n\n" + baseFolder)) {
        std::error_code ec;
        std::filesystem::create_directories(baseFolder, ec);
    }
    if (!IsExistingFolder(baseFolder)) {
        job.ui.MessageOK("Cannot proceed, as output folder does not exist", "");
        return StepOutcome::Stop;
    }
    return StepOutcome::Continue;
}

// Re-creating a base archive. The old one is not deleted here: it stays until a new one exists
// (the ZIP writer replaces it in one step; a RAR base is moved aside while RAR runs).
ArchiveJob::StepOutcome ArchiveJob::confirmBaseRecreation(JobContext& job) {
    if (job.baseMode && isArchiveExtension(UpperExtension(job.baseName)) &&
        IsExistingFile(job.baseName) && !job.settings.dryRun &&
        !job.ui.Ask(Question::RecreateBase, "Base archive already exists",
                    "Are you sure you want to re-create the base archive?\n"
                    "(The existing base archive will be deleted)"))
        return StepOutcome::Stop;
    return StepOutcome::Continue;
}

// Resets the last job's data and reads the rest of the settings.
ArchiveJob::StepOutcome ArchiveJob::readSettings(JobContext& job) {
    const JobSettings& s = job.settings;
    catalogue_.Clear();
    collectedItems_.clear();
    job.excludedExtensions = ParseExcludedExtensions(s.excludeext);
    job.searchPath = Trim(s.path);
    job.root = scanRoot(job.searchPath);
    excludedDirs_ = ParseExcludeDirs(s.excludedirs, job.root);
    job.outputName = job.baseMode ? job.baseName : Trim(s.incremarchivename);
    listFilePath_ = services_.tempFolder.empty()
                        ? std::string()
                        : JoinPath(services_.tempFolder, "vardockfilelist.txt");
    job.password = Trim(s.pw);
    return StepOutcome::Continue;
}

ArchiveJob::StepOutcome ArchiveJob::checkBaseKind(JobContext& job) {
    const std::string baseExtension = UpperExtension(job.baseName);
    if (!isArchiveExtension(baseExtension)) {
        job.ui.MessageOK("The base archive file name must have an extension of either .RAR or .ZIP",
                         "");
        return StepOutcome::Stop;
    }
    job.baseIsZip = baseExtension == ".ZIP";
    return StepOutcome::Continue;
}

// An incremental job needs its base.
ArchiveJob::StepOutcome ArchiveJob::checkBaseExists(JobContext& job) {
    if (!job.baseMode && !IsExistingFile(job.baseName)) {
        job.ui.MessageOK("Base archive file not found",
                         "\"" + job.baseName + "\"\n\nHave you created the base archive?");
        return StepOutcome::Stop;
    }
    return StepOutcome::Continue;
}

// The incremental archive's name, made automatically when none was given, and the output's kind.
ArchiveJob::StepOutcome ArchiveJob::chooseOutputName(JobContext& job) {
    if (!job.baseMode) {
        if (job.outputName.empty()) {
            const std::time_t time = now();
            std::tm today{};
            localtime_r(&time, &today);
            const std::string automatic = MakeIncrementalName(job.settings.origarchive, today);
            if (!job.settings.runFlag &&
                !job.ui.Ask(Question::AcceptOutputName,
                            "No filename has been specified for the output incremental archive.",
                            "Do you want to accept the following file name?\n\n\"" + automatic +
                                "\" ?"))
                return StepOutcome::Stop;
            job.result.acceptedOutputName = automatic;
            job.outputName = Trim(automatic);
        } else if (!isArchiveExtension(UpperExtension(job.outputName))) {
            job.ui.MessageOK("The output incremental archive name must have an extension of "
                             "either .RAR or .ZIP",
                             "");
            return StepOutcome::Stop;
        }
    }
    job.outputIsZip = UpperExtension(job.outputName) == ".ZIP";
    return StepOutcome::Continue;
}

// A base or an archive to update that another user could have planted or changed decides what
// is backed up, or takes the user's files into the planter's archive.
ArchiveJob::StepOutcome ArchiveJob::checkArchivesTrusted(JobContext& job) {
    for (const std::string& archive :
         {job.baseMode ? std::string() : job.baseName, job.outputName}) {
        if (archive.empty() || !IsAnythingAt(archive))
            continue;
        if (const std::string reason = UntrustedFileReason(archive); !reason.empty()) {
            job.ui.MessageOK("The archive is not used",
                             "\"" + archive + "\" " + reason +
                                 ".\n\nOnly an archive that is your own file, which nobody else "
                                 "may change, is read or updated.");
            return StepOutcome::Stop;
        }
    }
    return StepOutcome::Continue;
}

ArchiveJob::StepOutcome ArchiveJob::openListFile(JobContext& job) {
    if (listFilePath_.empty() || !job.listFile.Create(listFilePath_)) {
        job.ui.MessageOK("Failed to open temp file",
                         listFilePath_.empty() ? tempFolderError_
                                               : listFilePath_ + ": " + std::strerror(errno));
        return StepOutcome::Stop;
    }
    return StepOutcome::Continue;
}

// RAR is needed only to write a RAR archive.
ArchiveJob::StepOutcome ArchiveJob::checkRarForOutput(JobContext& job) {
    if (!job.outputIsZip && !IsExistingFile(job.rarProgram)) {
        job.ui.MessageOK("Program (RAR.EXE) not found", job.rarTyped);
        return StepOutcome::Stop;
    }
    return StepOutcome::Continue;
}

// The folder to archive.
ArchiveJob::StepOutcome ArchiveJob::checkSearchPath(JobContext& job) {
    if (!IsExistingFolder(job.searchPath)) {
        job.ui.MessageOK("Path not found", job.searchPath);
        return StepOutcome::Stop;
    }
    return StepOutcome::Continue;
}

ArchiveJob::StepOutcome ArchiveJob::stopIfRequested(JobContext&) {
    StopIfRequested(services_.stop);
    return StepOutcome::Continue;
}

// The base archive's listing (incremental), sorted for the scan's look-ups.
ArchiveJob::StepOutcome ArchiveJob::readBase(JobContext& job) {
    if (!job.baseMode) {
        BusyScope busy;
        job.ui.setStatus(" Reading base archive file info . . .");
        const BaseLister& lister = job.baseIsZip ? services_.listZip : services_.listRar;
        if (!lister && !job.baseIsZip) {
            job.ui.MessageOK("Could not open RAR file",
                             "This program has no RAR listing component.");
            return StepOutcome::Stop;
        }
        bool anyEncrypted = false;
        const bool listed = lister && lister(job.baseName, [&](const ArchiveEntry& entry) {
                                anyEncrypted = anyEncrypted || entry.encrypted;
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
            job.ui.MessageOK(job.baseIsZip ? "Delzip190.dll not found." : "Could not open RAR file",
                             "");
            return StepOutcome::Stop;
        }
        // Opening the archive to try the password costs as much as the listing; a base without
        // an encrypted member has nothing to try it on.
        if (job.baseIsZip && anyEncrypted &&
            !passwordFitsBase(job.ui, services_.checkZipPassword, job.baseName, job.password))
            return StepOutcome::Stop;
    }
    catalogue_.Sort();
    return StepOutcome::Continue;
}

// The change scan, for every job but a real RAR base (RAR walks the folder itself). It starts
// listing the tree ahead while the base archive's listing is read. It also records the whole
// tree as the job sees it, for the state record written beside the archive.
ArchiveJob::StepOutcome ArchiveJob::startScan(JobContext& job) {
    const JobSettings& s = job.settings;
    if (job.baseMode && !job.outputIsZip && !s.dryRun)
        return StepOutcome::Continue;
    ScanOptions options;
    options.searchPath = job.root;
    options.recursive = s.recursive;
    options.mode = job.baseMode ? ScanMode::ListAll : ScanMode::Changes;
    options.excludedExtensions = job.excludedExtensions;
    options.excludedDirs = excludedDirs_;
    options.catalogue = &catalogue_;
    options.backupSet = MakeBackupSetFilter(job.baseName, job.outputName);
    options.record = &job.record.emplace(
        job.baseMode ? StateJobKind::Base : StateJobKind::Incremental, job.root, job.outputName);
    options.stop = services_.stop;
    const std::string rootPrefix(1, PathDelim);
    job.scan = std::make_unique<ChangeScan>(
        job.ui, std::move(options), [this, &job, rootPrefix](const ScanItem& item) {
            job.result.bytesCollected += item.size;
            if (job.outputIsZip || job.settings.dryRun)
                collectedItems_.push_back(item);
            else
                job.listFile.WriteLine(rootPrefix + item.relativeName);
        });
    job.scan->ReadAhead();
    return StepOutcome::Continue;
}

// Walks the tree (against the base's listing, in an incremental job). It ends the job when there
// is nothing to add, and a dry run here.
ArchiveJob::StepOutcome ArchiveJob::scanChanges(JobContext& job) {
    const JobSettings& s = job.settings;
    JobResult& result = job.result;
    if (!job.scan)
        return StepOutcome::Continue;
    // The tree is most likely about as large as it was at the base: room for that and some more
    // spares the growing record most of its moves.
    job.record->Reserve(catalogue_.Count() + catalogue_.Count() / 8,
                        catalogue_.NameBytes() + catalogue_.NameBytes() / 8);
    job.ui.setStatus(job.baseMode ? " Creating file list . . ."
                                  : " Searching for changed or new files . . .");
    ScanResult scanned;
    {
        BusyScope busy;
        scanned = job.scan->Run();
    }
    job.scan.reset();
    job.collected = scanned.collected;
    job.leftOut = std::move(scanned.leftOut);
    if (scanned.backupFilesLeftOut > 0)
        job.ui.MessageOK("The backup folder lies in the folder being archived",
                         "This backup's own archives and their companion files there (" +
                             FormatNumber(0, static_cast<double>(scanned.backupFilesLeftOut)) +
                             " " +
                             Plural(static_cast<int64_t>(scanned.backupFilesLeftOut), "file", "s") +
                             ") were left out.");
    if (!job.baseMode)
        warnOfForeignBase(job.ui, scanned, catalogue_, job.root);
    // Names the list file cannot carry are left out, and named.
    ReportUnlistedFiles(job.ui, job.listFile.Unlisted());
    job.collected -= job.listFile.Unlisted().size();
    if (job.collected == 0) {
        result.nothingToAdd = true;
        result.pathsLeftOut = job.leftOut.size();
        ReportLeftOut(job.ui, job.leftOut, job.outputIsZip ? "ZIP" : "RAR");
        if (!job.baseMode) {
            job.listFile.Close();
            job.ui.setStatus("");
        }
        job.ui.MessageOK("No new or changed files to add.", "");
        if (!job.baseMode && !s.dryRun)
            recordUnchangedTree(job);
        return StepOutcome::Stop;
    }
    if (s.dryRun) {
        result.wouldWrite = true;
        result.pathsLeftOut = job.leftOut.size();
        ReportLeftOut(job.ui, job.leftOut, job.outputIsZip ? "ZIP" : "RAR");
        job.listFile.Close();
        job.ui.setStatus("");
        return StepOutcome::Stop;
    }
    return StepOutcome::Continue;
}

// A real RAR base: RAR walks the folder itself; the walk here only records the tree.
ArchiveJob::StepOutcome ArchiveJob::recordRarBaseTree(JobContext& job) {
    if (!job.baseMode || job.outputIsZip)
        return StepOutcome::Continue;
    ScanOptions options;
    options.searchPath = job.root;
    options.recursive = job.settings.recursive;
    options.mode = ScanMode::ListAll;
    options.excludedExtensions = job.excludedExtensions;
    options.excludedDirs = excludedDirs_;
    options.backupSet = MakeBackupSetFilter(job.baseName, job.outputName);
    options.record = &job.record.emplace(StateJobKind::Base, job.root, job.outputName);
    options.stop = services_.stop;
    BusyScope busy;
    ChangeScan(job.ui, std::move(options), [&job](const ScanItem& item) {
        job.result.bytesCollected += item.size;
    }).Run();
    return StepOutcome::Continue;
}

ArchiveJob::StepOutcome ArchiveJob::closeListFile(JobContext& job) {
    job.ui.setStatus("");
    job.listFile.Close();
    if (job.listFile.WriteFailed()) {
        job.ui.MessageOK("Failed to write temp file. Cannot proceed.", "");
        return StepOutcome::Stop;
    }
    return StepOutcome::Continue;
}

// The RAR command line and its exclude list, built for every job that gets here.
ArchiveJob::StepOutcome ArchiveJob::prepareRarCommand(JobContext& job) {
    const JobSettings& s = job.settings;
    RarCommandInput& command = job.command;
    excludeListFilePath_ = JoinPath(services_.tempFolder, "vardockexcludelist.txt");
    command.baseMode = job.baseMode;
    command.recursive = s.recursive;
    command.readShared = s.readshared;
    command.maxCompress = s.maxcompress;
    command.recovery = s.recovery;
    command.recoveryPercent = s.recovpercent;
    command.excludedExtensions = job.excludedExtensions;
    switch (WriteExcludeListFile(excludeListFilePath_, excludedDirs_)) {
    case ExcludeListResult::CannotCreate:
        job.ui.MessageOK("Failed to create required file for excluded directories.", "");
        break;
    case ExcludeListResult::Written:
        command.excludeListFile = excludeListFilePath_;
        break;
    case ExcludeListResult::NotNeeded:
        break;
    }
    command.password = job.password;
    command.outputName = job.outputName;
    command.listFile = listFilePath_;
    // The folder as the scan sees it, so that a base archive made by RAR holds the names later
    // scans compare (a relative path as typed would make RAR store relative names).
    command.searchPath = job.root;
    return StepOutcome::Continue;
}

ArchiveJob::StepOutcome ArchiveJob::writeArchive(JobContext& job) {
    job.result.outputName = job.outputName;
    job.jobTime = static_cast<int64_t>(now());
    return job.outputIsZip ? writeZip(job) : writeRar(job);
}

// The ZIP step writes the state record itself, once the files are in and before any PAR2 set is
// made from the archive.
ArchiveJob::StepOutcome ArchiveJob::writeZip(JobContext& job) {
    const JobSettings& s = job.settings;
    JobResult& result = job.result;
    ZipStepInput zip;
    zip.outputName = job.outputName;
    // Handed over, not copied: the writer holds every name of the tree once already.
    zip.collectedItems = std::move(collectedItems_);
    collectedItems_.clear();
    zip.leftOut = job.leftOut;
    zip.password = job.password;
    zip.maxCompress = s.maxcompress;
    zip.recovery = s.recovery;
    zip.replaceArchive = job.baseMode;
    zip.stop = services_.stop;
    zip.afterAdd = [this, &job](const std::vector<LeftOutPath>& writtenLeftOut) {
        saveStateRecord(job, writtenLeftOut);
    };
    // Encoding the record of a large tree takes a while, and the workers leave room for it; a
    // path the writing leaves out as well has it encoded again. (Where no thread can be started,
    // it is encoded when it is written.)
    job.recordLeftOut = stateLeftOut(job.leftOut);
    job.encodedRecord = std::async(std::launch::async | std::launch::deferred, [&job] {
        return job.record->Encode(job.jobTime, job.recordLeftOut);
    });
    result.archiveStepRun = true;
    const ZipStepResult written = RunZipStep(job.ui, std::move(zip), services_.par2Step);
    result.filesAdded = written.added;
    result.pathsLeftOut = written.leftOut.size();
    result.filesChangedWhileRead = written.changedWhileRead.size();
    result.recoveryFilesFailed = written.recoveryFilesFailed;
    job.leftOut = written.leftOut;
    result.archiveWritten = result.filesAdded > 0;
    return StepOutcome::Continue;
}

ArchiveJob::StepOutcome ArchiveJob::writeRar(JobContext& job) {
    const JobSettings& s = job.settings;
    JobResult& result = job.result;
    UserInterface& ui = job.ui;
    const bool baseMode = job.baseMode;
    const std::string& outputName = job.outputName;
    RarCommandInput& command = job.command;
    const size_t collected = job.collected;
    if (!services_.rarBranch) {
        ui.MessageOK("Cannot write RAR archives",
                     "This program has no RAR writer. Choose an output archive ending in .zip.");
        return StepOutcome::Stop;
    }
    result.pathsLeftOut = job.leftOut.size();
    ReportLeftOut(ui, job.leftOut, "RAR");
    // RAR walks the folder itself in a base job: it must leave out the backup set too.
    if (baseMode &&
        isBelow(PlainAbsolutePath(ExtractFilePath(job.baseName), std::filesystem::current_path()),
                job.root))
        for (const std::string& mask :
             BackupSetMasks(PlainAbsolutePath(job.baseName, std::filesystem::current_path()),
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
    return StepOutcome::Continue;
}

// The ZIP step wrote the record already; a RAR archive gets it once RAR has finished.
ArchiveJob::StepOutcome ArchiveJob::writeStateRecord(JobContext& job) {
    if (job.result.archiveWritten && !job.recordWritten)
        saveStateRecord(job, job.leftOut);
    return StepOutcome::Continue;
}

// The unattended end.
ArchiveJob::StepOutcome ArchiveJob::decideQuit(JobContext& job) {
    job.result.quitProgram =
        job.settings.runFlag && job.settings.quitFlag && job.result.archiveStepRun;
    return StepOutcome::Continue;
}

void ArchiveJob::saveStateRecord(JobContext& job, const std::vector<LeftOutPath>& leftOut) {
    job.result.stateRecordFailed =
        !writeRecordBeside(job.ui, job.outputName, [&job, &leftOut]() -> std::string {
            std::vector<StateLeftOut> finalLeftOut = stateLeftOut(leftOut);
            // Waited for before the record changes under it.
            if (job.encodedRecord.valid()) {
                std::string early = job.encodedRecord.get();
                if (job.recordLeftOut == finalLeftOut)
                    return early;
            }
            job.recordLeftOut = std::move(finalLeftOut);
            return job.record->Encode(job.jobTime, job.recordLeftOut);
        });
    job.recordWritten = true;
}

// A job that finds nothing new since the base still saw a tree: files deleted, or put back as
// they were at the base, since the last job. Its record, at the name its archive would have had,
// is this point of the set; a restore takes its files from the base or, beside the archive of an
// earlier run of the same day, from whichever holds the copy the record describes.
void ArchiveJob::recordUnchangedTree(JobContext& job) {
    if (!job.record)
        return;
    job.jobTime = static_cast<int64_t>(now());
    const bool archiveOfTheDay = IsExistingFile(job.outputName);
    // Alone, the record says that no archive belongs to it: one that is missing later was lost.
    if (!archiveOfTheDay)
        job.record->SetKind(StateJobKind::Unchanged);
    saveStateRecord(job, job.leftOut);
    if (job.result.stateRecordFailed || !archiveOfTheDay)
        return;
    // That archive's PAR2 set covers the record just replaced: a repair from it would bring the
    // earlier run's record back.
    if (job.settings.recovery && job.outputIsZip && services_.par2Step)
        job.result.recoveryFilesFailed =
            !services_.par2Step(job.ui, job.outputName, services_.stop);
    else
        RemovePar2Set(job.ui, job.outputName);
}

std::time_t ArchiveJob::now() const {
    return services_.clock ? services_.clock() : std::time(nullptr);
}

} // namespace vd
