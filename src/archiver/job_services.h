#pragma once

#include "archive_entry.h"
#include "rar_command.h"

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
};

struct RarBranchOutcome {
    bool carriedOut = false;     // RAR was run (the unattended end may follow)
    bool archiveWritten = false; // the output archive now exists and RAR reported no failure
};

using RarBranch = std::function<RarBranchOutcome(UserInterface&, const RarBranchRequest&)>;

// Makes PAR2 recovery files for a ZIP archive just written; shows its own messages. An exception
// is reported as a failure of the add.
using Par2Step = std::function<void(UserInterface&, const std::string& archivePath)>;

struct JobServices {
    std::string tempFolder;             // the private temporary folder, with trailing separator
    std::function<std::time_t()> clock; // now, for the automatic name's date
    BaseLister listZip;
    BaseLister listRar;
    RarBranch rarBranch;
    Par2Step par2Step;
};

// The temporary folder (read once, now), the system clock, our ZIP directory reader and RAR
// lister (ListRarArchive), the RAR branch (RunRarBranch) and the PAR2 step (RunPar2Step).
JobServices DefaultJobServices();

} // namespace vd
