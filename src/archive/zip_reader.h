#pragma once

#include "archive_entry.h"

#include <functional>
#include <string>
#include <vector>

namespace vd {

// Reads the central directory of a ZIP archive and hands every member to onEntry, in directory
// order. Only the directory is read, never member data, so encrypted archives list without a
// password. Names are read as ZipMemberName says, with native separators; sizes are the 64-bit
// uncompressed sizes (Zip64 included), with the packed sizes, CRCs and methods; times are the
// stored local DOS date-times, taken from the directory fields as they are (an impossible DOS date
// gives 0, see DateTimeFromDos), with the UTC time of the extended timestamp, else of the NTFS
// field, where there is one. Links are the members made on Unix-like systems with the link file
// type. Archives with data in front of them (self-extractors) are read like Info-ZIP does. Throws
// ZipError when the file cannot be read, is not a ZIP archive or its directory is damaged, and lets
// an exception of onEntry pass.
void ReadZipDirectory(const std::string& archivePath,
                      const std::function<void(const ArchiveEntry&)>& onEntry);

// All members at once.
std::vector<ArchiveEntry> ListZipArchive(const std::string& archivePath);

} // namespace vd
