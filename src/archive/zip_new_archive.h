#pragma once

#include "zip_writer.h"

#include <string>
#include <vector>

namespace vd {

// Writes the items as a new ZIP archive, in the form AddFilesToZip describes, straight from the
// workers' prepared data: each member once, in order, through one buffer. Nothing of an existing
// archive is kept; it is replaced only when the new one is complete, keeping its mode, and stays
// as it was when no item could be read. An item that cannot be read is left out and listed in
// result, in the items' order; the same name twice is one member, the later item's, in the place
// of the first. Throws ZipError when the archive cannot be written and Cancelled on a stop
// request, leaving nothing of the new archive behind.
void WriteNewZipArchive(const std::string& archivePath, const std::vector<ZipAddItem>& items,
                        const ZipAddOptions& options, unsigned workers,
                        const ZipAddProgress& progress, const ZipAddIdle& idle,
                        ZipAddResult& result);

} // namespace vd
