#include "job_services.h"

#include "file_utils.h"
#include "zip_reader.h"

namespace vd {

JobServices DefaultJobServices() {
    JobServices services;
    services.tempFolder = GetTempFolder();
    services.clock = [] { return std::time(nullptr); };
    services.listZip = [](const std::string& path, const ArchiveEntrySink& onEntry) {
        ReadZipDirectory(path, onEntry);
        return true;
    };
    return services;
}

} // namespace vd
