#pragma once

#include "archive_entry.h"

#include <string>
#include <vector>

namespace vd {

// Lists a RAR archive (RAR 1.5 to 4.x or RAR 5) from its headers alone, without a password and
// without decompressing: one entry per file and folder header, in archive order.
//
// - Names are UTF-8 with native separators (RAR 4 Unicode name field, RAR 5 UTF-8 names).
// - Times are local day counts. RAR 4 stores the archiver's local time (DOS field, refined by the
//   extended-time record); RAR 5 stores UTC, converted with the local zone rules for that
//   instant, exactly as the modification times of files on disk are.
// - Solid archives, password-protected data, links, file versions and comment, quick-open,
//   ACL, stream and recovery-record headers are all fine; only file and folder headers become
//   entries.
// - Multi-volume sets: only the given volume is read. A file that continues into the next volume
//   is listed with its full size; a file continued from an earlier volume is not listed here
//   (it belongs to the volume where it starts).
// - A self-extracting stub before the archive is skipped: the signature is searched for in the
//   first MiB.
//
// Returns false, with entries empty and error (when given) saying why, when the file cannot be
// opened, is not a RAR archive, has encrypted headers, or has a broken header or is cut off
// (a header or a member's data running past the end of the file).
bool ListRarArchive(const std::string& path, std::vector<ArchiveEntry>& entries,
                    std::string* error = nullptr);

} // namespace vd
