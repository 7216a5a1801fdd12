#pragma once

#include "archive_entry.h"
#include "rar_tool.h"
#include "stop_token.h"
#include "zip_tester.h"

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>

namespace vd {

class UserInterface;

// What the archive job uses from outside itself. Tests replace any of them; a service left empty
// makes the job say plainly that it cannot do that part.

using ArchiveEntrySink = std::function<void(const ArchiveEntry&)>;
// Lists a base archive, handing every member to onEntry. Returns false when the listing engine
// cannot be used at all (RAR: the archive could not be opened and listed); throws for an archive
// it cannot read.
using BaseLister =
    std::function<bool(const std::string& archivePath, const ArchiveEntrySink& onEntry)>;

// The RAR branch's inputs: run RAR once with the command and report in the status bar.
struct RarBranchRequest {
    bool baseMode = false;
    std::string rarProgram; // the RAR program field as typed
    RarCommand command;
    std::string outputName;
    size_t collectedCount = 0;
    bool quitFlag = false;
    const StopToken* stop = nullptr; // a request ends RAR (SIGTERM, then SIGKILL)
};

struct RarBranchOutcome {
    bool carriedOut = false;        // RAR was run (the unattended end may follow)
    bool archiveWritten = false;    // the output archive now exists and RAR reported no failure
    bool archiveIncomplete = false; // written, but RAR said it left some files out
};

using RarBranch = std::function<RarBranchOutcome(UserInterface&, const RarBranchRequest&)>;

// Makes PAR2 recovery files for a ZIP archive just written; shows its own messages. Returns
// whether the files were made. An exception is reported as a failure of the add.
using Par2Step =
    std::function<bool(UserInterface&, const std::string& archivePath, const StopToken* stop)>;

// Whether the password opens the encrypted members of a base archive.
using PasswordCheck =
    std::function<ZipPasswordFit(const std::string& archivePath, const std::string& password)>;

struct JobServices {
    // The private folder for the job's temporary files, with a trailing separator; empty: the job
    // makes its own under $TMPDIR (else /tmp) and removes it when it ends.
    std::string tempFolder;
    std::function<std::time_t()> clock; // now, for the automatic name's date
    BaseLister listZip;
    BaseLister listRar;
    RarBranch rarBranch;
    Par2Step par2Step;
    PasswordCheck checkZipPassword; // empty: a ZIP base's password is not checked
    // Checked between the steps, in the scan, the ZIP writer and the runs of RAR and par2: a
    // request ends the job with Cancelled, leaving no new archive and an old one as it was.
    const StopToken* stop = nullptr;
};

// No temporary folder (each job makes its own), the system clock, our ZIP directory reader and
// RAR lister (ListRarArchive), the RAR branch (RunRarBranch), the PAR2 step (RunPar2Step) and
// CheckZipPassword.
JobServices DefaultJobServices();

} // namespace vd
