/*
 * Fills a JobServices with the program's own engines, wrapped where a field needs another shape.
 * The temporary folder and the stop token keep their defaults, so a caller can still set them.
 */
#include "job_services.h"

#include "par2_step.h"
#include "rar_branch.h"
#include "rar_lister.h"
#include "zip_reader.h"

#include <vector>

namespace vd {

JobServices DefaultJobServices() {
    JobServices services;
    services.clock = [] { return std::time(nullptr); };
    // Returns true whenever the reader comes back; a failure can leave here only as an exception.
    services.listZip = [](const std::string& path, const ArchiveEntrySink& onEntry) {
        ReadZipDirectory(path, onEntry);
        return true;
    };
    services.listRar = [](const std::string& path, const ArchiveEntrySink& onEntry) {
        // Entries are gathered first, so onEntry sees none of them when the listing fails.
        std::vector<ArchiveEntry> entries;
        if (!ListRarArchive(path, entries))
            return false;
        for (const ArchiveEntry& entry : entries)
            onEntry(entry);
        return true;
    };
    services.rarBranch = [](UserInterface& ui, const RarBranchRequest& request) {
        return RunRarBranch(ui, request);
    };
    services.par2Step = RunPar2Step;
    services.checkZipPassword = CheckZipPassword;
    return services;
}

} // namespace vd
