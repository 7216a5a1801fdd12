#pragma once

#include "catalogue.h"
#include "change_scan.h"
#include "job_services.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace vd {

class UserInterface;

enum class JobMode {
    Incremental, // the "Create Incremental Archive" button
    Base,        // the "Create Base Archive" button
};

// The main window's fields and check boxes as the job reads them, texts as typed.
struct JobSettings {
    std::string rarexe;            // rarexeed
    std::string origarchive;       // origarchivefileed
    std::string path;              // pathed
    std::string incremarchivename; // incremarchivenameed
    std::string excludeext;        // excludeextensionsed
    std::string excludedirs;       // excludedirsed
    std::string pw;                // pwed
    bool recursive = false;        // recursivecb
    bool readshared = false;       // readsharedcb
    bool maxcompress = false;      // maxcompresscb
    bool recovery = false;         // recoverycb
    int recovpercent = 5;          // RAR recovery record, 1 to 10 percent
    bool runFlag = false;          // started with -run
    bool quitFlag = false;         // started with -quit
    bool dryRun = false; // check and scan only: CollectedItems() says what would be archived
};

struct JobResult {
    bool refused = false;           // another job was running; nothing was done
    bool cancelled = false;         // stopped on request before it ended
    bool archiveStepRun = false;    // the archive was written or RAR was run
    bool archiveWritten = false;    // ZIP: a file or more added; RAR: RAR succeeded, archive there
    bool nothingToAdd = false;      // the scan found no new or changed file: nothing to write
    bool wouldWrite = false;        // a dry run got as far as writing: CollectedItems() says what
    bool quitProgram = false;       // run and quit flags set and the archive step ran: end now
    std::string acceptedOutputName; // an automatic name the user accepted: into the field
    std::string outputName;         // the archive the job wrote to, once it got that far
    size_t filesAdded = 0;          // ZIP: files added; RAR: files the scan collected
    size_t pathsLeftOut = 0;        // paths that should have gone in but could not: partial
    size_t filesChangedWhileRead = 0; // archived, but changing while read: partial too
    bool recoveryFilesFailed = false; // the PAR2 files asked for were not made
    bool stateRecordFailed = false;   // the archive has no state record beside it
    bool archiveIncomplete = false;   // RAR wrote the archive but left some files out
    uint64_t bytesCollected = 0;      // the sizes of the files the scan collected

    // An archive was written, yet something that should be in the backup is not.
    bool partial() const {
        return pathsLeftOut > 0 || filesChangedWhileRead > 0 || recoveryFilesFailed ||
               stateRecordFailed || archiveIncomplete;
    }
};

// The archive job and its state, owned by the main window for the life of the program. Every
// message, question, status text and progress goes through the user interface given to Run.
class ArchiveJob {
public:
    explicit ArchiveJob(JobServices services = DefaultJobServices());
    // Deletes the list file, the exclude-list file and the private temporary folder it made.
    ~ArchiveJob();
    ArchiveJob(const ArchiveJob&) = delete;
    ArchiveJob& operator=(const ArchiveJob&) = delete;

    // Runs one job: checks the settings in their fixed order (each failure ends the job with its
    // message), reads the base listing (incremental), scans the search path, writes the archive
    // and reports. A second Run while one is running (from event processing) is refused with a
    // message and leaves the running job's data alone. An error no step expects ends the job and
    // is shown as a message with the error's text as its title.
    JobResult Run(UserInterface& ui, JobMode mode, const JobSettings& settings);

    bool IsRunning() const { return running_; }
    // The last job's base listing, sorted (empty after a base job).
    const TMyRecList& Catalogue() const { return catalogue_; }
    // What the last scan collected for a dry run, or for a ZIP archive until its writing starts
    // (the writer then takes the list over).
    const std::vector<ScanItem>& CollectedItems() const { return collectedItems_; }
    const std::string& ListFilePath() const { return listFilePath_; }
    const std::string& ExcludeListFilePath() const { return excludeListFilePath_; }

private:
    // What the steps of one job share; defined beside them.
    struct JobContext;
    // A stop on request is not an outcome: it is thrown as Cancelled.
    enum class StepOutcome {
        Continue, // on to the next step
        Stop,     // the job ends here: the step said why, the user declined, or a dry run is done
    };
    using Step = StepOutcome (ArchiveJob::*)(JobContext&);

    // Runs the steps below in their order until one stops.
    void runSteps(UserInterface& ui, JobMode mode, const JobSettings& settings, JobResult& result);

    // The settings, read and checked in their fixed order; the last job's data stays until the
    // first three checks pass.
    StepOutcome findRarProgram(JobContext& job);
    StepOutcome prepareOutputFolder(JobContext& job);
    StepOutcome confirmBaseRecreation(JobContext& job);
    StepOutcome readSettings(JobContext& job);
    StepOutcome checkBaseKind(JobContext& job);
    StepOutcome checkBaseExists(JobContext& job);
    StepOutcome chooseOutputName(JobContext& job);
    StepOutcome checkArchivesTrusted(JobContext& job);
    StepOutcome openListFile(JobContext& job);
    StepOutcome checkRarForOutput(JobContext& job);
    StepOutcome checkSearchPath(JobContext& job);
    // Throws Cancelled when a stop was asked for; goes on otherwise.
    StepOutcome stopIfRequested(JobContext& job);
    // What is already archived, and what is new or changed.
    StepOutcome startScan(JobContext& job);
    StepOutcome readBase(JobContext& job);
    StepOutcome scanChanges(JobContext& job);
    StepOutcome recordRarBaseTree(JobContext& job);
    StepOutcome closeListFile(JobContext& job);
    // The archive, its state record and the unattended end.
    StepOutcome prepareRarCommand(JobContext& job);
    StepOutcome writeArchive(JobContext& job);
    StepOutcome writeZip(JobContext& job);
    StepOutcome writeRar(JobContext& job);
    StepOutcome writeStateRecord(JobContext& job);
    StepOutcome decideQuit(JobContext& job);

    // Stamps the state record with the job's time and the paths left out, and writes it beside
    // the archive; a failure is said and noted in the result.
    void saveStateRecord(JobContext& job, const std::vector<LeftOutPath>& leftOut);
    void recordUnchangedTree(JobContext& job);
    // The services' clock, else the system's.
    std::time_t now() const;

    JobServices services_;
    bool running_ = false;
    TMyRecList catalogue_;
    std::vector<ScanItem> collectedItems_;
    std::vector<std::string> excludedDirs_;
    std::string listFilePath_;
    std::string excludeListFilePath_;
    std::string ownTempFolder_;   // made for this job's files when the services named none
    std::string tempFolderError_; // why it could not be made
};

} // namespace vd
